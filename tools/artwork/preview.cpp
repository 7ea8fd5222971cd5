/*
 * Builds one flat picture of the launcher window from the PNG files in a folder. The background
 * comes first, the news panel and buttons go on top at the positions from form_geometry, and the
 * two version lines come last.
 */
#include "preview.h"

#include "window/form_geometry.h"

#include <QPainter>

namespace art {

QImage composePreview(const QDir &dir, const QString &body_family)
{
    auto load = [&](const QString &name) { return QImage(dir.filePath(name)); };
    // Converted to 32-bit colour because QPainter can't paint on an indexed image, which a PNG may
    // load as.
    QImage window = load(QStringLiteral("background.png")).convertToFormat(QImage::Format_ARGB32);
    QPainter p(&window);
    // The news label shows the middle of its picture, which is 24×32 pixels larger.
    p.drawImage(form_geometry::QUILL_NEWS.topLeft(), load(QStringLiteral("frame_quill_news.png")),
                form_geometry::QUILL_NEWS);
    p.drawImage(form_geometry::PLAY.topLeft(), load(QStringLiteral("buttons_Play_normal.png")));
    p.drawImage(form_geometry::WEBSITE.topLeft(),
                load(QStringLiteral("buttons_Website_normal.png")));
    p.drawImage(form_geometry::SETTINGS.topLeft(),
                load(QStringLiteral("buttons_Settings_disabled.png")));
    p.drawImage(form_geometry::DISCORD.topLeft(),
                load(QStringLiteral("buttons_Discord_normal.png")));
    p.drawImage(form_geometry::MINIMIZE.topLeft(),
                load(QStringLiteral("buttons_Minimize_normal.png")));
    p.drawImage(form_geometry::CLOSE.topLeft(), load(QStringLiteral("buttons_Close_normal.png")));
    QFont font(body_family);
    font.setPointSize(10);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::black);
    // With no vertical flag the text sits at the top of its rectangle.
    p.drawText(form_geometry::LAUNCHER_VERSION, Qt::AlignRight, QStringLiteral("Launcher: 2.0.0"));
    p.drawText(form_geometry::GAME_VERSION, Qt::AlignRight, QStringLiteral("Game: 1.4.2"));
    return window;
}

} // namespace art

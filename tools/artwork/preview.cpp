#include "preview.h"

#include <QPainter>

namespace art {

QImage composePreview(const QDir &dir, const QString &body_family)
{
    auto load = [&](const QString &name) { return QImage(dir.filePath(name)); };
    QImage window = load(QStringLiteral("background.png")).convertToFormat(QImage::Format_ARGB32);
    QPainter p(&window);
    // The news label is 431×401 at (12, 16) and shows the middle of its 455×433 picture.
    p.drawImage(QPoint(12, 16), load(QStringLiteral("frame_quill_news.png")),
                QRect(12, 16, 431, 401));
    p.drawImage(QPoint(26, 417), load(QStringLiteral("buttons_Play_normal.png")));
    p.drawImage(QPoint(49, 490), load(QStringLiteral("buttons_Website_normal.png")));
    p.drawImage(QPoint(169, 491), load(QStringLiteral("buttons_Settings_disabled.png")));
    p.drawImage(QPoint(289, 491), load(QStringLiteral("buttons_Discord_normal.png")));
    p.drawImage(QPoint(845, 9), load(QStringLiteral("buttons_Minimize_normal.png")));
    p.drawImage(QPoint(895, 9), load(QStringLiteral("buttons_Close_normal.png")));
    QFont font(body_family);
    font.setPointSize(10);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(835, 505, 110, 20), Qt::AlignRight, QStringLiteral("Launcher: 2.0.0"));
    p.drawText(QRect(835, 520, 110, 20), Qt::AlignRight, QStringLiteral("Game: 1.4.2"));
    return window;
}

} // namespace art

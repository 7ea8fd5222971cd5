// Draws every picture of the launcher's asset bundle into one folder.
//
//   wt_draw_artwork OUTPUT_DIR [BODY_FONT.ttf] [TITLE_FONT] [--preview PREVIEW.png]
//
// The body font is the launcher's own Impress.ttf; the title lettering uses a script face
// (by default Debian's fonts-lobster). Runs on the offscreen platform, no display needed.
#include "buttons.h"
#include "ico_file.h"
#include "icon.h"
#include "panels.h"
#include "preview.h"
#include "scenery.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImageWriter>
#include <cstdio>

namespace {

const char DEFAULT_TITLE_FONT[] = "/usr/share/fonts/opentype/lobster/lobster.otf";

// Needs a live QGuiApplication. A font that fails to load gets id -1, which has no families, so
// the one empty check covers both cases. It ends the program with code 2, and callers can use the
// result unchecked.
QString loadFamily(const QString &file)
{
    const int id = QFontDatabase::addApplicationFont(file);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        std::fprintf(stderr, "cannot load font %s\n", qPrintable(file));
        std::exit(2);
    }
    return families.first();
}

// Reports a failure and returns false instead of exiting, so main can go on to the remaining
// pictures.
bool savePng(const QImage &image, const QDir &dir, const QString &name)
{
    // Every picture of the bundle is 8-bit RGBA, whatever its content.
    QImageWriter writer(dir.filePath(name), "png");
    writer.setCompression(9);
    if (!writer.write(image.convertToFormat(QImage::Format_ARGB32))) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(name),
                     qPrintable(writer.errorString()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // The platform plugin is chosen when the application object is constructed, so this has to
    // come first. A value already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QStringList args = application.arguments();
    QString preview;
    // Flag and value are both cut out, so they may stand between the positional arguments: "OUT
    // --preview p.png BODY" shrinks from five entries to three, and args[2] is then BODY.
    const int preview_at = args.indexOf(QStringLiteral("--preview"));
    if (preview_at > 0 && preview_at + 1 < args.size()) {
        preview = args[preview_at + 1];
        args.erase(args.begin() + preview_at, args.begin() + preview_at + 2);
    }
    if (args.size() < 2 || args.size() > 4) {
        std::fprintf(stderr, "usage: wt_draw_artwork OUTPUT_DIR [BODY_FONT.ttf] [TITLE_FONT] "
                             "[--preview PREVIEW.png]\n");
        return 2;
    }
    const QDir out(args[1]);
    if (!out.exists() && !QDir().mkpath(out.path())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(out.path()));
        return 2;
    }
    art::Fonts fonts;
    // Without a font argument, Impress.ttf must already be in the output folder; a folder created
    // just above has none, and loadFamily then exits.
    fonts.body =
        loadFamily(args.size() > 2 ? args[2] : out.filePath(QStringLiteral("Impress.ttf")));
    fonts.title = loadFamily(args.size() > 3 ? args[3] : QString::fromLatin1(DEFAULT_TITLE_FONT));

    bool ok = savePng(art::drawBackground(fonts), out, QStringLiteral("background.png"));
    // The call stands before "&& ok" on purpose: the other way round, one failure would
    // short-circuit the saves after it.
    ok = savePng(art::drawNewsBoard(fonts), out, QStringLiteral("frame_quill_news.png")) && ok;
    ok = savePng(art::drawUpdatePanel(), out, QStringLiteral("frame_update.png")) && ok;
    for (const art::ButtonFace &face : art::drawButtons(fonts))
        ok = savePng(face.image, out, face.file_name) && ok;

    const QVector<QImage> icons = art::drawIconImages();
    const QByteArray ico = art::icoFile(icons);
    QFile icon_file(out.filePath(QStringLiteral("icon.ico")));
    if (!icon_file.open(QIODevice::WriteOnly) || icon_file.write(ico) != ico.size()) {
        std::fprintf(stderr, "cannot write icon.ico\n");
        ok = false;
    }
    // The preview is given the folder, not the images, so it waits until the files have been
    // written.
    if (ok && !preview.isEmpty())
        ok = art::composePreview(out, fonts.body).save(preview);
    // Code 1 means that a picture, the icon or the preview failed; 2 is kept for bad arguments, an
    // output folder that cannot be created or a font that cannot be loaded.
    return ok ? 0 : 1;
}

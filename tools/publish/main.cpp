// wt-publish: turns a game folder into the content tree that the launcher downloads from.

#include "content_check.h"
#include "publisher.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextCodec>
#include <QThread>

#include <cstdio>

namespace {

int usage_error(const QCommandLineParser &parser, const QString &message)
{
    std::fprintf(stderr, "wt-publish: %s\n\n%s", qPrintable(message),
                 qPrintable(parser.helpText()));
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    // Manifest keys are UTF-8 whatever the shell's locale, so file names are too.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("wt-publish"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Publishes a game folder as the content tree the launcher updates from:\n"
        "  wt-publish --game-version V --launcher-version V [--prune] GAME_DIR OUTPUT_DIR\n"
        "Reads a published content tree back and reports what the launcher would trip over:\n"
        "  wt-publish --check OUTPUT_DIR"));
    parser.addHelpOption();
    const QCommandLineOption game_version({QStringLiteral("game-version")},
                                          QStringLiteral("Game version the launcher shows."),
                                          QStringLiteral("version"));
    const QCommandLineOption launcher_version(
        {QStringLiteral("launcher-version")},
        QStringLiteral("Current launcher version; older launchers ask the player to update."),
        QStringLiteral("version"));
    const QCommandLineOption prune(
        {QStringLiteral("prune")},
        QStringLiteral("Remove archives that the new manifest no longer lists."));
    const QCommandLineOption check({QStringLiteral("check")},
                                   QStringLiteral("Check OUTPUT_DIR instead of publishing."));
    const QCommandLineOption jobs({QStringLiteral("j"), QStringLiteral("jobs")},
                                  QStringLiteral("Worker threads (default: one per core)."),
                                  QStringLiteral("count"),
                                  QString::number(QThread::idealThreadCount()));
    parser.addOptions({game_version, launcher_version, prune, check, jobs});
    parser.addPositionalArgument(QStringLiteral("GAME_DIR"), QStringLiteral("The game folder."));
    parser.addPositionalArgument(QStringLiteral("OUTPUT_DIR"),
                                 QStringLiteral("The tree served below the content base URL."));
    if (!parser.parse(QCoreApplication::arguments()))
        return usage_error(parser, parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        std::printf("%s", qPrintable(parser.helpText()));
        return 0;
    }

    bool jobs_ok = false;
    const int job_count = parser.value(jobs).toInt(&jobs_ok);
    if (!jobs_ok || job_count < 1)
        return usage_error(parser, QStringLiteral("--jobs needs a positive number"));

    const QStringList arguments = parser.positionalArguments();
    if (parser.isSet(check)) {
        if (arguments.size() != 1)
            return usage_error(parser, QStringLiteral("--check takes exactly one folder"));
        return check_content(arguments.first(), job_count);
    }

    if (arguments.size() != 2)
        return usage_error(parser, QStringLiteral("give a game folder and an output folder"));
    PublishOptions options;
    options.game_dir = arguments.at(0);
    options.output_dir = arguments.at(1);
    options.game_version = parser.value(game_version).trimmed();
    options.launcher_version = parser.value(launcher_version).trimmed();
    options.prune = parser.isSet(prune);
    options.jobs = job_count;
    if (options.game_version.isEmpty() || options.launcher_version.isEmpty())
        return usage_error(parser,
                           QStringLiteral("--game-version and --launcher-version are required"));
    return publish(options);
}

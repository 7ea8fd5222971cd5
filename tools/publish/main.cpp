// wt-publish: turns a game folder into the content tree that the launcher downloads from.

#include "content_check.h"
#include "core/version.h"
#include "publisher.h"
#include "release_keys.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextCodec>
#include <QThread>
#include <QVector>

#include <cstdio>

namespace {

// Writes to stderr so that stdout carries only results. The code 2 tells a wrong command line from
// the 1 that publish() returns when it fails.
int usage_error(const QCommandLineParser &parser, const QString &message)
{
    std::fprintf(stderr, "wt-publish: %s\n\n%s", qPrintable(message),
                 qPrintable(parser.helpText()));
    return 2;
}

// The first of `options` that is set, as "--name <why>"; empty when none is.
QString set_option(const QCommandLineParser &parser,
                   const QVector<const QCommandLineOption *> &options, const char *why)
{
    // With several options set, the order of the list decides which one the message names.
    for (const QCommandLineOption *option : options) {
        // The last name is the long spelling where an option has two, as in "j", "jobs"; new
        // options must list their names in that order to be shown correctly after "--".
        if (parser.isSet(*option))
            return QStringLiteral("--%1 %2").arg(option->names().constLast(), QLatin1String(why));
    }
    return QString();
}

} // namespace

// Answers the two key commands first, then help and version, then tests the options against each
// other before handing over to check_content() or publish(), whose result becomes the exit code.
// Usage errors detected here return before either of them runs, so they leave the folders
// untouched.
int main(int argc, char *argv[])
{
    // Manifest keys are UTF-8 whatever the shell's locale, so file names are too.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    // Must exist before QCoreApplication::arguments() is called: without an application object Qt
    // only warns and returns an empty list.
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("wt-publish"));
    QCoreApplication::setApplicationVersion(QStringLiteral(WT_LAUNCHER_VERSION));

    // A command of its own rather than an option: it touches no game or content folder. Only
    // the first argument names it, so a game folder called "keygen" is published as ./keygen.
    const QStringList all_arguments = QCoreApplication::arguments();
    if (all_arguments.size() >= 2 && all_arguments.at(1) == QLatin1String("keygen")) {
        // The program name counts as the first argument, so a complete command has exactly three.
        // "wt-publish keygen" alone has two and gets the usage line.
        if (all_arguments.size() != 3) {
            std::fprintf(stderr, "usage: wt-publish keygen DIR\n");
            return 2;
        }
        return release_keys::keygen(all_arguments.at(2));
    }
    // Has to come before the parser, which knows no commands: it would take the word "fingerprint"
    // for GAME_DIR and the key file for OUTPUT_DIR.
    if (all_arguments.size() >= 2 && all_arguments.at(1) == QLatin1String("fingerprint")) {
        if (all_arguments.size() != 3) {
            std::fprintf(stderr, "usage: wt-publish fingerprint release.pub\n");
            return 2;
        }
        return release_keys::print_fingerprint(all_arguments.at(2));
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Publishes a game folder as the content tree the launcher updates from:\n"
        "  wt-publish --game-version V --launcher-version V [--prune] [--chunks]\n"
        "             [--sign-key FILE (--time-reference URL | --unchecked-clock) | --unsigned]\n"
        "             [--summary-json FILE] GAME_DIR OUTPUT_DIR\n"
        "  and prints the files added, changed, removed and unchanged, and what to upload.\n"
        "Reads a published content tree back and reports what the launcher would trip over:\n"
        "  wt-publish --check [--public-key FILE] [--json] OUTPUT_DIR\n"
        "  (one line on stdout per problem, or one line saying the tree is fine)\n"
        "Makes a release key pair (release.key, secret; release.pub, for the launcher):\n"
        "  wt-publish keygen DIR\n"
        "Prints the fingerprint of a public key, for WT_RELEASE_KEY_FINGERPRINT:\n"
        "  wt-publish fingerprint release.pub"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption game_version({QStringLiteral("game-version")},
                                          QStringLiteral("Game version the launcher shows."),
                                          QStringLiteral("version"));
    const QCommandLineOption launcher_version(
        {QStringLiteral("launcher-version")},
        QStringLiteral("The launcher version players must run; a launcher of any other version, "
                       "older or newer, tells the player it is out of date and opens the "
                       "download page. Raise it only once the new launcher can be downloaded."),
        QStringLiteral("version"));
    // An option without a value name is a plain switch, read with isSet(); those with one consume
    // an argument, read with value(). publish() prunes only once the new manifest is in place, so
    // a run that fails before then prunes nothing.
    const QCommandLineOption prune(
        {QStringLiteral("prune")},
        QStringLiteral("Remove archives that the new manifest no longer lists, and chunks it no "
                       "longer uses."));
    const QCommandLineOption chunks(
        {QStringLiteral("chunks")},
        QStringLiteral("Also cut every file of 8 MiB or more into content-defined chunks, so that "
                       "launchers fetch only the chunks they lack; the whole archives stay."));
    const QCommandLineOption check({QStringLiteral("check")},
                                   QStringLiteral("Check OUTPUT_DIR instead of publishing."));
    // Valid in both modes: the count goes to check_content() or to publish(). The default is text
    // because it passes through the same conversion and range test as a typed count.
    const QCommandLineOption jobs({QStringLiteral("j"), QStringLiteral("jobs")},
                                  QStringLiteral("Worker threads (default: one per core)."),
                                  QStringLiteral("count"),
                                  QString::number(QThread::idealThreadCount()));
    const QCommandLineOption sign_key(
        {QStringLiteral("sign-key")},
        QStringLiteral("Sign the release with this secret key (release.key from keygen)."),
        QStringLiteral("file"));
    const QCommandLineOption public_key(
        {QStringLiteral("public-key")},
        QStringLiteral("With --check: the manifest must be signed with this key (release.pub)."),
        QStringLiteral("file"));
    const QCommandLineOption time_reference(
        {QStringLiteral("time-reference")},
        QStringLiteral("With --sign-key: an https:// URL whose Date header this machine's clock "
                       "must not run ahead of (your content server, say)."),
        QStringLiteral("url"));
    const QCommandLineOption time_reference_ca(
        {QStringLiteral("time-reference-ca")},
        QStringLiteral("A CA certificate (PEM) to trust for --time-reference besides the "
                       "system's."),
        QStringLiteral("file"));
    const QCommandLineOption unchecked_clock(
        {QStringLiteral("unchecked-clock")},
        QStringLiteral("With --sign-key: date the release by this machine's clock unchecked."));
    // publish() asks for this only where a signature file already lies in the output folder; a
    // tree without one takes an unsigned release without the switch.
    const QCommandLineOption unsigned_release(
        {QStringLiteral("unsigned")},
        QStringLiteral("Publish unsigned into a tree that holds a signed release, and remove "
                       "its signature (launchers with a key pinned then refuse the release)."));
    const QCommandLineOption json({QStringLiteral("json")},
                                  QStringLiteral("With --check: the findings as JSON on stdout."));
    const QCommandLineOption summary_json(
        {QStringLiteral("summary-json")},
        QStringLiteral("Also write what changed and what to upload, in order, as JSON to this "
                       "file (for upload scripts)."),
        QStringLiteral("file"));
    // The parser knows only what is registered here. An option that is declared but left out of
    // this list would be rejected as unknown when a user gives it.
    parser.addOptions({game_version, launcher_version, prune, chunks, check, jobs, sign_key,
                       public_key, time_reference, time_reference_ca, unchecked_clock,
                       unsigned_release, summary_json, json});
    // These two calls only feed the help text. The parser does not enforce the number of
    // positional arguments, so each mode counts them itself further down.
    parser.addPositionalArgument(QStringLiteral("GAME_DIR"), QStringLiteral("The game folder."));
    parser.addPositionalArgument(QStringLiteral("OUTPUT_DIR"),
                                 QStringLiteral("The tree served below the content base URL."));
    // parse() only reports, where process() would print and exit by itself, with 1 for a bad
    // option. That keeps the exit code 2 for usage errors and leaves help and version to be
    // answered below.
    if (!parser.parse(QCoreApplication::arguments()))
        return usage_error(parser, parser.errorText());
    // The tool has no Qt options of its own to add, so --help-all is --help.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        // Help that was asked for is a result, so it goes to stdout with 0; the same text after a
        // usage error goes to stderr with 2.
        std::printf("%s", qPrintable(parser.helpText()));
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("wt-publish %s\n", WT_LAUNCHER_VERSION);
        return 0;
    }

    bool jobs_ok = false;
    const int job_count = parser.value(jobs).toInt(&jobs_ok);
    // Two tests for two kinds of bad input: "four", or a number too large for an int, clears
    // jobs_ok, while "0" converts well and fails only the range test.
    if (!jobs_ok || job_count < 1)
        return usage_error(parser, QStringLiteral("--jobs needs a positive number"));

    // An option given where it means nothing is refused rather than ignored: ignoring
    // --time-reference without --sign-key, say, would publish unsigned and exit 0.
    const QVector<const QCommandLineOption *> publish_only{
        &game_version,    &launcher_version, &prune,
        &sign_key,        &time_reference,   &time_reference_ca,
        &unchecked_clock, &unsigned_release, &summary_json};
    const QVector<const QCommandLineOption *> check_only{&public_key, &json};
    // For example, "--check --prune OUT" searches the publishing list, finds --prune, and stops
    // with "--prune is for publishing, not --check". An empty result means nothing was misplaced.
    const QString misplaced =
        parser.isSet(check) ? set_option(parser, publish_only, "is for publishing, not --check")
                            : set_option(parser, check_only, "belongs to --check");
    if (!misplaced.isEmpty())
        return usage_error(parser, misplaced);
    const QStringList arguments = parser.positionalArguments();
    if (parser.isSet(check)) {
        if (arguments.size() != 1)
            return usage_error(parser, QStringLiteral("--check takes exactly one folder"));
        // Without --public-key the value is empty, the same as the default of check_content(), so
        // no signature is asked for.
        return check_content(arguments.first(), job_count, parser.value(public_key),
                             parser.isSet(json));
    }
    if (!parser.isSet(sign_key)) {
        // These options only steer the "published" time, and publish() chooses one only when it
        // signs.
        const QString unsigned_misplaced =
            set_option(parser, {&time_reference, &time_reference_ca, &unchecked_clock},
                       "dates a signed release: it needs --sign-key");
        if (!unsigned_misplaced.isEmpty())
            return usage_error(parser, unsigned_misplaced);
    } else if (parser.isSet(unsigned_release)) {
        // One option writes a signature and the other removes it, so neither can win quietly.
        return usage_error(parser, QStringLiteral("--sign-key and --unsigned exclude each other"));
    }
    // Any --time-reference-ca that gets this far comes with --sign-key, as the block above turned
    // the rest away. What remains to be caught is a certificate with no URL to use it for.
    if (parser.isSet(time_reference_ca) && !parser.isSet(time_reference))
        return usage_error(parser,
                           QStringLiteral("--time-reference-ca belongs to --time-reference"));
    // "--summary-json=" or an empty shell variable counts as set but carries no path. publish()
    // reads an empty path as "no summary wanted", so the script would wait for a file that never
    // comes.
    if (parser.isSet(summary_json) && parser.value(summary_json).isEmpty())
        return usage_error(parser, QStringLiteral("--summary-json needs a file"));

    // The order carries meaning: the first folder is read, the second is written to.
    if (arguments.size() != 2)
        return usage_error(parser, QStringLiteral("give a game folder and an output folder"));
    PublishOptions options;
    options.game_dir = arguments.at(0);
    options.output_dir = arguments.at(1);
    // Trimming comes before the test for emptiness below, so a version made only of spaces is
    // refused like a missing one, and stray blanks never reach the manifest.
    options.game_version = parser.value(game_version).trimmed();
    options.launcher_version = parser.value(launcher_version).trimmed();
    options.prune = parser.isSet(prune);
    options.chunks = parser.isSet(chunks);
    options.jobs = job_count;
    options.sign_key = parser.value(sign_key);
    options.allow_unsigned = parser.isSet(unsigned_release);
    options.summary_json = parser.value(summary_json);
    // publish() decides whether to sign by whether this path is empty. Without the test,
    // "--sign-key" with an empty variable would go on as an unsigned publish.
    if (parser.isSet(sign_key) && options.sign_key.isEmpty())
        return usage_error(parser, QStringLiteral("--sign-key needs a file"));
    // In an unsigned run these three stay empty or false, because the options behind them were
    // refused above.
    options.release_time.reference_url = parser.value(time_reference);
    options.release_time.reference_ca_file = parser.value(time_reference_ca);
    options.release_time.unchecked = parser.isSet(unchecked_clock);
    // Only the contradiction is caught here. A signed publish that gives neither option passes,
    // and release_time::choose() deals with it inside publish().
    if (options.release_time.unchecked && parser.isSet(time_reference))
        return usage_error(
            parser, QStringLiteral("--time-reference and --unchecked-clock exclude each other"));
    // value() is empty for an option that was not given and has no default, so this one test
    // covers missing and blank versions alike.
    if (options.game_version.isEmpty() || options.launcher_version.isEmpty())
        return usage_error(parser,
                           QStringLiteral("--game-version and --launcher-version are required"));
    // The result is 0 for a finished publish and 1 for a failed one, but also 1 when the release
    // is in place and only the JSON summary could not be written; a script must not take 1 to mean
    // that nothing was published.
    return publish(options);
}

// A stand-in for the game, published as "wobbleton.exe" in the demo content. It shows that it
// runs, and leaves a record of how it was started for the launcher's end-to-end checks:
//   <working directory>/demo-game-run.txt: the working directory on the first line, then
//   each command-line argument (without the program name) on a line of its own.
// WT_DEMO_GAME_TIMEOUT_MS=<n> closes it after n milliseconds, so a test never waits on a person.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

namespace {

const char RUN_RECORD[] = "demo-game-run.txt";

void record_start(const QStringList &arguments)
{
    QFile record(QString::fromLatin1(RUN_RECORD));
    if (!record.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        std::fprintf(stderr, "demo game: cannot write %s: %s\n", RUN_RECORD,
                     qPrintable(record.errorString()));
        return;
    }
    QTextStream out(&record);
    out.setCodec("UTF-8");
    out << QDir::currentPath() << '\n';
    for (const QString &argument : arguments.mid(1))
        out << argument << '\n';
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    record_start(QCoreApplication::arguments());

    QLabel window(QStringLiteral("<h2>Quillmoor's Wobbleton</h2>"
                                 "<p>The game is running.</p><p>Close this window to return "
                                 "to the launcher.</p><p><small>%1</small></p>")
                      .arg(QDir::currentPath().toHtmlEscaped()));
    window.setWindowTitle(QStringLiteral("Wobbleton (demo game)"));
    window.setAlignment(Qt::AlignCenter);
    window.setMargin(24);
    window.resize(420, 220);
    window.show();

    bool timeout_set = false;
    const int timeout_ms = qEnvironmentVariableIntValue("WT_DEMO_GAME_TIMEOUT_MS", &timeout_set);
    if (timeout_set && timeout_ms >= 0)
        QTimer::singleShot(timeout_ms, &application, &QCoreApplication::quit);

    return application.exec();
}

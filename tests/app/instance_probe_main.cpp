// A launcher's single-instance guard without the launcher, in a process of its own, so tests can
// end it in every way a launcher ends, or run it as another user.
//   instance_probe claim DATA_FOLDER   claims as the launcher does and prints the outcome
//                                      ("first", "activated", "game-running", "unanswered");
//                                      the first then
//                                      obeys lines on stdin: "game", "no-game", "release",
//                                      "exit 1", and ends normally at the end of its input.
//   instance_probe squat --file PATH... --listen PATH...
//                                      what another user could leave in the guard's way: prints
//                                      "created PATH" / "refused PATH" and "listening PATH" /
//                                      "not listening PATH", then "ready", then "connection" for
//                                      every launcher that reaches it, until stdin ends.
#include "app/single_instance.h"
#include "core/game_folder.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Calls `on_line` for every line on stdin and quits the application at its end.
void follow_stdin(QCoreApplication &application,
                  const std::function<void(const QByteArray &)> &on_line)
{
    auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &application);
    auto *pending = new QByteArray;
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [=, &application] {
        char buffer[256];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            notifier->setEnabled(false);
            application.quit();
            return;
        }
        pending->append(buffer, static_cast<int>(count));
        int end;
        while ((end = pending->indexOf('\n')) >= 0) {
            on_line(pending->left(end));
            pending->remove(0, end + 1);
        }
    });
}

int claim(QCoreApplication &application, const QString &data_folder)
{
    SingleInstance instance(private_instance_folder(data_folder),
                            single_instance_key(game_folder::below(data_folder)));
    switch (instance.claim()) {
    case SingleInstance::Claim::Activated:
        say(QStringLiteral("activated"));
        return 0;
    case SingleInstance::Claim::GameRunning:
        say(QStringLiteral("game-running"));
        return 0;
    case SingleInstance::Claim::Unanswered:
        say(QStringLiteral("unanswered"));
        return 0;
    case SingleInstance::Claim::First:
        break;
    }
    QObject::connect(&instance, &SingleInstance::activation_requested,
                     [] { say(QStringLiteral("asked to come to the front")); });
    follow_stdin(application, [&instance](const QByteArray &line) {
        if (line == "game")
            instance.set_game_running(true);
        else if (line == "no-game")
            instance.set_game_running(false);
        else if (line == "release")
            instance.release();
        else if (line == "exit 1")
            std::exit(1); // as the launcher-update prompt ends the process
        say(QStringLiteral("done ") + QString::fromUtf8(line));
    });
    say(QStringLiteral("first"));
    return application.exec();
}

int squat(QCoreApplication &application, const QStringList &arguments)
{
    std::vector<std::unique_ptr<QLocalServer>> servers;
    bool listen = false;
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--file") || argument == QLatin1String("--listen")) {
            listen = argument == QLatin1String("--listen");
            continue;
        }
        if (listen) {
            auto server = std::make_unique<QLocalServer>();
            const bool listening = server->listen(argument);
            say((listening ? QStringLiteral("listening ") : QStringLiteral("not listening ")) +
                argument);
            QLocalServer *raw = server.get();
            QObject::connect(raw, &QLocalServer::newConnection, [raw] {
                while (raw->nextPendingConnection())
                    say(QStringLiteral("connection"));
            });
            servers.push_back(std::move(server));
        } else {
            QFile file(argument);
            say((file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
                     ? QStringLiteral("created ")
                     : QStringLiteral("refused ")) +
                argument);
        }
    }
    follow_stdin(application, [](const QByteArray &) {});
    say(QStringLiteral("ready"));
    return application.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() == 2 && arguments.at(0) == QLatin1String("claim"))
        return claim(application, arguments.at(1));
    if (arguments.size() >= 2 && arguments.at(0) == QLatin1String("squat"))
        return squat(application, arguments.mid(1));
    std::fprintf(stderr, "usage: instance_probe claim DATA_FOLDER | squat --file P --listen P\n");
    return 2;
}

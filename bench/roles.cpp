#include "roles.h"

#include "core/constants.h"
#include "game_dir.h"
#include "measure.h"
#include "test_server.h"
#include "test_tls.h"
#include "updater/updater.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>

namespace roles {

int serve(const QString &dir)
{
    TestServer server;
    if (!server.start())
        return 1;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        server.serve(QDir(dir).relativeFilePath(path).prepend('/').toUtf8(), file.readAll());
    }
    QTextStream(stdout) << "port " << server.serverPort() << Qt::endl;
    return QCoreApplication::exec();
}

int update(const QString &base_url)
{
    TemporaryGameDir game;
    // The benchmark's manifest names no "path", so nothing else would make the game directory.
    QDir().mkpath(game.path());
    test_tls::trust_test_ca();
    const qint64 before = measure::peak_rss_kb();

    Updater updater{QUrl(base_url)};
    QString failure;
    QObject::connect(&updater, &Updater::download_error,
                     [&failure](int code, const QString &message) {
                         failure = QString::number(code) + ' ' + message;
                     });
    QElapsedTimer clock;
    clock.start();
    updater.fetch_manifest(MANIFEST_FILE);
    const bool ok = updater.update_files();
    const qint64 nanoseconds = clock.nsecsElapsed();

    QTextStream out(stdout);
    if (!ok || !QFileInfo::exists(game.file("game.dat"))) {
        out << "failed " << (failure.isEmpty() ? QStringLiteral("nothing fetched") : failure)
            << Qt::endl;
        return 1;
    }
    out << "ok " << nanoseconds / 1e9 << ' ' << QFileInfo(game.file("game.dat")).size() << ' '
        << before << ' ' << measure::peak_rss_kb() << Qt::endl;
    return 0;
}

} // namespace roles

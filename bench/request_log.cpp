// The requests a launcher without a release key sends for one manifest fetch and one archive
// download, exactly as the loopback test server received them (the port masked), so that two
// builds can be compared byte for byte with diff. Run by hand:  bench_request_log

#include "core/constants.h"
#include "game_dir.h"
#include "test_server.h"
#include "test_tls.h"
#include "updater/updater.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    test_tls::trust_test_ca();
    TemporaryGameDir game;

    TestServer server;
    if (!server.start()) {
        std::fprintf(stderr, "cannot start the test server\n");
        return 1;
    }
    const QString md5 =
        QString::fromLatin1(QCryptographicHash::hash("one", QCryptographicHash::Md5).toHex());
    server.serve(
        "/win32/manifest.json",
        QJsonDocument(QJsonObject{{"game-version", "1.4.2"},
                                  {"launcher-version", LAUNCHER_VERSION},
                                  {"files", QJsonObject{{"a.dat", QJsonObject{{"hash", md5},
                                                                              {"path", "."}}}}}})
            .toJson());

    Updater updater{QUrl(server.base_url())};
    updater.fetch_manifest(MANIFEST_FILE);
    updater.update_files(); // the archive is not served: only the requests matter here

    const QByteArray port = ":" + QByteArray::number(server.serverPort());
    for (const TestServer::Request &request : server.requests()) {
        QByteArray head = request.head;
        head.replace(port, ":PORT");
        std::fwrite(head.constData(), 1, static_cast<size_t>(head.size()), stdout);
    }
    return 0;
}

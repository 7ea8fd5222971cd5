/*
 * Builds and takes down what an update test stands on, in order of need: game folder, server, then
 * the optional updater, which takes the server's address.
 */
#include "updater_fixture.h"

#include "downloads_in_flight.h"

#include <QDir>
#include <QTest>

void UpdaterFixture::set_up_fixture(WithUpdater with_updater, GameFolder folder, quint16 port)
{
    game = std::make_unique<TemporaryGameDir>();
    if (folder == GameFolder::Made)
        QVERIFY2(QDir().mkpath(game->path()), qPrintable(game->path()));
    server = std::make_unique<TestServer>();
    QVERIFY2(server->start(port), qPrintable(server->failure()));
    // Reached only once the server listens: a failed QVERIFY2 above returns early and leaves
    // updater null.
    if (with_updater == WithUpdater::Yes) {
        updater = std::make_unique<Updater>(QUrl(server->base_url()));
        updater->set_downloads_in_flight(downloads_in_flight_under_test());
    }
}

void UpdaterFixture::tear_down_fixture()
{
    updater.reset();
    server.reset();
    game.reset();
}

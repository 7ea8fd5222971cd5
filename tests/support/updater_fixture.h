#pragma once

#include "game_dir.h"
#include "test_server.h"

#include "updater/updater.h"

#include <memory>

// What most update suites stand on: the misbehaving server, an empty data home whose game folder
// the launcher computes, and (for the suites that drive it directly) an Updater fetching from
// that server. A suite's class derives from it next to QObject, calls set_up_fixture() from
// init() and tear_down_fixture() from cleanup(), and keeps the names below: a test may reset
// any of them on purpose (a server that goes away mid-update).
class UpdaterFixture {
public:
    enum class GameFolder { Made, NotMade };
    enum class WithUpdater { Yes, No };

protected:
    // Fails the running test (from init(): the test function is skipped) when the server does
    // not listen, naming why. `port` 0 picks a free one; the launchers built for these tests
    // want WT_TEST_CONTENT_PORT.
    void set_up_fixture(WithUpdater with_updater, GameFolder folder, quint16 port = 0);
    // The updater first, since its transfers and locks live on the other two.
    void tear_down_fixture();

    std::unique_ptr<TestServer> server;
    std::unique_ptr<TemporaryGameDir> game;
    std::unique_ptr<Updater> updater;
};

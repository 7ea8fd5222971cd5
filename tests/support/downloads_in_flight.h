#pragma once

#include <QtGlobal>

// How many archives the suites' updates keep in flight: 1, the launcher's default, unless the
// suite runs a second time with WT_TEST_DOWNLOADS_IN_FLIGHT set (tests/updater/CMakeLists.txt),
// so that both ways of fetching go through the same cases.
inline int downloads_in_flight_under_test()
{
    bool given = false;
    const int count = qEnvironmentVariableIntValue("WT_TEST_DOWNLOADS_IN_FLIGHT", &given);
    return given ? count : 1;
}

// True when the suite runs with several archives in flight.
inline bool downloads_overlap_under_test()
{
    return downloads_in_flight_under_test() > 1;
}

#pragma once

#include "window/deployment_settings.h"

#define WT_STRINGIFY2(x) #x
#define WT_STRINGIFY(x) WT_STRINGIFY2(x)

// The launcher window against the loopback test server, with no release key.
inline const DeploymentSettings SETTINGS{
    QStringLiteral("https://127.0.0.1:" WT_STRINGIFY(WT_TEST_CONTENT_PORT) "/win32/"),
    QStringLiteral("https://www.wobbleton.example/play"),
    QStringLiteral("https://www.wobbleton.example/"),
    QStringLiteral("https://chat.wobbleton.example/invite/wobbleton"), QString()};

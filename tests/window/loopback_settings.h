#pragma once

#include "window/deployment_settings.h"

// The launcher window against a loopback test server at `base_url` (TestServer::base_url(), on
// whatever free port the server got), with no release key.
inline DeploymentSettings loopback_settings(const QString &base_url)
{
    return {base_url, QStringLiteral("https://www.wobbleton.example/play"),
            QStringLiteral("https://www.wobbleton.example/"),
            QStringLiteral("https://chat.wobbleton.example/invite/wobbleton"), QString()};
}

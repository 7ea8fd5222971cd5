#pragma once

#include <QList>
#include <QNetworkProxy>
#include <QNetworkProxyQuery>
#include <QProcessEnvironment>

// How the launcher reaches the content server through a proxy: the way the player's own system
// is set up to, so that a player whose browser works through a school's or an office's proxy
// is not left with "Unknown".
namespace proxy_settings {

// Makes every network access manager of the process ask use_for() from now on.
void use_system_configuration();

// The proxies for `query`: on systems other than Windows first the usual environment variables
// (https_proxy, http_proxy, all_proxy in either case, with no_proxy), then the system's own
// configuration; on Windows the system's configuration alone.
QList<QNetworkProxy> use_for(const QNetworkProxyQuery &query,
                             const QProcessEnvironment &environment);

} // namespace proxy_settings

#pragma once

#include "window/deployment_settings.h"

#include <QString>

// This executable's deployment settings, compiled in from its build configuration (see
// wt_add_launcher in CMake).
extern const QString CONTENT_BASE_URL;
extern const QString DOWNLOAD_PAGE_URL;
extern const QString WEBSITE_URL;
extern const QString CHAT_INVITE_URL;
extern const QString RELEASE_PUBLIC_KEY;
extern const int DOWNLOADS_IN_FLIGHT;

DeploymentSettings deployment_settings();

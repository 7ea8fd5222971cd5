#include "app/deployment.h"

#include "updater/updater.h"

// Written by wt_add_launcher for each launcher: the key pinned in it, or empty.
#include "release_public_key.h"

const QString CONTENT_BASE_URL = QStringLiteral(WT_CONTENT_BASE_URL_VALUE);
const QString DOWNLOAD_PAGE_URL = QStringLiteral(WT_DOWNLOAD_PAGE_URL_VALUE);
const QString WEBSITE_URL = QStringLiteral(WT_WEBSITE_URL_VALUE);
const QString CHAT_INVITE_URL = QStringLiteral(WT_CHAT_INVITE_URL_VALUE);
const QString RELEASE_PUBLIC_KEY = QStringLiteral(WT_RELEASE_PUBLIC_KEY_VALUE);
const int DOWNLOADS_IN_FLIGHT = WT_DOWNLOADS_IN_FLIGHT_VALUE;
// Configure checks the same bounds (wt_check_downloads_in_flight); the updater would clamp.
static_assert(WT_DOWNLOADS_IN_FLIGHT_VALUE >= 1 &&
                  WT_DOWNLOADS_IN_FLIGHT_VALUE <= MAX_DOWNLOADS_IN_FLIGHT,
              "WT_DOWNLOADS_IN_FLIGHT must be 1 to MAX_DOWNLOADS_IN_FLIGHT");

DeploymentSettings deployment_settings()
{
    return {CONTENT_BASE_URL, DOWNLOAD_PAGE_URL,  WEBSITE_URL,
            CHAT_INVITE_URL,  RELEASE_PUBLIC_KEY, DOWNLOADS_IN_FLIGHT};
}

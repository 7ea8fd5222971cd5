/*
 * Turns the build's address macros into constants and bundles them for the window; other files'
 * static initialisers must not rely on them.
 */
#include "app/deployment.h"

const QString CONTENT_BASE_URL = QStringLiteral(WT_CONTENT_BASE_URL_VALUE);
const QString DOWNLOAD_PAGE_URL = QStringLiteral(WT_DOWNLOAD_PAGE_URL_VALUE);
const QString WEBSITE_URL = QStringLiteral(WT_WEBSITE_URL_VALUE);
const QString CHAT_INVITE_URL = QStringLiteral(WT_CHAT_INVITE_URL_VALUE);

DeploymentSettings deployment_settings()
{
    return {CONTENT_BASE_URL, DOWNLOAD_PAGE_URL, WEBSITE_URL, CHAT_INVITE_URL};
}

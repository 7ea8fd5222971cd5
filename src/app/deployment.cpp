#include "constants.h"

// Each launcher executable is built with its own deployment values (see wt_add_launcher in CMake).
const QString CONTENT_BASE_URL = QStringLiteral(WT_CONTENT_BASE_URL_VALUE);
const QString DOWNLOAD_PAGE_URL = QStringLiteral(WT_DOWNLOAD_PAGE_URL_VALUE);
const QString WEBSITE_URL = QStringLiteral(WT_WEBSITE_URL_VALUE);
const QString CHAT_INVITE_URL = QStringLiteral(WT_CHAT_INVITE_URL_VALUE);

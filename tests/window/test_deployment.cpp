#include "constants.h"

// Window tests build the launcher window against the loopback test server.
#define WT_STRINGIFY2(x) #x
#define WT_STRINGIFY(x) WT_STRINGIFY2(x)

const QString CONTENT_BASE_URL =
    QStringLiteral("https://127.0.0.1:" WT_STRINGIFY(WT_TEST_CONTENT_PORT) "/win32/");
const QString DOWNLOAD_PAGE_URL = QStringLiteral("https://www.wobbleton.example/play");
const QString WEBSITE_URL = QStringLiteral("https://www.wobbleton.example/");
const QString CHAT_INVITE_URL = QStringLiteral("https://chat.wobbleton.example/invite/wobbleton");

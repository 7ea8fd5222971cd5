#pragma once

#include <QString>

// The addresses one launcher build is configured with. Each launcher executable compiles in its
// own (app/deployment.h) and hands them to the window; nothing below the application reads them
// from anywhere else.
struct DeploymentSettings {
    QString content_base_url;  // HTTPS folder of the release, ending in "/": names are appended
    QString download_page_url; // opened when a newer launcher is announced
    QString website_url;       // the Website button
    QString chat_invite_url;   // the Discord button
};

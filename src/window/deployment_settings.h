#pragma once

#include <QString>

// The addresses and settings one launcher build is configured with. Each launcher executable
// compiles in its own (app/deployment.h) and hands them to the window; nothing below the
// application reads them from anywhere else.
struct DeploymentSettings {
    QString content_base_url;  // HTTPS folder of the release, ending in "/": names are appended
    QString download_page_url; // opened when a newer launcher is announced
    QString website_url;       // the Website button
    QString chat_invite_url;   // the Discord button
    // Base64 Ed25519 key that every release must be signed with; empty: releases are unsigned
    // and fetched exactly as without this feature.
    QString release_public_key;
    // Archives an update fetches at once: 1 fetches one after another, as the launcher always
    // has; more keep connections alive and unpack each file while the next ones arrive.
    int downloads_in_flight = 1;
};

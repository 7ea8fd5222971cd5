#pragma once

#include <QString>

// Tells the player that the server offers another launcher, `offered_version`, and that this one
// closes now. True only when the player pressed the button labelled `ok_text`: that opens the
// download page. Closing the box in any other way (its close button, Escape) means "not now",
// and the box says so; the launcher closes either way.
bool ask_to_download_new_launcher(const QString &ok_text, const QString &offered_version);

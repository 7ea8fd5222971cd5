#pragma once

#include <QString>

// Tells the player that a newer launcher exists. True only when the player pressed the
// button labelled `ok_text`; closing the box in any other way (its close button, Escape)
// is not an answer.
bool ask_to_download_new_launcher(const QString &ok_text);

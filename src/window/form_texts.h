#pragma once

#include <QtGlobal>

// What the launcher's form says of itself. The launcher's own boxes carry the window's title
// too, and whatever drives the window from outside finds it by that title.
namespace form_texts {

// Marked for translation here; the form translates it when it sets the title.
constexpr char WINDOW_TITLE[] = QT_TRANSLATE_NOOP("WTLauncher", "Wobbleton Launcher");

} // namespace form_texts

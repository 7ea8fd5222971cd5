#pragma once

#include <QRect>
#include <QSize>

// Where everything on the launcher's form lies, in the form's own pixels. The form, the artwork
// that is drawn to fit it and the tests read these, so a move is made here once.
namespace form_geometry {

constexpr QSize WINDOW(950, 540);
// The window as it is shown: the frameless style fixes its height one row short of the form's
// (FramelessWindow::applyFramelessStyle); the artwork keeps nothing essential on that row.
constexpr QSize SHOWN_WINDOW = WINDOW - QSize(0, 1);

constexpr QRect LAUNCHER_VERSION(835, 505, 110, 20);
constexpr QRect GAME_VERSION(835, 520, 110, 20);
constexpr QRect MINIMIZE(845, 9, 44, 45);
constexpr QRect CLOSE(895, 9, 44, 45);
constexpr QRect UPDATE_FRAME(26, 417, 405, 75);
constexpr QRect STATUS(48, 430, 365, 26);
constexpr QRect PROGRESS_BAR(48, 462, 365, 8);
// Play covers the update frame exactly.
constexpr QRect PLAY = UPDATE_FRAME;
// Website sits one pixel higher than its two neighbours; the artwork is aligned to that.
constexpr QRect WEBSITE(49, 490, 118, 45);
constexpr QRect SETTINGS(169, 491, 118, 45);
constexpr QRect DISCORD(289, 491, 118, 45);
constexpr QRect QUILL_NEWS(12, 16, 431, 401);
// The notice beside Play when the server was not reached: on the landscape to the right of Play,
// clear of every button and of the version plaque.
constexpr QRect NOTICE(441, 444, 384, 34);

} // namespace form_geometry

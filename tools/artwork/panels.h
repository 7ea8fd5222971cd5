#pragma once

#include "paint_kit.h"

namespace art {

// The news board, 455×433. The launcher shows only its middle 431×401 (12 pixels cut at the left
// and right, 16 at the top and bottom), so the board is drawn inside that part.
QImage drawNewsBoard(const Fonts &fonts);

// The panel behind the update status and progress bar, 405×75: dark, because the status text is
// light, with a groove where the 8-pixel bar lies (22..387, 45..53 in the panel).
QImage drawUpdatePanel();

} // namespace art

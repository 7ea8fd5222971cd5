#pragma once

#include "paint_kit.h"

namespace art {

// The window's background, 950×540: a village on rolling hills at golden hour with the game's
// title lettering. The left part lies under the news board and the buttons, so everything that
// should be seen lives right of x 450, clear of the window buttons at the top right and the
// version labels at the bottom right.
QImage drawBackground(const Fonts &fonts);

} // namespace art

#pragma once

#include "paint_kit.h"

#include <QVector>

namespace art {

struct ButtonFace {
    QString file_name; // "buttons_<stem>_<state>.png"
    QImage image;
};

// The four faces (normal, over, pressed, disabled) of each of the six buttons: over is lighter,
// pressed darker and pushed down two pixels, disabled drained to grey.
QVector<ButtonFace> drawButtons(const Fonts &fonts);

} // namespace art

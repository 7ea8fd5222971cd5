#pragma once

#include <QRect>
#include <QSize>

// Makes the launcher window fit the screen it opens on. Qt fixes its scale factor when the
// application object is made, so this runs before that.
//
// Qt's factor for a screen of 144 dpi is 1.5, but Qt 5 rounds it up to 2 by default: the window
// is then drawn a third larger than the desktop asks, and on many screens partly off them. The
// exact factor is used instead, and where even that leaves the window larger than the screen's
// available area (a small screen at a high dpi), a global factor below 1 shrinks everything
// drawn, the window's proportions and the texts beside the artwork included.
void use_exact_scale_factor();

// Measures the primary screen with a short-lived application object and, when a window of
// `window` device-independent pixels would not fit its available area, sets the global factor
// for the application object made next. Returns the factor set, 1 for none.
qreal shrink_to_fit_primary_screen(int argc, char *argv[], const QSize &window);

// The factor, at most 1, by which a window of `window` pixels is shrunk to fit `available`.
qreal fitting_factor(const QSize &window, const QSize &available);

// Where a window of `window` pixels lies centred in `available`, never starting above or left of
// it.
QPoint centred_inside(const QSize &window, const QRect &available);

// Puts the environment back as it was before shrink_to_fit_primary_screen, once the application
// object has read it: the game the launcher starts inherits the launcher's environment.
void restore_scale_environment();

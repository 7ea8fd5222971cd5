#pragma once

// The frameless window's calls into the Windows API; compiled on Windows only.
#include "window/native_messages.h"

#include <qwindowdefs.h>

class QWidget;

namespace native_binding {

// Reads the fields the handler needs from a native MSG.
native_messages::Message messageFields(const void *message);

// Gives the native window its frameless style and a one-pixel frame for the system's shadow.
// Failures leave the window as it was; the launcher runs on either way.
void applyNativeFrame(WId window);

// The screen under a physical point, the window's own screen for a point on none (a part of
// the window hanging past the desktop's edge).
native_messages::Screen screenUnder(const QPoint &native, const QWidget *window);

} // namespace native_binding

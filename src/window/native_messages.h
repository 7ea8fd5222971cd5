#pragma once

#include <QPoint>
#include <QtGlobal>
#include <functional>

// The frameless window's answers to the four native window messages it handles, kept apart from
// the platform's headers so that the decisions are plain code that builds and is tested on every
// platform. The numbers, results and style bits are the Windows ones; on Windows the binding
// (native_binding_win.cpp) checks them against the platform's headers at compile time.
namespace native_messages {

// Message numbers.
constexpr quint32 GET_MIN_MAX_INFO = 0x0024;     // WM_GETMINMAXINFO
constexpr quint32 CALC_SIZE = 0x0083;            // WM_NCCALCSIZE
constexpr quint32 HIT_TEST = 0x0084;             // WM_NCHITTEST
constexpr quint32 CAPTION_DOUBLE_CLICK = 0x00A3; // WM_NCLBUTTONDBLCLK

// Values written to the message result.
constexpr long HIT_NOWHERE = 0;           // HTNOWHERE
constexpr long HIT_CAPTION = 2;           // HTCAPTION
constexpr long CALC_SIZE_REDRAW = 0x0300; // WVR_REDRAW

// Window style bits and the frame kept for the desktop window manager's shadow.
constexpr quint32 STYLE_SYSTEM_MENU = 0x00080000; // WS_SYSMENU
constexpr quint32 STYLE_CAPTION = 0x00C00000;     // WS_CAPTION (border and dialog frame)
constexpr int FRAME_MARGIN = 1;

// The fields of a native message that the handler reads.
struct Message {
    quint32 message;
    quintptr w_param;
    qintptr l_param;
};

// A native rectangle as the size calculation passes it (four 32-bit edges).
struct Rect {
    qint32 left;
    qint32 top;
    qint32 right;
    qint32 bottom;
};

enum class Outcome {
    Consumed,      // the window handled it: nativeEvent returns true
    LeftToSystem,  // nativeEvent returns false without asking Qt, so the system's default runs
    ForwardToBase, // not ours: Qt's own nativeEvent decides
};

using DragAreaTest = std::function<bool(const QPoint &logical_global)>;

// Decides one message. `result` receives the message's result where the message has one;
// `device_pixel_ratio` converts the physical pointer position of a hit test to Qt's logical one.
Outcome handleMessage(const Message &message, long *result, qreal device_pixel_ratio,
                      const DragAreaTest &is_drag_area);

// The pointer position packed in a hit test's l_param (x low word, y high word, each a signed
// 16-bit physical coordinate), divided by the ratio and truncated toward zero.
QPoint logicalPoint(qintptr l_param, qreal device_pixel_ratio);

// The native style the frameless window runs with: no system menu, but the caption bits, which
// keep the system's minimise animation and snapping while the client area covers the caption.
quint32 framelessStyle(quint32 style);

} // namespace native_messages

#pragma once

#include <QPoint>
#include <QRect>
#include <QVector>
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

// A screen as Qt reports it. Under Qt 5's high-DPI scaling a screen's top-left corner has the
// same coordinates natively and logically (geometry() scales the size only), and each point of
// the screen is scaled about that corner by the screen's own factor: on a second screen that
// starts at native x 1920 with factor 1.5, native x 2221 is logical 2120, not 2221 / 1.5.
struct Screen {
    QRect geometry; // QScreen::geometry(), logical
    qreal factor;   // QScreen::devicePixelRatio(): native pixels per logical pixel
};

using DragAreaTest = std::function<bool(const QPoint &logical_global)>;
using ScreenLookup = std::function<Screen(const QPoint &native_global)>;

// Decides one message. `result` receives the message's result where the message has one;
// `screen_at` names the screen under the physical pointer position of a hit test, whose origin
// and factor turn it into Qt's logical position.
Outcome handleMessage(const Message &message, long *result, const ScreenLookup &screen_at,
                      const DragAreaTest &is_drag_area);

// The pointer position packed in a hit test's l_param: x low word, y high word, each a signed
// 16-bit physical coordinate.
QPoint nativePoint(qintptr l_param);

// Qt's logical position of a physical one on `screen`: origin + (native - origin) / factor,
// the quotient truncated toward zero.
QPoint logicalPoint(const QPoint &native, const Screen &screen);

// The screen whose physical rectangle (the logical origin, the size times the factor) holds
// `native`; the first of `screens` when none does, so the caller lists the window's own first.
// `screens` must not be empty.
Screen screenAt(const QPoint &native, const QVector<Screen> &screens);

// The native style the frameless window runs with: no system menu, but the caption bits, which
// keep the system's minimise animation and snapping while the client area covers the caption.
quint32 framelessStyle(quint32 style);

} // namespace native_messages

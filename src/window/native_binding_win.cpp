/*
 * Carries the decisions of native_messages over to the Windows API: native data is turned into the
 * plain types used there, and the computed style and margin are applied to the real window. The
 * assertions stop the build if a copied number or the rectangle's layout differs from the
 * platform's. No state is kept between calls.
 */
#include "window/native_binding.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cstddef>
#include <dwmapi.h>
#include <windows.h>

namespace native_binding {

// Our own copies of the numbers must match the platform's.
static_assert(native_messages::GET_MIN_MAX_INFO == WM_GETMINMAXINFO, "message number");
static_assert(native_messages::CALC_SIZE == WM_NCCALCSIZE, "message number");
static_assert(native_messages::HIT_TEST == WM_NCHITTEST, "message number");
static_assert(native_messages::CAPTION_DOUBLE_CLICK == WM_NCLBUTTONDBLCLK, "message number");
static_assert(native_messages::HIT_NOWHERE == HTNOWHERE, "hit-test result");
static_assert(native_messages::HIT_CAPTION == HTCAPTION, "hit-test result");
static_assert(native_messages::CALC_SIZE_REDRAW == WVR_REDRAW, "size result");
static_assert(native_messages::STYLE_SYSTEM_MENU == WS_SYSMENU, "style bit");
static_assert(native_messages::STYLE_CAPTION == WS_CAPTION, "style bits");
// handleMessage casts the size calculation's l_param to Rect and writes through it, so size and
// offsets must agree with RECT.
static_assert(sizeof(native_messages::Rect) == sizeof(RECT), "rectangle layout");
static_assert(offsetof(native_messages::Rect, top) == offsetof(RECT, top), "rectangle layout");

native_messages::Message messageFields(const void *message)
{
    const auto *msg = static_cast<const MSG *>(message);
    return {msg->message, quintptr(msg->wParam), qintptr(msg->lParam)};
}

void applyNativeFrame(WId window)
{
    const auto handle = reinterpret_cast<HWND>(window);
    const auto style = quint32(GetWindowLongW(handle, GWL_STYLE));
    // Starting from the current style keeps the bits framelessStyle does not touch, such as
    // visibility.
    SetWindowLongW(handle, GWL_STYLE, LONG(native_messages::framelessStyle(style)));

    const int margin = native_messages::FRAME_MARGIN;
    const MARGINS frame = {margin, margin, margin, margin};
    DwmExtendFrameIntoClientArea(handle, &frame);
}

namespace {

native_messages::Screen screenFields(const QScreen *screen)
{
    return {screen->geometry(), screen->devicePixelRatio()};
}

} // namespace

native_messages::Screen screenUnder(const QPoint &native, const QWidget *window)
{
    // The window's own screen goes first because screenAt falls back to the first entry. It
    // appears again in the loop below, which changes nothing, since the first match wins.
    QVector<native_messages::Screen> screens{screenFields(window->screen())};
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append(screenFields(screen));
    return native_messages::screenAt(native, screens);
}

} // namespace native_binding

#pragma once

#include "window/form_geometry.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QtMath>

#include <algorithm>

// Where the programs that drive the launcher's window from outside (the end-to-end tests, the
// screenshot script, the Wine tests) aim and look, in the form's own pixels. All of it follows
// from the form's geometry, so that a control that moves there is still found here.
namespace window_probes {

// The point a pointer aims at on `rect`: its middle, rounded towards the top left.
constexpr QPoint centre_of(const QRect &rect)
{
    return rect.topLeft() + QPoint(rect.width() / 2, rect.height() / 2);
}

// Where a picture tells Play from the update panel that takes its place while a check or an
// update runs: the green body of Play left of its arrow, where the panel is dark brown.
constexpr QRect PLAY_BODY(form_geometry::PLAY.topLeft() + QPoint(10, 23), QSize(16, 20));

// The smallest rectangle that holds both.
constexpr QRect spanning(const QRect &a, const QRect &b)
{
    return QRect(QPoint(std::min(a.left(), b.left()), std::min(a.top(), b.top())),
                 QPoint(std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom())));
}

// Both version lines: the text of the version plaque.
constexpr QRect VERSIONS = spanning(form_geometry::LAUNCHER_VERSION, form_geometry::GAME_VERSION);

// Everything on the form that answers the pointer or shows a text or a picture of its own.
constexpr QRect CONTROLS[] = {
    form_geometry::LAUNCHER_VERSION, form_geometry::GAME_VERSION,
    form_geometry::MINIMIZE,         form_geometry::CLOSE,
    form_geometry::UPDATE_FRAME,     form_geometry::STATUS,
    form_geometry::PROGRESS_BAR,     form_geometry::PLAY,
    form_geometry::WEBSITE,          form_geometry::SETTINGS,
    form_geometry::DISCORD,          form_geometry::QUILL_NEWS,
    form_geometry::NOTICE,
};

constexpr bool clear_of_controls(const QPoint &point)
{
    for (const QRect &control : CONTROLS)
        if (point.x() >= control.left() && point.x() <= control.right() &&
            point.y() >= control.top() && point.y() <= control.bottom())
            return false;
    return true;
}

// Bare landscape, right of the news panel, below Minimize and Close and above the notice: a
// press there is the caption's (it drags the window, and takes the keyboard focus where focus
// follows the pointer), and nothing there changes its face under the pointer.
constexpr QPoint OPEN_LANDSCAPE(650, 300);
static_assert(clear_of_controls(OPEN_LANDSCAPE), "the open landscape lies under a control");

// `rect` of the form where a window drawn at `scale` shows it, in whole pixels.
inline QRect scaled(const QRect &rect, qreal scale)
{
    return QRect(qRound(rect.x() * scale), qRound(rect.y() * scale), qRound(rect.width() * scale),
                 qRound(rect.height() * scale));
}

// An extended regular expression (what xdotool's search takes) that matches `title` whole.
inline QString exact_title(const QString &title)
{
    QString pattern = QStringLiteral("^");
    for (const QChar c : title) {
        if (QStringLiteral("\\^$.[]|()*+?{}").contains(c))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    return pattern + QLatin1Char('$');
}

} // namespace window_probes

#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

// Keeps the launcher window whole on its screen while the launcher runs: when that screen's
// free area changes (a new resolution, a panel that grows) or the screen goes away, a window no
// longer wholly inside the free area is placed again as it was at start-up. The window must have
// been shown once.
void follow_screen(QWidget &window);

// Where a window with the frame `frame` goes on a free area `available`: where it is while it
// lies wholly inside; otherwise centred in it (centred_inside). A window wider than the area
// keeps its right edge in it, where Close and Minimize are.
QPoint kept_inside(const QRect &frame, const QRect &available);

#pragma once

#include <QProxyStyle>

// Draws keyboard focus on the launcher's picture buttons as a ring that follows their artwork:
// a circle around the round window knobs, a rounded frame around the others. The platform's
// square focus frame sits oddly around a round picture. Everything else is the platform's.
class FocusRingStyle : public QProxyStyle {
    Q_OBJECT

public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
};

// Shows where the keyboard focus is whenever `window` is shown: at start and when it comes back
// after the game, a keyboard user must see where Return goes before any key has moved the focus.
// Qt shows it only after a focus change by key, and forgets that whenever a window is shown.
void show_focus_when_shown(QWidget &window);

#include "app/screen_fit.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <vector>

namespace {

const char SCALE_VARIABLE[] = "QT_SCALE_FACTOR";

bool had_scale_variable = false;
QByteArray previous_scale_variable;
bool scale_variable_changed = false;

// More than the half pixel that rounding adds, less than a whole one.
constexpr qreal ROUNDING_SLACK = 0.75;

} // namespace

void use_exact_scale_factor()
{
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

qreal fitting_factor(const QSize &window, const QSize &available)
{
    if (window.isEmpty() || available.isEmpty())
        return 1.0;
    // The tighter side decides: 1000 x 800 into 800 x 600 gives 0.8 and 0.75, so 0.75.
    return std::min({1.0, qreal(available.width()) / window.width(),
                     qreal(available.height()) / window.height()});
}

QPoint centred_inside(const QSize &window, const QRect &available)
{
    // A window larger than the area gives a negative margin, which becomes 0.
    return QPoint(available.x() + std::max(0, (available.width() - window.width()) / 2),
                  available.y() + std::max(0, (available.height() - window.height()) / 2));
}

qreal shrink_to_fit_primary_screen(int argc, char *argv[], const QSize &window)
{
    qreal factor = 1.0;
    {
        // The application object may take its own options out of the arguments; the real one
        // gets them whole.
        std::vector<char *> arguments(argv, argv + argc);
        arguments.push_back(nullptr);
        int probe_argc = argc;
        QGuiApplication probe(probe_argc, arguments.data());
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            // Qt gives the free area in the window's pixels, rounded to whole ones: up to half
            // a pixel larger than it is. A window fitted to that stood up to two screen pixels
            // out of the area at a scale of 4 (2122 screen pixels reported as 531, not 530.5);
            // fitted to a little less, it never does.
            const QSizeF available =
                QSizeF(screen->availableGeometry().size()) - QSizeF(ROUNDING_SLACK, ROUNDING_SLACK);
            factor = std::min(
                {1.0, available.width() / window.width(), available.height() / window.height()});
        }
    }
    if (factor >= 1.0)
        return 1.0;

    // A factor the player chose stays part of it.
    had_scale_variable = qEnvironmentVariableIsSet(SCALE_VARIABLE);
    previous_scale_variable = qgetenv(SCALE_VARIABLE);
    bool chosen = false;
    const qreal players = previous_scale_variable.toDouble(&chosen);
    const qreal global = (chosen && players > 0 ? players : 1.0) * factor;
    qputenv(SCALE_VARIABLE, QByteArray::number(global, 'f', 4));
    scale_variable_changed = true;
    return factor;
}

void restore_scale_environment()
{
    if (!scale_variable_changed)
        return;
    // Set but empty differs from unset, hence the separate flag.
    if (had_scale_variable)
        qputenv(SCALE_VARIABLE, previous_scale_variable);
    else
        qunsetenv(SCALE_VARIABLE);
    scale_variable_changed = false;
}

/*
 * On Linux, sets one variable for this process and strips it from a child's environment.
 */
#include "updater/event_dispatcher.h"

#include <QProcessEnvironment>

namespace {
const char CHOICE_VARIABLE[] = "QT_NO_GLIB";
}

void use_qt_event_dispatcher()
{
#ifdef Q_OS_LINUX
    qputenv(CHOICE_VARIABLE, "1");
#endif
}

void remove_event_dispatcher_choice(QProcessEnvironment &environment)
{
#ifdef Q_OS_LINUX
    // Only the passed object changes; this process keeps its variable.
    environment.remove(QString::fromLatin1(CHOICE_VARIABLE));
#else
    Q_UNUSED(environment);
#endif
}

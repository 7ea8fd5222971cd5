/*
 * Looks a tool up on PATH first and tries the sbin folders only when that finds nothing.
 */
#include "system_tool.h"

#include <QStandardPaths>

QString system_tool_path(const QString &name)
{
    const QString found = QStandardPaths::findExecutable(name);
    if (!found.isEmpty())
        return found;
    return QStandardPaths::findExecutable(name,
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
}

#pragma once

#include <QString>

// The path of an administrator's tool (iptables, tcpdump): Debian puts some in the sbin folders,
// which a PATH without them misses. Empty when it is not installed.
QString system_tool_path(const QString &name);

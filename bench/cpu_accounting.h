#pragma once

#include <QString>

// The run's CPU time, printed at its end beside the wall time.
namespace bench {

// CPU time of nginx, its master and its workers, from /proc; -1 when it cannot be read.
double server_cpu_s(const QString &pid_file);

// CPU time of this process and of every child it has waited for.
double own_and_children_cpu_s();

} // namespace bench

#pragma once

// FailureCause in QtTest: as a data column, and by name in a failing QCOMPARE, which without a
// toString() prints no values at all and leaves the reader to guess which cause came instead.
// Header only: the suites that use it link the updater, the support library does not.

#include "updater/download_error.h"

#include <QByteArray>
#include <QMetaType>
#include <QtTest>

Q_DECLARE_METATYPE(FailureCause)

// Found by argument-dependent lookup from inside QTest's compare, before its generic template.
inline char *toString(FailureCause cause)
{
    switch (cause) {
    case FailureCause::Unknown:
        return qstrdup("FailureCause::Unknown");
    case FailureCause::DiskFull:
        return qstrdup("FailureCause::DiskFull");
    case FailureCause::ReadOnly:
        return qstrdup("FailureCause::ReadOnly");
    case FailureCause::Stalled:
        return qstrdup("FailureCause::Stalled");
    case FailureCause::LockInTheWay:
        return qstrdup("FailureCause::LockInTheWay");
    }
    // A value no enumerator names, so its number is all there is to print.
    return qstrdup(
        ("FailureCause(" + QByteArray::number(static_cast<int>(cause)) + ")").constData());
}

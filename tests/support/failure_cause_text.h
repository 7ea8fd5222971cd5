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
    case FailureCause::NotOnServer:
        return qstrdup("FailureCause::NotOnServer");
    case FailureCause::ServerFailed:
        return qstrdup("FailureCause::ServerFailed");
    case FailureCause::ConnectionLost:
        return qstrdup("FailureCause::ConnectionLost");
    case FailureCause::Stalled:
        return qstrdup("FailureCause::Stalled");
    case FailureCause::CertificateUntrusted:
        return qstrdup("FailureCause::CertificateUntrusted");
    case FailureCause::CertificateExpired:
        return qstrdup("FailureCause::CertificateExpired");
    case FailureCause::CertificateNotYetValid:
        return qstrdup("FailureCause::CertificateNotYetValid");
    case FailureCause::CertificateWrongName:
        return qstrdup("FailureCause::CertificateWrongName");
    case FailureCause::SecureConnectionFailed:
        return qstrdup("FailureCause::SecureConnectionFailed");
    case FailureCause::ProxyRefused:
        return qstrdup("FailureCause::ProxyRefused");
    case FailureCause::ProxyNeedsLogin:
        return qstrdup("FailureCause::ProxyNeedsLogin");
    case FailureCause::Damaged:
        return qstrdup("FailureCause::Damaged");
    case FailureCause::DiskFull:
        return qstrdup("FailureCause::DiskFull");
    case FailureCause::ReadOnly:
        return qstrdup("FailureCause::ReadOnly");
    case FailureCause::LockInTheWay:
        return qstrdup("FailureCause::LockInTheWay");
    }
    // A value no enumerator names, so its number is all there is to print.
    return qstrdup(
        ("FailureCause(" + QByteArray::number(static_cast<int>(cause)) + ")").constData());
}

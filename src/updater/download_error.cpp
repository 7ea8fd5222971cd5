/*
 * Keeps a failure's code and cause beside its message, and wraps them for the trip between
 * threads.
 */
#include "updater/download_error.h"

DownloadError::DownloadError(int code, const QString &message, FailureCause cause)
    : std::runtime_error(message.toStdString()), error_code(code), failure_cause(cause)
{
}

int DownloadError::code() const
{
    return error_code;
}

FailureCause DownloadError::cause() const
{
    return failure_cause;
}

DownloadThreadError::DownloadThreadError(const DownloadError &error) : wrapped(error) {}

DownloadError DownloadThreadError::error() const
{
    return wrapped;
}

// Without this override the base would throw a plain QException and lose the wrapped error.
void DownloadThreadError::raise() const
{
    throw *this;
}

DownloadThreadError *DownloadThreadError::clone() const
{
    return new DownloadThreadError(*this);
}

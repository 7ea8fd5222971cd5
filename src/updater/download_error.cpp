#include "updater/download_error.h"

DownloadError::DownloadError(int code, const QString &message)
    : std::runtime_error(message.toStdString()), error_code(code)
{
}

int DownloadError::code() const
{
    return error_code;
}

DownloadThreadError::DownloadThreadError(const DownloadError &error) : wrapped(error) {}

DownloadError DownloadThreadError::error() const
{
    return wrapped;
}

void DownloadThreadError::raise() const
{
    throw *this;
}

DownloadThreadError *DownloadThreadError::clone() const
{
    return new DownloadThreadError(*this);
}

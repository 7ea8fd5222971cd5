#pragma once

#include <QException>
#include <QString>

#include <stdexcept>

// A failed download or extraction: a code (902, 903, 904) and a finished English message that
// names the file concerned. The message is held in UTF-8.
class DownloadError : public std::runtime_error {
public:
    DownloadError(int code, const QString &message);
    int code() const;

private:
    int error_code;
};

// Carries a DownloadError from the extraction worker back to the thread that waits for it;
// QtConcurrent clones it into the future and raises it again in waitForFinished().
class DownloadThreadError : public QException {
public:
    explicit DownloadThreadError(const DownloadError &error);
    DownloadError error() const;
    void raise() const override;
    DownloadThreadError *clone() const override;

private:
    DownloadError wrapped;
};

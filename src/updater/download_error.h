#pragma once

#include <QException>
#include <QString>

#include <stdexcept>

// What lay behind a failure, as far as the updater can tell. The code and message name the file
// and stay those of the table of errors; the advice a player reads follows this instead, so a
// full disk is not blamed on the studio and a stalled connection not on a broken file.
enum class FailureCause {
    Unknown,        // the code's own advice
    NotOnServer,    // the server answered that it has no such file (404 and the other 4xx)
    ServerFailed,   // the server answered with an error of its own (5xx)
    ConnectionLost, // refused, cut short, or the server's name did not resolve
    Stalled,        // the server sent nothing for the whole time-out
    // The secure connection failed; the certificate problem, when there was one, in words a
    // player can pass on to whoever runs the server.
    CertificateUntrusted,
    CertificateExpired,
    CertificateNotYetValid,
    CertificateWrongName,
    SecureConnectionFailed,
    ProxyRefused,    // the proxy was not reached, refused or closed the connection
    ProxyNeedsLogin, // the proxy asks for a user name and password
    Damaged,         // the whole archive arrived, and it is not the listed file's archive
    DiskFull,        // no space left (or a quota or file-size limit), or the free-space reserve met
    ReadOnly,        // the game folder cannot be written to
    LockInTheWay,    // something that is not a lock file has the update lock's name
};

// A failed download or extraction: a code (902, 903, 904) and a finished English message that
// names the file concerned. The message is held in UTF-8.
class DownloadError : public std::runtime_error {
public:
    DownloadError(int code, const QString &message, FailureCause cause = FailureCause::Unknown);
    int code() const;
    FailureCause cause() const;

private:
    int error_code;
    FailureCause failure_cause;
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

// The two error types, and the way an error crosses from the extraction worker to the thread
// that waits for it.

#include "updater/download_error.h"

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent>
#include <QtTest>

#include <memory>

// Checks that an error's code and message survive three routes: read directly from a
// DownloadError, rethrown by a QFuture after a pool thread threw the wrapping DownloadThreadError,
// and through clone() followed by raise(). The data slot feeds two rows to the thread test; the
// clone test uses one fixed error and no worker.
class DownloadErrorTest : public QObject {
    Q_OBJECT

private slots:
    void error_crosses_threads_intact_data();
    void error_crosses_threads_intact();
    void clone_and_raise_keep_code_and_message();
};

void DownloadErrorTest::error_crosses_threads_intact_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("ascii") << 904 << "Couldn't extract archive: b.dat.bz2";
    // The Japanese characters have no Latin-1 form, so a conversion through Latin-1 would lose
    // them and fail this row.
    QTest::newRow("non-ascii name")
        << 902 << QString::fromUtf8("Couldn't open file for write: Größe_ø_日本.dat");
}

void DownloadErrorTest::error_crosses_threads_intact()
{
    QFETCH(int, code);
    QFETCH(QString, message);

    // The message is stored in UTF-8 and read back the way the update loop reads it.
    const DownloadError plain(code, message);
    QCOMPARE(plain.code(), code);
    QCOMPARE(QString::fromUtf8(plain.what()), message);

    // QtConcurrent carries only QException types across; anything else thrown here would surface
    // as QUnhandledException.
    QFuture<void> task = QtConcurrent::run(QThreadPool::globalInstance(), [code, message] {
        throw DownloadThreadError(DownloadError(code, message));
    });
    try {
        task.waitForFinished();
        QFAIL("the worker's error was not rethrown");
    } catch (const DownloadThreadError &error) {
        QCOMPARE(error.error().code(), code);
        QCOMPARE(QString::fromUtf8(error.error().what()), message);
    }
}

void DownloadErrorTest::clone_and_raise_keep_code_and_message()
{
    const DownloadThreadError original(DownloadError(903, "Couldn't open file for read: a.bz2"));
    // clone() hands over a heap copy, which the unique_ptr still frees when raise() throws.
    const std::unique_ptr<DownloadThreadError> copy(original.clone());
    try {
        copy->raise();
        QFAIL("raise() returned");
    } catch (const DownloadThreadError &raised) {
        QCOMPARE(raised.error().code(), 903);
        QCOMPARE(QString::fromUtf8(raised.error().what()),
                 QString("Couldn't open file for read: a.bz2"));
    }
}

QTEST_GUILESS_MAIN(DownloadErrorTest)
#include "tst_download_error.moc"

#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <functional>

class QTimer;

// Paces progress reports: at most one every REPORT_INTERVAL_MS, and the last of a burst never
// later than that after it. Qt's own progress signal drops the last report of a burst, so after
// a burst and a stall a status line would keep showing what it showed before the burst.
class ReportPacer : public QObject {
    Q_OBJECT

public:
    static constexpr int REPORT_INTERVAL_MS = 100;

    // `late_report` runs when a report held back is due.
    explicit ReportPacer(std::function<void()> late_report, QObject *parent = nullptr);

    // A report has gone out just now.
    void note_sent();
    // True when a report may go out now; otherwise one is held back for `late_report`.
    bool may_send_now();
    // Drops a report held back.
    void stop();

private:
    QTimer *timer;
    QElapsedTimer clock;
};

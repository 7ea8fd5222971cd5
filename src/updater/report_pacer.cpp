#include "updater/report_pacer.h"

#include <QTimer>

ReportPacer::ReportPacer(std::function<void()> late_report, QObject *parent)
    : QObject(parent), timer(new QTimer(this))
{
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, std::move(late_report));
}

void ReportPacer::note_sent()
{
    clock.start();
}

bool ReportPacer::may_send_now()
{
    if (clock.isValid() && clock.elapsed() < REPORT_INTERVAL_MS) {
        if (!timer->isActive())
            timer->start(REPORT_INTERVAL_MS);
        return false;
    }
    timer->stop();
    return true;
}

void ReportPacer::stop()
{
    timer->stop();
}

/*
 * Works out the number for the next signed release and keeps it in a small text file. next() only
 * reads, so calling it again without a store() in between gives the same number. store() writes
 * the form that next() reads back, a decimal number and a line break.
 */
#include "release_counter.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace {

QString counter_path(const QString &output_dir)
{
    return output_dir + QLatin1Char('/') + QLatin1String(release_counter::FILE_NAME);
}

} // namespace

namespace release_counter {

qint64 next(const QString &output_dir, qint64 manifest_release, QString &error)
{
    QFile file(counter_path(output_dir));
    qint64 kept = 0;
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString());
            return 0;
        }
        bool number = false;
        // The trim drops the line break that store() adds. An empty file fails the conversion and
        // is refused, while a missing one counts as 0.
        kept = file.read(64).trimmed().toLongLong(&number);
        if (!number || kept < 0) {
            // Guessing would risk a number that launchers have seen already.
            error = QStringLiteral("%1 does not hold a release number; put the \"release\" of the "
                                   "newest signed manifest published from this folder in it")
                        .arg(file.fileName());
            return 0;
        }
    }
    // With 7 kept and 5 in the manifest the result is 8.
    return std::max(kept, manifest_release) + 1;
}

bool store(const QString &output_dir, qint64 release, QString &error)
{
    QSaveFile file(counter_path(output_dir));
    const QByteArray text = QByteArray::number(release) + '\n';
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        error = QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    return true;
}

} // namespace release_counter

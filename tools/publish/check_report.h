#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// What --check found in a content tree, printed as lines for people or as one JSON document
// for release pipelines, which then need not parse the lines.
struct CheckReport {
    struct Problem {
        QString subject; // a manifest key, or the file the problem is in
        QString text;
    };
    enum class Signature { Unsigned, NotVerified, Verified };

    QVector<Problem> problems; // sorted by sort() before printing
    int files = 0;
    qint64 archive_bytes = 0;
    Signature signature = Signature::Unsigned;
    QString public_key_path; // with Signature::Verified

    void add(const QString &subject, const QString &text) { problems.append({subject, text}); }
    void sort();
    // One "subject: text" line per problem, or the one line of a sound tree.
    QString text() const;
    QByteArray to_json() const;
};

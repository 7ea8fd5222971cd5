/*
 * Turns the findings of a check into text lines for people or a JSON document for programs. Both
 * forms take an empty problem list as success and give the counts and the signature state only
 * then. Neither orders the list, so sort() has to run before them.
 */
#include "check_report.h"

#include "progress_line.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

QString signature_text(const CheckReport &report)
{
    switch (report.signature) {
    case CheckReport::Signature::Unsigned:
        return QStringLiteral("unsigned");
    case CheckReport::Signature::NotVerified:
        return QStringLiteral("signed, signature not verified (no --public-key)");
    case CheckReport::Signature::Verified:
        // Only the file name is shown, so keys/release.pub reads as release.pub; the JSON form
        // keeps the whole path.
        return QStringLiteral("signed, signature verified with %1")
            .arg(QFileInfo(report.public_key_path).fileName());
    }
    return QString();
}

const char *signature_word(CheckReport::Signature signature)
{
    switch (signature) {
    case CheckReport::Signature::Unsigned:
        return "unsigned";
    case CheckReport::Signature::NotVerified:
        return "not-verified";
    case CheckReport::Signature::Verified:
        return "verified";
    }
    return "";
}

} // namespace

void CheckReport::sort()
{
    // Problems found on several threads arrive in the order the jobs finish. Comparing the subject
    // and then the text makes the output independent of that order.
    std::sort(problems.begin(), problems.end(), [](const Problem &a, const Problem &b) {
        return a.subject != b.subject ? a.subject < b.subject : a.text < b.text;
    });
}

QString CheckReport::text() const
{
    QString text;
    // Both strings go into a single arg() call, so a subject that happens to contain %2 is kept as
    // it is instead of being filled with the text.
    for (const Problem &problem : problems)
        text += QStringLiteral("%1: %2\n").arg(problem.subject, problem.text);
    if (problems.isEmpty())
        text = QStringLiteral("OK: %1 %2, %3 bytes (%4) of archives, %5\n")
                   .arg(files)
                   .arg(QLatin1String(files == 1 ? "file" : "files"))
                   .arg(archive_bytes)
                   .arg(megabytes(archive_bytes), signature_text(*this));
    return text;
}

QByteArray CheckReport::to_json() const
{
    QJsonArray listed;
    for (const Problem &problem : problems)
        listed.append(QJsonObject{{QStringLiteral("file"), problem.subject},
                                  {QStringLiteral("problem"), problem.text}});
    // Counts and the signature are only known of a tree that could be read through; a pipeline
    // must not take them for a sound tree's.
    QJsonObject json{{QStringLiteral("ok"), problems.isEmpty()},
                     {QStringLiteral("problems"), listed}};
    if (problems.isEmpty()) {
        json.insert(QStringLiteral("files"), files);
        // A double holds whole numbers exactly up to 9007199254740992, so byte counts up to there
        // are not rounded.
        json.insert(QStringLiteral("archive-bytes"), double(archive_bytes));
        json.insert(QStringLiteral("signature"), QLatin1String(signature_word(signature)));
        if (signature == Signature::Verified)
            json.insert(QStringLiteral("public-key"), public_key_path);
    }
    return QJsonDocument(json).toJson();
}

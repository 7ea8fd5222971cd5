#include "updater/release_history.h"

#include "core/manifest.h"
#include "core/release_signature.h"
#include "native/native_file.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringList>

#include <cstdio>
#include <string>

namespace {

// A few keys' entries take a few hundred bytes; anything much longer was not written here.
constexpr std::size_t LARGEST_HISTORY_BYTES = 64 * 1024;

const QString RELEASE_NAME = QStringLiteral("newest-accepted-release");
const QString PUBLISHED_NAME = QStringLiteral("newest-accepted-published");
// Written by launchers that kept one time for every key; read as the floor of a key that has
// nothing of its own, cut to the bound like any other time.
const QString SHARED_SECTION = QStringLiteral("releases");

QString section_of(const QByteArray &public_key_line)
{
    return QStringLiteral("release-key-") + release_signature::fingerprint(public_key_line);
}

// The file as lines of "[section]" and "name=value", the form launchers before this one wrote
// through QSettings, kept in their order so that what belongs to other keys is written back as
// it was.
struct Line {
    QString section; // the section the line is in; for a "[section]" line, its own
    QString name;    // empty for a "[section]" line or a blank one
    QString value;
    QString text;
};

struct Parsed {
    bool readable = false;
    QVector<Line> lines;
};

bool parse(const QString &text, QVector<Line> &lines)
{
    QString section;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2);
            lines.append({section, QString(), QString(), line});
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0)
            return false;
        lines.append({section, line.left(equals).trimmed(), line.mid(equals + 1).trimmed(), line});
    }
    return true;
}

Parsed load()
{
    std::string content;
    Parsed parsed;
    switch (native_file::read_plain_file(release_history::file_path().toStdString(),
                                         LARGEST_HISTORY_BYTES, content)) {
    case native_file::ReadOutcome::Absent:
        parsed.readable = true;
        return parsed;
    case native_file::ReadOutcome::Read:
        parsed.readable =
            parse(QString::fromUtf8(content.data(), int(content.size())), parsed.lines);
        if (!parsed.readable)
            parsed.lines.clear();
        return parsed;
    case native_file::ReadOutcome::NotAFile:
    case native_file::ReadOutcome::TooLarge:
    case native_file::ReadOutcome::Failed:
        return parsed;
    }
    return parsed;
}

QString value_of(const QVector<Line> &lines, const QString &section, const QString &name,
                 bool *found = nullptr)
{
    for (const Line &line : lines) {
        if (line.section == section && line.name == name) {
            if (found)
                *found = true;
            return line.value;
        }
    }
    if (found)
        *found = false;
    return QString();
}

// A time kept, cut to the bound; `damaged` set when there is one that is not a time.
QDateTime floor_of(const QVector<Line> &lines, const QString &section, const QDateTime &now,
                   bool &damaged)
{
    bool found = false;
    const QString text = value_of(lines, section, PUBLISHED_NAME, &found);
    if (!found)
        return QDateTime();
    const QDateTime time = Manifest::parse_time(text);
    if (!time.isValid()) {
        damaged = true;
        return QDateTime();
    }
    // A far-future time (a studio's wrong clock, a hand edit) must not refuse every release.
    const QDateTime bound = now.addSecs(release_history::FUTURE_BOUND_SECONDS);
    return time > bound ? bound : time;
}

// Writes `text` to a new file beside the history and renames it over the history: whatever has
// the history's name, a link included, is replaced, and nothing is written where it leads.
bool replace_history(const QByteArray &text)
{
    const QString path = release_history::file_path();
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string temporary =
            (path + QStringLiteral(".%1.new").arg(QRandomGenerator::global()->generate(), 8, 16,
                                                  QLatin1Char('0')))
                .toStdString();
        std::FILE *file = native_file::create_new_file(temporary);
        if (!file)
            continue;
        const bool written = std::fwrite(text.constData(), 1, std::size_t(text.size()), file) ==
                             std::size_t(text.size());
        const bool closed = native_file::close_file(file);
        if (written && closed && native_file::replace_file(temporary, path.toStdString()))
            return true;
        native_file::remove_file(temporary);
        return false;
    }
    return false;
}

} // namespace

namespace release_history {

QString file_path()
{
    // Beside the launcher's other per-user state, named by the application like the game
    // directory.
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/launcher.ini");
}

release_acceptance::History read(const QByteArray &public_key_line, const QDateTime &now)
{
    release_acceptance::History history;
    const Parsed parsed = load();
    if (!parsed.readable) {
        history.readable = false;
        return history;
    }
    const QString section = section_of(public_key_line);
    bool found = false;
    const QString release_text = value_of(parsed.lines, section, RELEASE_NAME, &found);
    if (found) {
        bool number = false;
        history.newest_release = release_text.toLongLong(&number);
        history.readable = number && history.newest_release > 0;
        return history;
    }
    bool damaged = false;
    history.floor_published = floor_of(parsed.lines, section, now, damaged);
    if (!history.floor_published.isValid() && !damaged)
        history.floor_published = floor_of(parsed.lines, SHARED_SECTION, now, damaged);
    history.readable = !damaged;
    return history;
}

bool record(const QByteArray &public_key_line, qint64 release)
{
    const Parsed parsed = load();
    if (!parsed.readable || release <= 0)
        return false;
    const QString section = section_of(public_key_line);
    // This key's entries give way to the number; the time it may have kept was its floor once.
    QStringList out;
    for (const Line &line : parsed.lines) {
        if (line.section == section)
            continue;
        if (line.name.isEmpty() && !out.isEmpty())
            out << QString();
        out << line.text;
    }
    if (!out.isEmpty())
        out << QString();
    out << QStringLiteral("[%1]").arg(section)
        << QStringLiteral("%1=%2").arg(RELEASE_NAME).arg(release);
    if (!replace_history((out.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()))
        return false;
    // Read back: a history that does not hold the number now would let an older release in.
    const release_acceptance::History kept = read(public_key_line);
    return kept.readable && kept.newest_release == release;
}

} // namespace release_history

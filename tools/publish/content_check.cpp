/*
 * Checks a published content tree by reading its manifest, judging its signature and decoding the
 * archives it lists. check_tree() first makes the cheap tests on one thread and collects the
 * entries that pass them; parallel jobs then decode each entry's archive and, if that is sound,
 * its chunks. Findings from both stages go into one CheckReport, under a lock while the jobs run.
 * check_content() sorts and prints that report and turns it into an exit status. An unreadable or
 * unparsable manifest ends the check early, since nothing else can be judged without it.
 */
#include "content_check.h"

#include "check_report.h"
#include "progress_line.h"

#include "core/archive_limits.h"
#include "core/bz2_decoder.h"
#include "core/content_chunks.h"
#include "core/content_names.h"
#include "core/listed_content.h"
#include "core/manifest.h"
#include "core/release_acceptance.h"
#include "core/release_signature.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <algorithm>
#include <cstdio>

namespace {

// What a decoding job needs to know of one manifest entry that passed the first tests. `listed` is
// what the manifest claims of the uncompressed file, while `archive_size` is the length found on
// disk and serves the progress line and the totals.
struct Entry {
    QString key;
    ListedContent listed;
    qint64 archive_size = 0;
    QVector<ChunkRef> chunks;
};

// Decodes every chunk of a file in order, as a launcher assembling it does: each must be its
// listed length and digest, and all of them together the file's listed content.
QString chunks_problem(const QString &output_dir, const Entry &entry)
{
    // Both digests run across all chunks, so the whole file is verified while only one chunk's
    // content is held at a time. The order of the list matters: the same chunks in another order
    // give other digests.
    QCryptographicHash md5(QCryptographicHash::Md5);
    QCryptographicHash sha256(QCryptographicHash::Sha256);
    qint64 total = 0;
    // The first bad chunk ends the check of the file, as the digests over the whole would mean
    // nothing with a piece left out.
    for (const ChunkRef &chunk : entry.chunks) {
        const QString name = content_chunks::archive_name(chunk.sha256);
        QFile archive(output_dir + QLatin1Char('/') + name);
        if (!archive.open(QIODevice::ReadOnly))
            return QStringLiteral("chunk %1 is missing").arg(name);
        // Launchers refuse a longer archive before it is whole.
        if (archive.size() > archive_limits::largest_archive_bytes(chunk.size))
            return QStringLiteral("chunk %1 is longer than any archive of %2 bytes")
                .arg(name)
                .arg(chunk.size);
        QByteArray content;
        int status = 0;
        switch (content_chunks::decode(archive.readAll(), chunk, content, &status)) {
        case content_chunks::Decoded::Whole:
            break;
        case content_chunks::Decoded::Undecodable:
            return QStringLiteral("chunk %1 does not decode: %2")
                .arg(name, bz2_status_text(status));
        case content_chunks::Decoded::WrongContent:
            return QStringLiteral("chunk %1 decodes to other bytes than its %2 listed")
                .arg(name)
                .arg(chunk.size);
        }
        md5.addData(content);
        sha256.addData(content);
        // The listed length can be added here because only a chunk that decoded as Whole gets this
        // far.
        total += chunk.size;
    }
    // Chunks can each be right and still not make up the file, for example when one is left out of
    // the list. Chunks of 6 and 4 bytes give a total of 10; against a listed size of 12 the Size
    // message reports both numbers.
    switch (entry.listed.mismatch(total, QString::fromLatin1(md5.result().toHex()),
                                  QString::fromLatin1(sha256.result().toHex()))) {
    case ListedContent::Mismatch::None:
        return QString();
    case ListedContent::Mismatch::Size:
        return QStringLiteral("the chunks hold %1 bytes, the manifest lists %2")
            .arg(total)
            .arg(entry.listed.size);
    case ListedContent::Mismatch::Md5:
        return QStringLiteral("the chunks together have MD5 %1, the manifest lists %2")
            .arg(QString::fromLatin1(md5.result().toHex()), entry.listed.md5);
    case ListedContent::Mismatch::Sha256:
        return QStringLiteral("the chunks together have SHA-256 %1, the manifest lists %2")
            .arg(QString::fromLatin1(sha256.result().toHex()), entry.listed.sha256);
    }
    return QString();
}

// Decodes one archive with the launcher's own decoder and its check of the listed content.
QString archive_problem(const QString &archive_path, const ListedContent &listed)
{
    // fopen() takes a byte string, so the path is first converted to the encoding Qt uses for file
    // names.
    std::FILE *archive = std::fopen(QFile::encodeName(archive_path).constData(), "rb");
    if (!archive)
        return QStringLiteral("archive cannot be read");
    // The decoder lives in its own block so that it is destroyed before the FILE it was given is
    // closed. Problems are therefore stored and returned at the end; a return from inside the
    // block would skip fclose().
    QString problem;
    {
        Bz2Decoder decoder(archive);
        const Bz2Decoder::Result result = decoder.decode_into(
            nullptr, -1,
            listed.sha256.isEmpty() ? Bz2Decoder::Sha256::Skip : Bz2Decoder::Sha256::Compute);
        // The order of the tests matters: a decoder that did not open has no useful status to
        // report, and size and digests are compared only once the stream reached its end. A
        // truncated archive is thus reported as a decoding failure, not as a wrong size.
        if (!decoder.is_open())
            problem = QStringLiteral("archive does not decode: not bzip2 data");
        else if (result.outcome != Bz2Decoder::Outcome::StreamEnd)
            problem = QStringLiteral("archive does not decode: %1")
                          .arg(bz2_status_text(result.bz_status));
        else {
            switch (listed.mismatch(result.size, result.md5_hex, result.sha256_hex)) {
            case ListedContent::Mismatch::None:
                break;
            case ListedContent::Mismatch::Size:
                problem = QStringLiteral("archive decodes to %1 bytes, the manifest lists %2")
                              .arg(result.size)
                              .arg(listed.size);
                break;
            case ListedContent::Mismatch::Md5:
                problem = QStringLiteral("archive decodes to MD5 %1, the manifest lists %2")
                              .arg(result.md5_hex, listed.md5);
                break;
            case ListedContent::Mismatch::Sha256:
                problem = QStringLiteral("archive decodes to SHA-256 %1, the manifest lists %2")
                              .arg(result.sha256_hex, listed.sha256);
                break;
            }
        }
    }
    std::fclose(archive);
    return problem;
}

// The name used as the subject of a problem. It has no folder, like the manifest's own subject;
// the file itself is opened through signature_of() on the full manifest path.
QString signature_name()
{
    return content_names::signature_of(QLatin1String(Manifest::FILE_NAME));
}

// A signature that a text-mode upload gave a CR LF (or any other malformed line) is refused by
// every launcher, whatever key it pins. Empty when the line is well formed.
QString signature_form_problem(const QByteArray &signature)
{
    // Only the form of the line is examined here, without a key, which is why the check with a key
    // and the one without can both use it.
    const QString form =
        release_signature::line_problem(signature, release_signature::SIGNATURE_BYTES);
    if (form.isEmpty())
        return {};
    return QStringLiteral("%1, so launchers refuse it").arg(form);
}

// What a launcher with `public_key_path` pinned would refuse the release for, judged by the
// launcher's own rule; the files it needs must be readable first. The per-entry findings
// ("sha256") are reported beside each entry's other problems.
void check_signature(const QString &manifest_path, const QByteArray &manifest_text,
                     const Manifest &manifest, const QString &public_key_path,
                     release_acceptance::Verdict &verdict, CheckReport &report)
{
    // Key and signature start empty and stay so when their file cannot be opened. The chain below
    // stops at the first obstacle, but judge() runs in any case, so faults in the manifest are
    // still found when the key or signature is unusable.
    QFile key_file(public_key_path);
    QFile signature_file(content_names::signature_of(manifest_path));
    QByteArray key;
    QByteArray signature;
    bool signature_readable = false;
    // The key is tested before the signature file is touched, so with an unusable key no finding
    // about the signature is added. Both reads stop at 256 bytes, which keeps a large file given
    // by mistake from being loaded whole.
    if (!key_file.open(QIODevice::ReadOnly)) {
        report.add(public_key_path,
                   QStringLiteral("cannot be read: %1").arg(key_file.errorString()));
    } else if (key = key_file.read(256); !release_signature::is_public_key(key)) {
        report.add(public_key_path,
                   QStringLiteral("not a public key written by wt-publish keygen"));
    } else if (!signature_file.open(QIODevice::ReadOnly)) {
        report.add(signature_name(),
                   QStringLiteral("cannot be read: %1").arg(signature_file.errorString()));
    } else {
        signature = signature_file.read(256);
        const QString form_problem = signature_form_problem(signature);
        if (!form_problem.isEmpty())
            report.add(signature_name(), form_problem);
        // Remembers that the line was well formed. Without this flag, a missing or malformed
        // signature would be reported a second time below as one that does not verify.
        signature_readable = form_problem.isEmpty();
    }

    // A release checked here has no earlier release to be compared with.
    verdict = release_acceptance::judge(manifest_text, manifest, signature, key,
                                        release_acceptance::History());
    if (signature_readable && !verdict.signature_verifies)
        report.add(signature_name(),
                   QStringLiteral("not a signature of %1 by this key").arg(Manifest::FILE_NAME));
    // These two findings do not depend on the signature, so they can appear beside a key or
    // signature problem.
    if (!verdict.has_published)
        report.add(Manifest::FILE_NAME,
                   QStringLiteral("\"published\" is missing or not a UTC time"));
    if (!verdict.has_release)
        report.add(Manifest::FILE_NAME,
                   QStringLiteral("\"release\" is missing or not a whole number of at least 1"));
}

// Without the public key the signature cannot be verified, but what rules it out for every key
// can be seen: a malformed line, or a manifest that no signed publish writes (one without
// "published" or without a file's "sha256", as an unsigned publish over a signed release left
// it). Every launcher with a key pinned refuses such a pair.
void check_signature_without_key(const QString &manifest_path, const Manifest &manifest,
                                 CheckReport &report)
{
    // An unsigned tree has no such file, and that is no problem when no key was given.
    QFile signature_file(content_names::signature_of(manifest_path));
    if (!signature_file.open(QIODevice::ReadOnly))
        return;
    const QString problem = signature_form_problem(signature_file.read(256));
    if (!problem.isEmpty())
        report.add(signature_name(), problem);
    // True for an empty file list as well, in which case the test below rests on "published"
    // alone.
    const bool every_sha256 =
        std::all_of(manifest.files.cbegin(), manifest.files.cend(),
                    [](const ManifestEntry &entry) { return !entry.sha256.isEmpty(); });
    // Independent of the form test above, so one signature can get both findings.
    if (!manifest.published.isValid() || !every_sha256)
        report.add(signature_name(),
                   QStringLiteral("cannot belong to %1, which lacks what a signed release has "
                                  "(\"published\" and every file's \"sha256\"); every launcher "
                                  "with a key refuses the pair: publish signed, or remove the "
                                  "signature")
                       .arg(Manifest::FILE_NAME));
}

} // namespace

namespace {

// Reads the tree into `report`; the findings are the caller's to print.
void check_tree(const QString &output_dir, int jobs, const QString &public_key_path,
                CheckReport &report)
{
    const QString manifest_path = output_dir + QLatin1Char('/') + Manifest::FILE_NAME;
    QFile manifest_file(manifest_path);
    // Both early returns leave the counts at zero and the signature state at its default. Neither
    // is printed, because the problem just added makes the report a failure.
    if (!manifest_file.open(QIODevice::ReadOnly)) {
        report.add(Manifest::FILE_NAME,
                   QStringLiteral("cannot be read: %1").arg(manifest_file.errorString()));
        return;
    }
    // The bytes are kept as read because the signature is judged against them and not against the
    // parsed values.
    const QByteArray text = manifest_file.readAll();
    // Read exactly as the launcher reads it.
    const Manifest manifest = Manifest::parse(text);
    if (!manifest.problem.isEmpty()) {
        report.add(Manifest::FILE_NAME,
                   QStringLiteral("not a JSON object (%1)").arg(manifest.problem));
        return;
    }
    // Pairs each member's name with its parsed value so that one loop words the finding for both.
    // A missing version does not stop the check, and the files are still examined.
    const std::pair<const char *, QString> versions[] = {
        {manifest_members::GAME_VERSION, manifest.game_version},
        {manifest_members::LAUNCHER_VERSION, manifest.launcher_version}};
    for (const auto &version : versions) {
        if (version.second.isEmpty())
            report.add(Manifest::FILE_NAME,
                       QStringLiteral("\"%1\" is missing or not a non-empty string")
                           .arg(QLatin1String(version.first)));
    }
    if (!manifest.files_is_object)
        report.add(Manifest::FILE_NAME, QStringLiteral("\"%1\" is missing or not an object")
                                            .arg(QLatin1String(manifest_members::FILES)));
    // Giving a key is what asks for verification. The verdict stays at its defaults without one,
    // so it is consulted below only when this is true.
    const bool signed_check = !public_key_path.isEmpty();
    release_acceptance::Verdict verdict;
    if (signed_check)
        check_signature(manifest_path, text, manifest, public_key_path, verdict, report);
    else
        check_signature_without_key(manifest_path, manifest, report);

    QVector<Entry> entries;
    qint64 total_bytes = 0;
    // An entry that fails a test here is reported once and left out of `entries`, so it is neither
    // decoded nor counted in the totals.
    for (const ManifestEntry &entry : manifest.files) {
        const QString problem = entry_problem(output_dir, entry);
        if (!problem.isEmpty()) {
            report.add(entry.key, problem);
            continue;
        }
        // The verdict names the malformed keys, but the finding is added here so that it stands
        // under the file's own key. Skipping the entry avoids a second finding about a digest that
        // could not match.
        if (signed_check && verdict.malformed_sha256_keys.contains(entry.key)) {
            report.add(entry.key,
                       QStringLiteral("\"sha256\" is not 64 lowercase hexadecimal digits: \"%1\"")
                           .arg(entry.sha256));
            continue;
        }
        const QFileInfo archive(output_dir + QLatin1Char('/') +
                                content_names::archive_of(entry.key));
        if (!archive.isFile()) {
            report.add(
                entry.key,
                QStringLiteral("archive %1 is missing").arg(content_names::archive_of(entry.key)));
            continue;
        }
        entries.append({entry.key,
                        {entry.hash.text(), entry.size, entry.sha256},
                        archive.size(),
                        entry.chunks});
        // Sums compressed sizes, the same unit the jobs add to bytes_done, so the progress line
        // ends at its total.
        total_bytes += archive.size();
    }

    // Guards the report while jobs run. `entries` needs no lock, as it is complete by now and the
    // jobs only read it.
    QMutex report_lock;
    WorkCounters counters;
    const auto job = [&](int index) {
        const Entry &entry = entries[index];
        QString problem = archive_problem(
            output_dir + QLatin1Char('/') + content_names::archive_of(entry.key), entry.listed);
        // Chunks are decoded only when the archive itself is sound, so a job adds at most one
        // problem per file.
        if (problem.isEmpty() && !entry.chunks.isEmpty())
            problem = chunks_problem(output_dir, entry);
        // Counted whether or not the file was sound. One bad file does not stop the others, so the
        // report covers the whole tree and progress still reaches its end.
        counters.bytes_done += entry.archive_size;
        ++counters.files_done;
        if (!problem.isEmpty()) {
            // Held only while adding the finding; the decoding above runs outside it, so the
            // threads do not wait for each other's files.
            QMutexLocker locker(&report_lock);
            report.add(entry.key, problem);
        }
    };
    ProgressLine progress(QStringLiteral("Checking"), entries.size(), total_bytes);
    run_parallel(entries.size(), jobs, job, progress, counters);

    // Entries dropped earlier are missing from these figures, but each of them left a problem
    // behind, so the figures are printed only when they cover every listed file.
    report.files = entries.size();
    report.archive_bytes = total_bytes;
    report.public_key_path = public_key_path;
    // Set to Verified because a key was given, not because of the verdict. It holds wherever it is
    // printed: an unusable key, an unreadable or malformed signature and one that does not verify
    // each add a problem, and a report with problems leaves the signature state out.
    report.signature = signed_check ? CheckReport::Signature::Verified
                       : QFileInfo::exists(content_names::signature_of(manifest_path))
                           ? CheckReport::Signature::NotVerified
                           : CheckReport::Signature::Unsigned;
}

} // namespace

int check_content(const QString &output_dir, int jobs, const QString &public_key_path, bool json)
{
    CheckReport report;
    check_tree(output_dir, jobs, public_key_path, report);
    // Has to come after the jobs are done and before printing, as they add problems in the order
    // they finish.
    report.sort();
    // The temporary byte arrays behind constData() live until this full expression ends, so the
    // pointer stays valid for the call. Splitting it into a stored pointer and a later fputs()
    // would leave that pointer dangling.
    std::fputs(json ? report.to_json().constData() : report.text().toUtf8().constData(), stdout);
    // Flushed before anything goes to stderr, so the report comes before the summary when both
    // streams lead to the same place.
    std::fflush(stdout);
    // The status is 0 only without problems and 1 otherwise. The summary goes to stderr, which
    // keeps stdout a single JSON document when `json` is set.
    if (report.problems.isEmpty())
        return 0;
    std::fprintf(stderr, "wt-publish: %d problem(s) in %s\n", int(report.problems.size()),
                 qPrintable(output_dir));
    return 1;
}

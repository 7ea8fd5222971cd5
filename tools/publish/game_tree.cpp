/*
 * Turns a game folder into a list of regular files and a list of refusals, one line for each
 * problem found. A recursive walk keeps two spellings of each path in step: raw bytes for the
 * system calls, decoded text for keys and messages. A problem skips that entry and the scan goes
 * on, so one run reports many at once; callers must look at the refusals before they use the
 * files. Name clashes are checked after the walk, because they need the complete list, and sorting
 * comes last.
 */
#include "game_tree.h"

#include "core/content_names.h"
#include "core/game_paths.h"

#include <QFile>
#include <QHash>
#include <QTextCodec>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Folder entries are read as raw bytes: a name that is not UTF-8 cannot be spelt in the
// manifest, and Qt's own listing would quietly replace the bad bytes.
bool decode_utf8(const QByteArray &raw, QString &name)
{
    QTextCodec::ConverterState state;
    name = QTextCodec::codecForName("UTF-8")->toUnicode(raw.constData(), raw.size(), &state);
    // A name cut off inside a multi-byte sequence counts as remaining, not invalid: a lone 0xC3 at
    // the end still waits for its second byte.
    return state.invalidChars == 0 && state.remainingChars == 0;
}

// Also builds the manifest keys, so a top-level name gets no leading slash: "" and "a.txt" give
// "a.txt", "data" and "a.txt" give "data/a.txt".
QString shown(const QString &relative_dir, const QString &name)
{
    return relative_dir.isEmpty() ? name : relative_dir + QLatin1Char('/') + name;
}

bool is_readable(const QByteArray &path)
{
    // A real open settles what permission bits alone cannot. Call it only for regular files:
    // opening a FIFO this way would block until a writer came.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Set both roots before walk(), and run refuse_collisions() after it, since that reads the files
// and folders walk() gathers.
struct Walker {
    QByteArray root_bytes;
    QString root;
    GameTree tree;
    QStringList folders; // every folder key, for the collision checks

    void walk(const QByteArray &relative_bytes, const QString &relative)
    {
        const QByteArray dir_path =
            relative_bytes.isEmpty() ? root_bytes : root_bytes + '/' + relative_bytes;
        DIR *dir = ::opendir(dir_path.constData());
        if (!dir) {
            tree.refusals << QStringLiteral("%1: folder cannot be read")
                                 .arg(relative.isEmpty() ? QStringLiteral(".") : relative);
            return;
        }
        // All names are read and the folder closed before any descent, so a deep tree holds one
        // directory handle open at a time.
        QVector<QByteArray> names;
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names << name;
        }
        ::closedir(dir);
        // readdir() promises no order; sorting keeps the refusals in the same order from run to
        // run.
        std::sort(names.begin(), names.end());

        for (const QByteArray &raw : names) {
            QString name;
            if (!decode_utf8(raw, name)) {
                // The bad bytes stay visible as percent codes: a byte 0xFF in the name is shown as
                // %FF.
                tree.refusals << QStringLiteral("%1: name is not valid UTF-8")
                                     .arg(shown(relative,
                                                QString::fromLatin1(raw.toPercentEncoding("/ "))));
                continue;
            }
            const QByteArray child_bytes =
                relative_bytes.isEmpty() ? raw : relative_bytes + '/' + raw;
            const QString key = shown(relative, name);
            const QByteArray absolute = root_bytes + '/' + child_bytes;

            struct stat info;
            // lstat() describes a link itself; stat() would follow it, and the link test below
            // could never match.
            if (::lstat(absolute.constData(), &info) != 0) {
                tree.refusals << QStringLiteral("%1: cannot be examined").arg(key);
                continue;
            }
            if (S_ISLNK(info.st_mode)) {
                tree.refusals
                    << QStringLiteral("%1: symbolic link (publish the file itself)").arg(key);
                continue;
            }
            if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
                tree.refusals << QStringLiteral("%1: not a regular file or folder").arg(key);
                continue;
            }
            // A folder refused here is skipped whole, so nothing below it gets a line of its own.
            const QString problem = game_paths::key_problem(root, key);
            if (!problem.isEmpty()) {
                tree.refusals << QStringLiteral("%1: %2").arg(key, problem);
                continue;
            }
            if (S_ISDIR(info.st_mode)) {
                folders << key;
                walk(child_bytes, key);
                continue;
            }
            if (!is_readable(absolute)) {
                tree.refusals << QStringLiteral("%1: cannot be read").arg(key);
                continue;
            }
            // decodeName() goes through the locale codec, which main() sets to UTF-8; with another
            // codec this path could differ from the bytes just examined.
            tree.files.append(
                {key, QFile::decodeName(absolute), static_cast<qint64>(info.st_size)});
            tree.total_bytes += info.st_size;
        }
    }

    // Windows folds case, and the launcher downloads "<key>.bz2" and decodes it into
    // "<key>.wt-partial" next to the file it unpacks: any clash makes two entries fight over one
    // file on the player's disk.
    void refuse_collisions()
    {
        // Folders go in first, so a file "Data" beside a folder "data" is refused as well.
        QHash<QString, QString> by_folded_name;
        for (const QString &folder : folders)
            by_folded_name.insert(folder.toCaseFolded(), folder);
        for (const GameFile &file : tree.files) {
            const QString folded = file.key.toCaseFolded();
            const auto other = by_folded_name.constFind(folded);
            if (other != by_folded_name.constEnd())
                tree.refusals << QStringLiteral("%1: same name as %2 on a case-insensitive disk")
                                     .arg(file.key, other.value());
            else
                by_folded_name.insert(folded, file.key);
        }
        // A second loop, because a by-product can clash with a file listed later: "a.dat" is
        // downloaded as "a.dat.bz2", and a game file of that name comes after it.
        for (const GameFile &file : tree.files) {
            for (const QString &byproduct :
                 {content_names::archive_of(file.key), game_paths::partial_name_of(file.key)}) {
                const auto other = by_folded_name.constFind(byproduct.toCaseFolded());
                if (other != by_folded_name.constEnd())
                    tree.refusals << QStringLiteral("%1: its download would overwrite %2")
                                         .arg(file.key, other.value());
            }
        }
    }
};

} // namespace

GameTree scan_game_tree(const QString &root)
{
    Walker walker;
    walker.root = root;
    walker.root_bytes = QFile::encodeName(root);
    walker.walk(QByteArray(), QString());
    walker.refuse_collisions();
    // Walk order is not key order: folder "a" is visited before "a.txt", giving "a/b" first, yet
    // as whole keys "a.txt" sorts before "a/b" because "." precedes "/".
    std::sort(walker.tree.files.begin(), walker.tree.files.end(),
              [](const GameFile &a, const GameFile &b) { return a.key < b.key; });
    return walker.tree;
}

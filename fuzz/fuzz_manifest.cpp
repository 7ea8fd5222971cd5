// Manifest text as a server could send it: parsed the way the launcher parses it, then put
// through the rules that decide what the launcher may touch. Beyond not crashing, the rules
// must agree with each other and the model must survive its own round trip.
#include "core/game_paths.h"
#include "core/manifest.h"
#include "require.h"

#include <QByteArray>
#include <QDir>

#include <algorithm>
#include <cstdint>

namespace {

const QString ROOT = QStringLiteral("/home/player/.local/share/Quillmoor's Wobbleton/win32");

bool textually_inside(const QString &relative)
{
    const QString joined = QDir::cleanPath(ROOT + QLatin1Char('/') + relative);
    return joined == ROOT || joined.startsWith(ROOT + QLatin1Char('/'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray text =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const Manifest manifest = Manifest::parse(text);

    for (const ManifestEntry &entry : manifest.files) {
        require(entry.size >= -1);
        if (game_paths::entry_is_safe(ROOT, entry.key, entry.path)) {
            // Whatever the launcher acts on stays in the game folder, key and folder alike.
            require(!QDir::isAbsolutePath(entry.key) && textually_inside(entry.key));
            require(entry.path.isEmpty() || textually_inside(entry.path));
        }
        // What the publisher accepts, the launcher never skips.
        if (game_paths::key_problem(ROOT, entry.key).isEmpty())
            require(game_paths::entry_is_safe(ROOT, entry.key, QString()));
        if (entry_problem(ROOT, entry).isEmpty())
            require(game_paths::entry_is_safe(ROOT, entry.key, entry.path));
    }

    // The publisher's writing and the launcher's reading describe the same files. Compared by
    // key: Qt orders keys holding a NUL differently once they are written escaped (such keys
    // are skipped by the launcher anyway).
    const Manifest read_back = Manifest::parse(manifest.to_json());
    require(read_back.game_version == manifest.game_version);
    require(read_back.launcher_version == manifest.launcher_version);
    require(read_back.files.size() == manifest.files.size());
    QVector<ManifestEntry> before = manifest.files, after = read_back.files;
    const auto by_key = [](const ManifestEntry &a, const ManifestEntry &b) {
        return a.key < b.key;
    };
    std::sort(before.begin(), before.end(), by_key);
    std::sort(after.begin(), after.end(), by_key);
    for (int i = 0; i < before.size(); ++i) {
        require(after[i].key == before[i].key && after[i].hash == before[i].hash &&
                after[i].path == before[i].path && after[i].size == before[i].size);
    }
    return 0;
}

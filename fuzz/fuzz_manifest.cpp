// Manifest text as a server could send it: parsed the way the launcher parses it, then put
// through the rules that decide what the launcher may touch. Beyond not crashing, the rules
// must agree with each other and the model must survive its own round trip.
#include "core/game_paths.h"
#include "core/manifest.h"

#include <QByteArray>
#include <QDir>

#include <cstdint>
#include <cstdlib>

namespace {

const QString ROOT = QStringLiteral("/home/player/.local/share/Quillmoor's Wobbleton/win32");

void require(bool condition)
{
    if (!condition)
        std::abort();
}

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

    // The publisher's writing and the launcher's reading describe the same files.
    const Manifest read_back = Manifest::parse(manifest.to_json());
    require(read_back.game_version == manifest.game_version);
    require(read_back.launcher_version == manifest.launcher_version);
    require(read_back.files.size() == manifest.files.size());
    for (int i = 0; i < manifest.files.size(); ++i) {
        const ManifestEntry &before = manifest.files[i];
        const ManifestEntry &after = read_back.files[i];
        require(after.key == before.key && after.hash == before.hash && after.path == before.path &&
                after.size == before.size);
    }
    return 0;
}

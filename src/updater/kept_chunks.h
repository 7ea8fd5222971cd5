#pragma once

#include <QSet>
#include <QString>

// The launcher's own folder beside the game files (game_paths::CHUNK_STORE_NAME) where the
// archives of chunks fetched for a file wait until the file is whole. An update that is cut or
// fails keeps them, so the next Play fetches only what is still missing; once no queued file
// lists a chunk any more it goes. Nothing here is ever read or written through a link out of
// the game folder.
class KeptChunks {
public:
    explicit KeptChunks(const QString &game_dir);

    // Makes the folder if need be; false when it cannot be used (a file or a link out of the
    // game folder in its place, or no way to make it): then no chunk is fetched at all.
    bool prepare() const;

    // Below the game folder: where a chunk's archive is written while it arrives for the file
    // `key`, and where it lies once whole. Only whole ones count as kept, so a launcher killed in
    // the middle of a chunk leaves nothing that looks whole; two files fetching the same chunk at
    // once each write their own.
    static QString arriving_name(const QString &sha256, const QString &key);
    static QString kept_name(const QString &sha256);

    bool holds(const QString &sha256) const;
    // The chunk has arrived whole: false when it could not take its kept name.
    bool keep(const QString &sha256, const QString &key) const;
    void drop(const QString &sha256) const;

    // Removes every kept archive but those of `needed`, with `arriving` also every chunk still
    // arriving (only before any fetch of a run starts: they are a killed launcher's), and the
    // folder itself when nothing is left in it.
    enum class Arriving { Keep, Remove };
    void retain_only(const QSet<QString> &needed, Arriving arriving) const;

private:
    bool inside() const;

    const QString game_dir;
    const QString folder;
};

#pragma once

#include "core/listed_content.h"
#include "updater/chunked_fetch.h"

#include <QString>

// Writes the file `target` (relative to `game_dir`) from its chunks, in order, into its partial
// file: those of the old copy read from the target itself at the offsets the plan found, the
// others decoded from the chunk store, each checked against its listed length and SHA-256. The
// partial file takes the target's place, by the rename every extraction ends with, only once the
// whole has the listed size, MD5 and (when listed) SHA-256. Throws DownloadError as the
// extraction does (902 target not writable, 904 naming the file's archive), and leaves the
// target as it was. A kept chunk that does not decode to its listing is removed from the store,
// so the next Play fetches it again.
//
// Runs on any thread; touches nothing but these files.
void assemble_chunks(const QString &game_dir, const QString &target, const ListedContent &listed,
                     const ChunkPlan &plan);

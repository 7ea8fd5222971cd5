#pragma once

#include <QString>

// Takes away whatever has a name the launcher keeps for its own files, without following it: a
// link goes, not what it points to; a folder goes with what it holds, links inside it removed as
// links. True when nothing has the name any more.
bool remove_leftover(const QString &path);

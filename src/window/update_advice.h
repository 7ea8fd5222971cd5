#pragma once

#include "updater/download_error.h"

#include <QString>

// One plain sentence on what the player can do after the update failed with `error_code`. When
// the updater knows what lay behind it (a full disk, a read-only folder, a stalled connection),
// the sentence follows that cause rather than the code.
QString advice_for_error(int error_code, FailureCause cause = FailureCause::Unknown);

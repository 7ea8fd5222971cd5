#pragma once

#include <QString>

// One plain sentence on what the player can do after the update failed with `error_code`.
QString advice_for_error(int error_code);

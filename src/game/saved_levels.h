#pragma once
// Reading level and vehicle numbers from the store so a damaged value cannot index past a table.
#include <string_view>

#include "platform/prefs.h"

namespace game {

// The stored 1-based number under `key` (default 1); a value outside 1..count reads as 1,
// with an error-log line, and the stored value is left as it is.
int ReadLevelNumber(const engine::Prefs& prefs, std::string_view key, int count);

}  // namespace game

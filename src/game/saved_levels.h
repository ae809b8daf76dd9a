#pragma once
// Reading level and vehicle numbers from the store so a damaged value cannot index past a table.
#include <string_view>

#include "platform/prefs.h"

namespace game {

// The stored 1-based number under `key` (default 1); a value outside 1..count reads as 1,
// with an error-log line, and the stored value is left as it is.
int ReadLevelNumber(const engine::Prefs& prefs, std::string_view key, int count);

// The stored count of open levels under `key` (default 1), read within 1..count: one below 1
// would lock every level, and one above opens no more than there are. Passing the last level
// stores count + 1; anything further out is said in the error log.
int ReadUnlockedLevel(const engine::Prefs& prefs, std::string_view key, int count);

}  // namespace game

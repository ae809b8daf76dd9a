/*
 * Reads 1-based numbers from the store and forces them into range without writing anything back.
 */
#include "game/saved_levels.h"

#include <string>

#include "platform/engine/log.h"

namespace game {

int ReadLevelNumber(const engine::Prefs& prefs, std::string_view key, int count) {
  const int value = prefs.GetInt(key, 1);
  if (value >= 1 && value <= count) return value;
  engine::Log::Error("Prefs", std::string(key) + " holds " + std::to_string(value) +
                                  ", outside 1.." + std::to_string(count) + "; using 1");
  return 1;
}

int ReadUnlockedLevel(const engine::Prefs& prefs, std::string_view key, int count) {
  const int value = prefs.GetInt(key, 1);
  if (value < 1 || value > count + 1) {
    engine::Log::Error("Prefs", std::string(key) + " holds " + std::to_string(value) +
                                    ", outside 1.." + std::to_string(count + 1) + "; reading " +
                                    std::to_string(value < 1 ? 1 : count));
  }
  // With ten levels, a stored 11 is the normal mark of a finished game and reads as 10 silently;
  // 12 also reads as 10 but is logged, and 0 reads as 1.
  return value < 1 ? 1 : value > count ? count : value;
}

}  // namespace game

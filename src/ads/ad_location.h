#pragma once
// The placement an AdsCaller serves.
#include <cstdint>

namespace game {

enum class AdLocation : int32_t {
  MainMenu = 0,
  Selection = 1,
  Pause = 2,
  GameEnd = 3,
};

}  // namespace game

#pragma once
// The chosen game of a window build: its icon and what its buttons do.
#include <functional>

#include "promo/self_cross_promo_utils.h"

namespace game {

struct ItemContainer {
  Sprite sprite;
  std::function<void()> btnAction;
};

}  // namespace game

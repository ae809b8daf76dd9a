#pragma once
// The list of the maker's games for this platform, with the version that orders its releases.
#include <vector>

#include "promo/app_item.h"

namespace game {

class CrossPromoDescriptor {
 public:
  int AppsCount = 0;
  int Version = 0;
  std::vector<AppItem> Items;  // an app's index here is the index of its icon file

  void Print() const;
};

}  // namespace game

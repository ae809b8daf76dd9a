#pragma once
// One of the maker's games as the cross-promotion descriptor lists it.
#include <string>

namespace game {

class AppItem {
 public:
  std::string AppTitle;
  std::string IconUrl;
  std::string Id;  // its package name in the store

  void Print() const;
};

}  // namespace game

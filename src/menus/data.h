#pragma once
// Where every finished rewarded video is credited, wherever it was started.
#include "platform/engine.h"

namespace game {

class Data {
 public:
  // Pays the video towards the coin store's chosen offer. The store need not exist: the
  // credit goes to the saved progress, and a store shown later reads it from there.
  static void RewardedAdWatched(engine::World& world);
};

}  // namespace game

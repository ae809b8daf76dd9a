#pragma once
// The overlay shown while an advert loads: it takes itself away shortly after it appears.
#include "platform/engine.h"

namespace game {

class DestroyAdsLoadPannel final : public engine::Component {
 public:
  // Real seconds, so a stopped game (level failed, paused) does not keep it up.
  static constexpr double kDelay = 0.3;

 protected:
  void OnEnable() override;

 private:
  engine::Sequence DelayDestroy();
};

}  // namespace game

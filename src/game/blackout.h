#pragma once
// A black cover over the screen: fully black for two seconds each time it shows, fades out
// over two more, and takes itself away a second after that.
#include "platform/engine.h"
#include "platform/ui.h"

namespace game {

class Blackout final : public engine::Component {
 public:
  engine::Ref<engine::Image> blackImg;  // on this object

 protected:
  void Awake() override;
  void OnEnable() override;

 private:
  engine::Sequence DelayblackoutImg();
};

}  // namespace game

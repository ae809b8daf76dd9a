#pragma once
// Shows the scene loader's progress on the slider of its own object.
#include "platform/engine.h"
#include "platform/ui.h"

namespace game {

class ProgressBar final : public engine::Component {
 public:
  engine::Ref<engine::Slider> slider;

 protected:
  void Start() override;
  void Update() override;
};

}  // namespace game

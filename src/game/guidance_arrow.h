#pragma once
// The arrow over the player's vehicle that points the way to the next stop: yellow towards
// a pick-up, green towards a drop-off, its face leant towards the camera. It is hidden when
// there is nowhere to go and while the driving controls are put away, as they are through a
// stop's hand-over.

#include "platform/engine.h"
#include "platform/render.h"

namespace game {

class GuidanceArrow final : public engine::Component {
 public:
  static constexpr float kHeight = 2.4f;     // above the vehicle's centre
  static constexpr float kLeanDegrees = 35;  // of its face towards the main camera
  static constexpr engine::Color kTowardsPickUp{1.0f, 0.85f, 0.1f, 1};
  static constexpr engine::Color kTowardsDropOff{0.25f, 1.0f, 0.35f, 1};

  engine::Ref<engine::GameObject> vehicle;  // what it rides above

  bool shown() const { return shown_; }
  // The stop it points at; null while hidden.
  engine::GameObject* stop() const { return stop_.get(); }

 protected:
  void LateUpdate() override;

 private:
  void Show(bool shown, engine::Color color);

  bool shown_ = true;
  engine::Ref<engine::GameObject> stop_;
};

// Makes the arrow, with its shaft and head, as a child of `vehicle`.
GuidanceArrow& AddGuidanceArrow(engine::World& world, engine::GameObject& vehicle);

}  // namespace game

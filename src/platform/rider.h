#pragma once
// The rider on a two-wheeler: thrown off when the vehicle runs into something too fast.
#include <functional>

#include "platform/audio.h"
#include "platform/engine.h"

namespace engine {

// Sits on the vehicle and looks one unit ahead of `probe` along the vehicle's heading each
// frame. A solid that is not part of the vehicle, met above `crashSpeed`, is a crash: the
// crash sound plays, the rider figure comes off and tumbles on its own body, and `onCrash`
// runs. It happens once; after that the rider is done.
class Rider final : public Component {
 public:
  Ref<GameObject> probe;        // where the look ahead starts; the vehicle itself when unset
  Ref<GameObject> riderFigure;  // thrown off on a crash; none to throw when unset
  ClipRef crashSound;
  // The vehicle's speed in km/h; unset reads the length of its body's velocity.
  std::function<float()> speed;
  std::function<void()> onCrash;
  float crashSpeed = 50;  // km/h; only faster than this is a crash

  bool crashed() const { return crashed_; }

 protected:
  void Update() override;

 private:
  static constexpr float kLookAhead = 1;

  float CurrentSpeed() const;
  bool IsPartOfVehicle(const GameObject& object) const;
  void Crash();
  void ThrowOff(GameObject& figure);

  bool crashed_ = false;
};

}  // namespace engine

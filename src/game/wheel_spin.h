#pragma once
// Turns a vehicle's wheels: each rolls with the ground it covers and the front pair steers.
// A car the simulation drives takes both from its own wheels; anything else (traffic on its
// path, a car on the showroom stage) from how its object moves. Wheels out of the main
// camera's view are left as they are.
#include <optional>
#include <vector>

#include "platform/engine.h"

namespace engine {
class Vehicle;
}

namespace game {

class WheelSpin final : public engine::Component {
 public:
  // Front left, front right, rear left, rear right; each turned about its own centre.
  std::vector<engine::Ref<engine::GameObject>> wheels;
  float radius = 0.33f;
  float wheelbase = 2.6f;  // front axle to rear, for the steer a turn needs

  float spin() const { return spin_; }    // radians rolled, forward positive, kept in one turn
  float steer() const { return steer_; }  // radians, + to the right

 protected:
  void OnEnable() override;
  void LateUpdate() override;

 private:
  bool InView() const;
  void FollowTheObject();
  void Apply(size_t index, float spin, float steer);
  void Set(size_t index, const engine::Quat& turned);

  engine::Vec3 lastPosition_{0.0f};
  engine::Vec3 lastForward_{0.0f, 0.0f, 1.0f};
  engine::SiblingComponent<engine::Vehicle> vehicle_;
  bool hasLast_ = false;
  float spin_ = 0;
  float steer_ = 0;
  // The turns last worked out for the wheels when following the object, and what for.
  struct Turns {
    float spin;
    float steer;
  };
  std::optional<Turns> turnsFor_;
  engine::Quat front_{1.0f, 0.0f, 0.0f, 0.0f};
  engine::Quat rear_{1.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace game

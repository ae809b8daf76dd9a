#include "game/wheel_spin.h"

#include <algorithm>
#include <cmath>

#include "platform/render.h"
#include "platform/vehicle.h"

namespace game {
namespace {

constexpr float kTurn = 6.28318531f;
constexpr float kMaxSteer = 0.6f;        // radians, about what a car's front wheels reach
constexpr float kSteerPerSecond = 3.0f;  // how fast the guessed steer follows the turn
const engine::Quat kNoSteer(1.0f, 0.0f, 0.0f, 0.0f);  // a turn of nothing about the vertical

// Kept within one turn so the angle never loses precision over a long drive.
float Wrap(float angle) {
  // fmod leaves an angle already within a turn exactly as it is, and costs a call.
  return std::abs(angle) < kTurn ? angle : std::fmod(angle, kTurn);
}

}  // namespace

void WheelSpin::OnEnable() {
  hasLast_ = false;
}

bool WheelSpin::InView() const {
  const engine::Camera* camera = engine::Camera::Main(world());
  if (camera == nullptr) return true;  // nothing to say what is seen: turn them all
  // A ball round the car's origin holding every wheel, with room for the camera's move.
  constexpr float kSlack = 2;  // metres
  return camera->MayShow(transform().position(), wheelbase + 2 * radius + kSlack);
}

void WheelSpin::LateUpdate() {
  // Wheels no one can see stay as they are, and pick up from where the car is once in view.
  if (!InView()) {
    hasLast_ = false;
    return;
  }
  const auto* car = vehicle_.Get(gameObject());
  if (car != nullptr && car->isActiveAndEnabled() && car->wheelCount() > 0) {
    for (size_t i = 0; i < wheels.size(); ++i) {
      const auto state = car->wheel(static_cast<int>(i));
      Apply(i, Wrap(state.spin), state.steer);
    }
    spin_ = Wrap(car->wheel(0).spin);
    steer_ = car->wheel(0).steer;
    hasLast_ = false;
    return;
  }
  FollowTheObject();
  // Every wheel rolls the same here and only the front pair steers: two turns to work out,
  // none while the car stands.
  if (!turnsFor_ || turnsFor_->spin != spin_ || turnsFor_->steer != steer_) {
    const engine::Quat roll = glm::angleAxis(spin_, engine::Vec3(1, 0, 0));
    front_ = glm::angleAxis(steer_, engine::Vec3(0, 1, 0)) * roll;
    rear_ = kNoSteer * roll;
    turnsFor_ = Turns{spin_, steer_};
  }
  for (size_t i = 0; i < wheels.size(); ++i) Set(i, i < 2 ? front_ : rear_);
}

void WheelSpin::FollowTheObject() {
  const auto& t = transform();
  const engine::Vec3 position = t.position();
  const engine::Vec3 forward = t.forward();
  if (!hasLast_) {
    lastPosition_ = position;
    lastForward_ = forward;
    hasLast_ = true;
    return;
  }
  const float along = glm::dot(position - lastPosition_, forward);
  spin_ = Wrap(spin_ + along / std::max(radius, 0.01f));
  // The steer that turns a car of this wheelbase as far as it turned over the distance it
  // went; standing still it holds the last one.
  const double dt = world().deltaTime();
  if (std::abs(along) > 1e-3f && dt > 0) {
    const engine::Vec3 up = t.up();
    const float turned = std::atan2(glm::dot(glm::cross(lastForward_, forward), up),
                                    glm::dot(lastForward_, forward));
    const float wanted = std::clamp(std::atan(wheelbase * turned / along), -kMaxSteer, kMaxSteer);
    const float step = kSteerPerSecond * static_cast<float>(dt);
    steer_ += std::clamp(wanted - steer_, -step, step);
  }
  lastPosition_ = position;
  lastForward_ = forward;
}

void WheelSpin::Apply(size_t index, float spin, float steer) {
  if (wheels[index].get() == nullptr) return;
  Set(index,
      glm::angleAxis(steer, engine::Vec3(0, 1, 0)) * glm::angleAxis(spin, engine::Vec3(1, 0, 0)));
}

void WheelSpin::Set(size_t index, const engine::Quat& turned) {
  auto* wheel = wheels[index].get();
  if (wheel == nullptr) return;
  // A standing car's wheels keep their world pose instead of having it worked out again.
  auto& rotation = wheel->transform().localRotation;
  if (static_cast<const engine::Quat&>(rotation) != turned) rotation = turned;
}

}  // namespace game

// The Euler-angle helpers of glm sit among its extensions.
#define GLM_ENABLE_EXPERIMENTAL

#include "platform/tween.h"

// The packaged tweeny headers use the fixed-width integers without including them.
#include <cstdint>

#include <tweeny/tweeny.h>
#include <glm/gtx/euler_angles.hpp>

#include <array>
#include <cmath>

#include "platform/engine/log.h"
#include "platform/engine/world.h"

namespace engine {
namespace {

// tweeny counts durations in 16-bit units: the runner keeps real time itself and seeks by
// progress, so this only sets how finely the ease is sampled.
constexpr uint16_t kTweenUnits = 60000;
// Matches the sequence clock's forgiveness of summed frame times.
constexpr double kTimeEpsilon = 1e-7;

using Rotation = tweeny::tween<float, float, float>;

// Degrees about z, then x, then y: y is the heading, so a tilt about x leaves it alone, and
// any heading reads back as itself.
Quat FromEuler(const Vec3& degrees) {
  const Vec3 r = glm::radians(degrees);
  return glm::angleAxis(r.y, Vec3(0, 1, 0)) * glm::angleAxis(r.x, Vec3(1, 0, 0)) *
         glm::angleAxis(r.z, Vec3(0, 0, 1));
}

Vec3 ToEuler(const Quat& rotation) {
  float x = 0, y = 0, z = 0;
  glm::extractEulerAngleYXZ(glm::mat4_cast(rotation), y, x, z);
  return glm::degrees(Vec3(x, y, z));
}

class TweenRunner final : public Component {
 public:
  void Play(const Vec3& from, const Vec3& to, double seconds) {
    rotation_ = tweeny::from(from.x, from.y, from.z)
                    .to(to.x, to.y, to.z)
                    .during(kTweenUnits)
                    .via(tweeny::easing::quadraticInOut);
    to_ = to;
    duration_ = seconds;
    elapsed_ = 0;
    playing_ = true;
  }

  void Place(const Vec3& euler) {
    playing_ = false;
    Write(euler);
  }

  void Stop() { playing_ = false; }
  bool playing() const { return playing_; }

  // Where a new rotation starts: the angles this runner last set, while nothing else has
  // turned the object since, so other axes keep exactly the angles they were given; else
  // the angles read back from the rotation.
  Vec3 CurrentEuler() const {
    const Quat now = gameObject().transform().localRotation;
    if (hasWritten_ && now == written_) return writtenEuler_;
    return ToEuler(now);
  }

 protected:
  void Update() override {
    if (!playing_) return;
    elapsed_ += world().deltaTime();
    if (elapsed_ + kTimeEpsilon >= duration_) {
      Place(to_);
      return;
    }
    const auto angles = rotation_.seek(static_cast<float>(elapsed_ / duration_), true);
    Write(Vec3(angles[0], angles[1], angles[2]));
  }

  void OnDisable() override { playing_ = false; }

 private:
  void Write(const Vec3& euler) {
    written_ = FromEuler(euler);
    writtenEuler_ = euler;
    hasWritten_ = true;
    gameObject().transform().localRotation = written_;
  }

  Rotation rotation_ = tweeny::from(0.0f, 0.0f, 0.0f);
  Vec3 to_{0.0f};
  double duration_ = 0;
  double elapsed_ = 0;
  bool playing_ = false;
  Quat written_{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 writtenEuler_{0.0f};
  bool hasWritten_ = false;
};

}  // namespace

TweenParams::TweenParams(std::initializer_list<TweenParam> params) {
  for (const auto& p : params) Set(p.name, p.value);
}

TweenParams& TweenParams::Set(std::string name, TweenValue value) {
  for (auto& p : items_) {
    if (p.name == name) {
      p.value = value;
      return *this;
    }
  }
  items_.push_back({std::move(name), value});
  return *this;
}

bool TweenParams::Has(std::string_view name) const {
  for (const auto& p : items_) {
    if (p.name == name) return true;
  }
  return false;
}

std::optional<double> TweenParams::Number(std::string_view name) const {
  for (const auto& p : items_) {
    if (p.name == name) {
      return std::visit([](auto v) { return static_cast<double>(v); }, p.value);
    }
  }
  return std::nullopt;
}

bool Tween::RotateTo(GameObject& object, const TweenParams& params) {
  if (object.IsDestroyed() || !object.activeInHierarchy()) {
    Log::Error("Tween", object.name() + ": cannot rotate an inactive or destroyed object");
    return false;
  }
  constexpr std::array<std::string_view, 3> kAxes{"x", "y", "z"};
  std::string unknown;
  bool anyAxis = false;
  for (const auto& p : params.items()) {
    const double v = std::visit([](auto n) { return static_cast<double>(n); }, p.value);
    if (!std::isfinite(v)) {
      Log::Error("Tween", object.name() + ": " + p.name + " is not a finite number");
      return false;
    }
    if (p.name == "time") continue;
    if (p.name == kAxes[0] || p.name == kAxes[1] || p.name == kAxes[2]) {
      anyAxis = true;
      continue;
    }
    unknown += (unknown.empty() ? "" : ", ") + p.name;
  }
  if (!anyAxis) {
    Log::Error("Tween", object.name() + ": rotation names no axis");
    return false;
  }
  if (!unknown.empty()) {
    Log::Error("Tween", object.name() + ": ignoring unknown rotation settings " + unknown);
  }

  auto* runner = object.GetComponent<TweenRunner>();
  if (runner == nullptr) runner = &object.AddComponent<TweenRunner>();
  const Vec3 from = runner->CurrentEuler();
  Vec3 to = from;
  for (int i = 0; i < 3; ++i) {
    if (auto target = params.Number(kAxes[static_cast<size_t>(i)])) {
      // The short way round, as a dial would turn.
      to[i] = from[i] + static_cast<float>(std::remainder(*target - from[i], 360.0));
    }
  }
  const double seconds = params.Number("time").value_or(1.0);
  if (seconds <= 0) {
    runner->Place(to);
  } else {
    runner->Play(from, to, seconds);
  }
  return true;
}

void Tween::Stop(GameObject& object) {
  if (auto* runner = object.GetComponent<TweenRunner>()) runner->Stop();
}

bool Tween::IsRunning(const GameObject& object) {
  const auto* runner = object.GetComponent<TweenRunner>();
  return runner != nullptr && runner->playing() && object.activeInHierarchy();
}

}  // namespace engine

#include <algorithm>
#include <cmath>

#include "platform/path.h"

namespace engine {
namespace {

// Fixed steps add up in doubles; a pause of whole steps must not lose one to rounding.
constexpr double kClockSlack = 1e-9;

float Wrap(float d, float loop) {
  float w = std::fmod(d, loop);
  if (w < 0) w += loop;
  return w >= loop ? 0.0f : w;  // fmod of a tiny negative can round up to a full lap
}

}  // namespace

float PathFollower::length() const {
  if (points.size() < 2) return 0;
  float total = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    total += glm::length(points[(i + 1) % points.size()] - points[i]);
  }
  return std::isfinite(total) ? total : 0.0f;
}

void PathFollower::Pause(float pauseTime) {
  paused_ = true;
  timedPause_ = pauseTime > 0;  // NaN and negatives hold like 0
  resumeAt_ = timedPause_ ? FixedClock() + pauseTime : 0;
}

void PathFollower::Resume() {
  paused_ = false;
  timedPause_ = false;
}

bool PathFollower::isPaused() const {
  if (!paused_) return false;
  return !timedPause_ || FixedClock() + kClockSlack < resumeAt_;
}

void PathFollower::SetDistance(float d) {
  const float loop = length();
  if (loop <= 0 || !std::isfinite(d)) return;
  distance_ = Wrap(d, loop);
  Place();
}

// Onto the route before the first step, so it never drives from wherever it was built.
void PathFollower::Start() {
  SetDistance(distance_);
}

void PathFollower::FixedUpdate() {
  if (paused_) {
    // This step began where the clock stood before it; a pause ending there lets it move.
    const double stepStart = FixedClock() - world().time().fixedDeltaTime;
    if (!timedPause_ || stepStart + kClockSlack < resumeAt_) return;
    Resume();
  }
  const float loop = length();
  if (loop <= 0) return;
  distance_ = Wrap(distance_ + speed * static_cast<float>(world().deltaTime()), loop);
  Place();
}

double PathFollower::FixedClock() const {
  const TimeState& t = world().time();
  return static_cast<double>(t.fixedStepCount) * t.fixedDeltaTime;
}

void PathFollower::Place() {
  const size_t n = points.size();
  float left = distance_;
  Vec3 at = points[0];
  Vec3 along{0.0f};
  // The last segment with any length takes what rounding leaves past the end of the loop.
  size_t last = 0;
  for (size_t i = 0; i < n; ++i) {
    if (glm::length(points[(i + 1) % n] - points[i]) > 0) last = i;
  }
  for (size_t i = 0; i < n; ++i) {
    const Vec3 a = points[i];
    const Vec3 b = points[(i + 1) % n];
    const float len = glm::length(b - a);
    if (len <= 0) continue;  // a repeated point
    if (left < len || i == last) {
      at = a + (b - a) * std::clamp(left / len, 0.0f, 1.0f);
      along = (b - a) / len;
      break;
    }
    left -= len;
  }
  transform().SetPosition(at);

  if (speed < 0) along = -along;  // backing round the loop still faces the way it goes
  // Straight up or down has no heading with +y up: keep the last one.
  if (std::abs(along.x) + std::abs(along.z) < 1e-6f) return;
  transform().SetRotation(glm::quatLookAtLH(along, Vec3(0, 1, 0)));
}

}  // namespace engine

#include "game/camera_follow_player.h"

namespace game {
namespace {

// Shares of the remaining gap closed per frame. Per frame, not per second: the camera's feel
// was tuned that way.
constexpr float kPositionShare = 0.1f;
constexpr float kRotationShare = 0.5f;
// Close enough to count as there; the camera then stops turning too.
constexpr float kArrivedSquared = 1e-10f;

}  // namespace

const engine::GameObject* CameraFollowPlayer::Target() {
  if (target) return target.get();
  if (spot_ && spot_->activeInHierarchy()) return spot_.get();
  spot_ = nullptr;
  for (auto* player : world().FindGameObjectsWithTag("Player")) {
    if (auto* spot = player->Find(kSpotName)) {
      spot_ = spot;
      break;
    }
  }
  return spot_.get();
}

void CameraFollowPlayer::Update() {
  const engine::GameObject* goal = Target();
  if (goal == nullptr) return;
  engine::Transform& self = transform();
  const engine::Vec3 from = self.position();
  const engine::Vec3 to = goal->transform().position();
  const engine::Vec3 gap = to - from;
  if (glm::dot(gap, gap) < kArrivedSquared) return;
  if (glm::dot(gap, gap) > kJumpDistance * kJumpDistance) {
    self.SetPosition(to);
    self.SetRotation(goal->transform().rotation());
    return;
  }
  self.SetPosition(glm::mix(from, to, kPositionShare));

  const engine::Quat q0 = self.rotation();
  engine::Quat q1 = goal->transform().rotation();
  if (glm::dot(q0, q1) < 0) q1 = -q1;  // the short way round
  // A plain blend, renormalised: cheaper than slerp and smooth enough at these shares.
  self.SetRotation(glm::normalize(q0 * (1 - kRotationShare) + q1 * kRotationShare));
}

}  // namespace game

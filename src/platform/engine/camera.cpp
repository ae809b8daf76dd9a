#include <algorithm>
#include <cmath>

#include "platform/render.h"

namespace engine {
namespace {

// How much wider, in each direction, and deeper the view is taken to be than the one drawn:
// the camera may still turn or move this frame after it was asked.
constexpr float kViewSlack = 1.25f;
constexpr float kNearest = 0.01f;  // metres: the nearest clip plane the renderer draws with

// From the world to the eye. The camera looks down its +z; OpenGL's eye looks down -z.
Mat4 ViewOf(Vec3 eye, const Quat& rotation) {
  return glm::scale(Mat4(1.0f), Vec3(1, 1, -1)) *
         glm::mat4_cast(glm::inverse(glm::normalize(rotation))) * glm::translate(Mat4(1.0f), -eye);
}

}  // namespace

Frustum::Frustum(const Mat4& m) {
  const auto row = [&](int i) { return glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
  for (int i = 0; i < 3; ++i) {
    planes_[static_cast<size_t>(2 * i)] = row(3) + row(i);
    planes_[static_cast<size_t>(2 * i + 1)] = row(3) - row(i);
  }
  for (auto& p : planes_) p /= glm::length(glm::vec3(p));
}

bool Frustum::Sees(Vec3 center, float radius) const {
  for (const auto& p : planes_) {
    if (glm::dot(glm::vec3(p), center) + p.w < -radius) return false;
  }
  return true;
}

Mat4 ViewProjection(const Camera& camera, float aspect, float nearClip, float farClip) {
  const Transform& t = camera.transform();
  const Mat4 projection = glm::perspective(
      glm::radians(std::clamp(camera.fieldOfView, 1.0f, 179.0f)), aspect, nearClip, farClip);
  return projection * ViewOf(t.position(), t.rotation());
}

bool Camera::MayShow(Vec3 center, float radius) const {
  const Transform& t = transform();
  const AppState& app = world().app();
  const float aspect = app.screenWidth > 0 && app.screenHeight > 0
                           ? static_cast<float>(app.screenWidth) / app.screenHeight
                           : 1.0f;
  const Vec3 eye = t.position();
  const Quat rotation = t.rotation();
  if (!seen_ || seen_->eye != eye || seen_->rotation != rotation ||
      seen_->fieldOfView != fieldOfView || seen_->farClip != farClipPlane ||
      seen_->aspect != aspect) {
    // Wider by the slack each way: the tangent of the half angle, not the angle, scales.
    const float half = glm::radians(std::clamp(fieldOfView, 1.0f, 179.0f)) * 0.5f;
    const float wider = std::min(2 * std::atan(std::tan(half) * kViewSlack), glm::radians(179.0f));
    const float farClip = std::max(farClipPlane, 1.0f) * kViewSlack;
    const Mat4 projection = glm::perspective(wider, aspect, kNearest, farClip);
    seen_ = Seen{eye,          rotation, fieldOfView,
                 farClipPlane, aspect,   Frustum(projection * ViewOf(eye, rotation))};
  }
  return seen_->frustum.Sees(center, radius);
}

}  // namespace engine

#pragma once
// Vector math for game code: glm is the one math library of the game.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {
using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Quat = glm::quat;
using Mat4 = glm::mat4;

// Linear RGBA, 0..1.
struct Color {
  float r = 1, g = 1, b = 1, a = 1;
};
}  // namespace engine

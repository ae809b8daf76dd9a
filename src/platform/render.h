#pragma once
// What is drawn and how: cameras, meshes with their materials, the sun, ambient light and fog,
// the graphics quality levels, and the renderer that draws a world.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace engine {

// The six planes around what a view-projection matrix shows, facing in.
class Frustum {
 public:
  Frustum() = default;
  explicit Frustum(const Mat4& viewProjection);
  // False only when the ball lies wholly outside one of the planes.
  bool Sees(Vec3 center, float radius) const;

 private:
  std::array<glm::vec4, 6> planes_{};
};

class Camera final : public Component {
 public:
  float fieldOfView = 60;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  Color background{0.55f, 0.72f, 0.9f, 1};

  // The enabled camera on the first active object tagged "MainCamera", or null. Works during
  // scene creation too, before the camera's own component has woken.
  static Camera* Main(World& world);

  // Whether a ball around `center` may show in this camera's view of the screen. It errs
  // towards yes, with a view a little wider and deeper than the one drawn, for work that only
  // matters while seen (a car's wheels turning) and may be asked before the camera has moved
  // for the frame.
  bool MayShow(Vec3 center, float radius) const;

 private:
  // The widened view last worked out, and what for.
  struct Seen {
    Vec3 eye{0.0f};
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float fieldOfView = 0;
    float farClip = 0;
    float aspect = 0;
    Frustum frustum;
  };
  mutable std::optional<Seen> seen_;
};

// What `camera` draws through on a view `aspect` wide for each unit of height, between the
// two clip distances given.
Mat4 ViewProjection(const Camera& camera, float aspect, float nearClip, float farClip);

inline Camera* Camera::Main(World& world) {
  return world.mainCamera();
}

// The simple solids the game is built from, each of unit size around its centre: a box of
// 1 x 1 x 1, a cylinder and a cone of diameter 1 and height 1 along y, a sphere of diameter 1,
// a plane of 1 x 1 facing up.
enum class MeshShape { Box, Cylinder, Cone, Sphere, Plane };

struct Material {
  Color color{};
  std::string texture;  // a file under the assets folder; none is plain colour
  bool unlit = false;   // drawn in its own colour, as signs and markers are
};

// Draws one shape on its object, scaled to `size` and moved by `offset` in the object's space.
class MeshRenderer final : public Component {
 public:
  MeshShape shape = MeshShape::Box;
  Vec3 size{1.0f};
  Vec3 offset{0.0f};
  Material material;
  // A soft round shadow on the ground under it, as vehicles and people have.
  bool groundShadow = false;
};

// The light and air of a scene; the renderer takes the first active one, else these defaults.
class Environment final : public Component {
 public:
  Vec3 sunDirection{-0.4f, -1.0f, -0.3f};  // the way the light travels
  Color sunColor{1.0f, 0.96f, 0.88f, 1};
  Color ambient{0.42f, 0.45f, 0.52f, 1};
  Color fogColor{0.7f, 0.78f, 0.88f, 1};
  float fogStart = 120;
  float fogEnd = 420;
};

// One graphics quality level: the settings menu picks from these, 0 lowest to 5 highest.
struct QualityLevel {
  const char* name;
  float renderScale;   // of the window's pixels the 3D view is drawn at
  bool shadows;        // ground shadows under vehicles and people
  float drawDistance;  // metres; the camera's far clip is never beyond it
  int antiAliasing;    // samples per pixel, 1 for none
};

int QualityLevelCount();
// Levels outside 0..count-1 give the nearest one.
const QualityLevel& GetQualityLevel(int level);

struct RenderStats {
  int drawCalls = 0;
  int triangles = 0;
  double cpuMilliseconds = 0;  // spent preparing and issuing the frame
};

// Draws a world: the main camera's view of every active MeshRenderer, then the canvas.
class Renderer : public WorldSystem {
 public:
  virtual const RenderStats& lastFrame() const = 0;
  // The picture of the last frame drawn, top row first, RGBA; false when there is none.
  virtual bool ReadPixels(int& width, int& height, std::vector<uint8_t>& rgba) = 0;
};

}  // namespace engine

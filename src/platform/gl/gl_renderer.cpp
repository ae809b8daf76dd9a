#include "platform/gl/gl_renderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <compare>
#include <cstring>
#include <map>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/app.h"
#include "platform/engine/log.h"
#include "platform/gl/ad_painter.h"
#include "platform/gl/meshes.h"
#include "platform/gl/shaders.h"
#include "platform/gl/textures.h"
#include "platform/gl/ui_painter.h"
#include "platform/gl/view_target.h"

namespace engine::gl {
namespace {

constexpr float kShadowHeight = 0.02f;
// The disc spreads past the footprint: its soft rim starts halfway out.
constexpr float kShadowSpread = 1.4f;
constexpr Color kShadowColor{0, 0, 0, 0.45f};
constexpr Color kNoCameraColor{0, 0, 0, 1};

// Drawn in this order: shadows lie on opaque ground, blended meshes over both.
enum class Pass { Opaque, Shadow, Blended };

struct GroupKey {
  Pass pass;
  MeshShape shape;
  GLuint texture;
  bool unlit;
  bool mirrored;  // a negative scale turns its triangles inside out
  auto operator<=>(const GroupKey&) const = default;
};

struct Instance {
  InstanceData data;
  float distance;
};

struct Group {
  GroupKey key;
  std::vector<Instance> instances;
  size_t first = 0;  // in the instance buffer
};

class Frustum {
 public:
  explicit Frustum(const Mat4& m) {
    const auto row = [&](int i) { return glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
    for (int i = 0; i < 3; ++i) {
      planes_[static_cast<size_t>(2 * i)] = row(3) + row(i);
      planes_[static_cast<size_t>(2 * i + 1)] = row(3) - row(i);
    }
    for (auto& p : planes_) p /= glm::length(glm::vec3(p));
  }
  bool Sees(Vec3 center, float radius) const {
    for (const auto& p : planes_) {
      if (glm::dot(glm::vec3(p), center) + p.w < -radius) return false;
    }
    return true;
  }

 private:
  std::array<glm::vec4, 6> planes_;
};

// Half the diagonal of the unit cube under `model`: every shape fits inside.
float BoundingRadius(const Mat4& model) {
  const Vec3 x(model[0]), y(model[1]), z(model[2]);
  return 0.5f * std::sqrt(glm::dot(x, x) + glm::dot(y, y) + glm::dot(z, z));
}

InstanceData Pack(const Mat4& model, const Color& color) {
  InstanceData d{};
  std::memcpy(d.model, glm::value_ptr(model), sizeof(d.model));
  d.color[0] = color.r;
  d.color[1] = color.g;
  d.color[2] = color.b;
  d.color[3] = color.a;
  return d;
}

void Uniform(GLint location, const Color& c) {
  glUniform3f(location, c.r, c.g, c.b);
}

}  // namespace

struct GlRenderer::State {
  bool ready = false;
  MeshProgram mesh;
  ShapeMeshes shapes;
  TextureCache textures;
  ViewTarget target;
  UiPainter painter;
  AdPainter adPainter;
  Environment defaultEnvironment;
  GLuint instanceBuffer = 0;
  size_t instanceCapacity = 0;  // in instances
  std::map<GroupKey, size_t> groupIndex;
  std::vector<Group> groups;  // kept between frames so their storage is reused
  std::vector<Group*> order;
  std::vector<InstanceData> upload;
  RenderStats stats;
  int frameWidth = 0, frameHeight = 0, viewWidth = 0, viewHeight = 0;
  bool hasFrame = false;

  ~State() {
    if (instanceBuffer != 0) glDeleteBuffers(1, &instanceBuffer);
  }
  void Add(const GroupKey& key, const Mat4& model, const Color& color, float distance);
  void Collect(World& world, const Frustum& frustum, Vec3 eye, bool shadows);
  void Upload();
  void SetLighting(World& world, Vec3 eye, float farClip);
  void DrawGroups();
  void DrawView(World& world, const Camera& camera, const QualityLevel& quality);
};

void GlRenderer::State::Add(const GroupKey& key, const Mat4& model, const Color& color,
                            float distance) {
  auto [it, added] = groupIndex.try_emplace(key, groups.size());
  if (added) groups.push_back({key, {}, 0});
  groups[it->second].instances.push_back({Pack(model, color), distance});
}

void GlRenderer::State::Collect(World& world, const Frustum& frustum, Vec3 eye, bool shadows) {
  for (auto& g : groups) g.instances.clear();
  for (const MeshRenderer* r : world.FindObjectsOfType<MeshRenderer>()) {
    if (!r->isActiveAndEnabled()) continue;
    const Mat4 model = r->transform().localToWorld() * glm::translate(Mat4(1.0f), r->offset) *
                       glm::scale(Mat4(1.0f), r->size);
    const Vec3 center(model[3]);
    const float distance = glm::length(center - eye);
    if (frustum.Sees(center, BoundingRadius(model))) {
      const Material& m = r->material;
      const GLuint texture = m.texture.empty() ? 0 : textures.Get(m.texture);
      const bool mirrored = glm::determinant(glm::mat3(model)) < 0;
      Add({m.color.a < 1 ? Pass::Blended : Pass::Opaque, r->shape, texture, m.unlit, mirrored},
          model, m.color, distance);
    }
    if (!shadows || !r->groundShadow) continue;
    // The footprint is the mesh's own x and z axes laid flat.
    const Vec3 across = Vec3(model[0].x, 0, model[0].z) * kShadowSpread;
    const Vec3 along = Vec3(model[2].x, 0, model[2].z) * kShadowSpread;
    Mat4 disc(1.0f);
    disc[0] = glm::vec4(across, 0);
    disc[2] = glm::vec4(along, 0);
    disc[3] = glm::vec4(center.x, kShadowHeight, center.z, 1);
    if (!frustum.Sees(Vec3(disc[3]), BoundingRadius(disc))) continue;
    const bool mirrored = glm::determinant(glm::mat3(disc)) < 0;
    Add({Pass::Shadow, MeshShape::Plane, textures.ShadowDisc(), true, mirrored}, disc, kShadowColor,
        distance);
  }
}

void GlRenderer::State::Upload() {
  order.clear();
  for (auto& g : groups) {
    if (!g.instances.empty()) order.push_back(&g);
  }
  const auto nearFirst = [](const Instance& a, const Instance& b) {
    return a.distance < b.distance;
  };
  const auto farFirst = [](const Instance& a, const Instance& b) {
    return a.distance > b.distance;
  };
  for (Group* g : order) {
    // Near to far lets the depth test skip hidden pixels; blending needs far to near.
    if (g->key.pass == Pass::Blended) {
      std::sort(g->instances.begin(), g->instances.end(), farFirst);
    } else {
      std::sort(g->instances.begin(), g->instances.end(), nearFirst);
    }
  }
  std::stable_sort(order.begin(), order.end(), [](const Group* a, const Group* b) {
    if (a->key.pass != b->key.pass) return a->key.pass < b->key.pass;
    if (a->key.pass != Pass::Blended) return false;
    return a->instances.front().distance > b->instances.front().distance;
  });
  upload.clear();
  for (Group* g : order) {
    g->first = upload.size();
    for (const auto& i : g->instances) upload.push_back(i.data);
  }
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
  if (upload.size() > instanceCapacity) {
    instanceCapacity = std::max<size_t>(upload.size() * 2, 256);
  }
  // A fresh store each frame: the driver need not wait for last frame's draws.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity * sizeof(InstanceData)),
               nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(upload.size() * sizeof(InstanceData)),
                  upload.data());
}

void GlRenderer::State::SetLighting(World& world, Vec3 eye, float farClip) {
  const Environment* env = &defaultEnvironment;
  for (const Environment* e : world.FindObjectsOfType<Environment>()) {
    if (e->isActiveAndEnabled()) {
      env = e;
      break;
    }
  }
  Vec3 toSun = -env->sunDirection;
  toSun = glm::length(toSun) > 0 ? glm::normalize(toSun) : Vec3(0, 1, 0);
  // Fog closes in with a short draw distance, so the far clip is never a visible edge.
  float fogStart = env->fogStart, fogEnd = env->fogEnd;
  if (fogEnd > farClip && fogEnd > 0) {
    fogStart *= farClip / fogEnd;
    fogEnd = farClip;
  }
  glUniform3f(mesh.cameraPosition, eye.x, eye.y, eye.z);
  glUniform3f(mesh.toSun, toSun.x, toSun.y, toSun.z);
  Uniform(mesh.sunColor, env->sunColor);
  Uniform(mesh.ambient, env->ambient);
  Uniform(mesh.fogColor, env->fogColor);
  glUniform2f(mesh.fogRange, fogStart, fogEnd);
}

void GlRenderer::State::DrawGroups() {
  Pass pass = Pass::Opaque;
  for (const Group* g : order) {
    if (g->key.pass != pass) {
      pass = g->key.pass;
      glEnable(GL_BLEND);
      glBlendEquation(GL_FUNC_ADD);
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      glDepthMask(GL_FALSE);
      if (pass == Pass::Shadow) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(-1, -4);
      } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
      }
    }
    // The view flips z (the world is left-handed), so outward faces wind clockwise on screen.
    glFrontFace(g->key.mirrored ? GL_CCW : GL_CW);
    glUniform1i(mesh.unlit, g->key.unlit ? 1 : 0);
    glUniform1i(mesh.textured, g->key.texture != 0 ? 1 : 0);
    glBindTexture(GL_TEXTURE_2D, g->key.texture);
    stats.triangles += shapes.Draw(g->key.shape, instanceBuffer, g->first, g->instances.size());
    stats.drawCalls++;
  }
  glDisable(GL_BLEND);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDepthMask(GL_TRUE);
}

void GlRenderer::State::DrawView(World& world, const Camera& camera, const QualityLevel& quality) {
  const Transform& t = camera.transform();
  const Vec3 eye = t.position();
  const float nearClip = std::max(camera.nearClipPlane, 0.01f);
  const float farClip = std::max(std::min(camera.farClipPlane, quality.drawDistance), nearClip * 2);
  const float aspect = static_cast<float>(viewWidth) / static_cast<float>(viewHeight);
  const Mat4 projection = glm::perspective(
      glm::radians(std::clamp(camera.fieldOfView, 1.0f, 179.0f)), aspect, nearClip, farClip);
  // The camera looks down its +z; OpenGL's eye looks down -z.
  const Mat4 view = glm::scale(Mat4(1.0f), Vec3(1, 1, -1)) *
                    glm::mat4_cast(glm::inverse(glm::normalize(t.rotation()))) *
                    glm::translate(Mat4(1.0f), -eye);
  const Mat4 viewProjection = projection * view;

  Collect(world, Frustum(viewProjection), eye, quality.shadows);
  Upload();

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glUseProgram(mesh.program.id());
  glUniformMatrix4fv(mesh.viewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
  glActiveTexture(GL_TEXTURE0);
  glUniform1i(mesh.texture, 0);
  SetLighting(world, eye, farClip);
  DrawGroups();
  glBindVertexArray(0);
}

GlRenderer::GlRenderer() : state_(std::make_unique<State>()) {}

GlRenderer::~GlRenderer() = default;

bool GlRenderer::Init() {
  State& s = *state_;
  if (!s.mesh.Build() || !s.target.Init()) {
    Log::Error("Renderer", "shaders did not build: nothing will be drawn");
    return false;
  }
  s.shapes.Init();
  glGenBuffers(1, &s.instanceBuffer);
  if (!s.painter.Init(AssetFolder() / "fonts" / "DejaVuSans-Bold.ttf")) {
    Log::Info("Renderer", "the canvas draws without its font");
  }
  s.adPainter.Init(AssetFolder() / "fonts" / "DejaVuSans-Bold.ttf");
  s.ready = true;
  return true;
}

void GlRenderer::Render(World& world) {
  State& s = *state_;
  if (!s.ready) return;
  const auto start = std::chrono::steady_clock::now();
  s.stats = {};
  const AppState& app = world.app();
  const QualityLevel& quality = GetQualityLevel(app.qualityLevel);
  s.frameWidth = std::max(app.screenWidth, 1);
  s.frameHeight = std::max(app.screenHeight, 1);
  s.viewWidth = std::max(1, static_cast<int>(std::lround(s.frameWidth * quality.renderScale)));
  s.viewHeight = std::max(1, static_cast<int>(std::lround(s.frameHeight * quality.renderScale)));
  bool separate =
      s.viewWidth != s.frameWidth || s.viewHeight != s.frameHeight || quality.antiAliasing > 1;
  if (separate && !s.target.Bind(s.viewWidth, s.viewHeight, quality.antiAliasing)) {
    separate = false;
    s.viewWidth = s.frameWidth;
    s.viewHeight = s.frameHeight;
  }
  if (!separate) glBindFramebuffer(GL_FRAMEBUFFER, 0);

  // Whatever the canvas left set must not leak into the view.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glViewport(0, 0, s.viewWidth, s.viewHeight);
  const Camera* camera = Camera::Main(world);
  const Color clear = camera ? camera->background : kNoCameraColor;
  glClearColor(clear.r, clear.g, clear.b, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (camera) s.DrawView(world, *camera, quality);
  if (separate) {
    s.target.Present(s.frameWidth, s.frameHeight);
    s.stats.drawCalls++;
    s.stats.triangles++;
  }

  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, s.frameWidth, s.frameHeight);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  s.painter.Draw(world, s.frameWidth, s.frameHeight, s.stats);
  // Adverts cover the game and its canvas.
  s.adPainter.Draw(world.adLayers(), s.frameWidth, s.frameHeight, s.stats);
  s.hasFrame = true;
  s.stats.cpuMilliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

const RenderStats& GlRenderer::lastFrame() const {
  return state_->stats;
}

bool GlRenderer::ReadPixels(int& width, int& height, std::vector<uint8_t>& rgba) {
  const State& s = *state_;
  if (!s.hasFrame) return false;
  width = s.frameWidth;
  height = s.frameHeight;
  const size_t row = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> bottomUp(row * static_cast<size_t>(height));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  rgba.resize(bottomUp.size());
  for (int y = 0; y < height; ++y) {
    std::memcpy(rgba.data() + static_cast<size_t>(y) * row,
                bottomUp.data() + static_cast<size_t>(height - 1 - y) * row, row);
  }
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  return true;
}

int GlRenderer::viewWidth() const {
  return state_->viewWidth;
}

int GlRenderer::viewHeight() const {
  return state_->viewHeight;
}

}  // namespace engine::gl

#include "platform/gl/gl_renderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <compare>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/app.h"
#include "platform/engine/log.h"
#include "platform/gl/ad_painter.h"
#include "platform/gl/font_atlas.h"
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

// Drawn in this order: shadows lie on opaque ground, blended meshes over both. Copy is the view
// target resolved and stretched over the window.
enum class Pass { Opaque, Shadow, Blended, Copy };

// A texture as the driver sees it when it builds a pipeline: one for each kind of sampler.
enum class Sampled { Nothing, ShadowDisc, File };

// One pipeline as the driver compiles it, on its first draw: the framebuffer (0 for the
// window's own, else the view target with that many samples), the pass and what it samples.
struct Pipeline {
  int samples;
  Pass pass;
  Sampled sampled;
  auto operator<=>(const Pipeline&) const = default;
};

// The warm-up draws into a corner this big. The driver's pipelines do not depend on the size,
// only on whether a texture's sides are powers of two, which the view's seldom are.
constexpr int kWarmUpSide = 24;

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

// The fixed-function state of each mesh pass; the driver builds a pipeline for each.
void BeginPass(Pass pass) {
  if (pass == Pass::Opaque) {
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
  } else {
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
  }
  if (pass == Pass::Shadow) {
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1, -4);
  } else {
    glDisable(GL_POLYGON_OFFSET_FILL);
  }
}

void EndPasses() {
  glDisable(GL_BLEND);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDepthMask(GL_TRUE);
}

}  // namespace

struct GlRenderer::State {
  bool ready = false;
  bool adsReady = false;
  MeshProgram mesh;
  ShapeMeshes shapes;
  TextureCache textures;
  ViewTarget target;
  std::shared_ptr<FontAtlas> fonts = std::make_shared<FontAtlas>();  // one for both painters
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
  GLint maxSamples = 1;
  int drawingInto = 0;  // the samples of the framebuffer drawn into, 0 for the window's
  // Steps that show the driver every pipeline a frame can use before a frame needs it.
  std::vector<std::function<void()>> warmUp;
  size_t warmUpDone = 0;
  bool warming = false;
  std::set<Pipeline> drawn;
  int coldPipelines = 0;

  ~State() {
    if (instanceBuffer != 0) glDeleteBuffers(1, &instanceBuffer);
  }
  void Add(const GroupKey& key, const Mat4& model, const Color& color, float distance);
  void Collect(World& world, const Frustum& frustum, Vec3 eye, bool shadows);
  void Upload();
  void SetLighting(World& world, Vec3 eye, float farClip);
  void DrawGroups();
  void DrawView(World& world, const Camera& camera, const QualityLevel& quality);
  Sampled SampledOf(GLuint texture);
  void Used(const Pipeline& p);
  void PlanWarmUp();
  void WarmTarget(int samples);
  void WarmCopy(int samples);
  void RunWarmUp(size_t steps);
  void ReadyAds();
};

Sampled GlRenderer::State::SampledOf(GLuint texture) {
  if (texture == 0) return Sampled::Nothing;
  return texture == textures.ShadowDisc() ? Sampled::ShadowDisc : Sampled::File;
}

void GlRenderer::State::Used(const Pipeline& p) {
  if (drawn.insert(p).second && !warming) coldPipelines++;
}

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
  std::optional<Pass> pass;
  for (const Group* g : order) {
    if (g->key.pass != pass) {
      pass = g->key.pass;
      BeginPass(*pass);
    }
    // The view flips z (the world is left-handed), so outward faces wind clockwise on screen.
    glFrontFace(g->key.mirrored ? GL_CCW : GL_CW);
    glUniform1i(mesh.unlit, g->key.unlit ? 1 : 0);
    glUniform1i(mesh.textured, g->key.texture != 0 ? 1 : 0);
    glBindTexture(GL_TEXTURE_2D, g->key.texture);
    stats.triangles += shapes.Draw(g->key.shape, instanceBuffer, g->first, g->instances.size());
    stats.drawCalls++;
    Used({drawingInto, g->key.pass, SampledOf(g->key.texture)});
  }
  EndPasses();
}

void GlRenderer::State::DrawView(World& world, const Camera& camera, const QualityLevel& quality) {
  const Transform& t = camera.transform();
  const Vec3 eye = t.position();
  const float nearClip = std::max(camera.nearClipPlane, 0.01f);
  const float farClip = std::max(std::min(camera.farClipPlane, quality.drawDistance), nearClip * 2);
  const float aspect = static_cast<float>(viewWidth) / static_cast<float>(viewHeight);
  const Mat4 viewProjection = ViewProjection(camera, aspect, nearClip, farClip);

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

// The targets a frame can draw into: the window's framebuffer, and the view target at each
// sample count a quality level asks for.
void GlRenderer::State::PlanWarmUp() {
  warmUp.clear();
  warmUpDone = 0;
  std::set<int> targets{0};
  for (int level = 0; level < QualityLevelCount(); ++level) {
    targets.insert(
        std::clamp(GetQualityLevel(level).antiAliasing, 1, static_cast<int>(maxSamples)));
  }
  for (const int samples : targets) {
    warmUp.push_back([this, samples] { WarmTarget(samples); });
    if (samples > 0) warmUp.push_back([this, samples] { WarmCopy(samples); });
  }
  warmUp.push_back([this] { ReadyAds(); });
}

// One box in each pass, with and without a texture, turned both ways: whatever the frames
// draw later, the driver has built.
void GlRenderer::State::WarmTarget(int samples) {
  if (samples == 0) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  } else if (!target.Bind(kWarmUpSide, kWarmUpSide, samples)) {
    return;
  }
  drawingInto = samples;
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glViewport(0, 0, kWarmUpSide, kWarmUpSide);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glUseProgram(mesh.program.id());
  const Mat4 flat = glm::scale(Mat4(1.0f), Vec3(1, 1, 0.1f));
  glUniformMatrix4fv(mesh.viewProjection, 1, GL_FALSE, glm::value_ptr(flat));
  glActiveTexture(GL_TEXTURE0);
  glUniform1i(mesh.texture, 0);
  glUniform3f(mesh.cameraPosition, 0, 0, -1);
  glUniform3f(mesh.toSun, 0, 1, 0);
  Uniform(mesh.sunColor, defaultEnvironment.sunColor);
  Uniform(mesh.ambient, defaultEnvironment.ambient);
  Uniform(mesh.fogColor, defaultEnvironment.fogColor);
  glUniform2f(mesh.fogRange, defaultEnvironment.fogStart, defaultEnvironment.fogEnd);
  glUniform1i(mesh.unlit, 0);
  const InstanceData box = Pack(Mat4(1.0f), {1, 1, 1, 0.5f});
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
  instanceCapacity = std::max<size_t>(instanceCapacity, 256);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity * sizeof(InstanceData)),
               nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(box), &box);
  for (const Pass pass : {Pass::Opaque, Pass::Shadow, Pass::Blended}) {
    BeginPass(pass);
    for (const GLuint texture : {GLuint{0}, textures.ShadowDisc()}) {
      glUniform1i(mesh.textured, texture != 0 ? 1 : 0);
      glBindTexture(GL_TEXTURE_2D, texture);
      for (const GLenum front : {GLenum{GL_CW}, GLenum{GL_CCW}}) {
        glFrontFace(front);
        shapes.Draw(MeshShape::Box, instanceBuffer, 0, 1);
      }
      Used({samples, pass, SampledOf(texture)});
    }
  }
  EndPasses();
  glBindVertexArray(0);
  // The software drivers compile as they draw: finishing here keeps that out of the next frame.
  glFinish();
}

void GlRenderer::State::WarmCopy(int samples) {
  if (!target.Bind(kWarmUpSide, kWarmUpSide, samples)) return;
  target.Present(kWarmUpSide, kWarmUpSide);
  Used({samples, Pass::Copy, Sampled::Nothing});
  glFinish();
}

void GlRenderer::State::RunWarmUp(size_t steps) {
  if (warmUpDone == warmUp.size()) return;
  warming = true;
  for (; steps > 0 && warmUpDone < warmUp.size(); --steps) warmUp[warmUpDone++]();
  warming = false;
  // Every program is built by now: the GLSL compiler's tables (megabytes on Mesa) can go.
  if (warmUpDone == warmUp.size()) glReleaseShaderCompiler();
}

// Adverts may never show, so their painter starts with the warm-up, or when one first does.
void GlRenderer::State::ReadyAds() {
  if (adsReady) return;
  adsReady = true;
  adPainter.Init(fonts);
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
  glGetIntegerv(GL_MAX_SAMPLES, &s.maxSamples);
  s.maxSamples = std::max(s.maxSamples, 1);
  s.fonts->Load(AssetFolder() / "fonts" / "DejaVuSans-Bold.ttf");
  if (!s.painter.Init(s.fonts)) {
    Log::Info("Renderer", "the canvas draws without its font");
  }
  s.PlanWarmUp();
  s.ready = true;
  return true;
}

void GlRenderer::Render(World& world) {
  State& s = *state_;
  if (!s.ready) return;
  const auto start = std::chrono::steady_clock::now();
  const Camera* camera = Camera::Main(world);
  const std::vector<AdLayer> adLayers = world.adLayers();
  // A frame with a 3D view needs every pipeline now; the screens before one (the consent, the
  // loading screen) take the warm-up a step a frame.
  s.RunWarmUp(camera != nullptr ? s.warmUp.size() : 1);
  if (!adLayers.empty()) s.ReadyAds();
  s.stats = {};
  const AppState& app = world.app();
  const QualityLevel& quality = GetQualityLevel(app.qualityLevel);
  s.frameWidth = std::max(app.screenWidth, 1);
  s.frameHeight = std::max(app.screenHeight, 1);
  s.viewWidth = std::max(1, static_cast<int>(std::lround(s.frameWidth * quality.renderScale)));
  s.viewHeight = std::max(1, static_cast<int>(std::lround(s.frameHeight * quality.renderScale)));
  // Without a camera there is nothing to scale or smooth: the clear goes straight to the window.
  bool separate = camera != nullptr && (s.viewWidth != s.frameWidth ||
                                        s.viewHeight != s.frameHeight || quality.antiAliasing > 1);
  if (separate && !s.target.Bind(s.viewWidth, s.viewHeight, quality.antiAliasing)) separate = false;
  if (!separate) {
    s.viewWidth = s.frameWidth;
    s.viewHeight = s.frameHeight;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  s.drawingInto =
      separate ? std::clamp(quality.antiAliasing, 1, static_cast<int>(s.maxSamples)) : 0;

  // Whatever the canvas left set must not leak into the view.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glViewport(0, 0, s.viewWidth, s.viewHeight);
  const Color clear = camera ? camera->background : kNoCameraColor;
  glClearColor(clear.r, clear.g, clear.b, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (camera) s.DrawView(world, *camera, quality);
  if (separate) {
    s.target.Present(s.frameWidth, s.frameHeight);
    s.Used({s.drawingInto, Pass::Copy, Sampled::Nothing});
    s.stats.drawCalls++;
    s.stats.triangles++;
  }

  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, s.frameWidth, s.frameHeight);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  s.painter.Draw(world, s.frameWidth, s.frameHeight, s.stats);
  // Adverts cover the game and its canvas.
  s.adPainter.Draw(adLayers, s.frameWidth, s.frameHeight, s.stats);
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

bool GlRenderer::warm() const {
  return state_->warmUpDone == state_->warmUp.size();
}

int GlRenderer::coldPipelines() const {
  return state_->coldPipelines;
}

int GlRenderer::viewWidth() const {
  return state_->viewWidth;
}

int GlRenderer::viewHeight() const {
  return state_->viewHeight;
}

}  // namespace engine::gl

// The OpenGL ES renderer on SDL's offscreen driver: a camera over a green ground under a sun,
// with boxes put where the test knows the projection puts them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "platform/engine.h"
#include "platform/gl/gl_renderer.h"
#include "platform/gl/png_file.h"
#include "platform/gl/view_target.h"
#include "platform/render.h"
#include "platform/sdl/window.h"
#include "support/frames.h"

using namespace engine;
using testing_support::kFrame;

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 160;
constexpr int kHeight = 120;
// Vertical, in degrees. The horizontal half-width of the view is wider by the aspect, 160 / 120.
constexpr float kFov = 60;
constexpr float kEyeHeight = 2;
// Full size, no multisampling: every pixel is exactly one sample of the scene.
constexpr int kPlainLevel = 3;
constexpr Color kSky{0.2f, 0.4f, 0.9f, 1};
constexpr Color kGrass{0.1f, 0.7f, 0.1f, 1};
constexpr Color kRed{0.9f, 0.05f, 0.05f, 1};

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;

  // Four bytes a pixel, rows from the top: (80, 60) in a picture 160 wide starts at byte (60 * 160
  // + 80) * 4 = 38720. The position is not checked, so it must lie inside the picture.
  Color At(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 4;
    return {rgba[i] / 255.0f, rgba[i + 1] / 255.0f, rgba[i + 2] / 255.0f, rgba[i + 3] / 255.0f};
  }
};

// Straight-line distance over red, green and blue; alpha is left out. It runs from 0 to about
// 1.73, black to white.
float Distance(const Color& a, const Color& b) {
  return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) +
                   (a.b - b.b) * (a.b - b.b));
}

// Compares channels with each other instead of with kRed, so shading that dims the box does not
// matter: (0.45, 0.025, 0.025) still passes, while grey, sky and grass fail.
bool Reddish(const Color& c) {
  return c.r > 0.3f && c.r > 2.5f * c.g && c.r > 2.5f * c.b;
}

// Where a world point lands on screen for the test's camera: at (0, kEyeHeight, 0), looking
// along +z with +x to the right, kFov vertical.
glm::ivec2 PixelOf(Vec3 p) {
  // Half the view's height at distance 1, about 0.577 for 60 degrees. The point (3, 2, 10) gives
  // ndcX = 3 / (10 * 0.577 * 1.333) = 0.39 and so column 111; its height equals the eye's, so it
  // falls on row 60. Points must lie ahead of the camera, with z above 0.
  const float t = std::tan(glm::radians(kFov / 2));
  const float aspect = static_cast<float>(kWidth) / kHeight;
  const float ndcX = p.x / (p.z * t * aspect);
  const float ndcY = (p.y - kEyeHeight) / (p.z * t);
  // Rows count downward while y points up, hence 1 - ndcY.
  return {static_cast<int>((ndcX + 1) / 2 * kWidth), static_cast<int>((1 - ndcY) / 2 * kHeight)};
}

// Opens a small offscreen window and fills a world with a camera, a sun and a ground. Tests add
// boxes, call Draw and look at pixels or at the renderer's counts.
class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.offscreen = true;
    options.fpsCap = 0;
    std::string error;
    window = Window::Open(options, error);
    // Without a context the test is skipped, not failed. The skip leaves SetUp at once, and the
    // test body then does not run, so nothing uses the null window.
    if (!window) GTEST_SKIP() << "no offscreen OpenGL ES 3.0 context here: " << error;
    // Comes after the window is open, because GL calls need its context to be current.
    ASSERT_TRUE(renderer.Init());
    // Set for every test before its first frame; tests about levels choose their own afterwards.
    world.app().qualityLevel = kPlainLevel;
    world.AddSystem(&renderer);

    auto& eye = world.CreateObject("MainCamera");
    eye.SetTag("MainCamera");
    eye.transform().localPosition = {0, kEyeHeight, 0};
    camera = &eye.AddComponent<Camera>();
    camera->fieldOfView = kFov;
    camera->background = kSky;

    auto& air = world.CreateObject("Environment");
    environment = &air.AddComponent<Environment>();
    environment->sunDirection = {-0.3f, -1.0f, 0.5f};
    // Out of reach unless a test wants fog.
    environment->fogStart = 5000;
    environment->fogEnd = 6000;

    // Centred 50 ahead and 200 on a side, so it reaches from behind the camera to z = 150.
    ground = &Mesh("Ground", MeshShape::Plane, {0, 0, 50}, {200, 1, 200}, kGrass);
  }

  // The position is local to the parent, or to the world when there is none. The returned
  // reference lets a test go on changing the mesh after it is made.
  MeshRenderer& Mesh(const std::string& name, MeshShape shape, Vec3 position, Vec3 size,
                     Color color, GameObject* parent = nullptr) {
    auto& object = world.CreateObject(name, parent);
    object.transform().localPosition = position;
    auto& mesh = object.AddComponent<MeshRenderer>();
    mesh.shape = shape;
    mesh.size = size;
    mesh.material.color = color;
    return mesh;
  }
  MeshRenderer& Box(Vec3 position, float side = 1.5f, Color color = kRed) {
    return Mesh("Box", MeshShape::Box, position, Vec3(side), color);
  }

  // One whole frame and its picture. It checks with EXPECT because a function that returns a value
  // cannot use ASSERT.
  Picture Draw() {
    window->Sync(world);
    world.Frame(kFrame);
    Picture p;
    EXPECT_TRUE(renderer.ReadPixels(p.width, p.height, p.rgba));
    return p;
  }
  // Counts pixels that are neither near black nor near white. Red alone is enough for the black
  // and white scene this is used on.
  int GreyPixels(const Picture& p) const {
    int greys = 0;
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) {
        const float r = p.At(x, y).r;
        if (r > 0.1f && r < 0.9f) greys++;
      }
    }
    return greys;
  }

  // Destroyed last: the renderer needs the context to let go of its objects.
  std::unique_ptr<Window> window;
  // The world holds a pointer to this system, and members are destroyed in reverse order, so the
  // world declared after it is gone first.
  gl::GlRenderer renderer;
  World world;
  LogCapture log;
  Camera* camera = nullptr;
  Environment* environment = nullptr;
  MeshRenderer* ground = nullptr;
};

TEST_F(RendererTest, ReadsNothingBeforeTheFirstFrameThenSkyOverGround) {
  Picture none;
  // Until a frame has been drawn there is no picture to give, which is why Draw steps a frame
  // before it reads.
  EXPECT_FALSE(renderer.ReadPixels(none.width, none.height, none.rgba));

  const Picture p = Draw();
  ASSERT_EQ(p.width, kWidth);
  ASSERT_EQ(p.height, kHeight);
  // Top row first: sky at the top, lit grass at the bottom.
  EXPECT_LT(Distance(p.At(kWidth / 2, 2), kSky), 0.02f);
  // Lighting changes how bright the grass is, so the check is on the ratio of the channels, not on
  // kGrass itself.
  const Color grass = p.At(kWidth / 2, kHeight - 2);
  EXPECT_GT(grass.g, 2 * grass.r);
  EXPECT_GT(grass.g, 2 * grass.b);
  EXPECT_EQ(p.At(0, 0).a, 1.0f);
}

struct Placement {
  const char* name;
  Vec3 position;        // of the box's object, or of its parent when it has one
  Vec3 offset{0.0f};    // the mesh's own offset on its object
  // Zero means no parent is made at all. Otherwise position places the parent and the box gets a
  // fixed local position.
  float parentYaw = 0;  // degrees; with a parent the box sits 3 m along the parent's forward
  Vec3 scale{1.0f};
  Vec3 expected;  // where the box's centre is in the world
};

class PlacementTest : public RendererTest, public ::testing::WithParamInterface<Placement> {};

TEST_P(PlacementTest, BoxIsRedWhereTheProjectionPutsIt) {
  const Placement& c = GetParam();
  GameObject* parent = nullptr;
  if (c.parentYaw != 0) {
    parent = &world.CreateObject("Parent");
    parent->transform().localPosition = c.position;
    parent->transform().localRotation = glm::angleAxis(glm::radians(c.parentYaw), Vec3(0, 1, 0));
  }
  // Under a parent the box sits at local (0, 0, 3). With the parent at (0, 2, 10) turned by 90
  // degrees that becomes (3, 2, 10) in the world, the expected value of that case.
  auto& box =
      Mesh("Box", MeshShape::Box, parent ? Vec3(0, 0, 3) : c.position, Vec3(1.5f), kRed, parent);
  box.offset = c.offset;
  box.transform().localScale = c.scale;

  const Picture p = Draw();
  const glm::ivec2 at = PixelOf(c.expected);
  EXPECT_TRUE(Reddish(p.At(at.x, at.y))) << at.x << ", " << at.y;
  // Left and right are not swapped: the mirror image of an off-centre box shows no red.
  if (std::abs(at.x - kWidth / 2) > 10) {
    // The box's front face reaches about 8 pixels to either side of its centre, so beyond 10 the
    // mirror column is clear of it: for column 111 that is 160 - 1 - 111 = 48. A centred box is
    // its own mirror image and is left out.
    EXPECT_FALSE(Reddish(p.At(kWidth - 1 - at.x, at.y)));
  }
}

// The offset case moves the mesh while its object stays put. The negative scale reverses the
// winding of the triangles; it must still draw and must not move the box to the other side.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlacementTest,
    ::testing::Values(
        Placement{"Ahead", {0, 2, 10}, {}, 0, Vec3(1.0f), {0, 2, 10}},
        Placement{"Right", {3, 2, 10}, {}, 0, Vec3(1.0f), {3, 2, 10}},
        Placement{"Above", {0, 3.5f, 10}, {}, 0, Vec3(1.0f), {0, 3.5f, 10}},
        Placement{"ByOffsetToTheLeft", {0, 2, 10}, {-3, 0, 0}, 0, Vec3(1.0f), {-3, 2, 10}},
        // Turned a quarter right, the parent's forward is the world's +x.
        Placement{"ChildOfATurnedParent", {0, 2, 10}, {}, 90, Vec3(1.0f), {3, 2, 10}},
        Placement{"MirroredByNegativeScale", {2, 2, 10}, {}, 0, {-1, 1, 1}, {2, 2, 10}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(RendererTest, FogPullsFarMeshesTowardTheFogColour) {
  environment->fogColor = {0.9f, 0.9f, 0.9f, 1};
  // The same apparent size near and far, left and right of the centre.
  const Vec3 nearCentre(-2, 2, 10), farCentre(30, 2, 150);
  Box(nearCentre);
  // 22.5 at distance 150 looks as large as 1.5 at distance 10, both 0.15 of the distance. The
  // centres land on columns 59 and 100, so neither box hides the other.
  Box(farCentre, 22.5f);
  const glm::ivec2 nearAt = PixelOf(nearCentre), farAt = PixelOf(farCentre);

  const Picture clear = Draw();
  // Shows that the far box is in view and red without fog, so what changes below is due to the fog
  // alone.
  EXPECT_TRUE(Reddish(clear.At(farAt.x, farAt.y)));

  // The near box at z = 10 is in front of the fog's start and keeps its colour, while the far one
  // at 150 is well inside the range.
  environment->fogStart = 20;
  environment->fogEnd = 200;
  const Picture foggy = Draw();
  const Color nearColor = foggy.At(nearAt.x, nearAt.y);
  const Color farColor = foggy.At(farAt.x, farAt.y);
  EXPECT_TRUE(Reddish(nearColor));
  EXPECT_FALSE(Reddish(farColor));
  EXPECT_LT(Distance(farColor, environment->fogColor),
            0.5f * Distance(nearColor, environment->fogColor));
}

struct Hiding {
  const char* name;
  // A plain function pointer, which the lambdas below can become because they capture nothing.
  void (*hide)(MeshRenderer& mesh, GameObject& parent);
};

class HidingTest : public RendererTest, public ::testing::WithParamInterface<Hiding> {};

TEST_P(HidingTest, HiddenMeshIsNotDrawn) {
  // The parent stays at the origin unturned, so the box's local position is also its place in the
  // world.
  auto& parent = world.CreateObject("Parent");
  auto& box = Mesh("Box", MeshShape::Box, {0, 2, 10}, Vec3(1.5f), kRed, &parent);
  const glm::ivec2 at = PixelOf({0, 2, 10});
  ASSERT_TRUE(Reddish(Draw().At(at.x, at.y)));
  // Taken now because the next Draw replaces the frame's counts.
  const int shown = renderer.lastFrame().triangles;

  GetParam().hide(box, parent);
  EXPECT_FALSE(Reddish(Draw().At(at.x, at.y)));
  // Exactly one box has gone: six faces of two triangles. The ground is still drawn, and the
  // hidden mesh is not submitted at all rather than just kept out of sight.
  EXPECT_EQ(renderer.lastFrame().triangles, shown - 12);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HidingTest,
    ::testing::Values(
        Hiding{"ObjectInactive",
               [](MeshRenderer& m, GameObject&) { m.gameObject().SetActive(false); }},
        Hiding{"ParentInactive", [](MeshRenderer&, GameObject& p) { p.SetActive(false); }},
        Hiding{"ComponentDisabled", [](MeshRenderer& m, GameObject&) { m.SetEnabled(false); }}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(RendererTest, MeshesOfOneShapeAndLookShareOneDrawCall) {
  Draw();
  // The baseline: later counts are compared with it, so the test does not depend on how many calls
  // the renderer needs for the ground and the rest of the frame.
  const RenderStats groundOnly = renderer.lastFrame();

  // A thousand boxes in view, in ten colours: colour is per instance, so still one call.
  for (int i = 0; i < 1000; ++i) {
    // Forty columns from x = -10 to 9.5 and, by whole division, 25 rows from z = 20 to 56. At z =
    // 20 the view is about 15 wide to each side, so no box is outside it.
    const float x = static_cast<float>(i % 40) * 0.5f - 10;
    const float z = 20 + static_cast<float>(i / 40) * 1.5f;
    const float shade = 0.3f + 0.07f * static_cast<float>(i % 10);
    Box({x, 2 + 0.1f * static_cast<float>(i % 7), z}, 0.3f, {shade, 0.1f, 0.1f, 1});
  }
  Draw();
  EXPECT_EQ(renderer.lastFrame().drawCalls, groundOnly.drawCalls + 1);
  EXPECT_EQ(renderer.lastFrame().triangles, groundOnly.triangles + 1000 * 12);

  // Another shape, an unlit look and a translucent look are a call each, however many.
  for (int i = 0; i < 50; ++i) {
    const float x = static_cast<float>(i) * 0.4f - 10;
    Mesh("Ball", MeshShape::Sphere, {x, 4, 30}, Vec3(0.3f), kRed);
    Box({x, 5, 30}, 0.3f).material.unlit = true;
    Box({x, 6, 30}, 0.3f, {0, 0, 1, 0.5f});
  }
  Draw();
  // Four calls over the baseline: the thousand lit boxes, the spheres, the unlit boxes and the
  // translucent ones.
  EXPECT_EQ(renderer.lastFrame().drawCalls, groundOnly.drawCalls + 4);
}

TEST_F(RendererTest, TranslucentMeshesBlendOverWhatIsBehindThem) {
  // Made first, drawn last: over the opaque box behind it.
  auto& glass = Box({0, 2, 6}, 1.0f, {0, 0, 1, 0.5f});
  glass.material.unlit = true;
  Box({0, 2, 10}, 3.0f, {1, 0, 0, 1}).material.unlit = true;
  const glm::ivec2 at = PixelOf({0, 2, 6});
  const Color c = Draw().At(at.x, at.y);
  // Half of the red behind stays, 1 * (1 - 0.5), and half of the blue is added, 1 * 0.5. Both
  // boxes are unlit so that these numbers hold without shading.
  EXPECT_NEAR(c.r, 0.5f, 0.05f);
  EXPECT_NEAR(c.b, 0.5f, 0.05f);
}

TEST_F(RendererTest, TexturesComeFromTheAssetsFolderAndAMissingOneDrawsPlainColour) {
  const fs::path assets =
      fs::temp_directory_path() / ("curbside-renderer-assets-" + std::to_string(::getpid()));
  fs::create_directories(assets / "tex");
  gl::RgbaImage blue{4, 4, {}};
  // Sixteen pixels, one for each of the 4 by 4, all opaque blue.
  for (int i = 0; i < 16; ++i) blue.pixels.insert(blue.pixels.end(), {0, 0, 255, 255});
  std::string error;
  ASSERT_TRUE(gl::WritePng(assets / "tex" / "blue.png", blue, error)) << error;
  ::setenv("CURBSIDE_ASSETS", assets.c_str(), 1);

  // White, so the texture's blue arrives unchanged by the material's colour.
  auto& textured = Box({-2, 2, 10}, 1.5f, {1, 1, 1, 1});
  textured.material.texture = "tex/blue.png";
  textured.material.unlit = true;
  auto& missing = Box({2, 2, 10});
  missing.material.texture = "tex/missing.png";
  missing.material.unlit = true;
  // Three frames with the assets folder set throughout: the missing file may be reported once in
  // all, not once a frame, as the count at the end checks.
  Draw();
  Draw();
  const Picture p = Draw();
  ::unsetenv("CURBSIDE_ASSETS");
  fs::remove_all(assets);

  const glm::ivec2 left = PixelOf({-2, 2, 10}), right = PixelOf({2, 2, 10});
  EXPECT_LT(Distance(p.At(left.x, left.y), {0, 0, 1, 1}), 0.02f);
  EXPECT_LT(Distance(p.At(right.x, right.y), kRed), 0.02f);
  EXPECT_EQ(log.Count(Severity::Error, "tex/missing.png"), 1);
}

TEST_F(RendererTest, WithoutACameraTheViewIsBlack) {
  Box({0, 2, 10});
  camera->gameObject().SetActive(false);
  const Picture p = Draw();
  // The ground and the box are still active, so zero triangles shows that without a camera nothing
  // is submitted.
  EXPECT_EQ(renderer.lastFrame().triangles, 0);
  const std::initializer_list<std::pair<int, int>> spots{
      {0, 0}, {kWidth / 2, kHeight / 2}, {kWidth - 1, kHeight - 1}};
  for (const auto& [x, y] : spots) {
    EXPECT_LT(Distance(p.At(x, y), {0, 0, 0, 1}), 0.01f);
  }
}

// The screens before the first 3D view (the consent, a loading screen) show the driver every
// pipeline a step a frame, so no later frame stops for a compile.
TEST_F(RendererTest, WarmUpSpreadsOverFramesWithoutAViewAndFinishesAtTheFirstView) {
  camera->gameObject().SetActive(false);
  Draw();
  EXPECT_FALSE(renderer.warm()) << "one frame takes one step, not the whole warm-up";
  int frames = 1;
  // The limit ends the loop when the warm-up never finishes; the check below then fails.
  while (!renderer.warm() && frames < 50) {
    Draw();
    frames++;
  }
  EXPECT_TRUE(renderer.warm());
  EXPECT_GT(frames, 2);
  EXPECT_EQ(renderer.lastFrame().drawCalls, 0) << "warm-up draws are not the frame's";

  gl::GlRenderer straightIn;  // a run that starts in a 3D scene
  ASSERT_TRUE(straightIn.Init());
  // The first renderer is taken out so that only the new one draws this world.
  world.RemoveSystem(&renderer);
  world.AddSystem(&straightIn);
  camera->gameObject().SetActive(true);
  Box({0, 2, 10});
  Draw();
  // One frame with a view is enough to finish the whole warm-up, and no draw of that frame used a
  // pipeline from outside it.
  EXPECT_TRUE(straightIn.warm());
  EXPECT_EQ(straightIn.coldPipelines(), 0);
  // Must come before the local renderer goes out of scope, since the world is a fixture member and
  // would keep a pointer to it.
  world.RemoveSystem(&straightIn);
}

TEST_F(RendererTest, AfterTheWarmUpNoLevelDrawsWithAPipelineItLeftOut) {
  camera->gameObject().SetActive(false);
  for (int i = 0; i < 50 && !renderer.warm(); ++i) Draw();
  ASSERT_TRUE(renderer.warm());
  camera->gameObject().SetActive(true);
  // From here the scene collects different kinds of draw: a shadow caster, a blended box, a
  // mirrored one and an unlit plane. A new kind of pipeline needs an object here to be covered by
  // this test.
  Box({-2, 2, 10}).groundShadow = true;
  Box({0, 2, 8}, 1.0f, {0, 0, 1, 0.5f});                // blended
  Box({2, 2, 10}).transform().localScale = {-1, 1, 1};  // turned inside out
  Mesh("Sign", MeshShape::Plane, {0, 3, 12}, Vec3(1), kRed).material.unlit = true;
  for (int level = 0; level < QualityLevelCount(); ++level) {
    world.app().qualityLevel = level;
    Draw();
    EXPECT_EQ(renderer.coldPipelines(), 0) << GetQualityLevel(level).name;
  }

  // A texture from a file samples as the warm-up never does: the count says so.
  const fs::path assets =
      fs::temp_directory_path() / ("curbside-renderer-cold-" + std::to_string(::getpid()));
  fs::create_directories(assets);
  // Two by two pixels of four bytes each, 16 in all, every one 255: opaque white.
  gl::RgbaImage white{2, 2, std::vector<uint8_t>(16, 255)};
  std::string error;
  ASSERT_TRUE(gl::WritePng(assets / "white.png", white, error)) << error;
  ::setenv("CURBSIDE_ASSETS", assets.c_str(), 1);
  Box({0, 1, 6}, 0.5f).material.texture = "white.png";
  Draw();
  Draw();
  ::unsetenv("CURBSIDE_ASSETS");
  fs::remove_all(assets);
  // Until this box the count was 0 at every level, so the one pipeline counted is that of the
  // textured draw.
  EXPECT_EQ(renderer.coldPipelines(), 1);
}

class QualityLevelTest : public RendererTest, public ::testing::WithParamInterface<int> {};

TEST_P(QualityLevelTest, ScaleShadowsAndMultisamplingTakeEffect) {
  const int level = GetParam();
  const QualityLevel& q = GetQualityLevel(level);
  world.app().qualityLevel = level;

  // A box floating over the ground: its shadow falls on grass the camera sees below it.
  auto& box = Box({0, 1.5f, 10}, 1.0f);
  // The box's centre falls on row 65 and its lower front edge near row 71, while the ground point
  // straight below it is on row 80. The grass pixel is therefore never covered by the box itself.
  const glm::ivec2 boxAt = PixelOf({0, 1.5f, 10}), groundAt = PixelOf({0, 0, 10});
  const Picture plain = Draw();
  // The view is drawn at the level's scale, but the picture read back keeps the window's size,
  // which makes PixelOf right at every level.
  EXPECT_EQ(renderer.viewWidth(), std::lround(kWidth * q.renderScale));
  EXPECT_EQ(renderer.viewHeight(), std::lround(kHeight * q.renderScale));
  EXPECT_EQ(plain.width, kWidth);
  EXPECT_TRUE(Reddish(plain.At(boxAt.x, boxAt.y)));
  const RenderStats without = renderer.lastFrame();

  box.groundShadow = true;
  const Picture shadowed = Draw();
  const float before = plain.At(groundAt.x, groundAt.y).g;
  const float after = shadowed.At(groundAt.x, groundAt.y).g;
  // With shadows the flag costs one more draw call and darkens the grass by over a fifth. Without
  // them it must change neither the calls nor the pixel.
  if (q.shadows) {
    EXPECT_EQ(renderer.lastFrame().drawCalls, without.drawCalls + 1);
    EXPECT_LT(after, 0.8f * before);
  } else {
    EXPECT_EQ(renderer.lastFrame().drawCalls, without.drawCalls);
    EXPECT_NEAR(after, before, 0.01f);
  }
}

// The end is left out, so this runs levels 0 to 5. It has to follow the number of levels, which a
// test below pins at 6.
INSTANTIATE_TEST_SUITE_P(Levels, QualityLevelTest, ::testing::Range(0, 6));

TEST_F(RendererTest, OnlyScalingOrMultisamplingSoftensEdges) {
  // White on black with nothing lit or fogged: a plain view has no pixel in between.
  camera->background = {0, 0, 0, 1};
  ground->gameObject().SetActive(false);
  auto& box = Box({0, 2, 10}, 3.0f, {1, 1, 1, 1});
  box.material.unlit = true;
  // Turned by 30 degrees, the box has edges that cut across pixels; upright ones could line up
  // with the pixel grid and show no grey even when smoothed.
  box.transform().localRotation = glm::angleAxis(glm::radians(30.0f), Vec3(0, 0, 1));

  for (const int level : {0, 3, 5}) {
    world.app().qualityLevel = level;
    const int greys = GreyPixels(Draw());
    const QualityLevel& q = GetQualityLevel(level);
    // The expectation comes from the level's own data, so retuning a level moves it to the right
    // branch.
    if (q.renderScale < 1 || q.antiAliasing > 1) {
      EXPECT_GT(greys, 20) << q.name;
    } else {
      EXPECT_EQ(greys, 0) << q.name;
    }
  }
}

// The view target alone, each way its picture reaches the window: drawn at one sample and
// stretched, multisampled and resolved onto the window, multisampled and stretched.
TEST_F(RendererTest, TheViewTargetCoversTheWindowEachWayItReachesIt) {
  struct Case {
    const char* name;
    int width, height, samples;
  };
  // The last case goes back to one sample after the multisampled ones, so that state left over
  // from them would show.
  const Case cases[] = {{"one sample, smaller", kWidth / 2, kHeight / 2, 1},
                        {"multisampled, the window's size", kWidth, kHeight, 4},
                        {"multisampled, smaller", kWidth / 2, kHeight / 2, 4},
                        {"one sample again", kWidth, kHeight, 1}};
  gl::ViewTarget target;
  ASSERT_TRUE(target.Init());
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth * kHeight * 4));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Blue shows wherever the view does not land.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Clears the window itself, framebuffer 0. Blue that is still there after Present marks pixels
    // the view did not cover.
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Directs drawing into the target at the case's own size, so the viewport set next must follow
    // that size and not the window's.
    ASSERT_TRUE(target.Bind(c.width, c.height, c.samples));
    glViewport(0, 0, c.width, c.height);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    target.Present(kWidth, kHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    int notRed = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) {
      // Red must be nearly full and blue nearly absent. The small margin allows for rounding while
      // stretching or resolving; a leftover blue pixel fails both parts.
      if (pixels[i] < 250 || pixels[i + 2] > 5) ++notRed;
    }
    EXPECT_EQ(notRed, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST_F(RendererTest, FarClipStopsAtTheLevelsDrawDistance) {
  const float lowest = GetQualityLevel(0).drawDistance;
  const float highest = GetQualityLevel(QualityLevelCount() - 1).drawDistance;
  ASSERT_LT(lowest, highest);
  // Halfway between the two distances: past the lowest level's reach and within the highest's.
  const Vec3 centre(0, 2, (lowest + highest) / 2);
  // The side is 0.15 of the distance, so the box looks as large as one of 1.5 at distance 10,
  // however the distances are tuned. Unlit keeps its red independent of the sun.
  Box(centre, centre.z * 0.15f).material.unlit = true;
  const glm::ivec2 at = PixelOf(centre);

  world.app().qualityLevel = QualityLevelCount() - 1;
  EXPECT_TRUE(Reddish(Draw().At(at.x, at.y)));
  world.app().qualityLevel = 0;
  EXPECT_FALSE(Reddish(Draw().At(at.x, at.y)));
  // Nor beyond the camera's own far clip.
  world.app().qualityLevel = QualityLevelCount() - 1;
  // The level now allows the box but the camera does not, so the nearer of the two limits has to
  // win.
  camera->farClipPlane = lowest;
  EXPECT_FALSE(Reddish(Draw().At(at.x, at.y)));
}

TEST(QualityLevels, RunCheapestToFinestAndClampOutsideTheRange) {
  ASSERT_EQ(QualityLevelCount(), 6);
  for (int i = 1; i < QualityLevelCount(); ++i) {
    const QualityLevel& lower = GetQualityLevel(i - 1);
    const QualityLevel& higher = GetQualityLevel(i);
    EXPECT_LE(lower.renderScale, higher.renderScale) << higher.name;
    EXPECT_LE(lower.drawDistance, higher.drawDistance) << higher.name;
    EXPECT_LE(lower.antiAliasing, higher.antiAliasing) << higher.name;
    // For booleans this means that once a level has shadows, every finer one has them too.
    EXPECT_LE(lower.shadows, higher.shadows) << higher.name;
  }
  // The settings menu's three are full size with shadows.
  for (int i = 3; i <= 5; ++i) {
    EXPECT_EQ(GetQualityLevel(i).renderScale, 1.0f);
    EXPECT_TRUE(GetQualityLevel(i).shadows);
  }
  // Compares addresses: an index outside the range gives the very same end entry, not a copy or a
  // default.
  EXPECT_EQ(&GetQualityLevel(-3), &GetQualityLevel(0));
  EXPECT_EQ(&GetQualityLevel(99), &GetQualityLevel(5));
}

TEST(PngFile, RoundTripsPixelsAndSaysWhyItFails) {
  const fs::path dir = fs::temp_directory_path() / ("curbside-png-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  gl::RgbaImage image{3, 2, {}};
  for (uint8_t i = 0; i < 6; ++i) {
    // Red and alpha differ from pixel to pixel, and green and blue differ from each other, so
    // swapped rows, columns or channels would not come back equal.
    image.pixels.insert(image.pixels.end(),
                        {static_cast<uint8_t>(i * 40), 7, 200, static_cast<uint8_t>(255 - i)});
  }
  std::string error;
  ASSERT_TRUE(gl::WritePng(dir / "a.png", image, error)) << error;
  const auto back = gl::ReadPng(dir / "a.png", error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->width, 3);
  EXPECT_EQ(back->height, 2);
  EXPECT_EQ(back->pixels, image.pixels);

  // The folders are missing and are not created for the caller; the message must name the file.
  EXPECT_FALSE(gl::WritePng(dir / "no" / "such" / "dir.png", image, error));
  EXPECT_NE(error.find("dir.png"), std::string::npos) << error;
  // Three bytes where 3 by 2 pixels need 24, so the size is checked against the dimensions before
  // writing.
  gl::RgbaImage short_{3, 2, {1, 2, 3}};
  EXPECT_FALSE(gl::WritePng(dir / "b.png", short_, error));

  std::ofstream(dir / "text.png") << "not a picture";
  // Emptied so that the check after the next read sees a new message and not the one from the
  // failed write.
  error.clear();
  EXPECT_FALSE(gl::ReadPng(dir / "text.png", error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(gl::ReadPng(dir / "absent.png", error));
  fs::remove_all(dir);
}

}  // namespace

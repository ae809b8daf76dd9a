// What a camera may show, for work that only matters while seen, and the main camera a world
// draws through.
#include <gtest/gtest.h>

#include <string>

#include "platform/engine.h"
#include "platform/render.h"

namespace {

using engine::Vec3;

// A 16:9 screen and a camera at the origin looking down +z, 60 degrees from top to bottom.
struct CameraViewTest : ::testing::Test {
  engine::World world;
  engine::GameObject& eye = world.CreateObject("Eye");
  engine::Camera& camera = eye.AddComponent<engine::Camera>();
  CameraViewTest() {
    world.app().screenWidth = 1600;
    world.app().screenHeight = 900;
    eye.SetTag("MainCamera");
  }
};

TEST_F(CameraViewTest, MayShowWhatIsInViewOrNearItsEdgeAndNothingBehindOrBeyond) {
  struct Case {
    const char* what;
    Vec3 center;
    float radius;
    bool shown;
  };
  // At 100 m ahead the drawn view reaches about 57.7 m up and 102.6 m to each side.
  const Case cases[] = {
      {"straight ahead", {0, 0, 100}, 1, true},
      {"near the right edge", {100, 0, 100}, 1, true},
      {"a little past the right edge, which may yet turn into view", {115, 0, 100}, 1, true},
      {"far past the right edge", {200, 0, 100}, 1, false},
      {"well past the left edge but wide enough to reach in", {-200, 0, 100}, 120, true},
      {"above the top edge", {0, 90, 100}, 1, false},
      {"behind", {0, 0, -10}, 2, false},
      {"beside the eye, reaching in front of it", {0, 0, -1}, 2, true},
      {"past the far plane and its slack", {0, 0, 1300}, 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(camera.MayShow(c.center, c.radius), c.shown) << c.what;
  }
}

TEST_F(CameraViewTest, MayShowFollowsTheCameraAsItTurnsAndTheScreenAsItChangesShape) {
  const Vec3 right(100, 0, 0);
  EXPECT_FALSE(camera.MayShow(right, 1));
  eye.transform().localRotation = glm::angleAxis(glm::radians(90.0f), Vec3(0, 1, 0));
  EXPECT_TRUE(camera.MayShow(right, 1)) << "turned to face it";

  eye.transform().localRotation = glm::quat(1, 0, 0, 0);
  const Vec3 wide(150, 0, 100);  // in view only on a screen much wider than it is tall
  EXPECT_FALSE(camera.MayShow(wide, 1));
  world.app().screenWidth = 2700;
  EXPECT_TRUE(camera.MayShow(wide, 1));
}

TEST(CameraMainTest, IsTheFirstActiveMainCameraThatIsEnabled) {
  engine::World world;
  EXPECT_EQ(engine::Camera::Main(world), nullptr);
  auto& first = world.CreateObject("First");
  first.SetTag("MainCamera");
  auto& firstCamera = first.AddComponent<engine::Camera>();
  auto& second = world.CreateObject("Second");
  second.SetTag("MainCamera");
  auto& secondCamera = second.AddComponent<engine::Camera>();
  auto& untagged = world.CreateObject("Untagged");
  untagged.AddComponent<engine::Camera>();

  EXPECT_EQ(engine::Camera::Main(world), &firstCamera);
  firstCamera.SetEnabled(false);
  EXPECT_EQ(engine::Camera::Main(world), &secondCamera);
  firstCamera.SetEnabled(true);
  first.SetActive(false);
  EXPECT_EQ(engine::Camera::Main(world), &secondCamera);
  world.DestroyImmediate(second);
  EXPECT_EQ(engine::Camera::Main(world), nullptr);
  first.SetActive(true);
  EXPECT_EQ(engine::Camera::Main(world), &firstCamera);

  // Kept between changes, and each kind of change is seen.
  untagged.SetTag("MainCamera");
  first.SetTag("Untagged");
  EXPECT_EQ(engine::Camera::Main(world), untagged.GetComponent<engine::Camera>());
  first.SetTag("MainCamera");
  EXPECT_EQ(engine::Camera::Main(world), &firstCamera) << "the first made comes first";
  world.DestroyImmediate(firstCamera);
  EXPECT_EQ(engine::Camera::Main(world), untagged.GetComponent<engine::Camera>());
  auto& again = first.AddComponent<engine::Camera>();
  EXPECT_EQ(engine::Camera::Main(world), &again);
}

}  // namespace

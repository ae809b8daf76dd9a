// The ad-loading overlay and the screen-size helpers.
#include <gtest/gtest.h>

#include <vector>

#include "ads/app_controller.h"
#include "ads/destroy_ads_load_pannel.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "support/frames.h"

namespace {

using game::AppController;
using testing_support::StepFrames;

TEST(DestroyAdsLoadPannel, GoesAThirdOfASecondAfterShowingEvenWithTheGameStopped) {
  engine::World world;
  // With the time scale at 0, a countdown on scaled time would never end, so this holds the
  // overlay to real time.
  world.SetTimeScale(0);
  auto& overlay = world.CreateObject("AdsLoadPannel");
  // Hidden before the component is added, so the 30 frames below, longer than the delay, must not
  // count towards it.
  overlay.SetActive(false);
  overlay.AddComponent<game::DestroyAdsLoadPannel>();
  // Turns false once the object is destroyed, where the plain reference above would dangle.
  engine::Ref<engine::GameObject> ref(&overlay);
  StepFrames(world, 30);
  EXPECT_TRUE(ref) << "not shown yet";

  overlay.SetActive(true);
  StepFrames(world, 17);  // 0.28 s
  EXPECT_TRUE(ref);
  // 19 frames make about 0.317 s, so the overlay must go between 0.283 s and then.
  StepFrames(world, 2);
  EXPECT_FALSE(ref);
}

TEST(AppController, SizesLaidOutFor1280By720ScaleToTheScreenAndBack) {
  engine::World world;
  world.app().screenWidth = 1920;
  world.app().screenHeight = 1080;
  EXPECT_FLOAT_EQ(AppController::getMWidth(world, 640), 960);
  EXPECT_FLOAT_EQ(AppController::getMHeight(world, 72), 108);
  EXPECT_FLOAT_EQ(AppController::getRWidth(world, 960), 640);
  EXPECT_FLOAT_EQ(AppController::getRHeight(world, 108), 72);
  // Both factors were 1.5 until here; the width's is now 800 / 1280 = 0.625, so it has to follow
  // the current screen.
  world.app().screenWidth = 800;
  EXPECT_FLOAT_EQ(AppController::getMWidth(world, 1280), 800);
  EXPECT_FLOAT_EQ(AppController::getRWidth(world, 400), 640);
}

TEST(AppController, SwitchesEveryObjectAndColliderOfAList) {
  engine::World world;
  std::vector<engine::Ref<engine::GameObject>> list;
  for (const char* name : {"A", "B", "C"}) {
    auto& o = world.CreateObject(name);
    o.AddComponent<engine::BoxCollider>();
    list.emplace_back(&o);
  }
  list.emplace_back(nullptr);  // a destroyed entry is passed over
  AppController::ButtonsOff(list, false);
  for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(list[i]->activeSelf());
  // The flag is the state to set, so true switches on. The objects come back first to show that
  // CollidersOff leaves them active.
  AppController::ButtonsOff(list, true);
  AppController::CollidersOff(list, false);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(list[i]->activeSelf());
    EXPECT_FALSE(list[i]->GetComponent<engine::BoxCollider>()->enabled());
  }
  AppController::CollidersOff(list, true);
  EXPECT_TRUE(list[1]->GetComponent<engine::BoxCollider>()->enabled());
}

}  // namespace

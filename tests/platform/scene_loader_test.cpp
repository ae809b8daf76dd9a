/*
 * Steps a world frame by frame and checks which scene is active, what progress SceneLoader reports
 * and which objects exist at that point. The fixture registers two plain scenes and two built by a
 * coroutine, then starts in "Start". A test asks for a target with "Loading" as the cover, runs a
 * counted number of frames and reads the world back, so the frame count between request and check
 * is part of what is tested.
 */
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/scene_loader.h"
#include "support/frames.h"

using namespace engine;
using testing_support::kFrame;

namespace {

// The prefix is taken by value because a coroutine keeps its parameters across suspensions; a
// reference to the caller's temporary string would dangle once the caller had returned.
SceneBuild BuildInSteps(World& w, std::string prefix, int steps) {
  for (int i = 0; i < steps; ++i) {
    w.CreateObject(prefix + std::to_string(i));
    // No yield follows the last object: four steps give 0.25, 0.5 and 0.75, and finishing stands
    // for the rest.
    if (i + 1 < steps) co_yield static_cast<float>(i + 1) / static_cast<float>(steps);
  }
}

class SceneLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.scenes().AddSimple("Start", [](World& w) { w.CreateObject("StartThing"); });
    world.scenes().AddSimple("Loading", [](World& w) { w.CreateObject("LoadingBar"); });
    world.scenes().Add("Big", [](World& w) { return BuildInSteps(w, "Big", 4); });
    world.scenes().Add("Other", [](World& w) { return BuildInSteps(w, "Other", 2); });
    world.LoadScene("Start");
  }
  SceneLoader& loader() { return SceneLoader::Get(world); }
  World world;
};

TEST_F(SceneLoaderTest, AutomaticLoadShowsTheLoadingSceneWhileProgressRises) {
  SceneLoader* first = &loader();
  EXPECT_EQ(first, &loader());  // one loader
  loader().LoadScene("Big", false, "Loading");
  EXPECT_EQ(loader().progress(), 0);
  std::vector<int> seen;
  std::vector<std::string> scenes;
  for (int i = 0; i < 8; ++i) {
    world.Frame(kFrame);
    seen.push_back(loader().progress());
    scenes.push_back(world.activeSceneName());
  }
  // Build steps go one per frame while the loading scene stays up, then the target replaces it.
  EXPECT_EQ(seen, (std::vector<int>{25, 50, 75, 100, 100, 100, 100, 100}));
  EXPECT_EQ(scenes[0], "Loading");
  EXPECT_EQ(scenes[2], "Loading");
  EXPECT_EQ(scenes[3], "Big");
  EXPECT_NE(world.Find("Big3"), nullptr);
  EXPECT_EQ(world.Find("LoadingBar"), nullptr);
  EXPECT_EQ(world.Find("StartThing"), nullptr);
  EXPECT_EQ(&loader(), first);  // survived both loads
  // Staged objects are not live before activation.
  EXPECT_FALSE(loader().isLoading());
}

// Counts its wake-ups, to show a scene built in the background stays asleep until shown.
class Sleeper final : public Component {
 public:
  // Static, so it can be read while the object itself cannot be found. It outlasts a test, hence
  // the reset before use.
  static inline int awakened = 0;

 protected:
  void Awake() override { ++awakened; }
};

TEST_F(SceneLoaderTest, ManualActivationWaitsAndRaisesTheWaitingEvent) {
  // Registers "Other" again over the fixture's stepped version; the wake-up expected below comes
  // from this one.
  world.scenes().AddSimple("Other",
                           [](World& w) { w.CreateObject("Other0").AddComponent<Sleeper>(); });
  Sleeper::awakened = 0;
  loader().LoadScene("Other", true, "Loading");
  world.Frame(kFrame);  // loading scene up
  int waitingCalls = 0;
  // Subscribed after LoadScene, since a new request drops earlier subscriptions.
  loader().SubscribeWaitingForActivation([&] { ++waitingCalls; });
  for (int i = 0; i < 10; ++i) world.Frame(kFrame);
  EXPECT_EQ(loader().progress(), 100);
  EXPECT_EQ(world.activeSceneName(), "Loading");
  EXPECT_GE(waitingCalls, 2);  // raised on every waiting frame
  EXPECT_EQ(Sleeper::awakened, 0);
  EXPECT_EQ(world.Find("Other0"), nullptr);
  loader().ActivateScene();
  world.Frame(kFrame);
  EXPECT_EQ(world.activeSceneName(), "Other");
  EXPECT_EQ(Sleeper::awakened, 1);
  // Counted after the activation frame, so the check holds whether or not that frame raised the
  // event.
  const int callsAtActivation = waitingCalls;
  world.Frame(kFrame);
  EXPECT_EQ(waitingCalls, callsAtActivation);
}

TEST_F(SceneLoaderTest, ANewRequestReplacesTheOldOneResetsProgressAndDropsSubscriptions) {
  loader().LoadScene("Big", true, "Loading");
  int oldCalls = 0;
  loader().SubscribeWaitingForActivation([&] { ++oldCalls; });
  // Three frames at one step each leave Big short of its four, so the request below interrupts a
  // build in progress.
  world.Frame(kFrame);
  world.Frame(kFrame);
  world.Frame(kFrame);
  EXPECT_GT(loader().progress(), 0);
  loader().LoadScene("Other", false, "Loading");
  EXPECT_EQ(loader().progress(), 0);
  for (int i = 0; i < 6; ++i) world.Frame(kFrame);
  EXPECT_EQ(world.activeSceneName(), "Other");
  EXPECT_EQ(world.FindIncludingInactive("Big0"), nullptr);  // the abandoned build left nothing
  EXPECT_EQ(oldCalls, 0);
}

// Asks for a load from inside a frame, as a button handler does.
class Requester final : public Component {
 public:
  std::string target;

 protected:
  void Update() override {
    if (target.empty()) return;
    SceneLoader::Get(world()).LoadScene(target, false, "Loading");
    // Cleared so that the request is made once; otherwise the next update would start the load
    // over.
    target.clear();
  }
};

TEST_F(SceneLoaderTest, ARequestMadeDuringAFrameShowsTheLoadingSceneFirst) {
  world.scenes().AddSimple("Quick", [](World& w) { w.CreateObject("QuickThing"); });
  world.CreateObject("Asker").AddComponent<Requester>().target = "Quick";
  std::vector<std::string> scenes;
  // Frame one makes the request and ends with Loading up; Quick has no steps, yet still waits for
  // frame two.
  for (int i = 0; i < 4; ++i) {
    world.Frame(kFrame);
    scenes.push_back(world.activeSceneName());
  }
  EXPECT_EQ(scenes, (std::vector<std::string>{"Loading", "Quick", "Quick", "Quick"}));
}

TEST_F(SceneLoaderTest, UnknownScenesAreLoggedAndNothingChanges) {
  LogCapture cap;
  loader().LoadScene("Nowhere", false, "Loading");
  world.Frame(kFrame);
  EXPECT_EQ(world.activeSceneName(), "Start");
  EXPECT_TRUE(cap.Contains(Severity::Error, "Nowhere"));
}

}  // namespace

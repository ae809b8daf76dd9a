#include <string>
#include <vector>

#include "menu_fixture.h"
#include "platform/input_script.h"

namespace {

class StartupTest : public MenuTest {
 protected:
  void Launch() { world.LoadScene(scenes::kFirstScene); }
  double SecondsUntilTheSceneChanges() {
    const std::string from = world.activeSceneName();
    const double start = world.time().unscaledTime;
    for (int i = 0; i < 1000 && world.activeSceneName() == from; ++i) world.Frame(kFrame);
    return world.time().unscaledTime - start;
  }
};

TEST_F(StartupTest, FirstLaunchWaitsForConsentThenLoadsTheMenu) {
  Launch();
  EXPECT_TRUE(Shown("PrivacyPolicyPanel"));
  EXPECT_FALSE(Shown("SwitchScene"));
  Seconds(10);
  EXPECT_EQ(world.activeSceneName(), scenes::kFirstScene);
  EXPECT_FALSE(Loader().isLoading());
  EXPECT_EQ(world.prefs().GetString("PPAccepted", "absent"), "absent");

  ASSERT_TRUE(Click("AcceptButton"));
  EXPECT_EQ(world.prefs().GetString("PPAccepted"), "Yes");
  EXPECT_FALSE(Shown("PrivacyPolicyPanel"));
  EXPECT_TRUE(Shown("SwitchScene"));
  // The wait starts at consent.
  EXPECT_NEAR(SecondsUntilTheSceneChanges(), scenes::kConsentToMenuSeconds, 2 * kFrame);
  EXPECT_EQ(world.activeSceneName(), "LoadScreen");
  EXPECT_EQ(SceneAfterLoad(), "_MainMenu");
  EXPECT_NE(game::MainMenuScript::_instance.get(), nullptr);
}

// Only the exact "No" asks again.
class LaterLaunchTest : public StartupTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LaterLaunchTest, GoesStraightOnToTheMenu) {
  world.prefs().SetString("PPAccepted", GetParam());
  Launch();
  EXPECT_FALSE(Shown("PrivacyPolicyPanel"));
  EXPECT_TRUE(Shown("SwitchScene"));
  EXPECT_NEAR(SecondsUntilTheSceneChanges(), scenes::kConsentToMenuSeconds, 2 * kFrame);
  EXPECT_EQ(SceneAfterLoad(), "_MainMenu");
  EXPECT_EQ(world.prefs().GetString("PPAccepted"), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Accepted, LaterLaunchTest, ::testing::Values("Yes", "no", "NO", ""));

TEST_F(StartupTest, PolicyLinkOpensTheConfiguredAddressAndNothingWhileItIsEmpty) {
  Launch();
  ASSERT_TRUE(Click("PolicyLink"));
  EXPECT_TRUE(world.app().openedAddresses.empty());
  game::GameConstants::_ConsentPolicyLink = "https://curbside.example/privacy";
  ASSERT_TRUE(Click("PolicyLink"));
  EXPECT_EQ(world.app().openedAddresses,
            std::vector<std::string>{"https://curbside.example/privacy"});
  EXPECT_TRUE(Shown("PrivacyPolicyPanel"));  // reading the policy is not consent
}

// A scripted run from a fresh installation into free ride, as `--input` plays one.
TEST_F(StartupTest, AnInputScriptTakesAFreshInstallationIntoALevel) {
  engine::InputScriptPlayer player(
      engine::InputScript::Parse("0.2 button AcceptButton\n"
                                 "3.0 call MainMenuScript.PlayLevelSelection\n"
                                 "3.2 call LevelSelectionHandler.FreeModeClicked\n"));
  world.AddSystem(&player);
  Launch();
  Seconds(4);
  world.RemoveSystem(&player);
  EXPECT_TRUE(player.finished());
  EXPECT_EQ(log.ErrorCount(), 0);
  EXPECT_EQ(world.activeSceneName(), "_GamePlay");
  EXPECT_EQ(world.prefs().GetString("PPAccepted"), "Yes");
  EXPECT_TRUE(log.Contains(engine::Severity::Info, "FreeModeScene Load"));
}

class LoadingTest : public MenuTest {
 protected:
  float Bar() {
    auto* bar = Obj("ProgressBar");
    auto* slider = bar != nullptr ? bar->GetComponent<engine::Slider>() : nullptr;
    return slider != nullptr ? slider->value() : -1.0f;
  }
  // The bar's value on each frame the loading scene is up.
  std::vector<float> WatchLoad() {
    std::vector<float> seen;
    for (int i = 0; i < 200; ++i) {
      world.Frame(kFrame);
      if (world.activeSceneName() != "LoadScreen") break;
      seen.push_back(Bar());
    }
    return seen;
  }
};

TEST_F(LoadingTest, EveryLoadStartsTheBarAtZero) {
  world.LoadScene("BigScene");
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(Call("Example.Loadlevel"));
    EXPECT_EQ(Loader().progress(), 0) << round;
    const auto seen = WatchLoad();
    ASSERT_GE(seen.size(), 10u) << round;
    // The first frame shows the first of forty build steps, not what the last load reached.
    EXPECT_LE(seen.front(), 5.0f) << round;
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]) << round;
    EXPECT_EQ(world.activeSceneName(), "BigScene") << round;
    EXPECT_EQ(Loader().progress(), 100) << round;
  }
}

TEST_F(LoadingTest, PressToContinueShowsThePromptOnlyOnceTheSceneIsReady) {
  world.LoadScene("BigScene");
  ASSERT_TRUE(Call("Example.Loadlevel2"));
  Frames(1);
  ASSERT_EQ(world.activeSceneName(), "LoadScreenPressToContinue");
  auto* prompt = Obj("PressToContinue")->GetComponent<engine::Text>();
  Frames(1);
  EXPECT_FALSE(prompt->enabled());
  keys.Tap();  // too early: nothing happens
  Frames(2);
  EXPECT_FALSE(prompt->enabled());
  Frames(60);
  EXPECT_EQ(Loader().progress(), 100);
  EXPECT_TRUE(prompt->enabled());
  EXPECT_EQ(world.activeSceneName(), "LoadScreenPressToContinue");
  keys.Tap();
  Frames(2);
  EXPECT_EQ(world.activeSceneName(), "BigScene");
}

}  // namespace

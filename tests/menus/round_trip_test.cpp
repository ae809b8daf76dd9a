// A fresh installation played from launch through a mission and back to the menu, with the
// built-in driver at the wheel once the level is up.
#include <string>

#include "game/autopilot.h"
#include "game/gameplay_script.h"
#include "menu_fixture.h"

namespace {

using RoundTripTest = MenuTest;

// Walks the chain of unlocks and rewards: Mission2 is closed at first, and finishing Mission1 must
// pay the 100 coins and open Mission2 but not Mission3.
TEST_F(RoundTripTest, FreshInstallConsentShowroomMissionOneAndBackToTheMenu) {
  engine::Random::InitState(1);
  world.LoadScene(scenes::kFirstScene);
  ASSERT_TRUE(Click("AcceptButton"));
  Seconds(scenes::kConsentToMenuSeconds + 0.1);
  ASSERT_EQ(SceneAfterLoad(), "_MainMenu");
  Frames(1);
  EXPECT_EQ(LabelText("CoinsValue"), "0");

  ASSERT_TRUE(Click("PlayButton"));
  Frames(1);
  ASSERT_TRUE(Click("SelectButton"));
  ASSERT_TRUE(Click("MissionMode"));
  EXPECT_FALSE(Interactable("Mission2"));
  ASSERT_TRUE(Click("Mission1"));
  ASSERT_EQ(SceneAfterLoad(), "_GamePlay");
  auto* controller = game::GamePlayScript::_instance.get();
  ASSERT_NE(controller, nullptr);
  ASSERT_EQ(controller->currentMode, game::GamePlayScript::GameMode::MissionMode);

  auto& driver = world.CreateObject("Autopilot");
  // Kept through scene loads, the driver would follow into the menu, so it is destroyed by hand
  // before the home button is clicked.
  world.DontDestroyOnLoad(driver);
  driver.AddComponent<game::Autopilot>();
  bool complete = false;
  // The frame budget is the mission's own time plus five seconds. The loop ends on the first frame
  // that shows the completion screen, so a mission that is lost uses up the budget and fails the
  // assertion after it.
  const int frames = static_cast<int>((game::GameConstants::missionsTime[0] + 5) / kFrame);
  for (int i = 0; i < frames && !complete; ++i) {
    world.Frame(kFrame);
    complete = Shown("levelcompleteScreen");
  }
  ASSERT_TRUE(complete);
  world.DestroyImmediate(driver);
  Seconds(1);

  ASSERT_TRUE(Click("CompleteHomeButton"));
  ASSERT_EQ(SceneAfterLoad(), "_MainMenu");
  Frames(1);
  EXPECT_EQ(Pref("Total_Coins"), 100);
  EXPECT_EQ(LabelText("CoinsValue"), "100");
  ASSERT_TRUE(Click("LevelsButton"));
  ASSERT_TRUE(Click("MissionMode"));
  EXPECT_TRUE(Interactable("Mission2"));
  EXPECT_FALSE(Interactable("Mission3"));
}

}  // namespace

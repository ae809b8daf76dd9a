/*
 * Presses the buttons of the mode, mission and driving test screens by name, then checks what is
 * shown, what is saved and which scene comes up. A test first writes the saved values it needs and
 * then opens the selection, which loads the menu so that it shows their effect. From there it
 * presses a mode or a level, or calls a handler by its name. Saved keys and the static currentMode
 * carry a launch over into the gameplay scene, so launches are checked both before and after the
 * load.
 */
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "game/gameplay_script.h"
#include "menu_fixture.h"
#include "menus/level_selection_handler.h"

namespace {

class SelectionTest : public MenuTest {
 protected:
  // Loads the menu each time, so a second call in one test shows saves changed since the first.
  // The check is an EXPECT because ASSERT can only be used in a function that returns void.
  game::MainMenuScript& OpenSelection() {
    auto& menu = LoadMenu();
    EXPECT_TRUE(Click("LevelsButton"));
    return menu;
  }
  // Counts the buttons that take a press, numbered from 1 up to count. The result says how many
  // are open, not which ones.
  int OpenButtons(const std::string& prefix, int count) {
    int open = 0;
    for (int k = 1; k <= count; ++k) {
      EXPECT_TRUE(Shown(prefix + std::to_string(k)));  // locked ones stay in sight
      if (Interactable(prefix + std::to_string(k))) ++open;
    }
    return open;
  }
};

TEST_F(SelectionTest, AFreshInstallationHasCareerAndDrivingTestsLocked) {
  OpenSelection();
  EXPECT_TRUE(Shown("ModeSelection"));
  EXPECT_TRUE(Interactable("FreeMode"));
  EXPECT_TRUE(Interactable("MissionMode"));
  EXPECT_FALSE(Shown("MissionUnlock"));
  EXPECT_FALSE(Interactable("CareerMode"));
  EXPECT_TRUE(Shown("CareerUnlock"));
  EXPECT_FALSE(Interactable("DrivingTestMode"));
  EXPECT_TRUE(Shown("DrivingTestUnlock"));
  EXPECT_FALSE(Click("CareerMode"));
  EXPECT_FALSE(Loader().isLoading());
}

TEST_F(SelectionTest, AnyNonZeroUnlockValueOpensTheMode) {
  // Neither value is 1 and one is negative: the lock goes by zero or non-zero, not by the sign or
  // an exact 1.
  world.prefs().SetInt("UnlockedCareerMode", 2);
  world.prefs().SetInt("UnlockedDrivingTestMode", -1);
  OpenSelection();
  EXPECT_TRUE(Interactable("CareerMode"));
  EXPECT_FALSE(Shown("CareerUnlock"));
  EXPECT_TRUE(Interactable("DrivingTestMode"));
  EXPECT_FALSE(Shown("DrivingTestUnlock"));
}

// The texts a player can read on a card: shown labels that nothing drawn after them on the
// card covers.
std::vector<std::string> Readable(engine::GameObject& card) {
  std::vector<engine::GameObject*> drawn;  // in drawing order: each object before its children
  // The lambda takes itself as a parameter because it cannot name itself while its own type is
  // still being deduced. An inactive object ends the walk there, so its children are left out too.
  auto walk = [&](auto& self, engine::GameObject& o) -> void {
    if (!o.activeInHierarchy()) return;
    drawn.push_back(&o);
    for (auto* child : o.children()) self(self, *child);
  };
  walk(walk, card);
  std::vector<std::string> texts;
  for (size_t i = 0; i < drawn.size(); ++i) {
    const auto* text = drawn[i]->GetComponent<engine::Text>();
    if (text == nullptr || text->text().empty()) continue;
    const auto at = engine::CanvasRectOf(*drawn[i]).center();
    bool covered = false;
    // Starts after the label itself, so a card background drawn earlier does not count as cover.
    // Only the label's centre is tested, and an image with an alpha of even 0.01 covers it.
    for (size_t k = i + 1; k < drawn.size(); ++k) {
      const auto* image = drawn[k]->GetComponent<engine::Image>();
      covered = covered || (image != nullptr && image->color.a > 0 &&
                            engine::CanvasRectOf(*drawn[k]).Contains(at));
    }
    if (!covered) texts.push_back(text->text());
  }
  return texts;
}

// Matches part of a label, so a price of 500 is found whatever words stand around it.
bool Reads(const std::vector<std::string>& texts, const std::string& part) {
  return std::any_of(texts.begin(), texts.end(),
                     [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

TEST_F(SelectionTest, EveryModeCardNamesItsModeAndALockedOneItsPrice) {
  struct Card {
    const char* card;
    const char* name;
    const char* price;  // while locked
  };
  const std::vector<Card> cards = {{"FreeModeCard", "Free Ride", nullptr},
                                   {"CareerModeCard", "Career", "500"},
                                   {"MissionModeCard", "Missions", nullptr},
                                   {"DrivingTestModeCard", "Driving Tests", "100"}};
  for (bool unlocked : {false, true}) {
    world.prefs().SetInt("UnlockedCareerMode", unlocked ? 1 : 0);
    world.prefs().SetInt("UnlockedDrivingTestMode", unlocked ? 1 : 0);
    OpenSelection();
    for (const Card& c : cards) {
      const auto texts = Readable(*Obj(c.card));
      EXPECT_TRUE(Reads(texts, c.name)) << c.card << (unlocked ? " open" : " locked");
      if (c.price != nullptr) {
        // Compares both ways: the price must be readable while the mode is locked and gone once it
        // is open.
        EXPECT_EQ(Reads(texts, c.price), !unlocked) << c.card << (unlocked ? " open" : " locked");
      }
    }
  }
}

struct PayCase {
  const char* unlockButton;
  const char* modeButton;
  const char* key;
  int price;
};
// Printed in test names.
void PrintTo(const PayCase& c, std::ostream* os) {
  *os << c.key;
}

class PayForModeTest : public SelectionTest, public ::testing::WithParamInterface<PayCase> {};

TEST_P(PayForModeTest, ExactlyEnoughUnlocksAndOneShortOpensTheVideoStore) {
  const auto& c = GetParam();
  // One coin short: 499 or 99 in the cases below.
  world.prefs().SetInt("Total_Coins", c.price - 1);
  auto& menu = OpenSelection();
  ASSERT_TRUE(Click(c.unlockButton));
  EXPECT_TRUE(log.Contains(engine::Severity::Info, "Sorry Insufficient Coins"));
  EXPECT_TRUE(Shown("WatchVideoStore"));
  EXPECT_TRUE(menu.isstore2MM);
  EXPECT_EQ(Pref("Total_Coins"), c.price - 1);
  // Getting the fallback of -1 back shows that the refused purchase did not even write a 0 under
  // the key.
  EXPECT_EQ(Pref(c.key, -1), -1);
  EXPECT_FALSE(Interactable(c.modeButton));

  // The second half starts over from a newly loaded menu, so the video store opened by the first
  // half is gone before the purchase.
  world.prefs().SetInt("Total_Coins", c.price);
  OpenSelection();
  ASSERT_TRUE(Click(c.unlockButton));
  EXPECT_EQ(Pref("Total_Coins", -1), 0);
  EXPECT_EQ(Pref(c.key), 1);
  EXPECT_EQ(LabelText("CoinsValue"), "0");
  EXPECT_TRUE(Interactable(c.modeButton));
  EXPECT_FALSE(Shown(c.unlockButton));
  EXPECT_FALSE(Shown("WatchVideoStore"));
}

INSTANTIATE_TEST_SUITE_P(Modes, PayForModeTest,
                         ::testing::Values(PayCase{"CareerUnlock", "CareerMode",
                                                   "UnlockedCareerMode", 500},
                                           PayCase{"DrivingTestUnlock", "DrivingTestMode",
                                                   "UnlockedDrivingTestMode", 100}));

struct GridCase {
  int unlocked;
  int missionsOpen;
  int testsOpen;
};
// Printed in test names.
void PrintTo(const GridCase& c, std::ostream* os) {
  *os << c.unlocked;
}

class GridTest : public SelectionTest, public ::testing::WithParamInterface<GridCase> {};

TEST_P(GridTest, GridsOpenTheFirstUnlockedLevels) {
  const auto& c = GetParam();
  world.prefs().SetInt("UnlockedMission", c.unlocked);
  world.prefs().SetInt("UnlockedDrivingTest", c.unlocked);
  // Without this the DrivingTestMode button would be locked and its press below refused.
  world.prefs().SetInt("UnlockedDrivingTestMode", 1);
  OpenSelection();
  ASSERT_TRUE(Click("MissionMode"));
  EXPECT_TRUE(Shown("MissionSelection"));
  EXPECT_FALSE(Shown("ModeSelection"));
  EXPECT_EQ(OpenButtons("Mission", game::GameConstants::kMissionCount), c.missionsOpen);

  // Opens the selection again, because the mission grid has taken the place of the mode cards.
  OpenSelection();
  ASSERT_TRUE(Click("DrivingTestMode"));
  EXPECT_TRUE(Shown("DrivingTestSelection"));
  EXPECT_EQ(OpenButtons("Test", game::GameConstants::kDrivingTestCount), c.testsOpen);
}

// The counter is held at 1 at the least, and at 10 missions or 3 tests at the most: 0 opens one
// level in each grid, 4 opens four missions but three tests, and 99 opens ten and three.
INSTANTIATE_TEST_SUITE_P(Counts, GridTest,
                         // A counter below 1 would lock every level: it reads as 1.
                         ::testing::Values(GridCase{-1, 1, 1}, GridCase{0, 1, 1}, GridCase{1, 1, 1},
                                           GridCase{3, 3, 3}, GridCase{4, 4, 3},
                                           GridCase{99, 10, 3}));

TEST_F(SelectionTest, ReopeningTheScreenAfterAGridShowsTheModes) {
  auto& menu = OpenSelection();
  ASSERT_TRUE(Click("MissionMode"));
  // Leaves through the menu's own method and comes back without loading the menu again, so the
  // selection itself has to drop the grid it last showed.
  menu.BacktoMM();
  ASSERT_TRUE(Click("LevelsButton"));
  EXPECT_TRUE(Shown("ModeSelection"));
  EXPECT_FALSE(Shown("MissionSelection"));
  EXPECT_FALSE(Shown("DrivingTestSelection"));
}

TEST_F(SelectionTest, LaunchingAMissionWritesItAndTheModeBeforeTheLoad) {
  world.prefs().SetInt("UnlockedMission", 3);
  OpenSelection();
  ASSERT_TRUE(Click("MissionMode"));
  ASSERT_TRUE(Click("Mission3"));
  // Written at the press, while only the loading scene is up.
  EXPECT_EQ(world.activeSceneName(), "LoadScreen");
  // There is no gameplay controller yet, so the mode and mission checked below were written by the
  // press and not by the gameplay scene.
  EXPECT_EQ(game::GamePlayScript::_instance.get(), nullptr);
  EXPECT_EQ(game::GameConstants::currentMode, 4);
  EXPECT_EQ(Pref("SelectedMission"), 3);
  EXPECT_EQ(Loader().target(), "_GamePlay");
  EXPECT_TRUE(log.Contains(engine::Severity::Info, "Mission Mode Load"));
  EXPECT_EQ(SceneAfterLoad(), "_GamePlay");
  auto* controller = game::GamePlayScript::_instance.get();
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(controller->currentMode, game::GamePlayScript::GameMode::MissionMode);
  EXPECT_EQ(controller->selectedMission, 3);
}

TEST_F(SelectionTest, ALockedMissionCannotBeLaunched) {
  OpenSelection();
  ASSERT_TRUE(Click("MissionMode"));
  EXPECT_FALSE(Click("Mission2"));
  EXPECT_FALSE(Loader().isLoading());
  EXPECT_EQ(Pref("SelectedMission", -1), -1);
}

// One launch handler, its argument and what it should leave behind. A null key stands for a mode
// that saves no level; both level keys must then stay unwritten.
struct LaunchCase {
  const char* handler;
  int level;
  int mode;
  const char* key;
  const char* logLine;
  game::GamePlayScript::GameMode gameMode;
};
// Printed in test names.
void PrintTo(const LaunchCase& c, std::ostream* os) {
  *os << c.handler;
}

class LaunchTest : public SelectionTest, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(LaunchTest, WritesTheModeAndOnlyItsOwnLevelKey) {
  const auto& c = GetParam();
  world.prefs().SetInt("UnlockedCareerMode", 1);
  world.prefs().SetInt("UnlockedDrivingTestMode", 1);
  OpenSelection();
  ASSERT_TRUE(Call(std::string("LevelSelectionHandler.") + c.handler, c.level));
  EXPECT_EQ(game::GameConstants::currentMode, c.mode);
  for (const char* key : {"SelectedMission", "SelectedDrivingTest"}) {
    // The null test comes first, since comparing a string with a null pointer is undefined. For
    // DrivingTestPlayLevel with level 2, SelectedDrivingTest must read 2 while SelectedMission is
    // still absent and reads as -1.
    const bool own = c.key != nullptr && std::string(key) == c.key;
    EXPECT_EQ(Pref(key, -1), own ? c.level : -1) << key;
  }
  EXPECT_TRUE(log.Contains(engine::Severity::Info, c.logLine));
  EXPECT_EQ(SceneAfterLoad(), "_GamePlay");
  EXPECT_EQ(game::GamePlayScript::_instance->currentMode, c.gameMode);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, LaunchTest,
    ::testing::Values(LaunchCase{"FreeModeClicked", 0, 1, nullptr, "FreeModeScene Load",
                                 game::GamePlayScript::GameMode::FreeMode},
                      LaunchCase{"CareerModeClicked", 0, 3, nullptr, "CareerModeScene Load",
                                 game::GamePlayScript::GameMode::CareerMode},
                      LaunchCase{"DrivingTestPlayLevel", 2, 2, "SelectedDrivingTest",
                                 "Driving Test Mode Load",
                                 game::GamePlayScript::GameMode::DrivingMode}),
    [](const auto& p) { return std::string(p.param.handler); });

TEST_F(SelectionTest, MissionStripSlidesAcrossAndBack) {
  OpenSelection();
  ASSERT_TRUE(Click("MissionMode"));
  auto* strip = Obj("MissionStrip")->GetComponent<engine::RectTransform>();
  EXPECT_FALSE(Interactable("MissionLeft"));
  ASSERT_TRUE(Click("MissionRight"));
  // After one second the strip must be strictly between its two ends, which shows that it slides
  // instead of jumping.
  Seconds(1.0);
  EXPECT_LT(strip->anchoredPosition.x, 0);
  EXPECT_GT(strip->anchoredPosition.x, -2500);
  EXPECT_TRUE(Interactable("MissionRight"));  // not locked while it slides
  Seconds(2.0);
  EXPECT_EQ(strip->anchoredPosition.x, -2500);
  EXPECT_FALSE(Interactable("MissionRight"));
  EXPECT_TRUE(Interactable("MissionLeft"));
  // The last mission's button is on the screen now.
  const auto last = engine::CanvasRectOf(*Obj("Mission10"));
  EXPECT_GT(last.min.x, 0);
  EXPECT_LT(last.max.x, engine::Input::kCanvasWidth);
  ASSERT_TRUE(Click("MissionLeft"));
  Seconds(3.0);
  EXPECT_EQ(strip->anchoredPosition.x, 0);
  EXPECT_TRUE(Interactable("MissionRight"));
  EXPECT_FALSE(Interactable("MissionLeft"));
}

}  // namespace

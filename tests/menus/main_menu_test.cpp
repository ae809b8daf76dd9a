#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "menu_fixture.h"

namespace {

using game::SoundManager;

struct QualityCase {
  std::optional<int> saved;
  int level;
  const char* disabled;
  int savedAfter;
};
// Printed in test names.
void PrintTo(const QualityCase& c, std::ostream* os) {
  *os << (c.saved ? std::to_string(*c.saved) : std::string("fresh"));
}

class MenuQualityTest : public MenuTest, public ::testing::WithParamInterface<QualityCase> {};

// The saved choice is applied at every menu start; a fresh installation starts on high.
TEST_P(MenuQualityTest, StartAppliesTheSavedGraphicsSetting) {
  const auto& c = GetParam();
  if (c.saved) world.prefs().SetInt("GraphicVal", *c.saved);
  LoadMenu();
  EXPECT_EQ(world.app().qualityLevel, c.level);
  EXPECT_EQ(Pref("GraphicVal", -1), c.savedAfter);
  for (const char* name : {"GraphicLow", "GraphicMedium", "GraphicHigh"}) {
    EXPECT_EQ(Interactable(name), std::string(name) != c.disabled) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MenuQualityTest,
    ::testing::Values(QualityCase{std::nullopt, 5, "GraphicHigh", 2},
                      QualityCase{0, 3, "GraphicLow", 0}, QualityCase{1, 4, "GraphicMedium", 1},
                      QualityCase{2, 5, "GraphicHigh", 2}, QualityCase{9, 5, "GraphicHigh", 9}),
    [](const auto& p) {
      return p.param.saved ? "Saved" + std::to_string(*p.param.saved) : std::string("Fresh");
    });

TEST_F(MenuTest, ChoosingQualityInTheSettingsSavesItAndLastsIntoTheNextMenuStart) {
  LoadMenu();
  ASSERT_TRUE(Click("SettingsButton"));
  EXPECT_TRUE(Shown("Settings"));
  ASSERT_TRUE(Click("GraphicLow"));
  EXPECT_EQ(world.app().qualityLevel, 3);
  EXPECT_EQ(Pref("GraphicVal"), 0);
  EXPECT_FALSE(Interactable("GraphicLow"));
  EXPECT_TRUE(Interactable("GraphicMedium"));
  EXPECT_TRUE(Interactable("GraphicHigh"));
  EXPECT_FALSE(Click("GraphicLow"));  // the chosen one takes no click
  LoadMenu();
  EXPECT_EQ(world.app().qualityLevel, 3);
}

struct SwitchCase {
  int soundVal;
  int musicVal;
  float sounds;
  float music;
};
// Printed in test names.
void PrintTo(const SwitchCase& c, std::ostream* os) {
  *os << c.soundVal << "/" << c.musicVal;
}

class MenuSoundTest : public MenuTest, public ::testing::WithParamInterface<SwitchCase> {};

// Saved switches hold from the menu's start, before the settings are ever opened.
TEST_P(MenuSoundTest, StartAppliesTheSavedSwitches) {
  const auto& c = GetParam();
  world.prefs().SetInt("SoundVal", c.soundVal);
  world.prefs().SetInt("MusicVal", c.musicVal);
  auto& menu = LoadMenu();
  auto& sm = SoundManager::instance(world);
  EXPECT_EQ(sm.globalSoundsVolume, c.sounds);
  EXPECT_EQ(sm.globalUISoundsVolume, c.sounds);
  EXPECT_EQ(sm.globalMusicVolume, c.music);
  EXPECT_NE(SoundManager::GetMusicAudio(world, menu.mmSound), nullptr);  // the music still runs
}

INSTANTIATE_TEST_SUITE_P(Cases, MenuSoundTest,
                         ::testing::Values(SwitchCase{1, 1, 1, 1}, SwitchCase{0, 0, 0, 0},
                                           SwitchCase{0, 1, 0, 1}, SwitchCase{1, 0, 1, 0},
                                           SwitchCase{7, 3, 1, 1}),
                         [](const auto& p) {
                           return "Sound" + std::to_string(p.param.soundVal) + "Music" +
                                  std::to_string(p.param.musicVal);
                         });

TEST_F(MenuTest, SwitchesTakeEffectAndAreSavedAtOnce) {
  LoadMenu();
  auto& sm = SoundManager::instance(world);
  ASSERT_TRUE(Click("SettingsButton"));
  // The setting in force is the button that cannot be pressed again.
  EXPECT_FALSE(Click("SoundOn"));
  ASSERT_TRUE(Click("SoundOff"));
  EXPECT_EQ(sm.globalSoundsVolume, 0);
  EXPECT_EQ(sm.globalUISoundsVolume, 0);
  EXPECT_EQ(Pref("SoundVal", -1), 0);
  EXPECT_FALSE(Click("SoundOff"));
  ASSERT_TRUE(Click("MusicOff"));
  EXPECT_EQ(sm.globalMusicVolume, 0);
  EXPECT_EQ(Pref("MusicVal", -1), 0);
  ASSERT_TRUE(Click("MusicOn"));
  EXPECT_EQ(sm.globalMusicVolume, 1);
  EXPECT_EQ(Pref("MusicVal", -1), 1);
  EXPECT_EQ(sm.globalSoundsVolume, 0);
  ASSERT_TRUE(Click("CloseSettings"));
  EXPECT_FALSE(Shown("Settings"));
}

// The painter lights the option tagged "Chosen" and quietens those tagged "Choice": the
// setting in force is the one that stands out, and the only one of its row that takes no click.
TEST_F(MenuTest, EachSettingsRowMarksTheChoiceInForce) {
  LoadMenu();
  const std::vector<std::vector<std::string>> rows = {
      {"SoundOn", "SoundOff"},
      {"MusicOn", "MusicOff"},
      {"GraphicLow", "GraphicMedium", "GraphicHigh"}};
  auto chosen = [&] {
    std::vector<std::string> in;
    for (const auto& row : rows) {
      for (const auto& name : row) {
        const bool marked = Obj(name)->CompareTag("Chosen");
        EXPECT_TRUE(marked || Obj(name)->CompareTag("Choice")) << name;
        EXPECT_EQ(Interactable(name), !marked) << name;
        if (marked) in.push_back(name);
      }
    }
    return in;
  };
  struct Press {
    const char* button;
    std::vector<std::string> chosen;
  };
  const std::vector<Press> presses = {
      {"SettingsButton", {"SoundOn", "MusicOn", "GraphicHigh"}},
      {"SoundOff", {"SoundOff", "MusicOn", "GraphicHigh"}},
      {"MusicOff", {"SoundOff", "MusicOff", "GraphicHigh"}},
      {"GraphicLow", {"SoundOff", "MusicOff", "GraphicLow"}},
      {"GraphicMedium", {"SoundOff", "MusicOff", "GraphicMedium"}},
      {"SoundOn", {"SoundOn", "MusicOff", "GraphicMedium"}},
  };
  for (const Press& p : presses) {
    ASSERT_TRUE(Click(p.button)) << p.button;
    EXPECT_EQ(chosen(), p.chosen) << "after " << p.button;
  }
}

TEST_F(MenuTest, CoinDisplayShowsTheSavedBalanceInPlainDigits) {
  world.prefs().SetInt("Total_Coins", 5000);
  LoadMenu();
  EXPECT_EQ(LabelText("CoinsValue"), "5000");
  EXPECT_TRUE(Shown("Coins"));
}

TEST_F(MenuTest, BackFromASubScreenReturnsToTheMainMenu) {
  for (const char* open : {"SettingsButton", "PlayButton", "LevelsButton", "StoreButton"}) {
    auto& menu = LoadMenu();
    ASSERT_TRUE(Click(open)) << open;
    EXPECT_FALSE(menu.isMM) << open;
    ASSERT_TRUE(Click("BackButton")) << open;
    EXPECT_TRUE(menu.isMM) << open;
    EXPECT_FALSE(menu.inLevelSelection) << open;
    EXPECT_TRUE(Shown("MainMenu")) << open;
    for (const char* screen :
         {"Settings", "Showroom", "LevelSelection", "Store", "WatchVideoStore", "ExitPanel"}) {
      EXPECT_FALSE(Shown(screen)) << open << " " << screen;
    }
  }
}

// Out of the video coin store the way back leads through the showroom to the quit question.
TEST_F(MenuTest, BackFromTheVideoStoreLandsInTheShowroomThenTheMenuThenTheQuitQuestion) {
  auto& menu = LoadMenu();
  ASSERT_TRUE(Click("LevelsButton"));
  ASSERT_TRUE(Click("CareerUnlock"));  // no coins for it
  EXPECT_TRUE(Shown("WatchVideoStore"));
  EXPECT_TRUE(menu.isMM);
  EXPECT_TRUE(menu.isstore2MM);

  ASSERT_TRUE(Click("BackButton"));
  EXPECT_TRUE(Shown("Showroom"));
  EXPECT_FALSE(Shown("WatchVideoStore"));
  EXPECT_FALSE(Shown("LevelSelection"));
  EXPECT_FALSE(Shown("MainMenu"));
  EXPECT_FALSE(menu.isMM);
  EXPECT_FALSE(menu.isstore2MM);

  ASSERT_TRUE(Click("BackButton"));
  EXPECT_TRUE(Shown("MainMenu"));
  EXPECT_FALSE(Shown("Showroom"));
  EXPECT_FALSE(Shown("ExitPanel"));

  ASSERT_TRUE(Click("BackButton"));
  EXPECT_TRUE(Shown("ExitPanel"));
  EXPECT_TRUE(Shown("MainMenu"));
  ASSERT_TRUE(Click("ExitNo"));
  EXPECT_FALSE(Shown("ExitPanel"));
  EXPECT_TRUE(Shown("MainMenu"));
  EXPECT_FALSE(world.app().quitRequested);
  ASSERT_TRUE(Click("BackButton"));
  ASSERT_TRUE(Click("ExitYes"));
  EXPECT_TRUE(world.app().quitRequested);
}

TEST_F(MenuTest, TheShowroomsOwnBackLeavesTheMenuFlagSoTheNextBackOnlyShowsTheMenu) {
  auto& menu = LoadMenu();
  ASSERT_TRUE(Click("PlayButton"));
  Frames(1);
  ASSERT_TRUE(Click("ShowroomBack"));
  EXPECT_TRUE(Shown("MainMenu"));
  EXPECT_FALSE(Shown("Showroom"));
  EXPECT_FALSE(menu.isMM);
  ASSERT_TRUE(Click("BackButton"));
  EXPECT_TRUE(menu.isMM);
  EXPECT_FALSE(Shown("ExitPanel"));
}

struct LinkCase {
  const char* button;
  std::string* setting;
  std::string value;
  std::string opened;
};

TEST_F(MenuTest, OutwardLinksOpenTheirSettingsAndNothingWhileTheyAreEmpty) {
  using G = game::GameConstants;
  const std::vector<LinkCase> cases = {
      {"MoreAppsButton", &G::_MoreApps, "https://curbside.example/apps",
       "https://curbside.example/apps"},
      {"MoreGamesButton", &G::_MakerStorePage, "market://search?q=pub:Curbside",
       "market://search?q=pub:Curbside"},
      {"PrivacyButton", &G::_PrivacyPolicy, "https://curbside.example/privacy",
       "https://curbside.example/privacy"},
      {"RateButton", &G::_PackageName, "com.example.curbside",
       std::string(G::kStoreDetailsAddress) + "com.example.curbside"},
  };
  LoadMenu();
  for (const auto& c : cases) {
    world.app().openedAddresses.clear();
    c.setting->clear();
    ASSERT_TRUE(Click(c.button)) << c.button;
    if (c.setting != &G::_PackageName) {
      EXPECT_TRUE(world.app().openedAddresses.empty()) << c.button;
    }
    world.app().openedAddresses.clear();
    *c.setting = c.value;
    ASSERT_TRUE(Click(c.button)) << c.button;
    EXPECT_EQ(world.app().openedAddresses, std::vector<std::string>{c.opened}) << c.button;
  }
}

TEST_F(MenuTest, PlayLevelSavesTheNumberAndLoadsTheGameplayWithoutChangingTheMode) {
  LoadMenu();
  game::GameConstants::currentMode = 3;
  ASSERT_TRUE(Call("MainMenuScript.PlayLevel", 4));
  EXPECT_EQ(Pref("SelectedLevel"), 4);
  EXPECT_EQ(Loader().target(), "_GamePlay");
  EXPECT_EQ(SceneAfterLoad(), "_GamePlay");
  EXPECT_EQ(game::GameConstants::currentMode, 3);
}

TEST_F(MenuTest, StoreStripSlidesInSixStepsAndSwapsItsArrows) {
  LoadMenu();
  ASSERT_TRUE(Click("StoreButton"));
  Frames(1);
  auto* strip = Obj("StoreStrip")->GetComponent<engine::RectTransform>();
  EXPECT_FALSE(Interactable("StoreLeft"));
  ASSERT_TRUE(Click("StoreRight"));
  std::vector<float> xs;
  for (int i = 0; i < 150; ++i) {
    const float before = strip->anchoredPosition.x;
    Frames(1);
    if (strip->anchoredPosition.x != before) xs.push_back(strip->anchoredPosition.x);
  }
  EXPECT_EQ(xs, (std::vector<float>{-300, -600, -900, -1200, -1500}));
  EXPECT_FALSE(Interactable("StoreRight"));
  EXPECT_TRUE(Interactable("StoreLeft"));
  ASSERT_TRUE(Click("StoreLeft"));
  Seconds(2);
  EXPECT_EQ(strip->anchoredPosition.x, 0);
  EXPECT_TRUE(Interactable("StoreRight"));
  EXPECT_FALSE(Interactable("StoreLeft"));
  EXPECT_TRUE(log.Contains(engine::Severity::Info, "Move Right"));
  EXPECT_TRUE(log.Contains(engine::Severity::Info, "Move Left"));
}

TEST_F(MenuTest, LeavingALevelForTheMenuShowsWhatThePlayerEarned) {
  world.LoadScene("_GamePlay");
  Frames(2);
  world.prefs().SetInt("Total_Coins", 1234);
  ASSERT_TRUE(Call("GamePlayScript.Home"));
  EXPECT_EQ(SceneAfterLoad(), "_MainMenu");
  Frames(1);
  EXPECT_EQ(LabelText("CoinsValue"), "1234");
  EXPECT_EQ(world.timeScale(), 1);
}

}  // namespace

/*
 * Runs the menu scene and checks its settings, coin display, Back routes, store links, policy
 * panel and store strip, and the ways into and out of gameplay. Saved values and link settings are
 * mostly put in place before the menu is loaded, because its start applies them. Buttons are then
 * pressed by name, and the outcome is read from the objects shown, the saves, the sound manager
 * and the app's record of opened addresses and quit requests. Back goes by flags such as isMM as
 * well as by what is open, so several tests check the flags next to the screens.
 */
#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "menu_fixture.h"

namespace {

using game::SoundManager;

// No saved value stands for a fresh installation. The value expected afterwards is listed apart
// from the level, since the two use different numbers and an out-of-range save is left as it was.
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
    // Just the button of the setting in force is locked; the other two can be pressed.
    EXPECT_EQ(Interactable(name), std::string(name) != c.disabled) << name;
  }
}

// Saved 0, 1 and 2 give levels 3, 4 and 5. A saved 9 also gives 5 and locks GraphicHigh, yet stays
// saved as 9, while a fresh start saves 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, MenuQualityTest,
    ::testing::Values(QualityCase{std::nullopt, 5, "GraphicHigh", 2},
                      QualityCase{0, 3, "GraphicLow", 0}, QualityCase{1, 4, "GraphicMedium", 1},
                      QualityCase{2, 5, "GraphicHigh", 2}, QualityCase{9, 5, "GraphicHigh", 9}),
    [](const auto& p) {
      // Test names may hold only letters, digits and underscores, so a case reads as Saved0 or
      // Fresh.
      return p.param.saved ? "Saved" + std::to_string(*p.param.saved) : std::string("Fresh");
    });

TEST_F(MenuTest, ChoosingQualityInTheSettingsSavesItAndLastsIntoTheNextMenuStart) {
  LoadMenu();
  ASSERT_TRUE(Click("SettingsButton"));
  EXPECT_TRUE(Shown("Settings"));
  ASSERT_TRUE(Click("GraphicLow"));
  EXPECT_EQ(world.app().qualityLevel, 3);
  // The save counts the choices from 0 for low, while the engine's level for the same choice is 3.
  EXPECT_EQ(Pref("GraphicVal"), 0);
  EXPECT_FALSE(Interactable("GraphicLow"));
  EXPECT_TRUE(Interactable("GraphicMedium"));
  EXPECT_TRUE(Interactable("GraphicHigh"));
  EXPECT_FALSE(Click("GraphicLow"));  // the chosen one takes no click
  // A start with nothing saved would set level 5, so 3 here shows that the saved 0 was applied.
  LoadMenu();
  EXPECT_EQ(world.app().qualityLevel, 3);
}

// The two saved switches and the volumes they should give. One number covers both the game sounds
// and the UI sounds, which follow the same switch.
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
  // Checked in the muted cases too: a saved 0 takes the volume down but must not stop the track.
  EXPECT_NE(SoundManager::GetMusicAudio(world, menu.mmSound), nullptr);  // the music still runs
}

// The mixed pairs show that the switches work apart from each other, and 7 with 3 shows that a
// value other than 0 counts as on, at volume 1 and not 7.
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
  // Turning the music off and on again must leave the sounds muted.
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
  // Gathers the marked buttons in row order, and on the way checks that each button has one of the
  // two tags and that the tag agrees with whether it can be pressed. Comparing the result with a
  // full list is what catches two marks in one row, or none.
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
  // The presses build on one another in one loaded menu, so each line after the first differs from
  // the one before in a single row. The first press only opens the settings and shows the state of
  // a fresh installation.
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
  // No thousands separator: 5000, not 5,000.
  EXPECT_EQ(LabelText("CoinsValue"), "5000");
  EXPECT_TRUE(Shown("Coins"));
}

TEST_F(MenuTest, BackFromASubScreenReturnsToTheMainMenu) {
  for (const char* open : {"SettingsButton", "PlayButton", "LevelsButton", "StoreButton"}) {
    // Each screen starts from a newly loaded menu, so flags left by the one before cannot affect
    // it.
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
  // Both flags are set while the video store is up. On the main menu isMM makes Back ask about
  // leaving, but here the next press opens the showroom instead and clears both flags.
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

  // Back on the menu itself opens the question over it, which is why MainMenu still counts as
  // shown.
  ASSERT_TRUE(Click("BackButton"));
  EXPECT_TRUE(Shown("ExitPanel"));
  EXPECT_TRUE(Shown("MainMenu"));
  ASSERT_TRUE(Click("ExitNo"));
  EXPECT_FALSE(Shown("ExitPanel"));
  EXPECT_TRUE(Shown("MainMenu"));
  EXPECT_FALSE(world.app().quitRequested);
  // The question must come up again after a No, and only ExitYes sets the quit request.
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
  // Back goes by this flag and not by what is shown: the menu is already visible, yet the next
  // press only sets isMM and does not bring up the quit question.
  EXPECT_FALSE(menu.isMM);
  ASSERT_TRUE(Click("BackButton"));
  EXPECT_TRUE(menu.isMM);
  EXPECT_FALSE(Shown("ExitPanel"));
}

// The phone's back key, which SDL reports as Escape, goes back as the on-screen Back does, but
// first closes whatever stands over the screen.
TEST_F(MenuTest, BackKeyClosesWhatIsOnTopElseGoesBackAndOnTheMenuAsksToQuit) {
  auto& menu = LoadMenu();
  // Sends the key itself instead of clicking BackButton, and lets two frames pass before the
  // result is read.
  auto back = [this] {
    keys.Tap(engine::Key::Escape);
    Frames(2);
  };
  back();
  EXPECT_TRUE(Shown("ExitPanel"));
  // While the question is open the key means No: it closes the panel without a quit request.
  back();
  EXPECT_FALSE(Shown("ExitPanel"));
  EXPECT_TRUE(Shown("MainMenu"));
  EXPECT_FALSE(world.app().quitRequested);

  ASSERT_TRUE(Click("SettingsButton"));
  back();
  EXPECT_FALSE(Shown("Settings"));
  EXPECT_TRUE(menu.isMM);
  EXPECT_FALSE(Shown("ExitPanel"));

  ASSERT_TRUE(Click("PlayButton"));
  Frames(1);
  ASSERT_TRUE(Click("NextButton"));
  Seconds(1);                            // the stage turns to the next vehicle
  ASSERT_TRUE(Click("PurchaseButton"));  // no coins
  ASSERT_TRUE(Shown("PurchasePanel"));
  // Two layers take two presses: the first closes the purchase panel and keeps the showroom, the
  // second leaves the showroom.
  back();
  EXPECT_FALSE(Shown("PurchasePanel"));
  EXPECT_TRUE(Shown("Showroom"));
  back();
  EXPECT_FALSE(Shown("Showroom"));
  EXPECT_TRUE(Shown("MainMenu"));

  ASSERT_TRUE(Click("PrivacyButton"));
  ASSERT_TRUE(Shown("PolicyPanel"));
  // One press must do one thing. If closing the policy also counted as Back on the menu, ExitPanel
  // would now be open.
  back();
  EXPECT_FALSE(Shown("PolicyPanel"));
  EXPECT_FALSE(Shown("ExitPanel"));
  EXPECT_TRUE(Shown("MainMenu"));
  EXPECT_FALSE(world.app().quitRequested);
}

using Assignments = std::vector<std::pair<std::string, std::string>>;

// The menu as a run with these --setting values builds it.
class MenuLinkTest : public MenuTest {
 protected:
  // The order matters: the values are set, handed to GameConstants and only then is the menu
  // loaded, since the load is what builds the buttons from them.
  game::MainMenuScript& LoadMenuWith(const Assignments& settings) {
    for (const auto& [name, value] : settings) {
      EXPECT_TRUE(world.settings().Set(name, value)) << name;
    }
    game::GameConstants::TakeSettings(world);
    return LoadMenu();
  }
  engine::Rect RectOf(const std::string& name) { return engine::CanvasRectOf(*Obj(name)); }
};

// The settings to run with, the button to press and the exact address it should open. An empty
// list of settings leaves the defaults.
struct LinkCase {
  const char* name;
  Assignments settings;
  const char* button;
  std::string opened;
};
// Printed in test names.
void PrintTo(const LinkCase& c, std::ostream* os) {
  *os << c.name;
}

class MenuLinkOpenTest : public MenuLinkTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(MenuLinkOpenTest, TheButtonOpensItsStorePageAndSaysSo) {
  const auto& c = GetParam();
  LoadMenuWith(c.settings);
  ASSERT_TRUE(Click(c.button));
  // Compares the whole list, so a second address opened by the same press would fail as well.
  EXPECT_EQ(world.app().openedAddresses, std::vector<std::string>{c.opened});
  EXPECT_TRUE(log.Contains(engine::Severity::Info, "opening " + c.opened));
  EXPECT_EQ(log.ErrorCount(), 0);
}

// The first three cases use the defaults and the others override one setting each. In a maker's
// name a space becomes %20, an ampersand %26, an equals sign %3D and a hash %23, so the name stays
// a single value. An address given outright is opened as it stands, without encoding.
INSTANTIATE_TEST_SUITE_P(
    Cases, MenuLinkOpenTest,
    ::testing::Values(
        LinkCase{"RateUs",
                 {},
                 "RateButton",
                 "https://play.google.com/store/apps/details?id=com.curbside.game"},
        LinkCase{"MoreApps",
                 {},
                 "MoreAppsButton",
                 "https://play.google.com/store/search?q=pub:Curbside&c=apps"},
        LinkCase{"OurGames",
                 {},
                 "MoreGamesButton",
                 "https://play.google.com/store/apps/developer?id=Curbside"},
        LinkCase{"RateUsOfAnotherPackage",
                 {{"app_id", "com.example.kerb_side"}},
                 "RateButton",
                 "https://play.google.com/store/apps/details?id=com.example.kerb_side"},
        // The maker's name is a query value: nothing in it can add keys or end the address.
        LinkCase{"OurGamesOfAMakerNeedingEncoding",
                 {{"maker_name", "Kerb & Co=1#x"}},
                 "MoreGamesButton",
                 "https://play.google.com/store/apps/developer?id=Kerb%20%26%20Co%3D1%23x"},
        LinkCase{"MoreAppsOfAMakerNeedingEncoding",
                 {{"maker_name", "Kerb & Co"}},
                 "MoreAppsButton",
                 "https://play.google.com/store/search?q=pub:Kerb%20%26%20Co&c=apps"},
        LinkCase{"MoreAppsAtAGivenAddress",
                 {{"more_apps_address", "market://search?q=pub:Kerb"}},
                 "MoreAppsButton",
                 "market://search?q=pub:Kerb"},
        LinkCase{"PrivacyAtAGivenAddress",
                 {{"privacy_policy_address", "https://curbside.example/privacy"}},
                 "PrivacyButton",
                 "https://curbside.example/privacy"}),
    [](const auto& p) { return std::string(p.param.name); });

// The settings and the buttons that should be gone because of them. An empty hidden list expects
// the full column.
struct HiddenCase {
  const char* name;
  Assignments settings;
  std::vector<std::string> hidden;
};
// Printed in test names.
void PrintTo(const HiddenCase& c, std::ostream* os) {
  *os << c.name;
}

class MenuLinkHiddenTest : public MenuLinkTest, public ::testing::WithParamInterface<HiddenCase> {};

// A link with no address is not offered at all, and the column closes up behind it.
TEST_P(MenuLinkHiddenTest, AButtonWithNoAddressIsHidden) {
  const auto& c = GetParam();
  LoadMenuWith(c.settings);
  const std::vector<std::string> column = {"SettingsButton", "RateButton", "MoreAppsButton",
                                           "MoreGamesButton", "PrivacyButton"};
  // SettingsButton and RateButton are hidden in none of the cases, so the gap between them gives
  // the spacing of the whole column.
  const float step = RectOf("RateButton").center().y - RectOf("SettingsButton").center().y;
  ASSERT_GT(step, 0);
  float y = RectOf("SettingsButton").center().y;
  for (const auto& name : column) {
    const bool hidden = std::find(c.hidden.begin(), c.hidden.end(), name) != c.hidden.end();
    EXPECT_EQ(Shown(name), !hidden) << name;
    // A hidden button does not move y on, so the next one shown must sit in its slot. Without a
    // maker's name, MoreAppsButton and MoreGamesButton are skipped and PrivacyButton is expected
    // two steps from SettingsButton instead of four.
    if (hidden) continue;
    EXPECT_FLOAT_EQ(RectOf(name).center().y, y) << name;
    y += step;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MenuLinkHiddenTest,
    ::testing::Values(
        HiddenCase{"Defaults", {}, {}},
        // Both store pages are formed from the maker's name.
        HiddenCase{"NoMakerName", {{"maker_name", ""}}, {"MoreAppsButton", "MoreGamesButton"}},
        HiddenCase{"NoMoreAppsAddress", {{"more_apps_address", ""}}, {"MoreAppsButton"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(MenuLinkTest, PrivacyWithNoAddressShowsTheShippedPolicyInAScrollingPanel) {
  auto& menu = LoadMenu();
  ASSERT_TRUE(Click("PrivacyButton"));
  EXPECT_TRUE(world.app().openedAddresses.empty());
  ASSERT_TRUE(Shown("PolicyPanel"));
  auto* panel = menu.policyPanel.get();
  ASSERT_NE(panel, nullptr);
  const auto& lines = panel->lines();
  // One label shows one line, so the number of labels is the number of lines seen at once.
  const int window = static_cast<int>(panel->lineLabels.size());
  ASSERT_GT(static_cast<int>(lines.size()), 2 * window);  // more than a window: it must scroll
  EXPECT_EQ(LabelText("PolicyLine0"), "What this covers");
  EXPECT_FALSE(Interactable("PolicyUp"));
  EXPECT_TRUE(Interactable("PolicyDown"));
  // Nothing on the screen beneath takes a click while the policy is up.
  const auto settings = RectOf("SettingsButton").center();
  // Asks what a click at the centre of SettingsButton would land on: it must be the blocker and
  // not the button under it.
  auto* hit = engine::UiEvents::HitTest(world, settings);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->gameObject().name(), "PolicyBlocker");

  ASSERT_TRUE(Click("PolicyDown"));
  EXPECT_EQ(panel->firstLine(), window - 1);
  EXPECT_EQ(LabelText("PolicyLine0"), lines[static_cast<size_t>(window - 1)].text);
  EXPECT_TRUE(Interactable("PolicyUp"));
  // The arrow keys move by a single line, so Up and then Down end where the page press left off.
  keys.Tap(engine::Key::Up);
  Frames(1);
  EXPECT_EQ(panel->firstLine(), window - 2);
  keys.Tap(engine::Key::Down);
  Frames(2);
  EXPECT_EQ(panel->firstLine(), window - 1);
  // Click returns false once PolicyDown is locked at the end, and that ends the loop. With 25
  // lines and 10 labels the pages start at 0, 9 and 15, because a start at 18 would leave blank
  // slots.
  while (Click("PolicyDown")) {
  }
  // The last window ends on the last line, with no blank slots after it.
  EXPECT_EQ(panel->firstLine(), static_cast<int>(lines.size()) - window);
  EXPECT_EQ(LabelText("PolicyLine" + std::to_string(window - 1)), lines.back().text);
  EXPECT_TRUE(Interactable("PolicyUp"));

  ASSERT_TRUE(Click("PolicyClose"));
  EXPECT_FALSE(Shown("PolicyPanel"));
  EXPECT_TRUE(Shown("MainMenu"));
  // Opened again, it starts from the top.
  ASSERT_TRUE(Click("PrivacyButton"));
  EXPECT_EQ(LabelText("PolicyLine0"), "What this covers");
}

TEST_F(MenuTest, PlayLevelSavesTheNumberAndLoadsTheGameplayWithoutChangingTheMode) {
  LoadMenu();
  // Set after the menu has loaded, and different from the level of 4, so a handler that wrote the
  // level or a mode of its own here would be noticed.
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
  // Keeps just the frames in which the strip moved, so the list shows the size of the steps and
  // not their timing: five moves of 300 that end at -1500. The 150 frames only have to outlast the
  // slide.
  for (int i = 0; i < 150; ++i) {
    const float before = strip->anchoredPosition.x;
    Frames(1);
    if (strip->anchoredPosition.x != before) xs.push_back(strip->anchoredPosition.x);
  }
  EXPECT_EQ(xs, (std::vector<float>{-300, -600, -900, -1200, -1500}));
  EXPECT_FALSE(Interactable("StoreRight"));
  EXPECT_TRUE(Interactable("StoreLeft"));
  // The way back is checked at its end only: the strip is at 0 and the arrows have swapped again.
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
  // Written while the level is already running, so the label is right only if the menu reads the
  // balance when it comes up.
  world.prefs().SetInt("Total_Coins", 1234);
  ASSERT_TRUE(Call("GamePlayScript.Home"));
  EXPECT_EQ(SceneAfterLoad(), "_MainMenu");
  Frames(1);
  EXPECT_EQ(LabelText("CoinsValue"), "1234");
  // Time must run at its normal rate in the menu after a level is left.
  EXPECT_EQ(world.timeScale(), 1);
}

}  // namespace

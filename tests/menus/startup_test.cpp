/*
 * Follows a launch from the consent question to the menu, then checks the loading scenes by
 * themselves. The saved string PPAccepted decides whether the question or the timed switch to the
 * menu comes up, so tests that need an earlier answer write it before Launch(). The timed switch
 * goes through the loading scene, which SceneAfterLoad() steps to its end. The wrapping cases call
 * the policy panel's text function directly and need no world.
 */
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "menu_fixture.h"
#include "menus/policy_panel.h"
#include "platform/input_script.h"

namespace {

class StartupTest : public MenuTest {
 protected:
  void Launch() { world.LoadScene(scenes::kFirstScene); }
  // Steps single frames until the scene's name changes and measures in unscaled time, which a
  // changed time scale does not bend. It gives up after 1000 frames, about 16.7 s, so a scene that
  // never changes returns a time far beyond the expected wait.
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
  // The default "absent" shows that nothing has been saved, which reading an empty string could
  // not.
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
  // Launching must leave the stored answer as it was, even one such as "no" that merely passes for
  // consent.
  EXPECT_EQ(world.prefs().GetString("PPAccepted"), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Accepted, LaterLaunchTest, ::testing::Values("Yes", "no", "NO", ""));

TEST_F(StartupTest, ReadPolicyShowsTheShippedPolicyUntilAPolicyAddressIsSet) {
  Launch();
  ASSERT_TRUE(Click("PolicyLink"));
  EXPECT_TRUE(world.app().openedAddresses.empty());
  ASSERT_TRUE(Shown("PolicyPanel"));
  EXPECT_EQ(LabelText("PolicyLine0"), "What this covers");
  EXPECT_EQ(log.ErrorCount(), 0);  // the text was there to read
  // Accept, beneath the policy, takes no click while it is up.
  auto* hit = engine::UiEvents::HitTest(world, engine::CanvasRectOf(*Obj("AcceptButton")).center());
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->gameObject().name(), "PolicyBlocker");
  ASSERT_TRUE(Click("PolicyClose"));
  EXPECT_FALSE(Shown("PolicyPanel"));
  EXPECT_TRUE(Shown("PrivacyPolicyPanel"));  // reading the policy is not consent
  EXPECT_EQ(world.prefs().GetString("PPAccepted", "absent"), "absent");

  ASSERT_TRUE(world.settings().Set("privacy_policy_address", "https://curbside.example/privacy"));
  // The links are read from GameConstants, which holds them outside the world, so a changed
  // setting has to be handed over. TearDown hands over the defaults again, which keeps this
  // address out of later tests.
  game::GameConstants::TakeSettings(world);
  ASSERT_TRUE(Click("PolicyLink"));
  // Comparing the whole list also shows that the address was opened just once.
  EXPECT_EQ(world.app().openedAddresses,
            std::vector<std::string>{"https://curbside.example/privacy"});
  EXPECT_FALSE(Shown("PolicyPanel"));
  EXPECT_TRUE(Shown("PrivacyPolicyPanel"));
}

// The question must be answered: Back closes the policy, and otherwise neither accepts nor
// leaves.
TEST_F(StartupTest, BackClosesThePolicyAndOtherwiseLeavesTheQuestionStanding) {
  Launch();
  // Tap() only queues the key. The first frame presses it and the second releases it, so two
  // frames make one full press and leave the key up for the next.
  auto back = [this] {
    keys.Tap(engine::Key::Escape);
    Frames(2);
  };
  back();
  EXPECT_TRUE(Shown("PrivacyPolicyPanel"));
  ASSERT_TRUE(Click("PolicyLink"));
  ASSERT_TRUE(Shown("PolicyPanel"));
  back();
  EXPECT_FALSE(Shown("PolicyPanel"));
  EXPECT_TRUE(Shown("PrivacyPolicyPanel"));
  back();
  Seconds(5);
  EXPECT_EQ(world.activeSceneName(), scenes::kFirstScene);
  EXPECT_TRUE(Shown("PrivacyPolicyPanel"));
  EXPECT_FALSE(Shown("SwitchScene"));
  EXPECT_FALSE(world.app().quitRequested);
  EXPECT_EQ(world.prefs().GetString("PPAccepted", "absent"), "absent");
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits
// only.
struct WrapCase {
  const char* name;
  std::string text;
  int columns;
  std::vector<std::pair<std::string, bool>> lines;  // text, heading
};
// Printed in test names.
void PrintTo(const WrapCase& c, std::ostream* os) {
  *os << c.name;
}

class PolicyWrapTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(PolicyWrapTest, ParagraphsBreakBetweenWordsWithinTheColumns) {
  const auto& c = GetParam();
  std::vector<std::pair<std::string, bool>> got;
  for (const auto& line : game::PolicyPanel::Wrap(c.text, c.columns)) {
    got.emplace_back(line.text, line.heading);
  }
  EXPECT_EQ(got, c.lines);
}

// In BetweenWords, "the quick" takes 9 of 10 columns and "brown" no longer fits. The cut word
// gives "abcde" and "fghij", and its remaining "kl" shares a line with "xy", filling all 5
// columns. A blank line between paragraphs becomes one empty line without the heading mark, while
// those at the end add nothing. The accented case is 9 characters but 11 bytes in UTF-8, so
// counting bytes would break it in two.
INSTANTIATE_TEST_SUITE_P(
    Cases, PolicyWrapTest,
    ::testing::Values(
        WrapCase{"BetweenWords",
                 "the quick brown fox jumps",
                 10,
                 {{"the quick", false}, {"brown fox", false}, {"jumps", false}}},
        WrapCase{"ExactFit", "abcde fghij", 5, {{"abcde", false}, {"fghij", false}}},
        WrapCase{"AWordLongerThanALineIsCut",
                 "abcdefghijkl xy",
                 5,
                 {{"abcde", false}, {"fghij", false}, {"kl xy", false}}},
        WrapCase{"HeadingsAndGaps",
                 "# Title\nBody text\n\n# Next one\n",
                 20,
                 {{"Title", true}, {"Body text", false}, {"", false}, {"Next one", true}}},
        WrapCase{"CharactersNotBytes", "caf\u00e9 caf\u00e9", 9, {{"caf\u00e9 caf\u00e9", false}}},
        WrapCase{"SpacesCollapseAndEndsAreTrimmed", "  a   b\r\n\r\n\n", 10, {{"a b", false}}}),
    [](const auto& p) { return std::string(p.param.name); });

// A scripted run from a fresh installation into free ride, as `--input` plays one.
TEST_F(StartupTest, AnInputScriptTakesAFreshInstallationIntoALevel) {
  // The times are seconds from launch. Consent at 0.2 leaves 2.8 s for the wait and the menu's
  // loading, and the four seconds stepped below leave 0.8 s for the level to load.
  engine::InputScriptPlayer player(
      engine::InputScript::Parse("0.2 button AcceptButton\n"
                                 "3.0 call MainMenuScript.PlayLevelSelection\n"
                                 "3.2 call LevelSelectionHandler.FreeModeClicked\n"));
  world.AddSystem(&player);
  Launch();
  Seconds(4);
  // The player is local to this test and the world outlives it, so it must be taken out before it
  // goes.
  world.RemoveSystem(&player);
  EXPECT_TRUE(player.finished());
  EXPECT_EQ(log.ErrorCount(), 0);
  EXPECT_EQ(world.activeSceneName(), "_GamePlay");
  EXPECT_EQ(world.prefs().GetString("PPAccepted"), "Yes");
  EXPECT_TRUE(log.Contains(engine::Severity::Info, "FreeModeScene Load"));
}

class LoadingTest : public MenuTest {
 protected:
  // Gives -1 when the bar or its slider is missing, a value outside the loader's 0 to 100.
  float Bar() {
    auto* bar = Obj("ProgressBar");
    auto* slider = bar != nullptr ? bar->GetComponent<engine::Slider>() : nullptr;
    return slider != nullptr ? slider->value() : -1.0f;
  }
  // The bar's value on each frame the loading scene is up.
  std::vector<float> WatchLoad() {
    std::vector<float> seen;
    // The scene is checked after the frame and before the bar is read, so the frame that puts up
    // the target adds no value. The limit of 200 ends the watch if the load never finishes.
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
  // The second round is the one that matters most: it starts with the loader still at 100 from the
  // first.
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
  // The prompt belongs to the loading scene, so the pointer is used only while that scene is up.
  // It is hidden by disabling the text, so the object can be found before the prompt shows.
  auto* prompt = Obj("PressToContinue")->GetComponent<engine::Text>();
  Frames(1);
  EXPECT_FALSE(prompt->enabled());
  keys.Tap();  // too early: nothing happens
  Frames(2);
  EXPECT_FALSE(prompt->enabled());
  // A second is enough to finish the load, yet the scene must stay: the early key press may not be
  // remembered and let it through.
  Frames(60);
  EXPECT_EQ(Loader().progress(), 100);
  EXPECT_TRUE(prompt->enabled());
  EXPECT_EQ(world.activeSceneName(), "LoadScreenPressToContinue");
  keys.Tap();
  Frames(2);
  EXPECT_EQ(world.activeSceneName(), "BigScene");
}

}  // namespace

// Adverts in the game's scenes: consent first, the placements on their panels, the gameplay
// banner clear of the controls, and the two advert test scenes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ads/ads_caller.h"
#include "ads/ads_fixture.h"
#include "ads/check_internet_connectivity.h"
#include "game/game_constants.h"
#include "game/gameplay_script.h"
#include "platform/scene_loader.h"
#include "platform/ui.h"
#include "scenes/scenes.h"

namespace {

using game::AdLocation;
using game::CheckInternetConnectivity;

// Runs `once` in its next Update.
class DuringFrame final : public engine::Component {
 public:
  std::function<void()> once;

 protected:
  void Update() override {
    // The member is emptied before the call, so the function runs one time and may set a new one
    // for a later frame.
    if (once) std::exchange(once, nullptr)();
  }
};

class AdScenesTest : public ads_testing::AdsFixture {
 protected:
  AdScenesTest() { scenes::RegisterGame(world); }
  // The mode is static and outlives the world, so it is put back for the tests that follow.
  ~AdScenesTest() override { game::GameConstants::currentMode = 1; }

  engine::GameObject* Obj(const std::string& name) { return world.FindIncludingInactive(name); }
  // Tells whether the object is really visible, parents included. A missing object fails the test
  // as well as reading false, so a misspelt name can't pass for a hidden panel.
  bool Shown(const std::string& name) {
    auto* o = Obj(name);
    EXPECT_NE(o, nullptr) << name;
    return o != nullptr && o->activeInHierarchy();
  }
  // Presses the button component directly, with no hit test, so it doesn't notice something lying
  // on top. A failed ASSERT leaves this helper but not the test that called it.
  void Click(const std::string& name) {
    auto* o = Obj(name);
    ASSERT_NE(o, nullptr) << name;
    ASSERT_TRUE(o->GetComponent<engine::Button>()->Click()) << name;
  }
  // The scene's internet check, answering every ping at once in `milliseconds`.
  void AnswerPingsIn(int milliseconds) {
    // The check comes with the scene, so this is called after a load, and again after the next
    // one.
    auto* check = CheckInternetConnectivity::_instance.get();
    ASSERT_NE(check, nullptr);
    check->pingTarget = "127.0.0.1";
    check->sendPing = [this, milliseconds](engine::World&, std::string_view) {
      pings.emplace_back();
      auto ping = ads_testing::ScriptedPing(pings.back());
      // Finished before it is handed over, so the check never has to wait for its answer.
      ads_testing::Finish(*pings.back(), milliseconds);
      return ping;
    };
  }
  void LoadThroughLoader() {
    // Gives up after 120 frames, so a load that hangs fails the caller's scene check instead of
    // blocking the run.
    for (int i = 0; i < 120 && (world.activeSceneName() == "LoadScreen" ||
                                engine::SceneLoader::Get(world).isLoading());
         ++i) {
      Frames(1);
    }
  }
  game::GamePlayScript& LoadGamePlay(int mode) {
    // Set before the load, so that the scene is built and started in this mode.
    game::GameConstants::currentMode = mode;
    world.LoadScene("_GamePlay");
    Frames(1);
    AnswerPingsIn(30);
    return *game::GamePlayScript::_instance.get();
  }
};

TEST_F(AdScenesTest, NoAdvertStartsBeforeThePolicyIsAccepted) {
  world.LoadScene(scenes::kFirstScene);
  Frames(30);
  EXPECT_FALSE(game::DisplayAds::started());
  EXPECT_TRUE(display->calls().empty());
  EXPECT_TRUE(video->calls().empty());

  Click("AcceptButton");
  Frames(3);
  EXPECT_TRUE(game::DisplayAds::started());
  // Initialize has to be the very first call: nothing may reach the display network ahead of it.
  EXPECT_EQ(display->calls().front(), "Initialize com.curbside.game");

  // On to the menu: the configuration goes with it and is not made again.
  Frames(scenes::kConsentToMenuSeconds * 60 + 5);
  LoadThroughLoader();
  ASSERT_EQ(world.activeSceneName(), "_MainMenu");
  EXPECT_TRUE(game::DisplayAds::started());
  EXPECT_EQ(Count(display->calls(), "Initialize com.curbside.game"), 1);
}

TEST_F(AdScenesTest, AReturningPlayerHasAdvertsFromTheStart) {
  // The stored answer stands in for the click on AcceptButton.
  world.prefs().SetString("PPAccepted", "Yes");
  world.LoadScene(scenes::kFirstScene);
  Frames(3);
  EXPECT_TRUE(game::DisplayAds::started());
}

// Panels are looked up with inactive ones included, since most of them are hidden when their scene
// opens.
TEST_F(AdScenesTest, EveryPlacementPanelCarriesItsCallerBesideOneInternetCheck) {
  struct Case {
    const char* scene;
    std::vector<std::pair<const char*, AdLocation>> panels;
  };
  const Case cases[] = {
      {"_MainMenu",
       {{"MainMenu", AdLocation::MainMenu}, {"LevelSelection", AdLocation::Selection}}},
      {"_GamePlay",
       {{"pauseScreen", AdLocation::Pause},
        {"levelfailScreen", AdLocation::GameEnd},
        {"levelcompleteScreen", AdLocation::GameEnd}}},
      {"AdsTest",
       {{"MainMenuPannel", AdLocation::MainMenu}, {"selectionPannel", AdLocation::Selection}}},
      {"GamePlay",
       {{"pasuePannel", AdLocation::Pause},
        {"gameOverPannel", AdLocation::GameEnd},
        {"gameSuccessPannel", AdLocation::GameEnd}}},
  };
  for (const Case& c : cases) {
    world.LoadScene(c.scene);
    Frames(1);
    int checks = 0;
    int callers = 0;
    // Looks at root objects alone, so a check placed on a child would be missed and the count
    // would fall short of 1.
    for (auto* root : world.rootObjects()) {
      checks += root->GetComponent<CheckInternetConnectivity>() != nullptr ? 1 : 0;
    }
    for (const auto& [name, location] : c.panels) {
      auto* panel = Obj(name);
      ASSERT_NE(panel, nullptr) << name;
      auto* caller = panel->GetComponent<game::AdsCaller>();
      ASSERT_NE(caller, nullptr) << c.scene << " " << name;
      EXPECT_EQ(caller->adLocation, location) << name;
      ++callers;
    }
    EXPECT_EQ(checks, 1) << c.scene;
    EXPECT_EQ(callers, static_cast<int>(c.panels.size()));
  }
}

TEST_F(AdScenesTest, TheGameplayBannerSitsAtTheTopClearOfTheControlsTheTimerAndTheCoins) {
  world.settings().Set("ad_server", "http://127.0.0.1:8765/");
  StartAds();
  LoadGamePlay(3);
  // The banner is the last call but one, as one more call follows its creation.
  EXPECT_EQ(display->calls()[display->calls().size() - 2],
            "CreateBanner curbside-banner Banner Top");

  // Where the display network puts a standard banner at the top of a 1280 x 720 screen.
  const engine::AdPixels size = engine::AdSizePixels(engine::AdSize::Banner, 1280);
  // Centred across the canvas: a banner 320 wide would run from 480 to 800.
  const float left = (1280.0f - static_cast<float>(size.width)) / 2;
  const engine::Rect banner{{left, 0}, {left + static_cast<float>(size.width), size.height}};
  for (const char* name :
       {"TimerPanel", "Coins", "XP", "CoinsAmount", "XPGain", "XPLoss", "PauseButton", "citymap",
        "Left", "Right", "Brake", "Throttle", "Nitro", "ParkingGauge"}) {
    auto* o = Obj(name);
    ASSERT_NE(o, nullptr) << name;
    const engine::Rect r = engine::CanvasRectOf(*o);
    // Apart when one rectangle ends before the other begins on either axis. Touching edges pass: a
    // control whose top is exactly at the banner's bottom is clear of it.
    const bool apart = r.max.x <= banner.min.x || r.min.x >= banner.max.x ||
                       r.max.y <= banner.min.y || r.min.y >= banner.max.y;
    EXPECT_TRUE(apart) << name << " under the banner: " << r.min.x << "," << r.min.y << " "
                       << r.max.x << "," << r.max.y;
  }
}

TEST_F(AdScenesTest, TheEndOfALevelShowsALoadedInterstitialAndAPausedGameAVideo) {
  StartAds();
  LoadInterstitial();
  auto& c = LoadGamePlay(3);
  // Both kinds of advert are now ready, so the pause has a real choice to make and must take the
  // video.
  video->SetReady("", true);
  c.Pause();
  Frames(2);
  EXPECT_EQ(VideoShows(), 1);
  video->Finish();
  c.Resume();

  // The pause took the video; the loaded interstitial waits for the level's end.
  video->SetReady("", false);
  c.LevelComplete();
  // 150 frames are 2.5 s, time for the end screen to come up after the level is completed.
  Frames(150);
  ASSERT_TRUE(Shown("levelcompleteScreen"));
  EXPECT_EQ(Shows(kInterstitial), 1);
  EXPECT_EQ(world.prefs().GetInt("AdsShow", 0), 1);
}

TEST_F(AdScenesTest, WithoutAnAdServerTheEndScreensHaveNoLoadingOverlay) {
  StartAds();
  LoadGamePlay(3);
  // The lookup finds hidden objects too, so null means the overlay was not built at all.
  EXPECT_EQ(Obj("AdsLoadPannel"), nullptr);

  world.settings().Set("ad_server", "http://127.0.0.1:8765/");
  // The setting takes effect as the scene is built, hence the second load.
  LoadGamePlay(3);
  EXPECT_NE(Obj("AdsLoadPannel"), nullptr);
}

TEST_F(AdScenesTest, TheTestMenuSwitchesItsPanelsAndStartsTheTestGameplay) {
  world.prefs().SetString("PPAccepted", "Yes");
  world.LoadScene("AdsTest");
  Frames(2);
  EXPECT_TRUE(game::DisplayAds::started()) << "tried on its own, it brings the configuration";
  AnswerPingsIn(30);
  EXPECT_TRUE(Shown("MainMenuPannel"));
  EXPECT_FALSE(Shown("selectionPannel"));

  Click("BtnSelection");
  // The panels switch within the click itself, so they are checked before a frame runs; the
  // placement below needs that frame.
  EXPECT_FALSE(Shown("MainMenuPannel"));
  EXPECT_TRUE(Shown("selectionPannel"));
  Frames(1);
  EXPECT_EQ(game::AdsIds::adsCount, 1) << "the selection placement ran";
  Click("BtnMainMenu");
  EXPECT_TRUE(Shown("MainMenuPannel"));
  EXPECT_FALSE(Shown("selectionPannel"));

  Click("BtnGamePlay");
  Frames(1);
  EXPECT_EQ(world.activeSceneName(), "GamePlay");
  EXPECT_TRUE(Shown("gameOn"));
}

TEST_F(AdScenesTest, TheTestGameplayRunsItsPlacementEachTimeAPanelShows) {
  StartAds();
  world.LoadScene("GamePlay");
  Frames(1);
  AnswerPingsIn(30);
  video->SetReady("", true);

  struct Step {
    const char* button;
    const char* shownPanel;  // null: the running view
    int videosShown;         // so far: every placement finds the video ready
  };
  // Pause comes twice, to show that a panel runs its placement on each showing and not just the
  // first. The Back steps keep the count as it was.
  const Step steps[] = {{"btnPause", "pasuePannel", 1},
                        {"pasuePannelBack", nullptr, 1},
                        {"btnPause", "pasuePannel", 2},
                        {"pasuePannelBack", nullptr, 2},
                        {"btnGameOver", "gameOverPannel", 3},
                        {"gameOverPannelBack", nullptr, 3},
                        {"btnGameSuccess", "gameSuccessPannel", 4}};
  for (const Step& s : steps) {
    Click(s.button);
    Frames(1);
    for (const char* panel : {"pasuePannel", "gameOverPannel", "gameSuccessPannel"}) {
      // The null test comes first because a std::string must not be compared with a null pointer.
      // On a Back step it makes false the expected value for all three panels.
      EXPECT_EQ(Shown(panel), s.shownPanel != nullptr && std::string(panel) == s.shownPanel)
          << s.button << ": " << panel;
    }
    EXPECT_EQ(Shown("gameOn"), s.shownPanel == nullptr) << s.button;
    EXPECT_EQ(VideoShows(), s.videosShown) << s.button;
    video->Finish();
  }
  // Four of the seven steps open a panel; going back must not ping.
  EXPECT_EQ(pings.size(), 4u) << "one check each time a panel showed";

  // Pressed within a frame, as a player's click is: the scene changes at its end.
  std::vector<bool> shownAtPress;
  auto& hand = world.CreateObject("Hand").AddComponent<DuringFrame>();
  // Captures locals by reference, which holds because the function runs in the Frames(1) below,
  // while they are still alive.
  hand.once = [&] {
    Click("gameSuccessPannelMainMenu");
    for (const char* panel : {"pasuePannel", "gameOverPannel", "gameSuccessPannel"}) {
      shownAtPress.push_back(Shown(panel));
    }
  };
  Frames(1);
  // Recorded at the press, while the old scene's objects still exist: the panels must be hidden at
  // once, not merely vanish with their scene.
  EXPECT_EQ(shownAtPress, (std::vector<bool>{false, false, false}));
  // The menu is reached by its place in the build order, so moving scenes there would break this
  // button; the next line pins the name.
  EXPECT_EQ(world.activeSceneName(), world.scenes().BuildOrder().at(1));
  EXPECT_EQ(world.activeSceneName(), "_MainMenu");
}

}  // namespace

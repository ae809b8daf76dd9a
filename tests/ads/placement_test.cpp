// The internet check and the placements that wait on it.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "ads/ads_caller.h"
#include "ads/ads_fixture.h"
#include "ads/check_internet_connectivity.h"
#include "ads/display_ads.h"

namespace {

using game::AdLocation;
using game::AdsIds;
using game::CheckInternetConnectivity;

// Each test begins with the ads running and the start-up interstitial requested but not loaded, so
// a test that needs one ready calls LoadInterstitial itself.
class PlacementTest : public ads_testing::AdsFixture {
 protected:
  void SetUp() override { StartAds(); }
  // Answers of the check, in order.
  std::vector<bool> answers;
  CheckInternetConnectivity::Action Record() {
    // Each callback adds one entry, so the size of answers also tells how often a check has
    // answered.
    return [this](bool connected, const engine::Ping&) { answers.push_back(connected); };
  }
};

TEST_F(PlacementTest, OnlyAnAnswerUnder120MillisecondsIsAConnection) {
  struct Case {
    int milliseconds;  // negative: no answer
    bool connected;
  };
  // 119 and 120 sit on either side of the limit, which is itself too slow. -1 is below 120 as a
  // number but has to count as no connection.
  const Case cases[] = {{0, true}, {119, true}, {120, false}, {150, false}, {-1, false}};
  for (const Case& c : cases) {
    answers.clear();
    PingsAnswerIn(c.milliseconds);
    Check().CheckInternetConnection(Record());
    Frames(1);
    ASSERT_EQ(answers.size(), 1u) << c.milliseconds;
    EXPECT_EQ(answers[0], c.connected) << c.milliseconds << " ms";
    // A check left busy would drop the one started by the next row.
    EXPECT_FALSE(Check().busy);
  }
}

TEST_F(PlacementTest, NoPingTargetIsNoConnectionAndSendsNothing) {
  // With an empty target the check answers false without calling sendPing, so the caller still
  // hears back.
  Check().pingTarget.clear();
  Check().CheckInternetConnection(Record());
  Frames(1);
  EXPECT_EQ(answers, (std::vector<bool>{false}));
  EXPECT_TRUE(pings.empty());
}

TEST_F(PlacementTest, AnUnansweredPingTimesOutOnTheGameClock) {
  auto& check = Check();
  check.CheckInternetConnection(Record());
  // The check is still waiting after 59 frames and has given up by the 61st, which puts the limit
  // at about sixty frames of unscaled game time.
  Frames(59);
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(check.busy);
  Frames(2);
  EXPECT_EQ(answers, (std::vector<bool>{false}));
  EXPECT_FALSE(check.busy);
  EXPECT_EQ(check.tempTime, 0);

  // A late answer counts for nothing, and the next check starts from nothing waited.
  ads_testing::Finish(*pings.back(), 5);
  check.CheckInternetConnection(Record());
  // pings.back() is now the ping of the second check; the late 5 ms went to the first one.
  ads_testing::Finish(*pings.back(), 30);
  Frames(1);
  EXPECT_EQ(answers, (std::vector<bool>{false, true}));
}

TEST_F(PlacementTest, ACheckAskedForWhileOneRunsIsDropped) {
  auto& check = Check();
  check.CheckInternetConnection(Record());
  // An optional tells a callback that was never run from one that was run with false.
  std::optional<bool> dropped;
  check.CheckInternetConnection([&](bool c, const engine::Ping&) { dropped = c; });
  ASSERT_EQ(pings.size(), 1u);
  ads_testing::Finish(*pings[0], 20);
  Frames(2);
  EXPECT_EQ(answers, (std::vector<bool>{true}));
  EXPECT_FALSE(dropped.has_value());
}

TEST_F(PlacementTest, TheSceneKeepsItsFirstCheckUntilItIsGone) {
  auto& first = Check();
  auto& second = world.CreateObject("Another").AddComponent<CheckInternetConnectivity>();
  EXPECT_EQ(CheckInternetConnectivity::_instance.get(), &first);
  // Once the first check is gone, the place goes to the next one created. The second check, which
  // already exists, does not move up into it.
  world.DestroyImmediate(first.gameObject());
  auto& third = world.CreateObject("Third").AddComponent<CheckInternetConnectivity>();
  EXPECT_EQ(CheckInternetConnectivity::_instance.get(), &third);
  EXPECT_NE(&second, &third);
}

TEST_F(PlacementTest, TheFirstMainMenuArrivalShowsNothingAndTheSecondAnInterstitial) {
  PingsAnswerIn(30);
  LoadInterstitial();
  auto& menu = Placement(AdLocation::MainMenu);
  Show(menu);
  EXPECT_EQ(Shows(kInterstitial), 0);
  EXPECT_EQ(AdsIds::adsCount, 1);

  // Hiding and showing the same panel runs its placement again. The first run found a count of 0,
  // raised it to 1 and showed nothing; this one finds 1, shows the advert and leaves the count
  // alone.
  menu.SetActive(false);
  Show(menu);
  EXPECT_EQ(Shows(kInterstitial), 1);
  EXPECT_EQ(AdsIds::adsCount, 1);
}

TEST_F(PlacementTest, ASlowPingShowsALoadedInterstitialWhateverThePlacement) {
  // 150 ms is over the limit, so the check reports no connection, and that answer leads straight
  // to the interstitial without the main menu's rule for a first arrival.
  PingsAnswerIn(150);
  LoadInterstitial();
  Show(Placement(AdLocation::MainMenu));
  EXPECT_EQ(Shows(kInterstitial), 1);
  EXPECT_EQ(AdsIds::adsCount, 0) << "the placement rule did not run";
}

TEST_F(PlacementTest, SelectionCountsAndShowsALoadedInterstitial) {
  PingsAnswerIn(30);
  auto& selection = Placement(AdLocation::Selection);
  Show(selection);
  // The count goes up even though there was nothing to show.
  EXPECT_EQ(AdsIds::adsCount, 1);
  EXPECT_EQ(Shows(kInterstitial), 0);
  LoadInterstitial();
  selection.SetActive(false);
  Show(selection);
  EXPECT_EQ(AdsIds::adsCount, 2);
  EXPECT_EQ(Shows(kInterstitial), 1);
}

TEST_F(PlacementTest, PausePrefersAPlainVideoToAnInterstitial) {
  PingsAnswerIn(30);
  LoadInterstitial();
  auto& pause = Placement(AdLocation::Pause);
  video->SetReady("", true);
  Show(pause);
  EXPECT_EQ(video->calls().back(), "Show");
  EXPECT_EQ(Shows(kInterstitial), 0);

  // With the video over and no longer ready, the same placement falls back on the interstitial,
  // and the video count stays at the one earlier show.
  video->Finish();
  video->SetReady("", false);
  pause.SetActive(false);
  Show(pause);
  EXPECT_EQ(VideoShows(), 1);
  EXPECT_EQ(Shows(kInterstitial), 1);
  EXPECT_EQ(AdsIds::adsCount, 0);
}

TEST_F(PlacementTest, TheEndOfALevelTriesEachNetworkInPriorityOrderUntilOneShows) {
  struct Case {
    const char* name;
    std::array<int, 4> priorities;
    bool interstitialLoaded;
    bool videoReady;
    int interstitialShows;
    int videoShows;
    int countAfter;
  };
  // countAfter is the step the sequence stands on: 4 when all four steps found nothing, 0 after an
  // advert has reset it. A priority that names no network stops the run where it is. With {0, 7,
  // 2, 3} step 0 finds no interstitial, the count becomes 1, and the 7 ends the run before the
  // ready video on step 2 is tried.
  const Case cases[] = {
      {"nothing loaded", {0, 1, 2, 3}, false, false, 0, 0, 4},
      {"a video on step 2", {0, 1, 2, 3}, false, true, 0, 1, 0},
      {"an interstitial on step 0", {0, 1, 2, 3}, true, true, 1, 0, 0},
      {"the video first", {2, 0, 1, 3}, true, true, 0, 1, 0},
      {"step 0 names no network", {5, 0, 1, 2}, true, true, 0, 0, 0},
      {"step 1 names no network", {0, 7, 2, 3}, false, true, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdsIds::AdPriority0 = c.priorities[0];
    AdsIds::AdPriority1 = c.priorities[1];
    AdsIds::AdPriority2 = c.priorities[2];
    AdsIds::AdPriority3 = c.priorities[3];
    AdsIds::adsCount = 0;
    world.prefs().SetInt("AdsShow", 0);
    PingsAnswerIn(30);
    // Replaces an interstitial that an earlier row left loaded, so a row that skips
    // LoadInterstitial has none ready.
    game::DisplayAds::RequestInterstitial();
    if (c.interstitialLoaded) LoadInterstitial();
    video->SetReady("", c.videoReady);
    display->ClearCalls();
    video->ClearCalls();

    auto& end = Placement(AdLocation::GameEnd, std::string("End ") + c.name);
    Show(end);
    EXPECT_EQ(Shows(kInterstitial), c.interstitialShows);
    EXPECT_EQ(VideoShows(), c.videoShows);
    EXPECT_EQ(CallerOf(end).count, c.countAfter);
    // The preference and the count are set at the end of a level whether or not an advert was
    // shown.
    EXPECT_EQ(world.prefs().GetInt("AdsShow", 0), 1);
    EXPECT_EQ(AdsIds::adsCount, 1);
    video->Finish();
    world.DestroyImmediate(end);
  }
}

TEST_F(PlacementTest, ASequenceThatRanOutDoesNothingUntilAnAdvertResetsIt) {
  PingsAnswerIn(30);
  auto& end = Placement(AdLocation::GameEnd);
  Show(end);
  auto& caller = CallerOf(end);
  ASSERT_EQ(caller.count, 4);
  // Every display step that found nothing asked for a fresh interstitial.
  EXPECT_EQ(Count(display->calls(), "CreateInterstitial curbside-interstitial"), 1 + 3);

  LoadInterstitial();
  video->SetReady("", true);
  // The count still stands at 4, past the last step, so both ready adverts are passed over.
  caller.AdSequence();
  EXPECT_EQ(Shows(kInterstitial), 0);
  EXPECT_EQ(VideoShows(), 0);

  caller.DisplayInterstitial();
  EXPECT_EQ(Shows(kInterstitial), 1);
  EXPECT_EQ(caller.count, 0);
}

TEST_F(PlacementTest, APlacementWhileAnotherIsCheckingIsDropped) {
  auto& first = Placement(AdLocation::Selection, "First");
  auto& second = Placement(AdLocation::Selection, "Second");
  // The ping is left unfinished, so the check is still busy when the second panel appears.
  Show(first, 1);
  Show(second, 1);
  ASSERT_EQ(pings.size(), 1u);
  ads_testing::Finish(*pings[0], 30);
  Frames(3);
  EXPECT_EQ(AdsIds::adsCount, 1) << "only the first placement ran";
}

TEST_F(PlacementTest, APausedGameKeepsTheCheckOpenUntilThePingGivesUp) {
  // The platform's ping with nobody answering: it ends after ping_cap seconds of real time.
  world.app().pingsUnanswered = true;
  Check().sendPing = engine::StartPing;
  LoadInterstitial();
  auto& pause = Placement(AdLocation::Pause, "Pause");
  auto& selection = Placement(AdLocation::Selection, "Selection");
  // The check's own timeout counts scaled time and hardly moves now, which leaves the real-time
  // cap of the ping to end it.
  world.SetTimeScale(0.00001);
  Show(pause, 60);
  EXPECT_TRUE(Check().busy) << "a second of real time is hardly any game time";
  Show(selection, 30);
  EXPECT_EQ(AdsIds::adsCount, 0);

  // 60 + 30 + 40 makes 130 frames, about 2.17 seconds at sixty frames a second.
  Frames(40);  // past the two-second cap
  EXPECT_FALSE(Check().busy);
  EXPECT_EQ(Shows(kInterstitial), 1) << "no answer: the display network, whatever the placement";
  EXPECT_EQ(AdsIds::adsCount, 0) << "the selection placement was dropped";
}

TEST_F(PlacementTest, WithNoNetworkAPlacementChecksNothingAndShowsNothing) {
  world.app().reachableOverride = false;
  // Pings would answer quickly and an interstitial is loaded, so the unreachable network is what
  // keeps both placements quiet.
  PingsAnswerIn(30);
  LoadInterstitial();
  Show(Placement(AdLocation::MainMenu));
  Show(Placement(AdLocation::GameEnd, "End"));
  EXPECT_TRUE(pings.empty());
  EXPECT_EQ(Shows(kInterstitial), 0);
  EXPECT_EQ(AdsIds::adsCount, 0);
  EXPECT_EQ(world.prefs().GetInt("AdsShow", 0), 0);
}

}  // namespace

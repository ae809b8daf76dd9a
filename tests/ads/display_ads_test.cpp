/*
 * Drives the static banner and interstitial calls against a scripted display network and compares
 * its call log, its visible banner and the lifetimes of its objects with what is expected. Most
 * tests run StartAds first, since calls before the start have no effect. Loads, clicks and closes
 * are raised by hand on the scripted objects, and the ad code handles them on the next frame, so a
 * frame is stepped between cause and check. Destroyed banners and interstitials stay in the
 * network's lists, which lets a test name them by order of creation.
 */
#include "ads/display_ads.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ads/ads_fixture.h"

namespace {

using Calls = std::vector<std::string>;
using game::DisplayAds;

class DisplayAdsTest : public ads_testing::AdsFixture {
 protected:
  // The index is the order of creation, from 0. at() throws when the object was never created,
  // which fails the test instead of reading past the end.
  engine::ScriptedBanner& Banner(size_t i) { return *display->banners().at(i); }
  engine::ScriptedInterstitial& Interstitial(size_t i) { return *display->interstitials().at(i); }
};

TEST_F(DisplayAdsTest, StartsTheNetworkStaysThroughSceneLoadsAndAsksForAnInterstitialOnly) {
  // The scene creates nothing, so whatever is found after the load has survived it.
  world.scenes().AddSimple("Empty", [](engine::World&) {});
  StartAds();
  // Comparing the whole list also proves that the start creates no banner.
  EXPECT_EQ(display->calls(),
            (Calls{"Initialize com.curbside.game", "CreateInterstitial curbside-interstitial",
                   "Load curbside-interstitial"}));
  EXPECT_EQ(video->calls(), (Calls{"Initialize com.curbside.game"}));

  world.LoadScene("Empty");
  Frames(1);
  EXPECT_TRUE(DisplayAds::started());
  ASSERT_NE(world.Find("DisplayAds"), nullptr);
  EXPECT_NE(world.Find("DisplayAds")->GetComponent<DisplayAds>(), nullptr);
  EXPECT_EQ(world.FindIncludingInactive("AdsIds"), nullptr) << "the configuration stays behind";
}

TEST_F(DisplayAdsTest, CallsBeforeTheStartDoNothing) {
  DisplayAds::RequestBanner();
  DisplayAds::HideBanner();
  DisplayAds::DestroyBanner();
  EXPECT_FALSE(DisplayAds::IsInterstitialReady());
  DisplayAds::ShowInterstitial();
  EXPECT_TRUE(display->calls().empty());
}

TEST_F(DisplayAdsTest, ANewBannerReplacesTheOldAndADestroyedOneIsForgotten) {
  StartAds();
  display->SetLoadAnswer(engine::ScriptedDisplayAds::LoadAnswer::Load);
  DisplayAds::HideBanner();
  DisplayAds::DestroyBanner();
  display->ClearCalls();
  EXPECT_TRUE(display->calls().empty()) << "nothing to hide or destroy before the first banner";

  DisplayAds::RequestBanner();
  DisplayAds::RequestBanner();
  EXPECT_TRUE(Banner(0).destroyed()) << "the first banner would stay on screen for good";
  EXPECT_FALSE(Banner(1).destroyed());
  EXPECT_EQ(display->visibleBanner(), &Banner(1));

  DisplayAds::DestroyBanner();
  EXPECT_TRUE(Banner(1).destroyed());
  // Drops the calls of the destroy above, so anything in the log afterwards comes from the two
  // repeated calls.
  display->ClearCalls();
  DisplayAds::HideBanner();
  DisplayAds::DestroyBanner();
  EXPECT_TRUE(display->calls().empty()) << "calls on a destroyed banner";

  DisplayAds::RequestBanner();
  EXPECT_EQ(display->visibleBanner(), &Banner(2));
  DisplayAds::HideBanner();
  EXPECT_EQ(display->visibleBanner(), nullptr);
  EXPECT_FALSE(Banner(2).destroyed());
}

TEST_F(DisplayAdsTest, AnInterstitialRequestTakesTheBannerOffTheScreen) {
  StartAds();
  // Set after the start, so the interstitial asked for at start-up stays unloaded while later
  // requests are answered.
  display->SetLoadAnswer(engine::ScriptedDisplayAds::LoadAnswer::Load);
  DisplayAds::RequestBanner();
  ASSERT_NE(display->visibleBanner(), nullptr);

  // The first interstitial never loaded: the readiness test asks for another.
  EXPECT_FALSE(DisplayAds::IsInterstitialReady());
  // Asking for readiness has side effects when the answer is no: the new request removes the
  // banner and destroys interstitial 0, leaving interstitial 1 as the current one.
  EXPECT_EQ(display->visibleBanner(), nullptr);
  EXPECT_TRUE(Interstitial(0).destroyed()) << "a replaced interstitial is released";
  ASSERT_EQ(display->interstitials().size(), 2u);

  display->ClearCalls();
  // The request left no banner to act on, so this call must not reach the network.
  DisplayAds::HideBanner();
  EXPECT_TRUE(display->calls().empty());
}

TEST_F(DisplayAdsTest, AShownInterstitialStaysUntilItClosesAndIsThenReleased) {
  StartAds();
  LoadInterstitial();
  display->SetLoadAnswer(engine::ScriptedDisplayAds::LoadAnswer::Load);
  DisplayAds::RequestBanner();
  Frames(1);
  ASSERT_TRUE(DisplayAds::IsInterstitialReady());
  DisplayAds::ShowInterstitial();
  Frames(1);

  // Showing interstitial 0 requests interstitial 1 at once. That request would normally destroy
  // the one it replaces, but 0 is on screen and has to live until it closes. The same request
  // takes away the banner asked for above.
  auto& shown = Interstitial(0);
  EXPECT_TRUE(shown.showing());
  EXPECT_FALSE(shown.destroyed()) << "replaced while on screen";
  ASSERT_EQ(display->interstitials().size(), 2u) << "the next is asked for at once";
  EXPECT_EQ(display->visibleBanner(), nullptr);

  log.Clear();
  // The close is handled on the next frame: interstitial 0 is released, and the request made there
  // replaces 1 with 2.
  shown.Close();
  Frames(1);
  EXPECT_TRUE(shown.destroyed()) << "a closed interstitial is released";
  EXPECT_TRUE(Interstitial(1).destroyed()) << "the close asks for one more, replacing it";
  ASSERT_EQ(display->interstitials().size(), 3u);
  EXPECT_FALSE(Interstitial(2).destroyed());
  EXPECT_TRUE(log.Contains(engine::Severity::Info, "HandleInterstitialClosed event received"));
  EXPECT_EQ(display->visibleBanner(), nullptr);
  // Lets the events of interstitial 2 be handled before readiness is asked, since a no would
  // replace it with yet another one.
  Frames(1);
  EXPECT_TRUE(DisplayAds::IsInterstitialReady());
}

TEST_F(DisplayAdsTest, TheLayoutIsMappedByNameAndAValueOutOfRangeKeepsTheLastOne) {
  struct Case {
    game::BannerPosition position;
    game::BannerSize size;
    const char* created;
  };
  // Starting again keeps what the last start worked out when a value is out of range.
  const Case cases[] = {
      {game::BannerPosition::Bottom, game::BannerSize::Banner, "Banner Bottom"},
      {game::BannerPosition::Top, game::BannerSize::SmartBanner, "SmartBanner Top"},
      {game::BannerPosition::TopLeft, game::BannerSize::MediumRectangle, "MediumRectangle TopLeft"},
      {game::BannerPosition::TopRight, game::BannerSize::IABBanner, "IABBanner TopRight"},
      {game::BannerPosition::BottomLeft, game::BannerSize::Leaderboard, "Leaderboard BottomLeft"},
      {static_cast<game::BannerPosition>(7), static_cast<game::BannerSize>(9),
       "Leaderboard BottomLeft"},
      {game::BannerPosition::BottomRight, game::BannerSize::IABBanner, "IABBanner BottomRight"},
      {game::BannerPosition::Center, static_cast<game::BannerSize>(-1), "IABBanner Center"},
  };
  // Each row has its own world, but the layout carries over from row to row, so the order of the
  // rows matters. Position 7 and size 9 name nothing and repeat the Leaderboard BottomLeft of the
  // row before; in the last row Center is taken while size -1 keeps the IABBanner of the row above
  // it.
  for (const Case& c : cases) {
    engine::LogCapture quiet;
    engine::World w;
    auto scripted = std::make_unique<engine::ScriptedDisplayAds>();
    auto* network = scripted.get();
    w.SetDisplayAds(std::move(scripted));
    // Being offline does not stop the layout from being applied or the banner from being
    // requested.
    w.app().reachableOverride = false;
    auto& manager = scenes::BuildAdsManager(w);
    auto* ids = manager.GetComponentInChildren<game::AdsIds>(true);
    // The fields have to be set while the manager is still inactive, because its activation hands
    // them on to DisplayAds.
    ids->bannerPosition = c.position;
    ids->bannerSize = c.size;
    manager.SetActive(true);
    testing_support::StepFrames(w, 1);
    DisplayAds::RequestBanner();
    EXPECT_EQ(network->calls().back(), "Load curbside-banner");
    EXPECT_EQ(network->calls()[network->calls().size() - 2],
              std::string("CreateBanner curbside-banner ") + c.created);
  }
}

TEST_F(DisplayAdsTest, EveryEventIsLoggedOnTheNextFrame) {
  StartAds();
  DisplayAds::RequestBanner();
  using Network = engine::ScriptedDisplayAds;
  struct Case {
    void (*cause)(Network&);
    std::vector<std::string> lines;
  };
  // The rows build on each other and cannot be reordered freely. The interstitial loaded in the
  // second row is the one shown in the third, and that show requests another, so the click goes to
  // front() while the failed load goes to back().
  const Case cases[] = {
      {[](Network& d) { d.banners().back()->FailLoad("no fill"); },
       {"HandleFailedToReceiveAd event received with message: no fill"}},
      {[](Network& d) { d.interstitials().back()->CompleteLoad(); },
       {"HandleInterstitialLoaded event received."}},
      {[](Network&) { DisplayAds::ShowInterstitial(); },
       {"HandleInterstitialOpened event received"}},
      {[](Network& d) { d.interstitials().front()->Click(); },
       {"HandleInterstitialLeftApplication event received"}},
      {[](Network& d) { d.interstitials().back()->FailLoad("HTTP 404"); },
       {"HandleInterstitialFailedToLoad event received with message: HTTP 404"}},
      {[](Network& d) {
         // The show a few rows up requested an interstitial, which removes the current banner, so
         // a new one is needed before a load can complete.
         DisplayAds::RequestBanner();
         d.banners().back()->CompleteLoad();
       },
       {"HandleAdLoaded event received."}},
      {[](Network& d) { d.banners().back()->Click(); },
       {"HandleAdOpened event received", "HandleAdLeftApplication event received"}},
      {[](Network& d) { d.banners().back()->CloseOverlay(); }, {"HandleAdClosed event received"}},
  };
  for (const Case& c : cases) {
    log.Clear();
    c.cause(*display);
    EXPECT_TRUE(log.lines().empty()) << "before the frame: " << c.lines[0];
    Frames(1);
    std::vector<std::string> heard;
    for (const auto& line : log.lines()) {
      // Lines of other components are left out, and the rest are compared in order: a banner click
      // must log the opening before the leaving.
      if (line.component == "DisplayAds") heard.push_back(line.message);
    }
    EXPECT_EQ(heard, c.lines);
  }
}

TEST_F(DisplayAdsTest, ALoadFinishedOnAnotherThreadIsHandledOnTheMainThread) {
  StartAds();
  std::thread network([&] { display->interstitials().back()->CompleteLoad(); });
  // Joining first means the load has surely been reported, so the missing line below shows that
  // the handler waits for a frame, not for the thread.
  network.join();
  EXPECT_FALSE(log.Contains(engine::Severity::Info, "HandleInterstitialLoaded event received."));
  Frames(1);
  EXPECT_TRUE(log.Contains(engine::Severity::Info, "HandleInterstitialLoaded event received."));
  EXPECT_TRUE(DisplayAds::IsInterstitialReady());
}

TEST_F(DisplayAdsTest, TheRequestMarksOnlyTheTestDevice) {
  StartAds();
  const game::AdRequest request = DisplayAds::createAdRequest();
  ASSERT_EQ(request.testDevices.size(), 1u);
  EXPECT_EQ(request.testDevices[0], world.settings().Get("test_device_id"));
  // The identifier must be 15 characters long and all decimal digits; npos means that no other
  // character was found.
  EXPECT_EQ(request.testDevices[0].size(), 15u);
  EXPECT_EQ(request.testDevices[0].find_first_not_of("0123456789"), std::string::npos);
}

}  // namespace

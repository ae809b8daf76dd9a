/*
 * Checks the handlers of a screen that offers adverts: which prompts they show or hide, what they
 * ask of the networks and when a reward is paid. The first fixture needs just a scripted video
 * network and two prompt objects, while the second starts the whole advert configuration for the
 * banner and interstitial handlers. The end of a video is raised by hand and handled on the next
 * frame, so a test steps the world before it reads coins or log lines. Coins are kept in the
 * world's preferences, which outlive the screen.
 */
#include "ads/show_ads.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ads/ads_fixture.h"
#include "ads/display_ads.h"
#include "game/game_constants.h"
#include "menus/watch_video_store.h"
#include "platform/ads/scripted_ads.h"
#include "platform/engine.h"
#include "support/frames.h"

namespace {

using engine::Severity;
using engine::ShowResult;
using game::ShowAds;
using testing_support::StepFrames;
using Calls = std::vector<std::string>;

// Readiness is set per name, so this has to match the name the rewarded handlers ask the network
// for.
constexpr const char* kRewarded = "rewardedVideo";

// A screen with a ShowAds and its two prompts, on the scripted video network.
class ShowAdsTest : public ::testing::Test {
 protected:
  ShowAdsTest() {
    auto network = std::make_unique<engine::ScriptedVideoAds>();
    videos = network.get();
    world.SetVideoAds(std::move(network));
    auto& screen = world.CreateObject("Screen");
    // Both prompts are children of the screen, so hiding or destroying the screen takes them
    // along, while activeSelf still reports each prompt's own switch.
    simple = &world.CreateObject("SimplePrompt", &screen);
    rewarded = &world.CreateObject("RewardedPrompt", &screen);
    ads = &screen.AddComponent<ShowAds>();
    ads->simple = simple;
    ads->rewarded = rewarded;
  }
  // The chosen offer is a static shared by the whole process. Without this, the test that picks
  // offer 2 would change what later tests are paid.
  ~ShowAdsTest() override { game::GameConstants::watchVideoAdCount = 1; }

  int Coins() { return world.prefs().GetInt("Total_Coins"); }

  engine::LogCapture log;
  engine::World world;
  engine::ScriptedVideoAds* videos = nullptr;
  engine::GameObject* simple = nullptr;
  engine::GameObject* rewarded = nullptr;
  ShowAds* ads = nullptr;
};

TEST_F(ShowAdsTest, VideoHandlersSetThePromptsAndPlayOnlyAReadyVideo) {
  struct Case {
    const char* name;
    // Lambdas, not member pointers: GCC 12's UBSan misreads calls through those.
    std::function<void(ShowAds&)> handler;
    bool plainReady;
    bool rewardedReady;
    bool shownBefore;  // both prompts
    bool simpleAfter;
    bool rewardedAfter;
    Calls calls;
  };
  // After ShowVideo the simple prompt stays up if the plain video was ready and goes if it was
  // not. A ready plain video never stands in for a rewarded one. The rows for ShowRewardedAd start
  // once with the prompts shown and once with them hidden, which proves that it leaves them as
  // they were. The handlers for the other network's video and reward hide both prompts but call
  // nothing on this network.
  const Case cases[] = {
      {"plain video ready",
       [](ShowAds& a) { a.ShowVideo(); },
       true,
       false,
       true,
       true,
       false,
       {"Show"}},
      {"plain video not ready",
       [](ShowAds& a) { a.ShowVideo(); },
       false,
       true,
       true,
       false,
       false,
       {}},
      {"rewarded through prompts, ready",
       [](ShowAds& a) { a.ShowVideoRewardedAd(); },
       false,
       true,
       true,
       false,
       false,
       {"Show rewardedVideo"}},
      {"rewarded through prompts, none ready",
       [](ShowAds& a) { a.ShowVideoRewardedAd(); },
       false,
       false,
       true,
       false,
       false,
       {}},
      {"rewarded through prompts, only plain ready",
       [](ShowAds& a) { a.ShowVideoRewardedAd(); },
       true,
       false,
       true,
       false,
       false,
       {}},
      {"rewarded leaves the prompts, ready",
       [](ShowAds& a) { a.ShowRewardedAd(); },
       false,
       true,
       true,
       true,
       true,
       {"Show rewardedVideo"}},
      {"rewarded leaves the prompts, hidden",
       [](ShowAds& a) { a.ShowRewardedAd(); },
       false,
       true,
       false,
       false,
       false,
       {"Show rewardedVideo"}},
      {"rewarded not ready",
       [](ShowAds& a) { a.ShowRewardedAd(); },
       true,
       false,
       true,
       true,
       true,
       {}},
      {"enable simple", [](ShowAds& a) { a.EnableSimple(); }, false, false, false, true, false, {}},
      {"enable rewarded",
       [](ShowAds& a) { a.EnableRewarded(); },
       false,
       false,
       false,
       false,
       true,
       {}},
      {"other network's video",
       [](ShowAds& a) { a.ShowAltVideo(); },
       true,
       true,
       true,
       false,
       false,
       {}},
      {"other network's reward",
       [](ShowAds& a) { a.ShowAltRewarded(); },
       true,
       true,
       true,
       false,
       false,
       {}},
      {"other network's banner",
       [](ShowAds& a) { a.DestroyAltBanner(); },
       true,
       true,
       true,
       true,
       true,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    videos->SetReady("", c.plainReady);
    videos->SetReady(kRewarded, c.rewardedReady);
    simple->SetActive(c.shownBefore);
    rewarded->SetActive(c.shownBefore);
    videos->ClearCalls();
    c.handler(*ads);
    EXPECT_EQ(simple->activeSelf(), c.simpleAfter);
    EXPECT_EQ(rewarded->activeSelf(), c.rewardedAfter);
    EXPECT_EQ(videos->calls(), c.calls);
    // A video left playing would run into the next row, so it is ended here and the frame lets its
    // outcome be handled. Skip is logged as information, whereas Fail would be logged as an error
    // and upset the count after the loop.
    if (videos->playing()) videos->Skip();
    StepFrames(world, 1);
  }
  EXPECT_EQ(log.ErrorCount(), 0);
}

TEST_F(ShowAdsTest, OnlyAFinishedRewardedVideoPaysAndItsLineComesBeforeTheReward) {
  struct Case {
    const char* name;
    std::function<void(engine::ScriptedVideoAds&)> end;
    Severity severity;
    const char* line;
    int coins;
  };
  const Case cases[] = {
      {"finished", [](engine::ScriptedVideoAds& v) { v.Finish(); }, Severity::Info,
       "The ad was successfully shown.", 50},
      {"skipped", [](engine::ScriptedVideoAds& v) { v.Skip(); }, Severity::Info,
       "The ad was skipped before reaching the end.", 0},
      {"failed", [](engine::ScriptedVideoAds& v) { v.Fail(); }, Severity::Error,
       "The ad failed to be shown.", 0},
  };
  videos->SetReady(kRewarded, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each row from nothing, so the 50 coins of the finished video do not show up in the
    // rows after it.
    world.prefs().SetInt("Total_Coins", 0);
    log.Clear();
    ads->ShowRewardedAd();
    ASSERT_TRUE(videos->playing());
    c.end(*videos);
    EXPECT_EQ(Coins(), 0) << "the outcome waits for the next frame";
    StepFrames(world, 1);
    EXPECT_EQ(Coins(), c.coins);
    EXPECT_EQ(world.prefs().GetInt("WatchVideo1"), 0);
    ASSERT_FALSE(log.lines().empty());
    // The log was cleared before the show, so requiring the outcome as its first line puts any
    // reward line after it.
    EXPECT_EQ(log.lines().front().severity, c.severity);
    EXPECT_EQ(log.lines().front().message, c.line);
    EXPECT_EQ(log.Contains(Severity::Info, "Reward Received"), c.coins > 0);
  }
}

// The level-complete screen may be gone (restart, next level) before the video ends.
TEST_F(ShowAdsTest, ARewardedVideoThatEndsAfterItsScreenIsGoneStillPaysTheChosenOffer) {
  // Offer 2 pays 150 coins where offer 1 pays 50, so the total also tells which offer was paid.
  game::GameConstants::watchVideoAdCount = 2;
  // Set to 1 beforehand so that the 0 read at the end proves that the payment cleared it.
  world.prefs().SetInt("WatchVideo2", 1);
  videos->SetReady(kRewarded, true);
  ads->ShowVideoRewardedAd();
  // The video is still playing here. From this line on ads points to a destroyed component and
  // must not be used, and the handling of the outcome has to work without the screen as well.
  world.DestroyImmediate(ads->gameObject());
  videos->Finish();
  StepFrames(world, 1);
  EXPECT_EQ(Coins(), 150);
  EXPECT_EQ(world.prefs().GetInt("WatchVideo2"), 0);
  EXPECT_TRUE(log.Contains(Severity::Info, "The ad was successfully shown."));
}

TEST_F(ShowAdsTest, APlainVideoReportsNothingAndPaysNothing) {
  videos->SetReady("", true);
  ads->ShowVideo();
  videos->Finish();
  StepFrames(world, 2);
  EXPECT_EQ(Coins(), 0);
  // The whole log has to be empty: unlike a rewarded video, a plain one leaves no outcome line
  // even when it finishes.
  EXPECT_TRUE(log.lines().empty());
}

// With no advert to play, a screen that offers one looks as it did before adverts.
TEST_F(ShowAdsTest, PromptsOfferedWhenReadyWaitForTheirVideoAndComeOncePerShowing) {
  auto& screen = ads->gameObject();
  screen.SetActive(false);
  ads->offerWhenReady = true;
  // Both prompts are switched on first, so finding them off later shows that the screen hid them
  // itself.
  simple->SetActive(true);
  rewarded->SetActive(true);
  screen.SetActive(true);
  StepFrames(world, 5);
  EXPECT_FALSE(simple->activeSelf());
  EXPECT_FALSE(rewarded->activeSelf());

  // Each prompt waits for its own video, so the simple one stays hidden while just the rewarded
  // video is ready.
  videos->SetReady(kRewarded, true);
  StepFrames(world, 1);
  EXPECT_TRUE(rewarded->activeSelf());
  EXPECT_FALSE(simple->activeSelf());

  // Taken: the prompt goes and stays gone while the screen is up.
  ads->ShowVideoRewardedAd();
  videos->Finish();
  // The video is still ready after it has ended, so the prompt stays away because it was already
  // offered in this showing, not for want of a video.
  StepFrames(world, 5);
  EXPECT_FALSE(rewarded->activeSelf());
  EXPECT_EQ(Coins(), 50);

  // Hiding and showing the screen begins a new showing, which allows the offer once more.
  screen.SetActive(false);
  screen.SetActive(true);
  StepFrames(world, 1);
  EXPECT_TRUE(rewarded->activeSelf());
}

// The display handlers go to the one DisplayAds of the start-up scene.
class ShowAdsDisplayTest : public ads_testing::AdsFixture {
 protected:
  // No prompts are set on this component; the display handlers tested below work without them.
  ShowAds& Ads() { return world.CreateObject("Screen").AddComponent<ShowAds>(); }
};

TEST_F(ShowAdsDisplayTest, BannerHandlersRequestHideAndDestroyTheBanner) {
  StartAds();
  // Banners load as soon as they are requested, so the visible banner can be checked without
  // stepping a frame.
  display->SetLoadAnswer(engine::ScriptedDisplayAds::LoadAnswer::Load);
  auto& ads = Ads();
  ads.RequestDisplayBanner();
  ASSERT_EQ(display->banners().size(), 1u);
  EXPECT_EQ(display->visibleBanner(), display->banners()[0].get());
  ads.HideDisplayBanner();
  EXPECT_EQ(display->visibleBanner(), nullptr);
  // Hiding keeps the banner object alive, and it takes the destroy call below to release it.
  EXPECT_FALSE(display->banners()[0]->destroyed());
  ads.DestroyDisplayBanner();
  EXPECT_TRUE(display->banners()[0]->destroyed());
  // This handler belongs to the other network, so the display network's list of banners must stay
  // as it is.
  ads.DestroyAltBanner();
  EXPECT_EQ(display->banners().size(), 1u);
}

TEST_F(ShowAdsDisplayTest, TheInterstitialHandlerShowsOnlyALoadedInterstitial) {
  StartAds();
  auto& ads = Ads();
  // Nothing is loaded yet, so this call must not show anything. LoadInterstitial then completes
  // whichever interstitial is newest, which gives the second call one to show.
  ads.ShowDisplayInterstitial();
  EXPECT_EQ(Shows(kInterstitial), 0);
  LoadInterstitial();
  ads.ShowDisplayInterstitial();
  EXPECT_EQ(Shows(kInterstitial), 1);
}

}  // namespace

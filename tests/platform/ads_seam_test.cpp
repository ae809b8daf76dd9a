/*
 * Pins down what the game may expect of the ad networks. A call on an ad only queues its event;
 * the next frame delivers the queue on the main thread, before the components' updates. The
 * journal tests therefore attach listeners that write to a list, give commands, step a frame and
 * compare. The scripted networks do what a test commands, and null ones stand in when the world is
 * given none. The overlay tests set an advert layer by hand and feed input, to check that adverts
 * take clicks and keys before the interface does.
 */
#include "platform/ads.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ads/null_ads.h"
#include "platform/ads/scripted_ads.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "support/frames.h"

namespace {

using engine::AdPosition;
using engine::AdSize;
using engine::ScriptedBanner;
using engine::ScriptedDisplayAds;
using engine::ScriptedInterstitial;
using engine::ScriptedVideoAds;
using engine::ShowResult;
using testing_support::StepFrames;

using Journal = std::vector<std::string>;

// Writes every event of `ad` to the journal as "NAME event".
void Listen(engine::DisplayAd& ad, const std::string& name, Journal& journal) {
  // The name is copied into each callback, but the journal is held by reference, so it has to
  // outlive the last frame in which this ad can report.
  auto& l = ad.listeners();
  l.onLoaded = [&journal, name] { journal.push_back(name + " loaded"); };
  l.onFailedToLoad = [&journal, name](const std::string& message) {
    journal.push_back(name + " failed: " + message);
  };
  l.onOpening = [&journal, name] { journal.push_back(name + " opening"); };
  l.onClosed = [&journal, name] { journal.push_back(name + " closed"); };
  l.onLeftApplication = [&journal, name] { journal.push_back(name + " left"); };
}

const char* ResultName(ShowResult result) {
  // No default case, so a compiler that checks enum switches can point out a result added later;
  // the line after the switch serves values outside the enum.
  switch (result) {
    case ShowResult::Failed:
      return "failed";
    case ShowResult::Skipped:
      return "skipped";
    case ShowResult::Finished:
      return "finished";
  }
  return "?";
}

// Marks each frame's Update in the journal, so events show where in the frame they came.
class FrameMarker : public engine::Component {
 public:
  explicit FrameMarker(Journal* journal) : journal_(journal) {}
  void Update() override { journal_->push_back("update"); }

 private:
  Journal* journal_;
};

struct ScriptedWorld {
  // The bare pointers are taken before the moves, since the world owns both networks afterwards;
  // they hold until it is given others.
  ScriptedWorld() {
    auto display = std::make_unique<ScriptedDisplayAds>();
    auto video = std::make_unique<ScriptedVideoAds>();
    ads = display.get();
    videos = video.get();
    world.SetDisplayAds(std::move(display));
    world.SetVideoAds(std::move(video));
  }
  ScriptedBanner& Banner(const std::string& unit = "banner-unit") {
    // The handle returned here is dropped at once. The network's own list keeps the ad alive,
    // which is why the reference may be handed out.
    world.displayAds().CreateBanner(unit, AdSize::Banner, AdPosition::Bottom);
    return *ads->banners().back();
  }
  ScriptedInterstitial& Interstitial(const std::string& unit = "inter-unit") {
    world.displayAds().CreateInterstitial(unit);
    return *ads->interstitials().back();
  }

  engine::World world;
  ScriptedDisplayAds* ads = nullptr;
  ScriptedVideoAds* videos = nullptr;
};

TEST(AdsSeam, EventsWaitForTheNextFrameAndComeBeforeItsUpdatesInOrder) {
  ScriptedWorld w;
  Journal journal;
  w.world.CreateObject("marker").AddComponent<FrameMarker>(&journal);
  // One frame runs first and its "update" is wiped, so that what follows in the journal belongs to
  // the calls below.
  StepFrames(w.world, 1);
  journal.clear();

  ScriptedBanner& banner = w.Banner();
  ScriptedInterstitial& inter = w.Interstitial();
  Listen(banner, "banner", journal);
  Listen(inter, "inter", journal);
  // A listener that calls the network again: what that causes waits one more frame.
  inter.listeners().onLoaded = [&] {
    journal.push_back("inter loaded");
    inter.Show();
  };
  // The interstitial is completed before the banner fails, although the banner was created first:
  // the journal must follow the order of the events, not of creation.
  inter.Load();
  banner.Load();
  inter.CompleteLoad();
  banner.FailLoad("no fill");
  w.videos->SetReady("", true);
  w.videos->Show("",
                 [&](ShowResult r) { journal.push_back(std::string("video ") + ResultName(r)); });
  w.videos->Finish();
  EXPECT_TRUE(journal.empty()) << "nothing is reported from inside the call that caused it";

  StepFrames(w.world, 1);
  EXPECT_EQ(journal,
            (Journal{"inter loaded", "banner failed: no fill", "video finished", "update"}));
  journal.clear();
  // Show was called while the queue was being delivered, so "inter opening" misses that frame and
  // comes in this one, again ahead of the update.
  StepFrames(w.world, 1);
  EXPECT_EQ(journal, (Journal{"inter opening", "update"}));
}

TEST(AdsSeam, EventsCausedOnAnotherThreadAreHeardOnTheMainThread) {
  ScriptedWorld w;
  ScriptedBanner& banner = w.Banner();
  std::vector<std::thread::id> heardOn;
  banner.listeners().onLoaded = [&] { heardOn.push_back(std::this_thread::get_id()); };
  banner.Load();
  std::thread worker([&] { banner.CompleteLoad(); });
  // The join makes sure the event is queued before the checks below; the list is still empty, so
  // the worker did not run the listener itself.
  worker.join();
  EXPECT_TRUE(heardOn.empty());
  StepFrames(w.world, 1);
  ASSERT_EQ(heardOn.size(), 1u);
  EXPECT_EQ(heardOn[0], std::this_thread::get_id());
}

TEST(AdsSeam, TheWorldStartsWithTheNullNetworksAndNothingEverLoads) {
  engine::World world;
  Journal journal;
  auto banner = world.displayAds().CreateBanner("b", AdSize::SmartBanner, AdPosition::Top);
  auto inter = world.displayAds().CreateInterstitial("i");
  Listen(*banner, "banner", journal);
  Listen(*inter, "inter", journal);
  banner->Load();
  inter->Load();
  banner->Show();
  inter->Show();
  world.videoAds().Show("", [&](ShowResult r) { journal.push_back(ResultName(r)); });
  world.videoAds().Show("rewardedVideo", [&](ShowResult r) { journal.push_back(ResultName(r)); });
  world.videoAds().Show();  // no one to tell
  EXPECT_TRUE(journal.empty());

  StepFrames(world, 30);
  const std::string failed = std::string(" failed: ") + engine::NullDisplayAds::kNoFill;
  // Four entries for seven calls: both loads fail, both videos with a callback fail, while the two
  // Show calls on ads that did not load and the video without a callback leave no trace.
  EXPECT_EQ(journal, (Journal{"banner" + failed, "inter" + failed, "failed", "failed"}));
  EXPECT_FALSE(inter->IsLoaded());
  EXPECT_FALSE(world.videoAds().IsReady());
  EXPECT_FALSE(world.videoAds().IsReady("rewardedVideo"));

  // Giving no network puts the null one back.
  world.SetVideoAds(std::make_unique<ScriptedVideoAds>());
  world.SetVideoAds(nullptr);
  journal.clear();
  world.videoAds().Show("", [&](ShowResult r) { journal.push_back(ResultName(r)); });
  StepFrames(world, 1);
  EXPECT_EQ(journal, (Journal{"failed"}));
}

TEST(AdsSeam, ScriptedDisplayNetworkLoadsFailsOpensAndClosesOnCommand) {
  // `command` is a plain function pointer, which works because the lambdas in the table capture
  // nothing. It runs after Load and before the frame, so `heard` lists automatic and commanded
  // events together.
  struct Case {
    const char* name;
    ScriptedDisplayAds::LoadAnswer answer;
    void (*command)(ScriptedInterstitial&);
    Journal heard;
    bool loadedAfter;
  };
  const Case cases[] = {
      {"waits for the test",
       ScriptedDisplayAds::LoadAnswer::Wait,
       [](ScriptedInterstitial&) {},
       {},
       false},
      {"loads on command",
       ScriptedDisplayAds::LoadAnswer::Wait,
       [](ScriptedInterstitial& i) { i.CompleteLoad(); },
       {"inter loaded"},
       true},
      {"fails on command",
       ScriptedDisplayAds::LoadAnswer::Wait,
       [](ScriptedInterstitial& i) { i.FailLoad("HTTP 404"); },
       {"inter failed: HTTP 404"},
       false},
      {"loads by itself",
       ScriptedDisplayAds::LoadAnswer::Load,
       [](ScriptedInterstitial&) {},
       {"inter loaded"},
       true},
      {"fails by itself",
       ScriptedDisplayAds::LoadAnswer::Fail,
       [](ScriptedInterstitial&) {},
       {"inter failed: no fill"},
       false},
      {"answers once",
       ScriptedDisplayAds::LoadAnswer::Load,
       [](ScriptedInterstitial& i) { i.FailLoad("late"); },
       {"inter loaded"},
       true},
      {"shows, is tapped and closed",
       ScriptedDisplayAds::LoadAnswer::Load,
       [](ScriptedInterstitial& i) {
         // All four calls fall between two frames, so one frame delivers their events in order.
         // The second Close adds nothing, and a shown interstitial no longer counts as loaded.
         i.Show();
         i.Click();
         i.Close();
         i.Close();
       },
       {"inter loaded", "inter opening", "inter left", "inter closed"},
       false},
      {"not loaded shows nothing",
       ScriptedDisplayAds::LoadAnswer::Wait,
       [](ScriptedInterstitial& i) {
         i.Show();
         i.Close();
       },
       {},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedWorld w;
    // Has to be set before Load, which is what the automatic answers respond to.
    w.ads->SetLoadAnswer(c.answer);
    Journal journal;
    ScriptedInterstitial& inter = w.Interstitial();
    Listen(inter, "inter", journal);
    inter.Load();
    c.command(inter);
    StepFrames(w.world, 1);
    EXPECT_EQ(journal, c.heard);
    EXPECT_EQ(inter.IsLoaded(), c.loadedAfter);
  }
}

TEST(AdsSeam, ScriptedDisplayNetworkRecordsTheCallsAndShowsTheBanner) {
  ScriptedWorld w;
  w.ads->SetLoadAnswer(ScriptedDisplayAds::LoadAnswer::Load);
  w.world.displayAds().Initialize("app-1");
  auto first =
      w.world.displayAds().CreateBanner("unit-b", AdSize::Leaderboard, AdPosition::BottomRight);
  // No Show is needed: a banner appears by loading.
  first->Load();
  EXPECT_EQ(w.ads->visibleBanner(), w.ads->banners()[0].get());
  auto second = w.world.displayAds().CreateBanner("unit-c", AdSize::SmartBanner, AdPosition::Top);
  second->Load();
  second->Hide();
  EXPECT_EQ(w.ads->visibleBanner(), w.ads->banners()[0].get()) << "the first stays alive";
  second->Show();
  // Both banners are up at this point; destroying the first leaves the second as the visible one.
  first->Destroy();
  EXPECT_EQ(w.ads->visibleBanner(), w.ads->banners()[1].get());
  EXPECT_EQ(w.ads->calls(),
            (Journal{"Initialize app-1", "CreateBanner unit-b Leaderboard BottomRight",
                     "Load unit-b", "CreateBanner unit-c SmartBanner Top", "Load unit-c",
                     "Hide unit-c", "Show unit-c", "Destroy unit-b"}));

  // These listeners come after both loads, yet the loads are still queued, so "banner loaded"
  // arrives in the next frame and is cleared before the click.
  Journal journal;
  Listen(*second, "banner", journal);
  StepFrames(w.world, 1);  // the two loads
  journal.clear();
  w.ads->banners()[1]->Click();
  w.ads->banners()[1]->CloseOverlay();
  StepFrames(w.world, 1);
  EXPECT_EQ(journal, (Journal{"banner opening", "banner left", "banner closed"}));
}

TEST(AdsSeam, ADestroyedBannerReportsNothingMore) {
  ScriptedWorld w;
  Journal journal;
  ScriptedBanner& banner = w.Banner();
  Listen(banner, "banner", journal);
  banner.Load();
  banner.CompleteLoad();  // queued, not yet heard
  // Comes between the queueing and the delivery: the pending event must be dropped, not only later
  // ones.
  banner.Destroy();
  StepFrames(w.world, 1);
  EXPECT_TRUE(journal.empty()) << "an event queued before the destroy is dropped";

  // From here on every call hits a destroyed banner. None may report, show it or be recorded, so
  // the call list below still ends with the one Destroy.
  banner.Load();
  banner.CompleteLoad();
  banner.FailLoad("late");
  banner.Show();
  banner.Click();
  banner.CloseOverlay();
  banner.Destroy();
  StepFrames(w.world, 3);
  EXPECT_TRUE(journal.empty());
  EXPECT_FALSE(banner.visible());
  EXPECT_EQ(w.ads->calls(), (Journal{"CreateBanner banner-unit Banner Bottom", "Load banner-unit",
                                     "Destroy banner-unit"}));
}

TEST(AdsSeam, ScriptedVideoNetworkEndsAShowAsTheTestSays) {
  struct Case {
    const char* name;
    const char* placement;
    bool ready;
    void (*command)(ScriptedVideoAds&);
    Journal heard;
  };
  const Case cases[] = {
      {"finished", "rewardedVideo", true, [](ScriptedVideoAds& v) { v.Finish(); }, {"finished"}},
      {"skipped", "", true, [](ScriptedVideoAds& v) { v.Skip(); }, {"skipped"}},
      {"failed", "", true, [](ScriptedVideoAds& v) { v.Fail(); }, {"failed"}},
      {"reports once",
       "",
       true,
       [](ScriptedVideoAds& v) {
         v.Skip();
         v.Finish();
       },
       {"skipped"}},
      {"still playing", "", true, [](ScriptedVideoAds&) {}, {}},
      {"not ready", "rewardedVideo", false, [](ScriptedVideoAds& v) { v.Finish(); }, {"failed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedWorld w;
    w.videos->SetReady(c.placement, c.ready);
    Journal journal;
    w.world.videoAds().Show(c.placement, [&](ShowResult r) { journal.push_back(ResultName(r)); });
    c.command(*w.videos);
    // Holds for the refused show as well: "not ready" fails on its own, but is heard only after
    // the frame, and the Finish sent to it has nothing to end.
    EXPECT_TRUE(journal.empty());
    StepFrames(w.world, 1);
    EXPECT_EQ(journal, c.heard);
  }
}

TEST(AdsSeam, ScriptedVideoNetworkKnowsPlacementsApartAndPlaysOneAtATime) {
  ScriptedWorld w;
  engine::VideoAdNetwork& video = w.world.videoAds();
  video.Initialize("game-7");
  w.videos->SetReady("rewardedVideo", true);
  EXPECT_TRUE(video.IsReady("rewardedVideo"));
  EXPECT_FALSE(video.IsReady());

  Journal journal;
  video.Show("rewardedVideo",
             [&](ShowResult r) { journal.push_back(std::string("first ") + ResultName(r)); });
  // The first video still plays, so this one is refused. Its failure is queued at once, before
  // Finish is called, which puts "second failed" ahead of "first finished".
  video.Show("rewardedVideo",
             [&](ShowResult r) { journal.push_back(std::string("second ") + ResultName(r)); });
  EXPECT_EQ(w.videos->playingPlacement(), "rewardedVideo");
  w.videos->Finish();
  StepFrames(w.world, 1);
  EXPECT_EQ(journal, (Journal{"second failed", "first finished"}));
  EXPECT_EQ(w.videos->calls(),
            (Journal{"Initialize game-7", "Show rewardedVideo", "Show rewardedVideo"}));
}

}  // namespace

namespace overlay {

// A video network that shows one layer and writes down what reached it.
class LayerVideoAds final : public engine::VideoAdNetwork {
 public:
  engine::AdLayer layer;
  bool showing = false;
  Journal presses;
  int backs = 0;

  void Initialize(const std::string&) override {}
  bool IsReady(std::string_view) const override { return false; }
  void Show(std::string_view, engine::ShowCallback) override {}
  void AppendLayers(std::vector<engine::AdLayer>& out) const override {
    if (showing) out.push_back(layer);
  }
  // True means the click is the advert's and the game must not see it. Outside full screen only
  // the rectangle counts: {100, 100, 320, 50} spans x 100 to 420 and y 100 to 150, so (150, 120)
  // is taken and (600, 400) is left.
  bool Press(float x, float y) override {
    if (!showing || !(layer.fullScreen || layer.rect.Contains(x, y))) return false;
    presses.push_back(std::to_string(static_cast<int>(x)) + "," +
                      std::to_string(static_cast<int>(y)));
    return true;
  }
  bool Back() override {
    ++backs;
    return true;
  }
};

// Feeds one frame's input the way a back-end does, after the world began the frame.
class Feed final : public engine::WorldSystem {
 public:
  std::function<void(engine::Input&)> next;
  void PollInput(engine::World& world) override {
    // The function is taken out and cleared before it runs, so each input is fed for one frame
    // only and a frame without a new one gets none.
    if (next) std::exchange(next, nullptr)(world.input());
  }
};

// Clicks the UI still sees after the ads had theirs, with the key state it reads.
struct Seen {
  size_t clicks = 0;
  bool space = false;
  bool anyKey = false;
};

// Runs one frame with a click and a held space bar and reports what is left of them for the game.
// Needs `feed` to be added to the world already.
Seen ClickAndPress(engine::World& world, Feed& feed, engine::Vec2 at) {
  feed.next = [at](engine::Input& input) {
    input.Click(at);
    input.PressKey(engine::Key::Space);
  };
  world.Frame(0.02);
  Seen seen{world.input().clicksThisFrame().size(), world.input().GetKey(engine::Key::Space),
            world.input().AnyKeyDown()};
  // Released after the state was read, so the key is not still held in the next call.
  world.input().ReleaseKey(engine::Key::Space);
  return seen;
}

}  // namespace overlay

TEST(AdsSeam, AnAdvertTakesTheClicksOnItAndAFullScreenOneAllInput) {
  engine::World world;
  auto video = std::make_unique<overlay::LayerVideoAds>();
  auto* ads = video.get();
  world.SetVideoAds(std::move(video));
  overlay::Feed feed;
  world.AddSystem(&feed);
  ads->showing = true;
  ads->layer.rect = {100, 100, 320, 50};

  // A banner-sized layer takes a click on it and leaves the rest of the screen to the game.
  auto seen = overlay::ClickAndPress(world, feed, {150, 120});
  EXPECT_EQ(seen.clicks, 0u);
  EXPECT_TRUE(seen.space);
  seen = overlay::ClickAndPress(world, feed, {600, 400});
  EXPECT_EQ(seen.clicks, 1u);
  EXPECT_EQ(ads->presses, (Journal{"150,120"}));

  // Full screen: every click is the advert's, and the game reads no key either.
  ads->layer.fullScreen = true;
  // The same point was left to the game above; only the full-screen flag makes the difference.
  seen = overlay::ClickAndPress(world, feed, {600, 400});
  EXPECT_EQ(seen.clicks, 0u);
  EXPECT_FALSE(seen.space);
  EXPECT_FALSE(seen.anyKey);
  EXPECT_EQ(ads->presses, (Journal{"150,120", "600,400"}));
  // Escape goes to the advert's Back instead of the game.
  feed.next = [](engine::Input& input) { input.PressKey(engine::Key::Escape); };
  world.Frame(0.02);
  world.input().ReleaseKey(engine::Key::Escape);
  EXPECT_EQ(ads->backs, 1);

  // Once it is gone the game hears input again.
  ads->showing = false;
  seen = overlay::ClickAndPress(world, feed, {600, 400});
  EXPECT_EQ(seen.clicks, 1u);
  EXPECT_TRUE(seen.space);
  // `feed` is declared after the world and so destroyed first; the world must let go of it before
  // that.
  world.RemoveSystem(&feed);
}

TEST(AdsSeam, AnAdvertsAudioHoldAndTheApplicationPauseEndOnlyWhenBothAreOver) {
  engine::World world;
  world.SendApplicationPause(true);
  world.HoldAudioForAd(true);
  EXPECT_TRUE(world.app().applicationPaused);
  // The application comes back first, but the hold keeps the pause; either one alone is enough to
  // keep it.
  world.SendApplicationPause(false);
  EXPECT_TRUE(world.app().applicationPaused);  // the advert still plays
  world.HoldAudioForAd(false);
  EXPECT_FALSE(world.app().applicationPaused);
}

TEST(AdsSeam, AClickOnAFullScreenAdvertNeverReachesTheButtonUnderIt) {
  engine::World world;
  auto video = std::make_unique<overlay::LayerVideoAds>();
  auto* ads = video.get();
  world.SetVideoAds(std::move(video));
  ads->layer.rect = {0, 0, 1280, 720};
  ads->layer.fullScreen = true;
  overlay::Feed feed;
  engine::UiEvents ui;
  world.AddSystem(&feed);  // input first, then the interface reads it, as in the game
  world.AddSystem(&ui);
  auto& object = world.CreateObject("Play");
  object.AddComponent<engine::RectTransform>().sizeDelta = {400, 200};
  object.AddComponent<engine::Image>().color = {1, 1, 1, 1};
  int pressed = 0;
  object.AddComponent<engine::Button>().AddListener([&pressed] { ++pressed; });

  // The second pass is the control: the same click presses the button once the advert is gone, so
  // the zero of the first pass is not a click that missed.
  for (const bool showing : {true, false}) {
    SCOPED_TRACE(showing ? "under the advert" : "the advert gone");
    ads->showing = showing;
    ads->presses.clear();
    feed.next = [](engine::Input& input) { input.Click({640, 360}); };
    world.Frame(0.02);
    EXPECT_EQ(pressed, showing ? 0 : 1);
    EXPECT_EQ(ads->presses.size(), showing ? 1u : 0u);
  }
  world.RemoveSystem(&ui);
  world.RemoveSystem(&feed);
}

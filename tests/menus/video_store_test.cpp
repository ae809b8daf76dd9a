/*
 * Plays the store's watch-a-video offers against a scripted video network. A test clicks an offer,
 * ends the video by hand and steps a frame, since the result is delivered only then; after that it
 * reads the saved counters, the coins and the labels. The offer chosen last is kept in the static
 * GameConstants::watchVideoAdCount, which outlives every world, so it has to go back to 1 after a
 * test. Two tests work without the fixture: one journals the writes of a credit, the other reopens
 * a store on disk.
 */
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "menu_fixture.h"
#include "menus/data.h"
#include "menus/watch_video_store.h"
#include "platform/ads/scripted_ads.h"
#include "platform/prefs.h"

namespace {

namespace fs = std::filesystem;
using engine::Severity;
using game::GameConstants;
using game::WatchVideoStore;

constexpr const char* kRewarded = "rewardedVideo";

// The menu on the scripted video network, the rewarded video always ready.
class VideoStoreTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    auto network = std::make_unique<engine::ScriptedVideoAds>();
    videos = network.get();
    world.SetVideoAds(std::move(network));
    videos->SetReady(kRewarded, true);
  }
  void TearDown() override {
    // The chosen offer is a static, so without this a test that picked offer 3 would make the next
    // test's first credit count towards offer 3.
    GameConstants::watchVideoAdCount = 1;
    MenuTest::TearDown();
  }

  void OpenStore() {
    ASSERT_TRUE(Click("StoreButton"));
    Frames(1);
  }
  // The player picks offer `n` and sits through the video.
  void WatchOffer(int n) {
    // A failed ASSERT in a helper returns from the helper alone, and the calling test goes on.
    // Finish only queues the result, so the frame after it is what delivers the credit.
    ASSERT_TRUE(Click("Offer" + std::to_string(n) + "Get"));
    ASSERT_TRUE(videos->playing());
    videos->Finish();
    Frames(1);
  }
  std::string Progress(int n) { return LabelText("Offer" + std::to_string(n) + "Progress"); }

  engine::ScriptedVideoAds* videos = nullptr;
};

// Each case starts from zeroed prefs and watches one offer a number of times. Offer 3 watched four
// times gives 250 coins and "1/3": the third video pays and sets the counter to 0, the fourth
// begins the next round. Offer 1 needs a single video, so three of them pay 3 x 50 = 150 and its
// label ends at "0/1".
TEST_F(VideoStoreTest, EachOfferPaysAfterItsVideosAndStartsAgain) {
  struct Case {
    int offer;
    int watched;
    int coins;
    const char* label;
  };
  const Case cases[] = {
      {1, 1, 50, "0/1"},      {1, 3, 150, "0/1"}, {2, 1, 0, "1/2"},    {2, 2, 150, "0/2"},
      {3, 1, 0, "1/3"},       {3, 2, 0, "2/3"},   {3, 3, 250, "0/3"},  {3, 4, 250, "1/3"},
      {4, 4, 500, "0/4"},     {5, 4, 0, "4/5"},   {5, 5, 1000, "0/5"}, {10, 9, 0, "9/10"},
      {10, 10, 5000, "0/10"},
  };
  LoadMenu();
  for (const Case& c : cases) {
    SCOPED_TRACE("offer " + std::to_string(c.offer) + ", " + std::to_string(c.watched) + " videos");
    world.prefs().SetInt("Total_Coins", 0);
    for (const auto& offer : WatchVideoStore::kOffers) world.prefs().SetInt(offer.key, 0);
    if (Shown("Store")) {
      ASSERT_TRUE(Click("BackButton"));
    }
    OpenStore();
    for (int v = 0; v < c.watched; ++v) WatchOffer(c.offer);
    EXPECT_EQ(Pref("Total_Coins"), c.coins);
    EXPECT_EQ(LabelText("CoinsValue"), std::to_string(c.coins));
    // Every offer is checked, so a credit that went to the wrong one shows. The `videos` count
    // doubles as the offer's number here, which holds because offer n asks for n videos.
    for (const auto& offer : WatchVideoStore::kOffers) {
      const std::string expected =
          offer.videos == c.offer ? c.label : "0/" + std::to_string(offer.videos);
      EXPECT_EQ(Progress(offer.videos), expected) << offer.key;
    }
  }
}

TEST_F(VideoStoreTest, AVideoThatDoesNotFinishChangesNothing) {
  LoadMenu();
  OpenStore();
  WatchOffer(2);
  ASSERT_EQ(Progress(2), "1/2");
  // Lambdas, not member pointers: GCC 12's UBSan misreads calls through those.
  const std::function<void(engine::ScriptedVideoAds&)> ends[] = {
      [](engine::ScriptedVideoAds& v) { v.Skip(); }, [](engine::ScriptedVideoAds& v) { v.Fail(); }};
  for (const auto& end : ends) {
    ASSERT_TRUE(Click("Offer2Get"));
    end(*videos);
    Frames(1);
    EXPECT_EQ(Progress(2), "1/2");
    EXPECT_EQ(Pref("WatchVideo2"), 1);
    EXPECT_EQ(Pref("Total_Coins"), 0);
  }
  EXPECT_TRUE(log.Contains(Severity::Info, "The ad was skipped before reaching the end."));
  EXPECT_TRUE(log.Contains(Severity::Error, "The ad failed to be shown."));
}

TEST_F(VideoStoreTest, NoVideoReadyShowsNothingYetTheChoiceCounts) {
  videos->SetReady(kRewarded, false);
  LoadMenu();
  OpenStore();
  log.Clear();
  ASSERT_TRUE(Click("Offer3Get"));
  EXPECT_TRUE(videos->calls().empty());
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(GameConstants::watchVideoAdCount, 3);
}

TEST_F(VideoStoreTest, AnOfferThatDoesNotExistPlaysAVideoForTheOfferChosenBefore) {
  LoadMenu();
  OpenStore();
  WatchOffer(3);
  // There is no offer 7, so the choice stays at 3, yet a video still plays; together with the
  // first one it takes offer 3 to 2/3.
  ASSERT_TRUE(Call("WatchVideoStore.WatchVideoAd", 7));
  EXPECT_EQ(GameConstants::watchVideoAdCount, 3);
  ASSERT_TRUE(videos->playing());
  videos->Finish();
  Frames(1);
  EXPECT_EQ(Progress(3), "2/3");
}

// Before the store was ever opened in this run its component does not exist yet.
TEST_F(VideoStoreTest, ACreditWithNoStoreAlivePaysAndTheStoreShowsItWhenOpened) {
  LoadMenu();
  ASSERT_EQ(WatchVideoStore::_instance.get(), nullptr);
  // With nothing chosen the choice is still 1, so the credit pays offer 1 at once. It has to work
  // from the prefs, as there is no store component to go through.
  game::Data::RewardedAdWatched(world);
  EXPECT_EQ(Pref("Total_Coins"), 50);
  EXPECT_EQ(LabelText("CoinsValue"), "50");

  GameConstants::watchVideoAdCount = 3;
  game::Data::RewardedAdWatched(world);
  EXPECT_EQ(Pref("WatchVideo3"), 1);
  OpenStore();
  EXPECT_EQ(Progress(3), "1/3");
  EXPECT_EQ(Progress(1), "0/1");
  EXPECT_TRUE(log.Contains(Severity::Info, "Reward Received"));
}

TEST_F(VideoStoreTest, AVideoStillPlayingWhenTheMenuGoesPaysItsOffer) {
  // Two of three are counted beforehand, so the single video that ends after the scene change
  // completes the offer: 250 coins and the counter back to 0.
  world.prefs().SetInt("WatchVideo3", 2);
  LoadMenu();
  OpenStore();
  ASSERT_TRUE(Click("Offer3Get"));
  world.LoadScene("_GamePlay");
  Frames(2);
  ASSERT_EQ(WatchVideoStore::_instance.get(), nullptr);
  videos->Finish();
  Frames(1);
  EXPECT_EQ(Pref("Total_Coins"), 250);
  EXPECT_EQ(Pref("WatchVideo3"), 0);
}

// The level-complete screen's rewarded video, with no offer chosen since launch.
TEST_F(VideoStoreTest, ARewardedVideoFromTheLevelCompleteScreenPaysOfferOne) {
  world.LoadScene("_GamePlay");
  Frames(2);
  auto* screen = Obj("levelcompleteScreen");
  ASSERT_NE(screen, nullptr);
  const int before = Pref("Total_Coins");
  screen->SetActive(true);
  Frames(1);
  ASSERT_TRUE(Shown("RewardedOffer"));
  ASSERT_TRUE(Click("RewardedVideoButton"));
  EXPECT_FALSE(Shown("RewardedOffer"));
  EXPECT_EQ(videos->playingPlacement(), kRewarded);
  videos->Finish();
  Frames(1);
  EXPECT_EQ(Pref("Total_Coins"), before + 50);
  EXPECT_EQ(Pref("WatchVideo1"), 0);
}

TEST_F(VideoStoreTest, WithoutAVideoTheLevelCompleteScreenOffersNone) {
  videos->SetReady(kRewarded, false);
  world.LoadScene("_GamePlay");
  Frames(2);
  Obj("levelcompleteScreen")->SetActive(true);
  Frames(30);
  EXPECT_FALSE(Shown("RewardedOffer"));
}

TEST_F(VideoStoreTest, TheStoreOffersAPlainVideoOnlyWhenOneIsReady) {
  LoadMenu();
  OpenStore();
  EXPECT_FALSE(Shown("StoreVideoButton"));
  videos->SetReady("", true);
  Frames(1);
  ASSERT_TRUE(Shown("StoreVideoButton"));
  ASSERT_TRUE(Click("StoreVideoButton"));
  EXPECT_EQ(videos->calls().back(), "Show");
  videos->Finish();
  Frames(1);
  EXPECT_EQ(Pref("Total_Coins"), 0);
}

// Watches the strip frame by frame and notes each change of position with its time. To the right
// the five changes go from -300 down to -1500; to the left they start at -1200 and end at 0.
TEST_F(VideoStoreTest, TheStripSlidesBothWaysAStepEveryThreeTenthsOfASecond) {
  struct Step {
    double at;
    float x;
  };
  LoadMenu();
  OpenStore();
  auto* strip = Obj("StoreStrip")->GetComponent<engine::RectTransform>();
  for (const char* arrow : {"StoreRight", "StoreLeft"}) {
    SCOPED_TRACE(arrow);
    ASSERT_TRUE(Click(arrow));
    std::vector<Step> steps;
    for (int frame = 1; frame <= 150; ++frame) {
      const float before = strip->anchoredPosition.x;
      Frames(1);
      if (strip->anchoredPosition.x != before) {
        steps.push_back({frame * kFrame, strip->anchoredPosition.x});
      }
    }
    // The first of the six positions is where the strip already stands.
    ASSERT_EQ(steps.size(), 5u);
    const bool right = std::string(arrow) == "StoreRight";
    for (size_t k = 0; k < steps.size(); ++k) {
      const float expected = right ? -300.0f * static_cast<float>(k + 1)
                                   : -1500.0f + 300.0f * static_cast<float>(k + 1);
      EXPECT_EQ(steps[k].x, expected);
      // The first change comes at 0.6 seconds, not 0.3, because the first step lands where the
      // strip already is; hence k + 2. A frame and a half of tolerance covers the rounding to
      // whole frames.
      EXPECT_NEAR(steps[k].at, 0.3 * static_cast<double>(k + 2), 1.5 * kFrame);
    }
  }
}

// The counter and the coins it pays go to the store together.
class JournalPrefs final : public engine::Prefs {
 public:
  int32_t GetInt(std::string_view key, int32_t def) const override {
    return values_.GetInt(key, def);
  }
  std::string GetString(std::string_view key, std::string_view def) const override {
    return values_.GetString(key, def);
  }
  // Written down before it is stored, so the journal keeps the order of the writes; reads go to
  // the same values, so the code under test sees what it wrote.
  void SetInt(std::string_view key, int32_t value) override {
    journal.push_back("set " + std::string(key) + "=" + std::to_string(value));
    values_.SetInt(key, value);
  }
  void SetString(std::string_view key, std::string_view value) override {
    values_.SetString(key, value);
  }
  void Save() override {}
  void Transaction(const std::function<void()>& writes) override {
    journal.push_back("begin");
    writes();
    journal.push_back("commit");
  }
  std::vector<std::pair<std::string, engine::PrefValue>> All() const override {
    return values_.All();
  }

  std::vector<std::string> journal;

 private:
  engine::MemoryPrefs values_;
};

// With 1000 coins to start, offer 3 at counter 2 reaches 3: the journal shows 1250 coins, then the
// counter at 0. At counter 0 it only reaches 1, so no coin write may appear at all, though the
// transaction is still there.
TEST(VideoStoreCredit, TheCounterAndTheCoinsOfOneCreditAreWrittenInOneTransaction) {
  struct Case {
    int offer;
    int counterBefore;
    std::vector<std::string> journal;
  };
  const Case cases[] = {
      {1, 0, {"begin", "set Total_Coins=1050", "set WatchVideo1=0", "commit"}},
      {3, 2, {"begin", "set Total_Coins=1250", "set WatchVideo3=0", "commit"}},
      {3, 0, {"begin", "set WatchVideo3=1", "commit"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offer);
    JournalPrefs prefs;
    prefs.SetInt("Total_Coins", 1000);
    prefs.SetInt(WatchVideoStore::FindOffer(c.offer)->key, c.counterBefore);
    // The two setup writes above are journalled as well and have to go before the credit is made.
    prefs.journal.clear();
    GameConstants::watchVideoAdCount = c.offer;
    WatchVideoStore::CreditFinishedVideo(prefs);
    EXPECT_EQ(prefs.journal, c.journal);
  }
  GameConstants::watchVideoAdCount = 1;
}

// Progress towards an offer is on disk: a new run of the game shows it and pays on from it.
TEST(VideoStoreRestart, ProgressOfFourTowardsOfferFiveSurvivesARestart) {
  static std::atomic<int> counter{0};
  const fs::path dir =
      fs::temp_directory_path() /
      ("curbside-video-store-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  fs::remove_all(dir);
  engine::LogCapture log;
  // One run of the game from start to end. Store, world and network are local to the lambda and
  // gone when it returns, so the next run knows only what is on disk. It returns the label seen
  // before any video, then the coins after the last.
  auto run = [&](int videosToWatch) -> std::pair<std::string, int> {
    auto prefs = engine::OpenPrefsStore(dir);
    engine::World world(prefs.get());
    scenes::RegisterGame(world);
    auto network = std::make_unique<engine::ScriptedVideoAds>();
    auto* videos = network.get();
    world.SetVideoAds(std::move(network));
    videos->SetReady(kRewarded, true);
    world.LoadScene("_MainMenu");
    testing_support::StepFrames(world, 1);
    world.FindIncludingInactive("StoreButton")->GetComponent<engine::Button>()->Click();
    testing_support::StepFrames(world, 1);
    const std::string shown =
        world.FindIncludingInactive("Offer5Progress")->GetComponent<engine::Text>()->text();
    for (int v = 0; v < videosToWatch; ++v) {
      world.FindIncludingInactive("Offer5Get")->GetComponent<engine::Button>()->Click();
      videos->Finish();
      testing_support::StepFrames(world, 1);
    }
    return {shown, world.prefs().GetInt("Total_Coins")};
  };
  EXPECT_EQ(run(4), (std::pair<std::string, int>{"0/5", 0}));
  GameConstants::watchVideoAdCount = 1;  // a new launch starts on offer 1 again
  EXPECT_EQ(run(1), (std::pair<std::string, int>{"4/5", 1000}));
  EXPECT_EQ(run(0), (std::pair<std::string, int>{"0/5", 1000}));
  GameConstants::watchVideoAdCount = 1;
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace

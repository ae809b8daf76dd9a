// A fresh installation against the house-ad server on 127.0.0.1, played as a person plays it
// with taps on the screen: consent, mission 1 with the built-in driver at the wheel, the
// interstitial at the end of the level, then the store's first offer watched to its end.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <netinet/in.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ads/ads_fixture.h"
#include "ads/display_ads.h"
#include "game/autopilot.h"
#include "game/game_constants.h"
#include "game/gameplay_script.h"
#include "platform/ads/vast_display.h"
#include "platform/ads/vast_video.h"
#include "platform/app.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/remote_settings.h"
#include "platform/scene_loader.h"
#include "platform/ui.h"
#include "scenes/scenes.h"
#include "support/frames.h"
#include "support/http_server.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing_support::kFrame;

constexpr const char* kInterstitialAd = "house-interstitial-modes";
constexpr const char* kRewardedAd = "house-rewarded";

bool IcmpSocketAllowed() {
  for (const int type : {SOCK_DGRAM, SOCK_RAW}) {
    const int fd = ::socket(AF_INET, type, IPPROTO_ICMP);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
  }
  return false;
}

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The types scripts/serve-ads gives.
std::string ContentType(const fs::path& file) {
  const std::string ext = file.extension().string();
  if (ext == ".xml") return "application/xml";
  if (ext == ".json") return "application/json";
  if (ext == ".png") return "image/png";
  if (ext == ".jpg") return "image/jpeg";
  if (ext == ".mp4") return "video/mp4";
  return "application/octet-stream";
}

// The house-ad folder served file by file as scripts/serve-ads serves it, with every hit on
// the tracking address written down as "EVENT AD".
class HouseAdServer {
 public:
  HouseAdServer() {
    const fs::path folder = engine::AssetFolder() / "ads";
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      const std::string path = "/" + fs::relative(entry.path(), folder).generic_string();
      server.Add(path, testing_support::HttpServer::Reply{ReadBytes(entry.path()), 200,
                                                          ContentType(entry.path())});
    }
    server.Add("/track/event", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mutex_);
        hits_.push_back(req.get_param_value("e") + " " + req.get_param_value("ad"));
      }
      res.set_content("", "text/plain");
    });
  }
  // The server's threads write to the hits: they stop before the hits go.
  ~HouseAdServer() { server.Stop(); }
  HouseAdServer(const HouseAdServer&) = delete;
  HouseAdServer& operator=(const HouseAdServer&) = delete;

  int Count(const std::string& hit) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& h : hits_) n += h == hit ? 1 : 0;
    return n;
  }

  testing_support::HttpServer server;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> hits_;
};

// A finger on the touch screen: one tap at a canvas point, in the next frame's input.
class Finger final : public engine::WorldSystem {
 public:
  void Tap(engine::Vec2 at) { pending_ = at; }
  void PollInput(engine::World& world) override {
    if (pending_) world.input().Click(*std::exchange(pending_, std::nullopt));
  }

 private:
  std::optional<engine::Vec2> pending_;
};

class AdsEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!IcmpSocketAllowed()) {
      GTEST_SKIP() << "the connection check pings 127.0.0.1, and neither an ICMP datagram "
                      "socket nor a raw socket may be opened here";
    }
    dir = fs::temp_directory_path() / ("curbside-ads-end-to-end-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ads_testing::ResetAdStatics();

    // As run_game starts the game with --ad-server and --ping-target on this data folder.
    prefs = engine::OpenPrefsStore(dir);
    world = std::make_unique<engine::World>(prefs.get());
    world->settings().Set("ad_server", ads.server.Url("/"));
    world->settings().Set("ping_target", "127.0.0.1");
    // The server is on loopback, which the device never counts as a network; this device
    // has one.
    world->app().reachableOverride = true;
    engine::StartRemoteSettings(*world, dir);
    world->SetDisplayAds(engine::MakeVastDisplayAds(*world));
    world->SetVideoAds(engine::MakeVastVideoAds(*world, dir));
    game::GameConstants::TakeSettings(*world);
    scenes::RegisterGame(*world);
    world->AddSystem(&finger);
    world->AddSystem(&ui);
    // The driver sits at the device from the start, as --autopilot puts it.
    auto& driver = world->CreateObject("Autopilot");
    world->DontDestroyOnLoad(driver);
    driver.AddComponent<game::Autopilot>();
  }

  void TearDown() override {
    world.reset();
    prefs.reset();
    if (!dir.empty()) fs::remove_all(dir);
    ads_testing::ResetAdStatics();
    game::GameConstants::currentMode = 1;
    game::GameConstants::currentSpawnPoint = 0;
    game::GameConstants::watchVideoAdCount = 1;
    engine::World defaults;
    game::GameConstants::TakeSettings(defaults);
  }

  void Frames(int n) { testing_support::StepFrames(*world, n); }

  // Steps frames, giving the network real time, until `done` or `wallSeconds` pass.
  bool StepUntil(const std::function<bool()>& done, double wallSeconds = 10) {
    const auto until = Clock::now() + std::chrono::duration<double>(wallSeconds);
    while (!done()) {
      if (Clock::now() > until) return false;
      world->Frame(kFrame);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  std::string SceneAfterLoad() {
    for (int i = 0; i < 600 && (world->activeSceneName() == "LoadScreen" ||
                                engine::SceneLoader::Get(*world).isLoading());
         ++i) {
      world->Frame(kFrame);
    }
    return world->activeSceneName();
  }

  bool Shown(const std::string& name) {
    auto* o = world->FindIncludingInactive(name);
    return o != nullptr && o->activeInHierarchy();
  }
  std::string LabelText(const std::string& name) {
    auto* o = world->Find(name);
    auto* t = o != nullptr ? o->GetComponent<engine::Text>() : nullptr;
    return t != nullptr ? t->text() : "<no label " + name + ">";
  }
  int Pref(const char* key) { return world->prefs().GetInt(key, 0); }

  // The advert covering the screen, if one does.
  std::optional<engine::AdLayer> Covering() const {
    std::optional<engine::AdLayer> top;
    for (const auto& layer : world->adLayers()) {
      if (layer.fullScreen) top = layer;
    }
    return top;
  }
  bool InterstitialLoaded() {
    auto* ad = game::DisplayAds::currentInterstitial();
    return ad != nullptr && ad->IsLoaded();
  }
  // A player who takes their time on a screen: long enough for the next advert to come in.
  void WaitForTheNextInterstitial() {
    ASSERT_TRUE(StepUntil([&] { return InterstitialLoaded(); })) << "no interstitial loaded";
  }

  // A tap on the middle of the named button, which must be the one a tap there reaches.
  void Tap(const std::string& name) {
    ASSERT_FALSE(Covering()) << "an advert covers " << name;
    engine::Button* button = nullptr;
    for (auto* b : world->buttons().Named(name)) {
      if (b->isActiveAndEnabled() && b->interactable) button = b;
    }
    ASSERT_NE(button, nullptr) << "no button " << name << " to tap";
    const engine::Vec2 at = engine::CanvasRectOf(button->gameObject()).center();
    ASSERT_EQ(engine::UiEvents::HitTest(*world, at), button) << name << " is under something";
    finger.Tap(at);
    Frames(1);
  }

  // Waits for the covering advert's "Close" and taps it.
  void CloseAdvert() {
    ASSERT_TRUE(Covering()) << "no advert to close";
    for (int i = 0; i < 180 && Covering() && Covering()->button != "Close"; ++i) Frames(1);
    const auto ad = Covering();
    ASSERT_TRUE(ad && ad->button == "Close") << "no Close on the advert";
    const engine::AdRect r = ad->buttonRect;
    finger.Tap({r.x + r.width / 2, r.y + r.height / 2});
    Frames(1);
    EXPECT_FALSE(Covering()) << "the advert stayed after its Close";
  }

  // Whether the scene's last connection check heard 127.0.0.1 answer, fast enough to count.
  bool PingAnswered() {
    auto* check = game::CheckInternetConnectivity::_instance.get();
    return check != nullptr && check->p.isDone() && check->p.time() >= 0 && check->p.time() < 120;
  }

  // Steps until this screen's connection check has run and any advert it brings is up.
  void LetThePlacementRun() {
    StepUntil([&] {
      auto* check = game::CheckInternetConnectivity::_instance.get();
      return check != nullptr && !check->busy;
    });
    Frames(1);
  }

  engine::LogCapture log{engine::LogCapture::Echo::Silence};
  HouseAdServer ads;
  fs::path dir;
  std::unique_ptr<engine::Prefs> prefs;
  std::unique_ptr<engine::World> world;
  Finger finger;
  engine::UiEvents ui;
};

TEST_F(AdsEndToEndTest, MissionOneEndsOnAnInterstitialAndTheStoresFirstOfferPaysForItsVideo) {
  engine::Random::InitState(1);
  world->LoadScene(scenes::kFirstScene);
  Frames(1);
  Tap("AcceptButton");
  testing_support::StepSeconds(*world, scenes::kConsentToMenuSeconds + 0.1);
  ASSERT_EQ(SceneAfterLoad(), "_MainMenu");

  // The first arrival shows nothing: the ping came back, so the placement's rule held.
  LetThePlacementRun();
  EXPECT_TRUE(PingAnswered());
  EXPECT_FALSE(Covering()) << "an advert on the first arrival at the menu";

  WaitForTheNextInterstitial();
  Tap("PlayButton");
  Tap("SelectButton");
  LetThePlacementRun();
  ASSERT_TRUE(Covering()) << "no interstitial on the level selection";
  CloseAdvert();
  WaitForTheNextInterstitial();
  Tap("MissionMode");
  Tap("Mission1");
  ASSERT_EQ(SceneAfterLoad(), "_GamePlay");

  const int impressionsBefore = ads.Count(std::string("impression ") + kInterstitialAd);
  const int frames = static_cast<int>((game::GameConstants::missionsTime[0] + 5) / kFrame);
  std::optional<uint64_t> completed;
  for (int i = 0; i < frames && !Shown("levelcompleteScreen"); ++i) {
    world->Frame(kFrame);
    auto* controller = game::GamePlayScript::_instance.get();
    if (!completed && controller != nullptr && controller->levelEnded()) {
      completed = world->time().frameCount;
    }
  }
  ASSERT_TRUE(Shown("levelcompleteScreen")) << "mission 1 not completed in its time";
  ASSERT_TRUE(completed);
  EXPECT_FALSE(Shown("levelfailScreen"));
  const uint64_t screenShown = world->time().frameCount;
  for (int i = 0; i < 120 && !Covering(); ++i) world->Frame(kFrame);
  const auto interstitial = Covering();
  ASSERT_TRUE(interstitial) << "no advert within 2 s of the level-complete screen";
  ASSERT_NE(interstitial->picture, nullptr);
  EXPECT_TRUE(PingAnswered());
  EXPECT_TRUE(interstitial->button.empty()) << "Close shows before its second";
  const uint64_t onScreen = world->time().frameCount;
  const auto fromCompletion = static_cast<int>(onScreen - *completed);
  const auto fromScreen = static_cast<int>(onScreen - screenShown);
  RecordProperty("frames_level_complete_to_interstitial", fromCompletion);
  RecordProperty("frames_complete_screen_to_interstitial", fromScreen);
  std::printf("level complete to interstitial on screen: %d frames (%d after the screen)\n",
              fromCompletion, fromScreen);

  ASSERT_TRUE(StepUntil([&] {
    return ads.Count(std::string("impression ") + kInterstitialAd) > impressionsBefore;
  })) << "the server heard no impression";
  EXPECT_EQ(ads.Count(std::string("impression ") + kInterstitialAd), impressionsBefore + 1);
  EXPECT_EQ(Pref("Total_Coins"), 100);

  CloseAdvert();
  WaitForTheNextInterstitial();
  Tap("CompleteHomeButton");
  ASSERT_EQ(SceneAfterLoad(), "_MainMenu");
  LetThePlacementRun();
  ASSERT_TRUE(Covering()) << "no interstitial on the second arrival at the menu";
  CloseAdvert();

  Tap("StoreButton");
  ASSERT_TRUE(Shown("Store"));
  EXPECT_EQ(LabelText("Offer1Progress"), "0/1");
  ASSERT_TRUE(StepUntil([&] { return world->videoAds().IsReady("rewardedVideo"); }))
      << "the rewarded video never came";
  const int completesBefore = ads.Count(std::string("complete ") + kRewardedAd);
  Tap("Offer1Get");
  ASSERT_TRUE(Covering()) << "no video after the offer's Get";
  for (int i = 0; i < 60 && Covering() && Covering()->picture == nullptr; ++i) Frames(1);
  const auto video = Covering();
  ASSERT_TRUE(video && video->picture) << "the video showed no picture";
  EXPECT_EQ(video->button, "Close");  // a rewarded video cannot be skipped
  // Twenty seconds of video on the run's own clock, with some left for its last pictures.
  for (int i = 0; i < static_cast<int>(30 / kFrame) && Covering(); ++i) world->Frame(kFrame);
  ASSERT_FALSE(Covering()) << "the video did not end";
  Frames(1);

  EXPECT_TRUE(log.Contains(engine::Severity::Info, "The ad was successfully shown."));
  EXPECT_EQ(Pref("Total_Coins"), 150);
  EXPECT_EQ(Pref("WatchVideo1"), 0);
  EXPECT_EQ(LabelText("Offer1Progress"), "0/1");
  EXPECT_EQ(LabelText("CoinsValue"), "150");
  EXPECT_TRUE(StepUntil([&] {
    return ads.Count(std::string("complete ") + kRewardedAd) > completesBefore;
  })) << "the server heard no completed view";
  // The game's own error line for the level is the only one.
  for (const auto& line : log.lines()) {
    if (line.severity != engine::Severity::Error) continue;
    EXPECT_EQ(line.message, "Level Completed") << line.component;
  }
}

}  // namespace

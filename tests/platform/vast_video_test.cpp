// The VAST video network against a server on 127.0.0.1: fetching and caching, playing on the
// engine clock, skipping and closing, tracking, failures with their error codes, and what the
// player hears through the mixer.
//
// The fixtures in tests/data/ads were made with ffmpeg 5.1 (-fflags +bitexact, faststart):
//   video_2s.mp4     testsrc 160x90 at 25/s, H.264 Main crf 45; 1000 Hz sine, mono AAC 44.1 kHz
//   video_large.mp4  testsrc2 1600x1200, 0.4 s; 1000 Hz sine, stereo AAC 48 kHz
//   video_mpeg4.mp4  testsrc2 64x36, 0.4 s, MPEG-4 part 2, no sound
#include "platform/ads/vast_video.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "audio/sound_manager.h"
#include "platform/ads/video_decoder.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/openal/openal_device.h"
#include "support/frames.h"
#include "support/http_server.h"

namespace {

namespace fs = std::filesystem;
using engine::ShowResult;
using engine::VastVideoAds;
using testing_support::HttpServer;
using testing_support::kFrame;
using Clock = std::chrono::steady_clock;

const fs::path kFixtures = fs::path(CURBSIDE_SOURCE_DIR) / "tests/data/ads";
const fs::path kHouseAds = fs::path(CURBSIDE_SOURCE_DIR) / "assets/ads/creatives";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A linear ad whose every address is on `base`; tracking goes to /track?e=EVENT and errors to
// /error?code=CODE.
std::string VideoDocument(const std::string& base, const std::string& media,
                          const std::string& skipOffset = "00:00:01",
                          const std::string& type = "video/mp4") {
  std::string tracking;
  for (const char* event :
       {"start", "firstQuartile", "midpoint", "thirdQuartile", "complete", "skip", "close"}) {
    tracking += std::string("<Tracking event=\"") + event + "\"><![CDATA[" + base +
                "track?e=" + event + "]]></Tracking>";
  }
  const std::string skip = skipOffset.empty() ? "" : " skipoffset=\"" + skipOffset + "\"";
  return R"(<?xml version="1.0" encoding="UTF-8"?><VAST version="4.2"><Ad id="t"><InLine>)"
         "<AdSystem>test</AdSystem><AdTitle>t</AdTitle>"
         "<Error><![CDATA[" +
         base + "error?code=[ERRORCODE]]]></Error><Impression><![CDATA[" + base +
         "track?e=impression]]></Impression><Creatives><Creative><Linear" + skip +
         "><Duration>00:00:02</Duration><TrackingEvents>" + tracking +
         "</TrackingEvents><VideoClicks><ClickThrough><![CDATA[https://example.com/"
         "store]]></ClickThrough><ClickTracking><![CDATA[" +
         base + "track?e=clickTracking]]></ClickTracking></VideoClicks><MediaFiles>" +
         "<MediaFile delivery=\"progressive\" type=\"" + type +
         "\" width=\"640\" height=\"360\"><![CDATA[" + base + media +
         "]]></MediaFile></MediaFiles></Linear></Creative></Creatives></InLine></Ad></VAST>";
}

// What the server heard on /track and /error, in the order it came.
class Heard {
 public:
  void Add(const std::string& what) {
    std::lock_guard lock(mutex_);
    heard_.push_back(what);
  }
  std::vector<std::string> all() const {
    std::lock_guard lock(mutex_);
    return heard_;
  }
  int Count(const std::string& what) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(heard_.begin(), heard_.end(), what));
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> heard_;
};

// Gives one frame's input the way a back-end does, after the world began the frame.
class Feed final : public engine::WorldSystem {
 public:
  std::function<void(engine::Input&)> next;
  void PollInput(engine::World& world) override {
    if (next) std::exchange(next, nullptr)(world.input());
  }
};

class VastVideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');  // parameterised names hold a slash
    dir = fs::temp_directory_path() / ("curbside-video-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    server.Add("/track", [this](const httplib::Request& req, httplib::Response& res) {
      heard.Add(req.get_param_value("e"));
      res.set_content("", "text/plain");
    });
    server.Add("/error", [this](const httplib::Request& req, httplib::Response& res) {
      heard.Add("error " + req.get_param_value("code"));
      res.set_content("", "text/plain");
    });
    Serve("/media/v.mp4", ReadFile(kFixtures / "video_2s.mp4"));
    ServeDocuments(VideoDocument(server.Url("/"), "media/v.mp4"));
  }
  void TearDown() override {
    world.reset();
    fs::remove_all(dir);
  }

  void Serve(const std::string& path, std::string body, int status = 200) {
    server.Add(path, HttpServer::Reply{std::move(body), status, "video/mp4"});
  }
  void ServeDocuments(const std::string& document) {
    server.Add("/vast/video.xml", document);
    server.Add("/vast/rewardedVideo.xml", document);
  }

  // A fresh world on the data folder with the network installed and initialised.
  VastVideoAds& Start(std::unique_ptr<engine::AudioDevice> device = nullptr) {
    ads = nullptr;
    world = std::make_unique<engine::World>();
    world->AddSystem(&feed);
    if (device) world->SetAudioDevice(std::move(device));
    world->settings().Set("ad_server", server.Url("/"));
    auto network = std::make_unique<VastVideoAds>(*world, dir);
    ads = network.get();
    world->SetVideoAds(std::move(network));
    ads->Initialize("1234567");
    return *ads;
  }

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
  bool Ready(const std::string& placement = {}) {
    return StepUntil([&] { return ads->IsReady(placement); });
  }
  // Waits for the server to have heard `what` `count` times.
  bool Hears(const std::string& what, int count = 1) {
    return StepUntil([&] { return heard.Count(what) >= count; }, 5);
  }

  void Show(const std::string& placement = {}) {
    outcome.reset();
    ads->Show(placement, [this](ShowResult r) { outcome = r; });
  }
  // Frames of 1/60 s until an outcome comes, at most `limit`; how many it took.
  int PlayOut(int limit = 2000) {
    int frames = 0;
    while (!outcome && frames < limit) {
      world->Frame(kFrame);
      ++frames;
    }
    return frames;
  }
  void Seconds(double s) { testing_support::StepSeconds(*world, s); }
  void Click(engine::AdRect r) {
    feed.next = [r](engine::Input& input) { input.Click({r.x + r.width / 2, r.y + r.height / 2}); };
    world->Frame(kFrame);
  }
  void PressBack() {
    feed.next = [](engine::Input& input) { input.PressKey(engine::Key::Escape); };
    world->Frame(kFrame);
    world->input().ReleaseKey(engine::Key::Escape);
  }

  fs::path dir;
  Feed feed;
  Heard heard;  // before the server, which writes to it until it has stopped
  HttpServer server;
  std::unique_ptr<engine::World> world;
  VastVideoAds* ads = nullptr;
  std::optional<ShowResult> outcome;
};

using Events = std::vector<std::string>;

// ---------------------------------------------------------------- playing

TEST_F(VastVideoTest, PlayedToTheEndFinishesOnTheEngineClockAndTracksEachEventOnceInOrder) {
  Start();
  EXPECT_FALSE(ads->IsReady());
  ASSERT_TRUE(Ready());
  ASSERT_TRUE(Ready("rewardedVideo"));
  EXPECT_EQ(world->app().applicationPaused, false);

  Show();
  EXPECT_FALSE(ads->IsReady());  // one video at a time
  world->Frame(kFrame);
  ASSERT_TRUE(ads->playing());
  EXPECT_TRUE(world->app().applicationPaused);  // the game's sound is held

  // Full screen: black over the game, the picture on it in its own shape.
  auto layers = world->adLayers();
  ASSERT_EQ(layers.size(), 2u);
  EXPECT_TRUE(layers[0].fullScreen);
  EXPECT_EQ(layers[0].picture, nullptr);
  ASSERT_NE(layers[1].picture, nullptr);
  EXPECT_EQ(layers[1].picture->width, 160);
  EXPECT_EQ(layers[1].picture->height, 90);
  EXPECT_EQ(layers[1].picture->rgba.size(), 160u * 90u * 4u);
  EXPECT_FLOAT_EQ(layers[1].rect.width, 1280);
  EXPECT_FLOAT_EQ(layers[1].rect.height, 720);
  const uint64_t first = layers[1].picture->revision;
  Seconds(0.5);
  EXPECT_GT(world->adLayers()[1].picture->revision, first);

  const int frames = 1 + 30 + PlayOut();
  ASSERT_EQ(outcome, ShowResult::Finished);
  // The first picture, then two seconds of 1/60 s frames, however fast they ran.
  EXPECT_EQ(frames, 121);
  EXPECT_FALSE(ads->playing());
  EXPECT_TRUE(world->adLayers().empty());
  EXPECT_FALSE(world->app().applicationPaused);
  const Events order = {"impression", "start",         "firstQuartile",
                        "midpoint",   "thirdQuartile", "complete"};
  EXPECT_EQ(ads->trackingSent(), order);
  for (const auto& event : order) {
    EXPECT_TRUE(Hears(event)) << event;
  }
  Seconds(0.2);
  for (const auto& event : order) EXPECT_EQ(heard.Count(event), 1) << event;
  EXPECT_EQ(heard.Count("skip") + heard.Count("close"), 0);

  // The file stays cached: the placement is ready again, and the next showing tracks anew.
  EXPECT_TRUE(ads->IsReady());
  Show();
  EXPECT_EQ(PlayOut(), 121);
  EXPECT_EQ(outcome, ShowResult::Finished);
  EXPECT_TRUE(Hears("complete", 2));
}

TEST_F(VastVideoTest, APlainVideoSkipsOnlyFromItsOffset) {
  Start();
  ASSERT_TRUE(Ready());
  Show();
  world->Frame(kFrame);
  Seconds(0.5);
  // Before the offset there is no button: a press there is a press on the picture, and
  // neither it nor Back skips anything.
  EXPECT_EQ(ads->button(), "");
  EXPECT_EQ(world->adLayers().back().button, "");
  Click(VastVideoAds::ButtonRect());
  PressBack();
  EXPECT_TRUE(ads->playing());
  EXPECT_FALSE(outcome);

  Seconds(0.5);
  EXPECT_EQ(ads->button(), "Skip");
  const auto layer = world->adLayers().back();
  EXPECT_EQ(layer.button, "Skip");
  EXPECT_FLOAT_EQ(layer.buttonRect.x, VastVideoAds::ButtonRect().x);
  Click(VastVideoAds::ButtonRect());
  EXPECT_FALSE(ads->playing());
  PlayOut(2);
  EXPECT_EQ(outcome, ShowResult::Skipped);
  EXPECT_EQ(ads->trackingSent(),
            (Events{"impression", "start", "firstQuartile", "clickTracking", "midpoint", "skip"}));
  EXPECT_TRUE(Hears("skip"));
  EXPECT_EQ(heard.Count("complete"), 0);
  EXPECT_FALSE(world->app().applicationPaused);
}

TEST_F(VastVideoTest, BackSkipsOnceTheSkipButtonShows) {
  Start();
  ASSERT_TRUE(Ready());
  Show();
  Seconds(1.2);
  PressBack();
  PlayOut(2);
  EXPECT_EQ(outcome, ShowResult::Skipped);
}

TEST_F(VastVideoTest, ARewardedVideoHasNoSkipButACloseThatCountsAsSkipped) {
  Start();  // its document has a skip offset, which a rewarded placement ignores
  ASSERT_TRUE(Ready("rewardedVideo"));
  Show("rewardedVideo");
  world->Frame(kFrame);
  EXPECT_EQ(ads->button(), "Close");
  Seconds(1.5);
  EXPECT_EQ(ads->button(), "Close");
  Click(VastVideoAds::ButtonRect());
  PlayOut(2);
  EXPECT_EQ(outcome, ShowResult::Skipped);
  const Events sent = ads->trackingSent();
  EXPECT_EQ(sent.back(), "close");
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "skip"), 0);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "complete"), 0);
  EXPECT_TRUE(Hears("close"));

  // Watched through, it finishes like any other.
  Show("rewardedVideo");
  PlayOut();
  EXPECT_EQ(outcome, ShowResult::Finished);
}

TEST_F(VastVideoTest, APressOnThePictureOpensTheClickThroughAndTracksTheClickOnce) {
  Start();
  ASSERT_TRUE(Ready());
  Show();
  world->Frame(kFrame);
  const engine::AdRect middle{600, 300, 80, 80};
  Click(middle);
  Click(middle);
  EXPECT_EQ(world->app().openedAddresses,
            (std::vector<std::string>{"https://example.com/store", "https://example.com/store"}));
  EXPECT_TRUE(ads->playing());  // the video plays on
  const Events sent = ads->trackingSent();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "clickTracking"), 1);
  EXPECT_TRUE(Hears("clickTracking"));
  Seconds(0.2);
  EXPECT_EQ(heard.Count("clickTracking"), 1);
}

TEST_F(VastVideoTest, ShowingWhatIsNotReadyOrTwiceAtOnceFails) {
  Start();
  Show("video");  // not fetched yet
  PlayOut(2);
  EXPECT_EQ(outcome, ShowResult::Failed);
  ASSERT_TRUE(Ready());
  Show("noSuchPlacement");
  PlayOut(2);
  EXPECT_EQ(outcome, ShowResult::Failed);

  Show();
  std::optional<ShowResult> second;
  ads->Show("rewardedVideo", [&](ShowResult r) { second = r; });
  world->Frame(kFrame);
  EXPECT_EQ(second, ShowResult::Failed);
  EXPECT_TRUE(ads->playing());
  PlayOut();
  EXPECT_EQ(outcome, ShowResult::Finished);
}

// A window never waits for the decoder: the video's clock holds while it catches up.
TEST_F(VastVideoTest, InAWindowTheVideoKeepsItsClockWithoutHoldingAFrame) {
  Start();
  world->app().headless = false;
  ASSERT_TRUE(Ready());
  Show();
  int frames = 0;
  double slowest = 0;
  while (!outcome && frames < 3000) {
    const auto before = Clock::now();
    world->Frame(kFrame);
    slowest = std::max(slowest, std::chrono::duration<double>(Clock::now() - before).count());
    ++frames;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  EXPECT_EQ(outcome, ShowResult::Finished);
  EXPECT_GE(frames, 121);  // never ahead of the engine clock
  // Generous for a busy machine; waiting for the decoder costs whole decodes.
  EXPECT_LT(slowest, 0.5);
  EXPECT_EQ(ads->trackingSent().back(), "complete");
}

// ---------------------------------------------------------------- fetching and caching

TEST_F(VastVideoTest, WithNoAdServerNothingIsFetchedAndNothingIsReady) {
  world = std::make_unique<engine::World>();
  auto network = std::make_unique<VastVideoAds>(*world, dir);
  ads = network.get();
  world->SetVideoAds(std::move(network));
  ads->Initialize("1234567");
  testing_support::StepFrames(*world, 10);
  EXPECT_FALSE(world->hasWeb());  // no socket was opened
  EXPECT_FALSE(ads->IsReady());
  Show();
  PlayOut(2);
  EXPECT_EQ(outcome, ShowResult::Failed);
  EXPECT_FALSE(world->app().applicationPaused);
}

TEST_F(VastVideoTest, TheVideoIsKeptInTheCacheAndTheNextStartUsesIt) {
  Start();
  ASSERT_TRUE(Ready());
  ASSERT_TRUE(Ready("rewardedVideo"));
  const int fetched = server.Hits("/media/v.mp4");
  EXPECT_GE(fetched, 1);
  std::vector<fs::path> kept;
  for (const auto& entry : fs::directory_iterator(dir / engine::kVideoCacheFolder)) {
    kept.push_back(entry.path());
  }
  ASSERT_EQ(kept.size(), 1u);  // both placements serve one file; no part file is left
  EXPECT_EQ(kept[0].extension(), ".mp4");
  EXPECT_EQ(ReadFile(kept[0]), ReadFile(kFixtures / "video_2s.mp4"));

  Start();
  ASSERT_TRUE(Ready());
  EXPECT_EQ(server.Hits("/media/v.mp4"), fetched);
  Show();
  PlayOut();
  EXPECT_EQ(outcome, ShowResult::Finished);
}

// ---------------------------------------------------------------- failures

struct BadMedia {
  const char* name;
  std::function<std::string()> body;
  int status;
  const char* type;
  const char* code;
};

class VastVideoFailureTest : public VastVideoTest,
                             public ::testing::WithParamInterface<BadMedia> {};

TEST_P(VastVideoFailureTest, IsNeverReadyAndSendsItsErrorCode) {
  const BadMedia& bad = GetParam();
  Serve("/media/v.mp4", bad.body(), bad.status);
  ServeDocuments(VideoDocument(server.Url("/"), "media/v.mp4", "00:00:01", bad.type));
  engine::LogCapture log;
  Start();
  ASSERT_TRUE(Hears(std::string("error ") + bad.code, 2)) << ::testing::PrintToString(heard.all());
  EXPECT_FALSE(ads->IsReady());
  EXPECT_FALSE(ads->IsReady("rewardedVideo"));
  Show();
  PlayOut(2);
  EXPECT_EQ(outcome, ShowResult::Failed);
  EXPECT_FALSE(world->app().applicationPaused);
  EXPECT_TRUE(ads->trackingSent().empty());
  EXPECT_EQ(heard.Count("impression"), 0);
  EXPECT_GE(log.ErrorCount(), 2);
  // Nothing broken is kept for the next start.
  EXPECT_TRUE(fs::is_empty(dir / engine::kVideoCacheFolder));
}

INSTANTIATE_TEST_SUITE_P(
    Media, VastVideoFailureTest,
    ::testing::Values(
        BadMedia{"CutShort",
                 [] {
                   const std::string whole = ReadFile(kFixtures / "video_2s.mp4");
                   return whole.substr(0, whole.size() * 6 / 10);
                 },
                 200, "video/mp4", "405"},
        BadMedia{"NotAVideo", [] { return std::string(4000, 'x'); }, 200, "video/mp4", "405"},
        BadMedia{"NotH264", [] { return ReadFile(kFixtures / "video_mpeg4.mp4"); }, 200,
                 "video/mp4", "405"},
        BadMedia{"Empty", [] { return std::string(); }, 200, "video/mp4", "405"},
        BadMedia{"NotFound", [] { return std::string("gone"); }, 404, "video/mp4", "401"},
        BadMedia{"NoMp4Offered", [] { return ReadFile(kFixtures / "video_2s.mp4"); }, 200,
                 "video/webm", "403"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(VastVideoTest, AVideoCutShortWhilePlayingFailsWithoutComplete) {
  Serve("/media/v.mp4", ReadFile(kHouseAds / "video_15s.mp4"));
  Start();
  ASSERT_TRUE(Ready());
  ASSERT_TRUE(Ready("rewardedVideo"));
  Show();
  Seconds(0.5);
  ASSERT_TRUE(ads->playing());
  fs::path file = *fs::directory_iterator(dir / engine::kVideoCacheFolder);
  fs::resize_file(file, fs::file_size(file) * 3 / 10);
  engine::LogCapture log;
  const int frames = PlayOut();
  EXPECT_EQ(outcome, ShowResult::Failed);
  EXPECT_LT(frames, 14 * 60);
  EXPECT_TRUE(log.Contains(engine::Severity::Error, "playback stopped"));
  EXPECT_TRUE(Hears("error 405"));
  EXPECT_EQ(heard.Count("complete"), 0);
  EXPECT_FALSE(world->app().applicationPaused);
}

TEST_F(VastVideoTest, TrackingServersThatHangDelayNothing) {
  testing_support::RawListener silent;  // takes each request and never answers
  std::string document = VideoDocument(server.Url("/"), "media/v.mp4");
  const std::string track = server.Url("/track");
  for (size_t at = document.find(track); at != std::string::npos; at = document.find(track)) {
    document.replace(at, track.size(), silent.Url("/track"));
  }
  ServeDocuments(document);
  Start();
  ASSERT_TRUE(Ready());
  Show();
  double slowest = 0;
  int frames = 0;
  while (!outcome && frames < 400) {
    const auto before = Clock::now();
    world->Frame(kFrame);
    slowest = std::max(slowest, std::chrono::duration<double>(Clock::now() - before).count());
    ++frames;
  }
  EXPECT_EQ(outcome, ShowResult::Finished);
  EXPECT_EQ(frames, 121);
  EXPECT_LT(slowest, 1.0);  // a request waited on would hold a frame for its whole time-out
  EXPECT_TRUE(StepUntil([&] { return silent.accepted() >= 1; }, 5));  // they were sent
}

// ---------------------------------------------------------------- what the player hears

constexpr int kRate = 44100;

// Amplitude of one frequency in the left channel of interleaved stereo, frames [from, to).
double Level(const std::vector<float>& stereo, double frequency, double from, double to) {
  const auto a = static_cast<size_t>(from * kRate);
  const auto b = std::min(static_cast<size_t>(to * kRate), stereo.size() / 2);
  if (b <= a) return 0;
  std::complex<double> sum = 0;
  for (size_t i = a; i < b; ++i) {
    sum += static_cast<double>(stereo[2 * i]) *
           std::polar(1.0, -2 * M_PI * frequency * static_cast<double>(i) / kRate);
  }
  return 2 * std::abs(sum) / static_cast<double>(b - a);
}

std::shared_ptr<engine::AudioClip> Tone(double seconds, double frequency) {
  auto clip = std::make_shared<engine::AudioClip>();
  clip->name = "music";
  clip->sampleRate = kRate;
  clip->samples.resize(static_cast<size_t>(seconds * kRate));
  for (size_t i = 0; i < clip->samples.size(); ++i) {
    clip->samples[i] =
        engine::PcmSample(0.5f * static_cast<float>(std::sin(2 * M_PI * frequency * i / kRate)));
  }
  return clip;
}

// A headless run recorded to a WAV file: the game's music, then the advert's sound alone,
// then the music again.
TEST_F(VastVideoTest, TheRecordingHoldsTheMusicForTheAdvertsSoundAndBringsItBack) {
  auto device = engine::OpenAlDevice::OpenLoopback(kRate);
  if (!device) GTEST_SKIP() << "no OpenAL loopback device";
  auto* mixer = device.get();
  const fs::path wav = dir / "run.wav";
  ASSERT_TRUE(mixer->SetOutputFile(wav));
  Start(std::move(device));
  ASSERT_TRUE(Ready());
  world->scenes().AddSimple("A", [](engine::World& w) { w.CreateObject("Scene"); });
  world->LoadScene("A");
  const double before = world->time().unscaledTime;

  game::SoundManager::PlayMusic(*world, Tone(60, 440));
  Seconds(1.5);
  Show();
  const double shown = world->time().unscaledTime - before;
  PlayOut();
  ASSERT_EQ(outcome, ShowResult::Finished);
  const double ended = world->time().unscaledTime - before;
  Seconds(1.5);
  mixer->CloseOutputFile();

  SF_INFO info{};
  SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(info.channels, 2);
  std::vector<float> all(static_cast<size_t>(info.frames) * 2);
  sf_readf_float(file, all.data(), info.frames);
  sf_close(file);
  // The mixer runs a frame's worth each frame, so the recording keeps the world's time.
  auto at = [&](double t) { return before + t; };

  const double music = Level(all, 440, at(1.0), at(1.4));
  EXPECT_GT(music, 0.05);
  EXPECT_LT(Level(all, 1000, at(1.0), at(1.4)), music * 0.02);
  // While the advert plays: its sound, and no music.
  const double advert = Level(all, 1000, at(shown + 0.5), at(ended - 0.3));
  EXPECT_GT(advert, 0.02);
  EXPECT_LT(Level(all, 440, at(shown + 0.5), at(ended - 0.3)), music * 0.02);
  // After it: the music as it was, and the advert silent.
  EXPECT_NEAR(Level(all, 440, at(ended + 0.5), at(ended + 1.4)), music, music * 0.05);
  EXPECT_LT(Level(all, 1000, at(ended + 0.5), at(ended + 1.4)), advert * 0.02);
}

// The mixer's streams, which carry an advert's sound in pieces as it decodes.
std::vector<float> StereoTone(double seconds, double frequency) {
  std::vector<float> out(static_cast<size_t>(seconds * kRate) * 2);
  for (size_t i = 0; i < out.size() / 2; ++i) {
    out[2 * i] = out[2 * i + 1] =
        0.25f * static_cast<float>(std::sin(2 * M_PI * frequency * static_cast<double>(i) / kRate));
  }
  return out;
}

TEST(AudioStream, PlaysWhatIsQueuedOnceEvenAfterRunningDryAndDespiteTheGlobalPause) {
  auto mixer = engine::OpenAlDevice::OpenLoopback(kRate);
  if (!mixer) GTEST_SKIP() << "no OpenAL loopback device";
  const int stream = mixer->CreateStream(2);
  ASSERT_GE(stream, 0);
  const auto high = StereoTone(0.2, 1000);
  mixer->QueueStream(stream, high.data(), high.size() / 2);
  EXPECT_NEAR(mixer->StreamQueued(stream), 0.2, 0.01);
  mixer->Advance(0.1);
  EXPECT_NEAR(mixer->StreamQueued(stream), 0.1, 0.01);
  mixer->Advance(0.2);  // runs dry
  EXPECT_EQ(mixer->StreamQueued(stream), 0);
  EXPECT_LT(Level(mixer->mixed(), 1000, 0.22, 0.3), 0.01);

  // Fed again it plays the new sound at once, never the old one over.
  mixer->SetPaused(true);  // the game's pause is not the advert's
  const auto low = StereoTone(0.2, 500);
  mixer->QueueStream(stream, low.data(), low.size() / 2);
  mixer->Advance(0.15);
  EXPECT_GT(Level(mixer->mixed(), 500, 0.31, 0.44), 0.2);
  EXPECT_LT(Level(mixer->mixed(), 1000, 0.31, 0.44), 0.01);
  mixer->DestroyStream(stream);
  EXPECT_EQ(mixer->StreamQueued(stream), 0);
}

TEST(AudioStream, TheSilentDeviceKeepsTimeForItsStreams) {
  auto silent = engine::MakeSilentAudioDevice();
  const int stream = silent->CreateStream(2);
  ASSERT_GE(stream, 0);
  EXPECT_EQ(silent->CreateStream(3), -1);
  const auto tone = StereoTone(0.5, 440);
  silent->QueueStream(stream, tone.data(), tone.size() / 2);
  silent->SetPaused(true);
  silent->Advance(0.2);
  EXPECT_NEAR(silent->StreamQueued(stream), 0.3, 1e-6);
  silent->Advance(1);
  EXPECT_EQ(silent->StreamQueued(stream), 0);
}

// ---------------------------------------------------------------- the decoder

TEST(VideoDecoder, ScalesLargePicturesDownInTheirShapeAndResamplesTheSound) {
  std::string error;
  engine::VideoDecoderOptions options;
  options.sampleRate = 22050;
  auto decoder = engine::VideoDecoder::Open(kFixtures / "video_large.mp4", options, error);
  ASSERT_NE(decoder, nullptr) << error;
  const auto& info = decoder->info();
  EXPECT_EQ(info.width, 1600);
  EXPECT_EQ(info.height, 1200);
  EXPECT_EQ(info.pictureWidth, 960);
  EXPECT_EQ(info.pictureHeight, 720);
  EXPECT_TRUE(info.hasAudio);
  EXPECT_NEAR(info.duration, 0.4, 0.01);

  decoder->Start();
  decoder->WaitUntil(10, 10, std::chrono::milliseconds(5000));
  EXPECT_TRUE(decoder->ended()) << decoder->failure();
  EXPECT_NEAR(decoder->decodedUntil(), 0.4, 0.01);
  auto picture = decoder->TakePicture(10);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 960);
  EXPECT_EQ(picture->rgba.size(), 960u * 720u * 4u);
  EXPECT_FALSE(decoder->TakePicture(10));  // every one is taken
  std::vector<float> sound;
  const size_t frames = decoder->TakeSound(10, sound);
  EXPECT_NEAR(static_cast<double>(frames), 0.4 * 22050, 0.05 * 22050);
  EXPECT_EQ(sound.size(), frames * 2);
}

TEST(VideoDecoder, HandsOutSoundOnlyUpToTheTimeAsked) {
  std::string error;
  auto decoder =
      engine::VideoDecoder::Open(kFixtures / "video_2s.mp4", engine::VideoDecoderOptions{}, error);
  ASSERT_NE(decoder, nullptr) << error;
  decoder->Start();
  decoder->WaitUntil(1, 1, std::chrono::milliseconds(5000));
  std::vector<float> sound;
  EXPECT_EQ(decoder->TakeSound(0.5, sound), 22050u);
  EXPECT_EQ(decoder->TakeSound(0.5, sound), 0u);
  EXPECT_EQ(decoder->TakeSound(0.75, sound), 11025u);
  auto picture = decoder->TakePicture(0.5);
  ASSERT_TRUE(picture);
  EXPECT_NEAR(picture->time, 0.48, 1e-6);  // the one showing at 0.5 s at 25 a second
}

}  // namespace

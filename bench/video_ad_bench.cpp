// The gameplay scene drawn offscreen at 1280 x 720 with a video advert playing over it, beside
// the same scene with none: the ratio of the two is what a playing advert costs a frame. The
// advert is the house ad's 15-second video, served from 127.0.0.1 into a cache of its own and
// played as a window plays it, never waiting on its decoder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "game/autopilot.h"
#include "game/game_constants.h"
#include "platform/ads/vast_video.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/gl/gl_renderer.h"
#include "platform/render.h"
#include "platform/sdl/window.h"
#include "scenes/scenes.h"
#include "support/http_server.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr double kFrame = 1.0 / 60.0;
constexpr int kWarmUpFrames = 60;
constexpr int kMeasuredFrames = 240;  // four seconds of the advert's fifteen
constexpr int kQuality = 2;
constexpr int kFreeRide = 1;
constexpr uint64_t kSeed = 7;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

struct Drawn {
  std::unique_ptr<engine::Window> window;
  engine::gl::GlRenderer renderer;
  engine::World world;
  bool ok = false;

  explicit Drawn(benchmark::State& state) {
    engine::WindowOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.offscreen = true;
    options.fpsCap = 0;
    std::string error;
    window = engine::Window::Open(options, error);
    if (!window) {
      state.SkipWithError(error.c_str());
      return;
    }
    if (!renderer.Init()) {
      state.SkipWithError("the renderer did not start");
      return;
    }
    world.app().qualityLevel = kQuality;
    // Offscreen, yet played as a window plays: the frame never waits for the decoder.
    world.app().headless = false;
    world.AddSystem(&renderer);
    engine::Random::InitState(kSeed);
    world.SetAudioDevice(engine::MakeSilentAudioDevice());
    scenes::RegisterGame(world);
    auto& driver = world.CreateObject("Autopilot");
    driver.AddComponent<game::Autopilot>();
    world.DontDestroyOnLoad(driver);
    game::GameConstants::currentMode = kFreeRide;
    game::GameConstants::currentSpawnPoint = 0;
    world.LoadScene("_GamePlay");
    ok = true;
  }

  void Step() {
    window->Sync(world);
    world.Frame(kFrame);
    window->Present();
  }
};

void BM_GameplayFrame(benchmark::State& state) {
  Drawn drawn(state);
  if (!drawn.ok) return;
  for (int i = 0; i < kWarmUpFrames; ++i) drawn.Step();
  for (auto _ : state) drawn.Step();
}

void BM_GameplayFrameUnderVideoAd(benchmark::State& state) {
  const fs::path ads = fs::path(CURBSIDE_SOURCE_DIR) / "assets/ads";
  testing_support::HttpServer server;
  server.Add("/vast/video.xml", ReadFile(ads / "vast/video.xml"));
  server.Add("/creatives/video_15s.mp4",
             testing_support::HttpServer::Reply{ReadFile(ads / "creatives/video_15s.mp4"), 200,
                                                "video/mp4"});
  server.Add("/track/event", "ok");
  const fs::path cache =
      fs::temp_directory_path() / ("curbside-video-bench-" + std::to_string(::getpid()));
  fs::remove_all(cache);

  {
    Drawn drawn(state);
    if (!drawn.ok) return;
    drawn.world.settings().Set("ad_server", server.Url("/"));
    auto network = std::make_unique<engine::VastVideoAds>(
        drawn.world, cache, std::vector<engine::VideoPlacement>{{"video", false}});
    auto* video = network.get();
    drawn.world.SetVideoAds(std::move(network));
    video->Initialize("bench");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!video->IsReady() && std::chrono::steady_clock::now() < until) {
      drawn.Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!video->IsReady()) {
      state.SkipWithError("the advert did not load");
      return;
    }
    for (int i = 0; i < kWarmUpFrames; ++i) drawn.Step();
    video->Show();
    drawn.Step();
    for (auto _ : state) drawn.Step();
    if (!video->playing()) state.SkipWithError("the advert ended before the frames did");
    state.counters["video_s"] = video->position();
  }
  fs::remove_all(cache);
}

// Fixed iterations: each run builds a window and a city, so it must run exactly once.
BENCHMARK(BM_GameplayFrame)
    ->Iterations(kMeasuredFrames)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameplayFrameUnderVideoAd)
    ->Iterations(kMeasuredFrames)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The gameplay scene drawn offscreen at 1280 x 720 at each quality level, with the built-in
// driver at the wheel, beside the same scene with no renderer and a loop that only clears and
// presents: a frame's time is the benchmark's real time, wall clock, swap and finish included.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "game/autopilot.h"
#include "game/game_constants.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/gl/gl_renderer.h"
#include "platform/render.h"
#include "platform/sdl/window.h"
#include "scenes/scenes.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr double kFrame = 1.0 / 60.0;
constexpr int kWarmUpFrames = 60;
constexpr int kMeasuredFrames = 240;
constexpr int kFreeRide = 1;
constexpr uint64_t kSeed = 7;

std::unique_ptr<engine::Window> OpenWindow(benchmark::State& state) {
  engine::WindowOptions options;
  options.width = kWidth;
  options.height = kHeight;
  options.offscreen = true;
  options.fpsCap = 0;
  std::string error;
  auto window = engine::Window::Open(options, error);
  if (!window) state.SkipWithError(error.c_str());
  return window;
}

void LoadGameplay(engine::World& world) {
  engine::Random::InitState(kSeed);
  world.SetAudioDevice(engine::MakeSilentAudioDevice());
  scenes::RegisterGame(world);
  auto& driver = world.CreateObject("Autopilot");
  driver.AddComponent<game::Autopilot>();
  world.DontDestroyOnLoad(driver);
  game::GameConstants::currentMode = kFreeRide;
  game::GameConstants::currentSpawnPoint = 0;
  world.LoadScene("_GamePlay");
}

struct Totals {
  double drawCalls = 0, triangles = 0, renderMilliseconds = 0;
  void Add(const engine::RenderStats& s) {
    drawCalls += s.drawCalls;
    triangles += s.triangles;
    renderMilliseconds += s.cpuMilliseconds;
  }
  void Report(benchmark::State& state) const {
    const double n = static_cast<double>(state.iterations());
    state.counters["draw_calls"] = drawCalls / n;
    state.counters["triangles"] = triangles / n;
    state.counters["render_cpu_ms"] = renderMilliseconds / n;
  }
};

// One whole frame: the game, the drawing, the swap, waiting for the picture.
void Step(engine::Window* window, engine::World& world) {
  if (window) window->Sync(world);
  world.Frame(kFrame);
  if (window) window->Present();
}

void BM_GameplayFrame(benchmark::State& state) {
  const auto level = static_cast<int>(state.range(0));
  auto window = OpenWindow(state);
  if (!window) return;
  engine::gl::GlRenderer renderer;
  if (!renderer.Init()) {
    state.SkipWithError("the renderer did not start");
    return;
  }
  engine::World world;
  world.app().qualityLevel = level;
  world.AddSystem(&renderer);
  LoadGameplay(world);
  for (int i = 0; i < kWarmUpFrames; ++i) Step(window.get(), world);
  Totals totals;
  for (auto _ : state) {
    Step(window.get(), world);
    totals.Add(renderer.lastFrame());
  }
  totals.Report(state);
  state.SetLabel(engine::GetQualityLevel(level).name);
}

// What the game costs without drawing: the difference is the renderer's.
void BM_GameplayFrameUndrawn(benchmark::State& state) {
  engine::World world;
  LoadGameplay(world);
  for (int i = 0; i < kWarmUpFrames; ++i) Step(nullptr, world);
  for (auto _ : state) Step(nullptr, world);
}

// The floor under every frame: an empty world, so the renderer only clears and the window
// presents.
void BM_ClearAndPresent(benchmark::State& state) {
  auto window = OpenWindow(state);
  if (!window) return;
  engine::gl::GlRenderer renderer;
  if (!renderer.Init()) {
    state.SkipWithError("the renderer did not start");
    return;
  }
  engine::World world;
  world.app().qualityLevel = 3;  // full size, one sample: straight into the window
  world.AddSystem(&renderer);
  for (int i = 0; i < kWarmUpFrames; ++i) Step(window.get(), world);
  Totals totals;
  for (auto _ : state) {
    Step(window.get(), world);
    totals.Add(renderer.lastFrame());
  }
  totals.Report(state);
}

// Fixed iterations: each run builds a window and a city, so it must run exactly once.
BENCHMARK(BM_ClearAndPresent)
    ->Iterations(kMeasuredFrames)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameplayFrameUndrawn)
    ->Iterations(kMeasuredFrames)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameplayFrame)
    ->DenseRange(0, 5)
    ->Iterations(kMeasuredFrames)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Playing an input script of N clicks and button presses, ten a frame, on a canvas of buttons
// among a city's worth of other objects. Each action should cost the same however long the
// script is, and however many objects the world holds.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/engine.h"
#include "platform/input_script.h"
#include "platform/ui.h"

namespace {

using namespace engine;

constexpr int kButtons = 24;
constexpr int kPerFrame = 10;

void BuildCanvas(World& world, int scenery, int& taken) {
  for (int i = 0; i < scenery; ++i) world.CreateObject("Scenery" + std::to_string(i));
  for (int i = 0; i < kButtons; ++i) {
    auto& o = world.CreateObject("Button" + std::to_string(i));
    auto& rt = o.AddComponent<RectTransform>();
    rt.anchorMin = rt.anchorMax = {0, 0};
    rt.pivot = {0, 0};
    rt.anchoredPosition = {50.0f * static_cast<float>(i), 50};
    rt.sizeDelta = {40, 40};
    o.AddComponent<Button>().AddListener([&taken] { ++taken; });
  }
}

// Every other action a click on a button, the rest presses by name.
std::string ScriptOf(int actions) {
  std::string text;
  for (int i = 0; i < actions; ++i) {
    text += InputRecorder::FormatTime((i / kPerFrame) / 60.0);
    const int b = i % kButtons;
    if (i % 2 == 0) {
      text += " click " + std::to_string(50 * b + 20) + " 70\n";
    } else {
      text += " button Button" + std::to_string(b) + "\n";
    }
  }
  return text;
}

void BM_PlayScript(benchmark::State& state) {
  const auto actions = static_cast<int>(state.range(0));
  const auto scenery = static_cast<int>(state.range(1));
  const InputScript script = InputScript::Parse(ScriptOf(actions));
  const int frames = actions / kPerFrame + 2;
  int taken = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto world = std::make_unique<World>();
    taken = 0;
    BuildCanvas(*world, scenery, taken);
    UiEvents ui;
    InputScriptPlayer player(script, &ui);
    world->AddSystem(&player);
    world->AddSystem(&ui);
    state.ResumeTiming();
    for (int f = 0; f < frames; ++f) world->Frame(1.0 / 60.0);
    state.PauseTiming();
    world.reset();
    state.ResumeTiming();
  }
  if (taken != actions) state.SkipWithError("not every action reached its button");
  state.counters["actions"] = actions;
  state.counters["per_action"] = benchmark::Counter(
      static_cast<double>(actions),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetComplexityN(actions);
}

BENCHMARK(BM_PlayScript)
    ->ArgsProduct({{10000, 40000, 160000}, {3000}})
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_PlayScript)->ArgsProduct({{40000}, {300, 3000, 12000}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

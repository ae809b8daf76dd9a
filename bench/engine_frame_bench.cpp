// Cost of one engine frame with N objects of three components each and N live sequences.
#include <benchmark/benchmark.h>

#include "platform/engine.h"

namespace {

using namespace engine;

// Three components each put one line of arithmetic in a different hook, so the time BM_Frame takes
// over World::Frame is largely the engine's own per-object work.
class Spinner final : public Component {
 public:
  float angle = 0;

 protected:
  void Update() override { angle += static_cast<float>(world().deltaTime()); }
};

class Physicsy final : public Component {
 public:
  float velocity = 0;

 protected:
  // At a 0.02 s fixed step and 1/60 s frames, this runs about five times in six frames.
  void FixedUpdate() override { velocity += 0.01f; }
};

class Follower final : public Component {
 public:
  float lag = 0;

 protected:
  void LateUpdate() override { lag = transform().localPosition.x * 0.5f; }
};

// Loops forever, so it stays live throughout; the coroutine holds only a reference, so the Spinner
// must outlive it.
Sequence Pulse(Spinner& s) {
  for (;;) {
    co_await Wait(0.25);
    s.angle = 0;
  }
}

void BM_Frame(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  World world;
  for (int i = 0; i < n; ++i) {
    auto& o = world.CreateObject("Object" + std::to_string(i));
    auto& spinner = o.AddComponent<Spinner>();
    o.AddComponent<Physicsy>();
    o.AddComponent<Follower>();
    spinner.StartSequence("Pulse", Pulse(spinner));
  }
  // Untimed, to keep first-frame work out of the measurement.
  world.Frame(1.0 / 60.0);
  for (auto _ : state) {
    world.Frame(1.0 / 60.0);
  }
  state.counters["objects"] = n;
  state.counters["sequences"] = static_cast<double>(world.sequences().RunningCount());
  // The N that the linear fit over the four sizes uses.
  state.SetComplexityN(n);
}

BENCHMARK(BM_Frame)->Arg(250)->Arg(1000)->Arg(4000)->Arg(16000)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();

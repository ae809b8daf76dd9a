// Cost of a frame while 20 downloads wait on a server that never answers, next to the same
// world idle: the network must cost a frame next to nothing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/app.h"
#include "platform/engine.h"
#include "platform/net/web_client.h"
#include "support/http_server.h"

namespace {

using namespace engine;

constexpr int kInFlight = 20;

class Spinner final : public Component {
 public:
  float angle = 0;

 protected:
  void Update() override { angle += static_cast<float>(world().deltaTime()); }
};

void Populate(World& world, int objects) {
  for (int i = 0; i < objects; ++i) {
    world.CreateObject("Object" + std::to_string(i)).AddComponent<Spinner>();
  }
}

void BM_IdleFrame(benchmark::State& state) {
  World world;
  // As many objects as the busy world below, its askers included: only the requests differ.
  Populate(world, static_cast<int>(state.range(0)) + kInFlight);
  world.Frame(1.0 / 60.0);
  for (auto _ : state) {
    world.Frame(1.0 / 60.0);
  }
  state.counters["in_flight"] = 0;
}

void BM_FrameWithRequestsInFlight(benchmark::State& state) {
  testing_support::RawListener silent;
  World world;
  Populate(world, static_cast<int>(state.range(0)));
  // Nothing may end them while the benchmark runs.
  world.settings().Set("web_connect_timeout", "3600");
  world.settings().Set("web_transfer_timeout", "3600");
  // Each has an owner, as the game's requests do: every frame looks whether it still lives.
  std::vector<WebRequest> requests;
  for (int i = 0; i < kInFlight; ++i) {
    auto& owner = world.CreateObject("Asker" + std::to_string(i)).AddComponent<Spinner>();
    requests.push_back(WebGet(
        world, silent.Url("/never/" + std::to_string(i)), WebBudget::Video, [](const WebResult&) {},
        &owner));
  }
  const auto start = std::chrono::steady_clock::now();
  while (silent.accepted() < kInFlight &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
    world.Frame(1.0 / 60.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (silent.accepted() < kInFlight) {
    state.SkipWithError("the silent server did not take every request");
    return;
  }
  for (auto _ : state) {
    world.Frame(1.0 / 60.0);
  }
  state.counters["in_flight"] = static_cast<double>(world.web().pending());
}

BENCHMARK(BM_IdleFrame)->Arg(0)->Arg(250);
BENCHMARK(BM_FrameWithRequestsInFlight)->Arg(0)->Arg(250);

}  // namespace

BENCHMARK_MAIN();

// Cost of the sound manager's frame with 64 live records fading and playing.
#include <benchmark/benchmark.h>

#include <cmath>

#include "audio/sound_manager.h"
#include "platform/audio.h"
#include "platform/engine.h"

namespace {

engine::ClipRef LongTone() {
  auto clip = std::make_shared<engine::AudioClip>();
  clip->name = "tone";
  clip->samples.assign(44100 * 60, engine::PcmSample(0.1f));
  return clip;
}

void BM_SoundManagerFrame(benchmark::State& state) {
  const auto records = static_cast<int>(state.range(0));
  engine::World world;
  const auto clip = LongTone();
  // A few music tracks fading against each other, the rest looping effects and UI sounds.
  for (int i = 0; i < records; ++i) {
    if (i % 16 == 0) {
      game::SoundManager::PlayMusic(world, clip);
    } else if (i % 2 == 0) {
      game::SoundManager::PlaySound(world, clip, true);
    } else {
      game::SoundManager::PlayUISound(world, clip);
    }
  }
  world.Frame(1.0 / 60.0);
  for (auto _ : state) world.Frame(1.0 / 60.0);
  state.counters["records"] = records;
  state.SetComplexityN(records);
}

BENCHMARK(BM_SoundManagerFrame)->Arg(16)->Arg(64)->Arg(256)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();

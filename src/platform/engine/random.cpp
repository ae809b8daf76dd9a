#include "platform/engine/random.h"

#include <random>

namespace engine {
namespace {

// mt19937_64 gives the same numbers on every standard library; the mapping below is ours, so a seed
// gives the same draws on every platform (std distributions are implementation-defined).
std::mt19937_64& Generator() {
  static std::mt19937_64 gen(1);
  return gen;
}

uint64_t Below(uint64_t bound) {
  // Rejection sampling avoids modulo bias.
  const uint64_t limit = UINT64_MAX - (UINT64_MAX % bound);
  uint64_t x;
  do {
    x = Generator()();
  } while (x >= limit);
  return x % bound;
}

}  // namespace

void Random::InitState(uint64_t seed) {
  Generator().seed(seed);
}

int Random::Range(int min, int maxExclusive) {
  if (maxExclusive <= min) return min;
  const auto span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - min);
  return static_cast<int>(static_cast<int64_t>(min) + static_cast<int64_t>(Below(span)));
}

float Random::Value() {
  return static_cast<float>(static_cast<double>(Generator()() >> 11) * (1.0 / 9007199254740991.0));
}

float Random::Range(float min, float max) {
  return min + (max - min) * Value();
}

}  // namespace engine

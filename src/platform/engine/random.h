#pragma once
// The one random generator every draw shares; seeded from the command line or a test.
#include <cstdint>

namespace engine {

class Random {
 public:
  static void InitState(uint64_t seed);
  // Uniform integer in [min, maxExclusive); returns min when the range is empty.
  static int Range(int min, int maxExclusive);
  // Uniform float in [min, max].
  static float Range(float min, float max);
  static float Value();  // [0, 1]
};

}  // namespace engine

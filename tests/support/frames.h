#pragma once
// Stepping a world on a clock the test controls.
#include <cmath>

#include "platform/engine.h"

namespace testing_support {

constexpr double kFrame = 1.0 / 60.0;

inline void StepFrames(engine::World& world, int frames, double dt = kFrame) {
  for (int i = 0; i < frames; ++i) world.Frame(dt);
}

// Steps whole frames until `seconds` of unscaled time have passed.
inline void StepSeconds(engine::World& world, double seconds, double dt = kFrame) {
  StepFrames(world, static_cast<int>(std::llround(seconds / dt)), dt);
}

}  // namespace testing_support

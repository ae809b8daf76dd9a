// The graphics quality levels, cheapest first. The settings menu offers levels 3 to 5; the
// lower ones are for slow devices.
#include <algorithm>
#include <array>

#include "platform/render.h"

namespace engine {
namespace {

constexpr std::array<QualityLevel, 6> kLevels{{
    {"Lowest", 0.5f, false, 160, 1},
    {"Lower", 0.67f, false, 220, 1},
    {"Low", 0.85f, true, 280, 1},
    {"Medium", 1.0f, true, 340, 1},
    {"High", 1.0f, true, 420, 2},
    {"Ultra", 1.0f, true, 600, 4},
}};

}  // namespace

int QualityLevelCount() {
  return static_cast<int>(kLevels.size());
}

const QualityLevel& GetQualityLevel(int level) {
  return kLevels[static_cast<size_t>(std::clamp(level, 0, QualityLevelCount() - 1))];
}

}  // namespace engine

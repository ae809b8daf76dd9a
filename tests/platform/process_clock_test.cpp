#include "platform/sdl/process_clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

// Taken while the test program starts, before main: the process is at least this old.
const std::chrono::steady_clock::time_point kLoaded = std::chrono::steady_clock::now();

TEST(ProcessClock, CountsFromTheKernelsStartOfThisProcess) {
  const std::optional<double> ms = engine::MillisecondsSinceProcessStart();
  ASSERT_TRUE(ms.has_value()) << "/proc/self/stat not read";
  const double sinceLoaded =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - kLoaded).count();
  // The start is read to the clock tick, so it may come out up to one (10 ms) late; the loader
  // ran before kLoaded, but not for seconds.
  EXPECT_GE(*ms, sinceLoaded - 11) << "since loaded: " << sinceLoaded;
  EXPECT_LT(*ms, sinceLoaded + 3000) << "since loaded: " << sinceLoaded;

  const auto start = engine::ProcessStart();
  EXPECT_LE(start, kLoaded + std::chrono::milliseconds(11));
  EXPECT_GT(start, kLoaded - std::chrono::milliseconds(3000));
}

}  // namespace

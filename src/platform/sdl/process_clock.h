#pragma once
// How long this process has run, counted from the kernel's own start time for it, so the game
// and bench/bare_window measure their first frame from the same point, whatever each does
// before main (the loader mapping its libraries among it).
#include <chrono>
#include <optional>

namespace engine {

// Milliseconds since the kernel started this process, to its clock tick (10 ms on most
// Linux systems); none where /proc cannot be read.
std::optional<double> MillisecondsSinceProcessStart();

// The steady clock's reading when the process started; now where that is unknown.
std::chrono::steady_clock::time_point ProcessStart();

// The boot clock (CLOCK_BOOTTIME) in seconds: a runner that reads it just before starting a
// program times that program's first frame exactly, on the same clock.
double BootClockSeconds();

}  // namespace engine

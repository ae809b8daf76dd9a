#pragma once
// The balancing report: the built-in driver plays every mission twice, skipping the phone call
// and hearing it out, every driving test once, then free and career mode for a while, and the
// results are printed as a table.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace app {

struct LevelResult {
  std::string level;  // "Mission 3", "Driving test 1"
  std::string call;   // missions only: "skipped", "heard out"
  int customers = 0;  // missions only
  double limit = 0;   // seconds on the countdown; 0 without one
  double used = 0;    // seconds of the countdown used, or of play without one
  bool passed = false;
};

struct RideResult {
  std::string mode;  // "Free", "Career"
  double minutes = 0;
  int paidStops = 0;  // stops that paid coins
  int failedLevels = 0;
  int coins = 0;
  int xp = 0;
};

struct BalanceReport {
  std::vector<LevelResult> levels;
  std::vector<RideResult> rides;
};

// Plays everything headless on its own in-memory saved state, from `seed`; `rideMinutes` of
// play in each of free and career mode.
BalanceReport PlayBalanceReport(uint64_t seed, double rideMinutes);

void PrintBalanceReport(const BalanceReport& report, std::ostream& out);

}  // namespace app

/*
 * Puts the autopilot through missions, driving tests and rides and turns the outcomes into table
 * rows. PlayBalanceReport calls one play function per row; that function builds a Session, loads
 * the gameplay scene through Start and steps fixed frames with PlayWhile until a condition or a
 * time bound stops it. Sessions share static state, the random generator and GameConstants, so
 * they run one after another. PrintBalanceReport works from the finished report alone.
 */
#include "app/balance_report.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <memory>

#include "game/autopilot.h"
#include "game/game_constants.h"
#include "game/gameplay_script.h"
#include "game/timer_script.h"
#include "platform/engine.h"
#include "scenes/scenes.h"

namespace app {
namespace {

constexpr double kFrame = 1.0 / 60.0;
// These numbers are the ones the --mode option takes, so they have to change together.
constexpr int kMissionMode = 4;
constexpr int kDrivingMode = 2;
constexpr int kFreeMode = 1;
constexpr int kCareerMode = 3;
// Indexed by the mission number itself, so mission 3 reads 2 and entry 0 only fills the place;
// missionsTime starts at mission 1 instead. Eleven entries cover missions 1 to 10: a higher
// kMissionCount needs more of them here.
constexpr std::array<int, 11> kCustomers = {0, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6};
constexpr double kTestLimit = 180;  // a driving test has no countdown; this long is a fail

// One headless game with the driver at the device and saved state of its own.
class Session {
 public:
  explicit Session(uint64_t seed, bool hearsCallOut = false) {
    // Seeded before the world is filled, so a random draw during the setup also comes from this
    // seed.
    engine::Random::InitState(seed);
    scenes::RegisterGame(world_);
    auto& driver = world_.CreateObject("Autopilot");
    driver.AddComponent<game::Autopilot>().hearsCallOut = hearsCallOut;
    // Start loads a scene after this, and PlayRides does so repeatedly; the driver has to outlive
    // those loads.
    world_.DontDestroyOnLoad(driver);
  }
  ~Session() {
    // These are statics that outlive the world, so the next session would otherwise begin with
    // this one's mode.
    game::GameConstants::currentMode = 1;
    game::GameConstants::currentSpawnPoint = 0;
  }

  engine::World& world() { return world_; }

  // Sets the mode before the load, so the level comes up under it. The result is null when no
  // gameplay script is there afterwards, and callers check for that.
  game::GamePlayScript* Start(int mode) {
    game::GameConstants::currentMode = mode;
    world_.LoadScene("_GamePlay");
    return game::GamePlayScript::_instance.get();
  }

  // Steps frames while `go_on` says so, at most `seconds` of play; the game time passed.
  double PlayWhile(double seconds, const std::function<bool()>& goOn) {
    const double start = world_.time().time;
    // Rounds down to whole frames: 0.04 s is 2.4 frames, so 2 are played, and less than a frame
    // plays none. The condition is asked before each frame, so one that is false at once also
    // plays none.
    const auto frames = static_cast<long>(seconds / kFrame);
    for (long i = 0; i < frames && goOn(); ++i) world_.Frame(kFrame);
    return world_.time().time - start;
  }

  static bool Shown(const engine::Ref<engine::GameObject>& screen) {
    return screen && screen->activeInHierarchy();
  }

 private:
  // Declared before the world, so it is built first and destroyed last and covers the world's
  // setup and teardown too.
  engine::LogCapture quiet_{engine::LogCapture::Echo::Silence};
  engine::World world_;
};

LevelResult PlayMission(uint64_t seed, int mission, bool hearsCallOut) {
  Session s(seed, hearsCallOut);
  s.world().prefs().SetInt("SelectedMission", mission);
  auto* c = s.Start(kMissionMode);
  LevelResult r;
  r.level = "Mission " + std::to_string(mission);
  r.call = hearsCallOut ? "heard out" : "skipped";
  r.customers = kCustomers[static_cast<size_t>(mission)];
  r.limit = game::GameConstants::missionsTime[static_cast<size_t>(mission - 1)];
  if (c == nullptr) return r;
  engine::Ref<game::GamePlayScript> controller(c);
  // The 30 seconds past the countdown are a bound, so a level that does not end cannot hold up the
  // report.
  s.PlayWhile(r.limit + 30, [&] { return controller && !controller->levelEnded(); });
  auto* timer = c->gameObject().GetComponent<game::TimerScript>();
  // The clamp keeps a countdown that overshot zero from counting as more than the limit: with a
  // limit of 120, 45.5 left gives 74.5 used, and -0.01 left gives 120.
  r.used = timer != nullptr ? r.limit - std::max(0.0f, timer->timeVal) : 0;
  // The ending shows two seconds after the level ends.
  s.PlayWhile(5, [&] {
    return !Session::Shown(controller->levelcompleteScreen) &&
           !Session::Shown(controller->levelfailScreen);
  });
  // Only the completion screen makes a pass; a run that shows neither screen in time stays a fail.
  r.passed = Session::Shown(controller->levelcompleteScreen);
  return r;
}

LevelResult PlayDrivingTest(uint64_t seed, int test) {
  Session s(seed);
  s.world().prefs().SetInt("SelectedDrivingTest", test);
  auto* c = s.Start(kDrivingMode);
  LevelResult r;
  r.level = "Driving test " + std::to_string(test);
  if (c == nullptr) return r;
  engine::Ref<game::GamePlayScript> controller(c);
  // The limit, customers and call keep their defaults here, which the table prints as dashes.
  r.used = s.PlayWhile(kTestLimit, [&] { return controller && !controller->levelEnded(); });
  s.PlayWhile(8, [&] {
    return !Session::Shown(controller->levelcompleteScreen) &&
           !Session::Shown(controller->levelfailScreen);
  });
  r.passed = Session::Shown(controller->levelcompleteScreen);
  return r;
}

// Plays a mode for `minutes` of game time, starting the level again whenever it fails.
RideResult PlayRides(uint64_t seed, int mode, const char* name, double minutes) {
  Session s(seed);
  auto& prefs = s.world().prefs();
  RideResult r;
  r.mode = name;
  double played = 0;
  // Kept outside the loop because the saved coins carry over from one restart to the next; a fresh
  // baseline is needed only once.
  int coins = prefs.GetInt("Total_Coins", 0);
  // Less than a frame left is done: it would play no frame and start the level again forever.
  while (minutes * 60 - played >= kFrame) {
    auto* c = s.Start(mode);
    if (c == nullptr) break;
    engine::Ref<game::GamePlayScript> controller(c);
    // Each restart gets just the time left: after a fail at 200 s of a 300 s ride, the next level
    // has 100 s. A rise in the coin total between two checks is one paid stop however large it is,
    // and a fall only moves the baseline.
    played += s.PlayWhile(minutes * 60 - played, [&] {
      const int now = prefs.GetInt("Total_Coins", 0);
      if (now > coins) ++r.paidStops;
      coins = now;
      return controller && !Session::Shown(controller->levelfailScreen);
    });
    if (controller && Session::Shown(controller->levelfailScreen)) ++r.failedLevels;
  }
  r.minutes = played / 60;
  r.coins = prefs.GetInt("Total_Coins", 0);
  r.xp = prefs.GetInt("Total_XP", 0);
  return r;
}

}  // namespace

// Each run's seed is derived from its number, not from the run before it, so adding a mission
// leaves the other results alone. With seed 1, mission 3 plays on 4, test 2 on 103, free mode on
// 201 and career on 301.
BalanceReport PlayBalanceReport(uint64_t seed, double rideMinutes) {
  BalanceReport report;
  for (int m = 1; m <= game::GameConstants::kMissionCount; ++m) {
    // The same seed both ways, so the call is all that differs.
    for (bool hearsCallOut : {false, true}) {
      report.levels.push_back(PlayMission(seed + static_cast<uint64_t>(m), m, hearsCallOut));
    }
  }
  for (int t = 1; t <= game::GameConstants::kDrivingTestCount; ++t) {
    report.levels.push_back(PlayDrivingTest(seed + 100 + static_cast<uint64_t>(t), t));
  }
  report.rides.push_back(PlayRides(seed + 200, kFreeMode, "Free", rideMinutes));
  report.rides.push_back(PlayRides(seed + 300, kCareerMode, "Career", rideMinutes));
  return report;
}

void PrintBalanceReport(const BalanceReport& report, std::ostream& out) {
  char line[160];
  out << "| Level | Call | Customers | Limit s | Used s | Used of limit | Result |\n"
         "|---|---|---|---|---|---|---|\n";
  for (const auto& l : report.levels) {
    const std::string call = l.call.empty() ? "-" : l.call;
    const std::string customers = l.customers > 0 ? std::to_string(l.customers) : "-";
    // A limit of 0 means no countdown, so the share is left out, which also avoids dividing by
    // zero. 90 s used of 120 prints as 75 %.
    if (l.limit > 0) {
      std::snprintf(line, sizeof line, "| %s | %s | %s | %.0f | %.1f | %.0f %% | %s |\n",
                    l.level.c_str(), call.c_str(), customers.c_str(), l.limit, l.used,
                    100 * l.used / l.limit, l.passed ? "pass" : "fail");
    } else {
      std::snprintf(line, sizeof line, "| %s | %s | %s | - | %.1f | - | %s |\n", l.level.c_str(),
                    call.c_str(), customers.c_str(), l.used, l.passed ? "pass" : "fail");
    }
    out << line;
  }
  out << "\n| Mode | Minutes | Paid stops | Failed levels | Coins | XP | Coins/min | XP/min |\n"
         "|---|---|---|---|---|---|---|---|\n";
  for (const auto& r : report.rides) {
    // A ride that never started has 0 minutes; dividing by 1 then keeps the rates finite.
    const double m = r.minutes > 0 ? r.minutes : 1;
    std::snprintf(line, sizeof line, "| %s | %.1f | %d | %d | %d | %d | %.1f | %.1f |\n",
                  r.mode.c_str(), r.minutes, r.paidStops, r.failedLevels, r.coins, r.xp,
                  r.coins / m, r.xp / m);
    out << line;
  }
}

}  // namespace app

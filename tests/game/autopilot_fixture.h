#pragma once
// The gameplay scene with the built-in driver at the device, and ways to play it through.
#include <string>
#include <vector>

#include "game/autopilot.h"
#include "game/gameplay_fixture.h"

class AutopilotTest : public GamePlayTest {
 protected:
  // The driver sits at the device from the start, as the command line puts it.
  game::Autopilot& AddDriver() {
    auto& o = world.CreateObject("Autopilot");
    world.DontDestroyOnLoad(o);
    return o.AddComponent<game::Autopilot>();
  }

  // Plays until the level-complete or level-failed screen shows, or `seconds` have passed.
  // Returns the name of the screen that showed, or "" when neither did.
  std::string PlayUntilEnd(double seconds) {
    const int frames = static_cast<int>(seconds / kFrame);
    for (int i = 0; i < frames; ++i) {
      world.Frame(kFrame);
      if (Shown("levelcompleteScreen")) return "levelcompleteScreen";
      if (Shown("levelfailScreen")) return "levelfailScreen";
    }
    return "";
  }

  // Coins and XP of one award: what changed between two frames.
  struct Award {
    int coins;
    int xp;
    bool destinationWaiting;  // a delivery address is out after it
  };
  // Plays for `seconds`, noting every award as it lands.
  std::vector<Award> PlayNotingAwards(double seconds, size_t stopAfter) {
    std::vector<Award> awards;
    int coins = Pref("Total_Coins");
    int xp = Pref("Total_XP");
    const int frames = static_cast<int>(seconds / kFrame);
    for (int i = 0; i < frames && awards.size() < stopAfter; ++i) {
      world.Frame(kFrame);
      const int c = Pref("Total_Coins");
      const int x = Pref("Total_XP");
      if (c != coins || x != xp) {
        awards.push_back({c - coins, x - xp, world.Find("Destination") != nullptr});
        coins = c;
        xp = x;
      }
      if (Shown("levelfailScreen")) break;
    }
    return awards;
  }
};

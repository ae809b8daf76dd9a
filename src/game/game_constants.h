#pragma once
// The game's fixed content and the few values that cross scene loads within one run.
#include <array>
#include <string>

namespace engine {
class World;
}

namespace game {

struct GameConstants {
  // The package name and the outward addresses start at the settings' defaults; an empty
  // address is one the game has none for.
  static std::string _PackageName;
  static inline std::string _GameName;
  static std::string _MoreApps;
  // Empty: the game shows the policy it ships with.
  static std::string _PrivacyPolicy;
  // The store page listing the maker's games, and the policy the consent screen links to.
  static std::string _MakerStorePage;
  static std::string _ConsentPolicyLink;
  // The store's details page of this game, formed from the package name.
  static std::string _RateUs;
  static constexpr int _TotalCoins = 0;
  static inline bool islovincall = false;

  static const std::array<std::string, 3> passengernames;
  static const std::array<std::string, 1> StartTask;
  static const std::array<std::string, 8> maleNames;
  static const std::array<std::string, 7> femaleNames;
  static const std::array<std::string, 6> placesNames;
  static const std::array<std::string, 6> completeTour;

  static inline int currentSpawnPoint = 0;
  // Menu-side mode number: 1 free, 2 driving test, 3 career, 4 missions.
  static inline int currentMode = 1;

  static constexpr int kMissionCount = 10;
  static constexpr int kDrivingTestCount = 3;
  static constexpr int kVehicleCount = 5;
  // Time limit of mission n at element n-1.
  static const std::array<float, kMissionCount> missionsTime;
  static const std::array<std::string, 5> missionsObjective;
  static const std::array<std::string, kDrivingTestCount> drivingtestObjective;
  static inline int watchVideoAdCount = 1;
  static const std::array<std::string, 11> conversation;
  static inline bool pickpassenger = false;

  // Takes the package name the platform reports and the addresses from the world's settings,
  // once they are known (after the command line), before the first scene.
  static void TakeSettings(engine::World& world);
};

}  // namespace game

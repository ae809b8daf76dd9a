#pragma once
// Builds the level around the player when the gameplay scene starts and keeps it supplied:
// the chosen vehicle, waiting customers, mission and driving-test layouts, the order texts.
#include <functional>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace game {

class SpawnHandler final : public engine::Component {
 public:
  // A template: builds one copy of itself.
  using Prefab = std::function<engine::GameObject&(engine::World&)>;

  engine::Ref<engine::GameObject> customerSpawnPoints;
  engine::Ref<engine::GameObject> taxiSpawnPoints;
  std::vector<Prefab> characters;
  Prefab recipient;  // who a picked-up order goes to, with the zone to stop in
  std::vector<engine::Ref<engine::GameObject>> missions;     // by mission number; 0 unused
  std::vector<engine::Ref<engine::GameObject>> drivingTest;  // by test number; 0 unused
  std::vector<engine::Ref<engine::GameObject>> all_Taxis;    // vehicle n at n - 1
  engine::Ref<engine::GameObject> taxi;
  int missionCustomers = 0;
  int R = 0;
  int C = 0;

  void SpawnTaxi();
  void SpawnCharacter();
  void SpawnMission(int level);
  void SpawnDrivingTest(int level);
  void SpawnCube();
  // Puts a recipient, named "Destination", at a curb a fair drive from `pickup` and, in career
  // mode, starts the countdown for the delivery. Null when there is nowhere to put one.
  engine::GameObject* SpawnDestination(const engine::Vec3& pickup);
  void NewOrderAlert();
  void FreeModeStartScene() { NewOrderAlert(); }
  void SpawnChrPointOff();

 protected:
  void Awake() override;
  void Start() override;

 private:
  void PlaceTaxi(const engine::GameObject& marker);
  engine::GameObject* SpawnPoint(int index) const;
  // Spawn points where nobody waits to be picked up.
  std::vector<int> FreePoints(int count);

  std::vector<engine::Ref<engine::GameObject>> waitingAt_;  // by spawn point
};

void RegisterSpawnHandlers(engine::HandlerRegistry& handlers);

}  // namespace game

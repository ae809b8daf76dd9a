/*
 * Sets up the chosen vehicle and the level for the current mode, then supplies customers, order
 * texts and destinations as stops are served. Awake picks the vehicle, which Start needs before it
 * can place it. `waitingAt_` remembers the last customer put at each spawn point, and both
 * customer and destination placement consult it to keep stops apart. `R` and `C` keep the last
 * drawn point and character for later calls.
 */
#include "game/spawn_handler.h"

#include <algorithm>
#include <string>
#include <vector>

#include "game/game_constants.h"
#include "game/gameplay_script.h"
#include "game/gameplay_util.h"
#include "game/saved_levels.h"

namespace game {
namespace {

constexpr const char* kLog = "Spawn";
// A delivery is a drive of its own, yet fits in one career countdown.
constexpr float kDeliveryNear = 90;
// Both ends of the band count: a point exactly 90 or 220 away is eligible.
constexpr float kDeliveryFar = 220;
constexpr float kClearOfWaiting = 20;

// Numbers index the list directly, so level 3 is entry 3. The result can be null even for a number
// in range, and callers check it.
engine::GameObject* Level(const std::vector<engine::Ref<engine::GameObject>>& list, int level) {
  if (level < 0 || static_cast<size_t>(level) >= list.size()) {
    engine::Log::Error(kLog, "no layout for level " + std::to_string(level));
    return nullptr;
  }
  return list[static_cast<size_t>(level)].get();
}

// Until its pick-up zone has served, a customer waits at their point.
bool StillWaiting(const engine::GameObject* customer) {
  if (customer == nullptr) return false;
  for (const auto* child : customer->children()) {
    if (child->CompareTag("Customer") && child->activeSelf()) return true;
  }
  return false;
}

// Without a controller the mode is free mode, so Start may use the controller unchecked in its
// mission and driving-test cases.
GamePlayScript::GameMode Mode() {
  auto* c = GamePlayScript::_instance.get();
  return c != nullptr ? c->currentMode : GamePlayScript::GameMode::FreeMode;
}

}  // namespace

void SpawnHandler::Awake() {
  // The controller, made after this, starts time again.
  world().SetTimeScale(0);
  // This has to come first: for an empty list ReadLevelNumber would still answer 1, and entry 0
  // does not exist.
  if (all_Taxis.empty()) {
    engine::Log::Error(kLog, "no vehicles in the scene");
    return;
  }
  const int v =
      ReadLevelNumber(world().prefs(), "Selected_Car", static_cast<int>(all_Taxis.size()));
  // The number is within 1 to the vehicle count. With five vehicles, a stored 9 reads as 1 and
  // selects entry 0.
  taxi = all_Taxis[static_cast<size_t>(v - 1)];
}

void SpawnHandler::Start() {
  // The customer spawn points are this object's own children, whatever was assigned before.
  customerSpawnPoints = &gameObject();
  auto* controller = GamePlayScript::_instance.get();
  switch (Mode()) {
    case GamePlayScript::GameMode::FreeMode:
    case GamePlayScript::GameMode::CareerMode:
      SpawnTaxi();
      SpawnCharacter();
      break;
    case GamePlayScript::GameMode::MissionMode:
      SpawnMission(controller->selectedMission);
      engine::Log::Info(kLog, "Mission " + std::to_string(controller->selectedMission));
      break;
    case GamePlayScript::GameMode::DrivingMode:
      SpawnDrivingTest(controller->selectedDrivingTest);
      break;
  }
}

// The vehicle is inactive while it moves. That stops sequences running on it, which is why
// PlayerTriggerHandler runs its own on this spawner.
void SpawnHandler::PlaceTaxi(const engine::GameObject& marker) {
  auto* t = taxi.get();
  if (t == nullptr) return;
  t->SetActive(false);
  t->transform().SetPosition(marker.transform().position());
  t->transform().SetRotation(marker.transform().rotation());
  t->SetActive(true);
}

void SpawnHandler::SpawnTaxi() {
  auto* points = taxiSpawnPoints.get();
  if (points == nullptr || points->childCount() == 0) {
    engine::Log::Error(kLog, "no vehicle spawn points");
    return;
  }
  if (auto* t = taxi.get()) t->SetActive(false);
  const int i = engine::Random::Range(0, points->childCount());
  PlaceTaxi(*points->GetChild(i));
}

engine::GameObject* SpawnHandler::SpawnPoint(int index) const {
  return Child(customerSpawnPoints.get(), index);
}

// Places one random customer on a point where nobody waits. It adds none when all points are
// taken, and in that case career mode starts no countdown either.
void SpawnHandler::SpawnCharacter() {
  auto* points = customerSpawnPoints.get();
  if (points == nullptr || points->childCount() == 0 || characters.empty()) {
    engine::Log::Error(kLog, "no customer spawn points or templates");
    return;
  }
  const int count = points->childCount();
  // Two customers on one curb would both board at one stop and both pay.
  const std::vector<int> free = FreePoints(count);
  if (free.empty()) {
    engine::Log::Info(kLog, "every spawn point has a waiting customer; none added");
    return;
  }
  // With every point free the draw is the index itself. Otherwise it picks from the list: with
  // points 1 and 4 free, a draw of 1 gives point 4.
  auto draw = [&] {
    if (static_cast<int>(free.size()) == count) return engine::Random::Range(0, count);
    return free[static_cast<size_t>(engine::Random::Range(0, static_cast<int>(free.size())))];
  };
  R = draw();
  C = engine::Random::Range(0, static_cast<int>(characters.size()));
  // One re-draw steers the new customer away from the last one's point, mostly.
  if (R == GameConstants::currentSpawnPoint) R = draw();

  auto* point = SpawnPoint(R);
  // SpawnChrPointOff may have hidden this point earlier.
  point->SetActive(true);
  auto& customer = world().Instantiate(characters[static_cast<size_t>(C)]);
  customer.transform().SetPosition(point->transform().position());
  customer.transform().SetRotation(point->transform().rotation());
  customer.SetName("Customer");
  // The index is in range because FreePoints has already sized the list to the number of points.
  waitingAt_[static_cast<size_t>(R)] = &customer;
  GameConstants::currentSpawnPoint = R;

  if (Mode() == GamePlayScript::GameMode::CareerMode) {
    engine::Log::Info(kLog, "Timer Start ho gya");
    if (auto* c = GamePlayScript::_instance.get()) {
      // Gives 45 to 119 seconds to reach the customer, as the upper bound is exclusive.
      c->StartTimer(static_cast<float>(engine::Random::Range(45, 120)));
    }
  }
}

std::vector<int> SpawnHandler::FreePoints(int count) {
  waitingAt_.resize(static_cast<size_t>(count));
  std::vector<int> free;
  for (int i = 0; i < count; ++i) {
    if (!StillWaiting(waitingAt_[static_cast<size_t>(i)].get())) free.push_back(i);
  }
  return free;
}

// Layouts count from 1 but times from 0: mission 3 uses layout 3 and time entry 2. A number
// outside the table starts no timer, though its layout may still load.
void SpawnHandler::SpawnMission(int level) {
  auto* controller = GamePlayScript::_instance.get();
  if (level >= 1 && level <= GameConstants::kMissionCount && controller != nullptr) {
    controller->StartTimer(GameConstants::missionsTime[static_cast<size_t>(level - 1)]);
  }
  auto* layout = Level(missions, level);
  if (layout == nullptr) return;
  layout->SetActive(true);
  // The layout's first child marks where the vehicle starts.
  if (auto* start = layout->GetChild(0)) PlaceTaxi(*start);
  for (auto* child : layout->children()) {
    // Adds to the running count, which PlayerTriggerHandler lowers at each drop-off until the
    // mission is complete.
    if (child->CompareTag("Customer")) ++missionCustomers;
  }
}

void SpawnHandler::SpawnDrivingTest(int level) {
  auto* layout = Level(drivingTest, level);
  if (layout == nullptr) return;
  layout->SetActive(true);
  if (auto* start = layout->GetChild(0)) PlaceTaxi(*start);
  // The texts count from 0, so test 2 shows entry 1 while its layout is entry 2.
  if (level >= 1 && level <= GameConstants::kDrivingTestCount) {
    if (auto* c = GamePlayScript::_instance.get()) {
      c->ShowObjectiveScreen(GameConstants::drivingtestObjective[static_cast<size_t>(level - 1)]);
    }
  }
}

// The last drawn character decides which name list is used. Career mode also restarts the
// countdown, at 45 to 80 seconds.
void SpawnHandler::NewOrderAlert() {
  const std::string& name =
      C <= 2 ? DrawFrom(GameConstants::femaleNames) : DrawFrom(GameConstants::maleNames);
  const std::string& street = DrawFrom(GameConstants::placesNames);
  auto* c = GamePlayScript::_instance.get();
  if (c == nullptr) return;
  if (c->currentMode == GamePlayScript::GameMode::CareerMode) {
    c->StartTimer(static_cast<float>(engine::Random::Range(45, 81)));
  }
  c->GiveOrderFirst("HI! Orrin " + name +
                    ".Is Waiting For Ordered Pizza Please Go & Deliver a Pizza to " + street +
                    ". Be A Good Pizza Boy");
}

// Only shows an order text; it places nothing in the world. It reads `C`, so it has to run before
// the next SpawnCharacter call changes that.
void SpawnHandler::SpawnCube() {
  const std::string& name =
      C <= 1 ? DrawFrom(GameConstants::femaleNames) : DrawFrom(GameConstants::maleNames);
  const std::string& street = DrawFrom(GameConstants::placesNames);
  auto* c = GamePlayScript::_instance.get();
  if (c == nullptr) return;
  if (c->currentMode == GamePlayScript::GameMode::CareerMode) {
    c->StartTimer(static_cast<float>(engine::Random::Range(45, 81)));
  }
  c->ShowObjectiveScreen("Now Go to" + name + " Home & Deliver a Pizza to " + street + ".");
}

// Picks at random among clear points in the delivery band, or takes the farthest clear one when
// the band is empty. With clear points at 60, 130 and 240, only 130 qualifies; with just 60 and
// 240, the choice is 240.
engine::GameObject* SpawnHandler::SpawnDestination(const engine::Vec3& pickup) {
  auto* points = customerSpawnPoints.get();
  if (points == nullptr || points->childCount() == 0 || !recipient) {
    engine::Log::Error(kLog, "no customer spawn points or recipient");
    return nullptr;
  }
  // Customers may still wait nearby, in zones that one stopping here would touch too.
  std::vector<engine::Vec3> waiting;
  for (const auto& w : waitingAt_) {
    if (StillWaiting(w.get())) waiting.push_back(w->transform().position());
  }
  auto clearOfWaiting = [&](const engine::GameObject& p) {
    return std::all_of(waiting.begin(), waiting.end(), [&](const engine::Vec3& at) {
      return glm::distance(p.transform().position(), at) >= kClearOfWaiting;
    });
  };
  std::vector<int> eligible;
  // Point 0 is the last resort when no point is clear. The starting distance of -1 lets any clear
  // point replace it, even one at distance 0.
  int farthest = 0;
  float farthestDistance = -1;
  for (int i = 0; i < points->childCount(); ++i) {
    const auto& p = *points->GetChild(i);
    // Tested before the distance, so the farthest-point fallback avoids waiting customers too.
    if (!clearOfWaiting(p)) continue;
    const float d = glm::distance(p.transform().position(), pickup);
    if (d >= kDeliveryNear && d <= kDeliveryFar) eligible.push_back(i);
    if (d > farthestDistance) {
      farthestDistance = d;
      farthest = i;
    }
  }
  const int index = eligible.empty() ? farthest
                                     : eligible[static_cast<size_t>(engine::Random::Range(
                                           0, static_cast<int>(eligible.size())))];
  auto* point = points->GetChild(index);
  auto& destination = world().Instantiate(recipient);
  destination.transform().SetPosition(point->transform().position());
  destination.transform().SetRotation(point->transform().rotation());
  destination.SetName("Destination");

  if (Mode() == GamePlayScript::GameMode::CareerMode) {
    if (auto* c = GamePlayScript::_instance.get()) {
      // Replaces the countdown that the pick-up stopped with 45 to 80 seconds for the delivery.
      c->StartTimer(static_cast<float>(engine::Random::Range(45, 81)));
    }
  }
  return &destination;
}

// Hides the point of the last drawn customer; SpawnCharacter shows it again if it is drawn later.
void SpawnHandler::SpawnChrPointOff() {
  SetActive(SpawnPoint(R), false);
}

// Binds methods to text names, so renaming a method must not change its string here unless the
// users of that name change too.
void RegisterSpawnHandlers(engine::HandlerRegistry& handlers) {
  handlers.Bind<SpawnHandler>("SpawnHandler", "FreeModeStartScene",
                              &SpawnHandler::FreeModeStartScene);
  handlers.Bind<SpawnHandler>("SpawnHandler", "SpawnChrPointOff", &SpawnHandler::SpawnChrPointOff);
  handlers.Bind<SpawnHandler>("SpawnHandler", "SpawnTaxi", &SpawnHandler::SpawnTaxi);
}

}  // namespace game

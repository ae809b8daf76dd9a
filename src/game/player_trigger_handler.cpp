/*
 * Turns trigger contacts on the player's vehicle into holds, stops, penalties and failed levels.
 * Standing in a customer or drop-off zone fills a gauge step by step; a full gauge calls StopAt,
 * which sets the vehicle down, removes the zone and, outside a driving test's drop-off, starts a
 * timed hand-over. The hand-over pays the player and asks the spawner for the next work. Two flags
 * gate the flow: `stopping_` keeps a second stop from starting during a hand-over, and `once`
 * mutes traffic and hurdles during a traffic hold or after a failure.
 */
#include "game/player_trigger_handler.h"

#include <string>

#include "audio/sound_manager.h"
#include "game/game_constants.h"
#include "game/gameplay_script.h"
#include "game/gameplay_util.h"
#include "game/spawn_handler.h"
#include "platform/animator.h"
#include "platform/path.h"

namespace game {
namespace {

using Mode = GamePlayScript::GameMode;

constexpr const char* kLog = "PlayerTrigger";
// Added once per physics step, so a stop takes about a hundred steps in the zone, or roughly two
// seconds at 50 steps a second.
constexpr float kGaugeStep = 0.01f;
// Also a marker: ReleaseVehicle compares the drag with exactly this value to tell whether a
// pick-up still holds the vehicle.
constexpr float kStandStillDrag = 1000;
constexpr float kDrivingDrag = 0.05f;
constexpr double kTrafficHold = 15;
constexpr double kPenaltyCooldown = 5;
constexpr double kBlackout = 2;
constexpr double kHandOver = 5;
constexpr double kBeforeClosingLine = 1;
constexpr float kThankYouVolume = 2;

GamePlayScript* Controller() {
  return GamePlayScript::_instance.get();
}

Mode CurrentMode() {
  auto* c = Controller();
  return c != nullptr ? c->currentMode : Mode::FreeMode;
}

bool IsZone(const engine::GameObject& o) {
  return o.CompareTag("Customer") || o.CompareTag("ReachPoint");
}

// The upper bound is exclusive for whole numbers, as the spawner's index draws rely on, so this
// pays 50 to 99.
int RewardCoins() {
  return engine::Random::Range(50, 100);
}

}  // namespace

void PlayerTriggerHandler::Start() {
  rb = gameObject().GetComponent<engine::Rigidbody>();
}

// The sequences normally run on the spawner and would outlive this component, then resume on its
// members. Stopping them here prevents that.
void PlayerTriggerHandler::OnDestroy() {
  for (const auto& handle : running_) handle.Stop();
}

void PlayerTriggerHandler::Run(const char* name, engine::Sequence sequence) {
  // The end of a mission call respawns the vehicle, deactivating it, which would stop a
  // sequence of its own: a held car would never move again, a hand-over never finish. They
  // run on the spawner instead, which lives as long as the level.
  engine::Component* host = spawnScript.get();
  if (host == nullptr) host = this;
  // Finished handles go first, so the list holds little more than what is still running.
  std::erase_if(running_, [](const engine::SequenceHandle& h) { return !h.IsRunning(); });
  running_.push_back(host->StartSequence(name, std::move(sequence)));
}

// ---------------------------------------------------------------- contacts

void PlayerTriggerHandler::OnTriggerEnter(engine::Collider& other) {
  engine::GameObject& o = other.gameObject();
  if (o.CompareTag("Traffic")) {
    // A hold already in progress swallows further traffic contacts, so one pile-up holds one car
    // and costs XP at most once.
    if (once) return;
    if (auto* follower = o.GetComponent<engine::PathFollower>()) {
      follower->Pause(0);
      follower->SetEnabled(false);
    }
    Run("Delaytraffic", Delaytraffic(&o));
    if (!minusXP) {
      // The penalty is all or nothing: with 50 to pay, a player who has 49 XP loses none, and no
      // cooldown starts.
      if (world().prefs().GetInt("Total_XP", 0) >= fixMinusXp) {
        if (auto* c = Controller()) c->MinusXP(fixMinusXp);
        minusXP = true;
        Run("DelayMinusXp", DelayMinusXp());
      }
    }
    return;
  }
  if (IsZone(o)) {
    SetActive(parkingImg ? &parkingImg->gameObject() : nullptr, true);
    return;
  }
  if (o.CompareTag("Hurdles")) {
    engine::Log::Info(kLog, "Hurdle Gameobject name is :" + o.name());
    if (once) return;
    engine::Log::Error(kLog, "Level Failed");
    if (auto* c = Controller()) c->LevelFailed();
    // Nothing in this class clears the flag after a failure, so later hurdles cannot fail the
    // level again.
    once = true;
  }
}

void PlayerTriggerHandler::OnTriggerStay(engine::Collider& other) {
  // One stop serves one customer, however many zones the vehicle stands in.
  if (!parkingImg || stopping_) return;
  engine::GameObject& zone = other.gameObject();
  if (zone.CompareTag("Customer")) {
    if (FillGauge()) StopAt(zone, false);
  } else if (zone.CompareTag("ReachPoint")) {
    if (FillGauge()) StopAt(zone, true);
  }
}

void PlayerTriggerHandler::OnTriggerExit(engine::Collider& other) {
  if (!IsZone(other.gameObject())) return;
  // Leaving a zone loses all progress: the gauge must fill in one unbroken stay.
  if (auto* gauge = parkingImg.get()) {
    gauge->SetFillAmount(0);
    gauge->gameObject().SetActive(false);
  }
}

// Expects the gauge to exist; OnTriggerStay checks that first. A second call in the same step adds
// nothing but still reports whether the gauge is full.
bool PlayerTriggerHandler::FillGauge() {
  auto* gauge = parkingImg.get();
  // Two zones touched at once fill it no faster than one.
  const uint64_t step = world().time().fixedStepCount;
  if (step != filledAtStep_) {
    filledAtStep_ = step;
    gauge->SetFillAmount(gauge->fillAmount() + kGaugeStep);
  }
  return gauge->fillAmount() >= 1;
}

void PlayerTriggerHandler::ShowBlackout() {
  if (auto* img = blackoutImg.get()) img->gameObject().SetActive(true);
}

void PlayerTriggerHandler::StopAt(engine::GameObject& zone, bool dropOff) {
  stopping_ = true;
  ShowBlackout();
  // The zone's first child marks the stopping pose. A zone without children leaves the vehicle
  // where it is.
  if (auto* pose = zone.childCount() > 0 ? zone.GetChild(0) : nullptr) {
    transform().SetPosition(pose->transform().position());
    transform().SetRotation(pose->transform().rotation());
  }
  // Saved before the standstill drag overwrites it, so ReleaseVehicle can put it back.
  if (auto* body = rb.get()) dragBeforeStop_ = body->drag;
  if (!dropOff) {
    if (auto* body = rb.get()) body->drag = kStandStillDrag;
  }
  // The zone hangs under its customer, so the parent has to be read before the zone is destroyed.
  customer = zone.parent();
  // Switching it off also tells the spawner's StillWaiting at once that this customer has been
  // served.
  zone.SetActive(false);
  if (auto* gauge = parkingImg.get()) gauge->gameObject().SetActive(false);
  if (dropOff) {
    if (auto* body = gameObject().GetComponent<engine::Rigidbody>()) body->isKinematic = true;
  }
  world().Destroy(zone);

  if (!dropOff) {
    Run("DelayCustomerGetIn", DelayCustomerGetIn());
  } else if (CurrentMode() == Mode::DrivingMode) {
    // A driving test ends right here without a hand-over, so `stopping_` stays set and no further
    // stop can begin.
    engine::Log::Error(kLog, "Level Completed");
    if (auto* c = Controller()) {
      c->LevelComplete();
      c->AddXP(500);
      c->AddCoins(250);
    }
  } else {
    Run("DelayCustomerGetOut", DelayCustomerGetOut());
  }
}

void PlayerTriggerHandler::HandOver() {
  auto* person = customer.get();
  SetActive(Child(person, 2), true);
  SetActive(Child(person, 4), true);
  if (person != nullptr) {
    if (auto* animator = person->GetComponent<engine::Animator>()) {
      animator->SetBool("receive", true);
    }
  }
  SoundManager::PlayBusHorn(world(), Driver_Thankining, kThankYouVolume);
}

void PlayerTriggerHandler::ReleaseVehicle() {
  // A stop leaves the vehicle standing (drag) or held (kinematic); the player drives on now.
  auto* body = rb.get();
  if (body == nullptr) return;
  body->isKinematic = false;
  // Only the standstill value is replaced; after a drop-off, which holds by kinematic instead, the
  // drag is left alone.
  if (body->drag == kStandStillDrag) body->drag = dragBeforeStop_;
}

// ---------------------------------------------------------------- sequences

engine::Sequence PlayerTriggerHandler::Delaytraffic(engine::Ref<engine::GameObject> car) {
  once = true;
  co_await engine::Wait(kTrafficHold);
  // The car may be gone after the wait, so it is fetched again through its reference.
  if (auto* o = car.get()) {
    if (auto* follower = o->GetComponent<engine::PathFollower>()) {
      follower->SetEnabled(true);
      follower->Resume();
    }
  }
  once = false;
}

engine::Sequence PlayerTriggerHandler::DelayMinusXp() {
  co_await engine::Wait(kPenaltyCooldown);
  minusXP = false;
}

// Runs for seven seconds, two of blackout and five of hand-over, with the vehicle held by drag.
// What follows depends on the mode.
engine::Sequence PlayerTriggerHandler::DelayCustomerGetIn() {
  ShowBlackout();
  SetActive(ControlBtns, false);
  SetActive(citymap, false);
  if (auto* c = Controller()) c->StopTimer(false);
  co_await engine::Wait(kBlackout);

  HandOver();
  co_await engine::Wait(kHandOver);

  SetActive(ControlBtns, true);
  SetActive(citymap, true);
  ShowBlackout();
  SetActive(customer, false);
  // The order goes from where it was picked up; the vehicle stands beside that spot.
  const engine::Vec3 pickup = customer ? customer->transform().position() : transform().position();
  auto* c = Controller();
  switch (CurrentMode()) {
    case Mode::FreeMode:
      if (auto* spawner = spawnScript.get()) {
        // The order of these calls matters. SpawnCube picks its name by the last drawn character,
        // which SpawnCharacter then replaces, and SpawnDestination must see the new customer to
        // keep clear of them.
        spawner->SpawnCube();
        spawner->SpawnCharacter();
        spawner->SpawnDestination(pickup);
      }
      if (auto* body = rb.get()) body->drag = kDrivingDrag;
      if (c != nullptr) {
        c->AddCoins(RewardCoins());
        c->AddXP(100);
      }
      break;
    case Mode::MissionMode:
      engine::Log::Error(kLog, "Level Completed");
      if (c != nullptr) {
        c->LevelComplete();
        c->AddXP(300);
      }
      // The controls were shown again above for modes that drive on; a finished mission hides
      // them.
      SetActive(ControlBtns, false);
      break;
    case Mode::CareerMode:
      // Career mode pays nothing at pick-up. The reward comes at the drop-off, and
      // SpawnDestination starts the countdown to it.
      ReleaseVehicle();
      if (auto* spawner = spawnScript.get()) spawner->SpawnDestination(pickup);
      break;
    case Mode::DrivingMode:
      break;
  }
  ShowBlackout();
  // Emptied before `stopping_` clears, so the next zone has to fill it from nothing.
  if (auto* gauge = parkingImg.get()) gauge->SetFillAmount(0);
  stopping_ = false;
}

engine::Sequence PlayerTriggerHandler::DelayCustomerGetOut() {
  ShowBlackout();
  SetActive(ControlBtns, false);
  SetActive(citymap, false);
  if (auto* c = Controller()) c->StopTimer(false);
  co_await engine::Wait(kBlackout);

  auto* body = Child(&gameObject(), 0);
  SetActive(Child(body, 4), false);
  SetActive(Child(body, 11), false);
  SetActive(Child(body, 12), true);
  HandOver();
  co_await engine::Wait(kHandOver);

  // Looked up again because the pointer from before the wait may no longer be valid.
  body = Child(&gameObject(), 0);
  SetActive(Child(body, 4), true);
  SetActive(Child(body, 11), true);
  SetActive(Child(body, 12), false);
  SetActive(ControlBtns, true);
  SetActive(citymap, true);
  ShowBlackout();
  SetActive(customer, false);
  ReleaseVehicle();
  // Cleared before the rewards and the closing line, so a new stop can begin while that line is
  // still pending.
  stopping_ = false;

  auto* c = Controller();
  const Mode mode = CurrentMode();
  if (mode == Mode::FreeMode || mode == Mode::CareerMode) {
    if (auto* person = customer.get()) world().DestroyImmediate(*person);
    if (auto* spawner = spawnScript.get()) spawner->SpawnCharacter();
    if (c != nullptr) {
      c->AddCoins(RewardCoins());
      c->AddXP(mode == Mode::FreeMode ? 100 : 200);
    }
    co_await engine::Wait(kBeforeClosingLine);
    if (auto* controller = Controller()) {
      controller->ShowObjectiveScreen(DrawFrom(GameConstants::completeTour) + ".");
    }
  } else if (mode == Mode::MissionMode) {
    // At once, so the search for the next customer below no longer finds this one.
    if (auto* person = customer.get()) world().DestroyImmediate(*person);
    // A mission continues on its one clock, whereas career mode gets a fresh countdown from
    // SpawnCharacter above.
    if (c != nullptr) c->ResumeTimer();
    auto* spawner = spawnScript.get();
    if (spawner == nullptr || c == nullptr) co_return;
    // SpawnMission counted the customers at the start. With three, the first two drop-offs leave 2
    // and 1 and open the next customer; the third reaches 0 and completes the level.
    spawner->missionCustomers -= 1;
    if (spawner->missionCustomers <= 0) {
      engine::Log::Error(kLog, "Level Completed");
      c->LevelComplete();
      c->AddXP(300);
      co_return;
    }
    const auto m = static_cast<size_t>(c->selectedMission);
    if (m < spawner->missions.size()) {
      if (auto* layout = spawner->missions[m].get()) {
        // The first remaining child tagged as a customer is next, so the order of children in the
        // layout is the order of service.
        for (auto* child : layout->children()) {
          if (child->CompareTag("Customer")) {
            child->SetActive(true);
            break;
          }
        }
      }
    }
  }
}

}  // namespace game

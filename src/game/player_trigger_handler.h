#pragma once
// On the player's vehicle: turns the zones, traffic and obstacles it touches into the game's
// events: stops that pick customers up and drop them off, traffic holds, failed levels.
#include <cstdint>
#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace game {

class SpawnHandler;

class PlayerTriggerHandler final : public engine::Component {
 public:
  engine::Ref<SpawnHandler> spawnScript;
  engine::Ref<engine::Image> parkingImg;
  engine::Ref<engine::Image> blackoutImg;
  engine::Ref<engine::GameObject> customer;
  bool once = false;
  bool minusXP = false;
  int fixMinusXp = 50;
  engine::ClipRef Driver_Thankining;
  engine::Ref<engine::Rigidbody> rb;
  engine::Ref<engine::GameObject> ControlBtns;
  engine::Ref<engine::GameObject> citymap;

 protected:
  void Start() override;
  void OnDestroy() override;
  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerStay(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;

 private:
  engine::Sequence Delaytraffic(engine::Ref<engine::GameObject> car);
  engine::Sequence DelayMinusXp();
  engine::Sequence DelayCustomerGetIn();
  engine::Sequence DelayCustomerGetOut();
  // Fills the gauge by one step; true once it is full.
  bool FillGauge();
  // Blackout, vehicle set down at the zone's stopping pose, zone gone.
  void StopAt(engine::GameObject& zone, bool dropOff);
  void ShowBlackout();
  void HandOver();
  // Gives the vehicle back to the player after a stop.
  void ReleaseVehicle();
  // Starts a hold, cooldown or hand-over where the vehicle's respawn cannot cut it short.
  void Run(const char* name, engine::Sequence sequence);

  float dragBeforeStop_ = 0;
  bool stopping_ = false;  // from a stop until its hand-over has finished
  uint64_t filledAtStep_ = UINT64_MAX;
  std::vector<engine::SequenceHandle> running_;
};

}  // namespace game

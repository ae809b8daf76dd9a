#pragma once
// On the player's vehicle: turns the zones, traffic and obstacles it touches into the game's
// events: stops that pick customers up and drop them off, traffic holds, failed levels.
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

  float dragBeforeStop_ = 0;
};

}  // namespace game

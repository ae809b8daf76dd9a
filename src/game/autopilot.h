#pragma once
// A built-in driver that plays the gameplay scene as a person would, through the on-screen
// driving controls and the dialog buttons only: it answers dialogs, skips the mission call or
// hears it out, finds the zone it should stop in, plans a way there by road, drives it while
// keeping clear of traffic and cones, and waits in the zone until the gauge fills.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/autopilot_route.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/vehicle.h"

namespace game {

class GamePlayScript;

class Autopilot final : public engine::Component {
 public:
  // Seconds of real time before it presses a dialog's button once it can, as a reader would.
  double readingTime = 0.8;
  // Seconds of the mission call it listens to before skipping it.
  double callListening = 3;
  // Never skips the call: the level starts when the last line has been heard.
  bool hearsCallOut = false;
  float cruiseKmh = 42;    // on straight road; stays well under the rider's crash speed
  float cornerKmh = 17;    // through a turn at a junction
  float approachKmh = 14;  // pulling in to a stop
  // What it is doing now ("driving to Customer", "reading a dialog"), for logs and reports.
  const std::string& activity() const { return activity_; }
  // The points it is steering along (ground positions), empty when it has no target.
  const std::vector<engine::Vec3>& plannedPath() const { return route_.points(); }

 protected:
  void Update() override;
  void OnDisable() override;

 private:
  struct Pedals {
    bool throttle = false;
    bool brake = false;
    bool left = false;
    bool right = false;
  };
  void ResetForScene(GamePlayScript* controller);
  bool AnswerDialogs(GamePlayScript& controller, double now);
  engine::GameObject* FindVehicle();
  void Drive(engine::Vehicle& vehicle, double now);
  engine::GameObject* FindTarget(const engine::GameObject& vehicle);
  void Plan(const engine::GameObject& vehicle, const engine::GameObject& target);
  struct Hazard {
    float distance;  // metres along the way
    engine::GameObject* object;
  };
  // The nearest car or cone in the vehicle's way within `lookAhead`, if any.
  std::optional<Hazard> HazardAhead(const engine::GameObject& vehicle, float lookAhead);
  // A car not behind the vehicle stands waiting for it to move.
  bool WaitedOn(const engine::GameObject& vehicle) const;
  // Metres of clear road behind the vehicle, up to `lookBehind`.
  float ClearBehind(const engine::GameObject& vehicle, float lookBehind) const;
  // Metres to the line short of the next junction while a car is in it or about to enter.
  std::optional<float> GiveWay(const engine::GameObject& vehicle) const;
  Pedals Steer(const engine::Vehicle& vehicle, Pedals pedals) const;
  void Press(const Pedals& pedals);
  void SetActivity(std::string what);
  // The same for `what` followed by `which`, put together only when it changes.
  void SetActivity(std::string_view what, std::string_view which);

  engine::Ref<GamePlayScript> controller_;
  engine::Ref<engine::GameObject> vehicle_;
  engine::Ref<engine::GameObject> target_;
  engine::DriveControls controls_;
  RouteTracker route_;
  engine::Ref<RoadNetwork> network_;
  // Traffic and cones of the level, each with its box found once for the look ahead.
  struct Watched {
    engine::Ref<engine::GameObject> object;
    engine::SiblingComponent<engine::BoxCollider> box;
  };
  std::vector<Watched> hazards_;
  struct Standing {
    engine::GameObject* object;
    engine::Vec3 at;  // on the ground
  };
  // Kept between frames for their memory.
  std::vector<Standing> nearHazards_;
  std::vector<engine::Vec3> looks_;
  bool sceneSurveyed_ = false;
  double givingWaySince_ = -1;
  double dialogSince_ = -1;      // unscaled time the button it means to press became pressable
  double callSince_ = -1;        // unscaled time the call panel was first seen
  double replanAt_ = 0;          // unscaled time of the next routine re-plan
  double stuckSince_ = -1;       // unscaled time it last stood still while meaning to move
  double reverseUntil_ = -1;     // backing up out of a jam until this unscaled time
  double letThroughUntil_ = -1;  // then standing back for the car that held it up
  engine::Ref<engine::GameObject> heldBy_;
  engine::Vec3 heldAt_{0.0f};    // where that car stood
  std::vector<int> routeNodes_;  // the road nodes the plan passes, the next first
  std::vector<RoadStep> avoid_;  // ways that stayed shut, kept off until avoidUntil_
  double avoidUntil_ = -1;
  int backOffs_ = 0;  // in a row, behind the same jam
  std::string activity_ = "waiting for a level";
};

}  // namespace game

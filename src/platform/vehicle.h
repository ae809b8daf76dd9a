#pragma once
// Player vehicles and the controls that drive them.
#include <functional>
#include <memory>
#include <vector>

#include "platform/engine.h"

namespace engine {

// One on-screen driving control. The vehicle reads `pressed` as held input every physics
// step, so whoever sets it (a touch, the keyboard) decides how long it stays held; while the
// control is not shown it drives nothing, whatever holds it.
class DriveControl final : public Component {
 public:
  bool pressed = false;
  // Listeners hear each change of SetPressed: true when pressed, false when let go.
  void SetPressed(bool isPressed);
  void AddPressListener(std::function<void(bool)> listener) {
    listeners_.push_back(std::move(listener));
  }
  // Pressed and on screen.
  bool held() const { return pressed && isActiveAndEnabled(); }

 private:
  std::vector<std::function<void(bool)>> listeners_;
};

// The set of controls a vehicle listens to; any of them may be unset.
struct DriveControls {
  Ref<DriveControl> throttle;
  Ref<DriveControl> brake;
  Ref<DriveControl> left;
  Ref<DriveControl> right;
  Ref<DriveControl> nitro;
};

// How a car drives. Forces are in newtons for the whole car, lengths in metres; the values
// suit a chassis of about 1200 kg. The wheels hang under a chassis box of `halfExtents`
// (match the BoxCollider), `wheelbase` apart front to back and `track` apart side to side.
struct VehicleTuning {
  float maxEngineForce = 4500;
  float maxBrakeForce = 9000;
  float maxSteerDegrees = 32;
  float nitroForce = 3000;
  float topSpeedKmh = 130;
  float wheelRadius = 0.33f;
  float suspensionRest = 0.25f;
  float suspensionStiffness = 30;  // per kilogram of chassis: higher rides firmer
  float dampingRelax = 3.3f;
  float dampingComp = 2.2f;
  float frictionSlip = 1.2f;  // tyre grip, about the friction coefficient
  // How far sideways grip may lean the car: 0 never, 1 fully. Low keeps it on its wheels.
  float rollInfluence = 0.1f;
  Vec3 halfExtents{1.0f, 0.75f, 2.2f};
  float wheelbase = 2.6f;
  float track = 1.6f;

  // The cars a player can pick, 1 (a small hatchback) to 5 (a quick sports car); numbers
  // outside that range give the nearest one.
  static VehicleTuning Preset(int n);
};

// A car on the object's Rigidbody and BoxCollider (the chassis). Every physics step it reads
// its controls as held pedals and steering: throttle drives forward, brake brakes and then
// reverses once stopped, nitro adds push while the throttle is down, and with no pedal the
// car rolls to a stop. Moving the object's transform places the car anew, standing still.
// While disabled the chassis is a plain body with no wheels.
class Vehicle final : public Component {
 public:
  Vehicle();
  ~Vehicle() override;

  VehicleTuning tuning;
  DriveControls controls;

  float speed() const;     // km/h along the car's forward, negative when reversing
  int wheelCount() const;  // 0 until physics has the chassis
  bool onGround() const;   // any wheel touching
  // A wheel as the simulation turns it: rolled about its axle (radians, growing as the car
  // goes forward) and steered (radians, + to the right). Wheels 0 and 1 are the front left
  // and right, 2 and 3 the rear; zeros for a wheel there is not.
  struct WheelState {
    float spin = 0;
    float steer = 0;
  };
  WheelState wheel(int index) const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void FixedUpdate() override;

 private:
  struct Chassis;  // the physics back-end's side
  void Release();

  std::unique_ptr<Chassis> chassis_;
  float steer_ = 0;  // degrees, + to the right, eased towards what the controls ask
};

}  // namespace engine

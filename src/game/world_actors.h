#pragma once
// Small pieces of the city: traffic that yields to the player, doors, the pizza box hand-over.
#include "platform/engine.h"
#include "platform/path.h"
#include "platform/physics.h"

namespace game {

// Holds a traffic car on its route while it touches the player, and lets it go after.
class AiCarStopScript final : public engine::Component {
 public:
  engine::Ref<engine::PathFollower> sm;

  // Public so a contact can be delivered by hand as well as by the physics world.
  void OnCollisionEnter(const engine::Collision& collision) override;
  void OnCollisionStay(const engine::Collision& collision) override;
  void OnCollisionExit(const engine::Collision& collision) override;

 protected:
  void Start() override;

 private:
  static bool IsPlayer(const engine::Collision& collision);
};

// A door that stands open from the start.
class DoorOpenClose final : public engine::Component {
 public:
  void OpenTheDoor();

 protected:
  void Start() override;
};

// The pizza box leaves the delivery boy and shows up with the customer.
class pizzaboxoff final : public engine::Component {
 public:
  engine::Ref<engine::GameObject> pizzabox;
  engine::Ref<engine::GameObject> receivepizzabox;

  void PizzaBoyBoxOff();
  void CustomerBoxOn();
};

}  // namespace game

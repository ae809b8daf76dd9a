#include "game/world_actors.h"

namespace game {

void AiCarStopScript::Start() {
  sm = gameObject().GetComponent<engine::PathFollower>();
}

bool AiCarStopScript::IsPlayer(const engine::Collision& collision) {
  return collision.gameObject != nullptr && collision.gameObject->CompareTag("Player");
}

void AiCarStopScript::OnCollisionEnter(const engine::Collision& collision) {
  if (IsPlayer(collision) && sm) sm->SetEnabled(false);
}

// Stay as well as Enter: something else may have let the car go while the player is still
// against it.
void AiCarStopScript::OnCollisionStay(const engine::Collision& collision) {
  if (IsPlayer(collision) && sm) sm->SetEnabled(false);
}

void AiCarStopScript::OnCollisionExit(const engine::Collision& collision) {
  if (IsPlayer(collision) && sm) sm->SetEnabled(true);
}

void DoorOpenClose::Start() {
  OpenTheDoor();
}

void DoorOpenClose::OpenTheDoor() {
  transform().SetRotation(engine::Quat(glm::radians(engine::Vec3(0, 90, 0))));
}

void pizzaboxoff::PizzaBoyBoxOff() {
  if (pizzabox) pizzabox->SetActive(false);
}

void pizzaboxoff::CustomerBoxOn() {
  if (receivepizzabox) receivepizzabox->SetActive(true);
}

}  // namespace game

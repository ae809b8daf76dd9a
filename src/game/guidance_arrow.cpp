#include "game/guidance_arrow.h"

#include <cmath>

#include "game/player_trigger_handler.h"
#include "game/stops.h"

namespace game {
namespace {

using engine::Vec3;

engine::MeshRenderer& Part(engine::GameObject& o, engine::MeshShape shape, Vec3 size, Vec3 offset) {
  auto& mesh = o.AddComponent<engine::MeshRenderer>();
  mesh.shape = shape;
  mesh.size = size;
  mesh.offset = offset;
  mesh.material.unlit = true;
  mesh.material.color = GuidanceArrow::kTowardsPickUp;
  return mesh;
}

}  // namespace

GuidanceArrow& AddGuidanceArrow(engine::World& world, engine::GameObject& vehicle) {
  auto& arrow = world.CreateObject("GuidanceArrow", &vehicle);
  arrow.transform().localPosition = Vec3(0, GuidanceArrow::kHeight, 0);
  // Long and thick enough to read from the chase camera, which sees it from a little above.
  Part(arrow, engine::MeshShape::Box, Vec3(0.55f, 0.25f, 1.5f), Vec3(0, 0, -0.55f));
  // A cone stands along y: turned a quarter about x it points forward, and its depth becomes
  // the arrow's thickness.
  auto& head = world.CreateObject("Head", &arrow);
  head.transform().localPosition = Vec3(0, 0, 0.2f);
  head.transform().localRotation = glm::angleAxis(glm::radians(90.0f), Vec3(1, 0, 0));
  Part(head, engine::MeshShape::Cone, Vec3(1.3f, 1.1f, 0.25f), Vec3(0, 0.55f, 0));
  auto& guide = arrow.AddComponent<GuidanceArrow>();
  guide.vehicle = &vehicle;
  return guide;
}

void GuidanceArrow::LateUpdate() {
  engine::GameObject* car = vehicle.get();
  bool controlsShown = true;
  if (car != nullptr) {
    if (const auto* handler = car->GetComponent<PlayerTriggerHandler>()) {
      if (const auto* controls = handler->ControlBtns.get()) {
        controlsShown = controls->activeInHierarchy();
      }
    }
  }
  const Vec3 at = car != nullptr ? car->transform().position() + Vec3(0, kHeight, 0) : Vec3(0);
  engine::GameObject* target =
      car != nullptr && controlsShown ? NextStop(world(), car->transform().position()) : nullptr;
  stop_ = target;
  if (target == nullptr) {
    Show(false, kTowardsPickUp);
    return;
  }
  Show(true, target->CompareTag("Customer") ? kTowardsPickUp : kTowardsDropOff);
  // Turned only about the vertical whatever the car does under it, then leant back towards
  // the camera: seen flat from just above, an arrow would be a sliver.
  transform().SetPosition(at);
  Vec3 to = target->transform().position() - at;
  to.y = 0;
  if (glm::dot(to, to) < 1e-6f) return;
  engine::Quat facing = glm::angleAxis(std::atan2(to.x, to.z), Vec3(0, 1, 0));
  if (const auto* camera = engine::Camera::Main(world())) {
    Vec3 look = camera->transform().forward();
    look.y = 0;
    if (glm::dot(look, look) > 1e-6f) {
      const Vec3 right = glm::normalize(glm::cross(Vec3(0, 1, 0), look));
      facing = glm::angleAxis(-glm::radians(kLeanDegrees), right) * facing;
    }
  }
  transform().SetRotation(facing);
}

void GuidanceArrow::Show(bool shown, engine::Color color) {
  shown_ = shown;
  auto apply = [&](engine::GameObject& o) {
    for (const auto& component : o.components()) {
      if (component == nullptr || component->IsDestroyed()) continue;
      if (auto* mesh = engine::ComponentAs<engine::MeshRenderer>(component.get())) {
        mesh->SetEnabled(shown);
        mesh->material.color = color;
      }
    }
  };
  apply(gameObject());
  for (auto* child : gameObject().children()) apply(*child);
}

}  // namespace game

/*
 * Finds the zones a vehicle can stop in by testing tagged objects for a trigger box and at least
 * one child. WaitingStops gathers them into a list, while NextStop runs the same test on the
 * engine's tagged objects and keeps just the best one so far, leaving out destroyed and inactive
 * objects itself.
 */
#include "game/stops.h"

#include <limits>

#include "platform/physics.h"

namespace game {

bool IsStopZone(const engine::GameObject& o) {
  if (!o.CompareTag("Customer") && !o.CompareTag("ReachPoint")) return false;
  const auto* box = o.GetComponent<engine::BoxCollider>();
  return box != nullptr && box->isTrigger && o.childCount() > 0;
}

std::vector<engine::GameObject*> WaitingStops(engine::World& world) {
  std::vector<engine::GameObject*> out;
  for (const char* tag : {"Customer", "ReachPoint"}) {
    for (auto* o : world.FindGameObjectsWithTag(tag)) {
      if (IsStopZone(*o)) out.push_back(o);
    }
  }
  return out;
}

engine::GameObject* NextStop(engine::World& world, const engine::Vec3& from) {
  engine::GameObject* best = nullptr;
  bool bestDelivers = false;
  float bestDistance = std::numeric_limits<float>::max();
  // Customers first, then drop-offs, each in creation order, as WaitingStops lists them.
  auto consider = [&](engine::GameObject* o) {
    if (!IsStopZone(*o)) return;
    const bool delivers = o->CompareTag("ReachPoint");
    engine::Vec3 d = o->transform().position() - from;
    d.y = 0;
    const float distance = glm::length(d);
    // A drop-off beats a pick-up at any distance: one 80 m away replaces a customer at 5 m. Within
    // a kind a tie keeps the earlier one.
    if ((delivers && !bestDelivers) || (delivers == bestDelivers && distance < bestDistance)) {
      bestDistance = distance;
      bestDelivers = delivers;
      best = o;
    }
  };
  for (const char* tag : {"Customer", "ReachPoint"}) {
    for (engine::GameObject* o : world.TaggedObjects(tag)) {
      if (!o->IsDestroyed() && o->activeInHierarchy()) consider(o);
    }
  }
  return best;
}

}  // namespace game

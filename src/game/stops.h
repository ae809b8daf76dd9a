#pragma once
// The zones a vehicle can stop in now: pick-ups in front of waiting customers, drop-offs at
// destinations, the finish of a driving test. What the driver, the mini-map and the guidance
// arrow all look for.
#include <vector>

#include "platform/engine.h"

namespace game {

// A trigger zone tagged "Customer" or "ReachPoint" with its stopping pose as first child.
bool IsStopZone(const engine::GameObject& object);
// Active stop zones, in creation order.
std::vector<engine::GameObject*> WaitingStops(engine::World& world);
// The stop to make next, or null: the nearest drop-off if one waits (the order on board
// comes first), else the nearest pick-up; nearest on the ground from `from`. Asked every
// frame, so it makes no list.
engine::GameObject* NextStop(engine::World& world, const engine::Vec3& from);

}  // namespace game

#pragma once
// The look of the level: the meshes that dress the objects it is built from. Everything is a
// plain colour on a handful of shapes, so the whole city draws in a few instanced batches.
// Looks vary by the caller's own content draws or by index, never by the game's random.
#include <vector>

#include "platform/engine.h"
#include "platform/render.h"
#include "platform/vehicle.h"
#include "scenes/city.h"

namespace scenes {

// A lit, opaque shape on `object`, `size` across, centred at `offset` in its space.
engine::MeshRenderer& AddMesh(engine::GameObject& object, engine::MeshShape shape,
                              engine::Vec3 size, engine::Vec3 offset, engine::Color color);
// The same in its own colour, as markings and signs are.
engine::MeshRenderer& AddUnlitMesh(engine::GameObject& object, engine::MeshShape shape,
                                   engine::Vec3 size, engine::Vec3 offset, engine::Color color);

// --- the city
// The ground box is the road surface: asphalt, with grass beyond the city on every side but
// the practice ground's.
void DressGround(engine::GameObject& ground, engine::Vec3 size, float cityExtent);
// A block's slab is its sidewalk; a park has a lawn on it and its trees.
void DressBlock(engine::GameObject& block, float size, float sidewalk, bool park,
                const std::vector<Tree>& trees);
void DressBuilding(engine::GameObject& building, const Building& look);
// Dashed centre lines along every road between junctions, on a new child of `parent`.
void AddRoadMarkings(engine::World& world, engine::GameObject& parent, const CityLayout& city);

// --- what moves and who waits
// A traffic car's look is chosen by its number, so neighbours differ.
void DressTrafficCar(engine::World& world, engine::GameObject& car, int number);
// The player's cars (1 to 5), each a shape and colour of its own, wheels where the tuning's
// suspension holds them at rest. Parts of `body` that the stops switch get what they show:
// the seated driver, the pizza on the seat, the driver stepping out.
void DressVehicle(engine::World& world, engine::GameObject& vehicle, engine::GameObject& body,
                  int number, const engine::VehicleTuning& tuning);

struct PersonLook {
  engine::Color shirt{};
  engine::Color trousers{};
  engine::Color hair{};
  engine::Color skin{};
};
// Looks by number for customers, recipients and everyone else who waits at a curb.
PersonLook PersonLookFor(int number);
// A person standing on a floor `floor` metres above their object, with the hand-over pieces
// (children 2 to 4: pizza, phone, money) given what they hold.
void DressPerson(engine::GameObject& person, const PersonLook& look, float floor);
// A stop's zone shown on the road under it: yellow for a pick-up, green for a drop-off.
void DressZone(engine::GameObject& zone, bool pickUp, float roadBelow);
void DressCone(engine::GameObject& cone);

// The light of the level: a high afternoon sun and a haze that hides the far edge.
engine::GameObject& MakeEnvironment(engine::World& world);

}  // namespace scenes

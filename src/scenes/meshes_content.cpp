/*
 * Dresses objects the caller has already placed by hanging coloured boxes, cylinders, spheres,
 * cones and planes on them. The shapes all go through AddMesh, which adds one renderer component
 * per shape, so a single object can carry many. Offsets are in the dressed object's own space,
 * often worked out from how far the road or floor lies from its origin. Cars share AddShell and
 * AddWheels, and people share AddFigure. Colliders, child objects and positions are read while
 * dressing, so they must be in place before the call.
 */
#include "scenes/meshes_content.h"

#include <array>
#include <cmath>
#include <string>

#include "game/wheel_spin.h"
#include "platform/physics.h"

namespace scenes {
namespace {

using engine::Color;
using engine::GameObject;
using engine::MeshRenderer;
using engine::MeshShape;
using engine::Vec3;

constexpr Color kAsphalt{0.2f, 0.2f, 0.22f, 1};
constexpr Color kGrass{0.33f, 0.5f, 0.24f, 1};
constexpr Color kLawn{0.38f, 0.6f, 0.28f, 1};
constexpr Color kSidewalk{0.74f, 0.74f, 0.72f, 1};
constexpr Color kTrunk{0.42f, 0.29f, 0.18f, 1};
constexpr std::array<Color, 3> kLeaves = {
    {{0.2f, 0.46f, 0.18f, 1}, {0.27f, 0.55f, 0.2f, 1}, {0.16f, 0.4f, 0.22f, 1}}};
constexpr Color kLaneWhite{0.95f, 0.95f, 0.92f, 1};
// The alpha below 1 leaves the cabin see-through, so the driver and the order on the seat show
// inside.
constexpr Color kGlass{0.12f, 0.16f, 0.22f, 0.55f};
constexpr Color kTyre{0.08f, 0.08f, 0.08f, 1};
constexpr Color kHubCap{0.62f, 0.64f, 0.68f, 1};
constexpr Color kHeadlight{1.0f, 0.96f, 0.8f, 1};
constexpr Color kTaillight{0.85f, 0.05f, 0.05f, 1};
constexpr Color kCardboard{0.78f, 0.6f, 0.38f, 1};
constexpr Color kPizzaRed{0.9f, 0.12f, 0.08f, 1};
constexpr Color kPickUp{1.0f, 0.82f, 0.1f, 1};
constexpr Color kDropOff{0.2f, 0.9f, 0.3f, 1};
constexpr Color kConeOrange{1.0f, 0.42f, 0.05f, 1};
constexpr float kZoneFill = 0.3f;  // alpha of a zone's floor; its rim is solid

constexpr std::array<Color, 10> kCarPaints = {{
    {0.78f, 0.1f, 0.1f, 1},
    {0.12f, 0.3f, 0.72f, 1},
    {0.94f, 0.94f, 0.94f, 1},
    {0.1f, 0.1f, 0.11f, 1},
    {0.62f, 0.64f, 0.67f, 1},
    {0.1f, 0.45f, 0.24f, 1},
    {0.95f, 0.76f, 0.12f, 1},
    {0.42f, 0.2f, 0.5f, 1},
    {0.36f, 0.56f, 0.76f, 1},
    {0.55f, 0.3f, 0.18f, 1},
}};

constexpr std::array<Color, 8> kShirts = {{
    {0.85f, 0.2f, 0.3f, 1},
    {0.2f, 0.5f, 0.85f, 1},
    {0.95f, 0.7f, 0.15f, 1},
    {0.3f, 0.7f, 0.35f, 1},
    {0.6f, 0.3f, 0.7f, 1},
    {0.95f, 0.5f, 0.2f, 1},
    {0.2f, 0.75f, 0.75f, 1},
    {0.9f, 0.9f, 0.88f, 1},
}};
constexpr std::array<Color, 4> kTrousers = {{{0.15f, 0.2f, 0.35f, 1},
                                             {0.2f, 0.2f, 0.2f, 1},
                                             {0.45f, 0.38f, 0.28f, 1},
                                             {0.3f, 0.32f, 0.4f, 1}}};
constexpr std::array<Color, 4> kHair = {{{0.1f, 0.07f, 0.05f, 1},
                                         {0.45f, 0.3f, 0.15f, 1},
                                         {0.85f, 0.7f, 0.4f, 1},
                                         {0.6f, 0.6f, 0.6f, 1}}};
constexpr std::array<Color, 3> kSkins = {
    {{0.94f, 0.78f, 0.64f, 1}, {0.74f, 0.53f, 0.38f, 1}, {0.45f, 0.3f, 0.2f, 1}}};
// The camera's own sky, which the haze fades into.
constexpr Color kSky{0.55f, 0.72f, 0.9f, 1};

// A quarter turn about z lays a cylinder's own y axis along x. Sizes on the tyre are given before
// this turn, so their y is the width along the axle.
engine::Quat AxleAlongX() {
  return glm::angleAxis(glm::radians(90.0f), Vec3(0, 0, 1));
}

Color Shade(Color c, float f) {
  return {std::min(c.r * f, 1.0f), std::min(c.g * f, 1.0f), std::min(c.b * f, 1.0f), c.a};
}

// Four wheels under a "Wheels" child, each an object of its own at its centre (`at`, in the
// car's space) that WheelSpin turns: the tyre lies along x, with a lighter cross on its faces
// so that rolling shows.
void AddWheels(engine::World& world, GameObject& car, const std::array<Vec3, 4>& at, float radius,
               float width) {
  auto& wheels = world.CreateObject("Wheels", &car);
  auto& spin = car.AddComponent<game::WheelSpin>();
  spin.radius = radius;
  // Needs the two +z wheels first in `at` and the two -z wheels after them: a traffic car gives
  // 1.35 - (-1.35) = 2.7.
  spin.wheelbase = at[0].z - at[2].z;
  for (size_t i = 0; i < at.size(); ++i) {
    auto& wheel = world.CreateObject("Wheel" + std::to_string(i), &wheels);
    wheel.transform().localPosition = at[i];
    // The tyre is a separate object so that its fixed quarter turn stays apart from the rotation
    // of the wheel above it.
    auto& tyre = world.CreateObject("Tyre", &wheel);
    tyre.transform().localRotation = AxleAlongX();
    AddMesh(tyre, MeshShape::Cylinder, Vec3(2 * radius, width, 2 * radius), Vec3(0), kTyre);
    // The bar is 0.02 longer than the tyre is wide, so 0.01 shows beyond each face; at 1.7 radii
    // across it stays inside the tread. Swapping x and z gives the other arm of the cross.
    const Vec3 bar(1.7f * radius, width + 0.02f, 0.16f * radius);
    AddMesh(tyre, MeshShape::Box, bar, Vec3(0), kHubCap);
    AddMesh(tyre, MeshShape::Box, Vec3(bar.z, bar.y, bar.x), Vec3(0), kHubCap);
    spin.wheels.emplace_back(&wheel);
  }
}

// The order is what AddWheels relies on: the +z pair, then the -z pair, with the -x side first in
// each. `x` is half the track and `z` half the wheelbase.
std::array<Vec3, 4> WheelsAt(float x, float y, float z) {
  return {Vec3(-x, y, z), Vec3(x, y, z), Vec3(-x, y, -z), Vec3(x, y, -z)};
}

// A car's shell on `o`: the lower body from `floor` up, a glass cabin with its roof, lights
// at both ends. Returns the roof's top.
float AddShell(GameObject& o, Color paint, float floor, Vec3 body, Vec3 cabin, float cabinZ) {
  auto& hull = AddMesh(o, MeshShape::Box, body, Vec3(0, floor + body.y / 2, 0), paint);
  hull.groundShadow = true;
  const float cabinFloor = floor + body.y;
  AddMesh(o, MeshShape::Box, cabin, Vec3(0, cabinFloor + cabin.y / 2, cabinZ), kGlass);
  // The roof slab is 0.08 thick, so its centre lies 0.04 below this. With a floor of -0.5, a body
  // 0.62 high and a cabin 0.5 high, the cabin starts at 0.12 and the roof ends at 0.70.
  const float roofTop = cabinFloor + cabin.y + 0.08f;
  AddMesh(o, MeshShape::Box, Vec3(cabin.x + 0.04f, 0.08f, cabin.z + 0.04f),
          Vec3(0, roofTop - 0.04f, cabinZ), paint);
  const float lightY = floor + body.y * 0.65f;
  for (float side : {-1.0f, 1.0f}) {
    // Lamps are centred on the end faces, so half of their 0.04 depth stands proud. Headlights sit
    // at +z, which makes +z the front of the car.
    AddUnlitMesh(o, MeshShape::Box, Vec3(0.34f, 0.14f, 0.04f),
                 Vec3(side * (body.x / 2 - 0.3f), lightY, body.z / 2), kHeadlight);
    AddUnlitMesh(o, MeshShape::Box, Vec3(0.34f, 0.12f, 0.04f),
                 Vec3(side * (body.x / 2 - 0.3f), lightY, -body.z / 2), kTaillight);
  }
  return roofTop;
}

// A standing figure on `o` with its feet at `feet`: legs, body, head, hair.
void AddFigure(GameObject& o, const PersonLook& look, Vec3 feet) {
  // The parts stack upwards from the feet: legs from 0 to 0.8, body from 0.8 to 1.42, head centred
  // at 1.58. Changing one height means moving the parts above it.
  AddMesh(o, MeshShape::Cylinder, Vec3(0.34f, 0.8f, 0.34f), feet + Vec3(0, 0.4f, 0), look.trousers);
  AddMesh(o, MeshShape::Cylinder, Vec3(0.48f, 0.62f, 0.4f), feet + Vec3(0, 1.11f, 0), look.shirt)
      .groundShadow = true;
  AddMesh(o, MeshShape::Sphere, Vec3(0.27f), feet + Vec3(0, 1.58f, 0), look.skin);
  // Wider than the head but flat, and set back towards -z, so the face stays bare on the +z side.
  AddMesh(o, MeshShape::Sphere, Vec3(0.29f, 0.15f, 0.29f), feet + Vec3(0, 1.67f, -0.02f),
          look.hair);
}

}  // namespace

// Adds a new component at each call without looking for an earlier one, so dressing an object
// twice doubles its shapes. The returned reference lets callers set extras such as groundShadow.
MeshRenderer& AddMesh(GameObject& object, MeshShape shape, Vec3 size, Vec3 offset, Color color) {
  auto& mesh = object.AddComponent<MeshRenderer>();
  mesh.shape = shape;
  mesh.size = size;
  mesh.offset = offset;
  mesh.material.color = color;
  return mesh;
}

MeshRenderer& AddUnlitMesh(GameObject& object, MeshShape shape, Vec3 size, Vec3 offset,
                           Color color) {
  auto& mesh = AddMesh(object, shape, size, offset, color);
  mesh.material.unlit = true;
  return mesh;
}

// ---------------------------------------------------------------- the city

void DressGround(GameObject& ground, Vec3 size, float cityExtent) {
  AddMesh(ground, MeshShape::Box, size, Vec3(0), kAsphalt);
  // Grass a little above the asphalt, in the ground's space (its top is y = size.y / 2).
  const float top = size.y / 2 + 0.02f;
  // Only x is measured, so the ground is taken to be square, and `cityExtent` has to be smaller
  // than this half for the strips to have any width.
  const float half = size.x / 2;
  const float e = cityExtent;
  const float band = half - e;
  // Each strip runs from the city's edge to the ground's edge. With half = 200 and e = 120 it is
  // 80 wide and centred at 160. The two z strips span the full width; the -x strip is 2 * e long,
  // to fit between them.
  AddMesh(ground, MeshShape::Plane, Vec3(2 * half, 1, band), Vec3(0, top, (e + half) / 2), kGrass);
  AddMesh(ground, MeshShape::Plane, Vec3(2 * half, 1, band), Vec3(0, top, -(e + half) / 2), kGrass);
  // East of the city is the practice ground: asphalt all the way.
  AddMesh(ground, MeshShape::Plane, Vec3(band, 1, 2 * e), Vec3(-(e + half) / 2, top, 0), kGrass);
}

void DressBlock(GameObject& block, float size, float sidewalk, bool park,
                const std::vector<Tree>& trees) {
  const float slab = 0.15f;
  AddMesh(block, MeshShape::Box, Vec3(size, slab, size), Vec3(0), kSidewalk);
  if (!park) return;
  // The lawn is a layer 0.04 thick lying on the slab, whose top is half its thickness above the
  // block's origin: 0.075 + 0.04 = 0.115.
  const float lawnTop = slab / 2 + 0.04f;
  const float lawn = size - 2 * sidewalk;
  AddMesh(block, MeshShape::Box, Vec3(lawn, 0.04f, lawn), Vec3(0, lawnTop - 0.02f, 0), kLawn);
  const Vec3 at = block.transform().position();
  for (size_t i = 0; i < trees.size(); ++i) {
    const Tree& t = trees[i];
    // Tree positions do not start from the block, so its position is taken off. Only x and z
    // count, the foot being put on the lawn, and a turned or scaled block would not be allowed
    // for.
    const Vec3 foot(t.position.x - at.x, lawnTop, t.position.z - at.z);
    const float h = t.height;
    // The trunk reaches 0.5 h and the crown spans 0.43 h to 0.93 h, so they overlap and leave no
    // gap. A tree of height 6 has a trunk 3 high and a crown from 2.58 to 5.58.
    AddMesh(block, MeshShape::Cylinder, Vec3(0.22f + 0.03f * h, 0.5f * h, 0.22f + 0.03f * h),
            foot + Vec3(0, 0.25f * h, 0), kTrunk);
    AddMesh(block, MeshShape::Sphere, Vec3(0.55f * h, 0.5f * h, 0.55f * h),
            foot + Vec3(0, 0.68f * h, 0), kLeaves[i % kLeaves.size()]);
  }
}

void DressBuilding(GameObject& building, const Building& look) {
  const Vec3 s = look.size;
  AddMesh(building, MeshShape::Box, s, Vec3(0), look.wall);
  // A band of windows round every floor, standing just proud of the walls.
  constexpr float kFirstFloor = 2.4f;
  constexpr float kFloor = 3.2f;
  constexpr float kBand = 1.3f;
  const Vec3 band(s.x + 0.06f, kBand, s.z + 0.06f);
  // `y` is a band's lower edge measured from the foot of the building, and at least 1 m of wall
  // stays above the last one. A height of 12 gives bands at 2.4, 5.6 and 8.8; under 4.7 there are
  // none.
  for (float y = kFirstFloor; y + kBand <= s.y - 1.0f; y += kFloor) {
    AddMesh(building, MeshShape::Box, band, Vec3(0, -s.y / 2 + y + kBand / 2, 0), look.windows);
  }
  // The roof slab is centred on the top face, half sunk into the walls, and overhangs them by 0.15
  // on each side.
  AddMesh(building, MeshShape::Box, Vec3(s.x + 0.3f, 0.5f, s.z + 0.3f), Vec3(0, s.y / 2, 0),
          Shade(look.wall, 0.75f));
}

void AddRoadMarkings(engine::World& world, GameObject& parent, const CityLayout& city) {
  auto& marks = world.CreateObject("RoadMarkings", &parent);
  constexpr float kDash = 3;
  constexpr float kGap = 3;
  constexpr float kWidth = 0.15f;
  constexpr float kHeight = 0.02f;  // above the asphalt, under any tyre's notice
  // Clear of the junctions, where lanes cross.
  const float clear = city.params.roadWidth / 2 + 1.5f;
  for (const auto& [a, b] : city.roads.edges) {
    const Vec3 from = city.roads.nodes[static_cast<size_t>(a)];
    const Vec3 to = city.roads.nodes[static_cast<size_t>(b)];
    const float length = glm::distance(from, to);
    // Skips roads with no room between their junctions, which also keeps the division below from
    // meeting a zero length.
    if (length <= 2 * clear) continue;
    const Vec3 dir = (to - from) / length;
    // The dashes are not rotated, only sized along x or z, so this suits roads that run along an
    // axis.
    const bool alongX = std::abs(dir.x) > std::abs(dir.z);
    const Vec3 size = alongX ? Vec3(kDash, 1, kWidth) : Vec3(kWidth, 1, kDash);
    // Only whole dashes are laid. With a length of 60 and a clearance of 7.5 they start at 7.5,
    // 13.5 and so on up to 49.5: eight dashes, the last ending at 52.5.
    for (float d = clear; d + kDash <= length - clear; d += kDash + kGap) {
      const Vec3 p = from + dir * (d + kDash / 2);
      AddUnlitMesh(marks, MeshShape::Plane, size, Vec3(p.x, kHeight, p.z), kLaneWhite);
    }
  }
}

// ---------------------------------------------------------------- vehicles and people

void DressTrafficCar(engine::World& world, GameObject& car, int number) {
  // The car's box stands on the road: its centre is half its height up.
  const float floor = -0.75f;
  // Stepping by 3 through ten paints reaches all ten before repeating, and neighbours get paints
  // far apart in the table. Car 4 takes index 12 % 10 = 2.
  const Color paint = kCarPaints[static_cast<size_t>(number * 3) % kCarPaints.size()];
  struct Shape {
    Vec3 body, cabin;
    float cabinZ;
  };
  constexpr std::array<Shape, 3> kShapes = {{
      {{1.9f, 0.62f, 4.2f}, {1.68f, 0.5f, 2.1f}, -0.2f},    // saloon
      {{1.86f, 0.64f, 3.9f}, {1.66f, 0.54f, 2.4f}, -0.5f},  // hatchback
      {{1.94f, 0.7f, 4.2f}, {1.82f, 0.66f, 3.0f}, -0.45f},  // estate
  }};
  // Shapes repeat every 3 cars and paints every 10, so a pairing comes back after 30. `number`
  // must not be negative, or the index leaves the table.
  const Shape& shape = kShapes[static_cast<size_t>(number % 3)];
  const float clearance = 0.25f;
  AddShell(car, paint, floor + clearance, shape.body, shape.cabin, shape.cabinZ);
  // The wheel centre is one radius, 0.33, above the road, so the tyre just touches it.
  AddWheels(world, car, WheelsAt(0.8f, floor + 0.33f, 1.35f), 0.33f, 0.26f);
}

void DressVehicle(engine::World& world, GameObject& vehicle, GameObject& body, int number,
                  const engine::VehicleTuning& t) {
  // At rest each wheel carries a quarter of the weight: the spring gives g / (4 k) of its
  // travel, with k per kilogram of chassis.
  const float sag = 9.81f / (4 * t.suspensionStiffness);
  // The sag lifts the wheel towards the chassis. With a half height of 0.5, radius 0.35, rest
  // length 0.3 and stiffness 20, the sag is about 0.12 and the wheel centre about -0.33, which
  // puts the ground near -0.68. The stiffness must not be zero.
  const float wheelY = -t.halfExtents.y + t.wheelRadius - t.suspensionRest + sag;
  const float ground = wheelY - t.wheelRadius;
  struct Look {
    Color paint;
    Vec3 body, cabin;
    float cabinZ;
  };
  constexpr std::array<Look, 5> kLooks = {{
      {{0.82f, 0.12f, 0.1f, 1}, {1.85f, 0.62f, 3.9f}, {1.64f, 0.55f, 2.3f}, -0.45f},  // hatchback
      {{0.12f, 0.32f, 0.78f, 1}, {1.9f, 0.6f, 4.3f}, {1.68f, 0.5f, 2.2f}, -0.25f},    // saloon
      {{0.96f, 0.78f, 0.1f, 1}, {1.9f, 0.62f, 4.3f}, {1.7f, 0.55f, 2.5f}, -0.2f},     // cab
      {{0.2f, 0.6f, 0.36f, 1}, {1.95f, 0.7f, 4.4f}, {1.86f, 0.8f, 3.2f}, -0.45f},     // van
      {{1.0f, 0.45f, 0.05f, 1}, {1.95f, 0.48f, 4.3f}, {1.58f, 0.4f, 1.8f}, -0.35f},   // sports
  }};
  // Numbers start at 1 and the table at 0; anything outside 1 to 5 takes the nearest end's look.
  const Look& look = kLooks[static_cast<size_t>(std::clamp(number, 1, 5) - 1)];
  const float floor = ground + t.wheelRadius * 0.85f;
  const float roof = AddShell(body, look.paint, floor, look.body, look.cabin, look.cabinZ);
  // The sports car's rear wing, held 0.22 above the body near its tail.
  if (number == 5) {
    AddMesh(body, MeshShape::Box, Vec3(1.8f, 0.06f, 0.35f),
            Vec3(0, floor + look.body.y + 0.22f, -look.body.z / 2 + 0.25f),
            Shade(look.paint, 0.3f));
  }
  // The delivery: pizza boxes on the roof under a lit sign.
  AddMesh(body, MeshShape::Box, Vec3(0.62f, 0.1f, 0.62f), Vec3(0, roof + 0.05f, look.cabinZ - 0.3f),
          kCardboard);
  // Rests on the first box, a little off its line and darker, so that the two read as a stack.
  AddMesh(body, MeshShape::Box, Vec3(0.6f, 0.1f, 0.6f),
          Vec3(0.03f, roof + 0.15f, look.cabinZ - 0.28f), Shade(kCardboard, 0.9f));
  AddUnlitMesh(body, MeshShape::Box, Vec3(0.9f, 0.3f, 0.1f),
               Vec3(0, roof + 0.15f, look.cabinZ + 0.35f), kPizzaRed);
  // The wheels hang under `vehicle` while the shell is on `body`, yet both use the same heights,
  // so the two origins must agree. It also means that the wheels do not shift the child indexes
  // used below.
  AddWheels(world, vehicle, WheelsAt(t.track / 2, wheelY, t.wheelbase / 2), t.wheelRadius, 0.26f);

  // What the stops switch: the driver at the wheel, the order beside them, the driver outside.
  const float cabinFloor = floor + look.body.y;
  const float headY = cabinFloor + look.cabin.y * 0.55f;
  const float seat = cabinFloor - 0.2f;
  // Fills the space from the seat to just under the head, whose radius is 0.125. A cabin 0.55 high
  // gives 0.3025 - 0.13 + 0.2 = 0.3725.
  const float torso = headY - 0.13f - seat;
  const float seatZ = look.cabinZ + 0.2f;
  const PersonLook driver{
      {0.9f, 0.2f, 0.15f, 1}, {0.15f, 0.15f, 0.2f, 1}, {0.15f, 0.1f, 0.08f, 1}, kSkins[0]};
  // Children are found by position, so the order in which `body` gets them matters here and for 11
  // and 12. One that is absent is passed over.
  if (auto* seated = body.GetChild(4)) {
    AddMesh(*seated, MeshShape::Cylinder, Vec3(0.42f, torso, 0.34f),
            Vec3(-0.4f, seat + torso / 2, seatZ), driver.shirt);
    AddMesh(*seated, MeshShape::Sphere, Vec3(0.25f), Vec3(-0.4f, headY, seatZ), driver.skin);
  }
  if (auto* onSeat = body.GetChild(11)) {
    AddMesh(*onSeat, MeshShape::Box, Vec3(0.4f, 0.06f, 0.4f), Vec3(0.4f, cabinFloor + 0.03f, seatZ),
            kCardboard);
  }
  if (auto* outside = body.GetChild(12)) AddFigure(*outside, driver, Vec3(-1.6f, ground, 0.6f));
}

PersonLook PersonLookFor(int number) {
  // The sign is dropped, so -3 looks like 3.
  const auto n = static_cast<size_t>(number < 0 ? -number : number);
  // Different multipliers and offsets keep the parts from changing in step, and a full set repeats
  // after 24 numbers. Number 1 takes shirt 1, trousers 0, hair 3 and skin 2.
  return {kShirts[n % kShirts.size()], kTrousers[(n * 3 + 1) % kTrousers.size()],
          kHair[(n * 5 + 2) % kHair.size()], kSkins[(n * 7 + 1) % kSkins.size()]};
}

void DressPerson(GameObject& person, const PersonLook& look, float floor) {
  // The figure is drawn on its own child, which stands 0.9 m up; the rest hang where they are.
  if (auto* figure = person.GetChild(0)) {
    // Taking off the child's own height puts the feet at `floor` in the person's space: a child at
    // 0.9 with a floor of 0 gets feet at -0.9.
    AddFigure(*figure, look, Vec3(0, floor - figure->transform().localPosition.y, 0));
  }
  if (auto* pizza = person.GetChild(2)) {
    // Here `floor` is added to the child's own position, so the piece keeps its height above the
    // feet.
    AddMesh(*pizza, MeshShape::Box, Vec3(0.42f, 0.06f, 0.42f), Vec3(0, floor, 0), kCardboard);
  }
  if (auto* phone = person.GetChild(3)) {
    AddMesh(*phone, MeshShape::Box, Vec3(0.04f, 0.15f, 0.08f), Vec3(0, floor, 0.05f),
            {0.05f, 0.05f, 0.06f, 1});
  }
  if (auto* money = person.GetChild(4)) {
    AddMesh(*money, MeshShape::Box, Vec3(0.16f, 0.02f, 0.08f), Vec3(0, floor, 0),
            {0.35f, 0.65f, 0.35f, 1});
  }
}

void DressZone(GameObject& zone, bool pickUp, float roadBelow) {
  const auto* box = zone.GetComponent<engine::BoxCollider>();
  // The painted area follows the trigger's footprint; the fixed size serves only a zone without a
  // box collider.
  const Vec3 size = box != nullptr ? Vec3(box->size) : Vec3(6, 3, 8);
  const Color rim = pickUp ? kPickUp : kDropOff;
  Color fill = rim;
  fill.a = kZoneFill;
  // Takes the zone's origin down to the road and 0.03 above it, higher than the lane dashes at
  // 0.02, so the two do not fight for the same depth.
  const float y = -roadBelow + 0.03f;
  AddUnlitMesh(zone, MeshShape::Plane, Vec3(size.x, 1, size.z), Vec3(0, y, 0), fill);
  constexpr float kRim = 0.3f;
  for (float side : {-1.0f, 1.0f}) {
    // The rim lies 0.005 above the fill for the same reason. In a zone 8 long these strips are
    // centred at 3.85 and end flush with its edge.
    AddUnlitMesh(zone, MeshShape::Plane, Vec3(size.x, 1, kRim),
                 Vec3(0, y + 0.005f, side * (size.z - kRim) / 2), rim);
    // Shortened by both end strips, so the corners are not drawn twice.
    AddUnlitMesh(zone, MeshShape::Plane, Vec3(kRim, 1, size.z - 2 * kRim),
                 Vec3(side * (size.x - kRim) / 2, y + 0.005f, 0), rim);
  }
}

void DressCone(GameObject& cone) {
  // The cone's object stands half its collider's height up.
  const auto* box = cone.GetComponent<engine::BoxCollider>();
  const float half = box != nullptr ? box->size.y / 2 : 0.5f;
  // The base plate fills the lowest 0.04 and the cone stands on it, 0.76 high, for 0.8 in all.
  AddMesh(cone, MeshShape::Box, Vec3(0.6f, 0.04f, 0.6f), Vec3(0, -half + 0.02f, 0),
          Shade(kConeOrange, 0.8f));
  AddMesh(cone, MeshShape::Cone, Vec3(0.46f, 0.76f, 0.46f), Vec3(0, -half + 0.04f + 0.38f, 0),
          kConeOrange);
}

engine::GameObject& MakeEnvironment(engine::World& world) {
  auto& o = world.CreateObject("Environment");
  auto& env = o.AddComponent<engine::Environment>();
  // Points the way the light travels, so y is negative; the sun stands roughly 53 degrees up.
  env.sunDirection = glm::normalize(Vec3(-0.45f, -0.8f, -0.4f));
  env.sunColor = {1.0f, 0.95f, 0.85f, 1};
  env.ambient = {0.42f, 0.46f, 0.54f, 1};
  // The haze must match the sky, or distant shapes would end as a visible outline against it.
  env.fogColor = kSky;
  env.fogStart = 110;
  // The driving tests draw no farther than 300 m: the haze is whole by then.
  env.fogEnd = 300;
  return o;
}

}  // namespace scenes

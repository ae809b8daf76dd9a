/*
 * Draws a road graph onto a UI panel and keeps a car dot, its heading arrow and a stop dot moving
 * over it. Each late update finds the network, rebuilds the drawing if it no longer matches, then
 * places the dots. A build first fixes the scale and origin from the roads' bounds, because the
 * road images and later the dots go through the same world-to-panel conversion.
 */
#include "game/city_map.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/stops.h"
#include "platform/vehicle.h"

namespace game {
namespace {

constexpr float kDegrees = 57.2957795f;
constexpr float kPlayerDot = 22;
constexpr float kTargetDot = 18;

}  // namespace

// The z axis is flipped because panel y grows downwards. With a 224-unit square panel, margin 12,
// road width 10 and nodes spanning 0 to 90 both ways, the padded span is 100 and the scale 2, so
// world (0, 0) lands at (22, 202).
engine::Vec2 CityMap::ToPanel(const engine::Vec3& p) const {
  return origin_ + engine::Vec2(p.x - worldMin_.x, worldMaxZ_ - p.z) * unitsPerMetre_;
}

engine::Image& CityMap::Sprite(const char* name, engine::GameObject* parent, float size,
                               const char* sprite, engine::Color color) {
  auto& object = world().CreateObject(name, parent);
  auto& rect = object.AddComponent<engine::RectTransform>();
  // Both anchors sit on one parent corner, so the position set by Place is an offset from that
  // corner and the size is absolute.
  rect.anchorMin = rect.anchorMax = {0, 0};
  rect.sizeDelta = {size, size};
  auto& image = object.AddComponent<engine::Image>();
  image.sprite = sprite;
  image.color = color;
  return image;
}

void CityMap::Place(engine::GameObject& dot, engine::Vec2 at) const {
  if (auto* rect = dot.GetComponent<engine::RectTransform>()) rect->anchoredPosition = at;
}

void CityMap::Build(RoadNetwork& network) {
  // The heading arrow needs no call of its own here, being a child of the player dot.
  if (auto* old = roads_.get()) world().DestroyImmediate(*old);
  if (auto* old = target_.get()) world().DestroyImmediate(*old);
  if (auto* old = player_.get()) world().DestroyImmediate(*old);
  builtFor_ = &network;
  builtEdges_ = network.roads.edges.size();

  const auto& nodes = network.roads.nodes;
  engine::Vec2 lo(std::numeric_limits<float>::max());
  engine::Vec2 hi(std::numeric_limits<float>::lowest());
  for (const auto& n : nodes) {
    lo = glm::min(lo, engine::Vec2(n.x, n.z));
    hi = glm::max(hi, engine::Vec2(n.x, n.z));
  }
  // Without nodes the bounds would still be inverted extremes; a single point keeps the span
  // finite.
  if (nodes.empty()) lo = hi = engine::Vec2(0.0f);
  const float pad = network.roadWidth * 0.5f;
  lo -= pad;
  hi += pad;
  const engine::Vec2 span = glm::max(hi - lo, engine::Vec2(1.0f));
  panelSize_ = engine::CanvasRectOf(gameObject()).size();
  const engine::Vec2 room = glm::max(panelSize_ - 2 * margin, engine::Vec2(1.0f));
  // The tighter axis sets the scale, so the roads fit both ways undistorted. A 100 by 50 span in
  // 200 by 200 room gets scale 2, and the spare 100 units of height are split evenly by the
  // origin.
  unitsPerMetre_ = std::min(room.x / span.x, room.y / span.y);
  origin_ = engine::Vec2(margin) + (room - span * unitsPerMetre_) * 0.5f;
  worldMin_ = lo;
  worldMaxZ_ = hi.y;

  auto& roads = world().CreateObject("MapRoads", &gameObject());
  auto& fill = roads.AddComponent<engine::RectTransform>();
  // Stretched over the whole panel so that road positions from ToPanel hold inside this parent
  // too.
  fill.anchorMin = {0, 0};
  fill.anchorMax = {1, 1};
  fill.sizeDelta = {0, 0};
  roads_ = &roads;
  const float width = std::max(3.0f, network.roadWidth * unitsPerMetre_);
  for (const auto& [a, b] : network.roads.edges) {
    // An edge naming a node outside the list is skipped before it is used as an index.
    if (a < 0 || b < 0 || static_cast<size_t>(a) >= nodes.size() ||
        static_cast<size_t>(b) >= nodes.size()) {
      continue;
    }
    const engine::Vec2 pa = ToPanel(nodes[static_cast<size_t>(a)]);
    const engine::Vec2 pb = ToPanel(nodes[static_cast<size_t>(b)]);
    const engine::Vec2 d = pb - pa;
    auto& road = Sprite("MapRoad", &roads, width, "round", roadColor);
    // Long enough to reach over the junctions at both ends.
    road.gameObject().GetComponent<engine::RectTransform>()->sizeDelta = {glm::length(d) + width,
                                                                          width};
    road.rotation = std::atan2(d.y, d.x) * kDegrees;
    Place(road.gameObject(), (pa + pb) * 0.5f);
  }

  target_ = &Sprite("MapTarget", &gameObject(), kTargetDot, "disc", targetColor).gameObject();
  auto& player = Sprite("MapPlayer", &gameObject(), kPlayerDot, "circle", {1, 1, 1, 1});
  player_ = &player.gameObject();
  heading_ = &Sprite("MapHeading", player_.get(), kPlayerDot * 0.8f, "arrow-up", playerColor);
  Place(heading_->gameObject(), engine::Vec2(kPlayerDot * 0.5f));
}

void CityMap::LateUpdate() {
  auto* mapObject = map.get();
  auto* network = mapObject != nullptr ? mapObject->GetComponent<RoadNetwork>() : nullptr;
  if (network == nullptr) return;
  // A changed edge count is taken as a changed graph; a lost road parent also forces a rebuild.
  if (builtFor_.get() != network || builtEdges_ != network->roads.edges.size() || !roads_) {
    Build(*network);
  }

  const engine::GameObject* car = nullptr;
  world().FindGameObjectsWithTag("Player", scratch_);
  for (auto* o : scratch_) {
    if (o->GetComponent<engine::Vehicle>() != nullptr) {
      car = o;
      break;
    }
  }
  // Stops off the roads' reach sit on the panel's rim, still pointing the way.
  auto onPanel = [this](engine::Vec2 p) {
    const float rim = margin * 0.5f;
    return glm::clamp(p, engine::Vec2(rim), panelSize_ - rim);
  };
  if (auto* dot = player_.get()) {
    dot->SetActive(car != nullptr);
    if (car != nullptr) {
      const auto& t = car->transform();
      Place(*dot, onPanel(ToPanel(t.position())));
      const engine::Vec3 f = t.forward();
      // A car pointing straight up or down has no ground heading, so the arrow keeps its last
      // angle. Otherwise +z gives 0 degrees and +x gives 90.
      if (auto* arrow = heading_.get(); arrow != nullptr && (f.x != 0 || f.z != 0)) {
        arrow->rotation = std::atan2(f.x, f.z) * kDegrees;
      }
    }
  }
  if (auto* dot = target_.get()) {
    // The nearest stop is measured from the car, so without a car the stop dot is hidden as well.
    const engine::GameObject* stop =
        car != nullptr ? NextStop(world(), car->transform().position()) : nullptr;
    dot->SetActive(stop != nullptr);
    if (stop != nullptr) Place(*dot, onPanel(ToPanel(stop->transform().position())));
  }
}

}  // namespace game

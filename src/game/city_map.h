#pragma once
// The mini-map on its HUD panel: the level's roads, the player's car as a dot with its heading,
// and the stop nearest to it. Child images of the panel, moved every frame after the cars.
#include <vector>

#include "game/road_graph.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace game {

class CityMap final : public engine::Component {
 public:
  engine::Ref<engine::GameObject> map;  // the level's map, carrying its RoadNetwork
  float margin = 12;                    // canvas units between the panel's edge and the roads
  engine::Color roadColor{0.78f, 0.8f, 0.86f, 0.9f};
  engine::Color playerColor{0.2f, 0.7f, 1.0f, 1};
  engine::Color targetColor{1.0f, 0.45f, 0.15f, 1};

  // Where a point on the ground falls on the panel, in canvas units from its top left, north
  // (+z) up; outside the roads' reach it lies beyond the margin. Valid once the roads are in.
  engine::Vec2 ToPanel(const engine::Vec3& point) const;

 protected:
  void LateUpdate() override;

 private:
  void Build(RoadNetwork& network);
  engine::Image& Sprite(const char* name, engine::GameObject* parent, float size,
                        const char* sprite, engine::Color color);
  void Place(engine::GameObject& dot, engine::Vec2 at) const;

  engine::Ref<RoadNetwork> builtFor_;
  size_t builtEdges_ = 0;
  engine::Ref<engine::GameObject> roads_;
  engine::Ref<engine::GameObject> target_;
  engine::Ref<engine::GameObject> player_;
  engine::Ref<engine::Image> heading_;
  engine::Vec2 panelSize_{0.0f};
  engine::Vec2 origin_{0.0f};  // panel point of the roads' west and north edges
  engine::Vec2 worldMin_{0.0f};
  float worldMaxZ_ = 0;
  float unitsPerMetre_ = 1;
  std::vector<engine::GameObject*> scratch_;  // tag look-ups, kept from frame to frame
};

}  // namespace game

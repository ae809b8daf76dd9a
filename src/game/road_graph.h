#pragma once
// The roads drivers plan on: junctions and the segments between them, and the component
// that hands a level's roads to whoever drives in it.
#include <utility>
#include <vector>

#include "platform/engine.h"

namespace game {

// Junctions and the road segments between them; a segment joins two junctions.
struct RoadGraph {
  std::vector<engine::Vec3> nodes;
  std::vector<std::pair<int, int>> edges;
  std::vector<std::vector<int>> neighbours;
  void AddEdge(int a, int b);
  int NearestNode(const engine::Vec3& p) const;
  // Junctions from `from` to `to` along the shortest way by road; empty when unreachable.
  std::vector<int> Route(int from, int to) const;
};

// On the level's map: its roads, with traffic keeping to the right.
class RoadNetwork final : public engine::Component {
 public:
  RoadGraph roads;
  float roadWidth = 10;  // curb to curb
  float laneOffset() const { return roadWidth / 4; }
};

}  // namespace game

#pragma once
// Route planning for the built-in driver: a way by road from a vehicle to a stop, kept to the
// right-hand lane, and a tracker that follows it.
#include <optional>
#include <vector>

#include "game/road_graph.h"
#include "platform/math.h"

namespace game {

// The lane side of a direction on the ground: where traffic keeps when heading along it.
inline engine::Vec3 LaneSide(const engine::Vec3& d) {
  return {d.z, 0, -d.x};
}

// A road taken one way, from node to node.
struct RoadStep {
  int from = -1;
  int to = -1;
};

// Ground points from `from` to `to`: along the lanes of `roads` where both ends lie beside a
// road (within `reach` of one), arriving so that the stop lies on the lane side; never a U-turn
// at a junction. Without a road near either end, the straight way. Kept off the roads of
// `avoid` when there is another way. `nodes`, when given, gets the nodes it passes after the
// vehicle's own road: the junctions, then the far end of the stop's road.
std::vector<engine::Vec3> PlanRoute(const RoadGraph& roads, float laneOffset, float reach,
                                    const engine::Vec3& from, const engine::Vec3& heading,
                                    const engine::Vec3& to, const std::vector<RoadStep>& avoid = {},
                                    std::vector<int>* nodes = nullptr);

// Length of a route, metres on the ground.
float RouteLength(const std::vector<engine::Vec3>& points);

// Follows a route: where along it the vehicle is, what lies ahead.
class RouteTracker {
 public:
  void Reset(std::vector<engine::Vec3> points);
  const std::vector<engine::Vec3>& points() const { return points_; }
  bool empty() const { return points_.size() < 2; }

  // Moves the progress to the point of the route nearest to `position`, never backwards by
  // more than a segment. Returns the distance from the route.
  float Update(const engine::Vec3& position);
  // The point `distance` ahead of the progress along the route (the end if it is nearer).
  engine::Vec3 PointAhead(float distance) const;
  // Metres left to the end.
  float remaining() const;
  // The sharpest turn within `distance` ahead: its angle in degrees and how far away it is.
  struct Turn {
    float degrees = 0;
    float distance = 0;
  };
  std::optional<Turn> NextTurn(float distance, float minDegrees) const;

 private:
  std::vector<engine::Vec3> points_;
  std::vector<float> along_;  // distance from the start to each point
  size_t segment_ = 0;        // progress lies between points_[segment_] and points_[segment_ + 1]
  float progress_ = 0;        // distance from the start
};

}  // namespace game

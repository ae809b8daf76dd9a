/*
 * Stores roads as an undirected graph and finds shortest routes over it with Dijkstra's algorithm.
 * Callers turn positions into junction indices with NearestNode and pass those to Route.
 */
#include "game/road_graph.h"

#include <algorithm>
#include <limits>
#include <queue>

namespace game {

using engine::Vec3;

// `neighbours` must already have an entry for both junctions; this does not grow it.
void RoadGraph::AddEdge(int a, int b) {
  edges.emplace_back(a, b);
  neighbours[static_cast<size_t>(a)].push_back(b);
  neighbours[static_cast<size_t>(b)].push_back(a);
}

// Height is ignored, and an empty graph gives -1, which Route answers with an empty route.
int RoadGraph::NearestNode(const Vec3& p) const {
  int best = -1;
  float bestDistance = std::numeric_limits<float>::max();
  for (size_t i = 0; i < nodes.size(); ++i) {
    const float d = glm::distance(Vec3(p.x, 0, p.z), Vec3(nodes[i].x, 0, nodes[i].z));
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

std::vector<int> RoadGraph::Route(int from, int to) const {
  const auto n = nodes.size();
  if (from < 0 || to < 0 || static_cast<size_t>(from) >= n || static_cast<size_t>(to) >= n) {
    return {};
  }
  std::vector<float> cost(n, std::numeric_limits<float>::max());
  std::vector<int> previous(n, -1);
  using Entry = std::pair<float, int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
  cost[static_cast<size_t>(from)] = 0;
  open.emplace(0.0f, from);
  while (!open.empty()) {
    const auto [c, node] = open.top();
    open.pop();
    if (node == to) break;
    // A junction is queued again whenever a cheaper way turns up. If it was queued at 12 and then
    // at 9, the entry of 12 is stale and skipped.
    if (c > cost[static_cast<size_t>(node)]) continue;
    for (int next : neighbours[static_cast<size_t>(node)]) {
      const float step =
          glm::distance(nodes[static_cast<size_t>(node)], nodes[static_cast<size_t>(next)]);
      if (c + step < cost[static_cast<size_t>(next)]) {
        cost[static_cast<size_t>(next)] = c + step;
        previous[static_cast<size_t>(next)] = node;
        open.emplace(c + step, next);
      }
    }
  }
  if (from != to && previous[static_cast<size_t>(to)] < 0) return {};
  std::vector<int> route;
  // Walks back from the goal, hence the reversal below; when both ends are equal the route is that
  // one junction.
  for (int at = to; at >= 0; at = previous[static_cast<size_t>(at)]) {
    route.push_back(at);
    if (at == from) break;
  }
  std::reverse(route.begin(), route.end());
  return route;
}

}  // namespace game

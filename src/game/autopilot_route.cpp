#include "game/autopilot_route.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

namespace game {
namespace {

using engine::Vec3;

constexpr float kRightTurnRadius = 4;  // tight round the inner curb
constexpr float kLeftTurnRadius = 7;   // wide across the junction
constexpr float kStraight = 0.7f;      // cosine above which a junction is passed straight
constexpr float kLaneChange = 10;      // metres over which it moves across to its lane

Vec3 Flat(Vec3 v) {
  v.y = 0;
  return v;
}

Vec3 Direction(const Vec3& from, const Vec3& to) {
  const Vec3 d = Flat(to - from);
  const float n = glm::length(d);
  return n > 1e-5f ? d / n : Vec3(0, 0, 1);
}

struct OnEdge {
  int from = -1;
  int to = -1;
  float along = 0;     // metres from `from`
  float distance = 0;  // from the road's centre line
};

// Where `p` lies beside edge a-b, measured from a.
OnEdge Project(const RoadGraph& g, int a, int b, const Vec3& p) {
  const Vec3 pa = Flat(g.nodes[static_cast<size_t>(a)]);
  const Vec3 pb = Flat(g.nodes[static_cast<size_t>(b)]);
  const float length = glm::distance(pa, pb);
  const Vec3 d = Direction(pa, pb);
  const float along = std::clamp(glm::dot(Flat(p) - pa, d), 0.0f, length);
  return {a, b, along, glm::distance(Flat(p), pa + d * along)};
}

// The road a vehicle is on, directed the way it faces. Roads across its heading count as
// farther, so at a junction it takes the one it is lined up with.
std::optional<OnEdge> VehicleEdge(const RoadGraph& g, const Vec3& p, const Vec3& heading,
                                  float reach) {
  std::optional<OnEdge> best;
  float bestScore = std::numeric_limits<float>::max();
  for (const auto& [a, b] : g.edges) {
    OnEdge e = Project(g, a, b, p);
    if (e.distance > reach) continue;
    const Vec3 d = Direction(g.nodes[static_cast<size_t>(a)], g.nodes[static_cast<size_t>(b)]);
    const float alignment = glm::dot(d, Direction(Vec3(0), heading));
    const float score = e.distance + 6 * (1 - std::abs(alignment));
    if (score < bestScore) {
      bestScore = score;
      if (alignment < 0) {
        const float length = glm::distance(Flat(g.nodes[static_cast<size_t>(a)]),
                                           Flat(g.nodes[static_cast<size_t>(b)]));
        e = {b, a, length - e.along, e.distance};
      }
      best = e;
    }
  }
  return best;
}

// The road a stop lies beside, directed so that the stop is on the lane side.
std::optional<OnEdge> StopEdge(const RoadGraph& g, const Vec3& p, float reach) {
  std::optional<OnEdge> best;
  for (const auto& [a, b] : g.edges) {
    const OnEdge e = Project(g, a, b, p);
    if (e.distance <= reach && (!best || e.distance < best->distance)) best = e;
  }
  if (!best) return best;
  const Vec3 pa = g.nodes[static_cast<size_t>(best->from)];
  const Vec3 pb = g.nodes[static_cast<size_t>(best->to)];
  if (glm::dot(Flat(p - pa), LaneSide(Direction(pa, pb))) < 0) {
    *best = {best->to, best->from, glm::distance(Flat(pa), Flat(pb)) - best->along, best->distance};
  }
  return best;
}

// Junctions passed, from the end of `start` to the start of `goal`, by the shortest way that
// never turns back on itself nor takes `avoid`; `start` itself when it already is `goal`. Empty
// when there is none.
std::vector<int> Junctions(const RoadGraph& g, const OnEdge& start, const OnEdge& goal,
                           const std::vector<RoadStep>& avoid) {
  using State = std::pair<int, int>;  // directed edge: from, to
  auto length = [&](int a, int b) {
    return glm::distance(Flat(g.nodes[static_cast<size_t>(a)]),
                         Flat(g.nodes[static_cast<size_t>(b)]));
  };
  const size_t n = g.nodes.size();
  auto key = [n](int a, int b) { return static_cast<size_t>(a) * n + static_cast<size_t>(b); };
  std::vector<float> cost(n * n, std::numeric_limits<float>::max());
  std::vector<int> previous(n * n, -1);  // the `from` of the state before
  using Entry = std::pair<float, State>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
  auto expand = [&](const State& s, float c) {
    const auto& next = g.neighbours[static_cast<size_t>(s.second)];
    for (int w : next) {
      // Back the way it came only at a dead end.
      if (w == s.first && next.size() > 1) continue;
      const bool shut = std::any_of(avoid.begin(), avoid.end(), [&](const RoadStep& a) {
        return a.from == s.second && a.to == w;
      });
      if (shut) continue;
      const float step = c + length(s.second, w);
      if (step < cost[key(s.second, w)]) {
        cost[key(s.second, w)] = step;
        previous[key(s.second, w)] = s.first;
        open.emplace(step, State{s.second, w});
      }
    }
  };
  expand({start.from, start.to}, 0);
  bool found = false;
  while (!open.empty()) {
    const auto [c, s] = open.top();
    open.pop();
    if (c > cost[key(s.first, s.second)]) continue;
    if (s.first == goal.from && s.second == goal.to) {
      found = true;
      break;
    }
    expand(s, c);
  }
  if (!found) return {};
  // Walk back from the goal to the start edge: the junctions are the `from` of each state.
  std::vector<int> junctions;
  State s{goal.from, goal.to};
  for (size_t guard = 0; guard <= n * n; ++guard) {
    junctions.push_back(s.first);
    const int before = previous[key(s.first, s.second)];
    if (before < 0) break;
    if (before == start.from && s.first == start.to) break;
    s = {before, s.first};
  }
  std::reverse(junctions.begin(), junctions.end());
  return junctions;
}

// The way through junction `at` from direction `in` to direction `out`, on the lanes.
void ThroughJunction(std::vector<Vec3>& out, const Vec3& at, const Vec3& in, const Vec3& dir,
                     float lane) {
  const float straightness = glm::dot(in, dir);
  if (straightness > kStraight) {
    out.push_back(Flat(at) + LaneSide(in) * lane);
    return;
  }
  if (straightness < -kStraight) {
    out.push_back(Flat(at));
    return;
  }
  const Vec3 corner = Flat(at) + (LaneSide(in) + LaneSide(dir)) * lane;
  const bool toLaneSide = glm::dot(dir, LaneSide(in)) > 0;
  const float r = toLaneSide ? kRightTurnRadius : kLeftTurnRadius;
  const Vec3 p0 = corner - in * r;
  const Vec3 p2 = corner + dir * r;
  for (float t : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
    const float u = 1 - t;
    out.push_back(p0 * (u * u) + corner * (2 * u * t) + p2 * (t * t));
  }
}

}  // namespace

std::vector<Vec3> PlanRoute(const RoadGraph& roads, float laneOffset, float reach, const Vec3& from,
                            const Vec3& heading, const Vec3& to, const std::vector<RoadStep>& avoid,
                            std::vector<int>* nodes) {
  if (nodes != nullptr) nodes->clear();
  std::vector<Vec3> route{Flat(from)};
  const auto start = VehicleEdge(roads, from, heading, reach);
  const auto goal = StopEdge(roads, to, reach);
  if (!start || !goal) {
    route.push_back(Flat(to));
    return route;
  }
  auto node = [&](int i) { return Flat(roads.nodes[static_cast<size_t>(i)]); };
  const Vec3 startDir = Direction(node(start->from), node(start->to));
  const float startLength = glm::distance(node(start->from), node(start->to));

  // Across to its own lane first, unless the next junction is too near for it.
  if (startLength - start->along > 2 * kLaneChange) {
    route.push_back(node(start->from) + startDir * (start->along + kLaneChange) +
                    LaneSide(startDir) * laneOffset);
  }
  const bool sameRoad = start->from == goal->from && start->to == goal->to;
  if (!(sameRoad && goal->along > start->along + kLaneChange)) {
    auto junctions = Junctions(roads, *start, *goal, avoid);
    if (junctions.empty() && !avoid.empty()) junctions = Junctions(roads, *start, *goal, {});
    if (junctions.empty()) {
      route.push_back(Flat(to));
      return route;
    }
    Vec3 in = startDir;
    for (size_t i = 0; i < junctions.size(); ++i) {
      const int next = i + 1 < junctions.size() ? junctions[i + 1] : goal->to;
      const Vec3 out = Direction(node(junctions[i]), node(next));
      ThroughJunction(route, node(junctions[i]), in, out, laneOffset);
      in = out;
    }
    if (nodes != nullptr) {
      *nodes = junctions;
      nodes->push_back(goal->to);
    }
  }
  route.push_back(Flat(to));
  return route;
}

float RouteLength(const std::vector<Vec3>& points) {
  float total = 0;
  for (size_t i = 1; i < points.size(); ++i) total += glm::distance(points[i - 1], points[i]);
  return total;
}

void RouteTracker::Reset(std::vector<Vec3> points) {
  points_ = std::move(points);
  along_.assign(points_.size(), 0);
  for (size_t i = 1; i < points_.size(); ++i) {
    along_[i] = along_[i - 1] + glm::distance(points_[i - 1], points_[i]);
  }
  segment_ = 0;
  progress_ = 0;
}

float RouteTracker::Update(const Vec3& position) {
  if (empty()) return 0;
  const Vec3 p = Flat(position);
  const size_t first = segment_ > 0 ? segment_ - 1 : 0;
  const size_t last = std::min(segment_ + 4, points_.size() - 1);
  float best = std::numeric_limits<float>::max();
  for (size_t i = first; i < last; ++i) {
    const Vec3 a = points_[i];
    const Vec3 b = points_[i + 1];
    const float length = along_[i + 1] - along_[i];
    const float t =
        length > 1e-5f ? std::clamp(glm::dot(p - a, b - a) / (length * length), 0.0f, 1.0f) : 1;
    const float d = glm::distance(p, a + (b - a) * t);
    if (d < best - 1e-4f) {
      best = d;
      segment_ = i;
      progress_ = along_[i] + t * length;
    }
  }
  return best;
}

Vec3 RouteTracker::PointAhead(float distance) const {
  if (points_.empty()) return Vec3(0);
  const float at = progress_ + distance;
  for (size_t i = segment_; i + 1 < points_.size(); ++i) {
    if (along_[i + 1] >= at) {
      const float length = along_[i + 1] - along_[i];
      const float t = length > 1e-5f ? (at - along_[i]) / length : 1;
      return points_[i] + (points_[i + 1] - points_[i]) * t;
    }
  }
  return points_.back();
}

float RouteTracker::remaining() const {
  return along_.empty() ? 0 : along_.back() - progress_;
}

std::optional<RouteTracker::Turn> RouteTracker::NextTurn(float distance, float minDegrees) const {
  if (empty()) return std::nullopt;
  const Vec3 now = Direction(points_[segment_], points_[segment_ + 1]);
  std::optional<Turn> turn;
  for (size_t i = segment_ + 1; i + 1 < points_.size(); ++i) {
    const float ahead = along_[i] - progress_;
    if (ahead > distance) break;
    const Vec3 d = Direction(points_[i], points_[i + 1]);
    const float degrees = glm::degrees(std::acos(std::clamp(glm::dot(now, d), -1.0f, 1.0f)));
    if (degrees < minDegrees) continue;
    if (!turn) turn = Turn{degrees, std::max(0.0f, ahead)};
    turn->degrees = std::max(turn->degrees, degrees);
  }
  return turn;
}

}  // namespace game

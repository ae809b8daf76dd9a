#include "scenes/city.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>

#include "platform/physics.h"
#include "scenes/meshes_content.h"

namespace scenes {
namespace {

using engine::Vec3;

// Content draws come from their own generator so that the city never shifts the game's draws.
class ContentRandom {
 public:
  explicit ContentRandom(uint64_t seed) : gen_(seed) {}
  float Unit() { return static_cast<float>(static_cast<double>(gen_() >> 11) * 0x1.0p-53); }
  float Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }
  int Range(int lo, int hiExclusive) {
    return lo + static_cast<int>(Unit() * static_cast<float>(hiExclusive - lo) * 0.999999f);
  }

 private:
  std::mt19937_64 gen_;
};

int NodeIndex(const CityParams& p, int i, int j) {
  return j * (p.blocksX + 1) + i;
}

// Yaw in degrees of a direction on the ground, with 0 facing +z.
float YawOf(const Vec3& d) {
  return glm::degrees(std::atan2(d.x, d.z));
}

using engine::Color;

constexpr std::array<Color, 9> kWalls = {{
    {0.72f, 0.36f, 0.27f, 1},  // brick
    {0.84f, 0.76f, 0.6f, 1},   // sandstone
    {0.92f, 0.9f, 0.84f, 1},   // cream render
    {0.6f, 0.62f, 0.64f, 1},   // concrete
    {0.45f, 0.53f, 0.62f, 1},  // slate blue
    {0.8f, 0.5f, 0.32f, 1},    // terracotta
    {0.62f, 0.72f, 0.6f, 1},   // sage
    {0.96f, 0.96f, 0.96f, 1},  // white
    {0.5f, 0.42f, 0.38f, 1},   // dark brick
}};
constexpr std::array<Color, 3> kWindows = {{
    {0.16f, 0.24f, 0.34f, 1},
    {0.22f, 0.3f, 0.32f, 1},
    {0.3f, 0.36f, 0.46f, 1},
}};

Color Shade(Color c, float f) {
  return {std::min(c.r * f, 1.0f), std::min(c.g * f, 1.0f), std::min(c.b * f, 1.0f), c.a};
}

// Colours and trees have a generator of their own, so the layout stays as it is whatever the
// look draws.
void DrawLooks(uint64_t seed, CityLayout& city) {
  ContentRandom random(seed ^ 0x9e3779b97f4a7c15ULL);
  for (auto& b : city.buildings) {
    b.wall = Shade(kWalls[static_cast<size_t>(random.Range(0, static_cast<int>(kWalls.size())))],
                   random.Range(0.9f, 1.08f));
    b.windows = kWindows[static_cast<size_t>(random.Range(0, static_cast<int>(kWindows.size())))];
  }
  // Trees stand in the lawn, clear of its edge and of one another.
  const float lawn = city.params.blockSize / 2 - city.params.sidewalk - 3;
  for (const Vec3& park : city.parks) {
    const int count = random.Range(5, 9);
    std::vector<Vec3> placed;
    for (int tries = 0; tries < 60 && static_cast<int>(placed.size()) < count; ++tries) {
      const Vec3 p = park + Vec3(random.Range(-lawn, lawn), 0, random.Range(-lawn, lawn));
      const bool clear = std::none_of(placed.begin(), placed.end(),
                                      [&p](const Vec3& q) { return glm::distance(p, q) < 7; });
      if (!clear) continue;
      placed.push_back(p);
      city.trees.push_back({p, random.Range(5.0f, 8.5f)});
    }
  }
}

}  // namespace

CityLayout GenerateCity(uint64_t seed, const CityParams& params) {
  CityLayout city;
  city.params = params;
  ContentRandom random(seed);
  const float pitch = params.blockSize + params.roadWidth;
  const float width = pitch * static_cast<float>(params.blocksX);
  const float depth = pitch * static_cast<float>(params.blocksZ);
  city.extent = std::max(width, depth) / 2 + params.roadWidth;
  const Vec3 origin(-width / 2, 0, -depth / 2);

  // Junctions on the grid of road centre lines.
  auto& g = city.roads;
  g.nodes.resize(static_cast<size_t>((params.blocksX + 1) * (params.blocksZ + 1)));
  g.neighbours.resize(g.nodes.size());
  for (int j = 0; j <= params.blocksZ; ++j) {
    for (int i = 0; i <= params.blocksX; ++i) {
      g.nodes[static_cast<size_t>(NodeIndex(params, i, j))] =
          origin + Vec3(pitch * static_cast<float>(i), 0, pitch * static_cast<float>(j));
      if (i > 0) g.AddEdge(NodeIndex(params, i - 1, j), NodeIndex(params, i, j));
      if (j > 0) g.AddEdge(NodeIndex(params, i, j - 1), NodeIndex(params, i, j));
    }
  }

  const float half = params.roadWidth / 2;
  const float lane = city.laneOffset();
  for (int j = 0; j < params.blocksZ; ++j) {
    for (int i = 0; i < params.blocksX; ++i) {
      // The plot inside the curbs of block (i, j).
      const Vec3 lo = g.nodes[static_cast<size_t>(NodeIndex(params, i, j))] + Vec3(half, 0, half);
      const Vec3 hi =
          g.nodes[static_cast<size_t>(NodeIndex(params, i + 1, j + 1))] - Vec3(half, 0, half);
      const Vec3 centre = (lo + hi) * 0.5f;
      const float inner = params.blockSize - 2 * params.sidewalk;

      if (random.Unit() < params.parkChance) {
        city.parks.push_back(centre);
      } else {
        // Two to four buildings split the plot along its longer side.
        const int count = random.Range(2, 5);
        const float slot = inner / static_cast<float>(count);
        const bool alongX = random.Unit() < 0.5f;
        for (int b = 0; b < count; ++b) {
          const float offset = -inner / 2 + slot * (static_cast<float>(b) + 0.5f);
          const float height = random.Range(8.0f, 45.0f);
          const float footprint = slot * random.Range(0.7f, 0.92f);
          const float across = inner * random.Range(0.55f, 0.9f);
          Building building;
          building.center =
              centre + (alongX ? Vec3(offset, height / 2, 0) : Vec3(0, height / 2, offset));
          building.size =
              alongX ? Vec3(footprint, height, across) : Vec3(across, height, footprint);
          city.buildings.push_back(building);
        }
      }

      // A customer waits mid-way along each side of the block, on the sidewalk, facing the road.
      const float curb = params.sidewalk * 0.5f;
      const std::array<std::pair<Vec3, Vec3>, 4> sides = {{
          {Vec3(centre.x, 0, lo.z + curb), Vec3(0, 0, -1)},
          {Vec3(centre.x, 0, hi.z - curb), Vec3(0, 0, 1)},
          {Vec3(lo.x + curb, 0, centre.z), Vec3(-1, 0, 0)},
          {Vec3(hi.x - curb, 0, centre.z), Vec3(1, 0, 0)},
      }};
      for (const auto& [spot, towardsRoad] : sides) {
        city.customerSpawnPoints.push_back({spot, YawOf(towardsRoad)});
      }

      // Traffic drives round the block on the lane nearest to it, so every turn is a right turn.
      // Points every few metres keep the smooth path on the lane; only the corners round off.
      const float in = half - lane;
      const std::array<Vec3, 4> corners = {
          Vec3(lo.x - in, 0, lo.z - in), Vec3(lo.x - in, 0, hi.z + in),
          Vec3(hi.x + in, 0, hi.z + in), Vec3(hi.x + in, 0, lo.z - in)};
      std::vector<Vec3> loop;
      for (size_t c = 0; c < corners.size(); ++c) {
        const Vec3 a = corners[c];
        const Vec3 b = corners[(c + 1) % corners.size()];
        const int pieces = std::max(1, static_cast<int>(glm::distance(a, b) / 10));
        for (int k = 0; k < pieces; ++k) {
          loop.push_back(a + (b - a) * (static_cast<float>(k) / static_cast<float>(pieces)));
        }
      }
      city.trafficLoops.push_back(std::move(loop));
    }
  }

  // Vehicles start mid-segment on the right-hand lane, facing along the road.
  for (const auto& [a, b] : g.edges) {
    const Vec3 from = g.nodes[static_cast<size_t>(a)];
    const Vec3 to = g.nodes[static_cast<size_t>(b)];
    const Vec3 dir = glm::normalize(to - from);
    const Vec3 right(dir.z, 0, -dir.x);
    // A quarter of the way along: the middle of a side is where a customer's zone lies.
    city.vehicleSpawnPoints.push_back({from + (to - from) * 0.25f + right * lane, YawOf(dir)});
  }
  DrawLooks(seed, city);
  return city;
}

void BuildCity(engine::World& world, const CityLayout& city, engine::GameObject& parent) {
  auto box = [&](const std::string& name, Vec3 centre, Vec3 size) -> engine::GameObject& {
    auto& o = world.CreateObject(name, &parent);
    o.transform().localPosition = centre;
    o.AddComponent<engine::BoxCollider>().size = size;
    return o;
  };
  // Wide enough for the practice area beside the city.
  const Vec3 groundSize(city.extent * 2 + 800, 1, city.extent * 2 + 800);
  DressGround(box("Ground", Vec3(0, -0.5f, 0), groundSize), groundSize, city.extent);
  const auto& p = city.params;
  // Each plot is a slab a curb's height above the road; roads are the ground between them.
  const float plot = p.blockSize;
  int index = 0;
  for (int j = 0; j < p.blocksZ; ++j) {
    for (int i = 0; i < p.blocksX; ++i) {
      const Vec3 a = city.roads.nodes[static_cast<size_t>(NodeIndex(p, i, j))];
      const Vec3 c = city.roads.nodes[static_cast<size_t>(NodeIndex(p, i + 1, j + 1))];
      const Vec3 centre = (a + c) * 0.5f;
      auto& block = box("Block" + std::to_string(index++), centre + Vec3(0, 0.075f, 0),
                        Vec3(plot, 0.15f, plot));
      auto inBlock = [&centre, &plot](const Vec3& q) {
        return std::abs(q.x - centre.x) < plot / 2 && std::abs(q.z - centre.z) < plot / 2;
      };
      const bool park = std::any_of(city.parks.begin(), city.parks.end(), inBlock);
      std::vector<Tree> trees;
      for (const auto& t : city.trees) {
        if (inBlock(t.position)) trees.push_back(t);
      }
      DressBlock(block, plot, p.sidewalk, park, trees);
    }
  }
  for (size_t i = 0; i < city.buildings.size(); ++i) {
    DressBuilding(
        box("Building" + std::to_string(i), city.buildings[i].center, city.buildings[i].size),
        city.buildings[i]);
  }
  AddRoadMarkings(world, parent, city);
}

}  // namespace scenes

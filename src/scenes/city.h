#pragma once
// The city the game is played in, generated from a seed: a grid of blocks with two-lane roads,
// sidewalks, buildings and parks, the road graph drivers plan on, the spawn points at curbs and
// on lanes, and closed traffic loops along the lanes.
#include <cstdint>
#include <vector>

#include "game/road_graph.h"
#include "platform/engine.h"

namespace scenes {

struct CityParams {
  int blocksX = 5;
  int blocksZ = 5;
  float blockSize = 60;  // building plot between two roads, metres
  float roadWidth = 10;  // two lanes, curb to curb
  float sidewalk = 3;
  float parkChance = 0.2f;
};

struct Pose {
  engine::Vec3 position{0.0f};
  float yawDegrees = 0;  // 0 faces +z
};

struct Building {
  engine::Vec3 center{0.0f};
  engine::Vec3 size{0.0f};
  engine::Color wall{};
  engine::Color windows{};
};

struct Tree {
  engine::Vec3 position{0.0f};  // at the foot of the trunk
  float height = 0;
};

using RoadGraph = game::RoadGraph;

struct CityLayout {
  CityParams params;
  RoadGraph roads;
  std::vector<Building> buildings;
  std::vector<engine::Vec3> parks;                      // centres of blocks left green
  std::vector<Tree> trees;                              // in the parks
  std::vector<Pose> customerSpawnPoints;                // on sidewalks, facing the road
  std::vector<Pose> vehicleSpawnPoints;                 // on the right-hand lane, facing along it
  std::vector<std::vector<engine::Vec3>> trafficLoops;  // closed, along right-hand lanes
  float extent = 0;                                     // half the city's width
  float laneOffset() const { return params.roadWidth / 4; }
};

// The same seed gives the same city on every platform.
CityLayout GenerateCity(uint64_t seed, const CityParams& params = {});

// Makes the city's static objects (ground, roads, sidewalks, buildings, parks) under `parent`,
// each dressed in its meshes.
void BuildCity(engine::World& world, const CityLayout& city, engine::GameObject& parent);

}  // namespace scenes

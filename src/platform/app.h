#pragma once
// Application services: where saved data lives.
#include <filesystem>
#include <string>

namespace engine {

// The platform's per-user data folder for this game (created if missing); empty on failure.
std::filesystem::path DefaultDataFolder();

// Where the game's sounds, fonts and images are: $CURBSIDE_ASSETS when set, else the
// assets folder the build was made from.
std::filesystem::path AssetFolder();

}  // namespace engine

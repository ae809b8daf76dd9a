#pragma once
// Application services: where saved data lives.
#include <filesystem>
#include <string>

namespace engine {

// The platform's per-user data folder for this game (created if missing); empty on failure.
std::filesystem::path DefaultDataFolder();

}  // namespace engine

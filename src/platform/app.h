#pragma once
// Application services: who the application is, where saved data lives, and handing web and
// store addresses to the system.
#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

class World;

// The platform's per-user data folder for this game (created if missing); empty on failure.
std::filesystem::path DefaultDataFolder();

// Where the game's sounds, fonts and images are: $CURBSIDE_ASSETS when set, else the
// assets folder the build was made from.
std::filesystem::path AssetFolder();

// The identifier the store knows this application by (its package name): the world's
// "app_id" setting, which a packaged build sets from its manifest.
std::string ApplicationId(World& world);

// Why OpenAddress would refuse the address, or null when it would take it.
const char* AddressRefusal(std::string_view address);

// Opens an http://, https:// or market:// address in the system's browser or store (scheme
// case-insensitive, something after it, no spaces or control characters), with one log line
// "opening ADDRESS". Anything else gets one error-log line and opens nothing. A headless world
// records the address in AppState::openedAddresses instead. Returns whether it was taken.
bool OpenAddress(World& world, std::string_view address);

}  // namespace engine

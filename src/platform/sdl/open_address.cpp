#include <SDL.h>

#include <array>
#include <cstddef>
#include <string>

#include "platform/app.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"

namespace engine {
namespace {

// The store's own scheme is the one non-web address the game hands out (the rating page).
constexpr std::array<std::string_view, 3> kSchemes{"http://", "https://", "market://"};

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Spaces and control characters have no place in an address and could split it.
bool HasForbiddenByte(std::string_view text) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7f) return true;
  }
  return false;
}

}  // namespace

const char* AddressRefusal(std::string_view address) {
  if (address.empty()) return "empty address";
  if (HasForbiddenByte(address)) return "space or control character in address";
  for (const auto scheme : kSchemes) {
    if (StartsWithNoCase(address, scheme)) {
      return address.size() > scheme.size() ? nullptr : "nothing after the scheme";
    }
  }
  return "scheme not allowed";
}

const char* DownloadRefusal(std::string_view address) {
  if (const char* why = AddressRefusal(address)) return why;
  if (!StartsWithNoCase(address, "http://") && !StartsWithNoCase(address, "https://")) {
    return "only http:// and https:// addresses are fetched";
  }
  return nullptr;
}

std::string ApplicationId(World& world) {
  return world.settings().Get("app_id");
}

bool OpenAddress(World& world, std::string_view address) {
  if (const char* why = AddressRefusal(address)) {
    Log::Error("App", std::string("not opening \"") + Printable(address, 80) + "\": " + why);
    return false;
  }
  // One line per address, so a headless run or a support log shows what a button opened.
  Log::Info("App", "opening " + std::string(address));
  AppState& app = world.app();
  if (app.headless) {
    app.openedAddresses.emplace_back(address);
    return true;
  }
  // Handed over as one argument: SDL passes it to the system opener without a shell.
  const std::string owned(address);
  if (SDL_OpenURL(owned.c_str()) != 0) {
    Log::Error("App", "could not open " + owned + ": " + SDL_GetError());
    return false;
  }
  return true;
}

}  // namespace engine

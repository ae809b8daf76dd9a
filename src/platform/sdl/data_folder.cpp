#include <SDL.h>

#include "platform/app.h"
#include "platform/engine/log.h"

namespace engine {

std::filesystem::path DefaultDataFolder() {
  // SDL needs no initialisation for this; it creates the folder as well.
  char* path = SDL_GetPrefPath("Curbside", "Curbside");
  if (path == nullptr) {
    Log::Error("App", std::string("no data folder: ") + SDL_GetError());
    return {};
  }
  std::filesystem::path out(path);
  SDL_free(path);
  return out;
}

}  // namespace engine

#include "platform/sdl/executable_folder.h"

#include <SDL.h>

namespace engine {

std::filesystem::path ExecutableFolder() {
  // SDL needs no initialisation for this.
  char* path = SDL_GetBasePath();
  if (path == nullptr) return {};
  std::filesystem::path out(path);
  SDL_free(path);
  return out;
}

}  // namespace engine

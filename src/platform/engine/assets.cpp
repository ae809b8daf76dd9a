/*
 * Locates the assets: a non-empty CURBSIDE_ASSETS variable overrides the compiled-in folder.
 */
#include <cstdlib>

#include "platform/app.h"

namespace engine {

std::filesystem::path AssetFolder() {
  if (const char* env = std::getenv("CURBSIDE_ASSETS"); env != nullptr && *env != '\0') {
    return env;
  }
  return CURBSIDE_ASSET_DIR;
}

}  // namespace engine

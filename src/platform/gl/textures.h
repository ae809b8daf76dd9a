#pragma once
// Textures of the assets folder, loaded once each, and the soft disc of ground shadows.
#include <GLES3/gl3.h>

#include <string>
#include <unordered_map>

namespace engine::gl {

class TextureCache {
 public:
  TextureCache() = default;
  ~TextureCache();
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;

  // The texture of a PNG under the assets folder, loaded on first use. 0 when it cannot be
  // loaded: that is logged once and the mesh draws in its plain colour.
  GLuint Get(const std::string& file);
  // White, with alpha falling off from the centre to nothing at the rim.
  GLuint ShadowDisc();

 private:
  std::unordered_map<std::string, GLuint> textures_;
  GLuint shadowDisc_ = 0;
};

}  // namespace engine::gl

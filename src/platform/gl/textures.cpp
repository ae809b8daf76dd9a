/*
 * Makes the renderer's textures and keeps their ids until the cache is destroyed. Get looks a name
 * up first and otherwise decodes the PNG, uploads it and stores the result; ShadowDisc computes
 * its pixels on the first call and returns the same id afterwards. Both leave a newly made texture
 * bound to GL_TEXTURE_2D, and like the destructor they need the GL context current.
 */
#include "platform/gl/textures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/app.h"
#include "platform/engine/log.h"
#include "platform/gl/png_file.h"

namespace engine::gl {
namespace {

// A power of two, so that halving reaches exactly 1: 64, 32, 16, 8, 4, 2, 1 makes seven levels.
constexpr int kDiscSize = 64;

GLuint Upload(int width, int height, const uint8_t* rgba, GLint wrap) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  return id;
}

}  // namespace

TextureCache::~TextureCache() {
  for (const auto& [file, id] : textures_) {
    if (id != 0) glDeleteTextures(1, &id);
  }
  if (shadowDisc_ != 0) glDeleteTextures(1, &shadowDisc_);
}

GLuint TextureCache::Get(const std::string& file) {
  if (auto it = textures_.find(file); it != textures_.end()) return it->second;
  std::string error;
  const auto image = ReadPng(AssetFolder() / file, error);
  GLuint id = 0;
  if (image) {
    id = Upload(image->width, image->height, image->pixels.data(), GL_REPEAT);
  } else {
    Log::Error("Renderer", "texture " + file + " not loaded (" + error + "): plain colour");
  }
  // A failure is stored too, as 0, so a bad file is neither read nor logged again.
  textures_.emplace(file, id);
  return id;
}

GLuint TextureCache::ShadowDisc() {
  if (shadowDisc_ != 0) return shadowDisc_;
  std::vector<uint8_t> pixels(static_cast<size_t>(kDiscSize * kDiscSize * 4), 255);
  for (int y = 0; y < kDiscSize; ++y) {
    for (int x = 0; x < kDiscSize; ++x) {
      // Measured at the pixel's centre, on a scale of -1 to 1: x = 0 gives -0.984 and x = 63 gives
      // 0.984, so the disc is symmetric.
      const float dx = (static_cast<float>(x) + 0.5f) / kDiscSize * 2 - 1;
      const float dy = (static_cast<float>(y) + 0.5f) / kDiscSize * 2 - 1;
      const float r = std::sqrt(dx * dx + dy * dy);
      // Solid in the middle, fading out over the outer half.
      const float t = std::clamp((1 - r) * 2, 0.0f, 1.0f);
      // Smoothstep eases both ends of the fade: r = 0.75 gives t = 0.5 and alpha 127.5, rounded to
      // 128.
      pixels[static_cast<size_t>((y * kDiscSize + x) * 4 + 3)] =
          static_cast<uint8_t>(std::lround(255 * t * t * (3 - 2 * t)));
    }
  }
  // The smaller levels are averaged here: glGenerateMipmap would cost a software driver a
  // pipeline of its own, compiled in the middle of a frame.
  glGenTextures(1, &shadowDisc_);
  glBindTexture(GL_TEXTURE_2D, shadowDisc_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // The chain must go down to 1 x 1, or the mipmapped filter set below would make the texture
  // incomplete.
  for (int level = 0, side = kDiscSize;; ++level) {
    glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels.data());
    if (side == 1) break;
    const int half = side / 2;
    std::vector<uint8_t> next(static_cast<size_t>(half * half * 4));
    for (int y = 0; y < half; ++y) {
      for (int x = 0; x < half; ++x) {
        for (int c = 0; c < 4; ++c) {
          const auto at = [&](int px, int py) {
            return static_cast<int>(pixels[static_cast<size_t>((py * side + px) * 4 + c)]);
          };
          const int sum = at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) +
                          at(2 * x + 1, 2 * y + 1);
          // Adding 2 rounds to nearest: alphas 255, 255, 0 and 0 sum to 510 and give 128.
          next[static_cast<size_t>((y * half + x) * 4 + c)] = static_cast<uint8_t>((sum + 2) / 4);
        }
      }
    }
    pixels = std::move(next);
    side = half;
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return shadowDisc_;
}

}  // namespace engine::gl

#pragma once
// Pictures that come from outside the game (advert creatives, other games' icons): decoded
// from PNG bytes within limits, so a hostile or broken file costs a message, never the game.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct ImageLimits {
  uint32_t maxWidth = 4096;
  uint32_t maxHeight = 4096;
  size_t maxDecodedBytes = size_t{32} << 20;  // RGBA, 4 bytes a pixel
};

struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // top row first
};

// Any PNG within `limits`, as 8-bit RGBA. Nullopt with the reason in `error` otherwise: not a
// PNG, truncated, too wide or tall, or too large once decoded.
std::optional<DecodedImage> DecodePng(std::string_view bytes, std::string& error,
                                      const ImageLimits& limits = {});

}  // namespace engine

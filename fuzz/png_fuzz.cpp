// Pictures from outside the game: advert creatives and other games' icons.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/app.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Limits small enough that a hostile size is refused quickly, as large as real icons.
  engine::ImageLimits limits;
  limits.maxWidth = 1024;
  limits.maxHeight = 1024;
  limits.maxDecodedBytes = size_t{4} << 20;
  std::string error;
  const auto image =
      engine::DecodePng(std::string_view(reinterpret_cast<const char*>(data), size), error, limits);
  if (image) {
    const auto pixels = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
    if (image->width <= 0 || image->height <= 0 || image->rgba.size() != pixels * 4 ||
        !error.empty()) {
      __builtin_trap();
    }
  } else if (error.empty()) {
    __builtin_trap();
  }
  return 0;
}

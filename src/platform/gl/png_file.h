#pragma once
// PNG files to and from RGBA pixels, top row first.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace engine::gl {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4 bytes
};

// Any PNG, converted to 8-bit RGBA. Nullopt with the reason in `error` when it cannot be read.
std::optional<RgbaImage> ReadPng(const std::filesystem::path& file, std::string& error);

// False with the reason in `error` when the file cannot be written.
bool WritePng(const std::filesystem::path& file, const RgbaImage& image, std::string& error);

}  // namespace engine::gl

/*
 * Encodes small PNGs, damages or oversizes some of them, and checks that DecodePng returns the
 * right pixels or an error naming the reason.
 */
#include "platform/app.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/gl/png_file.h"

namespace {

// Goes through a temporary file because WritePng takes a path. Later calls overwrite the same
// file, so the bytes are read back in full before returning.
std::string PngBytes(int width, int height) {
  engine::gl::RgbaImage image{width, height, {}};
  image.pixels.assign(static_cast<size_t>(width) * height * 4, 200);
  const auto file = std::filesystem::path(testing::TempDir()) / "image_decode_test.png";
  std::string error;
  // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void.
  EXPECT_TRUE(engine::gl::WritePng(file, image, error)) << error;
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ImageDecode, OutsidePicturesDecodeWithinTheirLimitsOrSayWhyNot) {
  const std::string small = PngBytes(32, 8);
  struct Case {
    const char* name;
    std::string bytes;
    engine::ImageLimits limits;
    const char* errorHas;  // empty: decodes
  };
  engine::ImageLimits tight;
  // One byte less than the 1024 that 32 x 8 RGBA pixels need, so the small picture just fails.
  tight.maxDecodedBytes = 32 * 8 * 4 - 1;
  const Case cases[] = {
      {"a small PNG", small, {}, ""},
      {"truncated", small.substr(0, small.size() / 2), {}, "not a readable PNG"},
      {"not a PNG", "GIF89a and then some bytes", {}, "not a readable PNG"},
      {"empty", "", {}, "not a readable PNG"},
      {"wider than the cap", PngBytes(4097, 1), {}, "larger than 4096 x 4096"},
      {"too large decoded", small, tight, "too large to decode"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    auto image = engine::DecodePng(c.bytes, error, c.limits);
    if (*c.errorHas == '\0') {
      // Fatal, because the checks below read through `image`.
      ASSERT_TRUE(image) << error;
      EXPECT_EQ(image->width, 32);
      EXPECT_EQ(image->height, 8);
      EXPECT_EQ(image->rgba.size(), 32u * 8 * 4);
      EXPECT_EQ(image->rgba[0], 200);
    } else {
      EXPECT_FALSE(image);
      EXPECT_NE(error.find(c.errorHas), std::string::npos) << error;
    }
  }
}

}  // namespace

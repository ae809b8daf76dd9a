/*
 * Decodes PNG files and bytes into 8-bit RGBA pixels and encodes such pixels into a file, all
 * through libspng. Each function runs its spng calls as a chain on rc: the first failure skips the
 * calls after it and leads to a return that fills `error`. The readers then give nullopt and the
 * writer false; on success `error` is left as it was.
 */
#include "platform/gl/png_file.h"

#include "platform/app.h"

#include <spng.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

namespace engine::gl {
namespace {

struct ContextDeleter {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

// Textures larger than this are a mistake in the assets, not something to allocate for.
constexpr uint32_t kMaxSide = 8192;

}  // namespace

std::optional<RgbaImage> ReadPng(const std::filesystem::path& file, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot open " + file.string();
    return std::nullopt;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  Context ctx(spng_ctx_new(0));
  if (!ctx) {
    error = "out of memory";
    return std::nullopt;
  }
  // Set before the header is read, so an oversized picture fails there and never reaches the
  // resize. At the limit the pixels take 8192 * 8192 * 4 bytes, 256 MiB.
  spng_set_image_limits(ctx.get(), kMaxSide, kMaxSide);
  // The context reads straight from this memory, so `bytes` has to outlive it; being declared
  // first, it is destroyed last.
  int rc = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size());
  spng_ihdr header{};
  if (rc == 0) rc = spng_get_ihdr(ctx.get(), &header);
  size_t size = 0;
  if (rc == 0) rc = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size);
  RgbaImage image;
  if (rc == 0) {
    image.width = static_cast<int>(header.width);
    image.height = static_cast<int>(header.height);
    image.pixels.resize(size);
    // SPNG_DECODE_TRNS turns a tRNS chunk into alpha; without it those pixels would come out
    // opaque.
    rc = spng_decode_image(ctx.get(), image.pixels.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
  }
  if (rc != 0) {
    error = file.string() + ": " + spng_strerror(rc);
    return std::nullopt;
  }
  return image;
}

}  // namespace engine::gl

namespace engine {

std::optional<DecodedImage> DecodePng(std::string_view bytes, std::string& error,
                                      const ImageLimits& limits) {
  gl::Context ctx(spng_ctx_new(0));
  if (!ctx) {
    error = "out of memory";
    return std::nullopt;
  }
  spng_set_image_limits(ctx.get(), limits.maxWidth, limits.maxHeight);
  // Chunks beyond the picture (text, profiles) cannot make a small file cost much memory.
  spng_set_chunk_limits(ctx.get(), 1u << 20, 4u << 20);
  int rc = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size());
  spng_ihdr header{};
  if (rc == 0) rc = spng_get_ihdr(ctx.get(), &header);
  if (rc == SPNG_EWIDTH || rc == SPNG_EHEIGHT || rc == SPNG_EUSER_WIDTH ||
      rc == SPNG_EUSER_HEIGHT) {
    error = "the picture is larger than " + std::to_string(limits.maxWidth) + " x " +
            std::to_string(limits.maxHeight);
    return std::nullopt;
  }
  size_t size = 0;
  if (rc == 0) rc = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size);
  // Both sides can be within their limits while the whole is too big: 4000 x 3000 needs 48,000,000
  // bytes. The check comes before the resize, so that memory is never asked for.
  if (rc == 0 && size > limits.maxDecodedBytes) {
    error = "the picture is " + std::to_string(header.width) + " x " +
            std::to_string(header.height) + ", too large to decode";
    return std::nullopt;
  }
  DecodedImage image;
  if (rc == 0) {
    image.width = static_cast<int>(header.width);
    image.height = static_cast<int>(header.height);
    image.rgba.resize(size);
    rc = spng_decode_image(ctx.get(), image.rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
  }
  if (rc != 0) {
    error = std::string("not a readable PNG (") + spng_strerror(rc) + ")";
    return std::nullopt;
  }
  return image;
}

}  // namespace engine

namespace engine::gl {

bool WritePng(const std::filesystem::path& file, const RgbaImage& image, std::string& error) {
  // Four bytes a pixel: a 640 x 480 picture must come with exactly 1,228,800 bytes, or it is
  // refused.
  const size_t expected = static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4;
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() != expected) {
    error = "no picture to write";
    return false;
  }
  Context ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) {
    error = "out of memory";
    return false;
  }
  // Keeps the output in memory for spng_get_png_buffer, so it has to be set before encoding.
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr header{};
  header.width = static_cast<uint32_t>(image.width);
  header.height = static_cast<uint32_t>(image.height);
  header.bit_depth = 8;
  header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  int rc = spng_set_ihdr(ctx.get(), &header);
  if (rc == 0) {
    rc = spng_encode_image(ctx.get(), image.pixels.data(), image.pixels.size(), SPNG_FMT_PNG,
                           SPNG_ENCODE_FINALIZE);
  }
  size_t length = 0;
  // The encoded buffer passes to the caller, who must free() it, so it gets an owner apart from
  // the context.
  std::unique_ptr<void, decltype(&std::free)> encoded(nullptr, &std::free);
  if (rc == 0) encoded.reset(spng_get_png_buffer(ctx.get(), &length, &rc));
  if (rc != 0 || !encoded) {
    error = std::string("cannot encode the picture: ") + spng_strerror(rc);
    return false;
  }
  // Opened only once encoding has worked, so a failed encode leaves an existing file as it was.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(encoded.get()), static_cast<std::streamsize>(length));
  // Closing flushes what is still buffered, and a write error may show up only then, so the stream
  // is tested afterwards.
  out.close();
  if (!out) {
    error = "cannot write " + file.string();
    return false;
  }
  return true;
}

}  // namespace engine::gl

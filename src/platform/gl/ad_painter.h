#pragma once
// Draws what the ad networks have on screen over the canvas: each layer's picture scaled into
// its rect, everything under a full-screen layer dimmed, and the layer's button. A picture goes
// to a texture when first drawn and again only when its revision changes, so a video can give
// a new frame every frame and a still picture is uploaded once.
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/ads.h"
#include "platform/gl/font_atlas.h"
#include "platform/render.h"

namespace engine::gl {

class AdPainter {
 public:
  AdPainter();
  ~AdPainter();  // needs the context Init had current, as it frees GL objects
  AdPainter(const AdPainter&) = delete;
  AdPainter& operator=(const AdPainter&) = delete;

  // Needs a current OpenGL ES 3.0 context. False, with one log line, when the font cannot be
  // loaded (buttons then draw without their label), or when there is no context (nothing is
  // drawn after).
  bool Init(const std::filesystem::path& fontFile);
  // The same with a font atlas other painters on the context may share; false also when it
  // holds no font.
  bool Init(std::shared_ptr<FontAtlas> fonts);
  // Draws `layers`, bottom first, into the current framebuffer of `width` x `height` pixels
  // (the canvas scaled as CanvasFit says), adding its draw calls and triangles to `stats`.
  // Textures of pictures not drawn this frame are let go.
  void Draw(const std::vector<AdLayer>& layers, int width, int height, RenderStats& stats);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace engine::gl

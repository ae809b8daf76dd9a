#pragma once
// Draws the canvas of a world (text, images, buttons, sliders) over the 3D view with Dear
// ImGui's draw lists, scaled to the window as CanvasFit says.
#include <filesystem>
#include <memory>

#include "platform/engine.h"
#include "platform/gl/font_atlas.h"
#include "platform/render.h"

namespace engine::gl {

class UiPainter {
 public:
  UiPainter();
  ~UiPainter();  // needs the context Init had current, as it frees GL objects
  UiPainter(const UiPainter&) = delete;
  UiPainter& operator=(const UiPainter&) = delete;

  // Needs a current OpenGL ES 3.0 context. False, with one log line, when the font cannot be
  // loaded; the canvas then draws without text. Also false, drawing nothing after, when
  // there is no current context.
  bool Init(const std::filesystem::path& fontFile);
  // The same with a font atlas other painters on the context may share; false also when it
  // holds no font.
  bool Init(std::shared_ptr<FontAtlas> fonts);
  // Draws every live widget of `world` in draw order into the current framebuffer of
  // `width` x `height` pixels, adding its draw calls and triangles to `stats`. The size is
  // the one the world lays out for (world.app().screenWidth x screenHeight). Leaves no GL
  // error behind: the drawing back-end asks for some desktop-only state an ES context
  // refuses, so look for the 3D view's errors before calling it.
  void Draw(World& world, int width, int height, RenderStats& stats);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace engine::gl

#pragma once
// The OpenGL ES 3.0 renderer: the main camera's view of the world's meshes, instanced by shape
// and material, then the canvas over it.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/render.h"

namespace engine::gl {

class GlRenderer final : public Renderer {
 public:
  GlRenderer();
  ~GlRenderer() override;
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  // Needs the window's context current, and must go before it. False, logged, when the
  // shaders do not build; the renderer then draws nothing.
  bool Init();

  void Render(World& world) override;
  const RenderStats& lastFrame() const override;
  // Reads the window's framebuffer, so call it before the window presents. Always opaque.
  bool ReadPixels(int& width, int& height, std::vector<uint8_t>& rgba) override;

  // Every pipeline a frame can draw with (each target, pass and kind of texture) is drawn once
  // into a corner of its framebuffer before a frame needs it, so the driver does not stop a
  // frame to compile one: a step at the start of each frame without a 3D view, and all that
  // is left at the start of the first frame with one. True once that is done.
  bool warm() const;
  // Pipelines a frame drew with that the warm-up had not: each cost the driver a compile in
  // the middle of that frame.
  int coldPipelines() const;

  // Pixels of the 3D view in the last frame: the window's size times the render scale.
  int viewWidth() const;
  int viewHeight() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace engine::gl

#pragma once
// The framebuffer the 3D view is drawn into when it is scaled or multisampled, and the copy of
// it over the window.
#include <GLES3/gl3.h>

#include "platform/gl/shaders.h"

namespace engine::gl {

class ViewTarget {
 public:
  ViewTarget() = default;
  ~ViewTarget();
  ViewTarget(const ViewTarget&) = delete;
  ViewTarget& operator=(const ViewTarget&) = delete;

  // Needs a current context; false when the copy program does not build.
  bool Init();
  // Binds a framebuffer of width x height with `samples` per pixel (up to what the driver
  // allows), remade when those change. False, logged once, when it cannot be made.
  bool Bind(int width, int height, int samples);
  // Resolves the samples and stretches the view over the window's framebuffer.
  void Present(int windowWidth, int windowHeight);

 private:
  void Release();
  // The one-sample texture the view is drawn or resolved into, and its framebuffer.
  GLenum MakeResolveTarget();

  CopyProgram copy_;
  GLuint emptyVao_ = 0;
  GLint maxSamples_ = 1;
  GLenum colorFormat_ = GL_RGBA8;
  int width_ = 0, height_ = 0, samples_ = 0;
  bool failed_ = false;
  GLuint drawFbo_ = 0, colorBuffer_ = 0, depthBuffer_ = 0;
  GLuint resolveFbo_ = 0, texture_ = 0;  // the drawn view, resolved to one sample
};

}  // namespace engine::gl

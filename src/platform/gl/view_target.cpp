#include "platform/gl/view_target.h"

#include <algorithm>
#include <string>

#include "platform/engine/log.h"

namespace engine::gl {
namespace {

GLuint MakeColorTexture(int width, int height) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width, height);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return id;
}

GLuint MakeRenderbuffer(GLenum format, int width, int height, int samples) {
  GLuint id = 0;
  glGenRenderbuffers(1, &id);
  glBindRenderbuffer(GL_RENDERBUFFER, id);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
  return id;
}

}  // namespace

ViewTarget::~ViewTarget() {
  Release();
  if (emptyVao_ != 0) glDeleteVertexArrays(1, &emptyVao_);
}

bool ViewTarget::Init() {
  if (!copy_.Build()) return false;
  glGenVertexArrays(1, &emptyVao_);
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples_);
  maxSamples_ = std::max(maxSamples_, 1);
  return true;
}

bool ViewTarget::Bind(int width, int height, int samples) {
  samples = std::clamp(samples, 1, maxSamples_);
  if (width != width_ || height != height_ || samples != samples_) {
    Release();
    width_ = width;
    height_ = height;
    samples_ = samples;
    texture_ = MakeColorTexture(width, height);
    glGenFramebuffers(1, &resolveFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // One sample draws straight into the texture; more draw into renderbuffers resolved later.
    if (samples > 1) {
      colorBuffer_ = MakeRenderbuffer(GL_RGBA8, width, height, samples);
      glGenFramebuffers(1, &drawFbo_);
      glBindFramebuffer(GL_FRAMEBUFFER, drawFbo_);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                colorBuffer_);
    }
    depthBuffer_ = MakeRenderbuffer(GL_DEPTH_COMPONENT24, width, height, samples > 1 ? samples : 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
    if (status == GL_FRAMEBUFFER_COMPLETE) status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    failed_ = status != GL_FRAMEBUFFER_COMPLETE;
    if (failed_) {
      Log::Error("Renderer", "no framebuffer of " + std::to_string(width) + " x " +
                                 std::to_string(height) + " with " + std::to_string(samples) +
                                 " samples: drawing straight to the window");
      Release();
      width_ = width;
      height_ = height;
      samples_ = samples;
      failed_ = true;
    }
  }
  if (failed_) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, samples_ > 1 ? drawFbo_ : resolveFbo_);
  return true;
}

void ViewTarget::Present(int windowWidth, int windowHeight) {
  if (samples_ > 1) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, drawFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo_);
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
  }
  // Depth need not survive the frame: saying so spares tiled GPUs writing it back.
  const GLenum depth = GL_DEPTH_ATTACHMENT;
  glBindFramebuffer(GL_FRAMEBUFFER, samples_ > 1 ? drawFbo_ : resolveFbo_);
  glInvalidateFramebuffer(GL_FRAMEBUFFER, 1, &depth);

  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, windowWidth, windowHeight);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glUseProgram(copy_.program.id());
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glUniform1i(copy_.source, 0);
  glBindVertexArray(emptyVao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

void ViewTarget::Release() {
  if (texture_ == 0) return;
  glDeleteFramebuffers(1, &drawFbo_);
  glDeleteFramebuffers(1, &resolveFbo_);
  glDeleteRenderbuffers(1, &colorBuffer_);
  glDeleteRenderbuffers(1, &depthBuffer_);
  glDeleteTextures(1, &texture_);
  drawFbo_ = resolveFbo_ = colorBuffer_ = depthBuffer_ = texture_ = 0;
  width_ = height_ = samples_ = 0;
  failed_ = false;
}

}  // namespace engine::gl

/*
 * Gives the 3D view an offscreen framebuffer with its own size and sample count, then puts the
 * finished picture on the window. Init runs once with a context; after that each frame goes Bind,
 * the caller's drawing, Present. Present relies on the size, samples and framebuffers left by a
 * Bind that returned true. Storage is kept between frames and replaced only when the clamped
 * request changes.
 */
#include "platform/gl/view_target.h"

#include <algorithm>
#include <string>

#include "platform/engine/log.h"

namespace engine::gl {
namespace {

GLuint MakeColorTexture(GLenum format, int width, int height) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexStorage2D(GL_TEXTURE_2D, 1, format, width, height);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return id;
}

// Zero samples gives plain storage, which Bind needs for the depth that goes with the one-sample
// texture.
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
  // Keeps the range of the clamp in Bind valid, whose lower bound is 1.
  maxSamples_ = std::max(maxSamples_, 1);
  // A multisample resolve must write the format it reads, so the view is kept in the window's.
  GLint alpha = 8;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK,
                                        GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, &alpha);
  colorFormat_ = alpha > 0 ? GL_RGBA8 : GL_RGB8;
  return true;
}

bool ViewTarget::Bind(int width, int height, int samples) {
  // Clamped before the comparison: with a limit of 4, a request for 16 becomes 4 and matches the
  // stored 4, so nothing is remade each frame.
  samples = std::clamp(samples, 1, maxSamples_);
  if (width != width_ || height != height_ || samples != samples_) {
    Release();
    width_ = width;
    height_ = height;
    samples_ = samples;
    GLenum status = GL_FRAMEBUFFER_COMPLETE;
    // One sample draws straight into the texture; more draw into renderbuffers, resolved
    // straight onto the window when the view covers it pixel for pixel, else into the texture.
    if (samples > 1) {
      colorBuffer_ = MakeRenderbuffer(colorFormat_, width, height, samples);
      glGenFramebuffers(1, &drawFbo_);
      glBindFramebuffer(GL_FRAMEBUFFER, drawFbo_);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                colorBuffer_);
    } else {
      status = MakeResolveTarget();
    }
    // Attaches to whichever framebuffer the branch above left bound. Its sample count must match
    // the colour attachment's, or the framebuffer is incomplete.
    depthBuffer_ = MakeRenderbuffer(GL_DEPTH_COMPONENT24, width, height, samples > 1 ? samples : 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
    if (status == GL_FRAMEBUFFER_COMPLETE) status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    failed_ = status != GL_FRAMEBUFFER_COMPLETE;
    if (failed_) {
      Log::Error("Renderer", "no framebuffer of " + std::to_string(width) + " x " +
                                 std::to_string(height) + " with " + std::to_string(samples) +
                                 " samples: drawing straight to the window");
      Release();
      // Release has just cleared the request and the failure. Put back, they make the next Bind of
      // the same size and samples return false without another try or log line; a changed request
      // tries again.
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

// Reads the size and samples Bind has stored, and leaves its framebuffer bound for the caller to
// attach depth to.
GLenum ViewTarget::MakeResolveTarget() {
  texture_ = MakeColorTexture(samples_ > 1 ? colorFormat_ : GL_RGBA8, width_, height_);
  glGenFramebuffers(1, &resolveFbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
  return glCheckFramebufferStatus(GL_FRAMEBUFFER);
}

void ViewTarget::Present(int windowWidth, int windowHeight) {
  // Depth need not survive the frame: saying so spares tiled GPUs writing it back.
  const GLenum depth = GL_DEPTH_ATTACHMENT;
  if (samples_ > 1 && width_ == windowWidth && height_ == windowHeight) {
    // The resolve lands on the window itself: no texture of the view is needed between.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, drawFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    // Invalidation acts on the draw framebuffer, which is the window after the blit, so the view's
    // must be bound again first.
    glBindFramebuffer(GL_FRAMEBUFFER, drawFbo_);
    glInvalidateFramebuffer(GL_FRAMEBUFFER, 1, &depth);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, windowWidth, windowHeight);
    return;
  }
  if (samples_ > 1) {
    // Made at the first Present that needs it, then kept until Release.
    if (texture_ == 0 && MakeResolveTarget() != GL_FRAMEBUFFER_COMPLETE) {
      Log::Error("Renderer", "no texture to resolve the view into: the window shows none of it");
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, drawFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo_);
    // A multisample blit cannot scale, so it resolves at the view's size and the draw below does
    // the stretching.
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, samples_ > 1 ? drawFbo_ : resolveFbo_);
  glInvalidateFramebuffer(GL_FRAMEBUFFER, 1, &depth);

  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, windowWidth, windowHeight);
  // These states are not restored, so later drawing must set what it needs.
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
  // Deleting name 0 does nothing, so one path serves both layouts.
  if (texture_ == 0 && drawFbo_ == 0 && depthBuffer_ == 0) return;
  glDeleteFramebuffers(1, &drawFbo_);
  glDeleteFramebuffers(1, &resolveFbo_);
  glDeleteRenderbuffers(1, &colorBuffer_);
  glDeleteRenderbuffers(1, &depthBuffer_);
  glDeleteTextures(1, &texture_);
  drawFbo_ = resolveFbo_ = colorBuffer_ = depthBuffer_ = texture_ = 0;
  // Zero samples never equals a clamped request, so the next Bind builds anew.
  width_ = height_ = samples_ = 0;
  failed_ = false;
}

}  // namespace engine::gl

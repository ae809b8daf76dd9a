#pragma once
// The renderer's shader programs.
#include <GLES3/gl3.h>

namespace engine::gl {

// A linked program, deleted with it. Empty (id 0), with the compiler's log in the error log,
// when it does not build.
class Program {
 public:
  Program() = default;
  Program(const char* name, const char* vertexSource, const char* fragmentSource);
  ~Program();
  Program(Program&& other) noexcept;
  Program& operator=(Program&& other) noexcept;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  GLuint id() const { return id_; }
  GLint Uniform(const char* name) const { return glGetUniformLocation(id_, name); }

 private:
  GLuint id_ = 0;
};

// Instanced meshes: sun, ambient, optional texture, linear fog by distance from the camera.
struct MeshProgram {
  Program program;
  GLint viewProjection = -1, cameraPosition = -1, toSun = -1, sunColor = -1, ambient = -1;
  GLint fogColor = -1, fogRange = -1, unlit = -1, textured = -1, texture = -1;
  bool Build();
};

// Draws a texture over the whole framebuffer with one triangle, no vertex buffers.
struct CopyProgram {
  Program program;
  GLint source = -1;
  bool Build();
};

}  // namespace engine::gl

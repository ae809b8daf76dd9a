#pragma once
// The shapes meshes are built from, on the GPU, drawn instanced: one model matrix and colour
// per instance from an instance buffer.
#include <GLES3/gl3.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/render.h"

namespace engine::gl {

struct Vertex {
  float position[3];
  float normal[3];
  float uv[2];
};

struct Geometry {
  std::vector<Vertex> vertices;
  std::vector<uint16_t> indices;  // triangles, counter-clockwise seen from outside
};

// Unit size around the centre, as MeshShape describes.
Geometry BuildGeometry(MeshShape shape);

// One instance as the vertex shader reads it.
struct InstanceData {
  float model[16];  // column major
  float color[4];
};

class ShapeMeshes {
 public:
  ShapeMeshes() = default;
  ~ShapeMeshes();
  ShapeMeshes(const ShapeMeshes&) = delete;
  ShapeMeshes& operator=(const ShapeMeshes&) = delete;

  // Needs a current context.
  void Init();
  // Draws instances first .. first + count - 1 of `instances`; returns the triangles drawn.
  int Draw(MeshShape shape, GLuint instances, size_t first, size_t count);
  int Triangles(MeshShape shape) const;

 private:
  struct Mesh {
    GLuint vao = 0, vertices = 0, indices = 0;
    GLsizei indexCount = 0;
  };
  static constexpr size_t kShapeCount = 5;
  std::array<Mesh, kShapeCount> meshes_{};
};

}  // namespace engine::gl

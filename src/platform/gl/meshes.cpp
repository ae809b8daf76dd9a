/*
 * Builds five unit shapes as indexed triangles and draws them instanced. Each shape function fills
 * a Builder and takes the finished Geometry out of it, and BuildGeometry picks the function. Init
 * uploads a vertex array and two buffers per shape into meshes_; Draw then points the per-instance
 * attributes at the caller's buffer and issues one call. Init has to run before Draw, and the
 * destructor needs the same context current to delete what Init made.
 */
#include "platform/gl/meshes.h"

#include <cmath>
#include <numbers>

namespace engine::gl {
namespace {

// Round shapes: enough sides to look round at city distances, few enough for a thousand.
constexpr int kSides = 20;
constexpr int kRings = 10;
constexpr float kPi = std::numbers::pi_v<float>;

class Builder {
 public:
  // Indices are 16 bits, so a shape can hold at most 65536 vertices before the cast wraps; the
  // sphere, the largest here, has 11 * 21 = 231.
  uint16_t Add(Vec3 p, Vec3 n, Vec2 uv) {
    g_.vertices.push_back({{p.x, p.y, p.z}, {n.x, n.y, n.z}, {uv.x, uv.y}});
    return static_cast<uint16_t>(g_.vertices.size() - 1);
  }
  // Wound to face `outward`, whichever order the corners come in.
  void Triangle(uint16_t a, uint16_t b, uint16_t c, Vec3 outward) {
    const Vec3 pa = Position(a), pb = Position(b), pc = Position(c);
    // A cross product pointing against `outward` means the corners run clockwise seen from that
    // side, and swapping two of them reverses the order. Only the sign counts, so `outward` needs
    // roughly the right direction, not unit length.
    if (glm::dot(glm::cross(pb - pa, pc - pa), outward) < 0) std::swap(b, c);
    g_.indices.insert(g_.indices.end(), {a, b, c});
  }
  // A rectangle around `center` spanning +-u and +-v, facing `normal`.
  void Quad(Vec3 center, Vec3 u, Vec3 v, Vec3 normal) {
    const uint16_t a = Add(center - u - v, normal, {0, 0});
    const uint16_t b = Add(center + u - v, normal, {1, 0});
    const uint16_t c = Add(center + u + v, normal, {1, 1});
    const uint16_t d = Add(center - u + v, normal, {0, 1});
    Triangle(a, b, c, normal);
    Triangle(a, c, d, normal);
  }
  // A flat disc of radius 0.5 at height y facing `normal` (up or down).
  void Cap(float y, Vec3 normal) {
    const uint16_t center = Add({0, y, 0}, normal, {0.5f, 0.5f});
    const uint16_t first = static_cast<uint16_t>(g_.vertices.size());
    // The rim has kSides + 1 vertices, the last on the same spot as the first, so the loop below
    // can use first + i + 1 up to i = 19 without wrapping round.
    for (int i = 0; i <= kSides; ++i) {
      const float a = 2 * kPi * static_cast<float>(i) / kSides;
      Add({0.5f * std::cos(a), y, 0.5f * std::sin(a)}, normal,
          {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
    }
    for (int i = 0; i < kSides; ++i) {
      Triangle(center, static_cast<uint16_t>(first + i), static_cast<uint16_t>(first + i + 1),
               normal);
    }
  }
  Geometry Take() { return std::move(g_); }

 private:
  Vec3 Position(uint16_t i) const {
    const auto& p = g_.vertices[i].position;
    return {p[0], p[1], p[2]};
  }
  Geometry g_;
};

Geometry Box() {
  Builder b;
  for (int axis = 0; axis < 3; ++axis) {
    for (const float side : {-1.0f, 1.0f}) {
      // The other two axes follow n's in cyclic order: for axis 1 (y), u lies along z and v along
      // x. Opposite faces share the same u and v, and Triangle corrects the winding of one of
      // them.
      Vec3 n(0.0f), u(0.0f), v(0.0f);
      n[axis] = side;
      u[(axis + 1) % 3] = 0.5f;
      v[(axis + 2) % 3] = 0.5f;
      b.Quad(n * 0.5f, u, v, n);
    }
  }
  return b.Take();
}

Geometry Plane() {
  Builder b;
  b.Quad({0, 0, 0}, {0.5f, 0, 0}, {0, 0, -0.5f}, {0, 1, 0});
  return b.Take();
}

Geometry Cylinder() {
  Builder b;
  for (int i = 0; i < kSides; ++i) {
    const float u0 = static_cast<float>(i) / kSides, u1 = static_cast<float>(i + 1) / kSides;
    const float a0 = 2 * kPi * u0, a1 = 2 * kPi * u1;
    const Vec3 n0(std::cos(a0), 0, std::sin(a0)), n1(std::cos(a1), 0, std::sin(a1));
    // Neighbouring sides each add their common edge, with equal normals, so the shading stays
    // smooth. The last side ends at u = 1 instead of going back to 0, which would run the whole
    // texture backwards across it.
    const uint16_t b0 = b.Add(n0 * 0.5f + Vec3(0, -0.5f, 0), n0, {u0, 0});
    const uint16_t t0 = b.Add(n0 * 0.5f + Vec3(0, 0.5f, 0), n0, {u0, 1});
    const uint16_t b1 = b.Add(n1 * 0.5f + Vec3(0, -0.5f, 0), n1, {u1, 0});
    const uint16_t t1 = b.Add(n1 * 0.5f + Vec3(0, 0.5f, 0), n1, {u1, 1});
    const Vec3 out = n0 + n1;
    b.Triangle(b0, t0, t1, out);
    b.Triangle(b0, t1, b1, out);
  }
  b.Cap(0.5f, {0, 1, 0});
  b.Cap(-0.5f, {0, -1, 0});
  return b.Take();
}

Geometry Cone() {
  Builder b;
  for (int i = 0; i < kSides; ++i) {
    const float u0 = static_cast<float>(i) / kSides, u1 = static_cast<float>(i + 1) / kSides;
    const float a0 = 2 * kPi * u0, a1 = 2 * kPi * u1, mid = (a0 + a1) / 2;
    // The slant of a cone of radius 0.5 and height 1 tips its normals up by half.
    auto slant = [](float a) { return glm::normalize(Vec3(std::cos(a), 0.5f, std::sin(a))); };
    const uint16_t p0 =
        b.Add({0.5f * std::cos(a0), -0.5f, 0.5f * std::sin(a0)}, slant(a0), {u0, 0});
    const uint16_t p1 =
        b.Add({0.5f * std::cos(a1), -0.5f, 0.5f * std::sin(a1)}, slant(a1), {u1, 0});
    // Each side has an apex vertex of its own, because one shared point could hold only one
    // normal; this one takes the normal and u of the middle of its side.
    const uint16_t apex = b.Add({0, 0.5f, 0}, slant(mid), {(u0 + u1) / 2, 1});
    b.Triangle(p0, apex, p1, slant(mid));
  }
  b.Cap(-0.5f, {0, -1, 0});
  return b.Take();
}

Geometry Sphere() {
  Builder b;
  for (int ring = 0; ring <= kRings; ++ring) {
    const float v = static_cast<float>(ring) / kRings;
    const float polar = kPi * v;
    // The seam is stored twice, at u = 0 and u = 1, and each pole is a whole row of 21 vertices on
    // one point, differing in u.
    for (int i = 0; i <= kSides; ++i) {
      const float u = static_cast<float>(i) / kSides;
      const float a = 2 * kPi * u;
      const Vec3 n(std::sin(polar) * std::cos(a), -std::cos(polar), std::sin(polar) * std::sin(a));
      b.Add(n * 0.5f, n, {u, v});
    }
  }
  const int row = kSides + 1;
  for (int ring = 0; ring < kRings; ++ring) {
    for (int i = 0; i < kSides; ++i) {
      const auto at = [&](int r, int s) { return static_cast<uint16_t>(r * row + s); };
      const uint16_t a = at(ring, i), c = at(ring + 1, i), d = at(ring + 1, i + 1),
                     e = at(ring, i + 1);
      // Outward is away from the centre: the sum of the corners points that way.
      const float polar = kPi * (static_cast<float>(ring) + 0.5f) / kRings;
      const float az = 2 * kPi * (static_cast<float>(i) + 0.5f) / kSides;
      const Vec3 out(std::sin(polar) * std::cos(az), -std::cos(polar),
                     std::sin(polar) * std::sin(az));
      // The rings at the poles close to a point: one triangle each there.
      if (ring < kRings - 1) b.Triangle(a, c, d, out);
      if (ring > 0) b.Triangle(a, d, e, out);
    }
  }
  return b.Take();
}

// A mat4 attribute takes four locations, one per column: the model matrix fills 3 to 6, which puts
// the colour at 7.
constexpr GLuint kPosition = 0, kNormal = 1, kUv = 2, kModel = 3, kColor = 7;

}  // namespace

Geometry BuildGeometry(MeshShape shape) {
  switch (shape) {
    case MeshShape::Box:
      return Box();
    case MeshShape::Cylinder:
      return Cylinder();
    case MeshShape::Cone:
      return Cone();
    case MeshShape::Sphere:
      return Sphere();
    case MeshShape::Plane:
      return Plane();
  }
  return Box();
}

ShapeMeshes::~ShapeMeshes() {
  for (auto& m : meshes_) {
    // A zero name means Init never filled this slot, so an object that was not initialised makes
    // no GL calls here.
    if (m.vao == 0) continue;
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vertices);
    glDeleteBuffers(1, &m.indices);
  }
}

void ShapeMeshes::Init() {
  for (size_t s = 0; s < kShapeCount; ++s) {
    const Geometry g = BuildGeometry(static_cast<MeshShape>(s));
    Mesh& m = meshes_[s];
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vertices);
    glGenBuffers(1, &m.indices);
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vertices);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.vertices.size() * sizeof(Vertex)),
                 g.vertices.data(), GL_STATIC_DRAW);
    // The element buffer binding belongs to the bound vertex array, so this has to follow
    // glBindVertexArray, and Draw need not bind the indices again.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(g.indices.size() * sizeof(uint16_t)), g.indices.data(),
                 GL_STATIC_DRAW);
    const auto attribute = [](GLuint index, GLint size, size_t offset) {
      glEnableVertexAttribArray(index);
      glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                            reinterpret_cast<const void*>(offset));
    };
    attribute(kPosition, 3, offsetof(Vertex, position));
    attribute(kNormal, 3, offsetof(Vertex, normal));
    attribute(kUv, 2, offsetof(Vertex, uv));
    // The four matrix columns and the colour advance once per instance. Their pointers are left to
    // Draw, which knows the buffer and the first instance.
    for (GLuint i = 0; i < 5; ++i) {
      glEnableVertexAttribArray(kModel + i);
      glVertexAttribDivisor(kModel + i, 1);
    }
    m.indexCount = static_cast<GLsizei>(g.indices.size());
  }
  glBindVertexArray(0);
}

int ShapeMeshes::Draw(MeshShape shape, GLuint instances, size_t first, size_t count) {
  const Mesh& m = meshes_[static_cast<size_t>(shape)];
  glBindVertexArray(m.vao);
  glBindBuffer(GL_ARRAY_BUFFER, instances);
  // Instanced draws in GLES 3.0 take no first instance, so the start goes into the pointers. An
  // InstanceData is 80 bytes: with first = 10 the columns start at 800, 816, 832 and 848 and the
  // colour at 864. glVertexAttribPointer records the buffer bound at that moment, hence the bind
  // above.
  const size_t base = first * sizeof(InstanceData);
  for (GLuint column = 0; column < 4; ++column) {
    glVertexAttribPointer(kModel + column, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                          reinterpret_cast<const void*>(base + column * 4 * sizeof(float)));
  }
  glVertexAttribPointer(kColor, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                        reinterpret_cast<const void*>(base + offsetof(InstanceData, color)));
  glDrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_SHORT, nullptr,
                          static_cast<GLsizei>(count));
  return Triangles(shape) * static_cast<int>(count);
}

int ShapeMeshes::Triangles(MeshShape shape) const {
  return meshes_[static_cast<size_t>(shape)].indexCount / 3;
}

}  // namespace engine::gl

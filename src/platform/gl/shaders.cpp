/*
 * Compiles and links the mesh and copy programs and looks up their uniform locations. Build hands
 * a vertex and a fragment source to the Program constructor, which compiles each through Compile,
 * links them and drops the stages. A failure at either step is logged and ends as id 0, which
 * Build turns into false. All of this needs a current GL context.
 */
#include "platform/gl/shaders.h"

#include <string>
#include <utility>

#include "platform/engine/log.h"

namespace engine::gl {
namespace {

// The four aModel columns form one instance's matrix, as an attribute holds at most a vec4. The
// handedness factor keeps normals right on mirrored models: a scale of (-1, 1, 1) has cofactors
// (1, -1, -1), and -1 times that is (-1, 1, 1) again.
constexpr const char* kMeshVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aModel0;
layout(location = 4) in vec4 aModel1;
layout(location = 5) in vec4 aModel2;
layout(location = 6) in vec4 aModel3;
layout(location = 7) in vec4 aColor;
uniform mat4 uViewProjection;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
void main() {
  mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
  vec4 world = model * vec4(aPosition, 1.0);
  mat3 m = mat3(model);
  // The cofactor matrix turns normals as the inverse transpose does, up to the determinant,
  // whose sign alone matters once normalised.
  mat3 cofactor = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1]));
  float handedness = dot(m[0], cofactor[0]) < 0.0 ? -1.0 : 1.0;
  vNormal = cofactor * aNormal * handedness;
  vWorld = world.xyz;
  vUv = aUv;
  vColor = aColor;
  gl_Position = uViewProjection * world;
}
)";

// Fog grows linearly across uFogRange: with (100, 300), a point 150 away takes 0.25 of uFogColor.
// The floor of 0.001 avoids dividing by zero when both ends are equal.
constexpr const char* kMeshFragment = R"(#version 300 es
precision highp float;
uniform vec3 uCameraPosition;
uniform vec3 uToSun;
uniform vec3 uSunColor;
uniform vec3 uAmbient;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
uniform bool uUnlit;
uniform bool uTextured;
uniform sampler2D uTexture;
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
out vec4 outColor;
void main() {
  vec4 base = vColor;
  if (uTextured) base *= texture(uTexture, vUv);
  vec3 color = base.rgb;
  if (!uUnlit) {
    float sun = max(dot(normalize(vNormal), uToSun), 0.0);
    color *= uAmbient + uSunColor * sun;
  }
  float distance = length(vWorld - uCameraPosition);
  float fog = clamp((distance - uFogRange.x) / max(uFogRange.y - uFogRange.x, 0.001), 0.0, 1.0);
  outColor = vec4(mix(color, uFogColor, fog), base.a);
}
)";

// Vertices 0, 1 and 2 land at (-1, -1), (3, -1) and (-1, 3), one triangle covering the screen,
// with vUv running from 0 to 1 over the visible part.
constexpr const char* kCopyVertex = R"(#version 300 es
out vec2 vUv;
void main() {
  vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vUv = corner;
  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

constexpr const char* kCopyFragment = R"(#version 300 es
precision mediump float;
uniform sampler2D uSource;
in vec2 vUv;
out vec4 outColor;
void main() {
  outColor = texture(uSource, vUv);
}
)";

GLuint Compile(const char* name, GLenum type, const char* source) {
  const GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return shader;
  char log[1024] = {};
  glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
  Log::Error("Renderer", std::string(name) + " shader: " + log);
  glDeleteShader(shader);
  return 0;
}

}  // namespace

Program::Program(const char* name, const char* vertexSource, const char* fragmentSource) {
  const GLuint vertex = Compile(name, GL_VERTEX_SHADER, vertexSource);
  const GLuint fragment = Compile(name, GL_FRAGMENT_SHADER, fragmentSource);
  if (vertex != 0 && fragment != 0) {
    id_ = glCreateProgram();
    glAttachShader(id_, vertex);
    glAttachShader(id_, fragment);
    glLinkProgram(id_);
    GLint ok = GL_FALSE;
    glGetProgramiv(id_, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
      char log[1024] = {};
      glGetProgramInfoLog(id_, sizeof(log), nullptr, log);
      Log::Error("Renderer", std::string(name) + " program: " + log);
      glDeleteProgram(id_);
      id_ = 0;
    }
  }
  // An attached shader is merely marked here and goes with the program; a 0 from a failed Compile
  // is ignored by GL.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
}

Program::~Program() {
  if (id_ != 0) glDeleteProgram(id_);
}

Program::Program(Program&& other) noexcept : id_(std::exchange(other.id_, 0)) {}

Program& Program::operator=(Program&& other) noexcept {
  if (this != &other) {
    if (id_ != 0) glDeleteProgram(id_);
    // Taking the id leaves other at 0, so the temporary in Build deletes nothing when it dies.
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

bool MeshProgram::Build() {
  program = Program("mesh", kMeshVertex, kMeshFragment);
  if (program.id() == 0) return false;
  // Locations belong to one linked program, so they are read after each successful build. A
  // uniform the linker dropped gives -1, which glUniform calls ignore.
  viewProjection = program.Uniform("uViewProjection");
  cameraPosition = program.Uniform("uCameraPosition");
  toSun = program.Uniform("uToSun");
  sunColor = program.Uniform("uSunColor");
  ambient = program.Uniform("uAmbient");
  fogColor = program.Uniform("uFogColor");
  fogRange = program.Uniform("uFogRange");
  unlit = program.Uniform("uUnlit");
  textured = program.Uniform("uTextured");
  texture = program.Uniform("uTexture");
  return true;
}

bool CopyProgram::Build() {
  program = Program("copy", kCopyVertex, kCopyFragment);
  if (program.id() == 0) return false;
  source = program.Uniform("uSource");
  return true;
}

}  // namespace engine::gl

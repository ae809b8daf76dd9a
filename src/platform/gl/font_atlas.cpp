#include "platform/gl/font_atlas.h"

#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_opengl3_loader.h>

#include <cstdint>

namespace engine::gl {
namespace {

// ES 3.0 has these; the loader's trimmed list does not name them.
constexpr GLenum kR8 = 0x8229, kRed = 0x1903, kOne = 1;
constexpr GLenum kSwizzleR = 0x8E42, kSwizzleG = 0x8E43, kSwizzleB = 0x8E44, kSwizzleA = 0x8E45;
constexpr GLenum kUnpackAlignment = 0x0CF5;

}  // namespace

FontAtlas::~FontAtlas() {
  if (texture_ != 0) glDeleteTextures(1, &texture_);
}

bool FontAtlas::Load(const std::filesystem::path& file) {
  return fonts_.Load(file);
}

void FontAtlas::Prepare(float scale) {
  if (!fonts_.Prepare(atlas_, scale)) return;
  Upload();
  // The texture holds the glyphs now; the atlas keeps only their places, and the font is
  // added again from its file bytes whenever it is rebuilt.
  atlas_.ClearTexData();
  atlas_.ClearInputData();
}

void FontAtlas::Upload() {
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  atlas_.GetTexDataAsAlpha8(&pixels, &width, &height);
  if (pixels == nullptr) return;
  GLint previous = 0, alignment = 4;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glGetIntegerv(kUnpackAlignment, &alignment);
  if (texture_ == 0) glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Read as Dear ImGui's RGBA atlas reads: white, with the coverage as alpha, so its shader
  // draws the same text from a quarter of the memory.
  glTexParameteri(GL_TEXTURE_2D, kSwizzleR, kOne);
  glTexParameteri(GL_TEXTURE_2D, kSwizzleG, kOne);
  glTexParameteri(GL_TEXTURE_2D, kSwizzleB, kOne);
  glTexParameteri(GL_TEXTURE_2D, kSwizzleA, kRed);
  glPixelStorei(kUnpackAlignment, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(kR8), width, height, 0, kRed, GL_UNSIGNED_BYTE,
               pixels);
  glPixelStorei(kUnpackAlignment, alignment);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  atlas_.SetTexID(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(texture_)));
}

void CreateBackendObjects(FontAtlas& atlas) {
  ImGuiIO& io = ImGui::GetIO();
  // The back-end makes its font texture from whatever atlas the context has: this one of one
  // pixel is let go at once.
  ImFontAtlas standIn;
  standIn.TexPixelsRGBA32 = static_cast<unsigned int*>(IM_ALLOC(sizeof(unsigned int)));
  *standIn.TexPixelsRGBA32 = 0;
  standIn.TexWidth = standIn.TexHeight = 1;
  io.Fonts = &standIn;
  ImGui_ImplOpenGL3_CreateDeviceObjects();
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  io.Fonts = &atlas.atlas();
}

}  // namespace engine::gl

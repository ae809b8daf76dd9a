#pragma once
// The canvas's font, built once into one Dear ImGui atlas and one single-channel texture, for
// every painter on a context to draw its text with: the glyphs are held once, not once a
// painter, and at one byte a pixel instead of four.
#include <imgui.h>

#include <filesystem>

#include "platform/gl/ui_text.h"

namespace engine::gl {

class FontAtlas {
 public:
  FontAtlas() = default;
  ~FontAtlas();  // needs the context the texture was made on current
  FontAtlas(const FontAtlas&) = delete;
  FontAtlas& operator=(const FontAtlas&) = delete;

  // Reads the font file; false, with one log line, when it cannot be used (the atlas then
  // holds Dear ImGui's own font and no text is drawn).
  bool Load(const std::filesystem::path& file);
  bool loaded() const { return fonts_.loaded(); }
  // Builds the atlas for `scale` window pixels per canvas unit and makes its texture, unless
  // both are there for that size already. Needs a current context and the painters' GL
  // loader; not between a painter's NewFrame and Render, which lock the atlas.
  void Prepare(float scale);

  // Give this to ImGui::CreateContext. Holds no pixels and no font data once prepared.
  ImFontAtlas& atlas() { return atlas_; }
  const UiFonts& fonts() const { return fonts_; }
  unsigned texture() const { return texture_; }

 private:
  void Upload();

  ImFontAtlas atlas_;
  UiFonts fonts_;
  unsigned texture_ = 0;
};

// Makes the drawing back-end's GL objects for the current Dear ImGui context, whose io.Fonts
// is `atlas`'s, all but the RGBA font texture the back-end would make of it.
void CreateBackendObjects(FontAtlas& atlas);

}  // namespace engine::gl

#pragma once
// The canvas's font at a few sizes in one Dear ImGui atlas, and labels laid out with it.
#include <imgui.h>

#include <filesystem>
#include <string_view>
#include <vector>

namespace engine::gl {

class UiFonts {
 public:
  // Reads the font file; false when it cannot be read.
  bool Load(const std::filesystem::path& file);
  bool loaded() const { return !data_.empty(); }
  // What the kept font file takes, as it stays for every rebuild.
  size_t heldBytes() const { return data_.capacity(); }
  // The widest and tallest atlas the renderer takes. Until set, the first Prepare asks the
  // current GL context.
  void SetMaxAtlasSide(int pixels) { maxAtlasSide_ = pixels; }
  // Builds `atlas` for `scale` window pixels per canvas unit, unless it was built for the
  // same step already (steps are 10 % apart, so resizing a window rebuilds it now and then).
  // True when the atlas changed and its texture must be made again. Without a font, or when
  // the font turns out unusable, the atlas holds Dear ImGui's own font and no text is drawn.
  // On a large window the biggest sizes stop growing at what the builder and the atlas can
  // hold; text above them draws scaled up.
  bool Prepare(ImFontAtlas& atlas, float scale);
  // The atlas font to draw `canvasSize` text with, or null when there is no text.
  ImFont* Pick(float canvasSize) const;
  int fontCount() const { return static_cast<int>(fonts_.size()); }
  // The largest pixel size a font of the atlas may have (0 before a font is loaded).
  float maxFontPixels() const { return maxFontPixels_; }

 private:
  enum class Outcome { Built, TooLarge, Failed };
  Outcome Build(ImFontAtlas& atlas, float stepScale, float cap);

  std::vector<unsigned char> data_;
  std::vector<ImFont*> fonts_;  // one for each size of the ladder; equal sizes share one
  float glyphCap_ = 0;          // the builder's own limit for this font, in pixels
  float maxFontPixels_ = 0;     // that, lowered until the atlas fits
  int maxAtlasSide_ = 0;
  int builtStep_ = 0;
  bool built_ = false;
};

struct TextStyle {
  float pixelSize = 28;
  int align = 0;  // -1 left, 0 centre, 1 right
  ImU32 color = IM_COL32_WHITE;
  ImU32 outline = 0;  // none when fully clear
};

// `text` wrapped to the width of [min, max], centred vertically in it, shrunk (to 60 %) until
// it fits the height.
void DrawLabel(ImDrawList& list, const UiFonts& fonts, std::string_view text, ImVec2 min,
               ImVec2 max, const TextStyle& style, float scale);

}  // namespace engine::gl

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
  // Builds `atlas` for `scale` window pixels per canvas unit, unless it was built for the
  // same step already (steps are 10 % apart, so resizing a window rebuilds it now and then).
  // True when the atlas changed and its texture must be made again. Without a font, or when
  // the font turns out unusable, the atlas holds Dear ImGui's own font and no text is drawn.
  bool Prepare(ImFontAtlas& atlas, float scale);
  // The atlas font to draw `canvasSize` text with, or null when there is no text.
  ImFont* Pick(float canvasSize) const;
  int fontCount() const { return static_cast<int>(fonts_.size()); }

 private:
  std::vector<unsigned char> data_;
  std::vector<ImFont*> fonts_;  // one for each size of the ladder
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

#include "platform/gl/ui_text.h"

#include <imgui_freetype.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/engine/log.h"

namespace engine::gl {
namespace {

constexpr const char* kLog = "UiPainter";

// Canvas sizes the atlas holds; other sizes draw with the next larger one, scaled.
constexpr std::array<float, 6> kLadder = {20, 26, 34, 44, 58, 76};
constexpr float kStep = 1.1f;
constexpr int kShrinkSteps = 5;  // of 10 % each: to about 60 %

// Latin with its supplement, the usual punctuation, the euro and the replacement character.
constexpr ImWchar kGlyphs[] = {0x0020, 0x00FF, 0x2013, 0x2026, 0x20AC, 0x20AC, 0xFFFD, 0xFFFD, 0};

int StepOf(float scale) {
  return static_cast<int>(std::lround(std::log(std::clamp(scale, 0.2f, 8.0f)) / std::log(kStep)));
}

bool Blank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// Bytes in the UTF-8 sequence starting at `s`, at least one.
size_t SequenceLength(const char* s, const char* end) {
  const auto lead = static_cast<unsigned char>(*s);
  const size_t n = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return std::min(n, static_cast<size_t>(end - s));
}

struct Line {
  const char* begin;
  const char* end;
  float width;
};

std::vector<Line> Wrap(const ImFont& font, float size, std::string_view text, float width) {
  std::vector<Line> lines;
  const char* s = text.data();
  const char* const end = s + text.size();
  const float fontScale = size / font.FontSize;
  while (true) {
    const char* paragraphEnd = std::find(s, end, '\n');
    const char* p = s;
    if (p == paragraphEnd) lines.push_back({p, p, 0});
    while (p < paragraphEnd) {
      const char* cut = font.CalcWordWrapPositionA(fontScale, p, paragraphEnd, width);
      if (cut <= p) cut = p + SequenceLength(p, paragraphEnd);
      const char* e = cut;
      while (e > p && Blank(e[-1])) --e;
      lines.push_back({p, e, font.CalcTextSizeA(size, FLT_MAX, 0, p, e).x});
      p = cut;
      while (p < paragraphEnd && Blank(*p)) ++p;
    }
    if (paragraphEnd == end) break;
    s = paragraphEnd + 1;
  }
  return lines;
}

}  // namespace

bool UiFonts::Load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) bytes.clear();
  if (bytes.empty()) {
    Log::Error(kLog, "Cannot read the font " + file.string() + "; the canvas draws no text");
    data_.clear();
    fonts_.clear();
    built_ = false;
    return false;
  }
  data_ = std::move(bytes);
  built_ = false;
  fonts_.clear();
  return true;
}

bool UiFonts::Prepare(ImFontAtlas& atlas, float scale) {
  const int step = StepOf(scale);
  if (built_ && builtStep_ == step) return false;
  built_ = true;
  builtStep_ = step;

  atlas.Clear();
  fonts_.clear();
  atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
  if (!data_.empty()) {
    const float stepScale = std::pow(kStep, static_cast<float>(step));
    for (float size : kLadder) {
      ImFontConfig config;
      config.FontDataOwnedByAtlas = false;
      config.OversampleH = 1;
      config.OversampleV = 1;
      fonts_.push_back(atlas.AddFontFromMemoryTTF(data_.data(), static_cast<int>(data_.size()),
                                                  std::round(size * stepScale), &config, kGlyphs));
    }
    if (!atlas.Build()) {
      Log::Error(kLog, "The font cannot be used; the canvas draws no text");
      data_.clear();
      fonts_.clear();
      atlas.Clear();
    }
  }
  if (fonts_.empty()) {
    atlas.AddFontDefault();
    atlas.Build();
  }
  return true;
}

ImFont* UiFonts::Pick(float canvasSize) const {
  if (fonts_.empty()) return nullptr;
  for (size_t i = 0; i < kLadder.size() && i < fonts_.size(); ++i) {
    if (kLadder[i] >= canvasSize) return fonts_[i];
  }
  return fonts_.back();
}

void DrawLabel(ImDrawList& list, const UiFonts& fonts, std::string_view text, ImVec2 min,
               ImVec2 max, const TextStyle& style, float scale) {
  if (text.empty() || style.pixelSize <= 0 || scale <= 0) return;
  const ImFont* font = fonts.Pick(style.pixelSize / scale);
  if (font == nullptr) return;
  const float width = std::max(max.x - min.x, 1.0f);
  const float height = max.y - min.y;
  float size = style.pixelSize;
  std::vector<Line> lines = Wrap(*font, size, text, width);
  for (int i = 0; i<kShrinkSteps&& static_cast<float>(lines.size()) * size> height; ++i) {
    size *= 0.9f;
    lines = Wrap(*font, size, text, width);
  }

  const float outline = (style.outline >> IM_COL32_A_SHIFT) != 0 ? std::max(1.0f, size * 0.06f) : 0;
  float y = (min.y + max.y) * 0.5f - static_cast<float>(lines.size()) * size * 0.5f;
  for (const Line& line : lines) {
    if (line.end > line.begin) {
      float x = min.x;
      if (style.align == 0) x = (min.x + max.x - line.width) * 0.5f;
      if (style.align > 0) x = max.x - line.width;
      if (outline > 0) {
        for (int k = 0; k < 8; ++k) {
          const float a = static_cast<float>(k) * 0.785398f;
          list.AddText(font, size, {x + std::cos(a) * outline, y + std::sin(a) * outline},
                       style.outline, line.begin, line.end);
        }
      }
      list.AddText(font, size, {x, y}, style.color, line.begin, line.end);
    }
    y += size;
  }
}

}  // namespace engine::gl

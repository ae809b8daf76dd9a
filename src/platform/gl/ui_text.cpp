#include "platform/gl/ui_text.h"

#include <backends/imgui_impl_opengl3_loader.h>
#include <ft2build.h>
#include <imgui_freetype.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "platform/engine/log.h"

namespace engine::gl {
namespace {

constexpr const char* kLog = "UiPainter";

// Canvas sizes the atlas holds; other sizes draw with the next larger one, scaled.
constexpr std::array<float, 6> kLadder = {20, 26, 34, 44, 58, 76};
constexpr float kStep = 1.1f;
constexpr int kShrinkSteps = 5;  // of 10 % each: to about 60 %
// The largest font files, of whole CJK faces, are tens of megabytes; past this it is no font.
constexpr std::uintmax_t kLargestFontFile = 64u << 20;

// Latin with its supplement, the usual punctuation, the euro and the replacement character.
constexpr ImWchar kGlyphs[] = {0x0020, 0x00FF, 0x2013, 0x2026, 0x20AC, 0x20AC, 0xFFFD, 0xFFFD, 0};
constexpr ImWchar kReplacementChar = 0xFFFD;
constexpr ImWchar kReplacementStandIn = 0x0100;  // past Latin-1, outside every range above

// Dear ImGui's FreeType builder keeps the glyph bitmaps at four bytes a pixel in blocks of
// 256 KiB, and writes past the block for a glyph that does not fit in one, breaking the heap
// (a 5K window's largest text got there). Every glyph stays a tenth below that.
constexpr double kGlyphPixelsLimit = 0.9 * 256 * 1024 / 4;
constexpr int kProbePixels = 256;
// When the renderer cannot say: what OpenGL ES 3.0 devices commonly take.
constexpr int kFallbackAtlasSide = 4096;
constexpr GLenum kGlMaxTextureSize = 0x0D33;
// The builder's own widest choice; a narrower renderer gets an atlas of its width.
constexpr int kBuilderWidestAtlas = 4096;
constexpr float kCapStep = 0.9f;

// The largest font height, in pixels, at which every glyph fits the builder: its largest
// glyph measured at one size, sized as the builder sizes fonts (ascent to descent), and
// scaled. Zero when FreeType cannot read the font.
float GlyphCap(const std::vector<unsigned char>& data) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return 0;
  float cap = 0;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library, data.data(), static_cast<FT_Long>(data.size()), 0, &face) == 0) {
    FT_Size_RequestRec request{};
    request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
    request.height = kProbePixels * 64;
    if (FT_Request_Size(face, &request) == 0) {
      double largest = 1;
      for (const ImWchar* range = kGlyphs; range[0] != 0; range += 2) {
        for (FT_ULong c = range[0]; c <= range[1]; ++c) {
          if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) continue;
          const FT_Bitmap& bitmap = face->glyph->bitmap;
          largest = std::max(largest, static_cast<double>(bitmap.width) * bitmap.rows);
        }
      }
      cap = static_cast<float>(kProbePixels * std::sqrt(kGlyphPixelsLimit / largest));
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return cap;
}

// Needs the painter's GL loader; without a context the fallback.
int RendererAtlasSide() {
  GLint side = 0;
  if (glGetIntegerv != nullptr) glGetIntegerv(kGlMaxTextureSize, &side);
  return side > 0 ? side : kFallbackAtlasSide;
}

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

// Dear ImGui's look-up tables run to the highest code point of a font, which the replacement
// mark takes to 0xFFFD: six bytes for every code point below it in each size. Moved to a code
// point the font never holds and kept as the fallback, it draws as before for any character
// the font lacks, and the tables stop at the euro.
void ShortenLookup(ImFont& font) {
  ImFontGlyph* mark = nullptr;
  for (ImFontGlyph& glyph : font.Glyphs) {
    if (glyph.Codepoint == kReplacementChar) mark = &glyph;
  }
  if (mark == nullptr || font.FindGlyphNoFallback(kReplacementStandIn) != nullptr) return;
  mark->Codepoint = kReplacementStandIn;
  font.FallbackChar = kReplacementStandIn;
  font.BuildLookupTable();
}

}  // namespace

bool UiFonts::Load(const std::filesystem::path& file) {
  // Read at its size: the bytes stay for every rebuild, and a buffer grown while reading
  // ends up to twice as large as the file.
  std::error_code error;
  const bool regular = std::filesystem::is_regular_file(file, error);
  const std::uintmax_t size = regular ? std::filesystem::file_size(file, error) : 0;
  std::vector<unsigned char> bytes;
  if (!error && size > 0 && size <= kLargestFontFile) {
    std::ifstream in(file, std::ios::binary);
    bytes.resize(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
      bytes.clear();
    }
  }
  if (bytes.empty()) {
    Log::Error(kLog, "Cannot read the font " + file.string() + "; the canvas draws no text");
    data_ = std::vector<unsigned char>();
    fonts_.clear();
    built_ = false;
    return false;
  }
  const float cap = GlyphCap(bytes);
  built_ = false;
  fonts_.clear();
  if (cap <= 0) {
    Log::Error(kLog, "The font " + file.string() + " cannot be used; the canvas draws no text");
    data_ = std::vector<unsigned char>();
    glyphCap_ = maxFontPixels_ = 0;
    return false;
  }
  data_ = std::move(bytes);
  glyphCap_ = maxFontPixels_ = cap;
  return true;
}

UiFonts::Outcome UiFonts::Build(ImFontAtlas& atlas, float stepScale, float cap) {
  atlas.Clear();
  fonts_.clear();
  atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
  atlas.TexDesiredWidth = maxAtlasSide_ < kBuilderWidestAtlas ? maxAtlasSide_ : 0;
  float previous = 0;
  for (float size : kLadder) {
    const float pixels = std::min(std::round(size * stepScale), std::floor(cap));
    if (pixels == previous) {
      fonts_.push_back(fonts_.back());
      continue;
    }
    previous = pixels;
    ImFontConfig config;
    // Dear ImGui copies bytes it does not own, once for each size: marked its own, it reads
    // ours in place, and handed back at once, clearing the atlas leaves them alone.
    config.FontDataOwnedByAtlas = true;
    config.OversampleH = 1;
    config.OversampleV = 1;
    fonts_.push_back(atlas.AddFontFromMemoryTTF(data_.data(), static_cast<int>(data_.size()),
                                                pixels, &config, kGlyphs));
    atlas.ConfigData.back().FontDataOwnedByAtlas = false;
  }
  if (!atlas.Build()) return Outcome::Failed;
  for (ImFont* font : atlas.Fonts) ShortenLookup(*font);
  return atlas.TexWidth <= maxAtlasSide_ && atlas.TexHeight <= maxAtlasSide_ ? Outcome::Built
                                                                             : Outcome::TooLarge;
}

bool UiFonts::Prepare(ImFontAtlas& atlas, float scale) {
  const int step = StepOf(scale);
  if (built_ && builtStep_ == step) return false;
  built_ = true;
  builtStep_ = step;

  atlas.Clear();
  fonts_.clear();
  if (!data_.empty()) {
    if (maxAtlasSide_ <= 0) maxAtlasSide_ = RendererAtlasSide();
    const float stepScale = std::pow(kStep, static_cast<float>(step));
    // Smaller and smaller until the atlas fits; the base sizes are as small as it goes.
    float cap = glyphCap_;
    Outcome outcome = Build(atlas, stepScale, cap);
    while (outcome == Outcome::TooLarge && cap > kLadder.front()) {
      cap = std::max(kLadder.front(), std::min(cap, kLadder.back() * stepScale) * kCapStep);
      outcome = Build(atlas, stepScale, cap);
    }
    maxFontPixels_ = cap;
    if (outcome != Outcome::Built) {
      Log::Error(kLog, outcome == Outcome::Failed
                           ? "The font cannot be used; the canvas draws no text"
                           : "The font does not fit an atlas of " + std::to_string(maxAtlasSide_) +
                                 " pixels; the canvas draws no text");
      if (outcome == Outcome::Failed) data_ = std::vector<unsigned char>();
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

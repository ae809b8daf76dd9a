// The canvas painter on an offscreen OpenGL ES 3.0 context: small canvases and the gameplay
// scene's screens, read back pixel by pixel.
#include <gtest/gtest.h>

#include <SDL.h>
// Must come before the include below. With it the header declares types and function pointer types
// but no functions, so nothing here links against a GL library; each function is looked up at run
// time through SDL.
#define GL_GLES_PROTOTYPES 0
#include <SDL_opengles2.h>
#include <dlfcn.h>
#include <imgui.h>
#include <link.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "game/game_constants.h"
#include "game/gameplay_script.h"
#include "platform/app.h"
#include "platform/engine.h"
#include "platform/gl/ad_painter.h"
#include "platform/gl/font_atlas.h"
#include "platform/gl/ui_painter.h"
#include "platform/gl/ui_text.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "scenes/scenes.h"
#include "support/frames.h"

using namespace engine;
using testing_support::kFrame;
using testing_support::StepFrames;

namespace {

// Big enough for every window the tests paint: each paints into its bottom-left corner.
constexpr int kSurfaceWidth = 2400;
// The widest window painted is 2400 and the tallest 1280. A larger case needs these raised first,
// because pixels read from outside the framebuffer are undefined.
constexpr int kSurfaceHeight = 1280;
// Chosen values fail Red, Light and Gold alike, so an unpainted pixel cannot be taken for
// something drawn.
constexpr Color kClear{0.1f, 0.3f, 0.1f, 1};  // the "3D view" under the canvas

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // top row first

  // Does no bounds check: x and y must lie inside the picture and rgba must be filled. In a
  // picture 4 wide, (2, 1) starts at byte (1 * 4 + 2) * 4 = 24. Alpha is reported as 1 whatever
  // was read.
  Color At(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 4;
    return {rgba[i] / 255.0f, rgba[i + 1] / 255.0f, rgba[i + 2] / 255.0f, 1};
  }
  // The share of pixels in a window-pixel rect that pass `test`.
  float Share(Rect r, const std::function<bool(const Color&)>& test) const {
    // Low edges round up and high edges round down, so pixels the rect covers only in part are
    // left out: 10.3 to 20.7 counts pixels 11 to 19. The rect is also cut to the picture, which
    // keeps At in bounds.
    const int x0 = std::max(0, static_cast<int>(std::ceil(r.min.x)));
    const int y0 = std::max(0, static_cast<int>(std::ceil(r.min.y)));
    const int x1 = std::min(width, static_cast<int>(r.max.x));
    const int y1 = std::min(height, static_cast<int>(r.max.y));
    int hits = 0, all = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        ++all;
        if (test(At(x, y))) ++hits;
      }
    }
    // A rect with no whole pixel in the picture gives 0 and avoids a division by zero, so it fails
    // a lower bound such as 0.99.
    return all > 0 ? static_cast<float>(hits) / static_cast<float>(all) : 0;
  }
};

// Channels run from 0 to 1 and alpha is ignored. The 0.02 used by the callers is about five of the
// 255 steps in one channel.
float Distance(const Color& a, const Color& b) {
  return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) +
                   (a.b - b.b) * (a.b - b.b));
}

bool Red(const Color& c) {
  return c.r > 0.8f && c.g < 0.15f && c.b < 0.15f;
}
// White blended over kClear passes only from about 72% coverage, so the soft edges of letters
// mostly do not count as ink.
bool Light(const Color& c) {
  return c.r > 0.75f && c.g > 0.75f && c.b > 0.75f;
}
// Needs some tolerance even for untouched pixels: 0.1 is 25.5 out of 255, which eight bits cannot
// hold exactly.
bool Clear(const Color& c) {
  return Distance(c, kClear) < 0.02f;
}
bool Gold(const Color& c) {
  return c.r > 0.7f && c.g > 0.5f && c.b < 0.35f;
}

// Keeps the GL loaders and Mesa drivers loaded once opened: they do not come back cleanly
// after an unload within one process, and a leak checker would count what an unloaded driver
// still pointed at as lost.
void KeepGlDriversLoaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        // The name can be null or empty, as it is for the main program, and a std::string must not
        // be built from null.
        const std::string path = info->dlpi_name != nullptr ? info->dlpi_name : "";
        if (path.find("libEGL") != std::string::npos || path.find("libGL") != std::string::npos ||
            path.find("/dri/") != std::string::npos) {
          // RTLD_NOLOAD finds a library only if it is already loaded, and RTLD_NODELETE then pins
          // it for the life of the process. The handle can be dropped, since the pin does not
          // depend on it.
          dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
        // Zero continues the walk to the next library; any other value would end it.
        return 0;
      },
      nullptr);
}

// A negative amount shrinks the rect. Tests shrink by 3 pixels to keep blended edge pixels out of
// a count.
Rect Grow(Rect r, float by) {
  return {r.min - Vec2(by), r.max + Vec2(by)};
}

// Gives each test a hidden window with an OpenGL ES context, an empty world and a log. A test
// builds its widgets, starts the painter, calls Paint and looks at the returned Picture, finding a
// widget's pixels with OnWindow. Where the machine has no video driver, window or context to
// offer, the test is skipped.
class PainterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL reads the hint when the video subsystem starts, so it has to be set before that.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      // Skipping returns from SetUp at once and the test body does not run, but TearDown still
      // does, so TearDown has to cope with a setup that stopped part way.
      GTEST_SKIP() << "No offscreen video driver: " << SDL_GetError();
    }
    videoUp_ = true;
    // These attributes are read when the window and its context are created; set later they would
    // have no effect on them.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    window_ = SDL_CreateWindow("ui_painter_test", 0, 0, kSurfaceWidth, kSurfaceHeight,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window_ == nullptr) GTEST_SKIP() << "No offscreen window: " << SDL_GetError();
    context_ = SDL_GL_CreateContext(window_);
    if (context_ == nullptr) GTEST_SKIP() << "No OpenGL ES 3.0 context: " << SDL_GetError();
    // Called after the context exists, because creating it is what brings the driver libraries in.
    KeepGlDriversLoaded();
    // Looked up once the context is current, and again for each test, since each has a context of
    // its own.
    clearColor_ = reinterpret_cast<PFNGLCLEARCOLORPROC>(SDL_GL_GetProcAddress("glClearColor"));
    clear_ = reinterpret_cast<PFNGLCLEARPROC>(SDL_GL_GetProcAddress("glClear"));
    readPixels_ = reinterpret_cast<PFNGLREADPIXELSPROC>(SDL_GL_GetProcAddress("glReadPixels"));
    getError_ = reinterpret_cast<PFNGLGETERRORPROC>(SDL_GL_GetProcAddress("glGetError"));
    ASSERT_TRUE(clearColor_ && clear_ && readPixels_ && getError_);
  }
  void TearDown() override {
    painter.reset();  // its GL objects go while the context is current
    // Undone in the reverse of the order in SetUp. Each step is guarded because a skipped setup
    // leaves the later ones undone.
    if (context_ != nullptr) SDL_GL_DeleteContext(context_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    if (videoUp_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // On false the painter still exists and can paint shapes, which the missing font test relies on.
  bool StartPainter(const std::string& font = "fonts/DejaVuSans-Bold.ttf") {
    painter = std::make_unique<gl::UiPainter>();
    const bool loaded = painter->Init(AssetFolder() / font);
    return loaded;
  }

  // Lays the world out for a window of w x h and paints it over the clear colour.
  Picture Paint(int w, int h) {
    // OnWindow reads this size later to place a widget, so it must be the size being painted. A
    // rect taken after a Paint no longer fits once another size is painted.
    world.app().screenWidth = w;
    world.app().screenHeight = h;
    clearColor_(kClear.r, kClear.g, kClear.b, 1);
    clear_(GL_COLOR_BUFFER_BIT);
    // Cleared so that the counts cover a single frame.
    stats = {};
    painter->Draw(world, w, h, stats);
    // Taken before the read back, so a fault in reading pixels is not put down to the painter.
    glError = getError_();
    return ReadBack(w, h);
  }

  // The bottom-left w x h of the bound framebuffer, top row first.
  Picture ReadBack(int w, int h) {
    Picture p{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * static_cast<size_t>(h) * 4)};
    std::vector<uint8_t> rows(p.rgba.size());
    // GL gives the bottom row first, so the loop below turns the rows over: with h = 3, output row
    // 0 comes from source row 2. Four bytes a pixel also means the default row alignment of 4 adds
    // no padding.
    readPixels_(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    const size_t stride = static_cast<size_t>(w) * 4;
    for (int y = 0; y < h; ++y) {
      std::copy_n(
          rows.begin() + static_cast<std::ptrdiff_t>(stride * static_cast<size_t>(h - 1 - y)),
          stride, p.rgba.begin() + static_cast<std::ptrdiff_t>(stride * static_cast<size_t>(y)));
    }
    return p;
  }

  // The window-pixel rect of an object as the last Paint laid it out.
  Rect OnWindow(const GameObject& o) {
    // CanvasRectOf answers in canvas units, and the fit for the current window turns both corners
    // into window pixels.
    const CanvasFit fit = CanvasFit::For(world.app().screenWidth, world.app().screenHeight);
    const Rect r = CanvasRectOf(o);
    return {fit.ToWindow(r.min), fit.ToWindow(r.max)};
  }

  GameObject& Widget(const std::string& name, GameObject* parent, Vec2 anchor, Vec2 position,
                     Vec2 size) {
    auto& o = world.CreateObject(name, parent);
    auto& rt = o.AddComponent<RectTransform>();
    // With both anchors equal, sizeDelta is the whole size, and with a zero pivot the position
    // places the top-left corner from the anchor. Anchor {1, 1}, position {-320, -170} and size
    // {300, 150} on a 1280 x 720 canvas span 960 to 1260 across and 550 to 700 down.
    rt.anchorMin = rt.anchorMax = anchor;
    rt.pivot = {0, 0};
    rt.anchoredPosition = position;
    rt.sizeDelta = size;
    return o;
  }
  // Returns the image so that a caller can go on to set its fill amount or disable it.
  Image& Filled(GameObject& o, Color color, const char* sprite = "rect") {
    auto& image = o.AddComponent<Image>();
    image.color = color;
    image.sprite = sprite;
    return image;
  }

  LogCapture log;
  World world;
  std::unique_ptr<gl::UiPainter> painter;
  RenderStats stats;
  unsigned glError = 0;

 private:
  bool videoUp_ = false;
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  PFNGLCLEARCOLORPROC clearColor_ = nullptr;
  PFNGLCLEARPROC clear_ = nullptr;
  PFNGLREADPIXELSPROC readPixels_ = nullptr;
  PFNGLGETERRORPROC getError_ = nullptr;
};

// The font texture's own texels, read through a framebuffer it is attached to: a texture's
// swizzle does not apply there, so a one-channel texture reads back as red only.
Picture TexelsOf(unsigned texture, int width, int height) {
  auto gen = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(SDL_GL_GetProcAddress("glGenFramebuffers"));
  auto bind =
      reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(SDL_GL_GetProcAddress("glBindFramebuffer"));
  auto attach = reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DPROC>(
      SDL_GL_GetProcAddress("glFramebufferTexture2D"));
  auto status = reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(
      SDL_GL_GetProcAddress("glCheckFramebufferStatus"));
  auto remove =
      reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(SDL_GL_GetProcAddress("glDeleteFramebuffers"));
  auto read = reinterpret_cast<PFNGLREADPIXELSPROC>(SDL_GL_GetProcAddress("glReadPixels"));
  Picture p{width, height, {}};
  // Gives up with no pixels if a function cannot be found; the caller checks for an empty rgba.
  if (!gen || !bind || !attach || !status || !remove || !read) return p;
  GLuint fbo = 0;
  gen(1, &fbo);
  bind(GL_FRAMEBUFFER, fbo);
  attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  // A texture format that cannot be rendered to leaves the framebuffer incomplete, and p then
  // stays without pixels.
  if (status(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    p.rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // The rows are not turned over here, unlike in ReadBack. The caller counts texels, for which
    // their order does not matter.
    read(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
  }
  // Puts the window's own framebuffer back, so that later drawing and reading go there.
  bind(GL_FRAMEBUFFER, 0);
  remove(1, &fbo);
  return p;
}

// ---------------------------------------------------------------- a small canvas

struct WindowSize {
  const char* name;
  int width, height;
};

class PainterScaleTest : public PainterTest, public ::testing::WithParamInterface<WindowSize> {};

TEST_P(PainterScaleTest, APanelAndALabelLandWhereTheLayoutPutsThem) {
  ASSERT_TRUE(StartPainter());
  auto& panel = Widget("Panel", nullptr, {0, 0}, {20, 20}, {300, 150});
  Filled(panel, {1, 0, 0, 1});
  // The offset is half the size, negated, which centres the 400 x 80 label on the middle of the
  // canvas.
  auto& label = Widget("Label", nullptr, {0.5f, 0.5f}, {-200, -40}, {400, 80});
  auto& text = label.AddComponent<Text>();
  text.SetText("CURBSIDE");
  text.fontSize = 48;

  const Picture p = Paint(GetParam().width, GetParam().height);
  const Rect panelRect = OnWindow(panel);
  EXPECT_GT(p.Share(Grow(panelRect, -3), Red), 0.99f);
  // Just outside it, all round, the view shows through.
  for (const Rect& beside :
       {Rect{{panelRect.max.x + 3, panelRect.min.y}, {panelRect.max.x + 20, panelRect.max.y}},
        Rect{{panelRect.min.x, panelRect.max.y + 3}, {panelRect.max.x, panelRect.max.y + 20}},
        Rect{{0, 0}, {panelRect.min.x - 3, panelRect.max.y}}}) {
    EXPECT_GT(p.Share(beside, Clear), 0.99f);
  }
  const Rect labelRect = OnWindow(label);
  // The measure for the balance checks below: their tolerances are fractions of it, so they hold
  // at each window size.
  const float ink = p.Share(labelRect, Light);
  EXPECT_GT(ink, 0.03f) << "the label's letters";
  EXPECT_LT(ink, 0.6f) << "letters, not a block";
  // Centred: as much ink either side of the middle.
  const Vec2 mid = labelRect.center();
  const float leftInk = p.Share({labelRect.min, {mid.x, labelRect.max.y}}, Light);
  const float rightInk = p.Share({{mid.x, labelRect.min.y}, labelRect.max}, Light);
  // The halves hold different letters, CURB and SIDE, so their ink is close but not equal.
  EXPECT_NEAR(leftInk, rightInk, 0.35f * ink);
  const float topInk = p.Share({labelRect.min, {labelRect.max.x, mid.y}}, Light);
  const float bottomInk = p.Share({{labelRect.min.x, mid.y}, labelRect.max}, Light);
  EXPECT_NEAR(topInk, bottomInk, 0.5f * ink);
  EXPECT_GT(
      p.Share({{labelRect.max.x + 2, labelRect.min.y}, {labelRect.max.x + 60, labelRect.max.y}},
              Clear),
      0.99f);

  EXPECT_GE(stats.drawCalls, 1);
  EXPECT_GE(stats.triangles, 2 + 2 * 8);  // the panel and eight letters at least
  EXPECT_EQ(glError, 0u);
  EXPECT_EQ(log.ErrorCount(), 0);
}

// The canvas at one, half and one and a half times 1280 x 720, then a tall window where width and
// height would call for different scales.
INSTANTIATE_TEST_SUITE_P(Windows, PainterScaleTest,
                         ::testing::Values(WindowSize{"Canvas", 1280, 720},
                                           WindowSize{"Half", 640, 360},
                                           WindowSize{"FullHd", 1920, 1080},
                                           WindowSize{"Portrait", 720, 1280}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(PainterTest, OnePainterFollowsItsWindowThroughResizes) {
  ASSERT_TRUE(StartPainter());
  // Anchored to the bottom-right corner, so it has to move whenever the window changes size.
  auto& panel = Widget("Panel", nullptr, {1, 1}, {-320, -170}, {300, 150});
  Filled(panel, {1, 0, 0, 1});
  auto& label = Widget("Label", nullptr, {0, 0}, {40, 40}, {400, 80});
  auto& text = label.AddComponent<Text>();
  text.SetText("CURBSIDE");
  text.fontSize = 48;
  // Each size its own scale: the letters are made again for each.
  for (const WindowSize& size : {WindowSize{"A", 1280, 720}, WindowSize{"B", 640, 360},
                                 WindowSize{"C", 2400, 1080}, WindowSize{"D", 1280, 720}}) {
    // The last size repeats the first, so going back to a scale used earlier is tried as well.
    const Picture p = Paint(size.width, size.height);
    const Rect r = OnWindow(panel);
    // The panel ends 20 canvas units short of the right edge. Its laid-out width over 300 is the
    // scale: at 640 x 360 that is 150 / 300 = 0.5, which puts the edge at 640 - 10 = 630.
    EXPECT_NEAR(r.max.x, static_cast<float>(size.width) - 20 * r.size().x / 300, 1) << size.name;
    EXPECT_GT(p.Share(Grow(r, -3), Red), 0.99f) << size.name;
    const float ink = p.Share(OnWindow(label), Light);
    EXPECT_GT(ink, 0.03f) << size.name;
    EXPECT_LT(ink, 0.6f) << size.name;
    EXPECT_EQ(glError, 0u);
    // The painter's own context is still current: once uploaded, its atlas keeps no pixels
    // and no copy of the font file.
    const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    EXPECT_EQ(atlas.TexPixelsAlpha8, nullptr) << size.name;
    EXPECT_EQ(atlas.TexPixelsRGBA32, nullptr) << size.name;
    EXPECT_TRUE(atlas.ConfigData.empty()) << size.name;
  }
}

TEST_F(PainterTest, WithoutItsFontTheCanvasStillDrawsButNoText) {
  EXPECT_FALSE(StartPainter("fonts/missing.ttf"));
  // The failed load is reported once; painting without the font later must not be needed to find
  // out.
  EXPECT_EQ(log.ErrorCount(), 1);
  auto& panel = Widget("Panel", nullptr, {0, 0}, {20, 20}, {300, 150});
  Filled(panel, {1, 0, 0, 1});
  // Placed clear of the panel, so that anything seen in its rect could only be its own text.
  auto& label = Widget("Label", nullptr, {0, 0}, {400, 300}, {400, 80});
  label.AddComponent<Text>().SetText("CURBSIDE");
  const Picture p = Paint(1280, 720);
  EXPECT_GT(p.Share(Grow(OnWindow(panel), -3), Red), 0.99f);
  EXPECT_GT(p.Share(OnWindow(label), Clear), 0.999f);
}

TEST_F(PainterTest, TheCanvasAndTheAdvertsDrawTheirTextFromOneSingleChannelFontTexture) {
  // One atlas shared by both painters, in place of the font path that StartPainter hands over.
  auto fonts = std::make_shared<gl::FontAtlas>();
  ASSERT_TRUE(fonts->Load(AssetFolder() / "fonts/DejaVuSans-Bold.ttf"));
  painter = std::make_unique<gl::UiPainter>();
  ASSERT_TRUE(painter->Init(fonts));
  // A local of the test body, so it is destroyed before TearDown deletes the context its GL
  // objects need.
  gl::AdPainter adverts;
  ASSERT_TRUE(adverts.Init(fonts));
  auto& label = Widget("Label", nullptr, {0, 0}, {100, 100}, {400, 80});
  label.AddComponent<Text>().SetText("CURBSIDE");
  const Picture canvas = Paint(1280, 720);
  EXPECT_GT(canvas.Share(OnWindow(label), Light), 0.01f) << "no text on the canvas";
  // GetIO reads the current ImGui context, which after Paint is the canvas painter's. The address
  // check below proves it uses the shared atlas and not a copy.
  const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  EXPECT_EQ(&atlas, &fonts->atlas());
  // ImGui keeps the texture as an opaque pointer-sized id, so it is turned back into a number to
  // compare with the GL name.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(atlas.TexID), fonts->texture());

  AdLayer layer;
  layer.rect = {0, 0, 1280, 720};
  layer.fullScreen = true;
  layer.button = "Close";
  layer.buttonRect = {1000, 40, 240, 80};
  // Nothing is cleared in between, so the advert goes over the canvas frame. The canvas label ends
  // at 500 across, well away from the spot probed below.
  adverts.Draw({layer}, 1280, 720, stats);
  const Picture advert = ReadBack(1280, 720);
  EXPECT_GT(advert.Share({{1040, 60}, {1200, 100}}, Light), 0.01f) << "no label on the advert";
  EXPECT_EQ(ImGui::GetIO().Fonts, &fonts->atlas()) << "the advert painter left its context";

  // Coverage in red, nothing else: a quarter of what a white RGBA atlas takes.
  ASSERT_NE(fonts->texture(), 0u);
  const Picture texels = TexelsOf(fonts->texture(), atlas.TexWidth, atlas.TexHeight);
  ASSERT_FALSE(texels.rgba.empty()) << "the font texture cannot be read back";
  int covered = 0, coloured = 0;
  for (size_t i = 0; i < texels.rgba.size(); i += 4) {
    // Each comparison adds 0 or 1. Over 1000 strongly covered texels shows that letters are there,
    // and under half of the texture shows that it is not a solid block.
    covered += texels.rgba[i] > 200;
    // Green and blue read back as 0 from a texture with one channel, so a single non-zero texel
    // here would mean more channels are stored.
    coloured += texels.rgba[i + 1] != 0 || texels.rgba[i + 2] != 0;
  }
  EXPECT_GT(covered, 1000);
  EXPECT_LT(covered, atlas.TexWidth * atlas.TexHeight / 2);
  EXPECT_EQ(coloured, 0);
}

TEST_F(PainterTest, WrappedTextStaysInsideItsRect) {
  ASSERT_TRUE(StartPainter());
  auto& label = Widget("Label", nullptr, {0, 0}, {100, 100}, {300, 200});
  auto& text = label.AddComponent<Text>();
  // Some fifty letters at size 40 cannot fit across 300 units, so the text has to break.
  text.SetText("A long line that has to wrap over several lines to fit");
  text.fontSize = 40;
  text.alignment = Text::Align::Left;
  const Picture p = Paint(1280, 720);
  const Rect r = OnWindow(label);
  EXPECT_GT(p.Share(r, Light), 0.05f);
  // Nothing spills to the right of it or out below.
  EXPECT_GT(p.Share({{r.max.x + 1, 0}, {1280, 720}}, Clear), 0.999f);
  EXPECT_GT(p.Share({{0, r.max.y + 1}, {1280, 720}}, Clear), 0.999f);
  // Left aligned: the left edge has ink, lines start there.
  EXPECT_GT(p.Share({r.min, {r.min.x + 30, r.max.y}}, Light), 0.05f);
}

TEST_F(PainterTest, FillAmountCutsAnImageFromTheLeft) {
  ASSERT_TRUE(StartPainter());
  auto& bar = Widget("Bar", nullptr, {0, 0}, {100, 100}, {400, 40});
  Filled(bar, {1, 0, 0, 1}).SetFillAmount(0.25f);
  const Picture p = Paint(1280, 720);
  const Rect r = OnWindow(bar);
  // A quarter of 400 is 100, where the cut falls. This probe stops at 95 and the next starts at
  // 105, which leaves out the edge itself.
  EXPECT_GT(p.Share({r.min + Vec2(2), {r.min.x + 95, r.max.y - 2}}, Red), 0.99f);
  EXPECT_GT(p.Share({{r.min.x + 105, r.min.y}, r.max}, Clear), 0.99f);
}

// A downloaded icon: its own pixels, scaled into the rect, replaced when the picture is.
TEST_F(PainterTest, APictureFromOutsideIsDrawnInPlaceOfTheShape) {
  ASSERT_TRUE(StartPainter());
  // Makes a picture of 4 x 2 pixels whose left two columns have one red value and the right two
  // another. Blue is 255 minus red, so 255 gives pure red and 0 pure blue.
  auto halves = [](uint8_t left, uint8_t right) {
    auto picture = std::make_shared<DecodedImage>();
    picture->width = 4;
    picture->height = 2;
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 4; ++x) {
        const uint8_t r = x < 2 ? left : right;
        picture->rgba.insert(picture->rgba.end(), {r, 0, static_cast<uint8_t>(255 - r), 255});
      }
    }
    return picture;
  };
  auto& icon = Widget("Icon", nullptr, {0, 0}, {100, 100}, {400, 200});
  auto& image = Filled(icon, {1, 1, 1, 1});
  image.picture = halves(255, 0);
  Picture p = Paint(1280, 720);
  Rect r = OnWindow(icon);
  auto blue = [](const Color& c) { return c.b > 0.8f && c.r < 0.15f && c.g < 0.15f; };
  const float mid = r.center().x;
  // Each source pixel is 100 window pixels wide, and smoothing mixes the colours up to 50 either
  // side of the middle. Staying 60 away tests the plain halves only.
  EXPECT_GT(p.Share({{r.min.x + 50, r.min.y + 50}, {mid - 60, r.max.y - 50}}, Red), 0.99f);
  EXPECT_GT(p.Share({{mid + 60, r.min.y + 50}, {r.max.x - 50, r.max.y - 50}}, blue), 0.99f);
  EXPECT_GT(p.Share({{r.max.x + 2, r.min.y}, {r.max.x + 100, r.max.y}}, Clear), 0.99f);
  EXPECT_EQ(glError, 0u);

  // The new picture has the same size as the old one, so the size alone cannot tell the painter
  // that its texture is out of date.
  image.picture = halves(0, 255);
  p = Paint(1280, 720);
  EXPECT_GT(p.Share({{r.min.x + 50, r.min.y + 50}, {mid - 60, r.max.y - 50}}, blue), 0.99f);
  EXPECT_GT(p.Share({{mid + 60, r.min.y + 50}, {r.max.x - 50, r.max.y - 50}}, Red), 0.99f);
  // One whose pixels do not fill its size draws nothing rather than read past them.
  image.picture = std::make_shared<DecodedImage>(DecodedImage{4, 4, {}});
  // A size of 4 x 4 needs 64 bytes and there are none. The rect must come out clear, so neither
  // the old texture nor the plain shape may stand in.
  p = Paint(1280, 720);
  EXPECT_GT(p.Share(r, Clear), 0.99f);
  EXPECT_EQ(glError, 0u);
}

TEST_F(PainterTest, AWidgetTiltedBackIsSeenShorter) {
  ASSERT_TRUE(StartPainter());
  auto& pedal = Widget("Pedal", nullptr, {0, 0}, {100, 100}, {200, 200});
  Filled(pedal, {1, 0, 0, 1});
  // Seen from the front, the height shrinks by the cosine of the angle: cos 60 is 0.5, so 200
  // becomes 100, from 50 to 150 within the rect.
  pedal.transform().localRotation = glm::angleAxis(glm::radians(60.0f), Vec3(1, 0, 0));
  const Picture p = Paint(1280, 720);
  const Rect r = OnWindow(pedal);  // where the layout puts it, untilted
  const float quarter = r.size().y / 4;
  // Half its height, about its middle: the top and bottom quarters show the view behind.
  EXPECT_GT(p.Share({r.min + Vec2(2, quarter + 3), r.max - Vec2(2, quarter + 3)}, Red), 0.99f);
  EXPECT_GT(p.Share({r.min, {r.max.x, r.min.y + quarter - 3}}, Clear), 0.99f);
  EXPECT_GT(p.Share({{r.min.x, r.max.y - quarter + 3}, r.max}, Clear), 0.99f);
}

TEST_F(PainterTest, ButtonsLookHeldWhileTouchedAndGreyWhenNotInteractable) {
  ASSERT_TRUE(StartPainter());
  UiEvents ui;
  world.AddSystem(&ui);
  const Color blue{0.2f, 0.5f, 0.9f, 1};
  std::vector<GameObject*> buttons;
  for (int i = 0; i < 3; ++i) {
    // Buttons start at 100, 350 and 600 and are 200 wide, so each has 50 units of clear space
    // beside it.
    auto& o = Widget("B" + std::to_string(i), nullptr, {0, 0},
                     {100 + 250 * static_cast<float>(i), 100}, {200, 100});
    Filled(o, blue);
    o.AddComponent<Button>();
    // A caption takes the button's look too.
    auto& caption = Widget("Caption", &o, {0, 0}, {0, 0}, {200, 30});
    Filled(caption, {1, 1, 1, 1});
    buttons.push_back(&o);
  }
  // The three now differ: the first is untouched, the second gets the touch below and the third
  // takes no input.
  buttons[2]->GetComponent<Button>()->interactable = false;
  // A touch that has begun and not ended counts as held. Its position is in canvas units, as
  // CanvasRectOf gives them.
  world.input().SetTouches({{1, CanvasRectOf(*buttons[1]).center(), TouchPhase::Began}});
  // Turns the touch into the button's pressed state, so it has to run before Paint.
  ui.PollInput(world);
  ASSERT_TRUE(buttons[1]->GetComponent<Button>()->pressedLook());

  const Picture p = Paint(1280, 720);
  auto face = [&](int i) {
    const Vec2 c = OnWindow(*buttons[static_cast<size_t>(i)]).center();
    // The centre is 50 down, so this reads 80 down from the button's top, clear of the caption
    // that covers the first 30.
    return p.At(static_cast<int>(c.x), static_cast<int>(c.y) + 30);
  };
  auto caption = [&](int i) {
    const Vec2 c = OnWindow(*buttons[static_cast<size_t>(i)]->GetChild(0)).center();
    return p.At(static_cast<int>(c.x), static_cast<int>(c.y));
  };
  EXPECT_LT(Distance(face(0), blue), 0.02f);
  const Color held = face(1);
  // The least drop grows with the channel, 0.03 of 0.2, 0.1 of 0.5 and 0.15 of 0.9, as suits a
  // colour darkened in proportion.
  EXPECT_LT(held.r, blue.r - 0.03f);
  EXPECT_LT(held.g, blue.g - 0.1f);
  EXPECT_LT(held.b, blue.b - 0.15f);
  EXPECT_LT(caption(1).r, 0.9f) << "the caption darkens with its button";
  const Color off = face(2);
  EXPECT_LT(std::abs(off.r - off.b), 0.06f) << "grey, not blue";
  EXPECT_GT(Distance(off, blue), 0.2f);
  EXPECT_LT(caption(2).r, 0.9f);
}

// A row of options: the one in force takes no click, yet it is the one that stands out.
TEST_F(PainterTest, TheChosenOptionIsLitAndRingedTheOthersQuieterAndALockedOneGrey) {
  ASSERT_TRUE(StartPainter());
  const Color amber{1.0f, 0.76f, 0.12f, 1};
  const std::vector<std::string> tags = {"Chosen", "Choice", ""};
  std::vector<GameObject*> buttons;
  for (size_t i = 0; i < tags.size(); ++i) {
    auto& o = Widget("B" + std::to_string(i), nullptr, {0, 0},
                     {100 + 250 * static_cast<float>(i), 100}, {200, 100});
    Filled(o, amber);
    o.SetTag(tags[i]);
    // Only "Choice" can be clicked. The chosen and the locked button are both not interactable, so
    // the tag alone must keep the chosen one from turning grey.
    o.AddComponent<Button>().interactable = tags[i] == "Choice";
    buttons.push_back(&o);
  }
  const Picture p = Paint(1280, 720);
  auto face = [&](size_t i) {
    const Vec2 c = OnWindow(*buttons[i]).center();
    return p.At(static_cast<int>(c.x), static_cast<int>(c.y));
  };
  // Just outside the left edge, where the ring runs.
  auto rim = [&](size_t i) {
    const Rect r = OnWindow(*buttons[i]);
    return p.At(static_cast<int>(r.min.x) - 6, static_cast<int>(r.center().y));
  };
  EXPECT_LT(Distance(face(0), amber), 0.02f) << "lit, though it takes no click";
  EXPECT_TRUE(Light(rim(0))) << "ringed";
  const Color other = face(1);
  EXPECT_LT(other.r, amber.r - 0.2f) << "quieter";
  // Amber has 0.88 more red than blue. Grey would bring that close to 0, so a gap of 0.15 shows
  // that the hue survives the dimming.
  EXPECT_GT(other.r - other.b, 0.15f) << "still in its colour";
  EXPECT_TRUE(Clear(rim(1)));
  const Color locked = face(2);
  EXPECT_LT(std::abs(locked.r - locked.b), 0.06f) << "grey";
  EXPECT_TRUE(Clear(rim(2)));
}

TEST_F(PainterTest, WhatDrawsOnTopIsWhatAClickHits) {
  ASSERT_TRUE(StartPainter());
  auto& canvas = world.CreateObject("Canvas");
  auto& panelA = world.CreateObject("PanelA", &canvas);
  auto& panelB = world.CreateObject("PanelB", &canvas);
  // B spans 100 to 300 both ways, A 150 to 350 and Top 250 to 310, so the three overlap in part.
  auto& b = Widget("B", &panelB, {0, 0}, {100, 100}, {200, 200});
  Filled(b, {0, 0, 1, 1});
  b.AddComponent<Button>();
  // Made after B, but drawn in PanelA's turn, under everything in PanelB.
  auto& a = Widget("A", &panelA, {0, 0}, {150, 150}, {200, 200});
  Filled(a, {1, 0, 0, 1});
  a.AddComponent<Button>();
  // A later root draws over both.
  auto& top = Widget("Top", nullptr, {0, 0}, {250, 250}, {60, 60});
  Filled(top, {0, 1, 0, 1});
  top.AddComponent<Button>();

  const Picture p = Paint(1280, 720);
  // One point serves both the picture and the hit test, because at 1280 x 720 a canvas unit is one
  // window pixel.
  struct Probe {
    Vec2 at;
    GameObject* hit;
    Color color;
  };
  // (200, 200) lies in A and B, and B wins; (320, 320) lies in A alone; (270, 270) lies in all
  // three, and Top wins.
  for (const Probe& probe :
       {Probe{{200, 200}, &b, {0, 0, 1, 1}}, Probe{{320, 320}, &a, {1, 0, 0, 1}},
        Probe{{270, 270}, &top, {0, 1, 0, 1}}}) {
    Button* hit = UiEvents::HitTest(world, probe.at);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(&hit->gameObject(), probe.hit) << probe.at.x;
    EXPECT_LT(
        Distance(p.At(static_cast<int>(probe.at.x), static_cast<int>(probe.at.y)), probe.color),
        0.02f)
        << probe.at.x;
  }
}

TEST_F(PainterTest, SlidersShowTheirValueAndHiddenWidgetsNothing) {
  ASSERT_TRUE(StartPainter());
  auto& bar = Widget("Bar", nullptr, {0, 0}, {100, 100}, {400, 30});
  auto& slider = bar.AddComponent<Slider>();
  slider.maxValue = 100;
  slider.fillColor = {1, 0, 0, 1};
  // Fully transparent, so the knob does not cover the place where the fill ends.
  slider.knobColor = {0, 0, 0, 0};
  slider.SetValue(50);
  auto& hidden = Widget("Hidden", nullptr, {0, 0}, {100, 300}, {200, 100});
  Filled(hidden, {1, 0, 0, 1});
  hidden.SetActive(false);
  auto& disabled = Widget("Disabled", nullptr, {0, 0}, {400, 300}, {200, 100});
  // Hidden in another way than the widget above: the object stays active and just its image is
  // switched off.
  Filled(disabled, {1, 0, 0, 1}).SetEnabled(false);

  const Picture p = Paint(1280, 720);
  const Rect r = OnWindow(bar);
  const float midY = r.center().y;
  // Half of the 400 wide bar is filled, so the colour ends at 200. The probes keep 20 away from
  // that point and from both ends.
  EXPECT_GT(p.Share({{r.min.x + 20, midY - 2}, {r.min.x + 180, midY + 2}}, Red), 0.95f);
  EXPECT_EQ(p.Share({{r.min.x + 220, midY - 2}, {r.max.x - 20, midY + 2}}, Red), 0.0f);
  EXPECT_GT(p.Share(OnWindow(hidden), Clear), 0.999f);
  EXPECT_GT(p.Share(OnWindow(disabled), Clear), 0.999f);
}

// ---------------------------------------------------------------- the gameplay scene

class GameplayPaintTest : public PainterTest, public ::testing::WithParamInterface<WindowSize> {
 protected:
  void TearDown() override {
    // The mode is static and outlives the test, so it is put back for whatever runs next in this
    // process.
    game::GameConstants::currentMode = 1;
    PainterTest::TearDown();
  }
  GameObject& Obj(const std::string& path) {
    auto* o = world.FindIncludingInactive(path);
    EXPECT_NE(o, nullptr) << path;
    return *o;
  }
};

TEST_P(GameplayPaintTest, HudCornersAndThePauseScreenAreWhereTheLayoutPutsThem) {
  ASSERT_TRUE(StartPainter());
  const WindowSize& size = GetParam();
  // Paint sets the size as well, but only after loading. The scene has to see the right window
  // while it is built and stepped.
  world.app().screenWidth = size.width;
  world.app().screenHeight = size.height;
  scenes::RegisterGame(world);
  game::GameConstants::currentMode = 3;  // straight to driving
  world.LoadScene("_GamePlay");
  auto* controller = game::GamePlayScript::_instance.get();
  ASSERT_NE(controller, nullptr);
  StepFrames(world, 3);
  Obj("StartObjectiveScreen").SetActive(false);  // the first order, read and closed

  // The limits below are 40 canvas units times this scale, so one number holds for windows of
  // different sizes.
  const CanvasFit fit = CanvasFit::For(size.width, size.height);
  const Picture hud = Paint(size.width, size.height);
  // The coins pill hugs the top-left corner and shows its gold coin.
  const Rect coins = OnWindow(Obj("Coins"));
  EXPECT_LT(coins.min.x, 40 * fit.scale);
  EXPECT_LT(coins.min.y, 40 * fit.scale);
  // A square at the left end of the pill, as wide as the pill is high, which is where the coin
  // sits.
  EXPECT_GT(hud.Share({coins.min, {coins.min.x + coins.size().y, coins.max.y}}, Gold), 0.3f);
  EXPECT_GT(hud.Share(OnWindow(Obj("CoinsTotal")), Light), 0.01f) << "its total";
  // The pause button hugs the top-right corner, the throttle the bottom-right.
  const Rect pause = OnWindow(Obj("PauseButton"));
  EXPECT_GT(pause.max.x, static_cast<float>(size.width) - 40 * fit.scale);
  EXPECT_LT(pause.min.y, 40 * fit.scale);
  const Rect throttle = OnWindow(Obj("Throttle"));
  EXPECT_GT(throttle.max.x, static_cast<float>(size.width) - 40 * fit.scale);
  EXPECT_GT(throttle.max.y, static_cast<float>(size.height) - 40 * fit.scale);
  // Takes 30% of the width off each side and so looks at the middle of the pedal, where little of
  // the view may show through.
  EXPECT_LT(hud.Share(Grow(throttle, -throttle.size().x * 0.3f), Clear), 0.2f) << "drawn";
  const Rect steer = OnWindow(Obj("Left"));
  EXPECT_LT(steer.min.x, 40 * fit.scale);
  EXPECT_GT(steer.max.y, static_cast<float>(size.height) - 40 * fit.scale);
  // The middle of the road is left clear.
  const Vec2 mid(static_cast<float>(size.width) / 2, static_cast<float>(size.height) / 2);
  EXPECT_GT(hud.Share({mid - Vec2(40), mid + Vec2(40)}, Clear), 0.99f);

  controller->Pause();
  // Painted without stepping the world, so Pause must have shown its screen by the time it
  // returns.
  const Picture paused = Paint(size.width, size.height);
  GameObject& screen = Obj("pauseScreen");
  const Rect title = OnWindow(*screen.Find("Card/Ribbon/Title"));
  EXPECT_GT(paused.Share(title, Light), 0.02f) << "the title's letters";
  EXPECT_NEAR(title.center().x, mid.x, 2);
  const Rect card = OnWindow(*screen.Find("Card"));
  EXPECT_NEAR(card.center().x, mid.x, 2);
  EXPECT_NEAR(card.center().y, mid.y, 2);
  // A strip from 20 to 70 units inside the card's left edge, beside the buttons and level with the
  // middle.
  const Rect margin{{card.min.x + 20 * fit.scale, mid.y - 40 * fit.scale},
                    {card.min.x + 70 * fit.scale, mid.y + 40 * fit.scale}};
  EXPECT_GT(paused.Share(margin, Light), 0.99f) << "a light card beside the buttons";
  const Rect resume = OnWindow(*screen.Find("Card/ResumeButton"));
  EXPECT_NEAR(resume.center().x, mid.x, 2);
  EXPECT_GT(resume.min.y, title.max.y) << "the buttons under the title";
  // Sampled at 70% of the height and not at the centre, where a letter of the caption could lie.
  const Color face = paused.At(static_cast<int>(resume.center().x),
                               static_cast<int>(resume.min.y + resume.size().y * 0.7f));
  EXPECT_GT(face.g, face.r + 0.2f) << "the green resume button";
  // The game behind is dimmed all over.
  EXPECT_EQ(
      paused.Share({mid + Vec2(0, resume.size().y * 3), mid + Vec2(1, resume.size().y * 3 + 1)},
                   Clear),
      0.0f);
  EXPECT_EQ(glError, 0u);
}

// Wide, wider, squarer and tall windows, so the corner checks run both with spare width and with
// spare height.
INSTANTIATE_TEST_SUITE_P(Windows, GameplayPaintTest,
                         ::testing::Values(WindowSize{"Laptop", 1280, 720},
                                           WindowSize{"Phone", 2400, 1080},
                                           WindowSize{"Tablet", 1024, 768},
                                           WindowSize{"Portrait", 720, 1280}),
                         [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------- the font atlas

// The atlas on its own, as a window of each size asks for it; no GL context is needed.
struct AtlasCase {
  const char* name;
  float scale;       // window pixels per canvas unit
  int maxAtlasSide;  // what the renderer takes
};

class FontAtlasTest : public ::testing::TestWithParam<AtlasCase> {};

TEST_P(FontAtlasTest, AnyWindowGetsEverySizeWithinWhatTheBuilderAndTheRendererHold) {
  const AtlasCase& c = GetParam();
  LogCapture log;
  gl::UiFonts fonts;
  ASSERT_TRUE(fonts.Load(AssetFolder() / "fonts/DejaVuSans-Bold.ttf"));
  fonts.SetMaxAtlasSide(c.maxAtlasSide);
  // Read before Prepare, which may lower the limit to fit the atlas but must not raise it.
  const float glyphCap = fonts.maxFontPixels();
  // Declared after fonts and so destroyed first: its configs point into the font file's bytes that
  // fonts holds.
  ImFontAtlas atlas;
  ASSERT_TRUE(fonts.Prepare(atlas, c.scale));
  EXPECT_LE(atlas.TexWidth, c.maxAtlasSide);
  EXPECT_LE(atlas.TexHeight, c.maxAtlasSide);
  EXPECT_EQ(log.ErrorCount(), 0);
  ASSERT_EQ(fonts.fontCount(), 6);
  EXPECT_LE(fonts.maxFontPixels(), glyphCap);
  float previous = 0;
  // The six canvas sizes in rising order. Equal results are allowed, since large sizes can meet at
  // the limit. For 20 at scale 6 the upper bound is 20 * 6 * 1.06 = 127.2, rounded up to 128.
  for (float canvasSize : {20, 26, 34, 44, 58, 76}) {
    const ImFont* font = fonts.Pick(canvasSize);
    ASSERT_NE(font, nullptr);
    EXPECT_LE(font->FontSize, fonts.maxFontPixels()) << canvasSize;
    EXPECT_GE(font->FontSize, previous) << canvasSize;
    // Nothing grows past the window's own size for it.
    EXPECT_LE(font->FontSize, std::ceil(canvasSize * std::max(c.scale, 1.0f) * 1.06f));
    previous = font->FontSize;
  }
  // False here means that nothing had to be rebuilt, not that building failed.
  EXPECT_FALSE(fonts.Prepare(atlas, c.scale)) << "built once for the same size";
  // Every size reads the one copy of the file the fonts keep, and the atlas frees none of it.
  std::set<const void*> sources;
  for (const ImFontConfig& config : atlas.ConfigData) {
    sources.insert(config.FontData);
    EXPECT_FALSE(config.FontDataOwnedByAtlas);
  }
  EXPECT_EQ(sources.size(), 1u);

  // A character the font lacks still draws the font's replacement mark, though no table runs
  // up to that mark's code point.
  for (int i = 0; i < atlas.Fonts.Size; ++i) {
    const ImFont* font = atlas.Fonts[i];
    // A second atlas that holds just the replacement mark at the same size, to measure what a
    // missing character should look like.
    ImFontAtlas reference;
    ImFontConfig config;
    config.OversampleH = config.OversampleV = 1;
    // Ranges are pairs of first and last code point, ended by a zero. ImGui keeps the pointer and
    // reads it in Build, so the array has to outlive the call that takes it.
    static constexpr ImWchar kReplacement[] = {0xFFFD, 0xFFFD, 0};
    reference.AddFontFromFileTTF((AssetFolder() / "fonts/DejaVuSans-Bold.ttf").string().c_str(),
                                 font->FontSize, &config, kReplacement);
    // The same builder and flags as the atlas under test, since another rasteriser could give
    // slightly different measures.
    reference.FontBuilderIO = atlas.FontBuilderIO;
    reference.FontBuilderFlags = atlas.FontBuilderFlags;
    ASSERT_TRUE(reference.Build());
    // The lookup without a fallback returns null unless the font really has the mark, so this
    // cannot compare one fallback with another.
    const ImFontGlyph* mark = reference.Fonts[0]->FindGlyphNoFallback(0xFFFD);
    ASSERT_NE(mark, nullptr);
    // 0x4E2D and 0xFFFD lie past 0x20AC, the highest code point the lookup may cover, so they run
    // off its end. 0x0101 lies below that and tests a gap in the loaded characters.
    for (const ImWchar missing : {ImWchar{0x4E2D}, ImWchar{0xFFFD}, ImWchar{0x0101}}) {
      // Advance and box are compared, not texture coordinates, which differ because each atlas
      // packs its glyphs in its own way.
      const ImFontGlyph* drawn = font->FindGlyph(missing);
      ASSERT_NE(drawn, nullptr);
      EXPECT_FLOAT_EQ(drawn->AdvanceX, mark->AdvanceX) << font->FontSize << " " << missing;
      EXPECT_FLOAT_EQ(drawn->X1 - drawn->X0, mark->X1 - mark->X0) << font->FontSize;
      EXPECT_FLOAT_EQ(drawn->Y1 - drawn->Y0, mark->Y1 - mark->Y0) << font->FontSize;
      // ImGui keeps advances in a table of their own with their own fallback, so measuring text
      // could go wrong even when drawing is right.
      EXPECT_FLOAT_EQ(font->GetCharAdvance(missing), mark->AdvanceX) << font->FontSize;
    }
    // One entry for each code point from 0 to 0x20AC. Loading the mark under its own code would
    // stretch the table to more than 65,000 entries for each size.
    EXPECT_LE(font->IndexLookup.Size, 0x20AC + 1) << font->FontSize;
  }
}

// Scale rises while the renderer takes 16384 a side, then stays at 6 with 2048 and 512, where the
// sizes have to shrink to fit.
INSTANTIATE_TEST_SUITE_P(
    Windows, FontAtlasTest,
    ::testing::Values(AtlasCase{"Canvas", 1, 16384}, AtlasCase{"Uhd4K", 3, 16384},
                      AtlasCase{"FiveK", 4, 16384}, AtlasCase{"EightK", 6, 16384},
                      AtlasCase{"Widest", 12.8f, 16384}, AtlasCase{"EightKOnAPhoneGpu", 6, 2048},
                      AtlasCase{"EightKOnATinyGpu", 6, 512}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(FontAtlas, AFontFileIsKeptAtItsOwnSizeAndAnythingElseIsRefusedWithOneLine) {
  const std::filesystem::path dir =
      std::filesystem::path(::testing::TempDir()) / "curbside-font-load";
  // Clears what an interrupted earlier run may have left, since copying onto an existing file
  // would throw.
  std::filesystem::remove_all(dir);
  // Makes the parent folder too. A directory with a font's name exists as a path but has no bytes
  // to read as a file.
  std::filesystem::create_directories(dir / "folder.ttf");
  const std::filesystem::path font = AssetFolder() / "fonts/DejaVuSans-Bold.ttf";
  std::filesystem::copy_file(font, dir / "copy.ttf");
  { std::ofstream(dir / "empty.ttf"); }
  { std::ofstream(dir / "words.ttf") << "not a font at all\n"; }
  struct Case {
    const char* file;
    bool loads;
  };
  for (const Case& c :
       {Case{"copy.ttf", true}, Case{"missing.ttf", false}, Case{"folder.ttf", false},
        Case{"empty.ttf", false}, Case{"words.ttf", false}}) {
    // New for each file, so the count covers this one load.
    LogCapture log;
    gl::UiFonts fonts;
    EXPECT_EQ(fonts.Load(dir / c.file), c.loads) << c.file;
    EXPECT_EQ(log.ErrorCount(), c.loads ? 0 : 1) << c.file;
    // The bytes held match the file's size exactly, with no spare room, and a refused file leaves
    // none behind.
    EXPECT_EQ(fonts.heldBytes(), c.loads ? std::filesystem::file_size(font) : 0u) << c.file;
  }
  std::filesystem::remove_all(dir);
}

TEST(FontAtlas, TheCanvasSizesStayAsTheyWereAndOnlyTheLargestStopGrowing) {
  gl::UiFonts fonts;
  ASSERT_TRUE(fonts.Load(AssetFolder() / "fonts/DejaVuSans-Bold.ttf"));
  // A large side, so the texture is not what limits the sizes here.
  fonts.SetMaxAtlasSide(16384);
  ImFontAtlas atlas;
  ASSERT_TRUE(fonts.Prepare(atlas, 1));
  EXPECT_FLOAT_EQ(fonts.Pick(20)->FontSize, 20);
  EXPECT_FLOAT_EQ(fonts.Pick(76)->FontSize, 76);

  // At 8K the small sizes are still drawn sharp at six times; the large ones share the cap.
  ASSERT_TRUE(fonts.Prepare(atlas, 6));
  // Six times 20 is 120, and the bound of 110 leaves room for a slightly smaller choice.
  EXPECT_GT(fonts.Pick(20)->FontSize, 110);
  // The same pointer, not just an equal size: 58 and 76 would need 348 and 456 pixels, and one
  // font at the limit serves both.
  EXPECT_EQ(fonts.Pick(58), fonts.Pick(76));
  EXPECT_FLOAT_EQ(fonts.Pick(76)->FontSize, std::floor(fonts.maxFontPixels()));
}

}  // namespace

// The window and the runs that open one: its events, the screenshot runs, the real program.
#include <gtest/gtest.h>

#include <GLES3/gl3.h>
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/run_game.h"
#include "app/window_loop.h"
#include "game/game_constants.h"
#include "platform/engine.h"
#include "platform/gl/png_file.h"
#include "platform/gl/shaders.h"
#include "platform/render.h"
#include "platform/sdl/window.h"

namespace {

namespace fs = std::filesystem;
using engine::Window;
using engine::WindowOptions;

// Returns null, with the reason in error, where no context can be had; the tests that call it then
// skip with that reason.
std::unique_ptr<Window> OpenOffscreen(int fpsCap, std::string& error) {
  WindowOptions options;
  options.width = 200;
  options.height = 150;
  options.offscreen = true;
  options.fpsCap = fpsCap;
  return Window::Open(options, error);
}

// A file that cannot be opened reads as empty text, so a search in it simply finds nothing.
std::string ReadText(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Packs red, green and blue into one number, so that (255, 128, 0) becomes 0xFF8000, and counts
// the different ones. Alpha is left out. The loop condition looks at the fourth byte of a pixel,
// so an incomplete one at the end is never read.
size_t DistinctColours(const engine::gl::RgbaImage& image) {
  std::set<uint32_t> colours;
  for (size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
    colours.insert(static_cast<uint32_t>(image.pixels[i]) << 16 | image.pixels[i + 1] << 8 |
                   image.pixels[i + 2]);
  }
  return colours.size();
}

// Keeps each notification in order and not just the latest state, so a pause that is announced
// twice shows up as an extra entry.
class PauseLog final : public engine::Component {
 public:
  std::vector<bool> calls;

 protected:
  void OnApplicationPause(bool paused) override { calls.push_back(paused); }
};

SDL_Event WindowEvent(SDL_WindowEventID id) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  // SDL stores the event id in a single byte, hence the cast from the enumeration.
  e.window.event = static_cast<Uint8>(id);
  return e;
}

SDL_Event Key(SDL_Keycode key, Uint32 type = SDL_KEYDOWN) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.sym = key;
  return e;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    window = OpenOffscreen(0, error);
    if (!window) GTEST_SKIP() << "no offscreen OpenGL ES 3.0 context here: " << error;
    // The world owns the component; the fixture only keeps a pointer to it, which is good for as
    // long as the object exists.
    pauses = &world.CreateObject("Listener").AddComponent<PauseLog>();
    world.Frame(1.0 / 60);  // only started components hear of pauses
  }
  // The result says whether the window took the event for itself; false means it is left for the
  // game's own input.
  bool Send(const SDL_Event& e) { return window->Handle(e, world); }

  std::unique_ptr<Window> window;
  engine::World world;
  PauseLog* pauses = nullptr;
};

// Lost focus and being minimised are two separate reasons to pause, and listeners hear only when
// the combined state changes. In the first half the window is restored while still unfocused, so
// nothing is sent until focus returns. In the second half a repeated focus gain and a repeated
// minimise add nothing, leaving one true and one false more.
TEST_F(WindowTest, MinimisingOrLosingFocusPausesOnceAndBothMustEndToResume) {
  using V = std::vector<bool>;
  EXPECT_TRUE(Send(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST)));
  EXPECT_EQ(pauses->calls, V({true}));
  Send(WindowEvent(SDL_WINDOWEVENT_MINIMIZED));
  Send(WindowEvent(SDL_WINDOWEVENT_RESTORED));
  EXPECT_EQ(pauses->calls, V({true})) << "restored, but still without focus";
  Send(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
  EXPECT_EQ(pauses->calls, V({true, false}));
  Send(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
  Send(WindowEvent(SDL_WINDOWEVENT_MINIMIZED));
  Send(WindowEvent(SDL_WINDOWEVENT_MINIMIZED));
  Send(WindowEvent(SDL_WINDOWEVENT_RESTORED));
  EXPECT_EQ(pauses->calls, V({true, false, true, false}));
  EXPECT_FALSE(window->paused());
}

TEST_F(WindowTest, TakesQuitCloseAndF11AndLeavesOtherInputAlone) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  EXPECT_TRUE(Send(quit));
  EXPECT_TRUE(world.app().quitRequested);
  // Cleared again so that the close event has to set it by itself.
  world.app().quitRequested = false;
  EXPECT_TRUE(Send(WindowEvent(SDL_WINDOWEVENT_CLOSE)));
  EXPECT_TRUE(world.app().quitRequested);

  EXPECT_TRUE(Send(Key(SDLK_F11)));
  // The release of F11 is taken as well as the press, so the game never sees half of a keystroke
  // that was meant for the window.
  EXPECT_TRUE(Send(Key(SDLK_F11, SDL_KEYUP)));
  EXPECT_FALSE(Send(Key(SDLK_a)));
  EXPECT_FALSE(Send(Key(SDLK_ESCAPE, SDL_KEYUP)));
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  EXPECT_FALSE(Send(motion));
  EXPECT_TRUE(pauses->calls.empty());
}

TEST_F(WindowTest, SyncGivesTheDrawableSizeAndTheScreenSaverWish) {
  // A size the window does not have, so the checks below pass only if Sync really writes both
  // fields.
  world.app().screenWidth = world.app().screenHeight = 1;
  world.app().screenNeverSleeps = true;
  window->Sync(world);
  EXPECT_EQ(world.app().screenWidth, window->drawableWidth());
  EXPECT_EQ(world.app().screenHeight, window->drawableHeight());
  EXPECT_EQ(window->drawableWidth(), 200);
  EXPECT_EQ(SDL_IsScreenSaverEnabled(), SDL_FALSE);
  // The wish is tried both ways: a Sync that could only switch the screen saver off would leave it
  // off after the game stops asking.
  world.app().screenNeverSleeps = false;
  window->Sync(world);
  EXPECT_EQ(SDL_IsScreenSaverEnabled(), SDL_TRUE);
}

TEST(WindowFrameCap, PresentWaitsOutTheRestOfEachFrame) {
  std::string error;
  auto window = OpenOffscreen(50, error);
  if (!window) GTEST_SKIP() << "no offscreen OpenGL ES 3.0 context here: " << error;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 10; ++i) window->Present();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // A cap of 50 gives each frame 20 ms. The first Present may have nothing to wait for, which
  // leaves nine full waits out of ten calls: 9 x 20 = 180 ms.
  EXPECT_GE(elapsed, std::chrono::milliseconds(180));
}

// Every pixel of this loops long enough that the driver is still at it when a window that did
// not wait would already have presented the frames after it.
constexpr const char* kSlowVertex = R"(#version 300 es
void main() {
  vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";
// The loop feeds the colour that is written, so the driver cannot drop it as unused work. At 640
// by 480 one full-screen draw covers 307,200 pixels with 3,000 steps each, about 922 million
// steps.
constexpr const char* kSlowFragment = R"(#version 300 es
precision highp float;
out vec4 outColor;
void main() {
  float v = gl_FragCoord.x * 0.001;
  for (int i = 0; i < 3000; ++i) v = fract(v * 1.37 + 0.011);
  outColor = vec4(v);
}
)";

// A window on a driver that never blocks on a swap (SDL's offscreen one here) must not run
// ahead of its drawing: the frame before last is done whenever Present returns.
TEST(WindowFramesInFlight, PresentReturnsOnlyOnceTheFramesBeforeTheLastFewAreDrawn) {
  const char* was = std::getenv("SDL_VIDEODRIVER");
  // Copied before the variable is changed, because the pointer from getenv may no longer be good
  // after setenv. The old value, or its absence, is put back as soon as the window is open, so
  // later tests and the programs they start are not affected.
  const std::string previous = was != nullptr ? was : "";
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  WindowOptions options;
  options.width = 640;
  options.height = 480;
  options.fpsCap = 0;  // a window, not a screenshot: Present does not finish the frame itself
  std::string error;
  auto window = Window::Open(options, error);
  if (was != nullptr) {
    ::setenv("SDL_VIDEODRIVER", previous.c_str(), 1);
  } else {
    ::unsetenv("SDL_VIDEODRIVER");
  }
  if (!window) GTEST_SKIP() << "no OpenGL ES 3.0 window here: " << error;
  engine::gl::Program slow("slow", kSlowVertex, kSlowFragment);
  ASSERT_NE(slow.id(), 0u);
  GLuint vao = 0;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glUseProgram(slow.id());
  // No vertex data is needed: the shader turns vertex ids 0, 1 and 2 into the corners (-1, -1),
  // (3, -1) and (-1, 3), one triangle that covers the whole window. It is drawn three times to
  // make the work last.
  for (int i = 0; i < 3; ++i) glDrawArrays(GL_TRIANGLES, 0, 3);
  // The fence stands behind the three draws, so it is signalled only when they are complete. The
  // flush hands it to the driver without waiting for it.
  GLsync drawn = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  glFlush();
  // Goes round kFramesInFlight + 1 times, so the slow frame is older than the frames that may
  // still be in progress when the last Present returns.
  for (size_t i = 0; i <= Window::kFramesInFlight; ++i) window->Present();
  GLint status = 0;
  // Only asks for the state and does not wait. If the fence is signalled here, the waiting was
  // done inside Present.
  glGetSynciv(drawn, GL_SYNC_STATUS, 1, nullptr, &status);
  EXPECT_EQ(status, GL_SIGNALED);
  glDeleteSync(drawn);
  glDeleteVertexArrays(1, &vao);
}

class ScreenshotRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // The window opened for this check is closed at once; it only decides whether to skip. The
    // test's folder is made after it, so a skipped test leaves nothing behind.
    if (!OpenOffscreen(0, error)) GTEST_SKIP() << "no offscreen OpenGL ES 3.0 context: " << error;
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir = fs::temp_directory_path() / ("curbside-window-" + std::to_string(::getpid()) + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    fs::remove_all(dir);
    game::GameConstants::currentMode = 1;
  }
  int Run(std::vector<std::string> args) {
    out.str("");
    err.str("");
    // Saved data goes one level below the test's folder, apart from the pictures written beside
    // it.
    args.insert(args.begin(), {"--data-dir", (dir / "data").string()});
    return app::RunGame(args, out, err);
  }
  // The real program, on saved data of its own; its output goes to NAME.out and NAME.err.
  int Program(const std::string& name, const std::string& args) {
    const std::string command =
        std::string(CURBSIDE_BINARY) + " --data-dir " + (dir / (name + "-data")).string() + " " +
        args + " > " + (dir / (name + ".out")).string() + " 2> " + (dir / (name + ".err")).string();
    // The value is the wait status of the shell and not the plain exit code; on Linux an exit code
    // of 1 arrives as 256. Zero still means success, and that is all the callers compare with.
    return std::system(command.c_str());
  }
  // A failed read is reported here with its reason, but the test goes on, so callers must assert
  // on the result before they use the image.
  std::optional<engine::gl::RgbaImage> Picture(const fs::path& file) {
    std::string error;
    auto image = engine::gl::ReadPng(file, error);
    EXPECT_TRUE(image) << error;
    return image;
  }

  fs::path dir;
  std::ostringstream out, err;
  engine::LogCapture log;
};

TEST_F(ScreenshotRunTest, TheProgramWritesAPictureOfTheGameplayScene) {
  const fs::path png = dir / "out.png";
  ASSERT_EQ(Program("shot", "--screenshot " + png.string() +
                                " --frames 30 --width 320 --height 180 --mode 1 --scene _GamePlay"
                                " --seed 4 --stats"),
            0)
      << ReadText(dir / "shot.err");
  const auto image = Picture(png);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 320);
  EXPECT_EQ(image->height, 180);
  // A cleared or nearly empty picture would have only a few colours, so this tells a drawn scene
  // from a file that merely has the right size.
  EXPECT_GT(DistinctColours(*image), 50u);
  const std::string stats = ReadText(dir / "shot.out");
  // Only the frame count is known beforehand. The other figures depend on the machine and the
  // scene, so just their labels are looked for.
  for (const char* line :
       {"frames: 30\n", "mean frame time: ", "mean draw calls: ", "mean triangles per frame: "}) {
    EXPECT_NE(stats.find(line), std::string::npos) << line << " in " << stats;
  }
}

// Each run a process of its own: a second run in one process starts from what the first left
// in the game's statics.
TEST_F(ScreenshotRunTest, TheSameSeedDrawsTheSamePicture) {
  const std::string common =
      " --frames 20 --width 160 --height 90 --mode 1 --scene _GamePlay --seed 9";
  ASSERT_EQ(Program("a", "--screenshot " + (dir / "a.png").string() + common), 0);
  ASSERT_EQ(Program("b", "--screenshot " + (dir / "b.png").string() + common), 0);
  EXPECT_TRUE(ReadText(dir / "b.out").empty()) << "no stats unless asked";
  const auto a = Picture(dir / "a.png"), b = Picture(dir / "b.png");
  ASSERT_TRUE(a && b);
  // Compared with == inside EXPECT_TRUE, so a failure does not print the pixel data of both
  // images.
  EXPECT_TRUE(a->pixels == b->pixels);
}

TEST_F(ScreenshotRunTest, QualityFromTheCommandLineReachesTheRenderer) {
  const std::string common =
      " --frames 10 --width 160 --height 90 --mode 1 --scene _GamePlay"
      " --seed 2 --stats --screenshot ";
  ASSERT_EQ(Program("low", "--quality 0" + common + (dir / "low.png").string()), 0);
  ASSERT_EQ(Program("high", "--quality 5" + common + (dir / "high.png").string()), 0);
  // The lowest level draws a shorter distance: fewer triangles.
  const auto triangles = [&](const std::string& name) {
    const std::string text = ReadText(dir / (name + ".out"));
    const std::string key = "mean triangles per frame: ";
    const size_t at = text.find(key);
    // A missing line gives -1, which the check for more than zero below catches; without that
    // check it would pass as fewer triangles than the high setting.
    return at == std::string::npos ? -1.0 : std::stod(text.substr(at + key.size()));
  };
  EXPECT_GT(triangles("low"), 0);
  EXPECT_LT(triangles("low"), triangles("high"));
}

TEST_F(ScreenshotRunTest, TheWindowHoldsOneSampleAPixelEvenAtTheFinestQuality) {
  engine::World world;
  world.app().qualityLevel = engine::QualityLevelCount() - 1;
  // Makes sure the finest level does ask for several samples a pixel. If it did not, the check on
  // the window would pass without proving anything.
  ASSERT_GT(engine::GetQualityLevel(world.app().qualityLevel).antiAliasing, 1);
  app::Options options;
  options.width = 160;
  options.height = 90;
  options.screenshot = (dir / "unused.png").string();
  auto run = app::WindowRun::Open(options, world, err);
  ASSERT_TRUE(run) << err.str();
  // GL_SAMPLES describes the framebuffer that is bound, so the window's own, number 0, has to be
  // bound before asking. A window without multisampling may report 0 or 1, and the check takes
  // both.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  GLint samples = -1;
  glGetIntegerv(GL_SAMPLES, &samples);
  EXPECT_LE(samples, 1);
}

// In this process, so the sanitizer build watches the font atlas being built for it: the
// largest text of an 8K screen is more than one glyph of the font builder can hold.
TEST_F(ScreenshotRunTest, AnEightKScreenIsDrawnWholeWithItsText) {
  const fs::path png = dir / "8k.png";
  // One frame is enough, and it is a big one: 7680 x 4320 is over 33 million pixels.
  ASSERT_EQ(Run({"--screenshot", png.string(), "--frames", "1", "--width", "7680", "--height",
                 "4320", "--seed", "3"}),
            0)
      << err.str();
  EXPECT_EQ(log.ErrorCount(), 0) << "no font or drawing trouble";
  const auto image = Picture(png);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 7680);
  EXPECT_EQ(image->height, 4320);
  EXPECT_GT(DistinctColours(*image), 50u);
}

TEST_F(ScreenshotRunTest, AScreenshotThatCannotBeWrittenSaysSoAndExitsWithOne) {
  const fs::path png = dir / "no" / "such" / "folder" / "shot.png";
  // The run ends with 1 and not 2: the command line is well formed, and it is the writing of the
  // file that fails.
  EXPECT_EQ(Run({"--screenshot", png.string(), "--frames", "2", "--width", "64", "--height", "36"}),
            1);
  EXPECT_NE(err.str().find("screenshot not written"), std::string::npos) << err.str();
  EXPECT_FALSE(fs::exists(png));
}

struct BadWindowCase {
  std::vector<std::string> args;
  const char* message;
};

// Has no fixture and no check for a graphics context, since each of these command lines must be
// refused with the same code on a machine that cannot open a window.
class BadWindowCommandLineTest : public ::testing::TestWithParam<BadWindowCase> {};

TEST_P(BadWindowCommandLineTest, SaysWhatIsWrongAndExitsWithTwo) {
  std::ostringstream out, err;
  EXPECT_EQ(app::RunGame(GetParam().args, out, err), 2);
  EXPECT_NE(err.str().find(GetParam().message), std::string::npos) << err.str();
}

// --headless comes before --screenshot in one case and after --stats in another, so the clash has
// to be found whatever the order. The numbers lie just outside their ranges, such as quality 6
// where 5 is the highest and width 0 where 1 is the lowest.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadWindowCommandLineTest,
    ::testing::Values(
        BadWindowCase{{"--headless", "--screenshot", "x.png"}, "--screenshot needs the renderer"},
        BadWindowCase{{"--stats", "--headless"}, "--stats needs the renderer"},
        BadWindowCase{{"--headless", "--until-scene", "_MainMenu"},
                      "--until-scene needs the renderer"},
        BadWindowCase{{"--screenshot"}, "--screenshot needs a value"},
        BadWindowCase{{"--screenshot", "x.png", "--frames", "0"}, "at least one frame"},
        BadWindowCase{{"--width", "0"}, "--width takes 1 to"},
        BadWindowCase{{"--height", "99999"}, "--height takes 1 to"},
        BadWindowCase{{"--width", "wide"}, "whole number"},
        BadWindowCase{{"--fps", "-1"}, "--fps cannot be negative"},
        BadWindowCase{{"--quality", "6"}, "--quality takes 0 to 5"}));

TEST(WindowCommandLine, HelpNamesTheWindowOptions) {
  std::ostringstream out, err;
  EXPECT_EQ(app::RunGame({"--help"}, out, err), 0);
  // F11 is a key and not an option, but the help has to mention it as well.
  for (const char* option : {"--width", "--height", "--fullscreen", "--fps", "--quality",
                             "--screenshot", "--stats", "F11"}) {
    EXPECT_NE(out.str().find(option), std::string::npos) << option;
  }
}

}  // namespace

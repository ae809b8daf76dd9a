/*
 * Checks the loadable video decoder from inside the test process and from outside the game.
 * Inside, LoadVideoDecoder is given a path, and the function it returns opens and decodes a short
 * clip. Outside, the built program runs as a child process and its stderr is searched, both for
 * its own messages and for the dynamic loader's list of mapped libraries. Those runs show that the
 * codec library comes in only when an ad server is given, and that the game still exits normally
 * without the module.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/ads/video_decoder.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(CURBSIDE_SOURCE_DIR) / "tests/data/ads";

struct ModuleCase {
  const char* name;
  fs::path module;
  bool loads;
};

TEST(VideoDecoderModule, LoadsOnlyTheRealModuleAndDecodesThroughIt) {
  const ModuleCase cases[] = {
      {"the built module", CURBSIDE_VIDEO_MODULE, true},
      {"a missing file", fs::temp_directory_path() / "no-such-dir" / engine::kVideoDecoderModule,
       false},
      {"a file that is no library", kFixtures / "video_2s.mp4", false},
  };
  for (const ModuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const engine::OpenVideoDecoderFn open = engine::LoadVideoDecoder(error, c.module);
    if (!c.loads) {
      EXPECT_EQ(open, nullptr);
      // The message has to name the path that was tried, so a wrong location can be told from the
      // log.
      EXPECT_NE(error.find(c.module.string()), std::string::npos) << error;
      continue;
    }
    ASSERT_NE(open, nullptr) << error;
    const engine::VideoDecoderOptions options;
    std::unique_ptr<engine::VideoDecoder> decoder(
        open((kFixtures / "video_2s.mp4").c_str(), &options, &error));
    ASSERT_NE(decoder, nullptr) << error;
    EXPECT_NEAR(decoder->info().duration, 2.0, 0.1);
    decoder->Start();
    decoder->WaitUntil(0.5, 0.5, std::chrono::milliseconds(5000));
    EXPECT_TRUE(decoder->TakePicture(0.5).has_value());
    // The result is wrapped even though null is expected, so a decoder returned by mistake would
    // be freed.
    EXPECT_EQ(std::unique_ptr<engine::VideoDecoder>(open("/nonexistent.mp4", &options, &error)),
              nullptr);
  }
}

// The real program: what the loader maps (LD_DEBUG=files) with and without an ad server, and
// what a copy of it without the module beside it says.
class VideoModuleProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's directory.
    dir = fs::temp_directory_path() / ("curbside-video-module-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // Runs `binary` headless for a few frames; returns what it wrote to stderr.
  std::string Run(const fs::path& binary, const std::string& args, const std::string& env = "") {
    const fs::path err = dir / "err.txt";
    // `env` goes first so that the shell sets the variable for this one command only. Each run
    // overwrites err.txt, so the text returned belongs to the latest run alone.
    const std::string command = env + " " + binary.string() + " --headless --frames 3 --data-dir " +
                                (dir / "data").string() + " " + args + " > /dev/null 2> " +
                                err.string();
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(err);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  fs::path dir;
  // Nothing listens there: the networks are made, and fail to fetch.
  const std::string adServer = "--ad-server http://127.0.0.1:9";
};

TEST_F(VideoModuleProgramTest, FfmpegIsLoadedOnlyWhenAVideoNetworkIsMade) {
  const std::string offline = Run(CURBSIDE_BINARY, "", "LD_DEBUG=files");
  EXPECT_EQ(offline.find("libavcodec"), std::string::npos) << offline;
  EXPECT_EQ(offline.find(engine::kVideoDecoderModule), std::string::npos) << offline;

  // This run gives the offline one its meaning: it proves that the searched names do appear in the
  // loader's output once the module is in use.
  const std::string online = Run(CURBSIDE_BINARY, adServer, "LD_DEBUG=files");
  EXPECT_NE(online.find(engine::kVideoDecoderModule), std::string::npos) << online;
  EXPECT_NE(online.find("libavcodec"), std::string::npos) << online;
  EXPECT_EQ(online.find("no video ads will play"), std::string::npos) << online;
}

TEST_F(VideoModuleProgramTest, WithoutTheModuleTheGameSaysSoAndRunsWithoutVideoAds) {
  // Only the program is copied, into a directory of its own. The expected message names the
  // module's path beside the copy, which shows that the lookup follows the running program and not
  // the build tree.
  const fs::path alone = dir / "bin" / "curbside";
  fs::create_directories(alone.parent_path());
  fs::copy_file(CURBSIDE_BINARY, alone);
  const std::string err = Run(alone, adServer);
  EXPECT_NE(err.find("cannot load the video decoder " +
                     (alone.parent_path() / engine::kVideoDecoderModule).string()),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("no video ads will play"), std::string::npos) << err;
}

}  // namespace

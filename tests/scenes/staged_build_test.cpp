// The menu and the gameplay scene built in steps behind the loading screen: the same scene as
// one built at once, and no step that holds a frame up reading sound.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "game/game_constants.h"
#include "game/gameplay_script.h"
#include "game/player_trigger_handler.h"
#include "menus/main_menu_script.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/engine/log.h"
#include "platform/scene_loader.h"
#include "scenes/scenes.h"
#include "support/frames.h"

namespace {

using engine::World;

// What a scene holds, one line an object, depth first in creation order: where it sits in the
// tree, whether it is active, its tag, its components and its pose.
void Describe(const engine::GameObject& o, const std::string& parent, bool poses,
              std::vector<std::string>& out) {
  const std::string path = parent + "/" + o.name();
  const auto& t = o.transform();
  char pose[160];
  std::snprintf(pose, sizeof(pose), " (%.4f %.4f %.4f) (%.4f %.4f %.4f %.4f)", t.localPosition.x,
                t.localPosition.y, t.localPosition.z, t.localRotation.w, t.localRotation.x,
                t.localRotation.y, t.localRotation.z);
  std::string line =
      path + (o.activeSelf() ? " on" : " off") + " tag " + o.tag() + (poses ? pose : "");
  for (const auto& c : o.components()) {
    if (c) line += std::string(" ") + typeid(*c).name() + (c->enabled() ? "" : "(off)");
  }
  out.push_back(line);
  for (const auto* child : o.children()) Describe(*child, path, poses, out);
}

// The sounds the scene's controllers were handed, by name.
void DescribeSounds(World& w, std::vector<std::string>& out) {
  for (const auto* m : w.FindObjectsOfType<game::MainMenuScript>()) {
    out.push_back("menu " + engine::ClipName(m->mmSound) + " " + engine::ClipName(m->buttonClick));
  }
  for (const auto* g : w.FindObjectsOfType<game::GamePlayScript>()) {
    std::string line =
        "gameplay " + engine::ClipName(g->gpSound) + " " + engine::ClipName(g->buttonclickSound) +
        " " + engine::ClipName(g->levelfailedSound) + " " + engine::ClipName(g->levelcompleteSound);
    for (const auto& c : g->TalkingMale) line += " " + engine::ClipName(c);
    for (const auto& c : g->TalkingFemale) line += " " + engine::ClipName(c);
    out.push_back(line);
  }
  for (const auto* h : w.FindObjectsOfType<game::PlayerTriggerHandler>()) {
    out.push_back(h->gameObject().name() + " " + engine::ClipName(h->Driver_Thankining));
  }
}

std::vector<std::string> Describe(World& w, bool poses = true) {
  std::vector<std::string> out{"scene " + w.activeSceneName()};
  for (const auto* root : w.rootObjects()) Describe(*root, "", poses, out);
  DescribeSounds(w, out);
  return out;
}

// Empty when the two descriptions agree, else the first line where they part.
std::string Difference(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  for (size_t i = 0; i < got.size() || i < want.size(); ++i) {
    const std::string g = i < got.size() ? got[i] : "(nothing)";
    const std::string w = i < want.size() ? want[i] : "(nothing)";
    if (g != w) return "line " + std::to_string(i) + ":\n  got  " + g + "\n  want " + w;
  }
  return "";
}

struct Case {
  const char* scene;
  int mode;  // the game mode the menu chose, for the gameplay scene
};

constexpr Case kCases[] = {
    {"_MainMenu", 1},
    {"_GamePlay", 1},  // free ride
    {"_GamePlay", 3},  // a mission
    {"_GamePlay", 4},  // a driving test
};

class StagedBuildTest : public ::testing::TestWithParam<Case> {
 protected:
  void TearDown() override {
    game::GameConstants::currentMode = 1;
    game::GameConstants::currentSpawnPoint = 0;
  }

  // A fresh world as the game starts one, with the scene loader already there.
  std::unique_ptr<World> Fresh() {
    engine::Random::InitState(1);
    game::GameConstants::currentMode = GetParam().mode;
    game::GameConstants::currentSpawnPoint = 0;
    auto world = std::make_unique<World>();
    scenes::RegisterGame(*world);
    engine::SceneLoader::Get(*world);
    return world;
  }

  engine::LogCapture log{engine::LogCapture::Echo::Silence};
};

TEST_P(StagedBuildTest, BuiltInStepsBehindTheLoadingScreenItIsTheSceneBuiltAtOnce) {
  auto once = Fresh();
  once->LoadScene(GetParam().scene);
  const auto expected = Describe(*once);
  // Past the first frames and their start-up (a free ride places its first customer). Poses are
  // left out there: the loading frames shift where the fixed steps fall, so moving things have
  // moved by a step more or less.
  testing_support::StepFrames(*once, 2);
  const auto expectedAfterStart = Describe(*once, false);
  once.reset();

  auto staged = Fresh();
  auto& loader = engine::SceneLoader::Get(*staged);
  loader.LoadScene(GetParam().scene, false, "LoadScreen");
  for (int i = 0; i < 60 && staged->activeSceneName() != GetParam().scene; ++i) {
    staged->Frame(testing_support::kFrame);
  }
  ASSERT_EQ(staged->activeSceneName(), GetParam().scene);
  EXPECT_EQ(Difference(Describe(*staged), expected), "");
  testing_support::StepFrames(*staged, 2);
  EXPECT_EQ(Difference(Describe(*staged, false), expectedAfterStart), "");
}

// A library over an empty folder says the name of every sound the moment it is asked for; the
// real library says how long each one is.
TEST_P(StagedBuildTest, NoStepReadsALongTrackWithOtherSoundOrMoreThanAFewSecondsOfShortOnes) {
  // Sound is read through once as it loads, a millisecond or so for each second of it: a long
  // track alone, or this much of short sounds, fits in a step beside a frame.
  constexpr double kShortSecondsAStep = 12;
  const std::filesystem::path empty =
      std::filesystem::path(::testing::TempDir()) / "curbside_no_sounds";
  std::filesystem::create_directories(empty);
  engine::ClipLibrary real(engine::AssetFolder());

  auto world = Fresh();
  world->SetClipLibrary(std::make_unique<engine::ClipLibrary>(empty));
  ASSERT_TRUE(world->BeginStagedBuild(GetParam().scene));
  const std::string asked = "cannot load sound " + empty.string() + "/";
  bool sawTrack = false;
  bool done = false;
  for (int step = 0; step < 100 && !done; ++step) {
    log.Clear();
    done = world->StepStagedBuild();
    double shortSeconds = 0;
    std::vector<std::string> read;
    for (const auto& line : log.lines()) {
      if (line.message.rfind(asked, 0) != 0) continue;
      const std::string file =
          line.message.substr(asked.size(), line.message.find(": ") - asked.size());
      read.push_back(file);
      const auto clip = real.Load(file);
      if (!clip->stream) shortSeconds += clip->length();
      sawTrack = sawTrack || clip->stream;
    }
    for (const auto& file : read) {
      if (real.Load(file)->stream) {
        EXPECT_EQ(read.size(), 1u) << "step " << step << " reads " << file << " and more";
      }
    }
    EXPECT_LE(shortSeconds, kShortSecondsAStep) << "step " << step << " reads short sounds";
  }
  EXPECT_TRUE(done);
  // Each scene has its music: the check above saw it.
  EXPECT_TRUE(sawTrack);
  world->DiscardStagedBuild();
}

INSTANTIATE_TEST_SUITE_P(Scenes, StagedBuildTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) {
                           return std::string(p.param.scene).substr(1) + "Mode" +
                                  std::to_string(p.param.mode);
                         });

}  // namespace

// Every label on every screen reads at a glance: its colour against the widget it is drawn on
// has a contrast of at least 4.5:1, the usual bar for text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "game/game_constants.h"
#include "platform/engine.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "scenes/scenes.h"
#include "support/frames.h"

namespace {

using engine::Color;
using engine::GameObject;

double Channel(float c) {
  const double v = std::clamp(static_cast<double>(c), 0.0, 1.0);
  return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double Luminance(const Color& c) {
  return 0.2126 * Channel(c.r) + 0.7152 * Channel(c.g) + 0.0722 * Channel(c.b);
}

double Contrast(const Color& a, const Color& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Color Over(const Color& top, const Color& under) {
  const float a = std::clamp(top.a, 0.0f, 1.0f);
  return {top.r * a + under.r * (1 - a), top.g * a + under.g * (1 - a),
          top.b * a + under.b * (1 - a), 1};
}

// What a label is drawn on: the widgets of its own object and its parents, laid over one
// another from the outermost in. Where they leave the moving 3D view mostly showing through,
// the label's own rim is its background, and one without a rim is measured over the sky.
Color Behind(const engine::Text& label, const Color& sky) {
  std::vector<const engine::Image*> chain;
  for (const GameObject* o = &label.gameObject(); o != nullptr; o = o->parent()) {
    if (const auto* image = o->GetComponent<engine::Image>()) chain.push_back(image);
  }
  Color under = sky;
  float clear = 1;  // how much of the view still shows through
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    under = Over((*it)->color, under);
    clear *= 1 - std::clamp((*it)->color.a, 0.0f, 1.0f);
  }
  if (clear > 0.5f && label.outline.a >= 0.5f) return Over(label.outline, under);
  return under;
}

std::string PathOf(const GameObject& o) {
  std::string path = o.name();
  for (const GameObject* p = o.parent(); p != nullptr; p = p->parent())
    path = p->name() + "/" + path;
  return path;
}

struct Low {
  std::string path, text;
  double ratio;
};

// Every label of every object of the scene, shown or not, with its text and colour.
std::vector<Low> LowContrast(engine::World& world, double& lowest) {
  Color sky{0.55f, 0.72f, 0.9f, 1};
  if (auto* camera = engine::Camera::Main(world)) sky = camera->background;
  std::vector<Low> low;
  for (auto* root : world.rootObjects()) {
    for (auto* text : root->GetComponentsInChildren<engine::Text>(true)) {
      if (text->text().empty() || text->color.a <= 0) continue;
      const GameObject& o = text->gameObject();
      const Color behind = Behind(*text, sky);
      const double ratio = Contrast(Over(text->color, behind), behind);
      lowest = std::min(lowest, ratio);
      if (ratio < 4.5) low.push_back({PathOf(o), text->text(), ratio});
    }
  }
  return low;
}

struct Screen {
  const char* scene;
  int mode;  // for the gameplay scene: which mode its screens are built for
};

class ContrastTest : public ::testing::TestWithParam<Screen> {
 protected:
  void SetUp() override { scenes::RegisterGame(world); }
  void TearDown() override {
    game::GameConstants::currentMode = 1;
    game::GameConstants::currentSpawnPoint = 0;
  }
  engine::World world;
};

TEST_P(ContrastTest, EveryLabelStandsOutFromWhatItIsDrawnOn) {
  game::GameConstants::currentMode = GetParam().mode;
  world.LoadScene(GetParam().scene);
  testing_support::StepFrames(world, 2);
  double lowest = 21;
  const auto low = LowContrast(world, lowest);
  std::ostringstream list;
  for (const auto& l : low)
    list << "\n  " << l.ratio << ":1  " << l.path << "  \"" << l.text << '"';
  EXPECT_TRUE(low.empty()) << "labels below 4.5:1 in " << GetParam().scene << ":" << list.str();
  RecordProperty("lowest_contrast", std::to_string(lowest));
}

INSTANTIATE_TEST_SUITE_P(Screens, ContrastTest,
                         ::testing::Values(Screen{"_Consent", 1}, Screen{"_MainMenu", 1},
                                           Screen{"_GamePlay", 1}, Screen{"_GamePlay", 2},
                                           Screen{"_GamePlay", 3}, Screen{"_GamePlay", 4}),
                         [](const ::testing::TestParamInfo<Screen>& p) {
                           return std::string(p.param.scene + 1) + "_mode" +
                                  std::to_string(p.param.mode);
                         });

}  // namespace

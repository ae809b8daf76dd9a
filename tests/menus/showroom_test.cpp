#include <ostream>
#include <string>

#include "game/camera_follow_player.h"
#include "game/spawn_handler.h"
#include "menu_fixture.h"
#include "menus/car_selection_script.h"

namespace {

class ShowroomTest : public MenuTest {
 protected:
  game::CarSelectionScript& Open() {
    LoadMenu();
    EXPECT_TRUE(Click("PlayButton"));
    Frames(1);
    return *Obj("Showroom")->GetComponent<game::CarSelectionScript>();
  }
  // Which stage vehicle is up, 0 for none or several.
  int OnShow() {
    int shown = 0;
    for (int n = 1; n <= game::GameConstants::kVehicleCount; ++n) {
      if (Shown("ShowroomCar" + std::to_string(n))) shown = shown == 0 ? n : -1;
    }
    return shown < 0 ? 0 : shown;
  }
  void Step(const char* arrow) {
    ASSERT_TRUE(Click(arrow));
    Seconds(1.0);
  }
};

TEST_F(ShowroomTest, OpensOnTheFirstVehicleWhichIsAlwaysOwned) {
  world.prefs().SetInt("Selected_Car", 4);
  Open();
  EXPECT_EQ(OnShow(), 1);
  EXPECT_EQ(Pref("Unlocked_Car1"), 1);
  EXPECT_TRUE(Shown("SelectButton"));
  EXPECT_FALSE(Shown("PurchaseButton"));
  EXPECT_FALSE(Shown("PriceBar"));
}

TEST_F(ShowroomTest, SteppingForwardAndBackGoesRoundTheVehiclesWithTheirPrices) {
  auto& s = Open();
  ASSERT_TRUE(Click("NextButton"));
  // During the step the arrows and the choice are out of reach.
  EXPECT_FALSE(Interactable("NextButton"));
  EXPECT_FALSE(Shown("SelectButton"));
  Frames(5);  // 0.083 s: not yet
  EXPECT_EQ(OnShow(), 1);
  Seconds(0.2);
  EXPECT_EQ(OnShow(), 2);
  EXPECT_EQ(s.carCounter, 2);
  EXPECT_TRUE(Interactable("NextButton"));
  EXPECT_TRUE(Shown("PurchaseButton"));
  EXPECT_FALSE(Shown("SelectButton"));
  EXPECT_EQ(LabelText("PriceText"), "500");

  for (int n = 3; n <= 5; ++n) Step("NextButton");
  EXPECT_EQ(OnShow(), 5);
  EXPECT_EQ(LabelText("PriceText"), "3500");
  Step("NextButton");
  EXPECT_EQ(OnShow(), 1);
  EXPECT_TRUE(Shown("SelectButton"));

  ASSERT_TRUE(Click("PreviousButton"));
  Seconds(0.1);
  EXPECT_EQ(OnShow(), 5);
  EXPECT_TRUE(Shown("PurchaseButton"));
  EXPECT_FALSE(Interactable("PreviousButton"));  // held a while longer going back
  Seconds(0.8);
  EXPECT_TRUE(Interactable("PreviousButton"));
}

TEST_F(ShowroomTest, TheCameraGoesRoundItsViewpointsInItsOwnRing) {
  auto& s = Open();
  s.Cameraposition.resize(3);
  for (int k = 0; k < 5; ++k) Step("NextButton");
  EXPECT_EQ(s.carCounter, 1);
  EXPECT_EQ(s.i, 2);
  EXPECT_EQ(s.cam->target.get(), s.Cameraposition[2].get());
  Step("PreviousButton");
  Step("PreviousButton");
  Step("PreviousButton");
  EXPECT_EQ(s.i, 2);
  EXPECT_EQ(s.carCounter, 3);
  // The camera glides there on its own.
  Seconds(3);
  const auto gap = s.cam->transform().position() - s.Cameraposition[2]->transform().position();
  EXPECT_LT(glm::length(gap), 0.05f);
}

struct BuyCase {
  int coins;
  bool bought;
};
// Printed in test names.
void PrintTo(const BuyCase& c, std::ostream* os) {
  *os << c.coins;
}

class BuyTest : public ShowroomTest, public ::testing::WithParamInterface<BuyCase> {};

TEST_P(BuyTest, ExactlyThePriceBuysAndOneShortShowsTheFailure) {
  const auto& c = GetParam();
  world.prefs().SetInt("Total_Coins", c.coins);
  Open();
  Step("NextButton");
  ASSERT_TRUE(Click("PurchaseButton"));
  EXPECT_TRUE(Shown("PurchasePanel"));
  EXPECT_EQ(Shown("PurchaseSuccess"), c.bought);
  EXPECT_EQ(Shown("PurchaseFailure"), !c.bought);
  EXPECT_EQ(Pref("Total_Coins"), c.bought ? 0 : c.coins);
  EXPECT_EQ(Pref("Unlocked_Car2", -1), c.bought ? 1 : -1);
  EXPECT_EQ(LabelText("CoinsValue"), std::to_string(c.bought ? 0 : c.coins));
  EXPECT_EQ(Shown("SelectButton"), c.bought);
  EXPECT_EQ(Shown("PurchaseButton"), !c.bought);
  EXPECT_FALSE(Shown("WatchVideoStore"));
  ASSERT_TRUE(Click("PurchaseClose"));
  EXPECT_FALSE(Shown("PurchasePanel"));
}

INSTANTIATE_TEST_SUITE_P(Coins, BuyTest,
                         ::testing::Values(BuyCase{500, true}, BuyCase{499, false}));

TEST_F(ShowroomTest, TheSelectedVehicleIsTheOneTheNextLevelSpawns) {
  world.prefs().SetInt("Unlocked_Car3", 1);
  Open();
  Step("NextButton");
  Step("NextButton");
  ASSERT_TRUE(Click("SelectButton"));
  EXPECT_EQ(Pref("Selected_Car"), 3);
  EXPECT_TRUE(log.Contains(engine::Severity::Info, "Selected Car is : 3"));
  EXPECT_TRUE(Shown("LevelSelection"));
  EXPECT_FALSE(Shown("Showroom"));
  ASSERT_TRUE(Click("FreeMode"));
  EXPECT_EQ(SceneAfterLoad(), "_GamePlay");
  auto* spawner = world.FindObjectOfType<game::SpawnHandler>();
  ASSERT_NE(spawner, nullptr);
  EXPECT_EQ(spawner->taxi->name(), "Vehicle3");
}

TEST_F(ShowroomTest, ReopeningKeepsTheVehicleLastShown) {
  Open();
  Step("NextButton");
  ASSERT_TRUE(Click("ShowroomBack"));
  ASSERT_TRUE(Click("PlayButton"));
  EXPECT_EQ(OnShow(), 2);
}

}  // namespace

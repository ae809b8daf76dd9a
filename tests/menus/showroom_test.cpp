/*
 * Plays the car showroom through its buttons and checks what is on stage, on the card and in the
 * saved values. Tests put coins, unlocks and earlier choices in world.prefs() before calling
 * Open(), which loads the menu and enters the showroom. Step() then moves one vehicle and waits
 * until the arrows work again. The later tests follow the choice out of the showroom, into a
 * purchase, a level or a return visit.
 */
#include <ostream>
#include <string>
#include <vector>

#include "game/camera_follow_player.h"
#include "game/spawn_handler.h"
#include "menu_fixture.h"
#include "menus/car_selection_script.h"

namespace {

class ShowroomTest : public MenuTest {
 protected:
  // Loads the menu scene on each call, so a test that calls it again starts over on the first
  // vehicle and should take the new reference.
  game::CarSelectionScript& Open() {
    LoadMenu();
    EXPECT_TRUE(Click("PlayButton"));
    Frames(1);
    return *Obj("Showroom")->GetComponent<game::CarSelectionScript>();
  }
  // Which stage vehicle is up, 0 for none or several.
  int OnShow() {
    // Holds 0 until a vehicle is found, then its number, then -1 for good once a second one turns
    // up. With 2 and 4 both up it goes 0, 2, -1, and the caller gets 0.
    int shown = 0;
    for (int n = 1; n <= game::GameConstants::kVehicleCount; ++n) {
      if (Shown("ShowroomCar" + std::to_string(n))) shown = shown == 0 ? n : -1;
    }
    return shown < 0 ? 0 : shown;
  }
  // One second outlasts the lock in both directions: the arrows are back within 0.29 s going
  // forward and within 0.9 s going back. A failed click ends only this helper, and the calling
  // test carries on.
  void Step(const char* arrow) {
    ASSERT_TRUE(Click(arrow));
    Seconds(1.0);
  }
  // A player's click on the middle of the named object: the button it reached, if any.
  engine::Button* ClickOn(const std::string& name) {
    auto* o = Obj(name);
    EXPECT_NE(o, nullptr) << name;
    if (o == nullptr) return nullptr;
    // Unlike Click(), which goes straight to the named button, this asks what lies at that point
    // of the screen, so a panel on top takes the click instead.
    auto* hit = engine::UiEvents::HitTest(world, engine::CanvasRectOf(*o).center());
    if (hit != nullptr) hit->Click();
    return hit;
  }
};

TEST_F(ShowroomTest, OpensOnTheFirstVehicleWhichIsAlwaysOwned) {
  // A saved choice of 4 must not decide which vehicle the showroom opens on.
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
  // Together with the five frames before, this makes about 0.28 s, by which time the vehicle has
  // changed and the arrows are released.
  Seconds(0.2);
  EXPECT_EQ(OnShow(), 2);
  EXPECT_EQ(s.carCounter, 2);
  EXPECT_TRUE(Interactable("NextButton"));
  EXPECT_TRUE(Shown("PurchaseButton"));
  EXPECT_FALSE(Shown("SelectButton"));
  EXPECT_EQ(LabelText("PriceText"), "500");

  // Three steps go from 2 to 5, and the next one wraps round to 1, which is owned and so offers
  // selection instead of a price.
  for (int n = 3; n <= 5; ++n) Step("NextButton");
  EXPECT_EQ(OnShow(), 5);
  EXPECT_EQ(LabelText("PriceText"), "3500");
  Step("NextButton");
  EXPECT_EQ(OnShow(), 1);
  EXPECT_TRUE(Shown("SelectButton"));

  ASSERT_TRUE(Click("PreviousButton"));
  // Going back, the vehicle changes within 0.1 s but the arrows stay locked after that, so the two
  // are checked at separate times.
  Seconds(0.1);
  EXPECT_EQ(OnShow(), 5);
  EXPECT_TRUE(Shown("PurchaseButton"));
  EXPECT_FALSE(Interactable("PreviousButton"));  // held a while longer going back
  Seconds(0.8);
  EXPECT_TRUE(Interactable("PreviousButton"));
}

TEST_F(ShowroomTest, TheCameraGoesRoundItsViewpointsInItsOwnRing) {
  auto& s = Open();
  // Three viewpoints against five vehicles put the two rings out of step. Five steps forward bring
  // the vehicle back to 1, while the viewpoint goes 1, 2, 0, 1, 2.
  s.Cameraposition.resize(3);
  for (int k = 0; k < 5; ++k) Step("NextButton");
  EXPECT_EQ(s.carCounter, 1);
  EXPECT_EQ(s.i, 2);
  EXPECT_EQ(s.cam->target.get(), s.Cameraposition[2].get());
  // Three steps back take the viewpoint through 1 and 0 and round to 2, and the vehicle through 5
  // and 4 to 3.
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

// A starting balance and whether it pays for the second vehicle, whose price is 500.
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
  // A purchase takes 500 from 500 and leaves 0; a refusal leaves the 499 whole.
  EXPECT_EQ(Pref("Total_Coins"), c.bought ? 0 : c.coins);
  // The default of -1 tells a key that was never written from one written as 0: a refused purchase
  // must not write it.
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

TEST_F(ShowroomTest, ThePurchaseResultHoldsEveryClickUntilClosedAndGoesWithTheShowroom) {
  auto& s = Open();
  Step("NextButton");
  ASSERT_TRUE(Click("PurchaseButton"));  // no coins
  ASSERT_TRUE(Shown("PurchaseFailure"));
  for (const char* behind : {"BackButton", "ShowroomBack", "NextButton", "PreviousButton",
                             "PurchaseButton", "CoinsValue"}) {
    auto* hit = ClickOn(behind);
    EXPECT_TRUE(hit == nullptr || hit->gameObject().name() != behind) << behind;
    EXPECT_TRUE(Shown("PurchasePanel")) << behind;
    EXPECT_TRUE(Shown("Showroom")) << behind;
    EXPECT_FALSE(Shown("MainMenu")) << behind;
  }
  // Gives a step time to finish, had a click on an arrow got through, before the vehicle number is
  // checked.
  Seconds(1.0);
  EXPECT_EQ(s.carCounter, 2);
  auto* ok = ClickOn("PurchaseClose");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->gameObject().name(), "PurchaseClose");
  EXPECT_FALSE(Shown("PurchasePanel"));
  EXPECT_TRUE(Shown("Showroom"));

  // Leaving the showroom another way, as the back key does, takes the message with it.
  ASSERT_TRUE(Click("PurchaseButton"));
  ASSERT_TRUE(Shown("PurchasePanel"));
  ASSERT_TRUE(Call("MainMenuScript.BacktoMM"));
  EXPECT_FALSE(Shown("Showroom"));
  EXPECT_FALSE(Shown("PurchasePanel"));
  ASSERT_TRUE(Click("PlayButton"));
  Frames(1);
  EXPECT_FALSE(Shown("PurchasePanel"));
  EXPECT_TRUE(Shown("PurchaseButton"));
  // Getting the button itself from the screen position shows that nothing is left lying over it.
  EXPECT_EQ(ClickOn("PurchaseButton"), ButtonOf("PurchaseButton"));
}

TEST_F(ShowroomTest, TheSelectedVehicleIsTheOneTheNextLevelSpawns) {
  // Select is offered only for an owned vehicle, so the third is unlocked before the showroom
  // opens. Its number then goes through Selected_Car to the spawner in the level.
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

// Leaving stops a step halfway; coming back must not leave the showroom locked.
TEST_F(ShowroomTest, LeavingDuringAStepStillReopensUsable) {
  struct Case {
    const char* arrow;
    double leaveAfter;
    int shownAfter;
  };
  // The vehicle changes partway through a step, and the leaving times fall on both sides of that
  // moment. Forward, 0.05 s still has 1 up and 0.12 s already has 2; backward, 0.02 s has 1 and
  // 0.5 s has wrapped to 5.
  for (const Case& c : {Case{"NextButton", 0.05, 1}, Case{"NextButton", 0.12, 2},
                        Case{"PreviousButton", 0.02, 1}, Case{"PreviousButton", 0.5, 5}}) {
    SCOPED_TRACE(std::string(c.arrow) + " " + std::to_string(c.leaveAfter));
    Open();
    ASSERT_TRUE(Click(c.arrow));
    Seconds(c.leaveAfter);
    ASSERT_TRUE(Click("ShowroomBack"));
    // Time passes with the showroom closed, so a step that went on regardless would show up as the
    // wrong vehicle on return.
    Seconds(1.0);
    ASSERT_TRUE(Click("PlayButton"));
    Frames(1);
    EXPECT_EQ(OnShow(), c.shownAfter);
    EXPECT_TRUE(Interactable("NextButton"));
    EXPECT_TRUE(Interactable("PreviousButton"));
    EXPECT_EQ(Shown("SelectButton"), c.shownAfter == 1);
    EXPECT_EQ(Shown("PurchaseButton"), c.shownAfter != 1);
    EXPECT_EQ(Shown("PriceBar"), c.shownAfter != 1);
    // And it steps on as before.
    Step("NextButton");
    // The next vehicle in the ring: 2 gives 2 % 5 + 1 = 3, and 5 gives 5 % 5 + 1 = 1.
    EXPECT_EQ(OnShow(), c.shownAfter % game::GameConstants::kVehicleCount + 1);
  }
}

// The menu scene stays loaded between the visits, so the place in the ring is kept. It is checked
// without stepping a frame, so the vehicle must be up as soon as Play is clicked.
TEST_F(ShowroomTest, ReopeningKeepsTheVehicleLastShown) {
  Open();
  Step("NextButton");
  ASSERT_TRUE(Click("ShowroomBack"));
  ASSERT_TRUE(Click("PlayButton"));
  EXPECT_EQ(OnShow(), 2);
}

}  // namespace

TEST_F(ShowroomTest, TheCardNamesTheVehicleOnShowAndBarsItsHandlingAgainstTheLineUp) {
  Open();
  auto fillWidth = [this](int row) {
    auto* o = Obj("SpecFill" + std::to_string(row));
    return o != nullptr ? engine::CanvasRectOf(*o).size().x : -1.0f;
  };
  // Hides the fixture's Shown() for the rest of this test. One entry holds what the card says for
  // one vehicle, with the fill widths in row order from speed to price.
  struct Shown {
    std::string name, speed, price;
    std::vector<float> fills;
  };
  std::vector<Shown> seen;
  // Reads the card before each step, so seen[0] is the first vehicle and seen[4] the fifth, and
  // the last step wraps back to the first.
  for (int n = 1; n <= game::GameConstants::kVehicleCount; ++n) {
    Frames(1);
    seen.push_back({LabelText("VehicleName"),
                    LabelText("SpecValue0"),
                    LabelText("SpecValue3"),
                    {fillWidth(0), fillWidth(1), fillWidth(2), fillWidth(3)}});
    Step("NextButton");
  }
  EXPECT_EQ(seen[0].name, "Hatchback");
  EXPECT_EQ(seen[0].speed, "110 km/h");
  EXPECT_EQ(seen[0].price, "Free");
  EXPECT_EQ(seen[4].name, "Sports Car");
  EXPECT_EQ(seen[4].speed, "190 km/h");
  EXPECT_EQ(seen[4].price, "3500");
  for (size_t k = 1; k < seen.size(); ++k) {
    SCOPED_TRACE(seen[k].name);
    EXPECT_NE(seen[k].name, seen[k - 1].name);
    // Each car up the line-up is quicker, pulls harder, grips better and costs more.
    for (size_t row = 0; row < 4; ++row) EXPECT_GT(seen[k].fills[row], seen[k - 1].fills[row]);
  }
  // The best of the line-up fills its track; the free car keeps a sliver of price bar.
  EXPECT_FLOAT_EQ(seen[4].fills[0], 120);
  EXPECT_GT(seen[0].fills[3], 0);
  // Round the ring and back at the first car, the card says so.
  EXPECT_EQ(LabelText("VehicleName"), "Hatchback");
}

// Rides on real physics: the vehicle's body is put into zones and the physics steps decide.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game/auto_text.h"
#include "game/gameplay_fixture.h"
#include "game/gameplay_util.h"
#include "game/player_trigger_handler.h"
#include "game/spawn_handler.h"
#include "platform/animator.h"
#include "platform/path.h"
#include "platform/physics.h"
#include "platform/vehicle.h"

using game::GamePlayScript;
using game::PlayerTriggerHandler;
using game::SpawnHandler;

namespace {

constexpr double kStep = 0.02;  // one frame of this length is one physics step

class RideTest : public GamePlayTest {
 protected:
  SpawnHandler& Spawner() { return *world.FindObjectOfType<SpawnHandler>(); }
  engine::GameObject& Taxi() { return *Spawner().taxi; }
  PlayerTriggerHandler& Player() { return *Taxi().GetComponent<PlayerTriggerHandler>(); }
  engine::Rigidbody& Body() { return *Taxi().GetComponent<engine::Rigidbody>(); }
  engine::Image& Gauge() { return *Player().parkingImg; }

  // Sets the vehicle down, at rest, where `spot` is.
  void MoveTo(const engine::GameObject& spot) {
    auto p = spot.transform().position();
    p.y = 0.75f;
    Taxi().transform().SetPosition(p);
    Body().SetVelocity(engine::Vec3(0));
  }
  // Out on the open ground south of the city.
  void MoveAway() { Taxi().transform().SetPosition(engine::Vec3(0, 0.75f, -450)); }
  // Without traffic, so that no car happens by while a test stands in a zone.
  GamePlayScript& LoadQuiet(int mode) {
    auto& c = Load(mode);
    world.FindIncludingInactive("traffic")->SetActive(false);
    return c;
  }
  void Steps(int n) { testing_support::StepFrames(world, n, kStep); }
  // Physics steps until the vehicle stops for `person`; -1 if it does not within `limit`.
  int StepsUntilStop(const engine::GameObject* person, int limit = 200) {
    for (int i = 1; i <= limit; ++i) {
      Steps(1);
      if (Player().customer.get() == person) return i;
    }
    return -1;
  }
  engine::GameObject* ZoneOf(engine::GameObject* person, const char* zone) {
    return person != nullptr ? person->Find(zone) : nullptr;
  }
};

TEST_F(RideTest, AFreeModePickUpFillsTheGaugeStopsAndRunsTheHandOver) {
  world.prefs().SetInt("Total_Coins", 10);
  LoadQuiet(1);
  Frames(2);
  auto* person = world.Find("Customer");
  auto* zone = ZoneOf(person, "PickupZone");
  ASSERT_NE(zone, nullptr);
  const auto pose = zone->GetChild(0)->transform().position();
  engine::Ref<engine::GameObject> zoneRef(zone);
  MoveTo(*zone);

  // One step to enter, then a hundredth of the gauge per step: full on the 101st.
  EXPECT_EQ(StepsUntilStop(person), 102);
  EXPECT_TRUE(Shown("Blackout"));
  EXPECT_FLOAT_EQ(Body().drag, 1000);
  EXPECT_LT(glm::distance(Taxi().transform().position(), pose), 0.05f);
  EXPECT_FALSE(Shown("ParkingGauge"));
  EXPECT_FALSE(zoneRef);  // each zone serves once
  EXPECT_EQ(Player().customer.get(), person);
  EXPECT_FALSE(Shown("BikeControlBtns"));
  EXPECT_FALSE(Shown("citymap"));

  Seconds(1.9);
  EXPECT_FALSE(person->GetChild(2)->activeSelf());
  Seconds(0.2);
  EXPECT_TRUE(person->GetChild(2)->activeSelf());
  EXPECT_TRUE(person->GetChild(4)->activeSelf());
  EXPECT_TRUE(person->GetComponent<engine::Animator>()->GetBool("receive"));
  ASSERT_NE(Heard(Player().Driver_Thankining), nullptr);
  EXPECT_EQ(Heard(Player().Driver_Thankining)->audioType, game::Audio::AudioType::Music);

  Seconds(4.8);
  EXPECT_EQ(Pref("Total_Coins"), 10);
  Seconds(0.3);
  EXPECT_TRUE(Shown("BikeControlBtns"));
  EXPECT_TRUE(Shown("citymap"));
  EXPECT_FALSE(person->activeSelf());
  EXPECT_GE(Pref("Total_Coins"), 60);
  EXPECT_LE(Pref("Total_Coins"), 109);
  EXPECT_EQ(Pref("Total_XP"), 100);
  EXPECT_FLOAT_EQ(Body().drag, 0.05f);
  EXPECT_EQ(Gauge().fillAmount(), 0);
  auto* next = world.Find("Customer");
  ASSERT_NE(next, nullptr);
  EXPECT_NE(next, person);
  EXPECT_TRUE(Shown("objectiveScreen"));
  Seconds(5);
  EXPECT_EQ(LabelText("ObjectiveText").rfind("Now Go to", 0), 0u);
}

// A whole order where the player is sent from a customer to the one it goes to.
TEST_F(RideTest, AnOrderIsPickedUpThenDeliveredAtItsDestination) {
  struct Case {
    const char* mode;
    int number;
    bool pickUpPays;
    int deliveryXP;
    bool countdown;  // each leg of the order has one
  };
  const Case cases[] = {{"free", 1, true, 100, false}, {"career", 3, false, 200, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.mode);
    world.prefs().SetInt("Total_Coins", 0);
    world.prefs().SetInt("Total_XP", 0);
    auto& c = LoadQuiet(k.number);
    Frames(2);
    auto* person = world.Find("Customer");
    ASSERT_NE(person, nullptr);
    MoveTo(*ZoneOf(person, "PickupZone"));
    ASSERT_GT(StepsUntilStop(person), 0);
    EXPECT_EQ(world.Find("Destination"), nullptr);

    // It appears as the hand-over ends.
    engine::GameObject* destination = nullptr;
    for (int i = 0; i < 600 && destination == nullptr; ++i) {
      Frames(1);
      destination = world.Find("Destination");
    }
    ASSERT_NE(destination, nullptr);
    const float away =
        glm::distance(destination->transform().position(), person->transform().position());
    EXPECT_GE(away, 90.0f);
    EXPECT_LE(away, 220.0f);
    auto* zone = ZoneOf(destination, "DropZone");
    ASSERT_NE(zone, nullptr);
    EXPECT_TRUE(zone->CompareTag("ReachPoint"));
    EXPECT_EQ(Timer().stop, !k.countdown);
    if (k.countdown) {
      EXPECT_TRUE(Shown("TimerPanel"));
      EXPECT_GE(Timer().timeVal, 44.9f);
      EXPECT_LE(Timer().timeVal, 80.0f);
    }
    const int coins = Pref("Total_Coins");
    const int xp = Pref("Total_XP");
    EXPECT_EQ(xp, k.pickUpPays ? 100 : 0);
    if (k.pickUpPays) {
      EXPECT_GE(coins, 50);
      EXPECT_LE(coins, 99);
    } else {
      EXPECT_EQ(coins, 0);
    }

    if (Shown("objectiveScreen")) c.OK_ButtonPressed();  // read, as a player would

    engine::Ref<engine::GameObject> served(destination);
    MoveTo(*zone);
    ASSERT_GT(StepsUntilStop(destination), 0);
    EXPECT_TRUE(Body().isKinematic);
    EXPECT_TRUE(Timer().stop);  // the hand-over is off the clock
    Seconds(7.1);
    EXPECT_FALSE(served);
    EXPECT_FALSE(Body().isKinematic);
    EXPECT_EQ(Pref("Total_XP"), xp + k.deliveryXP);
    EXPECT_GE(Pref("Total_Coins"), coins + 50);
    EXPECT_LE(Pref("Total_Coins"), coins + 99);
    auto* next = world.Find("Customer");
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, person);
    EXPECT_EQ(Timer().stop, !k.countdown);  // the next customer comes with one too
    Seconds(1);
    const auto& lines = game::GameConstants::completeTour;
    const std::string closing = game::DialogLabel(c.objectiveScreen)
                                    ->gameObject()
                                    .GetComponent<game::AutoText>()
                                    ->objectiveText;
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
      return closing == l + ".";
    })) << closing;
    EXPECT_FALSE(c.levelEnded());
  }
}

TEST_F(RideTest, LeavingAZoneEarlyEmptiesTheGauge) {
  LoadQuiet(1);
  Frames(2);
  auto* zone = ZoneOf(world.Find("Customer"), "PickupZone");
  MoveTo(*zone);
  Steps(51);
  EXPECT_TRUE(Shown("ParkingGauge"));
  EXPECT_NEAR(Gauge().fillAmount(), 0.5f, 0.001f);
  MoveAway();
  Steps(2);
  EXPECT_FALSE(Shown("ParkingGauge"));
  EXPECT_EQ(Gauge().fillAmount(), 0);
  MoveTo(*zone);
  Steps(11);
  EXPECT_NEAR(Gauge().fillAmount(), 0.1f, 0.001f);
}

TEST_F(RideTest, AMissionOfThreeCustomersCompletesOnTheThirdDropOff) {
  world.prefs().SetInt("SelectedMission", 4);  // three customers
  world.prefs().SetInt("Total_XP", 0);
  auto& c = LoadQuiet(4);
  Frames(2);
  c.OkGotIt();
  Frames(2);
  auto* layout = Spawner().missions[4].get();
  for (int j = 1; j <= 3; ++j) {
    auto* person = layout->Find("MissionCustomer" + std::to_string(j));
    ASSERT_NE(person, nullptr) << j;
    EXPECT_TRUE(person->activeInHierarchy()) << j;
    MoveTo(*ZoneOf(person, "DropZone"));
    ASSERT_GT(StepsUntilStop(person), 0) << j;
    EXPECT_TRUE(Body().isKinematic);
    Seconds(1.9);
    EXPECT_FALSE(Taxi().GetChild(0)->GetChild(12)->activeSelf());
    Seconds(0.2);
    EXPECT_TRUE(Taxi().GetChild(0)->GetChild(12)->activeSelf());  // the driver hands it over
    EXPECT_FALSE(Taxi().GetChild(0)->GetChild(4)->activeSelf());
    Seconds(5.1);
    EXPECT_EQ(layout->Find("MissionCustomer" + std::to_string(j)), nullptr);
    EXPECT_FALSE(Body().isKinematic);  // the player drives on
    EXPECT_EQ(Spawner().missionCustomers, 3 - j);
    if (j < 3) {
      EXPECT_FALSE(c.levelEnded());
      EXPECT_TRUE(layout->Find("MissionCustomer" + std::to_string(j + 1))->activeInHierarchy());
      EXPECT_TRUE(Shown("TimerPanel"));
    }
  }
  EXPECT_TRUE(c.levelEnded());
  EXPECT_TRUE(log.Contains(engine::Severity::Error, "Level Completed"));
  Seconds(2.1);
  EXPECT_TRUE(Shown("levelcompleteScreen"));
  EXPECT_EQ(Pref("Total_XP"), 300);
  EXPECT_EQ(Pref("Total_Coins"), 400);
}

TEST_F(RideTest, ADrivingTestEndsAtItsFinishWithoutAHandOver) {
  world.prefs().SetInt("SelectedDrivingTest", 1);
  auto& c = LoadQuiet(2);
  Frames(2);
  auto* examiner = Spawner().drivingTest[1]->Find("Examiner");
  MoveTo(*ZoneOf(examiner, "FinishZone"));
  ASSERT_GT(StepsUntilStop(examiner), 0);
  EXPECT_TRUE(c.levelEnded());
  EXPECT_EQ(Pref("Total_XP"), 500);
  // The stop's 250 and the passed test's 100, both saved the moment the test ends.
  EXPECT_EQ(Pref("Total_Coins"), 350);
  EXPECT_TRUE(Shown("beginnerDrivingLicense"));
  Seconds(3);
  EXPECT_FALSE(examiner->GetChild(2)->activeSelf());
}

class TrafficTest : public RideTest {
 protected:
  engine::GameObject& Car(int i) { return *world.Find("TrafficCar" + std::to_string(i)); }
  engine::PathFollower& Follower(int i) { return *Car(i).GetComponent<engine::PathFollower>(); }
  void Touch(engine::GameObject& thing) {
    MoveTo(thing);
    Steps(2);
    MoveAway();
    Steps(2);
  }
  engine::GameObject& Hurdle() {
    auto& h = world.CreateObject("Roadblock");
    h.SetTag("Hurdles");
    h.transform().SetPosition(engine::Vec3(40, 0.75f, -450));
    auto& box = h.AddComponent<engine::BoxCollider>();
    box.isTrigger = true;
    box.size = engine::Vec3(2, 2, 2);
    return h;
  }
};

TEST_F(TrafficTest, ACarIsHeldFifteenSecondsAndTheLatchIsSharedWithObstacles) {
  world.prefs().SetInt("Total_XP", 120);
  auto& c = Load(1);
  Frames(2);
  auto& hurdle = Hurdle();
  // Held by a pause that only the hold lifts (the car's own stop ends with the contact).
  Touch(Car(0));
  EXPECT_TRUE(Follower(0).isPaused());
  EXPECT_EQ(Pref("Total_XP"), 70);

  Seconds(3);
  Touch(Car(1));  // held already: nothing more
  EXPECT_FALSE(Follower(1).isPaused());
  EXPECT_EQ(Pref("Total_XP"), 70);

  Seconds(4);
  Touch(hurdle);  // within the hold: no failure
  EXPECT_FALSE(c.levelEnded());
  EXPECT_TRUE(log.Contains(engine::Severity::Info, "Hurdle Gameobject name is :Roadblock"));

  Seconds(8.5);  // past 15 s: the car moves on
  EXPECT_TRUE(Follower(0).enabled());
  EXPECT_FALSE(Follower(0).isPaused());
  Touch(Car(1));  // held and, after the 5 s cooldown, penalised again
  EXPECT_TRUE(Follower(1).isPaused());
  EXPECT_EQ(Pref("Total_XP"), 20);
}

// The end of a mission call puts the vehicle on a spawn point, switching it off and on: what
// was under way on it must still end as it would have.
TEST_F(TrafficTest, AHoldUnderWayWhenTheCallEndsStillLetsTheCarGo) {
  world.prefs().SetInt("SelectedMission", 1);
  world.prefs().SetInt("Total_XP", 120);
  auto& c = Load(4);
  Frames(2);
  auto& hurdle = Hurdle();
  Touch(Car(0));
  ASSERT_TRUE(Follower(0).isPaused());
  ASSERT_TRUE(Player().once);
  Seconds(2);
  c.OkGotIt();
  Seconds(13.5);  // 15 s after the touch
  EXPECT_TRUE(Follower(0).enabled());
  EXPECT_FALSE(Follower(0).isPaused());
  EXPECT_FALSE(Player().once);
  EXPECT_FALSE(Player().minusXP);
  Touch(hurdle);  // obstacles count again
  EXPECT_TRUE(c.levelEnded());
}

TEST_F(RideTest, AHandOverUnderWayWhenTheCallEndsStillServesTheCustomer) {
  world.prefs().SetInt("SelectedMission", 4);  // three customers
  auto& c = LoadQuiet(4);
  Frames(2);
  auto* layout = Spawner().missions[4].get();
  auto* first = layout->Find("MissionCustomer1");
  ASSERT_NE(first, nullptr);
  MoveTo(*ZoneOf(first, "DropZone"));
  ASSERT_GT(StepsUntilStop(first), 0);
  Seconds(3);  // the driver is handing the pizza over
  c.OkGotIt();
  Seconds(4.5);
  EXPECT_EQ(layout->Find("MissionCustomer1"), nullptr);
  EXPECT_EQ(Spawner().missionCustomers, 2);
  EXPECT_TRUE(layout->Find("MissionCustomer2")->activeInHierarchy());
  EXPECT_FALSE(Body().isKinematic);
  EXPECT_FALSE(Timer().stop);
  EXPECT_TRUE(Shown("BikeControlBtns"));
  EXPECT_TRUE(Taxi().GetChild(0)->GetChild(4)->activeSelf());
  EXPECT_FALSE(c.levelEnded());
}

// Keys, a gamepad and the autopilot all press the on-screen controls; hidden, they drive nothing.
TEST_F(RideTest, TheCarStandsStillWhileItsControlsAreHidden) {
  struct Case {
    const char* when;
    int mode;
    void (*hide)(GamePlayScript&);
  };
  const Case cases[] = {
      {"during the mission call", 4, [](GamePlayScript&) {}},
      {"once the level has failed", 1, [](GamePlayScript& c) { c.LevelFailed(); }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.when);
    world.prefs().SetInt("SelectedMission", 1);
    auto& c = LoadQuiet(k.mode);
    Frames(2);
    k.hide(c);
    ASSERT_FALSE(Shown("BikeControlBtns"));
    auto* throttle = world.FindIncludingInactive("Throttle")->GetComponent<engine::DriveControl>();
    const auto start = Taxi().transform().position();
    throttle->SetPressed(true);  // as the W key does
    Seconds(1.9);
    EXPECT_LT(glm::distance(Taxi().transform().position(), start), 0.5f);
    throttle->SetPressed(false);
  }
}

TEST_F(RideTest, OneStopPicksUpOneOfTwoCustomersOnOneCurb) {
  world.prefs().SetInt("Total_XP", 0);
  LoadQuiet(1);
  Frames(2);
  auto* first = world.Find("Customer");
  ASSERT_NE(first, nullptr);
  // Staged as the spawn once could: a second customer on the same curb.
  auto& second = world.Instantiate(Spawner().characters[0]);
  second.transform().SetPosition(first->transform().position());
  second.transform().SetRotation(first->transform().rotation());
  second.SetName("Customer");
  Frames(1);
  MoveTo(*ZoneOf(first, "PickupZone"));
  const int steps = StepsUntilStop(first, 200);
  const int stepsSecond = Player().customer.get() == &second ? steps : -1;
  engine::GameObject* boarded = Player().customer.get();
  ASSERT_TRUE(boarded == first || boarded == &second);
  EXPECT_GE(std::max(steps, stepsSecond), 100) << "the gauge filled twice as fast";
  Seconds(7.2);
  EXPECT_EQ(Pref("Total_XP"), 100) << "paid once";
  engine::GameObject* other = boarded == first ? &second : first;
  EXPECT_TRUE(other->activeInHierarchy());
  EXPECT_NE(ZoneOf(other, "PickupZone"), nullptr) << "the other still waits with a zone";
}

TEST_F(RideTest, ThePedalsTiltDownWhilePressedAndComeUpWhenLetGo) {
  LoadQuiet(1);
  Frames(2);
  for (const char* pedal : {"Throttle", "Brake"}) {
    SCOPED_TRACE(pedal);
    auto* control = world.Find(pedal)->GetComponent<engine::DriveControl>();
    const auto& icon = world.Find(pedal)->GetChild(0)->transform();
    auto tilt = [&] { return glm::degrees(glm::angle(icon.localRotation)); };
    control->SetPressed(true);
    Seconds(2.1);
    EXPECT_NEAR(tilt(), 45, 0.5f);
    control->SetPressed(false);
    Seconds(1.6);
    EXPECT_NEAR(tilt(), 0, 0.5f);
  }
}

TEST_F(TrafficTest, AnObstacleAfterTheHoldFailsTheLevelForGood) {
  world.prefs().SetInt("Total_XP", 49);
  auto& c = Load(1);
  Frames(2);
  auto& hurdle = Hurdle();
  Touch(Car(0));
  EXPECT_TRUE(Follower(0).isPaused());  // held even though no XP can be taken
  EXPECT_EQ(Pref("Total_XP"), 49);
  EXPECT_FALSE(Player().minusXP);
  Seconds(16);
  Touch(hurdle);
  EXPECT_TRUE(c.levelEnded());
  EXPECT_TRUE(log.Contains(engine::Severity::Error, "Level Failed"));
  Seconds(20);  // frozen on the failed screen; later contacts change nothing
  world.SetTimeScale(1);
  Touch(Car(2));
  EXPECT_FALSE(Follower(2).isPaused());
}

}  // namespace

namespace {

TEST_F(RideTest, TheOnScreenThrottleDrivesTheChosenVehicle) {
  world.prefs().SetInt("Selected_Car", 2);
  LoadQuiet(1);
  Frames(2);
  auto* throttle = world.Find("Throttle")->GetComponent<engine::DriveControl>();
  const auto start = Taxi().transform().position();
  const auto heading = Taxi().transform().forward();
  throttle->SetPressed(true);  // a finger on the pedal
  Seconds(3);
  const auto moved = Taxi().transform().position() - start;
  EXPECT_GT(glm::dot(moved, heading), 5.0f);
  EXPECT_GT(Taxi().GetComponent<engine::Vehicle>()->speed(), 10.0f);
  throttle->SetPressed(false);
  world.Find("Brake")->GetComponent<engine::DriveControl>()->SetPressed(true);
  int frames = 0;
  while (Taxi().GetComponent<engine::Vehicle>()->speed() > 1 && frames < 240) {
    Frames(1);
    ++frames;
  }
  EXPECT_LT(frames, 240);  // stopped within 4 s (holding on would back up)
}

TEST_F(RideTest, HittingAWallFastThrowsTheRiderAndFailsTheLevel) {
  world.prefs().SetInt("Total_XP", 500);
  auto& c = LoadQuiet(1);
  Frames(2);
  auto& wall = world.CreateObject("Wall");
  const auto ahead = Taxi().transform().position() + Taxi().transform().forward() * 40.0f;
  wall.transform().SetPosition(ahead + engine::Vec3(0, 1, 0));
  wall.transform().SetRotation(Taxi().transform().rotation());
  wall.AddComponent<engine::BoxCollider>().size = engine::Vec3(20, 3, 1);
  world.Find("Throttle")->GetComponent<engine::DriveControl>()->SetPressed(true);
  world.Find("Nitro")->GetComponent<engine::DriveControl>()->SetPressed(true);
  Seconds(6);
  EXPECT_TRUE(c.levelEnded());
  EXPECT_EQ(Pref("Total_XP"), 300);
  EXPECT_EQ(Taxi().Find("RiderFigure"), nullptr);  // thrown off
}

}  // namespace

/*
 * Exercises small scene components one at a time, each in a bare World that the test fills by
 * hand. A test places objects, runs frames or calls a handler directly, then reads transforms,
 * active flags or pressed states. The traffic cases hand made-up contacts to the component instead
 * of waiting for physics. The camera and keyboard groups each share a fixture, and the keyboard
 * one sends its keys through an input system of its own, so they arrive inside a frame. Most
 * components need one frame before they are used or checked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "game/camera_follow_player.h"
#include "game/keyboard_controls.h"
#include "game/world_actors.h"
#include "platform/engine.h"
#include "platform/path.h"
#include "platform/physics.h"
#include "platform/vehicle.h"
#include "support/frames.h"

using namespace engine;
using testing_support::kFrame;
using testing_support::StepFrames;

namespace {

void ExpectNear(const Vec3& actual, const Vec3& expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Same rotation, whichever sign the quaternion has.
void ExpectSameRotation(const Quat& actual, const Quat& expected) {
  // The dot product is the cosine of half the angle between the two, so 1e-5 lets through a
  // difference of about half a degree.
  EXPECT_NEAR(std::abs(glm::dot(actual, expected)), 1, 1e-5f);
}

// Degrees about the y axis. Yaw(90) takes +z to +x, which is the direction the door test expects.
Quat Yaw(float degrees) {
  return Quat(glm::radians(Vec3(0, degrees, 0)));
}

// ---------------------------------------------------------------- traffic

enum class Contact { Enter, Stay, Exit };

struct ContactEvent {
  std::string tag;  // empty: a contact with no object on the other side
  Contact contact;
};

// One row of the contact table: the follower's state beforehand, the contacts in the order they
// are delivered, and the state expected after the last one. No frame runs between the contacts.
struct StopCase {
  const char* name;
  bool enabledBefore;
  std::vector<ContactEvent> events;
  bool enabledAfter;
};

class AiCarStopTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(AiCarStopTest, YieldsOnlyToThePlayer) {
  const auto& p = GetParam();
  World world;
  auto& car = world.CreateObject("AICar");
  auto& follower = car.AddComponent<PathFollower>();
  follower.points = {{0, 0, 0}, {20, 0, 0}};
  auto& stop = car.AddComponent<game::AiCarStopScript>();
  world.Frame(kFrame);  // Start finds the follower
  ASSERT_EQ(stop.sm.get(), &follower);
  // Set after the frame in which Start ran, so the contacts meet exactly the state the row asks
  // for.
  follower.SetEnabled(p.enabledBefore);

  for (const auto& e : p.events) {
    GameObject* other = nullptr;
    if (!e.tag.empty()) {
      // Each event gets a new object, so in PlayerLeavingLetsGo the one that leaves is not the one
      // that hit. Only the tag links them, and a stop that remembered which object it hit would
      // fail here.
      other = &world.CreateObject("Other");
      other->SetTag(e.tag);
    }
    // Built by hand with only the other object filled in; for an empty tag that stays null, and
    // the handler has to cope with it.
    Collision hit;
    hit.gameObject = other;
    switch (e.contact) {
      case Contact::Enter:
        stop.OnCollisionEnter(hit);
        break;
      case Contact::Stay:
        stop.OnCollisionStay(hit);
        break;
      case Contact::Exit:
        stop.OnCollisionExit(hit);
        break;
    }
  }
  EXPECT_EQ(follower.enabled(), p.enabledAfter);

  // And the car really holds or moves.
  const float before = follower.distance();
  StepFrames(world, 10);
  // The distance must change exactly when the follower is meant to be enabled, so a flag that is
  // set but has no effect is caught too.
  EXPECT_EQ(follower.distance() != before, p.enabledAfter);
}

// The lambda turns each row's name into the test's name. GoogleTest accepts only letters, digits
// and underscores there, and no name twice.
INSTANTIATE_TEST_SUITE_P(
    Contacts, AiCarStopTest,
    ::testing::Values(
        StopCase{"PlayerHitStops", true, {{"Player", Contact::Enter}}, false},
        StopCase{"PlayerStillTouchingStopsAgain", true, {{"Player", Contact::Stay}}, false},
        StopCase{"PlayerLeavingLetsGo",
                 true,
                 {{"Player", Contact::Enter}, {"Player", Contact::Stay}, {"Player", Contact::Exit}},
                 true},
        StopCase{"OtherTrafficIgnored", true, {{"AICar", Contact::Enter}}, true},
        StopCase{"OtherLeavingDoesNotRelease",
                 true,
                 {{"Player", Contact::Enter}, {"Untagged", Contact::Exit}},
                 false},
        StopCase{"OtherLeavingDoesNotStart", false, {{"AICar", Contact::Exit}}, false},
        StopCase{"NoObjectIgnored", true, {{"", Contact::Enter}}, true}),
    [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------- props

TEST(DoorOpenCloseTest, StandsOpenInTheWorldWhateverItHangsFrom) {
  World world;
  auto& wall = world.CreateObject("Wall");
  // With the wall at -40 degrees, a door given a local turn of 90 would stand at 50 in the world,
  // so this tells a world rotation from a local one.
  wall.transform().localRotation = Yaw(-40);
  auto& door = world.CreateObject("Door", &wall);
  door.AddComponent<game::DoorOpenClose>();
  world.Frame(kFrame);
  ExpectSameRotation(door.transform().rotation(), Yaw(90));
  ExpectNear(door.transform().forward(), {1, 0, 0});
}

// Both boxes are checked after each call, because the two halves of the hand-over are separate:
// showing the customer's box must not hide the carried one, and hiding the carried one must not
// touch the customer's.
TEST(PizzaBoxOffTest, EachCallMovesOnlyItsOwnBox) {
  World world;
  auto& carried = world.CreateObject("CarriedBox");
  auto& received = world.CreateObject("ReceivedBox");
  received.SetActive(false);
  auto& handOver = world.CreateObject("HandOver").AddComponent<game::pizzaboxoff>();
  handOver.pizzabox = &carried;
  handOver.receivepizzabox = &received;

  handOver.CustomerBoxOn();
  EXPECT_TRUE(received.activeSelf());
  EXPECT_TRUE(carried.activeSelf());
  handOver.PizzaBoyBoxOff();
  EXPECT_FALSE(carried.activeSelf());
  EXPECT_TRUE(received.activeSelf());

  handOver.pizzabox = nullptr;
  handOver.receivepizzabox = nullptr;
  handOver.PizzaBoyBoxOff();  // unset boxes are left alone
  handOver.CustomerBoxOn();
}

// ---------------------------------------------------------------- camera

class CameraFollowTest : public ::testing::Test {
 protected:
  // No frame runs here, so a test can still move either object or change the target before the
  // camera takes its first step.
  void SetUp() override {
    target = &world.CreateObject("CameraSpot");
    camera = &world.CreateObject("Camera");
    follow = &camera->AddComponent<game::CameraFollowPlayer>();
    follow->target = target;
  }
  Transform& cam() { return camera->transform(); }

  World world;
  GameObject* target = nullptr;
  GameObject* camera = nullptr;
  game::CameraFollowPlayer* follow = nullptr;
};

// The spot is moved to x = 50 to show that its name alone does not attract the camera: with no
// target set, only a spot on an active player counts, and this world has no player.
TEST_F(CameraFollowTest, WithoutATargetItStaysPut) {
  follow->target = nullptr;
  cam().localPosition = {1, 2, 3};
  cam().localRotation = Yaw(10);
  target->transform().localPosition = {50, 0, 0};
  StepFrames(world, 5);
  ExpectNear(cam().position(), {1, 2, 3});
  ExpectSameRotation(cam().rotation(), Yaw(10));
}

TEST_F(CameraFollowTest, ClosesATenthOfTheGapEachFrameWhateverTheFrameLength) {
  target->transform().localPosition = {0, 0, 5};
  // Very uneven lengths, even zero, because the step goes by frame and not by time. The gap of 5
  // becomes 4.5, then 4.05, and after all 12 frames about 1.41.
  const double frameLengths[] = {1.0 / 60, 1.0 / 20, 0.5, 0};
  int frames = 0;
  for (int round = 0; round < 3; ++round) {
    for (double dt : frameLengths) {
      world.Frame(dt);
      ++frames;
      SCOPED_TRACE(frames);
      const float gap = glm::length(target->transform().position() - cam().position());
      EXPECT_NEAR(gap, 5 * std::pow(0.9f, frames), 1e-4f);
      EXPECT_NEAR(cam().position().x, 0, 1e-6f);  // straight at the target
    }
  }
}

TEST_F(CameraFollowTest, TurnsHalfWayEachFrameTheShortWayRound) {
  // The target has to stand away from the camera, since a camera already on the spot does not turn
  // at all.
  target->transform().localPosition = {0, 0, 5};
  // The same 90 degree turn written with the opposite sign must not send it the long way.
  for (const Quat goal : {Yaw(90), -Yaw(90)}) {
    SCOPED_TRACE(goal.w);
    cam().localPosition = {0, 0, 0};
    cam().localRotation = Quat(1, 0, 0, 0);
    target->transform().localRotation = goal;
    world.Frame(kFrame);
    ExpectSameRotation(cam().rotation(), Yaw(45));
    world.Frame(kFrame);
    // Half of the remaining 45 degrees is added: 45 + 22.5 = 67.5.
    ExpectSameRotation(cam().rotation(), Yaw(67.5f));
  }
}

TEST_F(CameraFollowTest, OnTheTargetItLeavesTheRotationAlone) {
  target->transform().localPosition = {4, 0, 4};
  target->transform().localRotation = Yaw(90);
  cam().localPosition = {4, 0, 4};
  cam().localRotation = Yaw(-30);
  StepFrames(world, 3);
  ExpectSameRotation(cam().rotation(), Yaw(-30));
  ExpectNear(cam().position(), {4, 0, 4});
}

TEST_F(CameraFollowTest, ANewTargetMidGlideIsTurnedToWithoutAJump) {
  target->transform().localPosition = {10, 0, 0};
  StepFrames(world, 5);
  const Vec3 midway = cam().position();
  auto& other = world.CreateObject("OtherSpot");
  other.transform().localPosition = {0, 0, 10};
  follow->target = &other;
  world.Frame(kFrame);
  // Five frames bring x to about 4.095. The next step is a tenth of the new gap measured from
  // there, giving roughly (3.686, 0, 1), so nothing of the old glide carries over.
  ExpectNear(cam().position(), midway + 0.1f * (Vec3(0, 0, 10) - midway));
}

// The size of the gap decides: 30 units are glided, one tenth in the first frame, while the
// roughly 235 units to the second place are covered in one frame. The jump takes the rotation over
// whole as well, instead of turning half way.
TEST_F(CameraFollowTest, APlacedAnewTargetIsJumpedToNotSweptAcrossTheCity) {
  target->transform().localPosition = {0, 0, 30};
  world.Frame(kFrame);
  ExpectNear(cam().position(), {0, 0, 3});  // near enough to glide
  target->transform().localPosition = {200, 5, -120};
  target->transform().localRotation = Yaw(70);
  world.Frame(kFrame);
  ExpectNear(cam().position(), {200, 5, -120});
  ExpectSameRotation(cam().rotation(), Yaw(70));
}

// With no target set, the camera looks for the spot itself and must keep looking, not hold on to
// the first one it finds. The spot hangs at (0, 3, -8) under each car, so the car at x = 10 gives
// (10, 3, -8). After 200 frames less than a millionth of the gap is left, so the default tolerance
// is enough.
TEST_F(CameraFollowTest, UnsetItFollowsTheSpotOnWhicheverPlayerIsActive) {
  follow->target = nullptr;
  auto car = [&](const char* name, Vec3 at) -> GameObject& {
    auto& v = world.CreateObject(name);
    v.SetTag("Player");
    v.transform().localPosition = at;
    world.CreateObject("CameraSpot", &v).transform().localPosition = {0, 3, -8};
    v.SetActive(false);
    return v;
  };
  auto& first = car("First", {10, 0, 0});
  auto& second = car("Second", {-10, 0, 0});
  first.SetActive(true);
  StepFrames(world, 200);
  ExpectNear(cam().position(), {10, 3, -8});
  // The player changes car: the camera moves over without being told.
  first.SetActive(false);
  // Both switches happen between two frames, so the camera never sees two active players, or none.
  second.SetActive(true);
  StepFrames(world, 200);
  ExpectNear(cam().position(), {-10, 3, -8});
}

// ---------------------------------------------------------------- keyboard

// Feeds keys the way the window back-end does: after the frame's edges are cleared.
class KeyFeed final : public WorldSystem {
 public:
  std::vector<std::pair<Key, bool>> next;  // key, down
  void PollInput(World& world) override {
    for (auto [key, down] : next) {
      if (down) {
        world.input().PressKey(key);
      } else {
        world.input().ReleaseKey(key);
      }
    }
    // Each queued key goes out once; left in the list, it would be pressed or released again in
    // every later frame.
    next.clear();
  }
};

class KeyboardControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.AddSystem(&feed);
    auto& hud = world.CreateObject("Controls");
    // Walks over the addresses of the fixture's pointers, so each one is filled with its own new
    // control.
    for (DriveControl** c : {&race, &brake, &left, &right, &nitro}) {
      *c = &world.CreateObject("Control", &hud).AddComponent<DriveControl>();
    }
    keys = &hud.AddComponent<game::KeyboardControls>();
    keys->raceButton = race;
    keys->brakeButton = brake;
    keys->leftButton = left;
    keys->rightButton = right;
    keys->nitroButton = nitro;
    world.Frame(kFrame);
  }
  // Presses are queued before releases, so a key given in both lists goes down and up within the
  // same frame.
  void Frame(std::vector<Key> down, std::vector<Key> up = {}) {
    for (Key k : down) feed.next.emplace_back(k, true);
    for (Key k : up) feed.next.emplace_back(k, false);
    world.Frame(kFrame);
  }
  // The order is what the control numbers in EachKeyWorksItsOwnControl index, so the two must
  // change together.
  std::vector<bool> Pressed() const {
    return {race->pressed, brake->pressed, left->pressed, right->pressed, nitro->pressed};
  }

  World world;
  KeyFeed feed;
  DriveControl* race = nullptr;
  DriveControl* brake = nullptr;
  DriveControl* left = nullptr;
  DriveControl* right = nullptr;
  DriveControl* nitro = nullptr;
  game::KeyboardControls* keys = nullptr;
};

TEST_F(KeyboardControlsTest, EachKeyWorksItsOwnControl) {
  const struct {
    Key key;
    int control;  // index into Pressed()
  } cases[] = {{Key::W, 0},    {Key::Up, 0}, {Key::S, 1},     {Key::Down, 1}, {Key::A, 2},
               {Key::Left, 2}, {Key::D, 3},  {Key::Right, 3}, {Key::F, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(KeyName(c.key));
    std::vector<bool> only(5, false);
    only[static_cast<size_t>(c.control)] = true;
    Frame({c.key});
    EXPECT_EQ(Pressed(), only);
    Frame({});  // held
    EXPECT_EQ(Pressed(), only);
    // Releasing the key leaves all five controls up, which the next case relies on when it expects
    // just one of them pressed.
    Frame({}, {c.key});
    EXPECT_EQ(Pressed(), std::vector<bool>(5, false));
  }
}

// A control follows the moments a key goes down or up and keeps no count of the keys held, so
// letting go of Up clears it although W is still down.
TEST_F(KeyboardControlsTest, ReleasingEitherKeyLetsGoEvenWithTheOtherHeld) {
  Frame({Key::W, Key::Up});
  EXPECT_TRUE(race->pressed);
  Frame({}, {Key::Up});
  EXPECT_FALSE(race->pressed);
  Frame({});  // W is still down, but holding is not pressing
  EXPECT_TRUE(world.input().GetKey(Key::W));
  EXPECT_FALSE(race->pressed);
}

// Keys and touches write the same pressed flag. If a held or idle key wrote it every frame, the
// finger's change would be lost on the next one.
TEST_F(KeyboardControlsTest, HeldKeysLeaveATouchAlone) {
  Frame({Key::S});
  brake->SetPressed(false);  // the finger lifted off the on-screen brake
  Frame({});
  EXPECT_FALSE(brake->pressed);
  left->SetPressed(true);  // a touch with no key at all
  Frame({});
  EXPECT_TRUE(left->pressed);
}

TEST_F(KeyboardControlsTest, UnsetControlsAreSkipped) {
  keys->raceButton = nullptr;
  keys->nitroButton = nullptr;
  Frame({Key::W, Key::F, Key::S});
  EXPECT_TRUE(brake->pressed);
  // The control still exists and is only unhooked from the keyboard, so it can be checked that W
  // no longer reaches it. S in the same frame shows that an unset control does not stop the others
  // from being handled.
  EXPECT_FALSE(race->pressed);
}

}  // namespace

namespace {

// Both edges fall in one frame, and the release has to win. If the press were applied last, no
// later release would come to clear it.
TEST_F(KeyboardControlsTest, ATapWithinOneFrameDoesNotLeaveTheControlStuck) {
  Frame({Key::W}, {Key::W});
  EXPECT_FALSE(race->pressed);
  Frame({});
  EXPECT_FALSE(race->pressed);
}

}  // namespace

// Physics through the seam game code uses: bodies, colliders, contact events, ray casts.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine.h"
#include "platform/physics.h"
#include "support/frames.h"

using namespace engine;
using testing_support::StepFrames;

namespace {

constexpr double kStep = 0.02;  // a frame of this length is one physics step
constexpr double k60 = 1.0 / 60.0;

// Everything a component hears from physics, with the physics step it heard it in.
class Contacts final : public Component {
 public:
  struct Heard {
    std::string what;   // "trigger enter", "collision exit", ...
    std::string other;  // the other collider's object
    uint64_t step = 0;
  };

  int Count(const std::string& what) const {
    int n = 0;
    for (const auto& h : heard) n += h.what == what ? 1 : 0;
    return n;
  }
  // Gives the earliest match, or null when there is none. The pointer goes into the heard vector,
  // so it holds only until the next event is recorded, which may move the elements.
  const Heard* First(const std::string& what) const {
    for (const auto& h : heard) {
      if (h.what == what) return &h;
    }
    return nullptr;
  }

  std::vector<Heard> heard;
  std::vector<std::string> otherTags;
  std::optional<Collision> collisionEnter;
  // The latest trigger entered. It is a plain pointer, so don't follow it once that collider may
  // have been destroyed.
  Collider* triggerOther = nullptr;
  std::function<void(Collider&)> onTriggerEnter;

 protected:
  void OnTriggerEnter(Collider& other) override {
    Note("trigger enter", other.gameObject());
    triggerOther = &other;
    otherTags.push_back(other.gameObject().tag());
    // Runs last because the hook may destroy this very component; by then the event is recorded
    // and no member is touched afterwards.
    if (onTriggerEnter) onTriggerEnter(other);
  }
  void OnTriggerStay(Collider& other) override { Note("trigger stay", other.gameObject()); }
  void OnTriggerExit(Collider& other) override { Note("trigger exit", other.gameObject()); }
  void OnCollisionEnter(const Collision& c) override {
    Note("collision enter", *c.gameObject);
    collisionEnter = c;
  }
  void OnCollisionStay(const Collision& c) override { Note("collision stay", *c.gameObject); }
  void OnCollisionExit(const Collision& c) override { Note("collision exit", *c.gameObject); }

 private:
  // Copies the other object's name, so the record can be read after that object is gone, and
  // stamps it with the fixed step count, which lets tests count the steps between an enter and an
  // exit.
  void Note(const char* what, const GameObject& other) {
    heard.push_back({what, other.name(), world().time().fixedStepCount});
  }
};

class PhysicsTest : public ::testing::Test {
 protected:
  void Steps(int n) { StepFrames(world, n, kStep); }
  uint64_t step() const { return world.time().fixedStepCount; }

  // A floor whose top is at y = 0.
  GameObject& Floor() {
    auto& floor = world.CreateObject("Floor");
    // Half of the 1 m height below zero puts the top at -0.5 + 0.5 = 0. There is no Rigidbody, so
    // the floor stays static.
    floor.transform().localPosition = Vec3(0, -0.5f, 0);
    floor.AddComponent<BoxCollider>().size = Vec3(200, 1, 200);
    return floor;
  }

  // A customer's stopping zone, 4 m square, with ears of its own.
  GameObject& Zone(const Vec3& at, const std::string& tag = "Customer") {
    // Has a trigger box but no Rigidbody, so it only makes pairs with things that have one. The
    // box reaches 2 m from `at` along x and z, and 1.5 m up and down.
    auto& zone = world.CreateObject("Zone");
    zone.SetTag(tag);
    zone.transform().localPosition = at;
    auto& box = zone.AddComponent<BoxCollider>();
    box.isTrigger = true;
    box.size = Vec3(4, 3, 4);
    zone.AddComponent<Contacts>();
    return zone;
  }

  // A car-sized body at `at`; a kinematic one is driven by moving its transform.
  GameObject& Car(const Vec3& at, bool kinematic, const std::string& name = "Car") {
    // The box is 1.5 m high, so a centre at y = 0.75 puts its underside at 0; tests with a floor
    // use 0.76 to start 1 cm clear of it. Contacts sits on the body's own object because that is
    // where the body's events go.
    auto& car = world.CreateObject(name);
    car.SetTag("Player");
    car.transform().localPosition = at;
    auto& body = car.AddComponent<Rigidbody>();
    body.isKinematic = kinematic;
    body.mass = 1200;
    car.AddComponent<BoxCollider>().size = Vec3(2, 1.5f, 4);
    car.AddComponent<Contacts>();
    return car;
  }

  World world;
};

void ExpectNear(const Vec3& actual, const Vec3& expected, float tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// ---------------------------------------------------------------- bodies

TEST_F(PhysicsTest, ABoxDroppedOntoTheFloorComesToRestOnIt) {
  Floor();
  auto& box = world.CreateObject("Box");
  box.transform().localPosition = Vec3(1, 3, 2);
  box.AddComponent<BoxCollider>();
  auto& body = box.AddComponent<Rigidbody>();

  Steps(25);
  EXPECT_LT(box.transform().position().y, 2.5f);  // falling, written back to the transform
  // Three seconds in all, while the 2.5 m drop takes about 0.7 s; the rest is time to settle. A 1
  // m box on a floor at 0 has its centre at 0.5.
  Steps(125);
  ExpectNear(box.transform().position(), Vec3(1, 0.5f, 2), 0.02f);
  EXPECT_LT(glm::length(body.velocity()), 0.05f);
}

// A transform written between steps moves the body at the next step, which then goes on from the
// new place at its old speed. Five steps at 1 m/s give 0.1 m; after the jump, one more step gives
// 100 + 0.02.
TEST_F(PhysicsTest, TeleportingADynamicBodyThroughItsTransformMovesItAndKeepsItsVelocity) {
  auto& ball = world.CreateObject("Ball");
  ball.AddComponent<SphereCollider>();
  auto& body = ball.AddComponent<Rigidbody>();
  body.useGravity = false;
  body.SetVelocity(Vec3(1, 0, 0));
  Steps(5);
  ExpectNear(ball.transform().position(), Vec3(0.1f, 0, 0), 1e-4f);

  ball.transform().localPosition = Vec3(100, 5, 0);
  Steps(1);
  ExpectNear(ball.transform().position(), Vec3(100.02f, 5, 0), 1e-4f);
  ExpectNear(body.velocity(), Vec3(1, 0, 0), 1e-4f);
}

// With `angular` set, the drag goes to angularDrag and the starting speed to the spin; otherwise
// both are linear. The kept limits are fractions, 0.95 for 5% lost.
struct DragCase {
  const char* name;
  float drag;
  bool angular;
  int steps;
  float minKept;  // of the starting speed
  float maxKept;
};

TEST_F(PhysicsTest, DragSlowsByItsRatePerSecond) {
  const DragCase cases[] = {
      {"none", 0, false, 50, 0.999f, 1.001f},
      // 1 / (1 + 0.05 * 0.02) kept each step: about 5% lost in a second, no more.
      {"driving", 0.05f, false, 50, 0.94f, 0.96f},
      {"standing still", 1000, false, 2, 0, 0.01f},
      {"turning, standing still", 1000, true, 2, 0, 0.01f},
      {"turning, default", 0.05f, true, 50, 0.94f, 0.96f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    auto& o = w.CreateObject("Body");
    o.AddComponent<SphereCollider>();
    auto& body = o.AddComponent<Rigidbody>();
    body.useGravity = false;
    const Vec3 start(10, 0, 0);
    if (c.angular) {
      body.angularDrag = c.drag;
      body.SetAngularVelocity(start);
    } else {
      body.drag = c.drag;
      body.SetVelocity(start);
    }
    // At a drag of 1000 a step keeps 1 / (1 + 1000 * 0.02) = 1/21, about 4.8%, so the limit of 1%
    // needs the second step, which leaves about 0.2%. At 0.05, fifty steps keep about 0.951.
    StepFrames(w, c.steps, kStep);
    const float kept =
        glm::length(c.angular ? body.angularVelocity() : body.velocity()) / glm::length(start);
    EXPECT_GE(kept, c.minKept);
    EXPECT_LE(kept, c.maxKept);
  }
}

// Takes one body from falling to held and back to falling. The switch is a field assignment that
// the next step picks up, so a step is run after each change before the velocity is read.
TEST_F(PhysicsTest, TurningKinematicStopsTheBodyAtTheNextStepAndBackItFallsFromRest) {
  auto& box = world.CreateObject("Box");
  box.transform().localPosition = Vec3(0, 50, 0);
  box.AddComponent<BoxCollider>();
  auto& body = box.AddComponent<Rigidbody>();
  Steps(25);
  ASSERT_LT(body.velocity().y, -4);

  body.isKinematic = true;
  // Put in place as it stops: a jump, not a motion.
  box.transform().localPosition = Vec3(5, box.transform().localPosition.y, 0);
  Steps(1);
  // Had the 5 m sideways move counted as driven motion, one step would report 5 / 0.02 = 250 m/s.
  ExpectNear(body.velocity(), Vec3(0), 1e-5f);
  const float heldAt = box.transform().position().y;
  Steps(25);
  EXPECT_FLOAT_EQ(box.transform().position().y, heldAt);

  body.isKinematic = false;
  Steps(1);
  // One step from rest gives -9.81 * 0.02 = -0.196 m/s. Had the speed from before the switch been
  // kept, this would be about -5.1.
  EXPECT_NEAR(body.velocity().y, -9.81f * kStep, 1e-3f);
  Steps(10);
  EXPECT_LT(box.transform().position().y, heldAt - 0.1f);
}

// ---------------------------------------------------------------- trigger zones

TEST_F(PhysicsTest, AKinematicCarDrivenIntoAZoneEntersOnceStaysEachStepAndExitsOnce) {
  // The zone spans z 18 to 22 and the car reaches 2 m ahead of its centre, so they meet at z = 16
  // and part at z = 24. The first 80 frames bring the car to 80 * 0.25 = 20, the middle of the
  // zone, and the last 80 take it to 40.
  auto& zone = Zone(Vec3(0, 1.5f, 20));
  auto& car = Car(Vec3(0, 0.75f, 0), true);
  auto& heard = *car.GetComponent<Contacts>();

  // In at 15 m/s, a transform move each 60 fps frame, then parked inside for a second.
  for (int i = 0; i < 80; ++i) {
    car.transform().localPosition += Vec3(0, 0, 0.25f);
    // The move is written before the frame, so a step run in that frame sees it. Six such frames
    // run five steps, so a step may take in two moves.
    world.Frame(k60);
  }
  ASSERT_EQ(heard.Count("trigger enter"), 1);
  EXPECT_EQ(heard.otherTags, std::vector<std::string>{"Customer"});
  const int staysBefore = heard.Count("trigger stay");
  const uint64_t parkedAt = step();
  StepFrames(world, 60, k60);
  EXPECT_EQ(step() - parkedAt, 50u);
  EXPECT_EQ(heard.Count("trigger stay") - staysBefore, 50);

  for (int i = 0; i < 80; ++i) {
    car.transform().localPosition += Vec3(0, 0, 0.25f);
    world.Frame(k60);
  }
  EXPECT_EQ(heard.Count("trigger enter"), 1);
  ASSERT_EQ(heard.Count("trigger exit"), 1);
  const uint64_t entered = heard.First("trigger enter")->step;
  const uint64_t left = heard.First("trigger exit")->step;
  // Enter and exit each have a step of their own, with a stay on each step between: enter on 10
  // and exit on 14 leave 11, 12 and 13, which is 14 - 10 - 1 = 3.
  EXPECT_EQ(heard.Count("trigger stay"), static_cast<int>(left - entered - 1));
  EXPECT_EQ(heard.heard.back().what, "trigger exit");

  // The zone hears the same from its side.
  auto& zoneHeard = *zone.GetComponent<Contacts>();
  EXPECT_EQ(zoneHeard.Count("trigger enter"), 1);
  EXPECT_EQ(zoneHeard.Count("trigger exit"), 1);
  EXPECT_EQ(zoneHeard.Count("trigger stay"), heard.Count("trigger stay"));
  EXPECT_EQ(zoneHeard.First("trigger enter")->other, "Car");
}

TEST_F(PhysicsTest, ContactsReachOnlyComponentsThatListenAndOneAddedLaterHearsThem) {
  class Deaf final : public Component {};
  auto& zone = world.CreateObject("Zone");
  zone.transform().localPosition = Vec3(0, 1.5f, 0);
  auto& box = zone.AddComponent<BoxCollider>();
  box.isTrigger = true;
  box.size = Vec3(4, 3, 4);
  for (int i = 0; i < 5; ++i) zone.AddComponent<Deaf>();
  auto& car = Car(Vec3(0, 0.75f, 0), true);  // parked inside
  for (int i = 0; i < 5; ++i) car.AddComponent<Deaf>();
  auto& heard = *car.GetComponent<Contacts>();
  Steps(2);  // each side learns who is listening
  ASSERT_EQ(heard.Count("trigger enter"), 1);

  // Counts handler calls, so over ten steps the car's single listener accounts for exactly 10.
  // Calling even one Deaf component a step would make it 20.
  const uint64_t calls = Physics::work(world).contactCalls;
  const int stays = heard.Count("trigger stay");
  Steps(10);
  EXPECT_EQ(heard.Count("trigger stay") - stays, 10);
  EXPECT_EQ(Physics::work(world).contactCalls - calls, 10u) << "the car's listener alone";

  // Added while the pair is already touching. It must get a stay from the very next step on, three
  // for three steps, while the car's listener reaches 10 + 3 = 13.
  auto& late = zone.AddComponent<Contacts>();
  Steps(3);
  EXPECT_EQ(late.Count("trigger stay"), 3);
  EXPECT_EQ(heard.Count("trigger stay") - stays, 13);
  // Switching the car off between steps sends the zone its exit at once, with no step run before
  // the check.
  car.SetActive(false);
  EXPECT_EQ(late.Count("trigger exit"), 1);
}

TEST_F(PhysicsTest, ADynamicCarSlidingThroughAZoneEntersStaysAndExits) {
  Floor();
  Zone(Vec3(0, 1.5f, 20));
  auto& car = Car(Vec3(0, 0.76f, 0), false);
  // Without friction, 200 steps at 15 m/s would cover 60 m. The floor slows the car, and the check
  // for z > 25 makes sure that it still cleared the zone, which it leaves at z = 24.
  car.GetComponent<Rigidbody>()->SetVelocity(Vec3(0, 0, 15));
  auto& heard = *car.GetComponent<Contacts>();

  Steps(200);
  ASSERT_GT(car.transform().position().z, 25);  // all the way through
  ASSERT_EQ(heard.Count("trigger enter"), 1);
  ASSERT_EQ(heard.Count("trigger exit"), 1);
  const uint64_t entered = heard.First("trigger enter")->step;
  const uint64_t left = heard.First("trigger exit")->step;
  EXPECT_GT(left - entered, 5u);
  EXPECT_EQ(heard.Count("trigger stay"), static_cast<int>(left - entered - 1));
}

struct GoneCase {
  const char* name;
  std::function<void(World&, GameObject& zone)> remove;
  bool zoneHearsExit;  // the zone's own components are still live
};

TEST_F(PhysicsTest, AZoneThatGoesAwayWhileTheCarIsInsideSendsTheExit) {
  const GoneCase cases[] = {
      {"deactivated", [](World&, GameObject& z) { z.SetActive(false); }, false},
      {"destroyed now", [](World& w, GameObject& z) { w.DestroyImmediate(z); }, false},
      {"collider disabled",
       [](World&, GameObject& z) { z.GetComponent<BoxCollider>()->SetEnabled(false); }, true},
      {"collider destroyed",
       [](World& w, GameObject& z) { w.DestroyImmediate(*z.GetComponent<BoxCollider>()); }, true},
      {"parent deactivated", [](World&, GameObject& z) { z.parent()->SetActive(false); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    // The zone hangs from a parent so that one case can switch off the parent alone; the exit must
    // then come although the zone's own setting was not touched.
    auto& person = w.CreateObject("Customer");
    auto& zone = w.CreateObject("Zone", &person);
    auto& box = zone.AddComponent<BoxCollider>();
    box.isTrigger = true;
    box.size = Vec3(4);
    auto& zoneHeard = zone.AddComponent<Contacts>();
    auto& car = w.CreateObject("Car");
    car.AddComponent<Rigidbody>().isKinematic = true;
    car.AddComponent<BoxCollider>();
    auto& heard = car.AddComponent<Contacts>();
    StepFrames(w, 5, kStep);
    ASSERT_EQ(heard.Count("trigger enter"), 1);
    // The first of the five steps brings the enter and the other four a stay each.
    ASSERT_EQ(heard.Count("trigger stay"), 4);

    c.remove(w, zone);
    EXPECT_EQ(heard.Count("trigger exit"), 1);  // at once, not at the next step
    EXPECT_EQ(zoneHeard.Count("trigger exit"), c.zoneHearsExit ? 1 : 0);
    StepFrames(w, 5, kStep);
    EXPECT_EQ(heard.Count("trigger exit"), 1);
    EXPECT_EQ(heard.Count("trigger stay"), 4);
    EXPECT_EQ(heard.Count("trigger enter"), 1);
  }
}

TEST_F(PhysicsTest, AZoneDestroyedAtTheEndOfTheFrameSendsTheExitThen) {
  auto& zone = Zone(Vec3(0));
  auto& car = Car(Vec3(0), true);
  auto& heard = *car.GetComponent<Contacts>();
  // Enter on the first step, stays on the second and third. The frame that carries out the Destroy
  // runs a fourth step, and so a third stay, before the exit.
  Steps(3);
  world.Destroy(zone);
  EXPECT_EQ(heard.Count("trigger exit"), 0);
  Steps(1);
  EXPECT_EQ(heard.Count("trigger exit"), 1);
  EXPECT_EQ(heard.Count("trigger stay"), 3);  // the step of that frame ran before the end
  Steps(3);
  EXPECT_EQ(heard.Count("trigger exit"), 1);
  EXPECT_EQ(heard.Count("trigger stay"), 3);
}

TEST_F(PhysicsTest, ZonesMadeMovedAndReactivatedByGameplayAreFollowed) {
  auto& car = Car(Vec3(0), true);
  auto& heard = *car.GetComponent<Contacts>();
  Steps(2);
  auto& zone = Zone(Vec3(0, 0, 50));
  Steps(2);
  EXPECT_EQ(heard.Count("trigger enter"), 0);

  zone.transform().localPosition = Vec3(0);  // moved onto the parked car
  Steps(1);
  EXPECT_EQ(heard.Count("trigger enter"), 1);

  // Off and on again with no step between. The exit goes out at once, but the new enter waits for
  // a step to find the overlap, so the contact does not count as unbroken.
  zone.SetActive(false);
  zone.SetActive(true);
  EXPECT_EQ(heard.Count("trigger exit"), 1);
  Steps(1);
  EXPECT_EQ(heard.Count("trigger enter"), 2);

  zone.transform().localPosition = Vec3(0, 0, -50);
  Steps(1);
  EXPECT_EQ(heard.Count("trigger exit"), 2);
}

// A pair needs at least one Rigidbody to be reported. Neither side has one here, so the full
// overlap stays silent for both.
TEST_F(PhysicsTest, TwoStaticThingsNeverTrigger) {
  auto& zone = Zone(Vec3(0));
  auto& wall = world.CreateObject("Wall");
  wall.AddComponent<BoxCollider>();
  auto& heard = wall.AddComponent<Contacts>();
  Steps(5);
  EXPECT_TRUE(heard.heard.empty());
  EXPECT_TRUE(zone.GetComponent<Contacts>()->heard.empty());
}

TEST_F(PhysicsTest, EventsGoToTheBodysObjectWhenTheColliderSitsOnAChild) {
  // The shell ends up at 7 + 3 = 10, the middle of the zone, while the car's origin at 7 is short
  // of the zone's near face at 8. The car's object hears the events because it holds the body, yet
  // the zone is given the child's collider.
  auto& zone = Zone(Vec3(0, 0, 10));
  auto& car = world.CreateObject("Car");
  car.AddComponent<Rigidbody>().isKinematic = true;
  auto& carHeard = car.AddComponent<Contacts>();
  auto& shell = world.CreateObject("Shell", &car);
  shell.transform().localPosition = Vec3(0, 0, 3);
  auto& box = shell.AddComponent<BoxCollider>();
  auto& shellHeard = shell.AddComponent<Contacts>();
  EXPECT_EQ(box.attachedRigidbody(), car.GetComponent<Rigidbody>());

  car.transform().localPosition = Vec3(0, 0, 7);  // the shell, 3 m ahead, is in
  Steps(2);
  EXPECT_EQ(carHeard.Count("trigger enter"), 1);
  EXPECT_EQ(carHeard.Count("trigger stay"), 1);
  EXPECT_TRUE(shellHeard.heard.empty());
  EXPECT_EQ(zone.GetComponent<Contacts>()->triggerOther, &box);
  EXPECT_EQ(zone.GetComponent<Contacts>()->First("trigger enter")->other, "Shell");
}

struct MeddleCase {
  const char* name;
  // Run by the car's handler on Enter, with the zone's collider.
  std::function<void(World&, GameObject& car, Collider& zone)> act;
  // 1 where the car stays live and loses one of its two zones, 0 where the handler takes the car
  // itself away, since a destroyed or inactive component hears nothing more.
  int exits;  // the car hears
};

TEST_F(PhysicsTest, HandlersMayDestroyOrDisableThingsWhileTheyHearAnEnter) {
  const MeddleCase cases[] = {
      {"destroy the zone now",
       [](World& w, GameObject&, Collider& z) { w.DestroyImmediate(z.gameObject()); }, 1},
      {"destroy the zone later",
       [](World& w, GameObject&, Collider& z) { w.Destroy(z.gameObject()); }, 1},
      {"disable the zone's collider", [](World&, GameObject&, Collider& z) { z.SetEnabled(false); },
       1},
      {"destroy itself", [](World& w, GameObject& car, Collider&) { w.DestroyImmediate(car); }, 0},
      {"deactivate itself", [](World&, GameObject& car, Collider&) { car.SetActive(false); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    // Two zones and a second car, so that more events are due after the meddling.
    for (int i = 0; i < 2; ++i) {
      auto& zone = w.CreateObject("Zone");
      auto& box = zone.AddComponent<BoxCollider>();
      box.isTrigger = true;
      box.size = Vec3(4);
      zone.AddComponent<Contacts>();
    }
    // A Ref tests as false once its object is destroyed, so the check after the steps can tell
    // whether carHeard may still be read; the plain pointer can't.
    Ref<GameObject> car;
    Contacts* carHeard = nullptr;
    for (const char* name : {"Car", "Other car"}) {
      auto& o = w.CreateObject(name);
      o.AddComponent<Rigidbody>().isKinematic = true;
      o.AddComponent<BoxCollider>();
      auto& heard = o.AddComponent<Contacts>();
      if (car == nullptr) {
        car = &o;
        carHeard = &heard;
      }
    }
    bool done = false;
    carHeard->onTriggerEnter = [&](Collider& zone) {
      // exchange sets the flag and returns its old value, so only the first enter acts. The car
      // overlaps two zones and would otherwise meddle twice, which could raise the exit count to
      // 2.
      if (std::exchange(done, true)) return;
      c.act(w, *car, zone);
    };
    StepFrames(w, 5, kStep);
    if (car) {
      EXPECT_EQ(carHeard->Count("trigger exit"), c.exits);
    }
  }
}

// Held by pointer so that the world can be destroyed inside the test with the pair still touching.
// No exit is checked; getting through reset without a crash is the test.
TEST_F(PhysicsTest, AWorldMayEndWithThingsTouching) {
  auto w = std::make_unique<World>();
  auto& zone = w->CreateObject("Zone");
  zone.AddComponent<BoxCollider>().isTrigger = true;
  auto& car = w->CreateObject("Car");
  car.AddComponent<Rigidbody>();
  car.AddComponent<BoxCollider>();
  auto& hearer = car.AddComponent<Contacts>();
  StepFrames(*w, 3, kStep);
  ASSERT_EQ(hearer.Count("trigger enter"), 1);
  w.reset();
}

// ---------------------------------------------------------------- collisions

TEST_F(PhysicsTest, ABoxLandingOnAPlatformCollidesWithItUntilLiftedOff) {
  auto& platform = world.CreateObject("Platform");
  auto& platformBody = platform.AddComponent<Rigidbody>();
  platformBody.isKinematic = true;
  auto& platformBox = platform.AddComponent<BoxCollider>();
  platformBox.size = Vec3(10, 1, 10);
  auto& platformHeard = platform.AddComponent<Contacts>();

  auto& box = world.CreateObject("Box");
  box.transform().localPosition = Vec3(0, 3, 0);
  auto& boxBody = box.AddComponent<Rigidbody>();
  box.AddComponent<BoxCollider>();
  auto& boxHeard = box.AddComponent<Contacts>();

  // The platform's top is at 0.5 and the box's underside starts at 2.5. The 2 m fall takes about
  // 0.64 s and ends at about sqrt(2 * 9.81 * 2) = 6.3 m/s, well within these 2 s.
  Steps(100);
  ASSERT_EQ(boxHeard.Count("collision enter"), 1);
  const Collision& hit = *boxHeard.collisionEnter;
  EXPECT_EQ(hit.gameObject, &platform);
  EXPECT_EQ(hit.collider, &platformBox);
  EXPECT_EQ(hit.rigidbody, &platformBody);
  EXPECT_GT(glm::length(hit.relativeVelocity), 4);  // fell 2 m
  ASSERT_FALSE(hit.contacts.empty());
  EXPECT_GT(hit.contacts[0].normal.y, 0.9f);  // from the platform towards the box
  EXPECT_NEAR(hit.contacts[0].point.y, 0.5f, 0.05f);

  ASSERT_EQ(platformHeard.Count("collision enter"), 1);
  const Collision& seen = *platformHeard.collisionEnter;
  EXPECT_EQ(seen.gameObject, &box);
  EXPECT_EQ(seen.rigidbody, &boxBody);
  ASSERT_FALSE(seen.contacts.empty());
  // The same contact from the other side, with the normal turned round: each side gets a normal
  // that points towards itself.
  EXPECT_LT(seen.contacts[0].normal.y, -0.9f);

  const uint64_t landed = boxHeard.First("collision enter")->step;
  // There is no exit yet, so the stays run up to and including the current step: landed on 32 and
  // now at 100 makes 68. A box at rest goes on hearing them.
  EXPECT_EQ(boxHeard.Count("collision stay"), static_cast<int>(step() - landed));
  EXPECT_EQ(boxHeard.Count("collision exit"), 0);

  box.transform().localPosition = Vec3(0, 10, 0);
  Steps(2);
  EXPECT_EQ(boxHeard.Count("collision exit"), 1);
  EXPECT_EQ(platformHeard.Count("collision exit"), 1);
  EXPECT_EQ(boxHeard.heard.back().what, "collision exit");
}

TEST_F(PhysicsTest, ABoxAcrossTwoSlabsHearsFromEachAndEachHearsOnlyItsOwnContacts) {
  // The box comes first, so both of its pairs start with it.
  auto& box = world.CreateObject("Box");
  box.transform().localPosition = Vec3(0, 1, 0);
  box.AddComponent<Rigidbody>();
  box.AddComponent<BoxCollider>().size = Vec3(4, 1, 1);
  auto& boxHeard = box.AddComponent<Contacts>();
  std::vector<Contacts*> slabs;
  // The slabs span x -2.95 to -0.05 and 0.05 to 2.95, so a 0.1 m gap at 0 separates them. The box,
  // from -2 to 2, lands on both.
  for (float x : {-1.5f, 1.5f}) {
    auto& slab = world.CreateObject(x < 0 ? "Left" : "Right");
    slab.transform().localPosition = Vec3(x, -0.5f, 0);
    slab.AddComponent<BoxCollider>().size = Vec3(2.9f, 1, 3);
    slabs.push_back(&slab.AddComponent<Contacts>());
  }
  Steps(60);
  int fromLeft = 0;
  int fromRight = 0;
  for (const auto& h : boxHeard.heard) {
    if (h.what != "collision enter") continue;
    fromLeft += h.other == "Left" ? 1 : 0;
    fromRight += h.other == "Right" ? 1 : 0;
  }
  EXPECT_EQ(fromLeft, 1);
  EXPECT_EQ(fromRight, 1);
  for (Contacts* slab : slabs) {
    SCOPED_TRACE(slab->gameObject().name());
    ASSERT_EQ(slab->Count("collision enter"), 1);
    const float side = slab->gameObject().name() == "Left" ? -1.0f : 1.0f;
    ASSERT_FALSE(slab->collisionEnter->contacts.empty());
    // Left contacts have a negative x and right ones a positive, so a slab's own points give a
    // product above 0; one of the neighbour's mixed in would not.
    for (const ContactPoint& c : slab->collisionEnter->contacts) EXPECT_GT(c.point.x * side, 0);
  }
}

TEST_F(PhysicsTest, AKinematicBodyPushesADynamicOneButNotTheOtherWayRound) {
  Floor();
  auto& pusher = Car(Vec3(0, 0.76f, 0), true, "Pusher");
  auto& crate = world.CreateObject("Crate");
  crate.transform().localPosition = Vec3(0, 0.5f, 3);
  crate.AddComponent<Rigidbody>().mass = 10;
  crate.AddComponent<BoxCollider>();
  Steps(5);
  float z = 0;
  for (int i = 0; i < 50; ++i) {
    z += 0.1f;  // 5 m/s
    // y is read back from the transform, so only z is driven. The same float is written here and
    // compared below, which allows an exact check that the crate did not push back.
    pusher.transform().localPosition = Vec3(0, pusher.transform().localPosition.y, z);
    Steps(1);
  }
  EXPECT_EQ(pusher.transform().position().z, z);
  // The pusher ends at z = 5 with its front at 7, so a crate kept ahead of it has its centre near
  // 7.5 or beyond; untouched, it would still be at 3.
  EXPECT_GT(crate.transform().position().z, 6.0f);
  EXPECT_GE(pusher.GetComponent<Contacts>()->Count("collision enter"), 1);
}

// ---------------------------------------------------------------- ray casts

struct RayCase {
  const char* name;
  Vec3 direction;
  float maxDistance;
  bool hitTriggers;
  const char* hits;  // null: nothing
  float distance;
};

TEST_F(PhysicsTest, RaysHitTheNearestSolidAndTriggersOnlyWhenAsked) {
  // Boxes of the default 1 m size, so the near face is half a metre before z. The far one is made
  // first, so returning the first one made would fail.
  auto box = [&](const char* name, float z, bool trigger) {
    auto& o = world.CreateObject(name);
    o.transform().localPosition = Vec3(0, 0, z);
    o.AddComponent<BoxCollider>().isTrigger = trigger;
  };
  box("Far", 10, false);
  box("Near", 5, false);
  box("Zone", 2, true);

  const RayCase cases[] = {
      {"nearest solid", {0, 0, 1}, 100, false, "Near", 4.5f},
      {"the trigger when asked", {0, 0, 1}, 100, true, "Zone", 1.5f},
      {"any length of direction", {0, 0, 7}, 100, false, "Near", 4.5f},
      {"too short", {0, 0, 1}, 4, false, nullptr, 0},
      {"no direction", {0, 0, 0}, 100, false, nullptr, 0},
      {"the other way", {0, 0, -1}, 100, false, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto hit = Physics::Raycast(world, Vec3(0), c.direction, c.maxDistance, c.hitTriggers);
    if (c.hits == nullptr) {
      EXPECT_FALSE(hit.has_value());
      continue;
    }
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->collider->gameObject().name(), c.hits);
    EXPECT_NEAR(hit->distance, c.distance, 1e-3f);
    ExpectNear(hit->point, Vec3(0, 0, c.distance), 1e-3f);
    ExpectNear(hit->normal, Vec3(0, 0, -1), 1e-3f);
  }
}

TEST_F(PhysicsTest, ARayNamesTheChildColliderOfABodyItHits) {
  auto& car = world.CreateObject("Car");
  car.transform().localPosition = Vec3(0, 0, 10);
  car.AddComponent<Rigidbody>().isKinematic = true;
  // These stand at z = 10 + 2 and 10 - 2, so a ray across at 12 or 8 meets one part alone. Both
  // belong to the car's one body, so the hit has to name the collider and not just the body.
  const std::pair<const char*, float> parts[] = {{"Bonnet", 2}, {"Boot", -2}};
  for (const auto& [name, z] : parts) {
    auto& part = world.CreateObject(name, &car);
    part.transform().localPosition = Vec3(0, 0, z);
    part.AddComponent<BoxCollider>();
  }
  // From the side through the boot only, then the bonnet only.
  auto boot = Physics::Raycast(world, Vec3(-10, 0, 8), Vec3(1, 0, 0), 100);
  ASSERT_TRUE(boot.has_value());
  EXPECT_EQ(boot->collider->gameObject().name(), "Boot");
  auto bonnet = Physics::Raycast(world, Vec3(-10, 0, 12), Vec3(1, 0, 0), 100);
  ASSERT_TRUE(bonnet.has_value());
  EXPECT_EQ(bonnet->collider->gameObject().name(), "Bonnet");
  EXPECT_NEAR(bonnet->distance, 9.5f, 1e-3f);
}

TEST_F(PhysicsTest, ARayPassesOverTheBodyItIsToldToIgnoreWithItsChildrenAndTriggers) {
  // Builds a body with a solid box, a wider trigger on the same object and a bumper on a child.
  // Their faces stand 1, 1.5 and 1.2 m from the centre along x, so the distance of a hit tells
  // which one was met.
  auto makeCar = [&](const char* name, float x) -> Rigidbody& {
    auto& car = world.CreateObject(name);
    car.transform().localPosition = Vec3(x, 0, 0);
    auto& body = car.AddComponent<Rigidbody>();
    body.isKinematic = true;
    car.AddComponent<BoxCollider>().size = Vec3(2, 1.5f, 4);
    auto& near = car.AddComponent<BoxCollider>();
    near.isTrigger = true;
    near.size = Vec3(3, 2, 5);
    world.CreateObject("Bumper", &car).AddComponent<BoxCollider>().size = Vec3(2.4f, 0.4f, 0.4f);
    return body;
  };
  Rigidbody& self = makeCar("Self", 0);
  makeCar("Ahead", 10);
  for (bool triggers : {false, true}) {
    SCOPED_TRACE(triggers ? "with triggers" : "solids only");
    auto plain = Physics::Raycast(world, Vec3(-5, 0, 0), Vec3(1, 0, 0), 50, triggers);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->collider->attachedRigidbody(), &self);
    // Passes over whatever is attached to the given body, the child's bumper included. The car
    // ahead has its trigger face at 10 - 1.5 = 8.5 and its bumper face at 10 - 1.2 = 8.8, which
    // from x = -5 makes 13.5 and 13.8.
    auto past = Physics::Raycast(world, Vec3(-5, 0, 0), Vec3(1, 0, 0), 50, triggers, &self);
    ASSERT_TRUE(past.has_value());
    EXPECT_EQ(past->collider->attachedRigidbody()->gameObject().name(), "Ahead");
    // The nearest face ahead: its trigger, or the bumper that stands out of its box.
    EXPECT_NEAR(past->distance, triggers ? 13.5f : 13.8f, 0.01f);
  }
}

// A ray cast between steps sees what game code did since the last step, as traffic looking
// ahead during its fixed update must see the car before it that has already moved.
struct RayAfterChangeCase {
  const char* name;
  std::function<void(World&, GameObject& wall)> change;
  std::optional<float> distance;  // along +x from the origin; none for a miss
};

TEST_F(PhysicsTest, ARayBetweenStepsSeesWhatGameCodeChangedSinceTheLastStep) {
  // The wall is 1 m thick around x = 5, so the first ray measures 4.5. Moved to 8 it gives 7.5;
  // turned a quarter, its 6 m side lies along the ray and gives 5 - 3 = 2; a unit box at 2 gives
  // 1.5.
  const RayAfterChangeCase cases[] = {
      {"moved by its transform",
       [](World&, GameObject& wall) { wall.transform().localPosition = Vec3(8, 0, 0); }, 7.5f},
      {"moved with its parent",
       [](World& w, GameObject& wall) {
         auto& holder = w.CreateObject("Holder");
         wall.SetParent(&holder);
         holder.transform().localPosition = Vec3(3, 0, 0);
       },
       7.5f},
      {"turned side on",
       [](World&, GameObject& wall) {
         wall.transform().localRotation = glm::angleAxis(glm::radians(90.0f), Vec3(0, 1, 0));
       },
       2.0f},
      {"given a second wall in front",
       [](World& w, GameObject&) {
         auto& near = w.CreateObject("Near");
         near.transform().localPosition = Vec3(2, 0, 0);
         near.AddComponent<BoxCollider>();
       },
       1.5f},
      {"switched off", [](World&, GameObject& wall) { wall.SetActive(false); }, std::nullopt},
      {"its collider swapped for a new one, then moved",
       [](World& w, GameObject& wall) {
         w.DestroyImmediate(*wall.GetComponent<BoxCollider>());
         wall.AddComponent<BoxCollider>().size = Vec3(1, 4, 6);
         StepFrames(w, 1, kStep);
         wall.transform().localPosition = Vec3(8, 0, 0);
       },
       7.5f},
      {"one of its two colliders taken away, then moved",
       [](World& w, GameObject& wall) {
         wall.AddComponent<BoxCollider>().size = Vec3(1, 4, 6);
         StepFrames(w, 1, kStep);
         // Both colliders have the same size, so it makes no difference to the distance which of
         // them goes; the one left must still follow the wall.
         w.DestroyImmediate(*wall.GetComponent<BoxCollider>());
         StepFrames(w, 1, kStep);
         wall.transform().localPosition = Vec3(8, 0, 0);
       },
       7.5f},
      {"made a kinematic body and moved",
       [](World&, GameObject& wall) {
         auto& body = wall.AddComponent<Rigidbody>();
         body.isKinematic = true;
         // The transform stays at 5 until the next step, yet the ray already sees the target: 10 -
         // 0.5 = 9.5.
         body.MovePosition(Vec3(10, 0, 0));
       },
       9.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    auto& wall = w.CreateObject("Wall");
    wall.transform().localPosition = Vec3(5, 0, 0);
    wall.AddComponent<BoxCollider>().size = Vec3(1, 4, 6);
    StepFrames(w, 1, kStep);
    auto before = Physics::Raycast(w, Vec3(0), Vec3(1, 0, 0), 50);
    ASSERT_TRUE(before.has_value());
    EXPECT_NEAR(before->distance, 4.5f, 1e-4f);

    c.change(w, wall);
    auto after = Physics::Raycast(w, Vec3(0), Vec3(1, 0, 0), 50);
    ASSERT_EQ(after.has_value(), c.distance.has_value());
    if (after) {
      EXPECT_NEAR(after->distance, *c.distance, 1e-4f);
    }
  }
}

TEST_F(PhysicsTest, OnlyWhatMovedIsBroughtOverAndAStillWorldCostsARayNothing) {
  Floor();
  for (int i = 0; i < 20; ++i) {
    auto& house = world.CreateObject("House" + std::to_string(i));
    house.transform().localPosition = Vec3(-50 + 5.0f * static_cast<float>(i), 2, 30);
    house.AddComponent<BoxCollider>().size = Vec3(4, 4, 4);
  }
  auto& car = Car(Vec3(0, 0.76f, 0), true);
  auto& wheel = world.CreateObject("Wheel", &car);
  wheel.AddComponent<BoxCollider>().isTrigger = true;
  Steps(2);

  const PhysicsWork settled = Physics::work(world);
  // The floor, 20 houses, the car and its wheel make 23 colliders, hence more than 22.
  EXPECT_GT(settled.collidersRead, 22u) << "everything was read once";
  const Vec3 from(0, 1, -40);
  auto ahead = [&] { return Physics::Raycast(world, from, Vec3(0, 0, 1), 100); };
  for (int i = 0; i < 30; ++i) ahead();
  Steps(3);
  EXPECT_EQ(Physics::work(world).collidersRead, settled.collidersRead) << "nothing moved";
  EXPECT_EQ(Physics::work(world).posesPushed, settled.posesPushed);

  world.Find("House3")->transform().localPosition = Vec3(0, 2, -10);
  auto hit = ahead();
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->collider->gameObject().name(), "House3");
  EXPECT_EQ(Physics::work(world).collidersRead, settled.collidersRead + 1);
  EXPECT_EQ(Physics::work(world).posesPushed, settled.posesPushed + 1);

  // Moving the car brings its own collider and the trigger riding on it, and nothing else.
  car.transform().localPosition = Vec3(0, 0.76f, -20);
  hit = ahead();
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->collider->gameObject().name(), "Car");
  // The house made one, and the car's box and its wheel make two more: 3 colliders. Those two ride
  // on one body, so only one more pose is pushed: 2.
  EXPECT_EQ(Physics::work(world).collidersRead, settled.collidersRead + 3);
  EXPECT_EQ(Physics::work(world).posesPushed, settled.posesPushed + 2);
}

// Moves its body along +z by MovePosition each step, as traffic does.
class Drive final : public Component {
 public:
  float speed = 5;

 protected:
  void FixedUpdate() override {
    auto* body = gameObject().GetComponent<Rigidbody>();
    // Starts from where the last step left the body, so the moves add up: 5 * 0.02 = 0.1 m a step.
    const Vec3 at = transform().position() + Vec3(0, 0, speed * static_cast<float>(kStep));
    body->MovePosition(at);
  }
};

TEST_F(PhysicsTest, ABodyWrittenBackIsNotBroughtOverAgainYetAChangeBelowItStillIs) {
  // Drive moves the kinematic car and its velocity the dynamic one, both at 5 m/s. Either way the
  // step writes the transform itself, and that write must not count as a change made by game code.
  for (bool kinematic : {true, false}) {
    SCOPED_TRACE(kinematic ? "kinematic" : "dynamic");
    World w;
    auto& car = w.CreateObject("Car");
    auto& body = car.AddComponent<Rigidbody>();
    body.isKinematic = kinematic;
    body.useGravity = false;
    if (kinematic) car.AddComponent<Drive>();
    car.AddComponent<BoxCollider>().size = Vec3(2, 1.5f, 4);
    auto& mount = w.CreateObject("Mount", &car);  // no collider of its own
    auto& roofBox = w.CreateObject("RoofBox", &mount);
    roofBox.transform().localPosition = Vec3(0, 2, 0);
    roofBox.AddComponent<BoxCollider>().size = Vec3(1, 1, 1);
    StepFrames(w, 2, kStep);
    if (!kinematic) body.SetVelocity(Vec3(0, 0, 5));

    const uint64_t read = Physics::work(w).collidersRead;
    StepFrames(w, 10, kStep);
    EXPECT_EQ(Physics::work(w).collidersRead, read) << "moving along reads no collider again";
    EXPECT_GT(car.transform().position().z, 0.9f);

    // Lifting the mount carries the roof box up within the car's frame.
    mount.transform().localPosition = Vec3(0, 3, 0);
    StepFrames(w, 1, kStep);
    const Vec3 above = car.transform().position() + Vec3(0, 10, 0);
    auto hit = Physics::Raycast(w, above, Vec3(0, -1, 0), 20);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(&hit->collider->gameObject(), &roofBox);
    // The roof box's centre goes to 3 + 2 = 5 above the car and its top to 5.5, so a ray from 10
    // above travels 4.5. Left where it was, its top would be at 2.5 and the ray would travel 7.5.
    EXPECT_NEAR(hit->distance, 10 - 5.5f, 0.02f);
  }
}

TEST_F(PhysicsTest, AColliderFieldEditedInPlaceIsSeenFromTheNextStep) {
  auto& wall = world.CreateObject("Wall");
  wall.transform().localPosition = Vec3(5, 0, 0);
  auto& box = wall.AddComponent<BoxCollider>();
  Steps(1);
  box.isTrigger = true;
  Steps(1);
  // As a trigger the wall is passed over by a ray that doesn't ask for triggers, which shows that
  // the flag was taken up.
  EXPECT_FALSE(Physics::Raycast(world, Vec3(0), Vec3(1, 0, 0), 50).has_value());
  box.isTrigger = false;
  box.size = Vec3(5, 1, 1);
  Steps(1);
  auto hit = Physics::Raycast(world, Vec3(0), Vec3(1, 0, 0), 50);
  ASSERT_TRUE(hit.has_value());
  EXPECT_NEAR(hit->distance, 2.5f, 1e-4f);
}

TEST_F(PhysicsTest, EachShapesOwnFieldsEditedInPlaceAreSeenFromTheNextStep) {
  struct Case {
    const char* name;
    std::function<Collider&(GameObject&)> add;
    // Casts the base reference back to the type that `add` made, so the two functions of a case
    // must match.
    std::function<void(Collider&)> edit;
    float before;  // how far a ray along +x from the origin meets it, before and after
    float after;
  };
  // The default shapes reach 0.5 m from x = 5, so each starts at 4.5. A centre of -1 gives 5 - 1 -
  // 0.5 = 3.5, a radius of 1 gives 4 and one of 1.5 gives 3.5.
  const Case cases[] = {
      {"box centre", [](GameObject& o) -> Collider& { return o.AddComponent<BoxCollider>(); },
       [](Collider& c) { c.center = Vec3(-1, 0, 0); }, 4.5f, 3.5f},
      {"sphere radius", [](GameObject& o) -> Collider& { return o.AddComponent<SphereCollider>(); },
       [](Collider& c) { static_cast<SphereCollider&>(c).radius = 1; }, 4.5f, 4.0f},
      {"capsule radius",
       [](GameObject& o) -> Collider& { return o.AddComponent<CapsuleCollider>(); },
       [](Collider& c) { static_cast<CapsuleCollider&>(c).radius = 1.5f; }, 4.5f, 3.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& thing = world.CreateObject(c.name);
    thing.transform().localPosition = Vec3(5, 0, 0);
    Collider& collider = c.add(thing);
    Steps(1);
    auto hit = Physics::Raycast(world, Vec3(0), Vec3(1, 0, 0), 50);
    ASSERT_TRUE(hit.has_value());
    EXPECT_NEAR(hit->distance, c.before, 5e-3f);  // a capsule's ray test is a little rounder
    c.edit(collider);
    Steps(1);
    hit = Physics::Raycast(world, Vec3(0), Vec3(1, 0, 0), 50);
    ASSERT_TRUE(hit.has_value());
    EXPECT_NEAR(hit->distance, c.after, 5e-3f);
    // The next shape stands in the same place, so this one has to be out of the ray's way first.
    world.DestroyImmediate(thing);
    Steps(1);
  }
}

TEST_F(PhysicsTest, AStepLooksOnlyAtCollidersWhoseSettingsWereAssignedAndAtMeshes) {
  std::vector<BoxCollider*> boxes;
  for (int i = 0; i < 200; ++i) {
    auto& o = world.CreateObject("Box");
    o.transform().localPosition = Vec3(static_cast<float>(i) * 3, 0, 20);
    boxes.push_back(&o.AddComponent<BoxCollider>());
  }
  auto& mesh = world.CreateObject("Ramp").AddComponent<MeshCollider>();
  mesh.vertices = {{-1, 0, -1}, {1, 0, -1}, {0, 0, 1}};
  mesh.indices = {0, 1, 2};
  Steps(2);
  auto work = [&] { return Physics::work(world); };
  const PhysicsWork settled = work();
  Steps(3);
  EXPECT_EQ(work().collidersRead, settled.collidersRead) << "nothing changed";
  EXPECT_EQ(work().settingsCompared - settled.settingsCompared, 3u) << "the mesh, once a step";

  boxes[5]->size = Vec3(2, 2, 2);
  boxes[9]->isTrigger = true;
  // Taken after the assignments and before the step, so the reads counted from it are those of the
  // steps below: two boxes, then the mesh, with no box read twice.
  const PhysicsWork edited = work();
  Steps(1);
  EXPECT_EQ(work().collidersRead - edited.collidersRead, 2u) << "the two assigned";
  mesh.vertices = {{-2, 0, -2}, {2, 0, -2}, {0, 0, 2}, {0, 1, 0}};
  Steps(1);
  EXPECT_EQ(work().collidersRead - edited.collidersRead, 3u) << "and the mesh edited in place";
}

struct ShapeCase {
  const char* name;
  std::function<void(World&, GameObject& at)> build;
  float top;  // where a ray from above meets it
};

TEST_F(PhysicsTest, ShapesTakeTheirSizeCentreAndScaleFromTheirObjects) {
  // Scale works on size and centre alike: with a y scale of 2, a centre of 1 moves to 2 and half
  // the height becomes 1, so the top is at 3. The child of a body scaled by 2 gets there the same
  // way, at height 2 with a half height of 1.
  const ShapeCase cases[] = {
      {"box, full extents",
       [](World&, GameObject& o) { o.AddComponent<BoxCollider>().size = Vec3(2, 1, 2); }, 0.5f},
      {"box, scaled object",
       [](World&, GameObject& o) {
         o.transform().localScale = Vec3(1, 3, 1);
         o.AddComponent<BoxCollider>();
       },
       1.5f},
      {"box, off centre on a scaled object",
       [](World&, GameObject& o) {
         o.transform().localScale = Vec3(1, 2, 1);
         o.AddComponent<BoxCollider>().center = Vec3(0, 1, 0);
       },
       3},
      {"box on a child of a scaled body",
       [](World& w, GameObject& o) {
         o.transform().localScale = Vec3(2);
         o.AddComponent<Rigidbody>().isKinematic = true;
         auto& child = w.CreateObject("Child", &o);
         child.transform().localPosition = Vec3(0, 1, 0);
         child.AddComponent<BoxCollider>();
       },
       3},
      {"sphere, scaled object",
       [](World&, GameObject& o) {
         o.transform().localScale = Vec3(2);
         o.AddComponent<SphereCollider>();
       },
       1},
      {"capsule, end to end",
       [](World&, GameObject& o) { o.AddComponent<CapsuleCollider>().height = 3; }, 1.5f},
      {"capsule, stretched",
       [](World&, GameObject& o) {
         o.transform().localScale = Vec3(1, 2, 1);
         o.AddComponent<CapsuleCollider>();
       },
       2},
      {"mesh",
       [](World&, GameObject& o) {
         auto& mesh = o.AddComponent<MeshCollider>();
         mesh.vertices = {{-1, 1, -1}, {1, 1, -1}, {0, 1, 1}};
         mesh.indices = {0, 1, 2};
       },
       1},
  };
  float x = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each shape stands 10 m from the last, so they can share one world and a ray straight down
    // meets only its own.
    x += 10;
    auto& o = world.CreateObject(c.name);
    o.transform().localPosition = Vec3(x, 0, 0);
    c.build(world, o);
    // No step has run since the shape was built, so the ray has to bring it in by itself.
    auto hit = Physics::Raycast(world, Vec3(x, 10, 0), Vec3(0, -1, 0), 20);
    ASSERT_TRUE(hit.has_value());
    EXPECT_NEAR(hit->point.y, c.top, 1e-3f);
    EXPECT_NEAR(hit->normal.y, 1, 1e-3f);
  }
}

TEST_F(PhysicsTest, AForceActsForOneStepAndMovePositionArrivesWithTheStep) {
  auto& pushed = world.CreateObject("Pushed");
  pushed.AddComponent<SphereCollider>();
  auto& body = pushed.AddComponent<Rigidbody>();
  body.mass = 2;
  body.useGravity = false;
  body.AddForce(Vec3(4, 0, 0));
  Steps(1);
  ExpectNear(body.velocity(), Vec3(4.0f / 2 * kStep, 0, 0), 1e-5f);
  Steps(1);
  // The first step gave 4 / 2 * 0.02 = 0.04 m/s. A force that went on acting would have doubled it
  // to 0.08 here.
  ExpectNear(body.velocity(), Vec3(4.0f / 2 * kStep, 0, 0), 1e-5f);

  auto& lift = world.CreateObject("Lift");
  lift.transform().localPosition = Vec3(0, 0, 10);
  lift.AddComponent<BoxCollider>();
  auto& liftBody = lift.AddComponent<Rigidbody>();
  liftBody.isKinematic = true;
  liftBody.MovePosition(Vec3(0, 3, 10));
  EXPECT_EQ(lift.transform().position(), Vec3(0, 0, 10));
  Steps(1);
  ExpectNear(lift.transform().position(), Vec3(0, 3, 10), 1e-5f);
  // 3 m in one step of 0.02 s is 150 m/s: a move through MovePosition counts as motion and carries
  // a velocity.
  ExpectNear(liftBody.velocity(), Vec3(0, 3 / kStep, 0), 1e-2f);
}

// ---------------------------------------------------------------- determinism

std::vector<Vec3> DropAPile() {
  // A world of its own, built anew on each call, so two calls share no objects and a difference
  // between them comes from the simulation.
  World w;
  auto& floor = w.CreateObject("Floor");
  floor.transform().localPosition = Vec3(0, -0.5f, 0);
  floor.AddComponent<BoxCollider>().size = Vec3(50, 1, 50);
  std::vector<GameObject*> boxes;
  for (int i = 0; i < 6; ++i) {
    auto& b = w.CreateObject("Box");
    // The sideways shifts and the tilts make the boxes knock against each other instead of
    // stacking neatly, so the runs have many contacts to agree on.
    b.transform().localPosition = Vec3(0.3f * static_cast<float>(i % 2), 1.0f + 1.2f * i, 0.2f * i);
    b.transform().localRotation = Quat(glm::radians(Vec3(10.0f * i, 25.0f * i, 5.0f)));
    b.AddComponent<BoxCollider>();
    b.AddComponent<Rigidbody>().drag = 0.1f * i;
    boxes.push_back(&b);
  }
  StepFrames(w, 150, k60);
  std::vector<Vec3> out;
  for (auto* b : boxes) {
    // Two entries for each box: its position at 2 * i and its rotation at 2 * i + 1. w is left
    // out, since for a rotation of length 1 the other three fix it up to its sign.
    out.push_back(b->transform().position());
    const Quat q = b->transform().rotation();
    out.emplace_back(q.x, q.y, q.z);
  }
  return out;
}

TEST_F(PhysicsTest, TheSameSceneRunsTheSameTwice) {
  const auto first = DropAPile();
  const auto second = DropAPile();
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i) {
    // Compared exactly, since even a difference in the last bit means that the two runs parted.
    EXPECT_EQ(first[i], second[i]) << i;
  }
  // Index 10 is the position of box 5, which started at 1 + 1.2 * 5 = 7.
  EXPECT_LT(first[10].y, 6.0f);  // the top box came down: this was a real run
}

}  // namespace

// The arrow over the player's car: where it points, its colour, and when it is put away.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

#include "game/gameplay_fixture.h"
#include "game/guidance_arrow.h"
#include "game/player_trigger_handler.h"
#include "game/spawn_handler.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "support/allocations.h"

using engine::Vec3;
using game::GuidanceArrow;

// Every allocation of this test binary is counted, so a test can tell whether a frame
// allocates.
namespace {
// Constant-initialised, so allocations made during static start-up, before main, are already
// counted. Relaxed order is enough because only the total matters and no other data is published
// through it.
std::atomic<long> gAllocations{0};
}  // namespace

// The number covers the whole run of the binary, so it means something only as the difference
// between two readings.
long testing_support::AllocationsSoFar() {
  return gAllocations.load(std::memory_order_relaxed);
}

// Every plain form is replaced together: a sanitizer's own nothrow or array new freed
// through ours would be a mismatch.
namespace {
// Each request is counted, even one that then fails. malloc(0) may return null, which the callers
// would take for running out of memory, so a request for nothing asks for one byte.
void* CountedAlloc(std::size_t size) noexcept {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
}  // namespace

// The throwing forms may not return null, so a failed malloc becomes bad_alloc here; the nothrow
// forms below hand the null on to their caller.
void* operator new(std::size_t size) {
  if (void* p = CountedAlloc(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = CountedAlloc(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return CountedAlloc(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return CountedAlloc(size);
}
// Every replaced new gets its memory from malloc, so every delete must end in free. Deleting null
// is fine, since free ignores it.
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
// The sized forms drop the size, as free finds the block from the pointer alone.
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
// The language calls this form when a constructor throws inside a nothrow new expression.
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace {

constexpr double kStep = 0.02;  // one frame of this length is one physics step

// Each test starts in level 1 with the traffic hidden and a customer waiting. The taxi and its
// arrow are looked up afresh on each call, while the customer and the zone are kept as pointers
// from SetUp.
class GuidanceArrowTest : public GamePlayTest {
 protected:
  void SetUp() override {
    GamePlayTest::SetUp();
    Load(1);
    world.FindIncludingInactive("traffic")->SetActive(false);
    Frames(2);
    customer = world.Find("Customer");
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may use customer
    // and zone without checking them.
    ASSERT_NE(customer, nullptr);
    zone = customer->Find("PickupZone");
    ASSERT_NE(zone, nullptr);
  }
  engine::GameObject& Taxi() { return *world.FindObjectOfType<game::SpawnHandler>()->taxi; }
  GuidanceArrow& Arrow() { return *Taxi().Find("GuidanceArrow")->GetComponent<GuidanceArrow>(); }
  void Steps(int n) { testing_support::StepFrames(world, n, kStep); }
  // Clears the velocity as well as setting the pose; otherwise the speed from an earlier case
  // would carry the car away from the spot during the next step.
  void PlaceTaxi(Vec3 at, engine::Quat facing = engine::Quat(1, 0, 0, 0)) {
    Taxi().transform().SetPosition(at);
    Taxi().transform().SetRotation(facing);
    Taxi().GetComponent<engine::Rigidbody>()->SetVelocity(Vec3(0));
  }
  // Whether any of the arrow's meshes would draw.
  bool Drawn() {
    // One live renderer is enough. The check covers both ways of hiding: the object being inactive
    // and the component being disabled.
    for (auto* m : Arrow().gameObject().GetComponentsInChildren<engine::MeshRenderer>()) {
      if (m->isActiveAndEnabled()) return true;
    }
    return false;
  }
  engine::Color Colour() {
    return Arrow().gameObject().GetComponent<engine::MeshRenderer>()->material.color;
  }

  engine::GameObject* customer = nullptr;
  engine::GameObject* zone = nullptr;
};

// The offset places the car relative to the zone, so the arrow has to point the opposite way: with
// the car 40 m north, the wanted direction is about (0, 0, -40).
TEST_F(GuidanceArrowTest, PointsAtTheWaitingCustomerFromEverySideWithItsFaceToTheCamera) {
  struct Case {
    const char* name;
    Vec3 offset;
    float rollDegrees;  // the car leaning under it
  };
  const Case cases[] = {{"north", {0, 0, 40}, 0},
                        {"south", {0, 0, -40}, 0},
                        {"east", {40, 0, 0}, 0},
                        {"west", {-40, 0, 0}, 0},
                        {"leaning", {25, 0, 25}, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Vec3 ground(zone->transform().position().x, 0, zone->transform().position().z);
    PlaceTaxi(ground + c.offset + Vec3(0, 0.9f, 0),
              glm::angleAxis(glm::radians(c.rollDegrees), Vec3(0, 0, 1)));
    Steps(1);
    ASSERT_TRUE(Arrow().shown());
    EXPECT_TRUE(Drawn());
    EXPECT_EQ(Arrow().stop(), zone);
    const engine::Transform& t = Arrow().transform();
    // Both directions are flattened to the ground before they are compared. The car stands at
    // least 35 m away across the ground (25 by 25 in the leaning case), so the wanted direction
    // cannot shrink to zero length.
    Vec3 want = zone->transform().position() - t.position();
    want.y = 0;
    Vec3 heading = t.forward();
    heading.y = 0;
    // Leaning back skews the heading on the ground a little, never much.
    EXPECT_GT(glm::dot(glm::normalize(heading), glm::normalize(want)),
              std::cos(glm::radians(10.0f)));
    const Vec3 toCamera =
        glm::normalize(engine::Camera::Main(world)->transform().position() - t.position());
    // A dot product above 0.5 means the arrow's upper face is within 60 degrees of the camera.
    EXPECT_GT(glm::dot(t.up(), toCamera), 0.5f);
    // The height is measured straight up from the car even when it leans. An offset that rolled
    // with the car by 20 degrees would come out at about 0.94 of kHeight and fail.
    EXPECT_NEAR(t.position().y - Taxi().transform().position().y, GuidanceArrow::kHeight, 1e-3f);
  }
}

// Two separate reasons put the arrow away: hidden controls and no customer. Each is undone before
// the next is tried, and the arrow must come back after one step.
TEST_F(GuidanceArrowTest, IsPutAwayWithNowhereToGoAndWhileTheControlsAre) {
  Steps(1);
  EXPECT_TRUE(Drawn());
  EXPECT_TRUE(Colour().r == GuidanceArrow::kTowardsPickUp.r &&
              Colour().g == GuidanceArrow::kTowardsPickUp.g);

  auto* controls = world.FindIncludingInactive("BikeControlBtns");
  controls->SetActive(false);
  Steps(1);
  EXPECT_FALSE(Arrow().shown());
  EXPECT_FALSE(Drawn());
  controls->SetActive(true);
  Steps(1);
  EXPECT_TRUE(Drawn());

  customer->SetActive(false);
  Steps(1);
  EXPECT_FALSE(Drawn());
  // Here the arrow is away because it has no stop at all, so the stop must be null too and not the
  // zone it last pointed at.
  EXPECT_EQ(Arrow().stop(), nullptr);
  customer->SetActive(true);
  Steps(1);
  EXPECT_TRUE(Drawn());
}

TEST_F(GuidanceArrowTest, GoesThroughAPickUpAndThenShowsTheNextStop) {
  auto p = zone->transform().position();
  // Drops the car at rest in the middle of the zone, then allows up to 300 steps, 6 s of game
  // time, for the pick-up to register.
  PlaceTaxi(Vec3(p.x, 0.75f, p.z));
  auto& handler = *Taxi().GetComponent<game::PlayerTriggerHandler>();
  int steps = 0;
  while (handler.customer.get() != customer && steps++ < 300) Steps(1);
  ASSERT_EQ(handler.customer.get(), customer);
  Steps(1);
  EXPECT_FALSE(Drawn());  // the hand-over

  auto* controls = world.FindIncludingInactive("BikeControlBtns");
  // Waits up to 1000 steps, 20 s, for the controls to return. The object is found even if
  // inactive, because it may be hidden at this point.
  for (int i = 0; i < 1000 && !controls->activeInHierarchy(); ++i) Steps(1);
  ASSERT_TRUE(controls->activeInHierarchy());
  Steps(1);
  EXPECT_TRUE(Drawn());
  // The next customer waits too; with them away, the way leads to the order's destination.
  auto* destination = world.Find("Destination");
  ASSERT_NE(destination, nullptr);
  // The next customer may not have appeared yet, hence the null check.
  if (auto* waiting = world.Find("Customer")) waiting->SetActive(false);
  Steps(1);
  EXPECT_TRUE(Drawn());
  EXPECT_EQ(Arrow().stop(), destination->Find("DropZone"));
  EXPECT_FLOAT_EQ(Colour().r, GuidanceArrow::kTowardsDropOff.r);
  EXPECT_FLOAT_EQ(Colour().g, GuidanceArrow::kTowardsDropOff.g);
}

// The arrow looks for its stop and recolours its meshes every frame: once running it does so
// without allocating, so a long drive does not churn the heap.
TEST(GuidanceArrowFrame, AllocatesNothingOnceRunning) {
  // A bare world keeps the count free of a whole level's work. It holds just a car tagged as the
  // player and one trigger zone for each kind of stop.
  engine::World world;
  auto& car = world.CreateObject("Car");
  car.SetTag("Player");
  for (const char* tag : {"Customer", "ReachPoint"}) {
    auto& zone = world.CreateObject(tag);
    zone.SetTag(tag);
    zone.transform().SetPosition(Vec3(30, 0, 10));
    zone.AddComponent<engine::BoxCollider>().isTrigger = true;
    world.CreateObject("StopPose", &zone);
  }
  GuidanceArrow& arrow = game::AddGuidanceArrow(world, car);
  // The first frames may allocate while things are set up, so they run before any counting; the
  // same is done after the arrow is hidden.
  testing_support::StepFrames(world, 5);
  ASSERT_TRUE(arrow.shown());
  ASSERT_NE(arrow.stop(), nullptr);

  auto allocationsOver = [&world](int frames) {
    const long before = testing_support::AllocationsSoFar();
    testing_support::StepFrames(world, frames);
    return testing_support::AllocationsSoFar() - before;
  };
  constexpr int kFrames = 50;
  const long withArrow = allocationsOver(kFrames);
  arrow.gameObject().SetActive(false);
  testing_support::StepFrames(world, 5);
  const long without = allocationsOver(kFrames);
  // The world's own allocations cancel out in the difference. An arrow allocating once a frame
  // would add 50, while the limit of 25 still leaves room for a few stray ones.
  EXPECT_LT(withArrow - without, kFrames / 2)
      << withArrow << " with the arrow, " << without << " without";
}

}  // namespace

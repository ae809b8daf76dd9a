/*
 * Loads the game in its different modes and checks what the spawner puts into the level: the
 * chosen vehicle, waiting customers, delivery destinations, mission layouts, order texts and
 * countdowns. The exact-draw tests seed the random generator, repeat the spawner's draws to work
 * out the result, then seed it again with the same value and let the spawner run. The order and
 * number of the spawner's draws are therefore part of what these tests fix. Earlier spawns
 * influence later ones through currentSpawnPoint and the customers still waiting, so the draw
 * tests set or clear both before they compare.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/auto_text.h"
#include "game/gameplay_fixture.h"
#include "game/gameplay_util.h"
#include "game/spawn_handler.h"

using game::GameConstants;
using game::SpawnHandler;

namespace {

class SpawnTest : public GamePlayTest {
 protected:
  // Looks the spawner up on every call, so it can be used again after a second Load. It
  // dereferences the result unchecked: a level must be loaded first.
  SpawnHandler& Spawner() { return *world.FindObjectOfType<SpawnHandler>(); }
};

TEST_F(SpawnTest, TheSavedVehicleIsTakenAndADamagedChoiceFallsBackToTheFirst) {
  world.prefs().SetInt("Selected_Car", 3);
  Load(1);
  EXPECT_EQ(Spawner().taxi->name(), "Vehicle3");
  world.prefs().SetInt("Selected_Car", 99);
  Load(1);
  EXPECT_EQ(Spawner().taxi->name(), "Vehicle1");
  EXPECT_TRUE(log.Contains(engine::Severity::Error, "Selected_Car holds 99"));
  // The fallback affects only the vehicle used; the damaged value stays in the saved settings.
  EXPECT_EQ(Pref("Selected_Car"), 99);
}

TEST_F(SpawnTest, FreeModePutsTheVehicleOnASpawnPointAndACustomerAtAnother) {
  engine::Random::InitState(11);
  Load(1);
  Frames(1);
  auto& s = Spawner();
  EXPECT_TRUE(s.taxi->activeInHierarchy());
  bool onPoint = false;
  // The vehicle may stand on whichever point was drawn, so all are tried. Its 0.3 tolerance is
  // much wider than the customer's 1e-3 below, as it is a physics body and a frame has already
  // run.
  for (auto* p : world.Find("TaxiSpawnPoints")->children()) {
    onPoint |= glm::distance(p->transform().position(), s.taxi->transform().position()) < 0.3f;
  }
  EXPECT_TRUE(onPoint);
  auto* customer = world.Find("Customer");
  ASSERT_NE(customer, nullptr);
  auto* point = s.customerSpawnPoints->GetChild(s.R);
  EXPECT_TRUE(point->activeSelf());
  EXPECT_LT(glm::distance(customer->transform().position(), point->transform().position()), 1e-3f);
  EXPECT_EQ(GameConstants::currentSpawnPoint, s.R);
  EXPECT_FALSE(Shown("TimerPanel"));
}

// The spawner's draws, made the same way from the same seed.
struct Draws {
  int r;
  int c;
};
// The template is drawn between the point and its re-draw, so moving that line would change both
// results. The re-draw happens once and is not checked again: with previous 7, draws of 7 and then
// 7 still give 7. Range leaves out its upper end, so the results are valid indexes.
Draws Expected(uint64_t seed, int points, int templates, int previous) {
  engine::Random::InitState(seed);
  int r = engine::Random::Range(0, points);
  const int c = engine::Random::Range(0, templates);
  if (r == previous) r = engine::Random::Range(0, points);
  return {r, c};
}

class SpawnDrawTest : public SpawnTest {
 protected:
  // Relies on DestroyImmediate taking the object out at once; with a delayed removal, Find would
  // keep returning the same customer and the loop would not end.
  void RemoveCustomers() {
    while (auto* person = world.Find("Customer")) world.DestroyImmediate(*person);
  }
  std::vector<engine::GameObject*> Customers() {
    std::vector<engine::GameObject*> out;
    for (auto* o : world.rootObjects()) {
      if (o->name() == "Customer") out.push_back(o);
    }
    return out;
  }
};

TEST_F(SpawnDrawTest, ASpawnPointEqualToTheLastOneIsDrawnOnceMore) {
  Load(1);
  Frames(1);
  RemoveCustomers();  // with every point free, the draws are the plain ones
  auto& s = Spawner();
  const int points = s.customerSpawnPoints->childCount();
  const int templates = static_cast<int>(s.characters.size());
  int redraws = 0;
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    const int previous = static_cast<int>(seed % static_cast<uint64_t>(points));
    engine::Random::InitState(seed);
    // Peeks at the first draw just to count the seeds that hit the previous point. Expected seeds
    // the generator again itself, so this extra draw does not disturb it.
    redraws += engine::Random::Range(0, points) == previous ? 1 : 0;
    const Draws want = Expected(seed, points, templates, previous);
    GameConstants::currentSpawnPoint = previous;
    // Expected has used up draws, so the generator goes back to the seed before the spawner makes
    // its own.
    engine::Random::InitState(seed);
    s.SpawnCharacter();
    EXPECT_EQ(s.R, want.r) << seed;
    EXPECT_EQ(s.C, want.c) << seed;
    // A customer left standing would occupy a point and change the draws for the next seed.
    RemoveCustomers();
  }
  EXPECT_GT(redraws, 0);  // the table did exercise the re-draw

  // With a single spawn point the re-draw can only give it again.
  while (s.customerSpawnPoints->childCount() > 1) {
    // Taking out index 1 each time keeps child 0 and moves the later ones down, until child 0 is
    // the only one left.
    world.DestroyImmediate(*s.customerSpawnPoints->GetChild(1));
  }
  GameConstants::currentSpawnPoint = 0;
  s.SpawnCharacter();
  EXPECT_EQ(s.R, 0);
}

// The curbs an order from `pickup` may be delivered to, in child order: a fair drive away,
// and clear of the customer waiting at curb `waiting`.
std::vector<int> DeliveryCurbs(const engine::GameObject& points, engine::Vec3 pickup, int waiting) {
  const auto at = [&](int i) { return points.GetChild(i)->transform().position(); };
  std::vector<int> out;
  for (int i = 0; i < points.childCount(); ++i) {
    const float d = glm::distance(at(i), pickup);
    // Both ends of the band count: 90 and 220 are in, 89.9 is out. The waiting customer's own curb
    // is at distance 0 from itself, so it is left out too. Just one waiting customer is
    // considered, so callers must not have others standing about.
    if (d >= 90 && d <= 220 && glm::distance(at(i), at(waiting)) >= 20) out.push_back(i);
  }
  return out;
}

// Gives the child index of the curb the person stands on, or -1 if they are not within a
// thousandth of a unit of one.
int CurbOf(const engine::GameObject& points, const engine::GameObject& person) {
  for (int i = 0; i < points.childCount(); ++i) {
    const auto p = points.GetChild(i)->transform().position();
    if (glm::distance(p, person.transform().position()) < 1e-3f) return i;
  }
  return -1;
}

TEST_F(SpawnDrawTest, ADestinationIsDrawnAmongTheCurbsAFairDriveFromThePickUp) {
  Load(1);
  Frames(1);
  auto& s = Spawner();
  const auto& points = *s.customerSpawnPoints;
  const int count = points.childCount();
  int besideWaiting = 0;
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    const int from = static_cast<int>(seed * 7 % static_cast<uint64_t>(count));
    const auto pickup = points.GetChild(from)->transform().position();
    RemoveCustomers();
    // A different seed from the one used for the destination below, so that the waiting customer's
    // curb and the destination do not come from the same sequence.
    engine::Random::InitState(seed * 13);
    s.SpawnCharacter();
    const auto curbs = DeliveryCurbs(points, pickup, s.R);
    ASSERT_FALSE(curbs.empty()) << seed;
    for (int i = 0; i < count; ++i) {
      const float d = glm::distance(points.GetChild(i)->transform().position(), pickup);
      const bool inBand = d >= 90 && d <= 220;
      // A curb inside the band but missing from the list was dropped by the 20-unit clearance
      // alone. The waiting customer's own curb is counted when it lies in the band.
      besideWaiting += inBand && std::find(curbs.begin(), curbs.end(), i) == curbs.end() ? 1 : 0;
    }
    engine::Random::InitState(seed);
    // The draw is a position in the list of allowed curbs, not a curb number: with curbs 4, 9 and
    // 17, a draw of 1 means curb 9.
    const int want =
        curbs[static_cast<size_t>(engine::Random::Range(0, static_cast<int>(curbs.size())))];
    engine::Random::InitState(seed);
    auto* destination = s.SpawnDestination(pickup);
    ASSERT_NE(destination, nullptr) << seed;
    EXPECT_EQ(destination->name(), "Destination");
    EXPECT_EQ(CurbOf(points, *destination), want) << seed;
    EXPECT_EQ(destination->transform().rotation(), points.GetChild(want)->transform().rotation());
    EXPECT_TRUE(Timer().stop);  // free mode has no countdown
    world.DestroyImmediate(*destination);
  }
  EXPECT_GT(besideWaiting, 0);  // the table did keep a curb from beside a waiting customer

  // With every other curb near the pick-up, the farthest of them is the one.
  const auto pickup = points.GetChild(0)->transform().position();
  // Goes from the last child down, so a removal does not shift the ones still to be visited, and
  // stops before child 0, the pick-up itself. What remains is within 80, short of the 90 the band
  // starts at, so no curb qualifies and the fallback has to choose.
  for (int i = count - 1; i > 0; --i) {
    if (glm::distance(points.GetChild(i)->transform().position(), pickup) > 80) {
      world.DestroyImmediate(*points.GetChild(i));
    }
  }
  // With at least two curbs besides the pick-up, the farthest is a real choice.
  ASSERT_GT(points.childCount(), 2);
  RemoveCustomers();
  int farthest = 0;
  for (int i = 0; i < points.childCount(); ++i) {
    const auto p = points.GetChild(i)->transform().position();
    if (glm::distance(p, pickup) >
        glm::distance(points.GetChild(farthest)->transform().position(), pickup)) {
      farthest = i;
    }
  }
  auto* destination = s.SpawnDestination(pickup);
  ASSERT_NE(destination, nullptr);
  EXPECT_EQ(CurbOf(points, *destination), farthest);
}

TEST_F(SpawnDrawTest, ACurbHoldsOneWaitingCustomerAndADeliveryKeepsClearOfThemAll) {
  Load(1);
  Frames(1);
  RemoveCustomers();
  auto& s = Spawner();
  const auto& points = *s.customerSpawnPoints;
  const int count = points.childCount();
  // Free rides add a waiting customer each; keep adding until every curb has one.
  std::vector<int> taken(static_cast<size_t>(count), 0);
  for (int i = 0; i < count; ++i) {
    engine::Random::InitState(static_cast<uint64_t>(i) + 1);
    s.SpawnCharacter();
    ++taken[static_cast<size_t>(s.R)];
    // As many spawns as curbs with none used twice means that the loop ends with every curb taken.
    ASSERT_EQ(taken[static_cast<size_t>(s.R)], 1) << "curb " << s.R << " at spawn " << i;
  }
  EXPECT_EQ(static_cast<int>(Customers().size()), count);
  s.SpawnCharacter();  // nowhere left
  EXPECT_EQ(static_cast<int>(Customers().size()), count);
  EXPECT_TRUE(log.Contains(engine::Severity::Info, "every spawn point has a waiting customer"));

  // A customer who has boarded frees their curb: theirs is the one the next spawn takes.
  auto* boarded = Customers().front();
  const int curb = CurbOf(points, *boarded);
  // The customer object stays where it is; switching off its pick-up zone is enough to free the
  // curb. With all the others occupied, the result does not depend on the seed.
  boarded->Find("PickupZone")->SetActive(false);
  engine::Random::InitState(5);
  s.SpawnCharacter();
  EXPECT_EQ(s.R, curb);

  // A delivery never lands beside any of the customers still waiting.
  RemoveCustomers();
  std::vector<engine::Vec3> at;
  for (int i = 0; i < 6; ++i) {
    s.SpawnCharacter();
    at.push_back(points.GetChild(s.R)->transform().position());
  }
  for (uint64_t seed = 1; seed <= 30; ++seed) {
    engine::Random::InitState(seed);
    // The pick-up moves along the curbs with the seed and may be one where a customer waits. The
    // distances are then checked against all six customers, not just the last one spawned, which
    // is the one s.R points to.
    auto* destination =
        s.SpawnDestination(points.GetChild(static_cast<int>(seed) % count)->transform().position());
    ASSERT_NE(destination, nullptr);
    for (const auto& p : at) EXPECT_GE(glm::distance(destination->transform().position(), p), 20);
    world.DestroyImmediate(*destination);
  }
}

TEST_F(SpawnTest, FreeRidesAndCareerOpenWithTheFirstOrder) {
  struct Case {
    const char* mode;
    int number;
    bool order;
    bool countdown;
  };
  const Case cases[] = {{"free", 1, true, false},
                        {"career", 3, true, true},
                        {"mission", 4, false, true},
                        {"driving test", 2, false, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.mode);
    Load(k.number);
    Frames(1);
    EXPECT_EQ(Shown("StartObjectiveScreen"), k.order);
    EXPECT_EQ(!Timer().stop, k.countdown);
    // Missions and driving tests open without an order, so there is no text to check for them.
    if (!k.order) continue;
    Seconds(8);  // typed out
    const std::string text = LabelText("OrderText");
    EXPECT_EQ(text.rfind("HI! Orrin ", 0), 0u) << text;
    EXPECT_NE(text.find("Be A Good Pizza Boy"), std::string::npos) << text;
    // Career's first order sets the countdown: 45 to 80 s, and it runs while the order shows.
    if (k.countdown) {
      EXPECT_GE(Timer().timeVal + 8, 45.0f);
      EXPECT_LE(Timer().timeVal + 8, 80.0f);
    }
  }
}

TEST_F(SpawnTest, ACareerDeliveryStartsItsOwnCountdown) {
  Load(3);
  Frames(1);
  auto& s = Spawner();
  const auto& points = *s.customerSpawnPoints;
  s.R = 40;
  const auto pickup = points.GetChild(s.R)->transform().position();
  const auto curbs = DeliveryCurbs(points, pickup, s.R);
  for (uint64_t seed = 1; seed <= 8; ++seed) {
    Timer().StopTimer(false);
    engine::Random::InitState(seed);
    // The spawner draws the curb before the seconds. That first draw is made and dropped here to
    // bring the generator to the same place; the next one gives 45 to 80, as 81 is left out.
    engine::Random::Range(0, static_cast<int>(curbs.size()));
    const int seconds = engine::Random::Range(45, 81);
    engine::Random::InitState(seed);
    auto* destination = s.SpawnDestination(pickup);
    ASSERT_NE(destination, nullptr);
    EXPECT_FALSE(Timer().stop) << seed;
    // An exact comparison works because no frame runs between the start of the countdown and this
    // read.
    EXPECT_EQ(Timer().timeVal, static_cast<float>(seconds)) << seed;
    EXPECT_TRUE(Shown("TimerPanel"));
    world.DestroyImmediate(*destination);
  }
}

TEST_F(SpawnTest, OrderTextsTakeTheirNamesByTemplateIndex) {
  auto& c = Load(1);
  Frames(1);
  auto& s = Spawner();
  auto isFemale = [](const std::string& text) {
    for (const auto& n : GameConstants::femaleNames) {
      if (text.find(n) != std::string::npos) return true;
    }
    return false;
  };
  for (int seed = 1; seed <= 5; ++seed) {
    engine::Random::InitState(static_cast<uint64_t>(seed));
    // The template index is set by hand, so the seed varies the names drawn but not which list
    // they come from.
    s.C = 2;
    s.NewOrderAlert();
    // The dialogs type their text out; the full text is what the typewriter took.
    auto typed = [](const engine::Ref<engine::GameObject>& dialog) {
      return game::DialogLabel(dialog)->gameObject().GetComponent<game::AutoText>()->objectiveText;
    };
    const std::string order = typed(c.StartObjectiveScreen);
    EXPECT_EQ(order.rfind("HI! Orrin ", 0), 0u) << order;
    EXPECT_NE(order.find(".Is Waiting For Ordered Pizza Please Go & Deliver a Pizza to "),
              std::string::npos);
    EXPECT_TRUE(order.ends_with(". Be A Good Pizza Boy")) << order;
    // Skips the ten characters of "HI! Orrin " so that only the text after the greeting is
    // searched for a female name.
    EXPECT_TRUE(isFemale(order.substr(10))) << order;
    s.SpawnCube();
    const std::string next = typed(c.objectiveScreen);
    EXPECT_EQ(next.rfind("Now Go to", 0), 0u) << next;
    EXPECT_FALSE(isFemale(next)) << next;  // one index lower: template 2 is a man here
    EXPECT_TRUE(next.ends_with(".")) << next;
    c.StartObjectiveScreen->SetActive(false);
    c.objectiveScreen->SetActive(false);
  }
}

TEST_F(SpawnTest, AMissionStartsItsCountdownAndCountsItsCustomers) {
  world.prefs().SetInt("SelectedMission", 4);
  Load(4);
  Frames(1);
  auto& s = Spawner();
  EXPECT_EQ(s.missionCustomers, 3);
  // The list is indexed by the mission number itself, so mission 4 is entry 4 and its neighbour
  // must stay off.
  EXPECT_TRUE(s.missions[4]->activeInHierarchy());
  EXPECT_FALSE(s.missions[3]->activeInHierarchy());
  // Mission 4 allows 160 s, and the single frame run since loading has already been taken off.
  EXPECT_EQ(
      game::GamePlayScript::_instance->gameObject().GetComponent<game::TimerScript>()->timeVal,
      160.0f - static_cast<float>(kFrame));
  // The first child of a mission's layout marks where the vehicle starts.
  auto* start = s.missions[4]->GetChild(0);
  EXPECT_LT(glm::distance(s.taxi->transform().position(), start->transform().position()), 0.3f);
}

TEST_F(SpawnTest, ADrivingTestShowsItsObjective) {
  world.prefs().SetInt("SelectedDrivingTest", 2);
  Load(2);
  Frames(1);
  auto& s = Spawner();
  EXPECT_TRUE(s.drivingTest[2]->activeInHierarchy());
  EXPECT_TRUE(Shown("objectiveScreen"));
  // Gives the typewriter time to finish, since the label is compared as a whole.
  Seconds(4);
  EXPECT_EQ(LabelText("ObjectiveText"), "Advance TEST!Drive Carefully without Colliding anywhere.");
}

TEST_F(SpawnTest, CareerCustomersComeWithACountdown) {
  Load(3);
  Frames(1);
  EXPECT_TRUE(Shown("TimerPanel"));
  const float t =
      game::GamePlayScript::_instance->gameObject().GetComponent<game::TimerScript>()->timeVal;
  // A frame has already run, so the shortest draw of 45 reads slightly less; 44 leaves room for
  // that.
  EXPECT_GE(t, 44.0f);
  EXPECT_LT(t, 119.0f);
  EXPECT_TRUE(log.Contains(engine::Severity::Info, "Timer Start ho gya"));
}

}  // namespace

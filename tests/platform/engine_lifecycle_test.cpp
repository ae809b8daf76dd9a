/*
 * Steps small hand-built worlds frame by frame and checks what components hear and when, then
 * checks kept world poses, tag and type lookups, and seeded random draws. The lifecycle tests
 * share one route: Journal components push entries into the fixture's log, the world is built or
 * stepped, and Take hands over and empties the log for comparison. Because of this, a test drains
 * the log before the step it cares about, or earlier entries would spoil an exact match. The tests
 * on skipped work compare counters kept by the world before and after a stretch of frames, once a
 * first frame has shown the passes what each object needs. The later tests check kept answers
 * against values worked out afresh.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine.h"
#include "support/frames.h"

using namespace engine;
using testing_support::StepFrames;

namespace {

// Writes every lifecycle call it receives into a shared journal.
class Journal final : public Component {
 public:
  // The log is held by pointer and not owned, so it must outlive the component, including the
  // calls made as its world ends.
  Journal(std::vector<std::string>* log, std::string id) : log_(log), id_(std::move(id)) {}
  // Entries read as id, dot, call, such as "a1.Awake", so one log shows the order across several
  // components.
  void Note(const std::string& what) { log_->push_back(id_ + "." + what); }

  // Optional extra work for a test. Each runs after its own entry is written, so whatever it
  // causes is logged behind that entry, as "s.OnDisable" comes after "s.Update".
  std::function<void(Journal&)> onAwake, onUpdate, onStart;

 protected:
  void Awake() override {
    Note("Awake");
    if (onAwake) onAwake(*this);
  }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override {
    Note("Start");
    if (onStart) onStart(*this);
  }
  void FixedUpdate() override { Note("FixedUpdate"); }
  void Update() override {
    Note("Update");
    if (onUpdate) onUpdate(*this);
  }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void OnApplicationPause(bool paused) override { Note(paused ? "Paused" : "Unpaused"); }

 private:
  std::vector<std::string>* log_;
  std::string id_;
};

// Gives each test a fresh world and an empty log.
class LifecycleTest : public ::testing::Test {
 protected:
  // Swaps in an empty log and returns the old one, so each call answers just what was noted since
  // the last.
  std::vector<std::string> Take() { return std::exchange(log, {}); }
  // Declared before the world and so destroyed after it: journals still alive when the world ends
  // can write here.
  std::vector<std::string> log;
  World world;
};

TEST_F(LifecycleTest, SceneBuildWakesActiveObjectsInBuildOrderThenStartsBeforeFirstUpdate) {
  // The builder keeps the fixture pointer and runs at LoadScene, not here.
  world.scenes().AddSimple("S", [this](World& w) {
    auto& a = w.CreateObject("A");
    a.AddComponent<Journal>(&log, "a1");
    a.AddComponent<Journal>(&log, "a2");
    auto& hidden = w.CreateObject("Hidden");
    hidden.AddComponent<Journal>(&log, "h");
    // Switched off while still building, so its journal has not woken and no "h" entry appears
    // after the load.
    hidden.SetActive(false);
    auto& child = w.CreateObject("Child", &a);
    child.AddComponent<Journal>(&log, "c");
    auto& off = w.CreateObject("Off").AddComponent<Journal>(&log, "off");
    // Disabling the component leaves its object active, which is why "off" gets Awake but not
    // OnEnable, and later no Start or Update.
    off.SetEnabled(false);
  });
  world.LoadScene("S");
  // Nothing is called while building; afterwards Awake+OnEnable per component in build order.
  // A disabled component still wakes but is not enabled.
  EXPECT_EQ(Take(), (std::vector<std::string>{"a1.Awake", "a1.OnEnable", "a2.Awake", "a2.OnEnable",
                                              "c.Awake", "c.OnEnable", "off.Awake"}));
  world.Frame(0.02);
  EXPECT_EQ(Take(), (std::vector<std::string>{"a1.Start", "a2.Start", "c.Start",  // before all else
                                              "a1.FixedUpdate", "a2.FixedUpdate",
                                              "c.FixedUpdate",  // one 0.02 step
                                              "a1.Update", "a2.Update", "c.Update",  //
                                              "a1.LateUpdate", "a2.LateUpdate", "c.LateUpdate"}));

  // The inactive object wakes at its first activation and starts on the next frame.
  world.FindIncludingInactive("Hidden")->SetActive(true);
  // Both calls are made inside SetActive, before any frame is stepped.
  EXPECT_EQ(Take(), (std::vector<std::string>{"h.Awake", "h.OnEnable"}));
  world.Frame(0.001);  // too short for a fixed step
  auto frame = Take();
  // Ends the test on an empty list, since front() on an empty vector is undefined.
  ASSERT_GE(frame.size(), 1u);
  EXPECT_EQ(frame.front(), "h.Start");
}

TEST_F(LifecycleTest, ActivationTogglesEnableAndDisableDownTheHierarchy) {
  auto& parent = world.CreateObject("P");
  parent.AddComponent<Journal>(&log, "p");
  auto& child = world.CreateObject("C", &parent);
  child.AddComponent<Journal>(&log, "c");
  // Drops the Awake and OnEnable entries that adding components to live objects has just made.
  Take();

  parent.SetActive(false);
  EXPECT_FALSE(child.activeInHierarchy());
  // The child's own flag is untouched by its parent; just the state worked out down the hierarchy
  // changes.
  EXPECT_TRUE(child.activeSelf());
  EXPECT_EQ(Take(), (std::vector<std::string>{"p.OnDisable", "c.OnDisable"}));

  child.SetActive(false);  // no change in hierarchy state: no calls
  parent.SetActive(true);
  // The child was switched off by its own flag in the meantime, so waking the parent stops short
  // of it until that flag is set again.
  EXPECT_EQ(Take(), (std::vector<std::string>{"p.OnEnable"}));
  child.SetActive(true);
  EXPECT_EQ(Take(), (std::vector<std::string>{"c.OnEnable"}));

  // A disabled component gets no Update but its object's others do.
  child.GetComponent<Journal>()->SetEnabled(false);
  EXPECT_EQ(Take(), (std::vector<std::string>{"c.OnDisable"}));
  // Lets "p" have its Start, which it needs before it can hear of a pause. "c" is disabled by now
  // and stays silent.
  world.Frame(0.001);
  Take();
  world.SendApplicationPause(true);  // only live, started components hear of it
  EXPECT_EQ(Take(), (std::vector<std::string>{"p.Paused"}));
  world.Frame(0.001);
  auto frame = Take();
  EXPECT_EQ(std::count(frame.begin(), frame.end(), "c.Update"), 0);
  EXPECT_EQ(std::count(frame.begin(), frame.end(), "p.Update"), 1);
}

TEST_F(LifecycleTest, EveryLiveComponentOfABusyObjectHearsTheApplicationPause) {
  // More than a run of eight marks: the pause is for every component, whatever hooks it takes.
  auto& o = world.CreateObject("Busy");
  std::vector<std::string> wanted;
  // Seventeen fills two runs of eight and puts one component in a third, so a pass that stopped at
  // the end of a run would lose some. The wanted list also fixes the order, which is that of
  // adding.
  for (int i = 0; i < 17; ++i) {
    o.AddComponent<Journal>(&log, "j" + std::to_string(i));
    wanted.push_back("j" + std::to_string(i) + ".Paused");
  }
  world.Frame(0.001);
  Take();
  world.SendApplicationPause(true);
  EXPECT_EQ(Take(), wanted);
}

TEST_F(LifecycleTest, RuntimeComponentsWakeAtOnceAndPrefabsWakeTogether) {
  auto& o = world.CreateObject("Runtime");
  o.AddComponent<Journal>(&log, "r");
  EXPECT_EQ(Take(), (std::vector<std::string>{"r.Awake", "r.OnEnable"}));

  // A prefab's components all exist before any of them wakes.
  std::string seenInAwake;
  // The hook is set after AddComponent returns and still fires, because waking is held back until
  // the builder has returned. Waking at once, as "r" does above, would find onAwake still empty.
  world.Instantiate([&](World& w) -> GameObject& {
    auto& root = w.CreateObject("Prefab");
    auto& first = root.AddComponent<Journal>(&log, "p1");
    first.onAwake = [&](Journal& j) {
      // Counts the siblings at the moment p1 wakes: 2 when p2 is already there, which gives
      // "both".
      seenInAwake = j.gameObject().GetComponents<Journal>().size() == 2 ? "both" : "one";
    };
    root.AddComponent<Journal>(&log, "p2");
    return root;
  });
  EXPECT_EQ(seenInAwake, "both");
  EXPECT_EQ(Take(),
            (std::vector<std::string>{"p1.Awake", "p1.OnEnable", "p2.Awake", "p2.OnEnable"}));
}

TEST_F(LifecycleTest, DestroyWaitsForTheEndOfTheFrameAndHandlesGoEmpty) {
  auto& o = world.CreateObject("Doomed");
  auto& j = o.AddComponent<Journal>(&log, "d");
  auto& child = world.CreateObject("Kid", &o);
  child.AddComponent<Journal>(&log, "k");
  // Handles to an object, a component and a child, to show that destroying the parent empties all
  // three kinds.
  Ref<GameObject> handle(&o);
  Ref<Journal> compHandle(&j);
  Ref<GameObject> childHandle(&child);
  world.Frame(0.001);
  Take();

  // Destroy only queues the object here, so the rest of this Update and the later LateUpdate still
  // reach it.
  j.onUpdate = [&](Journal& self) {
    self.world().Destroy(self.gameObject());
    self.Note("after-destroy-call");
  };
  world.Frame(0.001);
  auto frame = Take();
  // Still updated and late-updated this frame; gone at its end, children with it.
  EXPECT_NE(std::find(frame.begin(), frame.end(), "d.LateUpdate"), frame.end());
  // The last four entries show the order of the teardown: the whole subtree is disabled first,
  // parent before child, and then destroyed in the same order.
  EXPECT_EQ(std::vector<std::string>(frame.end() - 4, frame.end()),
            (std::vector<std::string>{"d.OnDisable", "k.OnDisable", "d.OnDestroy", "k.OnDestroy"}));
  EXPECT_FALSE(handle);
  EXPECT_FALSE(compHandle);
  EXPECT_FALSE(childHandle);
  EXPECT_EQ(world.Find("Doomed"), nullptr);
  world.Frame(0.001);
  // A further frame logs nothing, so neither object was left in a pass or torn down twice.
  EXPECT_TRUE(Take().empty());
}

TEST_F(LifecycleTest, DestroyImmediateFromInsideItsOwnUpdateIsSafe) {
  auto& o = world.CreateObject("Self");
  auto& j = o.AddComponent<Journal>(&log, "s");
  auto& other = world.CreateObject("Other").AddComponent<Journal>(&log, "o");
  Ref<Journal> otherRef(&other);
  world.Frame(0.001);
  Take();
  j.onUpdate = [&](Journal& self) {
    // Unlike Destroy, this makes the OnDisable and OnDestroy calls before it returns, so both come
    // ahead of "still-running" in the log.
    self.world().DestroyImmediate(self.gameObject());
    self.Note("still-running");  // memory stays valid until the frame ends
    // Other was made after Self, so its turn in this pass has not come yet.
    if (otherRef) otherRef->world().DestroyImmediate(*otherRef);
  };
  world.Frame(0.001);
  auto frame = Take();
  // The match is exact: there is no "o.Update", as Other was destroyed before its turn, and no
  // LateUpdate from either.
  EXPECT_EQ(frame, (std::vector<std::string>{"s.Update", "s.OnDisable", "s.OnDestroy",
                                             "s.still-running", "o.OnDisable", "o.OnDestroy"}));
  EXPECT_FALSE(otherRef);
}

TEST_F(LifecycleTest, DestroyingOneComponentLeavesTheObject) {
  auto& o = world.CreateObject("Two");
  auto& first = o.AddComponent<Journal>(&log, "x");
  o.AddComponent<Journal>(&log, "y");
  Take();
  world.Destroy(first);
  // The component is only queued, so it is still counted until the frame ends.
  EXPECT_EQ(o.GetComponents<Journal>().size(), 2u);
  world.Frame(0.001);
  auto frame = Take();
  EXPECT_EQ(std::vector<std::string>(frame.end() - 2, frame.end()),
            (std::vector<std::string>{"x.OnDisable", "x.OnDestroy"}));
  ASSERT_EQ(o.GetComponents<Journal>().size(), 1u);
  world.Frame(0.001);
  // Looks straight into the log, which holds just this last frame since the Take above emptied it.
  EXPECT_NE(std::find(log.begin(), log.end(), "y.Update"), log.end());
}

TEST_F(LifecycleTest, SceneLoadReplacesEverythingButSurvivors) {
  world.scenes().AddSimple(
      "One", [this](World& w) { w.CreateObject("Scenery").AddComponent<Journal>(&log, "one"); });
  world.scenes().AddSimple(
      "Two", [this](World& w) { w.CreateObject("Other").AddComponent<Journal>(&log, "two"); });
  world.LoadScene("One");
  // Made after the scene was loaded and then marked to outlive it, while Scenery is left to go
  // with its scene.
  auto& keeper = world.CreateObject("Keeper");
  keeper.AddComponent<Journal>(&log, "keep");
  world.DontDestroyOnLoad(keeper);
  std::vector<std::string> loaded;
  // Added once "One" is already loaded, so "Two" is the one load it should hear of.
  world.AddSceneLoadedListener([&](const std::string& n) { loaded.push_back(n); });
  Take();

  // Asked for mid-frame, the load happens when the frame ends.
  keeper.GetComponent<Journal>()->onUpdate = [](Journal& j) {
    j.world().LoadScene("Two");
    // Clears itself so that the load is asked for once. This has to be the last statement, since
    // it drops the function that is running.
    j.onUpdate = nullptr;
  };
  world.Frame(0.001);
  EXPECT_EQ(world.activeSceneName(), "Two");
  EXPECT_EQ(world.Find("Scenery"), nullptr);
  EXPECT_NE(world.Find("Other"), nullptr);
  EXPECT_NE(world.Find("Keeper"), nullptr);
  EXPECT_EQ(loaded, (std::vector<std::string>{"Two"}));
  auto frame = Take();
  EXPECT_NE(std::find(frame.begin(), frame.end(), "one.OnDestroy"), frame.end());
  EXPECT_EQ(std::find(frame.begin(), frame.end(), "keep.OnDestroy"), frame.end());
  // Build order is the order of registering, whichever scene is loaded.
  EXPECT_EQ(world.scenes().BuildOrder(), (std::vector<std::string>{"One", "Two"}));

  LogCapture cap;
  // An unknown name logs an error and leaves the current scene as it was, so "Two" is still active
  // below.
  world.LoadScene("Missing");
  EXPECT_TRUE(cap.Contains(Severity::Error, "no scene named Missing"));
  EXPECT_EQ(world.activeSceneName(), "Two");
}

// Counts only its late updates; its other hooks are the base ones, which the world learns to
// skip.
class LateOnly final : public Component {
 public:
  int late = 0;

 protected:
  void LateUpdate() override { ++late; }
};

TEST_F(LifecycleTest, HooksLeftAsTheyAreAreSkippedAndAComponentAddedLaterIsStillCalled) {
  auto& o = world.CreateObject("Quiet");
  auto& late = o.AddComponent<LateOnly>();
  // A step of 0.02 gives each frame one fixed step, so all the passes run and can learn that this
  // object takes LateUpdate alone.
  StepFrames(world, 3, 0.02);
  EXPECT_EQ(late.late, 3);

  // The object has been seen to need no Update; a newcomer that has one is called all the same.
  auto& journal = o.AddComponent<Journal>(&log, "new");
  Take();
  StepFrames(world, 2, 0.02);
  const auto heard = Take();
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "new.Update"), 2);
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "new.FixedUpdate"), 2);
  // Three frames before the newcomer and two with it: the older component has not missed one.
  EXPECT_EQ(late.late, 5);

  journal.SetEnabled(false);
  StepFrames(world, 1, 0.02);
  journal.SetEnabled(true);
  // Drops the OnDisable and OnEnable entries and whatever else was noted around the pause, leaving
  // one plain frame to compare.
  Take();
  StepFrames(world, 1, 0.02);
  // There is no second "new.Start": coming back from disabled does not start a component again.
  EXPECT_EQ(Take(), (std::vector<std::string>{"new.FixedUpdate", "new.Update", "new.LateUpdate"}));
}

TEST_F(LifecycleTest, HookSkippingFollowsObjectsWhenTheListClosesUpBehindThem) {
  class Still final : public Component {};
  // Enough of them that the list closes up once they are gone.
  std::vector<GameObject*> gone;
  // Made before Late, so they stand ahead of it in the list and their going shifts its place. What
  // was learned about a place must move along with the object.
  for (int i = 0; i < 100; ++i) {
    gone.push_back(&world.CreateObject("Gone" + std::to_string(i)));
    gone.back()->AddComponent<Still>();
  }
  auto& late = world.CreateObject("Late").AddComponent<LateOnly>();
  StepFrames(world, 1, 0.02);  // the still ones are seen to need nothing
  ASSERT_EQ(late.late, 1);
  for (GameObject* o : gone) world.Destroy(*o);
  // The first frame destroys the hundred at its end and the second runs over the closed-up list.
  // Late is called in both, which takes it from 1 to 3.
  StepFrames(world, 2, 0.02);
  EXPECT_EQ(late.late, 3) << "moved up into a still one's place, and still called";
}

// Calls `then` from its first Update, once.
class OnceInUpdate final : public Component {
 public:
  std::function<void()> then;

 protected:
  void Update() override {
    // Emptied before it is called, so it runs once even if the call leads back here. The old
    // function lives on as a temporary until the call returns.
    if (then) std::exchange(then, nullptr)();
  }
};

TEST_F(LifecycleTest, APassStepsOnlyThroughObjectsThatMayNeedItAndPicksUpNewcomers) {
  class Still final : public Component {};
  auto& quiet = world.CreateObject("Quiet");
  quiet.AddComponent<Still>();
  for (int i = 0; i < 1000; ++i) world.CreateObject("Still").AddComponent<Still>();
  auto& shelf = world.CreateObject("Shelf");
  // Switched off before it gets children, so the thousand shelved components are made under an
  // inactive parent and do not wake until the shelf is set active.
  shelf.SetActive(false);
  std::vector<LateOnly*> shelved;
  for (int i = 0; i < 1000; ++i) {
    shelved.push_back(&world.CreateObject("Shelved", &shelf).AddComponent<LateOnly>());
  }
  auto& late = world.CreateObject("Late").AddComponent<LateOnly>();
  StepFrames(world, 1, 0.02);  // each pass learns what its objects need
  // Taken after the learning frame, whose visits are many and are not what is measured.
  const uint64_t before = world.hookVisits();
  StepFrames(world, 10, 0.02);
  EXPECT_EQ(late.late, 11);
  // One fixed step a frame: the three passes of a frame reach the one busy object once, not
  // the thousand still ones nor the thousand put away.
  EXPECT_LE(world.hookVisits() - before, 10u * 3u);

  shelf.SetActive(true);
  StepFrames(world, 2, 0.02);
  // The first and last of the shelved ones are checked, so a pass that picked up just part of the
  // newcomers would show.
  EXPECT_EQ(shelved.front()->late, 2);
  EXPECT_EQ(shelved.back()->late, 2);

  // Handed a hook while the Update pass runs, an object that needed nothing is called from
  // its next frame on, for every hook.
  world.CreateObject("Adder").AddComponent<OnceInUpdate>().then = [&] {
    quiet.AddComponent<Journal>(&log, "q");
  };
  StepFrames(world, 1, 0.02);
  // Waking is immediate, but there is no LateUpdate yet in this frame, because the newcomer has
  // not had its Start.
  EXPECT_EQ(Take(), (std::vector<std::string>{"q.Awake", "q.OnEnable"}));
  StepFrames(world, 2, 0.02);
  EXPECT_EQ(Take(),
            (std::vector<std::string>{"q.Start", "q.FixedUpdate", "q.Update", "q.LateUpdate",
                                      "q.FixedUpdate", "q.Update", "q.LateUpdate"}));
}

// Counts its Updates, and stops taking them when told until woken.
class Pausable final : public Component {
 public:
  int updates = 0;
  bool pauseNext = false;
  // Lets a test resume the updates from outside, since the component cannot do so from an Update
  // it no longer gets.
  void Wake() { ResumeUpdate(); }

 protected:
  void Update() override {
    ++updates;
    // The pausing Update has already been counted. Clearing the flag in the same step keeps the
    // component from pausing again as soon as it is woken.
    if (std::exchange(pauseNext, false)) PauseUpdate();
  }
};

TEST_F(LifecycleTest, APassReachesIntoOnlyTheComponentsThatTakeItWhereverTheyStand) {
  class Still final : public Component {};
  auto& car = world.CreateObject("Car");
  std::vector<Still*> still;
  // The layout matters: five still ones, the pausable at index 5, twelve more, LateOnly at index
  // 18, and five to follow. That makes 24 components, or three full runs of eight, with the two
  // wanted ones in the first and third.
  for (int i = 0; i < 5; ++i) still.push_back(&car.AddComponent<Still>());
  auto& pausable = car.AddComponent<Pausable>();
  for (int i = 0; i < 12; ++i) still.push_back(&car.AddComponent<Still>());
  auto& late = car.AddComponent<LateOnly>();  // in the third run of eight
  for (int i = 0; i < 5; ++i) still.push_back(&car.AddComponent<Still>());
  StepFrames(world, 1, 0.02);  // each pass learns which of them take it

  // Steps the frames and returns how many components were reached meanwhile, so earlier visits do
  // not count.
  auto visitsOver = [&](int frames) {
    const uint64_t before = world.componentVisits();
    StepFrames(world, frames, 0.02);
    return world.componentVisits() - before;
  };
  // The Update pass reaches the one that takes Update, the late pass the one that takes
  // LateUpdate; the still ones are passed over.
  EXPECT_EQ(visitsOver(10), 20u);
  EXPECT_EQ(pausable.updates, 11);
  EXPECT_EQ(late.late, 11);

  // Paused, it is passed over too; woken, it is called again.
  pausable.pauseNext = true;
  StepFrames(world, 1, 0.02);
  // Five frames with the late visit alone; the paused component is not even looked at.
  EXPECT_EQ(visitsOver(5), 5u);
  EXPECT_EQ(pausable.updates, 12);
  pausable.Wake();
  StepFrames(world, 2, 0.02);
  EXPECT_EQ(pausable.updates, 14);

  // Those ahead of them gone, both move up and are still called, and the rest still skipped.
  world.Destroy(*still[0]);
  // still[6] stands at index 7, behind the pausable and ahead of LateOnly. With still[0] gone as
  // well, the pausable moves from 5 to 4 and LateOnly from 18 to 16, so the two shift by different
  // amounts.
  world.Destroy(*still[6]);
  // This frame still runs with the queued ones in place and removes them at its end; the count
  // that follows is over the shortened list.
  StepFrames(world, 1, 0.02);
  EXPECT_EQ(visitsOver(3), 6u);
  EXPECT_EQ(pausable.updates, 18);
  EXPECT_EQ(late.late, 23);
}

// ---------------------------------------------------------------- transforms

// The world matrix from the local values alone, kept nowhere.
Mat4 WorkedOut(const GameObject& o) {
  const Transform& t = o.transform();
  // Applied from right to left: scale, then turn, then move. Another order would give a different
  // matrix whenever the scale is uneven or the object is turned.
  const Mat4 local = glm::translate(Mat4(1.0f), Vec3(t.localPosition)) *
                     glm::mat4_cast(Quat(t.localRotation)) *
                     glm::scale(Mat4(1.0f), Vec3(t.localScale));
  // The parent's matrix goes on the left, so a point passes through the local values first and
  // then up through each ancestor.
  return o.parent() == nullptr ? local : WorkedOut(*o.parent()) * local;
}

// The turn is composed from rotations alone. It can't be read back from the matrix, because an
// uneven scale above a turned child skews the axes.
Quat TurnedBy(const GameObject& o) {
  const Quat local = o.transform().localRotation;
  return o.parent() == nullptr ? local : TurnedBy(*o.parent()) * local;
}

// Compares the kept matrix, position and rotation with values worked out afresh from the local
// ones, so a pose left stale by a change shows as a mismatch.
void ExpectPoseIsCurrent(const GameObject& o) {
  SCOPED_TRACE(o.name());
  const Mat4 want = WorkedOut(o);
  const Mat4 kept = o.transform().localToWorld();
  const Vec3 at = o.transform().position();
  const Quat facing = o.transform().rotation();
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(kept[c][r], want[c][r], 1e-4f) << c << "," << r;
  }
  // Matrices are indexed by column first, and column 3 holds the translation.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(at[i], want[3][i], 1e-4f);
  const Quat turned = TurnedBy(o);
  // Compared part by part, so the sign must agree too, although a quaternion and its negative
  // stand for the same turn.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(facing[i], turned[i], 1e-5f);
}

void ExpectNearVec(const Vec3& got, const Vec3& want) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-4f) << i;
}

// One way to alter a three-level chain, with the name shown when a check fails.
struct TransformChange {
  const char* name;
  std::function<void(GameObject& root, GameObject& mid, GameObject& leaf)> apply;
};

TEST(TransformTest, AKeptWorldPoseFollowsEveryWayItCanChange) {
  const Quat quarter = glm::angleAxis(glm::radians(90.0f), Vec3(0, 1, 0));
  const TransformChange changes[] = {
      {"leaf assigned",
       [](auto&, auto&, auto& l) {
         l.transform().localPosition = {1, 2, 3};
       }},
      {"leaf added to",
       [](auto&, auto&, auto& l) { l.transform().localPosition += Vec3(0, 0, 4); }},
      {"mid turned", [&](auto&, auto& m, auto&) { m.transform().localRotation *= quarter; }},
      {"root scaled", [](auto& r, auto&, auto&) { r.transform().localScale /= 2.0f; }},
      {"root moved", [](auto& r, auto&, auto&) { r.transform().localPosition -= Vec3(7, 0, 0); }},
      {"leaf placed",
       [](auto&, auto&, auto& l) {
         l.transform().SetPosition({-4, 1, 9});
       }},
      {"mid faced", [&](auto&, auto& m, auto&) { m.transform().SetRotation(quarter); }},
      {"leaf under root", [](auto& r, auto&, auto& l) { l.SetParent(&r); }},
      {"mid made a root", [](auto&, auto& m, auto&) { m.SetParent(nullptr); }},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.name);
    // A new world for each change, so that none builds on the one before.
    World world;
    auto& root = world.CreateObject("Root");
    root.transform().localPosition = {10, 0, 0};
    root.transform().localRotation = glm::angleAxis(glm::radians(30.0f), Vec3(0, 0, 1));
    // An uneven scale over turns about different axes, so that composing the steps in a wrong
    // order can't give the right result by chance.
    root.transform().localScale = {2, 1, 3};
    auto& mid = world.CreateObject("Mid", &root);
    mid.transform().localPosition = {0, 5, 1};
    mid.transform().localRotation = glm::angleAxis(glm::radians(-50.0f), Vec3(1, 0, 0));
    auto& leaf = world.CreateObject("Leaf", &mid);
    leaf.transform().localPosition = {2, 0, -1};
    // This is more than a check of the start: it makes the poses be worked out and kept. Without
    // it the check after the change would be the first read, and a stale pose could not show.
    for (const GameObject* o : {&root, &mid, &leaf}) ExpectPoseIsCurrent(*o);

    change.apply(root, mid, leaf);
    // All three are checked, as a change to the root or the middle must reach the leaf. For the
    // changes of parent the wanted pose comes from the local values as they stand afterwards,
    // whatever SetParent does with them.
    for (const GameObject* o : {&root, &mid, &leaf}) ExpectPoseIsCurrent(*o);
  }
}

TEST(TransformTest, PlacingInTheWorldLandsWhereAskedAsTheParentKeepsChanging) {
  World world;
  auto& street = world.CreateObject("Street");
  street.transform().localPosition = {3, 0, -2};
  auto& a = world.CreateObject("A", &street);
  auto& b = world.CreateObject("B", &street);
  // These pile up on the same street: by the last one it has been moved, turned and scaled. The
  // first changes nothing and gives the plain case.
  const std::function<void()> changes[] = {
      [] {},
      [&] { street.transform().localPosition += Vec3(5, 1, 0); },
      [&] { street.transform().localRotation = glm::angleAxis(0.7f, Vec3(0, 1, 0)); },
      [&] { street.transform().localScale = Vec3(2, 1, 0.5f); },
  };
  int n = 0;
  for (const auto& change : changes) {
    SCOPED_TRACE(n++);
    change();
    // The trace line has already raised n, so x runs from 1 to 4. A new target each time means a
    // placement that did nothing would be noticed.
    const Vec3 at(1.0f * static_cast<float>(n), 2, -4);
    a.transform().SetPosition(at);
    // The second sibling is placed right after the first under the same parent, so whatever is
    // kept of the parent's pose gets used twice.
    b.transform().SetPosition(at + Vec3(0, 0, 3));
    ExpectNearVec(a.transform().position(), at);
    ExpectNearVec(b.transform().position(), at + Vec3(0, 0, 3));
  }
}

TEST(TransformTest, PlacingAndTurningAtOnceLandsAsTheTwoStepsDoAndMovesWhatIsBelow) {
  World world;
  auto& street = world.CreateObject("Street");
  street.transform().localPosition = {3, 1, -2};
  street.transform().localRotation = glm::angleAxis(0.7f, Vec3(0, 1, 0));
  street.transform().localScale = Vec3(2, 1, 0.5f);
  auto& once = world.CreateObject("Once", &street);
  auto& twice = world.CreateObject("Twice", &street);
  auto& rider = world.CreateObject("Rider", &once);
  rider.transform().localPosition = {0, 1, 0};
  // Reading it now makes the rider's pose a kept one, which the move of its parent has to drop.
  const Vec3 riderWas = rider.transform().position();

  const Vec3 at(4, 2, -6);
  // The axis is normalized because angleAxis expects a unit vector.
  const Quat facing = glm::angleAxis(-1.2f, glm::normalize(Vec3(0, 1, 0.3f)));
  once.transform().SetPositionAndRotation(at, facing);
  twice.transform().SetPosition(at);
  twice.transform().SetRotation(facing);
  // Exact equality, not nearness: placing and turning in one call has to leave the very same local
  // values as the two calls.
  EXPECT_EQ(Vec3(once.transform().localPosition), Vec3(twice.transform().localPosition));
  EXPECT_EQ(Quat(once.transform().localRotation), Quat(twice.transform().localRotation));
  ExpectNearVec(once.transform().position(), at);
  EXPECT_NE(rider.transform().position(), riderWas) << "what rides on it moves with it";
  ExpectNearVec(rider.transform().position(), once.transform().TransformPoint(Vec3(0, 1, 0)));
}

TEST(TransformTest, AChangeDropsTheKeptPosesOfItselfAndWhatIsUnderItOnly) {
  World world;
  auto& root = world.CreateObject("Root");
  auto& mid = world.CreateObject("Mid", &root);
  auto& leaf = world.CreateObject("Leaf", &mid);
  auto& aside = world.CreateObject("Aside", &root);
  const GameObject* all[] = {&root, &mid, &leaf, &aside};
  for (const GameObject* o : all) {
    EXPECT_TRUE(o->transform().worldPoseDirty()) << "nothing worked out yet";
    // Position, matrix and rotation are all read before asking, so that each kept part of the pose
    // has been worked out.
    o->transform().localToWorld();
    o->transform().position();
    o->transform().rotation();
    EXPECT_FALSE(o->transform().worldPoseDirty());
  }
  // Mid has a parent above, a child below and a sibling beside it, so a change that spread too far
  // or not far enough would show in one of them.
  mid.transform().localPosition = {0, 1, 0};
  EXPECT_FALSE(root.transform().worldPoseDirty());
  EXPECT_TRUE(mid.transform().worldPoseDirty());
  EXPECT_TRUE(leaf.transform().worldPoseDirty());
  EXPECT_FALSE(aside.transform().worldPoseDirty());
  // The leaf has no offset of its own, so it sits exactly where mid was put.
  EXPECT_EQ(leaf.transform().position(), Vec3(0, 1, 0));
}

TEST(TransformTest, WatchedObjectsThatMoveAreQueuedOnceUntilTakenAndLeaveWhenDestroyed) {
  World world;
  auto& car = world.CreateObject("Car");
  auto& bumper = world.CreateObject("Bumper", &car);
  auto& sign = world.CreateObject("Sign");
  world.WatchMoves(car, true);
  world.WatchMoves(bumper, true);
  std::vector<GameObject*> moved;
  world.TakeMovedObjects(moved);
  EXPECT_TRUE(moved.empty());

  sign.transform().localPosition = {1, 0, 0};
  EXPECT_FALSE(world.hasMovedObjects()) << "nobody watches the sign";
  for (int i = 0; i < 3; ++i) {
    car.transform().localPosition = {static_cast<float>(i), 0, 0};
    // The read brings the bumper's pose up to date, so the next move of the car makes it stale
    // again. It must still be queued once, not once for each round.
    bumper.transform().position();  // read in between, as physics does
  }
  world.TakeMovedObjects(moved);
  EXPECT_EQ(moved, (std::vector<GameObject*>{&car, &bumper}));
  world.TakeMovedObjects(moved);
  // The vector held two objects before this call, so taking from an empty queue has to clear it as
  // well.
  EXPECT_TRUE(moved.empty());

  // Puts the bumper in the queue just before it is destroyed, which must take it out again and
  // leave no pointer to a dead object.
  bumper.transform().localRotation = glm::angleAxis(1.0f, Vec3(0, 1, 0));
  world.DestroyImmediate(bumper);
  EXPECT_FALSE(world.hasMovedObjects());
  world.WatchMoves(car, false);
  car.transform().localPosition = {5, 0, 0};
  EXPECT_FALSE(world.hasMovedObjects());
}

// ---------------------------------------------------------------- tags

TEST(TagIndexTest, TaggedObjectsAreFoundInCreationOrderAndFollowTheirTagsAndState) {
  World world;
  auto names = [&](std::string_view tag) {
    std::vector<std::string> out;
    for (const GameObject* o : world.FindGameObjectsWithTag(tag)) out.push_back(o->name());
    return out;
  };
  using Names = std::vector<std::string>;
  auto& a = world.CreateObject("A");
  auto& b = world.CreateObject("B");
  auto& c = world.CreateObject("C");
  auto& d = world.CreateObject("D");
  // Tagged in the order D, A, C, while the answer below is A, C, D: the order of creation counts,
  // not that of tagging.
  d.SetTag("Traffic");
  a.SetTag("Traffic");
  c.SetTag("Traffic");
  EXPECT_EQ(names("Traffic"), (Names{"A", "C", "D"}));
  // B was given no tag, so it is found under the default one.
  EXPECT_EQ(names("Untagged"), (Names{"B"}));
  EXPECT_TRUE(names("Player").empty());

  a.SetTag("Player");
  EXPECT_EQ(names("Traffic"), (Names{"C", "D"}));
  EXPECT_EQ(names("Player"), (Names{"A"}));
  c.SetActive(false);
  EXPECT_EQ(names("Traffic"), (Names{"D"}));
  world.DestroyImmediate(d);
  EXPECT_TRUE(names("Traffic").empty());
  c.SetActive(true);
  EXPECT_EQ(names("Traffic"), (Names{"C"}));
  b.SetTag("Traffic");
  EXPECT_EQ(names("Traffic"), (Names{"B", "C"}));

  // A scene built in the background joins once it takes over, after the survivors.
  world.DontDestroyOnLoad(c);
  world.scenes().AddSimple("Street", [](World& w) {
    w.CreateObject("Bus").SetTag("Traffic");
    w.CreateObject("Van").SetTag("Traffic");
  });
  // A staged build goes in three steps: begin, step until it answers true, then activate. Tag
  // lookups keep to the old world until the last.
  ASSERT_TRUE(world.BeginStagedBuild("Street"));
  while (!world.StepStagedBuild()) {
  }
  EXPECT_EQ(names("Traffic"), (Names{"B", "C"})) << "not yet in the world";
  world.ActivateStagedBuild();
  EXPECT_EQ(names("Traffic"), (Names{"C", "Bus", "Van"}));
}

TEST(FindObjectOfTypeTest, AnswersTheFirstActiveOneWhateverCameWentOrTurnedOff) {
  std::vector<std::string> log;  // outlives the world, whose end the journal notes
  World world;
  EXPECT_EQ(world.FindObjectOfType<LateOnly>(), nullptr);
  auto& second = world.CreateObject("Second");
  auto& b = second.AddComponent<LateOnly>();
  EXPECT_EQ(world.FindObjectOfType<LateOnly>(), &b);
  EXPECT_EQ(world.FindObjectOfType<LateOnly>(), &b) << "asked twice";

  // An older object given one later comes first.
  auto& first = *world.rootObjects().front();
  ASSERT_EQ(&first, &second);
  auto& zero = world.CreateObject("Zero");
  auto& z = zero.AddComponent<LateOnly>();
  // Zero is the newer object, so the component on Second still comes first.
  EXPECT_EQ(world.FindObjectOfType<LateOnly>(), &b);
  second.SetActive(false);
  EXPECT_EQ(world.FindObjectOfType<LateOnly>(), &z);
  second.SetActive(true);
  EXPECT_EQ(world.FindObjectOfType<LateOnly>(), &b);
  world.DestroyImmediate(b);
  EXPECT_EQ(world.FindObjectOfType<LateOnly>(), &z);
  // This component is newer than z but sits on the older object, and the object's place decides.
  auto& again = second.AddComponent<LateOnly>();
  EXPECT_EQ(world.FindObjectOfType<LateOnly>(), &again);
  world.DestroyImmediate(second);
  EXPECT_EQ(world.FindObjectOfType<LateOnly>(), &z);
  EXPECT_EQ(world.FindObjectOfType<Journal>(), nullptr);
  zero.AddComponent<Journal>(&log, "j");
  // The same question answered null just above, so having found none must not be remembered past
  // the arrival of one.
  EXPECT_NE(world.FindObjectOfType<Journal>(), nullptr);
}

TEST(FindObjectOfTypeTest, ComponentsOfOtherTypesComingAndGoingKeepTheAnswerWithoutASearch) {
  class Other final : public Component {};
  World world;
  for (int i = 0; i < 50; ++i) world.CreateObject("Crowd").AddComponent<Other>();
  auto& holder = world.CreateObject("Holder");
  auto& wanted = holder.AddComponent<LateOnly>();
  ASSERT_EQ(world.FindObjectOfType<LateOnly>(), &wanted);
  // Taken after the first question, which may have had to search.
  const uint64_t searches = world.typeSearches();
  for (int i = 0; i < 20; ++i) {
    // Added to the very object that holds the wanted component, where a change is most likely to
    // upset the kept answer. Forty questions follow in all, and none may start a search.
    auto& passing = holder.AddComponent<Other>();
    EXPECT_EQ(world.FindObjectOfType<LateOnly>(), &wanted);
    world.DestroyImmediate(passing);
    EXPECT_EQ(world.FindObjectOfType<LateOnly>(), &wanted);
  }
  EXPECT_EQ(world.typeSearches(), searches);
}

TEST(SiblingComponentTest, AnswersAsGetComponentDoesWhateverComesOrGoes) {
  std::vector<std::string> log;
  World world;
  auto& car = world.CreateObject("Car");
  auto& other = world.CreateObject("Other");
  SiblingComponent<LateOnly> kept;
  // Filled in by the steps as they run and read by later ones, so the steps depend on their order.
  LateOnly* first = nullptr;
  LateOnly* second = nullptr;
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"none yet", [] {}},
      {"another kind added", [&] { car.AddComponent<Journal>(&log, "j"); }},
      {"one added", [&] { first = &car.AddComponent<LateOnly>(); }},
      {"one on another object", [&] { other.AddComponent<LateOnly>(); }},
      {"a second added", [&] { second = &car.AddComponent<LateOnly>(); }},
      {"the first destroyed", [&] { world.DestroyImmediate(*first); }},
      {"destroyed at the frame's end",
       [&] {
         world.Destroy(*second);
         StepFrames(world, 1);
       }},
      {"one added again", [&] { car.AddComponent<LateOnly>(); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    // The first question follows a change and may have to look again; the second can use what was
    // just kept. Both must match a direct lookup, null included.
    EXPECT_EQ(kept.Get(car), car.GetComponent<LateOnly>());
    EXPECT_EQ(kept.Get(car), car.GetComponent<LateOnly>()) << "asked twice";
  }
  // The last answer was for the car, which has a LateOnly of its own, so returning the kept one
  // here would be wrong.
  EXPECT_EQ(kept.Get(other), other.GetComponent<LateOnly>()) << "asked of another object";
}

TEST(RandomTest, SameSeedSameDrawsAndBoundsHold) {
  Random::InitState(42);
  std::vector<int> a;
  for (int i = 0; i < 200; ++i) a.push_back(Random::Range(45, 120));
  // Going back to the same seed must replay the whole sequence, whatever was drawn in between.
  Random::InitState(42);
  std::vector<int> b;
  for (int i = 0; i < 200; ++i) b.push_back(Random::Range(45, 120));
  EXPECT_EQ(a, b);
  // The lower bound can be drawn and the upper can't, which leaves 75 values. Seeing both ends
  // within 200 draws depends on the seed, since another one could miss either of them.
  EXPECT_EQ(*std::min_element(a.begin(), a.end()), 45);
  EXPECT_EQ(*std::max_element(a.begin(), a.end()), 119);
  // An empty range answers its lower bound, and a range one wide has just that value to give.
  EXPECT_EQ(Random::Range(5, 5), 5);
  EXPECT_EQ(Random::Range(-3, -2), -3);
}

}  // namespace

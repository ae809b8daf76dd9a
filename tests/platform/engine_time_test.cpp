/*
 * Steps a World frame by frame and checks which callbacks run, in what order and by which clock.
 * The first tests count FixedUpdate and Update calls while frame length and time scale vary. The
 * others run coroutines on a Runner, whose notes carry the current frame number, so an expected
 * list pins both order and frame. A sequence runs inside StartSequence up to its first wait and
 * moves on as frames are stepped, so a test starts it, steps frames, then reads the handle or the
 * notes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.h"
#include "support/frames.h"

using namespace engine;
using testing_support::kFrame;
using testing_support::StepFrames;

namespace {

class Counter final : public Component {
 public:
  int fixed = 0;
  int updates = 0;

 protected:
  void FixedUpdate() override { ++fixed; }
  void Update() override { ++updates; }
};

// expectedSteps is the scaled time divided by 0.02 s, rounded down and capped per frame: 60 frames
// at scale 0.5 make 0.5 s, so 25 steps.
struct FixedCase {
  double timeScale;
  int frames;
  double dt;
  int expectedSteps;
};

class FixedStepTest : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FixedStepTest, StepsFollowScaledTime) {
  const auto& p = GetParam();
  World world;
  auto& c = world.CreateObject("C").AddComponent<Counter>();
  world.SetTimeScale(p.timeScale);
  StepFrames(world, p.frames, p.dt);
  EXPECT_EQ(c.fixed, p.expectedSteps);
  EXPECT_EQ(c.updates, p.frames);  // Update runs every frame whatever the scale
  // The cap drops steps, not time: after the 5 s hitch the clock must read 5 although the 8 steps
  // cover just 0.16 s.
  EXPECT_NEAR(world.time().time, p.frames * p.dt * p.timeScale, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    TimeScales, FixedStepTest,
    ::testing::Values(FixedCase{1, 60, kFrame, 50},         // 1 s of play: 50 steps of 0.02 s
                      FixedCase{1, 3, 0.02, 3},             // exact steps do not drift
                      FixedCase{0.5, 60, kFrame, 25},       // half speed
                      FixedCase{0.00001, 6000, kFrame, 0},  // the pause screen: frozen in practice
                      FixedCase{0, 600, kFrame, 0},         // the failed screen: frozen
                      FixedCase{1, 1, 5.0, 8}));            // a long hitch: capped at 8 steps

TEST(FixedStepTest, ClampedAccumulatorDoesNotCatchUpAfterAHitch) {
  World world;
  auto& c = world.CreateObject("C").AddComponent<Counter>();
  world.Frame(10.0);
  EXPECT_EQ(c.fixed, 8);
  // 1/60 s is shorter than a 0.02 s step, so a step here could only come from leftover backlog.
  world.Frame(kFrame);
  EXPECT_EQ(c.fixed, 8);  // nothing carried over beyond the cap
  // Seven short frames since the hitch make about 0.1167 s, which holds 5 whole steps: 8 + 5 = 13.
  StepFrames(world, 6, kFrame);
  EXPECT_EQ(c.fixed, 13);  // back to one step per 0.02 s
}

TEST(FixedStepTest, DeltaTimeIsScaledAndUnscaledTimeRunsOn) {
  World world;
  world.SetTimeScale(0);
  StepFrames(world, 30, kFrame);
  EXPECT_DOUBLE_EQ(world.deltaTime(), 0);
  EXPECT_NEAR(world.time().unscaledTime, 0.5, 1e-9);
  // Capturing starts here so that the count covers the negative scale alone, which is refused with
  // one error and leaves the scale at 0.
  LogCapture cap;
  world.SetTimeScale(-1);
  EXPECT_EQ(world.timeScale(), 0);
  EXPECT_EQ(cap.ErrorCount(), 1);
}

// A component that runs sequences and notes what they did, with the frame it happened in.
class Runner final : public Component {
 public:
  std::vector<std::string> notes;
  void Note(const std::string& s) {
    notes.push_back(s + "@" + std::to_string(world().time().frameCount));
  }

 protected:
  void Update() override { Note("U"); }
  void LateUpdate() override { Note("L"); }
};

class SequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    object = &world.CreateObject("Runner");
    runner = &object->AddComponent<Runner>();
  }
  // Frames (counted from now) until `pred` is true; -1 if not within `limit`.
  template <class Pred>
  int FramesUntil(Pred pred, int limit = 10000) {
    for (int i = 1; i <= limit; ++i) {
      // The frame comes before the check, so the result is at least 1 even when `pred` already
      // holds.
      world.Frame(kFrame);
      if (pred()) return i;
    }
    return -1;
  }
  World world;
  GameObject* object = nullptr;
  Runner* runner = nullptr;
};

// The coroutine outlives this call, so `what` is taken by value and kept in its frame; `r` is a
// plain reference and must stay alive until the last note.
Sequence WaitThenNote(Runner& r, double seconds, std::string what) {
  r.Note("begin");
  co_await Wait(seconds);
  r.Note(what);
}

TEST_F(SequenceTest, RunsToFirstWaitAtOnceThenWaitsInScaledTime) {
  auto h = runner->StartSequence("Wait", WaitThenNote(*runner, 0.5, "done"));
  EXPECT_EQ(runner->notes, (std::vector<std::string>{"begin@0"}));
  EXPECT_TRUE(h.IsRunning());
  EXPECT_EQ(FramesUntil([&] { return !h.IsRunning(); }), 30);

  // At time scale 0.5 the same wait takes twice as many frames; at 0 it never ends.
  world.SetTimeScale(0.5);
  h = runner->StartSequence("Wait", WaitThenNote(*runner, 0.5, "done"));
  EXPECT_EQ(FramesUntil([&] { return !h.IsRunning(); }), 60);
  world.SetTimeScale(0);
  h = runner->StartSequence("Wait", WaitThenNote(*runner, 0.5, "done"));
  EXPECT_EQ(FramesUntil([&] { return !h.IsRunning(); }, 600), -1);
  // The wait frozen at scale 0 still needs its full 30 frames, so none of the 600 before counted
  // towards it.
  world.SetTimeScale(1);
  EXPECT_EQ(FramesUntil([&] { return !h.IsRunning(); }), 30);
}

TEST_F(SequenceTest, ResumesAfterUpdateAndBeforeLateUpdate) {
  world.Frame(kFrame);
  runner->notes.clear();
  // The lambda captures nothing and gets the runner as a parameter: captures would live in the
  // lambda object, not in the coroutine's frame.
  auto seq = [](Runner& r) -> Sequence {
    co_await NextFrame();
    r.Note("next");
    co_await EndOfFrame();
    r.Note("end");
    // Awaited while frame 2 is already in its end phase, so it must hold until the end of frame 3.
    co_await EndOfFrame();
    r.Note("end2");
  };
  runner->StartSequence("Order", seq(*runner));
  world.Frame(kFrame);
  world.Frame(kFrame);
  EXPECT_EQ(runner->notes,
            (std::vector<std::string>{"U@2", "next@2", "L@2", "end@2", "U@3", "L@3", "end2@3"}));
}

TEST_F(SequenceTest, WaitsOnAnotherSequenceAndReadsProducedValues) {
  auto producer = [](Runner& r) -> Sequence {
    for (int i = 1; i <= 3; ++i) co_yield i * 10;
    r.Note("produced");
  };
  auto consumer = [](Runner& r, SequenceHandle other) -> Sequence {
    co_await other;
    r.Note("after");
  };
  auto p = runner->StartSequence("Producer", producer(*runner));
  // Starting runs the body to its first co_yield, so 10 is there before a frame has passed. Each
  // frame moves it on once: 20 in frame 1, 30 in frame 2, the end in frame 3.
  EXPECT_EQ(p.Latest<int>(), 10);
  auto c = runner->StartSequence("Consumer", consumer(*runner, p));
  world.Frame(kFrame);
  EXPECT_EQ(p.Latest<int>(), 20);
  EXPECT_FALSE(p.Latest<std::string>().has_value());
  world.Frame(kFrame);
  world.Frame(kFrame);
  EXPECT_FALSE(p.IsRunning());
  EXPECT_FALSE(c.IsRunning());      // woken in the same pass its producer ended
  EXPECT_EQ(p.ProducedCount(), 0);  // an ended handle reads as nothing
  auto it = std::find(runner->notes.begin(), runner->notes.end(), "produced@3");
  ASSERT_NE(it, runner->notes.end());
  // Being neighbours in the list shows that no Update or LateUpdate came between the two, as
  // either would have left a note.
  EXPECT_EQ(*(it + 1), "after@3");
}

TEST_F(SequenceTest, StopsByHandleNameDeactivationAndDestructionButNotByDisabling) {
  auto loop = [](Runner& r) -> Sequence {
    for (;;) {
      co_await Wait(0.1);
      r.Note("tick");
    }
  };
  auto a = runner->StartSequence("Loop", loop(*runner));
  auto b = runner->StartSequence("Loop", loop(*runner));
  auto c = runner->StartSequence("Other", loop(*runner));
  runner->StopSequence("Loop");
  EXPECT_FALSE(a.IsRunning());
  EXPECT_FALSE(b.IsRunning());
  EXPECT_TRUE(c.IsRunning());
  c.Stop();
  EXPECT_FALSE(c.IsRunning());

  auto d = runner->StartSequence("Loop", loop(*runner));
  // Disabling the component leaves its sequences running, while deactivating the object ends them.
  runner->SetEnabled(false);
  EXPECT_TRUE(d.IsRunning());
  runner->SetEnabled(true);
  object->SetActive(false);
  EXPECT_FALSE(d.IsRunning());
  LogCapture cap;
  EXPECT_FALSE(runner->StartSequence("Loop", loop(*runner)).IsRunning());  // inactive object
  EXPECT_EQ(cap.ErrorCount(), 1);
  object->SetActive(true);

  auto e = runner->StartSequence("Loop", loop(*runner));
  world.Destroy(*object);
  world.Frame(kFrame);
  EXPECT_FALSE(e.IsRunning());
  EXPECT_EQ(world.sequences().RunningCount(), 0u);
}

TEST_F(SequenceTest, ASequenceCanStopItselfOrDestroyItsOwner) {
  auto selfStop = [](Runner& r) -> Sequence {
    // The stop arrives during the first run, inside StartSequence, so the handle it returns is
    // already ended.
    r.StopSequence("Self");
    r.Note("kept-running-to-next-wait");
    co_await NextFrame();
    r.Note("never");
  };
  auto h = runner->StartSequence("Self", selfStop(*runner));
  EXPECT_FALSE(h.IsRunning());
  world.Frame(kFrame);
  EXPECT_EQ(std::count(runner->notes.begin(), runner->notes.end(), "never@1"), 0);

  auto destroyOwner = [](Runner& r) -> Sequence {
    co_await NextFrame();
    // This destroys the component behind `r`, so the body must not touch `r` again, even though it
    // still has a wait to reach.
    r.world().DestroyImmediate(r.gameObject());
    co_await NextFrame();
  };
  Ref<Runner> ref(runner);
  runner->StartSequence("Destroyer", destroyOwner(*runner));
  world.Frame(kFrame);
  EXPECT_FALSE(ref);
  EXPECT_EQ(world.sequences().RunningCount(), 0u);
}

TEST_F(SequenceTest, InvokeCallsLaterInScaledTimeAndCanBeCancelled) {
  int calls = 0;
  runner->Invoke(
      "Ping", [&] { ++calls; }, 1.0);
  // 120 frames at this scale add just 0.00002 s. Back at scale 1, 59 frames stay short of the 1 s
  // delay and the 60th passes it.
  world.SetTimeScale(0.00001);
  StepFrames(world, 120);
  EXPECT_EQ(calls, 0);
  world.SetTimeScale(1);
  StepFrames(world, 59);
  EXPECT_EQ(calls, 0);
  world.Frame(kFrame);
  EXPECT_EQ(calls, 1);
  runner->Invoke(
      "Ping", [&] { ++calls; }, 0.1);
  runner->CancelInvoke("Ping");
  StepFrames(world, 30);
  EXPECT_EQ(calls, 1);
}

TEST_F(SequenceTest, AThrowingSequenceIsLoggedAndEnds) {
  auto bad = [](Runner&) -> Sequence {
    // The wait moves the throw out of StartSequence and into world.Frame, which must log it and
    // carry on.
    co_await NextFrame();
    throw std::runtime_error("boom");
  };
  LogCapture cap;
  auto h = runner->StartSequence("Bad", bad(*runner));
  world.Frame(kFrame);
  EXPECT_FALSE(h.IsRunning());
  EXPECT_TRUE(cap.Contains(Severity::Error, "Bad stopped: boom"));
}

}  // namespace

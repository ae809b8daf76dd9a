#include <gtest/gtest.h>

#include "game/gameplay_fixture.h"
#include "game/spawn_handler.h"

using game::GamePlayScript;
using game::SoundManager;

namespace {

std::string Line(int i) {
  return game::GameConstants::conversation[static_cast<size_t>(i)];
}

TEST_F(GamePlayTest, TheCallShowsElevenLinesFourSecondsApartInTheMissionsVoice) {
  for (int mission : {3, 4}) {
    world.prefs().SetInt("SelectedMission", mission);
    auto& c = Load(4);
    Frames(1);
    const auto& voices = mission == 4 ? c.TalkingFemale : c.TalkingMale;
    EXPECT_TRUE(log.Contains(engine::Severity::Info, "The Lenght Of Conversation is11"));
    Seconds(1.9);
    EXPECT_EQ(LabelText("ConversationText"), "");
    for (int i = 0; i < 11; ++i) {
      Seconds(i == 0 ? 0.2 : 4.0);
      EXPECT_EQ(LabelText("ConversationText"), Line(i)) << "mission " << mission << " line " << i;
      ASSERT_NE(Heard(voices[static_cast<size_t>(i)]), nullptr) << i;
    }
    EXPECT_FALSE(c.isskip);
    Seconds(4);
    // The call hands over to driving.
    EXPECT_TRUE(c.isskip);
    EXPECT_FALSE(Shown("ConversationPanelWindow"));
    EXPECT_TRUE(Shown("BikeCamera"));
    EXPECT_TRUE(Shown("BikeControlBtns"));
    EXPECT_TRUE(c.anim[static_cast<size_t>(mission - 1)]->GetBool("idle"));
    ASSERT_NE(Heard(c.gpSound), nullptr);
  }
}

// Only a mission opens with a call; a ride, a driving test or a career day holds none of its
// lines, which would sit in the mixer's memory unplayed.
TEST_F(GamePlayTest, OnlyAMissionHoldsTheCallersLines) {
  const struct {
    int mode;
    size_t lines;
  } cases[] = {{1, 0}, {2, 0}, {3, 0}, {4, 11}};
  for (const auto& t : cases) {
    auto& c = Load(t.mode);
    EXPECT_EQ(c.TalkingMale.size(), t.lines) << "mode " << t.mode;
    EXPECT_EQ(c.TalkingFemale.size(), t.lines) << "mode " << t.mode;
  }
}

TEST_F(GamePlayTest, EndingTheCallEarlyStopsItAtOnceAndOnlyOnce) {
  world.prefs().SetInt("SelectedMission", 2);
  auto& c = Load(4);
  world.FindIncludingInactive("traffic")->SetActive(false);  // nothing may nudge the car
  auto* spawner = c.spawnhandler.get();
  Seconds(2.1 + 4 * 4);  // into the fifth line
  EXPECT_EQ(LabelText("ConversationText"), Line(4));
  const auto start = spawner->taxi->transform().position();
  ASSERT_TRUE(
      world.FindIncludingInactive("EndCallButton")->GetComponent<engine::Button>()->Click());
  const auto moved = spawner->taxi->transform().position();
  EXPECT_NE(start, moved);  // put on a vehicle spawn point
  const size_t music = SoundManager::instance(world).musicAudio().size();
  c.OkGotIt();  // a second press changes nothing
  EXPECT_EQ(SoundManager::instance(world).musicAudio().size(), music);
  Seconds(10);
  EXPECT_EQ(LabelText("ConversationText"), Line(4));
  EXPECT_LT(glm::distance(spawner->taxi->transform().position(), moved), 0.5f);  // not moved again
}

TEST_F(GamePlayTest, TheObjectiveDialogHaltsTheCountdownAndItsOkResumesIt) {
  auto& c = Load(3);
  Frames(1);  // the spawner starts its own countdown on the first frame
  c.StartTimer(60);
  Seconds(10);
  c.ShowObjectiveScreen("Drive to the bank.");
  const std::string shown = LabelText("TimerText");
  EXPECT_TRUE(Shown("objectiveScreen"));
  EXPECT_TRUE(Shown("TimerPanel"));
  Seconds(10);
  EXPECT_EQ(LabelText("TimerText"), shown);
  // The text types itself out, then the OK appears.
  EXPECT_EQ(LabelText("ObjectiveText"), "Drive to the bank.");
  EXPECT_TRUE(Shown("ObjectiveOK"));
  ASSERT_TRUE(world.Find("ObjectiveOK")->GetComponent<engine::Button>()->Click());
  EXPECT_FALSE(Shown("objectiveScreen"));
  EXPECT_NE(Heard(c.gpSound), nullptr);
  Seconds(1);
  EXPECT_EQ(std::stoi(LabelText("TimerText")), std::stoi(shown) - 1);

  c.ShowObjectiveScreen();  // no text: the previous one again
  Seconds(3);
  EXPECT_EQ(LabelText("ObjectiveText"), "Drive to the bank.");
}

TEST_F(GamePlayTest, InFreeModeTheObjectiveOkDoesNotStartATimer) {
  auto& c = Load(1);
  c.ShowObjectiveScreen("Hello.");
  Seconds(2);
  c.OK_ButtonPressed();
  Seconds(2);
  EXPECT_FALSE(Shown("TimerPanel"));
  EXPECT_TRUE(Shown("Coins"));
  EXPECT_TRUE(Shown("XP"));
}

TEST_F(GamePlayTest, TheFirstOrderLeavesTheTimerAloneAndItsOkClosesIt) {
  auto& c = Load(3);
  Frames(1);  // the spawner starts its own countdown on the first frame
  c.StartObjectiveScreen->SetActive(false);  // the level's own first order
  c.StartTimer(50);
  Seconds(1);
  c.GiveOrderFirst("Pizza for Imogen.");
  Seconds(1);
  EXPECT_EQ(LabelText("TimerText"), "48");
  Seconds(2);
  EXPECT_EQ(LabelText("OrderText"), "Pizza for Imogen.");
  ASSERT_TRUE(world.Find("OrderOK")->GetComponent<engine::Button>()->Click());
  EXPECT_FALSE(Shown("StartObjectiveScreen"));
}

TEST_F(GamePlayTest, RatingOpensTheStorePageAndTheMusicStaysPaused) {
  auto& c = Load(1);
  const int music = SoundManager::PlayMusic(world, c.gpSound);
  c.ShowRateScreen();
  EXPECT_TRUE(Shown("rateScreen"));
  EXPECT_TRUE(SoundManager::GetAudio(world, music)->paused());
  c.Rate();
  EXPECT_FALSE(Shown("rateScreen"));
  ASSERT_EQ(world.app().openedAddresses.size(), 1u);
  EXPECT_EQ(world.app().openedAddresses[0], game::GameConstants::_RateUs);
  c.ShowRateScreen();
  c.NotNow();
  EXPECT_FALSE(Shown("rateScreen"));
  EXPECT_EQ(world.app().openedAddresses.size(), 1u);
  EXPECT_TRUE(SoundManager::GetAudio(world, music)->paused());
}

}  // namespace

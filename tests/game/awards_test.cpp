/*
 * Drives the controller's coin and XP changes and checks two effects: the saved total, which
 * changes inside the call, and the on-screen acknowledgement, which plays out afterwards on the
 * stepped clock. The indicator appears about half a second after the call, and the amount or gain
 * label is gone by 1.8 seconds. The in-memory store is the shared state: tests seed it, the
 * controller updates it and Pref reads it back.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/gameplay_fixture.h"

namespace {

TEST_F(GamePlayTest, AddCoinsSavesAtOnceThenShowsAndHidesTheAmount) {
  world.prefs().SetInt("Total_Coins", 1000);
  auto& c = Load(1);
  Frames(1);
  c.AddCoins(75);
  EXPECT_EQ(Pref("Total_Coins"), 1075);
  EXPECT_EQ(LabelText("CoinsAmount"), "75");
  EXPECT_FALSE(Shown("Coins"));
  Seconds(0.45);
  EXPECT_FALSE(Shown("Coins"));
  Seconds(0.1);
  EXPECT_TRUE(Shown("Coins"));
  EXPECT_TRUE(Shown("CoinsAmount"));
  Seconds(1.1);
  EXPECT_TRUE(Shown("CoinsAmount"));
  Seconds(0.15);
  EXPECT_FALSE(Shown("CoinsAmount"));
  EXPECT_TRUE(Shown("Coins"));
}

TEST_F(GamePlayTest, TotalsStopAtTheTopOfTheSavedRangeAndPenaltiesAtZero) {
  struct Case {
    const char* what;
    int before;
    int award;  // negative: a penalty of that much
    int after;
  };
  constexpr int kTop = 2147483647;
  const Case cases[] = {
      {"coins near the top", 2147483600, 100, kTop}, {"coins at the top", kTop, 75, kTop},
      {"xp near the top", 2147483600, 300, kTop},    {"penalty it covers", 250, -200, 50},
      {"penalty it cannot cover", 150, -200, 150},
  };
  // One scene serves all rows, so a change has to start from the store as it is now, not from a
  // total remembered at load. With 2147483600 saved only 47 more fit, so 100 coins end at
  // 2147483647 instead of wrapping negative. A penalty of 200 against 150 is refused whole and
  // leaves 150.
  auto& c = Load(1);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // A prefix test: the wording of a row picks the currency, so a new coin row must begin with
    // "coins" or it runs against XP.
    const bool coins = std::string(k.what).rfind("coins", 0) == 0;
    const char* key = coins ? "Total_Coins" : "Total_XP";
    world.prefs().SetInt(key, k.before);
    if (coins) {
      c.AddCoins(k.award);
    } else if (k.award >= 0) {
      c.AddXP(k.award);
    } else {
      c.MinusXP(-k.award);
    }
    EXPECT_EQ(Pref(key), k.after);
  }
}

TEST_F(GamePlayTest, AddXpSavesAndShowsTheGainLabel) {
  auto& c = Load(1);
  c.AddXP(100);
  c.AddXP(200);  // overlapping awards each run their own acknowledgement
  EXPECT_EQ(Pref("Total_XP"), 300);
  Seconds(0.55);
  EXPECT_TRUE(Shown("XP"));
  EXPECT_TRUE(Shown("XPGain"));
  EXPECT_EQ(LabelText("XPGain"), "XP Earned");  // scene text, never written by the award
  Seconds(1.25);
  EXPECT_FALSE(Shown("XPGain"));
}

struct MinusCase {
  int stored;
  int penalty;
  int expectedStored;
  const char* expectedLabel;
};

class MinusXpTest : public GamePlayTest, public ::testing::WithParamInterface<MinusCase> {};

TEST_P(MinusXpTest, TakesOnlyWhatTheTotalCoversButAlwaysAcknowledges) {
  const auto& p = GetParam();
  world.prefs().SetInt("Total_XP", p.stored);
  auto& c = Load(1);
  // Seeded to tell a refused penalty from a covered one: 200 against 150 leaves this text
  // standing, while 200 against 200 rewrites it to -200.
  Obj("XPLoss")->GetComponent<engine::Text>()->SetText("-50");  // an earlier penalty's text
  c.MinusXP(p.penalty);
  EXPECT_EQ(Pref("Total_XP"), p.expectedStored);
  EXPECT_FALSE(Shown("XP"));
  Seconds(0.55);
  EXPECT_TRUE(Shown("XP"));
  EXPECT_TRUE(Shown("XPLoss"));
  EXPECT_EQ(LabelText("XPLoss"), p.expectedLabel);
  Seconds(1.25);
  EXPECT_FALSE(Shown("XPLoss"));
}

// A penalty equal to the total still counts as covered, so 200 from 200 saves 0.
INSTANTIATE_TEST_SUITE_P(Totals, MinusXpTest,
                         ::testing::Values(MinusCase{150, 200, 150, "-50"},
                                           MinusCase{200, 200, 0, "-200"},
                                           MinusCase{1000, 50, 950, "-50"},
                                           MinusCase{0, 50, 0, "-50"}));

TEST_F(GamePlayTest, ResetReplaysTheIndicatorWithoutTheAmount) {
  auto& c = Load(1);
  c.ResetCoins();
  c.ResetXP();
  EXPECT_FALSE(Shown("Coins"));
  Seconds(0.55);
  EXPECT_TRUE(Shown("Coins"));
  EXPECT_TRUE(Shown("XP"));
  EXPECT_FALSE(Shown("CoinsAmount"));
  EXPECT_FALSE(Shown("XPGain"));
  EXPECT_EQ(Pref("Total_Coins"), 0);
}

// At the paused time scale of 0.00001, twenty seconds advance the acknowledgement by 0.2 ms. It
// resumes near 0.6 seconds, and 1.2 more bring it to 1.8, when the amount is hidden.
TEST_F(GamePlayTest, PauseHoldsAnAcknowledgementWhereItIs) {
  auto& c = Load(1);
  c.AddCoins(60);
  Seconds(0.6);
  ASSERT_TRUE(Shown("CoinsAmount"));
  c.Pause();
  Seconds(20);
  EXPECT_TRUE(Shown("CoinsAmount"));
  c.Resume();
  Seconds(1.2);
  EXPECT_FALSE(Shown("CoinsAmount"));
}

}  // namespace

#pragma once
// A saved total (coins or XP) that rolls up on its label each time the panel shows.
#include <cstdint>

#include "platform/engine.h"
#include "platform/ui.h"

namespace game {

class CoinsText final : public engine::Component {
 public:
  enum class Currency { Coins = 0, XP = 1 };

  Currency current = Currency::Coins;  // which total to show
  int32_t temp = 0;                    // the saved total being rolled up to

 protected:
  void OnEnable() override;

 private:
  engine::Sequence ShowCoins();

  engine::Ref<engine::Text> label_;
};

}  // namespace game

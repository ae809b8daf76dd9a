/*
 * Keeps the vehicle card in step with the selection by polling: each LateUpdate compares the
 * selection's counter with the number last drawn and redraws only when they differ. A redraw
 * measures the vehicle against the best of the whole line-up, then writes the name, the bar widths
 * and the texts. Vehicle numbers count from 1 while the name and price tables count from 0.
 * Shares, texts and bars are matched by position, so all three must stay in Row order.
 */
#include "menus/vehicle_specs.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "game/game_constants.h"
#include "menus/car_selection_script.h"
#include "platform/vehicle.h"

namespace game {
namespace {

constexpr std::array<const char*, 5> kNames = {"Hatchback", "Saloon", "City Cab", "Delivery Van",
                                               "Sports Car"};

// A bar never shrinks out of sight: the weakest car still has some of everything.
constexpr float kLeastShare = 0.06f;

int PriceOf(int number, const std::vector<int>& prices) {
  // Number 0 wraps to a huge index here, so the test for at least 1 has to come before the lookup.
  // A vehicle past the end of the list costs 0, which the card shows as "Free".
  const auto index = static_cast<size_t>(number - 1);
  return number >= 1 && index < prices.size() ? prices[index] : 0;
}

// Out of ten, for the rows that have no unit a player knows.
std::string Rating(float share) {
  // A share of 0.84 gives 8.4 and reads "8/10"; 0.02 rounds to 0 and is lifted to "1/10".
  return std::to_string(std::clamp(static_cast<int>(std::lround(share * 10)), 1, 10)) + "/10";
}

}  // namespace

std::string VehicleSpecs::VehicleName(int number) {
  const int n = std::clamp(number, 1, static_cast<int>(kNames.size()));
  return kNames[static_cast<size_t>(n - 1)];
}

std::vector<float> VehicleSpecs::Shares(int number, const std::vector<int>& prices) {
  float bestSpeed = 0;
  float bestEngine = 0;
  float bestGrip = 0;
  int dearest = 0;
  for (int n = 1; n <= GameConstants::kVehicleCount; ++n) {
    const auto t = engine::VehicleTuning::Preset(n);
    bestSpeed = std::max(bestSpeed, t.topSpeedKmh);
    bestEngine = std::max(bestEngine, t.maxEngineForce);
    bestGrip = std::max(bestGrip, t.frictionSlip);
    dearest = std::max(dearest, PriceOf(n, prices));
  }
  const auto t = engine::VehicleTuning::Preset(number);
  // With an empty price list the dearest price is 0, and this guard makes the share 0 instead of
  // dividing by it.
  auto share = [](float value, float best) { return best > 0 ? value / best : 0.0f; };
  return {share(t.topSpeedKmh, bestSpeed), share(t.maxEngineForce, bestEngine),
          share(t.frictionSlip, bestGrip),
          share(static_cast<float>(PriceOf(number, prices)), static_cast<float>(dearest))};
}

void VehicleSpecs::LateUpdate() {
  auto* s = selection.get();
  // OnEnable sets shown_ back to 0, so a reopened card is drawn again even for the same vehicle.
  if (s != nullptr && s->carCounter != shown_) Show(s->carCounter);
}

void VehicleSpecs::Show(int number) {
  shown_ = number;
  const auto* s = selection.get();
  const std::vector<int> prices = s != nullptr ? s->carPrices : std::vector<int>{};
  if (auto* name = nameLabel.get()) name->SetText(VehicleName(number));
  const auto shares = Shares(number, prices);
  const auto tuning = engine::VehicleTuning::Preset(number);
  const int price = PriceOf(number, prices);
  const std::array<std::string, kRows> values = {
      std::to_string(static_cast<int>(std::lround(tuning.topSpeedKmh))) + " km/h",
      Rating(shares[Acceleration]), Rating(shares[Grip]),
      price > 0 ? std::to_string(price) : std::string("Free")};
  for (size_t row = 0; row < bars.size() && row < values.size(); ++row) {
    if (auto* fill = bars[row].fill.get()) {
      // With a width of 150, a free car's price share of 0 still gives a bar 9 units wide.
      fill->sizeDelta.x = barWidth * std::max(shares[row], kLeastShare);
    }
    if (auto* value = bars[row].value.get()) value->SetText(values[row]);
  }
}

}  // namespace game

#pragma once
// The showroom's card for the vehicle on show: its name, and its handling from the vehicle
// table as bars measured against the best of the line-up, so cars can be told apart.
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

namespace game {

class CarSelectionScript;

class VehicleSpecs final : public engine::Component {
 public:
  // One row of the card: a fill inside a track of `barWidth`, and its value as text.
  struct Bar {
    engine::Ref<engine::RectTransform> fill;
    engine::Ref<engine::Text> value;
  };
  enum Row { TopSpeed, Acceleration, Grip, Price, kRows };

  engine::Ref<CarSelectionScript> selection;
  engine::Ref<engine::Text> nameLabel;
  std::vector<Bar> bars;  // in Row order
  float barWidth = 150;

  static std::string VehicleName(int number);
  // Each row of vehicle `number` as a share of the line-up's best, 0..1.
  static std::vector<float> Shares(int number, const std::vector<int>& prices);
  int shown() const { return shown_; }

 protected:
  void OnEnable() override { shown_ = 0; }
  void LateUpdate() override;

 private:
  void Show(int number);
  int shown_ = 0;
};

}  // namespace game

#pragma once
// The vehicle showroom: steps through the vehicles on the stage, sells locked ones for coins
// and saves the chosen one for the gameplay scene.
#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"

namespace game {

class CameraFollowPlayer;

class CarSelectionScript final : public engine::Component {
 public:
  engine::Ref<engine::GameObject> nextButton;
  engine::Ref<engine::GameObject> previousButton;
  engine::Ref<engine::GameObject> priceBar;  // child 0 carries the price label
  engine::Ref<engine::GameObject> selectButton;
  engine::Ref<engine::GameObject> purchaseButton;
  engine::Ref<engine::GameObject> backButton;
  engine::Ref<engine::GameObject> allCars;         // vehicle n is child n - 1
  engine::Ref<engine::GameObject> purchasePannel;  // child 0 success, child 1 failure
  engine::Ref<engine::GameObject> _MMobject;
  engine::Ref<engine::GameObject> _LSSobject;
  engine::ClipRef buttonclicksound;
  std::vector<engine::Ref<engine::GameObject>> VanStartPoint;  // start pose of child k
  int carCounter = 1;
  std::vector<int> carPrices{0, 500, 1000, 2000, 3500};
  std::vector<engine::Ref<engine::GameObject>> Cameraposition;
  engine::Ref<CameraFollowPlayer> cam;
  int i = 0;

  void InitCars();
  void NextCar();
  void PreviousCar();
  void PurchaseCar();
  void PurchaseSuccessfull();
  void PurchaseFailed();
  void ClosePurchasePannel();
  void SelectCar();
  void BackToMM();

 protected:
  void OnEnable() override;
  void Start() override;
  void OnDisable() override;

 private:
  engine::Sequence DelayNextCar();
  engine::Sequence DelayPrevCar();
  void ShowButtonsFor(int n);
  void HideChoiceButtons();
  void SetArrows(bool interactable);
  void Click();
  int carCount() const;
  void LookAtViewpoint();

  bool stepping_ = false;  // a step has locked the arrows and not yet given them back
};

}  // namespace game

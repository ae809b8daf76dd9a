/*
 * Steps through the vehicles under one parent object and sells or selects the one on show.
 * carCounter, counted from 1, ties the parts together: it picks the child to show, its price and
 * its saved ownership key. An arrow click retargets the camera at once and starts a timed sequence
 * that locks the arrows, changes carCounter, swaps the visible vehicle and lets ShowButtonsFor
 * choose between select and purchase. A purchase saves coins and ownership first, then InitCars
 * redraws the stage from what was saved.
 */
#include "menus/car_selection_script.h"

#include <string>

#include "audio/sound_manager.h"
#include "game/camera_follow_player.h"
#include "game/game_constants.h"
#include "menus/main_menu_script.h"
#include "platform/ui.h"

namespace game {
namespace {

constexpr const char* kLog = "CarSelection";

void SetActive(const engine::Ref<engine::GameObject>& object, bool active) {
  if (auto* o = object.get()) o->SetActive(active);
}

void SetInteractable(const engine::Ref<engine::GameObject>& object, bool interactable) {
  auto* o = object.get();
  if (o == nullptr) return;
  if (auto* button = o->GetComponent<engine::Button>()) button->interactable = interactable;
}

void Connect(const engine::Ref<engine::GameObject>& object, std::function<void()> handler) {
  auto* o = object.get();
  auto* button = o != nullptr ? o->GetComponent<engine::Button>() : nullptr;
  if (button == nullptr) {
    engine::Log::Error(kLog, "a showroom button is missing");
    return;
  }
  button->AddListener(std::move(handler));
}

std::string OwnedKey(int n) {
  return "Unlocked_Car" + std::to_string(n);
}

}  // namespace

void CarSelectionScript::Start() {
  engine::Ref<CarSelectionScript> self(this);
  // Builds a click handler from a method. It looks the component up through the handle at each
  // click and does nothing if that comes back empty, so no raw pointer is kept in the button.
  auto on = [self](void (CarSelectionScript::*fn)()) {
    return [self, fn] {
      if (auto* s = self.get()) (s->*fn)();
    };
  };
  Connect(backButton, on(&CarSelectionScript::BackToMM));
  Connect(nextButton, on(&CarSelectionScript::NextCar));
  Connect(previousButton, on(&CarSelectionScript::PreviousCar));
  Connect(selectButton, on(&CarSelectionScript::SelectCar));
  Connect(purchaseButton, on(&CarSelectionScript::PurchaseCar));
  InitCars();
}

// Hiding the showroom stops a step where it stands, before it gives the arrows and the choice
// back; the vehicle on show is always carCounter, so coming back finishes the step for it.
void CarSelectionScript::OnEnable() {
  // A sequence that is still running gives the arrows back itself; unlocking here too would let a
  // second step start in the middle of it.
  if (!stepping_ || IsRunning("DelayNextCar") || IsRunning("DelayPrevCar")) return;
  stepping_ = false;
  SetArrows(true);
  ShowButtonsFor(carCounter);
}

// The purchase result belongs to this screen: it goes when the screen goes.
void CarSelectionScript::OnDisable() {
  ClosePurchasePannel();
}

int CarSelectionScript::carCount() const {
  auto* cars = allCars.get();
  return cars != nullptr ? cars->childCount() : 0;
}

void CarSelectionScript::Click() {
  SoundManager::PlayUISound(world(), buttonclicksound);
}

void CarSelectionScript::ShowButtonsFor(int n) {
  // A missing key reads as 0, so a vehicle that was not bought counts as locked.
  if (world().prefs().GetInt(OwnedKey(n), 0) >= 1) {
    SetActive(priceBar, false);
    SetActive(selectButton, true);
    SetActive(purchaseButton, false);
    return;
  }
  SetActive(purchaseButton, true);
  SetActive(selectButton, false);
  SetActive(priceBar, true);
  auto* bar = priceBar.get();
  auto* holder = bar != nullptr && bar->childCount() > 0 ? bar->GetChild(0) : nullptr;
  auto* label = holder != nullptr ? holder->GetComponentInChildren<engine::Text>(true) : nullptr;
  // Prices count from 0 and vehicles from 1: vehicle 3 reads carPrices[2], 1000 by default. An n
  // of 0 becomes a huge index, which the range check below turns away, and the label keeps its old
  // text.
  const auto index = static_cast<size_t>(n - 1);
  if (label != nullptr && index < carPrices.size())
    label->SetText(std::to_string(carPrices[index]));
}

void CarSelectionScript::HideChoiceButtons() {
  SetActive(selectButton, false);
  SetActive(purchaseButton, false);
  SetActive(priceBar, false);
}

void CarSelectionScript::SetArrows(bool interactable) {
  SetInteractable(nextButton, interactable);
  SetInteractable(previousButton, interactable);
}

void CarSelectionScript::InitCars() {
  // The first vehicle is marked as owned before any buttons are drawn, so a new player has one to
  // select.
  world().prefs().SetInt(OwnedKey(1), 1);
  auto* cars = allCars.get();
  if (cars == nullptr) return;
  for (auto* car : cars->children()) car->SetActive(false);
  if (auto* shown = cars->GetChild(carCounter - 1)) shown->SetActive(true);
  ShowButtonsFor(carCounter);
}

void CarSelectionScript::LookAtViewpoint() {
  // A negative i turns into a huge index here and fails the range check, so the camera keeps its
  // present target.
  const auto index = static_cast<size_t>(i);
  if (auto* camera = cam.get(); camera != nullptr && index < Cameraposition.size()) {
    camera->target = Cameraposition[index];
  }
}

void CarSelectionScript::NextCar() {
  Click();
  const int views = static_cast<int>(Cameraposition.size());
  // The viewpoint moves now, while carCounter waits for the sequence. The two wrap separately, by
  // viewpoints and by vehicles: with 5 viewpoints i goes 3, 4, 0. With none it stays at 0.
  if (i < views) {
    ++i;
    if (i == views) i = 0;
  }
  LookAtViewpoint();
  StartSequence("DelayNextCar", DelayNextCar());
}

void CarSelectionScript::PreviousCar() {
  Click();
  const int views = static_cast<int>(Cameraposition.size());
  if (i >= 0) {
    // Wraps backwards, from 0 to 4 with 5 viewpoints. With none it becomes -1, which
    // LookAtViewpoint ignores and a later NextCar brings back to 0.
    i = i == 0 ? views - 1 : i - 1;
  }
  LookAtViewpoint();
  StartSequence("DelayPrevCar", DelayPrevCar());
}

engine::Sequence CarSelectionScript::DelayNextCar() {
  // Set before the first wait, so that OnEnable can tell a step cut short by hiding the screen and
  // release the arrows.
  stepping_ = true;
  SetArrows(false);
  HideChoiceButtons();
  co_await engine::Wait(0.1);
  ++carCounter;
  // With 5 vehicles, 5 becomes 6 and then 1. The wrap comes before GetChild, which needs
  // carCounter - 1 to be a valid child.
  if (carCounter > carCount()) carCounter = 1;
  if (auto* cars = allCars.get()) {
    for (int k = 0; k < cars->childCount(); ++k) {
      auto* car = cars->GetChild(k);
      car->SetActive(false);
      const auto index = static_cast<size_t>(k);
      // Each vehicle goes back to its start pose while hidden, so the next one appears from there.
      // A vehicle without an entry in the list keeps the pose it has.
      if (auto* start = index < VanStartPoint.size() ? VanStartPoint[index].get() : nullptr) {
        car->transform().SetPosition(start->transform().position());
        car->transform().SetRotation(start->transform().rotation());
      }
    }
    if (auto* shown = cars->GetChild(carCounter - 1)) shown->SetActive(true);
  }
  co_await engine::Wait(0.05);
  stepping_ = false;
  SetArrows(true);
  ShowButtonsFor(carCounter);
}

engine::Sequence CarSelectionScript::DelayPrevCar() {
  stepping_ = true;
  SetArrows(false);
  HideChoiceButtons();
  co_await engine::Wait(0.05);
  --carCounter;
  if (carCounter <= 0) carCounter = carCount();
  if (auto* cars = allCars.get()) {
    for (auto* car : cars->children()) car->SetActive(false);
    if (auto* shown = cars->GetChild(carCounter - 1)) shown->SetActive(true);
  }
  // carCounter is final by now, so the choice buttons can return 0.8 seconds ahead of the arrows.
  ShowButtonsFor(carCounter);
  co_await engine::Wait(0.8);
  stepping_ = false;
  SetArrows(true);
}

void CarSelectionScript::PurchaseCar() {
  Click();
  auto& prefs = world().prefs();
  const int balance = prefs.GetInt("Total_Coins", GameConstants::_TotalCoins);
  const auto index = static_cast<size_t>(carCounter - 1);
  if (index >= carPrices.size()) {
    engine::Log::Error(kLog, "no price for vehicle " + std::to_string(carCounter));
    return;
  }
  const int price = carPrices[index];
  // A balance equal to the price is enough: 500 coins buy the 500 vehicle and leave 0.
  if (balance < price) {
    PurchaseFailed();
    return;
  }
  // Both values are saved before InitCars, which reads ownership back to swap the purchase button
  // for the select button.
  prefs.SetInt("Total_Coins", balance - price);
  prefs.SetInt(OwnedKey(carCounter), 1);
  PurchaseSuccessfull();
  if (auto* menu = MainMenuScript::_instance.get()) menu->InitializeCoins();
  InitCars();
}

void CarSelectionScript::PurchaseSuccessfull() {
  SetActive(purchasePannel, true);
  if (auto* panel = purchasePannel.get(); panel != nullptr && panel->childCount() >= 2) {
    panel->GetChild(0)->SetActive(true);
    panel->GetChild(1)->SetActive(false);
  }
}

void CarSelectionScript::PurchaseFailed() {
  SetActive(purchasePannel, true);
  if (auto* panel = purchasePannel.get(); panel != nullptr && panel->childCount() >= 2) {
    panel->GetChild(0)->SetActive(false);
    panel->GetChild(1)->SetActive(true);
  }
}

void CarSelectionScript::ClosePurchasePannel() {
  SetActive(purchasePannel, false);
}

void CarSelectionScript::SelectCar() {
  Click();
  world().prefs().SetInt("Selected_Car", carCounter);
  engine::Log::Info(kLog, "Selected Car is : " + std::to_string(carCounter));
  SetActive(_LSSobject, true);
  // Hiding this object also runs OnDisable, which closes a purchase result still on screen.
  gameObject().SetActive(false);
}

void CarSelectionScript::BackToMM() {
  if (auto* menu = MainMenuScript::_instance.get()) SetActive(menu->_MMobject, true);
  gameObject().SetActive(false);
}

}  // namespace game

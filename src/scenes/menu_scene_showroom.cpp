// The showroom of the main menu: its screen, and the stage behind the menu where the vehicles
// stand one at a time under a camera that glides between viewpoints around them.
#include <cmath>
#include <string>

#include "game/camera_follow_player.h"
#include "game/game_constants.h"
#include "menus/car_selection_script.h"
#include "menus/main_menu_script.h"
#include "menus/vehicle_specs.h"
#include "platform/render.h"
#include "platform/vehicle.h"
#include "scenes/menu_scene_parts.h"
#include "scenes/meshes_content.h"
#include "scenes/ui_builders.h"

namespace scenes {
namespace {

using engine::GameObject;
using engine::Quat;
using engine::Vec3;
using engine::World;
using game::CarSelectionScript;

constexpr float kVehicleHalfHeight = 0.75f;  // a vehicle's origin above the floor it stands on
constexpr int kViewpoints = 5;
constexpr float kViewRadius = 6.2f;
constexpr float kViewHeight = 2.0f;
const Vec3 kLookAt{0, 0.8f, 0};

// A pose at `from` whose forward (+z) looks at `to`.
Quat LookRotation(Vec3 from, Vec3 to) {
  const Vec3 d = glm::normalize(to - from);
  const Quat yaw = glm::angleAxis(std::atan2(d.x, d.z), Vec3(0, 1, 0));
  const Quat pitch = glm::angleAxis(std::asin(-d.y), Vec3(1, 0, 0));
  return yaw * pitch;
}

// A vehicle as it stands in the showroom: the look of the one the gameplay scene drives, with
// the same body parts, and nothing that drives.
GameObject& StageVehicle(World& w, GameObject& cars, int number) {
  auto& v = w.CreateObject("ShowroomCar" + std::to_string(number), &cars);
  auto& body = w.CreateObject("Body", &v);
  for (int k = 0; k < 13; ++k) w.CreateObject("Part" + std::to_string(k), &body);
  body.GetChild(4)->SetName("DriverSeated");
  body.GetChild(11)->SetName("PizzaBoxOnSeat");
  body.GetChild(12)->SetName("DriverOutside");
  body.GetChild(11)->SetActive(false);
  body.GetChild(12)->SetActive(false);
  DressVehicle(w, v, body, number, engine::VehicleTuning::Preset(number));
  return v;
}

// The card that tells the vehicles apart: name, then a labelled bar a row.
void BuildSpecsCard(World& w, GameObject& screen, CarSelectionScript& s) {
  constexpr float kRowHeight = 34;
  constexpr float kBarWidth = 120;
  auto& card = Panel(w, &screen, "VehicleSpecs", At(1, 1, 360, 214, -200, -127), palette::kHud);
  card.GetComponent<engine::Image>()->sprite = "card";
  auto& specs = card.AddComponent<game::VehicleSpecs>();
  specs.selection = &s;
  specs.barWidth = kBarWidth;
  auto& name = Label(w, &card, "VehicleName", At(0.5f, 0, 320, 40, 0, 28), "", 30);
  name.color = kMenuAccent;
  specs.nameLabel = &name;
  const char* rows[] = {"Top speed", "Acceleration", "Grip", "Price"};
  for (int row = 0; row < game::VehicleSpecs::kRows; ++row) {
    const float y = 66 + kRowHeight * static_cast<float>(row);
    const std::string key = std::to_string(row);
    auto& caption = Label(w, &card, "SpecName" + key, At(0, 0, 110, 30, 68, y), rows[row], 19);
    caption.alignment = engine::Text::Align::Left;
    caption.color = palette::kWhite;
    auto& track =
        Panel(w, &card, "SpecTrack" + key, At(0, 0, kBarWidth, 12, 198, y), {1, 1, 1, 0.18f});
    auto& fill = Panel(w, &track, "SpecFill" + key, At(0, 0.5f, kBarWidth, 12), kMenuAccent);
    auto* rect = fill.GetComponent<engine::RectTransform>();
    rect->pivot = {0, 0.5f};
    auto& value = Label(w, &card, "SpecValue" + key, At(1, 0, 92, 30, -58, y), "", 19);
    value.alignment = engine::Text::Align::Right;
    value.color = palette::kWhite;
    specs.bars.push_back({rect, &value});
  }
}

}  // namespace

CarSelectionScript& BuildShowroomScreen(World& w, GameObject& canvas, game::MainMenuScript& menu) {
  auto& screen = Panel(w, &canvas, "Showroom", Fill());
  screen.SetActive(false);
  auto& s = screen.AddComponent<CarSelectionScript>();
  s.buttonclicksound = w.clips().Load("sounds/click.ogg");
  s._MMobject = menu._MMobject;
  s._LSSobject = menu._LSSobject;
  Label(w, &screen, "Title", At(0.5f, 0.16f, 700, 70), "Garage", 54);

  auto& next = MakeButton(w, &screen, "NextButton", At(1, 0.5f, 100, 140, -90, 0), "");
  next.gameObject().GetComponent<engine::Image>()->sprite = "arrow-right";
  auto& previous = MakeButton(w, &screen, "PreviousButton", At(0, 0.5f, 100, 140, 90, 0), "");
  previous.gameObject().GetComponent<engine::Image>()->sprite = "arrow-left";
  s.nextButton = &next.gameObject();
  s.previousButton = &previous.gameObject();

  auto& price = Panel(w, &screen, "PriceBar", At(0.5f, 0.74f, 260, 70), {0, 0, 0, 0.6f});
  price.GetComponent<engine::Image>()->sprite = "round";
  auto& priceText = Label(w, &price, "PriceText", At(0.6f, 0.5f, 180, 60), "0", 38);
  priceText.color = kMenuAccent;
  auto& icon = Panel(w, &price, "CoinIcon", At(0.15f, 0.5f, 48, 48), kMenuAccent);
  icon.GetComponent<engine::Image>()->sprite = "coin";
  s.priceBar = &price;
  s.selectButton =
      &MakeButton(w, &screen, "SelectButton", At(0.5f, 0.88f, 300, 90), "Select").gameObject();
  auto& buy = MakeButton(w, &screen, "PurchaseButton", At(0.5f, 0.88f, 300, 90), "Buy");
  buy.gameObject().GetComponent<engine::Image>()->color = {0.3f, 0.75f, 0.35f, 1};
  s.purchaseButton = &buy.gameObject();
  BuildSpecsCard(w, screen, s);
  s.backButton =
      &MakeButton(w, &screen, "ShowroomBack", At(0, 1, 160, 70, 110, -60), "Menu").gameObject();

  // A root of its own, made after the canvas: it is drawn, and takes clicks, above every
  // screen and the header. The showroom closes it when it goes.
  auto& result = Panel(w, nullptr, "PurchasePanel", Fill(), {0, 0, 0, 0.65f});
  result.SetActive(false);
  // Either message is a card with room at its foot for the OK button, which both share.
  auto message = [&](const char* name, const char* text) {
    auto& card = Panel(w, &result, name, At(0.5f, 0.47f, 620, 280), kMenuCard);
    card.GetComponent<engine::Image>()->sprite = "card";
    Label(w, &card, "Message", At(0.5f, 0.36f, 560, 120), text, 38);
  };
  message("PurchaseSuccess", "Purchased! It is yours now.");
  message("PurchaseFailure", "Not enough coins.");
  // Takes every click that misses the panel's own button, so nothing behind it reacts.
  Panel(w, &result, "PurchaseBlocker", Fill()).AddComponent<engine::Button>();
  OnClick<CarSelectionScript>(
      MakeButton(w, &result, "PurchaseClose", At(0.5f, 0.59f, 220, 70), "OK"), s,
      [](CarSelectionScript& c) { c.ClosePurchasePannel(); });
  s.purchasePannel = &result;
  return s;
}

void BuildShowroomStage(World& w, CarSelectionScript& s) {
  MakeEnvironment(w);
  auto& floor = w.CreateObject("Stage");
  AddMesh(floor, engine::MeshShape::Plane, Vec3(200, 1, 200), Vec3(0), {0.2f, 0.22f, 0.26f, 1});
  AddMesh(floor, engine::MeshShape::Cylinder, Vec3(9, 0.12f, 9), Vec3(0, 0.06f, 0),
          {0.55f, 0.57f, 0.62f, 1});
  AddUnlitMesh(floor, engine::MeshShape::Cylinder, Vec3(9.3f, 0.06f, 9.3f), Vec3(0, 0.03f, 0),
               kMenuAccent);

  auto& starts = w.CreateObject("VanStartPoints");
  auto& cars = w.CreateObject("AllCars");
  s.allCars = &cars;
  for (int n = 1; n <= game::GameConstants::kVehicleCount; ++n) {
    auto& start = w.CreateObject("VanStartPoint" + std::to_string(n), &starts);
    start.transform().localPosition = Vec3(0, 0.12f + kVehicleHalfHeight, 0);
    start.transform().localRotation = glm::angleAxis(glm::radians(-35.0f), Vec3(0, 1, 0));
    s.VanStartPoint.emplace_back(&start);
    auto& car = StageVehicle(w, cars, n);
    car.transform().localPosition = start.transform().localPosition;
    car.transform().localRotation = start.transform().localRotation;
    car.SetActive(n == 1);
  }

  auto& views = w.CreateObject("CameraPositions");
  for (int k = 0; k < kViewpoints; ++k) {
    const float a = glm::radians(200.0f + 40.0f * static_cast<float>(k));
    const Vec3 at(kViewRadius * std::sin(a), kViewHeight, kViewRadius * std::cos(a));
    auto& view = w.CreateObject("CameraPosition" + std::to_string(k), &views);
    view.transform().localPosition = at;
    view.transform().localRotation = LookRotation(at, kLookAt);
    s.Cameraposition.emplace_back(&view);
  }

  auto& camera = w.CreateObject("MainCamera");
  camera.SetTag("MainCamera");
  camera.AddComponent<engine::Camera>().background = {0.1f, 0.12f, 0.18f, 1};
  auto& follow = camera.AddComponent<game::CameraFollowPlayer>();
  follow.target = s.Cameraposition.front();
  camera.transform().localPosition = s.Cameraposition.front()->transform().localPosition;
  camera.transform().localRotation = s.Cameraposition.front()->transform().localRotation;
  s.cam = &follow;
}

}  // namespace scenes

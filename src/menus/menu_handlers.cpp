/*
 * Fills a registry that lets buttons and input scripts call menu methods by class and method name.
 * RegisterMenuHandlers is the single way in: it runs one helper for each of the three large
 * classes and binds the smaller ones itself. BindSwitch covers the methods whose parameter is an
 * object pointer. The entries hold names and method pointers rather than components, so
 * registering needs no menu scene to be loaded.
 */
#include "menus/menu_handlers.h"

#include "menus/car_selection_script.h"
#include "menus/example.h"
#include "menus/level_selection_handler.h"
#include "menus/main_menu_script.h"
#include "menus/privacy_policy.h"
#include "menus/scene_switch.h"
#include "menus/store_handler.h"
#include "menus/watch_video_store.h"

namespace game {
namespace {

// The switches take the pressed button's object, which they do not use.
template <void (MainMenuScript::*Fn)(engine::GameObject*)>
void BindSwitch(engine::HandlerRegistry& handlers, const char* method) {
  // The key is the class name, a dot and the method name, for example "MainMenuScript.SoundOff".
  handlers.Add(std::string("MainMenuScript.") + method,
               [](engine::World& world, std::optional<int>) {
                 // The menu is looked up on every call, because a component found at registration
                 // could be gone by the time a button is pressed. The optional number is ignored.
                 auto* menu = world.FindObjectOfType<MainMenuScript>();
                 // False tells the caller that no menu was there to take the call.
                 if (menu == nullptr) return false;
                 (menu->*Fn)(nullptr);
                 return true;
               });
}

// The strings are what callers refer to, and the compiler checks only the method pointers.
// Renaming a method therefore leaves its string valid, while changing the string cuts off every
// button or script that uses the old one.
void RegisterMainMenu(engine::HandlerRegistry& h) {
  using M = MainMenuScript;
  const char* t = "MainMenuScript";
  h.Bind<M>(t, "ButtonClickSound", &M::ButtonClickSound);
  h.Bind<M>(t, "InitializeCoins", &M::InitializeCoins);
  h.Bind<M>(t, "GraphicSettingButton", &M::GraphicSettingButton);
  // These four go through BindSwitch because they expect a GameObject pointer; the other methods
  // here take nothing, an int or a bool.
  BindSwitch<&M::SoundOff>(h, "SoundOff");
  BindSwitch<&M::SoundOn>(h, "SoundOn");
  BindSwitch<&M::MusicOff>(h, "MusicOff");
  BindSwitch<&M::MusicOn>(h, "MusicOn");
  h.Bind<M>(t, "Settings", &M::Settings);
  h.Bind<M>(t, "CloseSettings", &M::CloseSettings);
  h.Bind<M>(t, "CarSelection", &M::CarSelection);
  h.Bind<M>(t, "PlayLevelSelection", &M::PlayLevelSelection);
  h.Bind<M>(t, "OpenStore", &M::OpenStore);
  h.Bind<M>(t, "WatchVideoStore", &M::WatchVideoStore);
  h.Bind<M>(t, "BacktoMM", &M::BacktoMM);
  h.Bind<M>(t, "OnExit", &M::OnExit);
  h.Bind<M>(t, "RateUs", &M::RateUs);
  h.Bind<M>(t, "MoreApps", &M::MoreApps);
  h.Bind<M>(t, "btn_MoreGameClick", &M::btn_MoreGameClick);
  h.Bind<M>(t, "PrivacyPolicy", &M::PrivacyPolicy);
  h.Bind<M>(t, "PlayLevel", &M::PlayLevel);
}

// DrivingTestPlayLevel and MissionsPlayLevel need a level number from the caller; the other
// entries take no argument.
void RegisterLevelSelection(engine::HandlerRegistry& h) {
  using L = LevelSelectionHandler;
  const char* t = "LevelSelectionHandler";
  h.Bind<L>(t, "Init_Modes", &L::Init_Modes);
  h.Bind<L>(t, "UnlockMissionMode", &L::UnlockMissionMode);
  h.Bind<L>(t, "UnlockCareerMode", &L::UnlockCareerMode);
  h.Bind<L>(t, "UnlockDrivingtestMode", &L::UnlockDrivingtestMode);
  h.Bind<L>(t, "FreeModeClicked", &L::FreeModeClicked);
  h.Bind<L>(t, "CareerModeClicked", &L::CareerModeClicked);
  h.Bind<L>(t, "DrivingLicenseModeClicked", &L::DrivingLicenseModeClicked);
  h.Bind<L>(t, "MissionModeClicked", &L::MissionModeClicked);
  h.Bind<L>(t, "DrivingTestPlayLevel", &L::DrivingTestPlayLevel);
  h.Bind<L>(t, "MissionsPlayLevel", &L::MissionsPlayLevel);
  h.Bind<L>(t, "Init_DrivingTestLevels", &L::Init_DrivingTestLevels);
  h.Bind<L>(t, "Init_MissionLevels", &L::Init_MissionLevels);
  h.Bind<L>(t, "MissionMoveRight", &L::MissionMoveRight);
  h.Bind<L>(t, "MissionMoveLeft", &L::MissionMoveLeft);
}

void RegisterShowroom(engine::HandlerRegistry& h) {
  using C = CarSelectionScript;
  const char* t = "CarSelectionScript";
  h.Bind<C>(t, "InitCars", &C::InitCars);
  h.Bind<C>(t, "NextCar", &C::NextCar);
  h.Bind<C>(t, "PreviousCar", &C::PreviousCar);
  h.Bind<C>(t, "PurchaseCar", &C::PurchaseCar);
  h.Bind<C>(t, "ClosePurchasePannel", &C::ClosePurchasePannel);
  h.Bind<C>(t, "SelectCar", &C::SelectCar);
  // Spelled with a capital T, unlike BacktoMM of the main menu, so the two names must be copied
  // exactly.
  h.Bind<C>(t, "BackToMM", &C::BackToMM);
}

}  // namespace

void RegisterMenuHandlers(engine::HandlerRegistry& handlers) {
  RegisterMainMenu(handlers);
  RegisterLevelSelection(handlers);
  RegisterShowroom(handlers);
  // StoreHandler::Start also attaches these two moves to its own arrow buttons as listeners; the
  // names give other callers the same moves.
  handlers.Bind<StoreHandler>("StoreHandler", "MoveLeft", &StoreHandler::MoveLeft);
  handlers.Bind<StoreHandler>("StoreHandler", "MoveRight", &StoreHandler::MoveRight);
  using V = WatchVideoStore;
  handlers.Bind<V>("WatchVideoStore", "Init_WatchVideos", &V::Init_WatchVideos);
  handlers.Bind<V>("WatchVideoStore", "WatchVideoAd", &V::WatchVideoAd);
  handlers.Bind<V>("WatchVideoStore", "ShowRewardedAd", &V::ShowRewardedAd);
  handlers.Bind<V>("WatchVideoStore", "WatchVideoCompleted", &V::WatchVideoCompleted);
  handlers.Bind<PrivacyPolicy>("PrivacyPolicy", "PrivacyPolicyAccepted",
                               &PrivacyPolicy::PrivacyPolicyAccepted);
  // SceneSwitch runs this same method from its timer, so a call by name goes to the main menu
  // without the wait.
  handlers.Bind<SceneSwitch>("SceneSwitch", "Switch", &SceneSwitch::Switch);
  handlers.Bind<Example>("Example", "Loadlevel", &Example::Loadlevel);
  handlers.Bind<Example>("Example", "Loadlevel2", &Example::Loadlevel2);
}

}  // namespace game

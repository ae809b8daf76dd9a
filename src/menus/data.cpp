#include "menus/data.h"

#include "menus/main_menu_script.h"
#include "menus/watch_video_store.h"

namespace game {

void Data::RewardedAdWatched(engine::World& world) {
  engine::Log::Info("Data", "Reward Received");
  if (auto* store = WatchVideoStore::_instance.get()) {
    store->WatchVideoCompleted();
    return;
  }
  // No store in this scene: the saved progress takes the credit, and the menu's balance, if a
  // menu is up, shows it at once.
  WatchVideoStore::CreditFinishedVideo(world.prefs());
  if (auto* menu = MainMenuScript::_instance.get()) menu->InitializeCoins();
}

}  // namespace game

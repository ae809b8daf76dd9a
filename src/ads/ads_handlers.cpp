/*
 * Binds the test screens' buttons, each named by a class string and a method string, to the member
 * functions that handle them. The strings stand apart from the C++ names, so renaming a method
 * does not change what callers must ask for.
 */
#include "ads/ads_handlers.h"

#include "ads/ads_test.h"
#include "ads/game_play_test.h"

namespace game {

void RegisterAdsHandlers(engine::HandlerRegistry& h) {
  h.Bind<AdsTest>("AdsTest", "BtnMainMenu", &AdsTest::BtnMainMenu);
  h.Bind<AdsTest>("AdsTest", "BtnSelection", &AdsTest::BtnSelection);
  h.Bind<AdsTest>("AdsTest", "BtnGamePlay", &AdsTest::BtnGamePlay);
  using G = GamePlayTest;
  h.Bind<G>("GamePlayTest", "btnPause", &G::btnPause);
  h.Bind<G>("GamePlayTest", "btnGameOver", &G::btnGameOver);
  h.Bind<G>("GamePlayTest", "btnGameSuccess", &G::btnGameSuccess);
  h.Bind<G>("GamePlayTest", "btnBack", &G::btnBack);
  h.Bind<G>("GamePlayTest", "btnBackMainMenu", &G::btnBackMainMenu);
}

}  // namespace game

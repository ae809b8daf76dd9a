// The first scene of the game: the consent panel on the first launch, then the way to the menu.
#include <string>

#include "game/game_constants.h"
#include "menus/policy_panel.h"
#include "menus/privacy_policy.h"
#include "menus/scene_switch.h"
#include "scenes/ads_scenes.h"
#include "scenes/menu_scene_parts.h"
#include "scenes/scenes.h"
#include "scenes/ui_builders.h"

namespace scenes {

// Builds the whole reader under one root, hands the PolicyPanel component its labels, arrows and
// thumb, and returns it switched off. The component sits on the root, so the blocker and the card
// come and go together.
game::PolicyPanel& BuildPolicyPanel(engine::World& world, engine::GameObject& canvas) {
  // The text window is 12 * 34 = 408 high, from 92 to 500 in a card of 660, which leaves the space
  // below for the Close button. The arrows and the track are placed from the same constants, so
  // they follow a change here.
  constexpr int kLines = 12;
  constexpr float kLineHeight = 34;
  constexpr float kTop = 92;  // below the title, in the card

  auto& root = Panel(world, &canvas, "PolicyPanel", Fill());
  auto& panel = root.AddComponent<game::PolicyPanel>();
  // A button with nothing to do takes the clicks that would reach the screen beneath.
  auto& blocker = Panel(world, &root, "PolicyBlocker", Fill(), {0, 0, 0, 0.72f});
  blocker.GetComponent<engine::Image>()->sprite = "rect";
  blocker.AddComponent<engine::Button>();

  // Opaque: the screen beneath must not show through the text.
  auto& card = Panel(world, &root, "PolicyCard", At(0.5f, 0.5f, 1040, 660),
                     {kMenuCard.r, kMenuCard.g, kMenuCard.b, 1});
  card.GetComponent<engine::Image>()->sprite = "card";
  auto& title =
      Label(world, &card, "PolicyTitle", At(0.5f, 0, 900, 60, 0, 50), "Privacy Policy", 40);
  title.color = kMenuAccent;
  for (int i = 0; i < kLines; ++i) {
    // The half line puts each label's centre in the middle of its row: 109 for the first and 483
    // for the last. A width of 880 about 480 ends at 920, short of the arrows, which begin at 942.
    auto& line = Label(world, &card, "PolicyLine" + std::to_string(i),
                       {{0, 0},
                        {0, 0},
                        {480, kTop + kLineHeight * (static_cast<float>(i) + 0.5f)},
                        {880, kLineHeight}},
                       "", 24);
    line.alignment = engine::Text::Align::Left;
    // The labels start empty and are stored from top to bottom, so an index in this list is a row
    // in the window.
    panel.lineLabels.emplace_back(&line);
  }
  panel.headingColor = kMenuAccent;
  panel.columns = 68;

  auto& up = MakeButton(world, &card, "PolicyUp", At(1, 0, 76, 76, -60, kTop + 44), "",
                        ButtonStyle::Secondary);
  Icon(world, &up.gameObject(), "Arrow", At(0.5f, 0.46f, 34, 34), "arrow-up");
  auto& down = MakeButton(world, &card, "PolicyDown",
                          At(1, 0, 76, 76, -60, kTop + kLineHeight * kLines - 44), "",
                          ButtonStyle::Secondary);
  Icon(world, &down.gameObject(), "Arrow", At(0.5f, 0.46f, 34, 34), "arrow-down");
  // Between the arrows, how far down the text the window is.
  constexpr float kTrackTop = kTop + 44 + 50;
  // 44 is the arrow's centre from the window's edge and 50 takes in its half height of 38 plus a
  // gap of 12. The track therefore runs from 186 to 406.
  constexpr float kTrackBottom = kTop + kLineHeight * kLines - 44 - 50;
  auto& track = Panel(world, &card, "PolicyTrack",
                      At(1, 0, 12, kTrackBottom - kTrackTop, -60, (kTrackTop + kTrackBottom) / 2),
                      {1, 1, 1, 0.12f});
  track.GetComponent<engine::Image>()->sprite = "round";
  // Starts out covering the whole track; the panel gets its rectangle below.
  auto& thumb = Panel(world, &track, "PolicyThumb", Fill(), kMenuAccent);
  thumb.GetComponent<engine::Image>()->sprite = "round";
  panel.thumb = thumb.GetComponent<engine::RectTransform>();
  panel.upButton = &up;
  panel.downButton = &down;
  auto& close = MakeButton(world, &card, "PolicyClose", At(0.5f, 1, 240, 70, 0, -56), "Close");
  OnClick<game::PolicyPanel>(up, panel, [](game::PolicyPanel& p) { p.ScrollUp(); });
  OnClick<game::PolicyPanel>(down, panel, [](game::PolicyPanel& p) { p.ScrollDown(); });
  OnClick<game::PolicyPanel>(close, panel, [](game::PolicyPanel& p) { p.Close(); });
  panel.clickSound = world.clips().Load("sounds/click.ogg");
  // Hidden last, blocker included, so the buttons beneath can be clicked until the policy is
  // opened.
  root.SetActive(false);
  return panel;
}

// The PrivacyPolicy component drives this scene: the two buttons call it, and it is given the
// consent panel, the policy reader and the switch object to work with.
void BuildConsent(engine::World& world) {
  auto& manager = world.CreateObject("PrivacyPolicyManager");
  auto& policy = manager.AddComponent<game::PrivacyPolicy>();

  auto& canvas = Panel(world, nullptr, "Canvas", Fill(), {0.05f, 0.07f, 0.12f, 1});
  auto& title = Label(world, &canvas, "Title", At(0.5f, 0.22f, 900, 110), "Curbside", 96);
  title.color = kMenuAccent;

  auto& switchScene = Panel(world, &canvas, "SwitchScene", Fill());
  // Switched off before its components are added, so neither the wait for the menu nor the start
  // listener runs until consent turns the object on.
  switchScene.SetActive(false);
  switchScene.AddComponent<game::SceneSwitch>().time = kConsentToMenuSeconds;
  // The way to the menu opens once the policy is accepted, and so do the adverts.
  switchScene.AddComponent<engine::StartEvent>().AddListener(
      [ads = engine::Ref<engine::GameObject>(&BuildAdsManager(world))] {
        // The adverts object is built along with the scene, when the listener is made, and is only
        // switched on here. The reference is checked because the object may be gone by the time
        // this runs.
        if (auto* adsManager = ads.get()) adsManager->SetActive(true);
      });
  Label(world, &switchScene, "Starting", At(0.5f, 0.6f, 600, 60), "Starting...", 36);
  policy.switchScene = &switchScene;

  auto& panel = Panel(world, &canvas, "PrivacyPolicyPanel", At(0.5f, 0.6f, 860, 400), kMenuCard);
  panel.GetComponent<engine::Image>()->sprite = "card";
  Label(world, &panel, "Heading", At(0.5f, 0.14f, 780, 60), "Your privacy", 44);
  Label(world, &panel, "Message", At(0.5f, 0.42f, 780, 140),
        "We keep your progress on this device and show ads from our partners. Please read and "
        "accept our privacy policy to play.",
        28);
  auto& link = MakeButton(world, &panel, "PolicyLink", At(0.28f, 0.82f, 300, 70), "Read Policy",
                          ButtonStyle::Secondary);
  OnClick<game::PrivacyPolicy>(link, policy, [](game::PrivacyPolicy& p) {
    p.PrivacyPolicylink(game::GameConstants::_ConsentPolicyLink);
  });
  auto& accept = MakeButton(world, &panel, "AcceptButton", At(0.72f, 0.82f, 300, 70), "Accept");
  OnClick<game::PrivacyPolicy>(accept, policy,
                               [](game::PrivacyPolicy& p) { p.PrivacyPolicyAccepted(); });
  policy.ppPanel = &panel;
  // The reader goes on the canvas beside the consent panel, not inside it, so either can be hidden
  // without taking the other along.
  policy.policyPanel = &BuildPolicyPanel(world, canvas);
}

}  // namespace scenes

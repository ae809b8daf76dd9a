/*
 * Builds interface objects out of engine components: a builder creates the object under its
 * parent, lays it out from a Place, then adds what it needs to be seen or pressed. Label, Icon and
 * MakeButton return the component they added, not the object, so a caller can go on setting it. A
 * button joins the look of its style, an image, a button component and a child made through Label.
 */
#include "scenes/ui_builders.h"

#include <algorithm>
#include <cmath>

namespace scenes {
namespace {

void Lay(engine::GameObject& object, const Place& place) {
  auto& rect = object.AddComponent<engine::RectTransform>();
  rect.anchorMin = place.anchorMin;
  rect.anchorMax = place.anchorMax;
  rect.anchoredPosition = place.position;
  // With equal anchors this is the size itself; with stretched anchors it is added to the parent's
  // span, which is why Inset passes negative values.
  rect.sizeDelta = place.size;
}

struct Look {
  engine::Color face;
  const char* sprite;
  engine::Color caption;
};

Look LookOf(ButtonStyle style) {
  using namespace palette;
  switch (style) {
    case ButtonStyle::Primary:
      return {kAmber, "button", {0.25f, 0.14f, 0.02f, 1}};
    case ButtonStyle::Secondary:
      return {kBlue, "button", kWhite};
    case ButtonStyle::Positive:
      return {kGreen, "button", kWhite};
    case ButtonStyle::Danger:
      return {kRed, "button", kWhite};
    case ButtonStyle::Hud:
      return {kHud, "disc", kWhite};
    case ButtonStyle::Control:
      return {{1, 1, 1, 0.22f}, "disc", kWhite};
  }
  return {kAmber, "button", kInk};
}

}  // namespace

engine::GameObject& Panel(engine::World& world, engine::GameObject* parent, std::string name,
                          const Place& place, engine::Color color) {
  auto& object = world.CreateObject(std::move(name), parent);
  Lay(object, place);
  // With the default colour, whose alpha is 0, the panel gets no Image and just places its
  // children.
  if (color.a > 0) object.AddComponent<engine::Image>().color = color;
  return object;
}

engine::Text& Label(engine::World& world, engine::GameObject* parent, std::string name,
                    const Place& place, std::string text, int fontSize) {
  auto& object = world.CreateObject(std::move(name), parent);
  Lay(object, place);
  auto& label = object.AddComponent<engine::Text>();
  label.SetText(std::move(text));
  label.fontSize = fontSize;
  return label;
}

engine::Image& Icon(engine::World& world, engine::GameObject* parent, std::string name,
                    const Place& place, std::string sprite, engine::Color color) {
  auto& object = world.CreateObject(std::move(name), parent);
  Lay(object, place);
  auto& image = object.AddComponent<engine::Image>();
  image.sprite = std::move(sprite);
  image.color = color;
  return image;
}

engine::Button& MakeButton(engine::World& world, engine::GameObject* parent, std::string name,
                           const Place& place, std::string caption, ButtonStyle style) {
  const Look look = LookOf(style);
  auto& object = world.CreateObject(std::move(name), parent);
  Lay(object, place);
  auto& face = object.AddComponent<engine::Image>();
  face.color = look.face;
  face.sprite = look.sprite;
  auto& button = object.AddComponent<engine::Button>();
  // The raised face's lip takes the bottom; the caption sits on the face above it.
  const bool raised = std::string(look.sprite) == "button";
  // A raised button 100 high has a lip of 8, so its caption is centred 4 above the middle.
  const float lip = raised ? place.size.y * 0.08f : 0;
  // A height of 64 gives 27 and 120 is cut from 50 to 40. This needs a fixed height: Fill's size
  // of 0 gives 18 however tall the parent is.
  const int size = std::clamp(static_cast<int>(std::lround(place.size.y * 0.42f)), 18, 40);
  auto& label = Label(world, &object, "Caption", Inset(8, 0, 8, lip), std::move(caption), size);
  label.color = look.caption;
  return button;
}

}  // namespace scenes

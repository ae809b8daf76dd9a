#include "scenes/ui_builders.h"

namespace scenes {
namespace {

void Lay(engine::GameObject& object, const Place& place) {
  auto& rect = object.AddComponent<engine::RectTransform>();
  rect.anchorMin = place.anchorMin;
  rect.anchorMax = place.anchorMax;
  rect.anchoredPosition = place.position;
  rect.sizeDelta = place.size;
}

}  // namespace

engine::GameObject& Panel(engine::World& world, engine::GameObject* parent, std::string name,
                          const Place& place, engine::Color color) {
  auto& object = world.CreateObject(std::move(name), parent);
  Lay(object, place);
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

engine::Button& MakeButton(engine::World& world, engine::GameObject* parent, std::string name,
                           const Place& place, std::string caption) {
  auto& object = world.CreateObject(std::move(name), parent);
  Lay(object, place);
  object.AddComponent<engine::Image>().color = {0.95f, 0.75f, 0.1f, 1};
  auto& button = object.AddComponent<engine::Button>();
  Label(world, &object, "Caption", Fill(), std::move(caption), 30);
  return button;
}

}  // namespace scenes

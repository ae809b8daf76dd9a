#pragma once
// The sprites an Image may name, drawn with Dear ImGui draw-list primitives in window pixels.
#include <imgui.h>

#include <string_view>

namespace engine::gl {

// Which corners of a rectangle may be rounded: a corner on the window's edge stays square.
enum Corner : unsigned {
  kTopLeft = 1,
  kTopRight = 2,
  kBottomRight = 4,
  kBottomLeft = 8,
  kAllCorners = 15,
};

// Where a shape goes: the centre and size of its rect in window pixels, turned clockwise by
// `rotation` radians about the centre.
struct ShapeBox {
  ImVec2 center{0, 0};
  ImVec2 size{0, 0};
  float rotation = 0;
};

struct SpriteStyle {
  ImVec4 color{1, 1, 1, 1};
  float fill = 1;                  // fillAmount: rectangle shapes are cut from the left
  float unit = 1;                  // window pixels per canvas unit: radii and rims follow it
  unsigned corners = kAllCorners;  // rounded corners of the plain rounded rectangle
};

void DrawSprite(ImDrawList& list, const ShapeBox& box, std::string_view sprite,
                const SpriteStyle& style);

}  // namespace engine::gl

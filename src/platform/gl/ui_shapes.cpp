/*
 * Draws named shapes and icons as filled polygons and strokes in an ImGui draw list. DrawSprite
 * picks a shape function by name and gives it a Pen and a Frame, both centred on the box with y
 * pointing down. The shape function adds points to the Pen's path, then calls a fill or a stroke,
 * which turns the points into window pixels, emits them and empties the path for the next piece.
 * Pieces are layered in call order, so backs and shadows come before faces and highlights.
 */
#include "platform/gl/ui_shapes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace engine::gl {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kCornerRadius = 12;  // canvas units, the plain rounded rectangle's
// In canvas units as well; Card multiplies it by SpriteStyle::unit to get pixels.
constexpr float kCardRadius = 22;

// Channels outside 0 to 1 are clamped, so a colour brightened to 1.18 draws as full 255.
ImU32 U32(const ImVec4& c) {
  return ImGui::ColorConvertFloat4ToU32({std::clamp(c.x, 0.0f, 1.0f), std::clamp(c.y, 0.0f, 1.0f),
                                         std::clamp(c.z, 0.0f, 1.0f), std::clamp(c.w, 0.0f, 1.0f)});
}

ImVec4 Shade(const ImVec4& c, float k) {
  return {c.x * k, c.y * k, c.z * k, c.w};
}

// Moves each channel the fraction t of its way to white and keeps alpha: 0.5 with t = 0.6 becomes
// 0.8.
ImVec4 Lighten(const ImVec4& c, float t) {
  return {c.x + (1 - c.x) * t, c.y + (1 - c.y) * t, c.z + (1 - c.z) * t, c.w};
}

ImVec4 Alpha(ImVec4 c, float a) {
  c.w = a;
  return c;
}

// Draws outlines given in the shape's own pixels, centred on its box, turned with it.
class Pen {
 public:
  Pen(ImDrawList& list, const ShapeBox& box)
      : list_(list), box_(box), cos_(std::cos(box.rotation)), sin_(std::sin(box.rotation)) {}

  // The path must be convex, as ImGui's fill assumes; Star and Bolt therefore split their outlines
  // into convex pieces. The path is emptied even when there was nothing to draw, so leftovers
  // never join the next piece.
  void Fill(const ImVec4& color) {
    if (Transform())
      list_.AddConvexPolyFilled(out_.data(), static_cast<int>(out_.size()), U32(color));
    path_.clear();
  }
  // Fills without the anti-aliased fringe, so pieces of one shape meet without seams; Rim
  // then smooths the whole outline.
  void FillFlat(const ImVec4& color) {
    // The flags belong to the whole draw list, so they are put back for whatever is drawn next.
    const ImDrawListFlags flags = list_.Flags;
    list_.Flags &= ~ImDrawListFlags_AntiAliasedFill;
    Fill(color);
    list_.Flags = flags;
  }
  void Rim(const ImVec4& color) { Stroke(color, 1.0f, true); }
  // Closed joins the last point to the first; open strokes serve for check marks, clock hands and
  // the like. The line is centred on the path, half its thickness to each side.
  void Stroke(const ImVec4& color, float thickness, bool closed) {
    if (Transform()) {
      list_.AddPolyline(out_.data(), static_cast<int>(out_.size()), U32(color),
                        closed ? ImDrawFlags_Closed : ImDrawFlags_None, thickness);
    }
    path_.clear();
  }

  // Repeated points would give the outline a spike where they meet.
  // Maps the path's points from a frame with axes (ux, uy) and (vx, vy) placed at (ox, oy).
  void Turn(float ox, float oy, float ux, float uy, float vx, float vy) {
    // Works on the points gathered so far, so it goes between building a path and filling it. With
    // axes of unit length at right angles it keeps sizes and shapes.
    for (ImVec2& p : path_) p = {ox + p.x * ux + p.y * vx, oy + p.x * uy + p.y * vy};
  }
  void Point(float x, float y) {
    // Compares with the previous point alone; a last point that meets the first is dealt with in
    // Transform.
    if (!path_.empty() && std::abs(path_.back().x - x) < 0.01f &&
        std::abs(path_.back().y - y) < 0.01f) {
      return;
    }
    path_.push_back({x, y});
  }

  // Adds the outline clockwise from the top left corner. Corners whose bit is not in the mask stay
  // square.
  void RoundRect(float x0, float y0, float x1, float y1, float r, unsigned corners) {
    // An empty or inverted rectangle adds no points, so the fill after it draws nothing. Callers
    // rely on this when a small fill amount leaves no width.
    if (!(x1 > x0 && y1 > y0)) return;
    // At most half the shorter side, so opposite arcs cannot overlap: a radius of 20 on a slice 10
    // wide becomes 5.
    r = std::clamp(r, 0.0f, std::min(x1 - x0, y1 - y0) * 0.5f);
    const std::array<ImVec2, 4> centres = {ImVec2{x0 + r, y0 + r}, ImVec2{x1 - r, y0 + r},
                                           ImVec2{x1 - r, y1 - r}, ImVec2{x0 + r, y1 - r}};
    const std::array<ImVec2, 4> sharp = {ImVec2{x0, y0}, ImVec2{x1, y0}, ImVec2{x1, y1},
                                         ImVec2{x0, y1}};
    const std::array<unsigned, 4> bits = {kTopLeft, kTopRight, kBottomRight, kBottomLeft};
    // Larger corners get more segments: radius 12 gives 6, radius 22 gives 9, and from 29 pixels
    // on it stays at 12.
    const int steps = std::clamp(static_cast<int>(r * 0.35f) + 2, 2, 12);
    for (size_t i = 0; i < 4; ++i) {
      if (r < 0.5f || (corners & bits[i]) == 0) {
        Point(sharp[i].x, sharp[i].y);
        continue;
      }
      // Corner 0 starts at pi, its leftmost point, and sweeps a quarter turn to its top; each
      // later corner starts where the one before stopped turning, so straight edges join the arcs.
      const float start = kPi * (1.0f + 0.5f * static_cast<float>(i));  // clockwise on screen
      for (int k = 0; k <= steps; ++k) {
        const float a = start + 0.5f * kPi * static_cast<float>(k) / static_cast<float>(steps);
        Point(centres[i].x + std::cos(a) * r, centres[i].y + std::sin(a) * r);
      }
    }
  }

  void Ellipse(float cx, float cy, float rx, float ry) {
    // A radius of 40 pixels gives 32 segments; small ellipses keep at least 12 and large ones stop
    // at 64.
    const int steps = std::clamp(static_cast<int>(std::max(rx, ry) * 0.5f) + 12, 12, 64);
    // Stops before the full circle, since the closing edge back to the first point is implied.
    for (int k = 0; k < steps; ++k) {
      const float a = 2 * kPi * static_cast<float>(k) / static_cast<float>(steps);
      Point(cx + std::cos(a) * rx, cy + std::sin(a) * ry);
    }
  }

 private:
  // Into window pixels, clockwise on screen as the anti-aliased fill wants.
  bool Transform() {
    // A fully rounded side ends where it began: with the radius at half the height, the bottom
    // left arc finishes on the first point of the top left one. That duplicate would leave a
    // closing edge of no length.
    if (path_.size() > 2 && std::abs(path_.front().x - path_.back().x) < 0.01f &&
        std::abs(path_.front().y - path_.back().y) < 0.01f) {
      path_.pop_back();
    }
    if (path_.size() < 2) return false;
    // Twice the signed area by the shoelace formula. With y down, a positive sum means clockwise:
    // the unit square (0, 0), (1, 0), (1, 1), (0, 1) gives 2. Reversing an open stroke merely
    // swaps its ends.
    float area = 0;
    for (size_t i = 0; i < path_.size(); ++i) {
      const ImVec2& a = path_[i];
      const ImVec2& b = path_[(i + 1) % path_.size()];
      area += a.x * b.y - b.x * a.y;
    }
    if (area < 0) std::reverse(path_.begin(), path_.end());
    out_.clear();
    for (const ImVec2& p : path_) {
      // Rotates about the box's centre, then moves there; as y points down, a positive angle turns
      // clockwise on screen.
      out_.push_back(
          {box_.center.x + p.x * cos_ - p.y * sin_, box_.center.y + p.x * sin_ + p.y * cos_});
    }
    return true;
  }

  ImDrawList& list_;
  ShapeBox box_;
  float cos_, sin_;
  // Points of the piece being built, in the shape's own pixels.
  std::vector<ImVec2> path_;
  // The same points in window pixels, kept as a member so its memory is reused between pieces.
  std::vector<ImVec2> out_;
};

struct Frame {
  float hw, hh;  // half width and height
  float s;       // half the side of the largest square: icons are drawn in it
};

// The rectangle shapes' fill, cut from the left by fillAmount.
void CutRect(Pen& pen, const Frame& f, const SpriteStyle& st, float r, unsigned corners,
             const ImVec4& color) {
  if (st.fill <= 0) return;
  // With hw = 100 and fill = 0.25 the right edge is at -100 + 50 = -50. The cut end is rounded
  // like the rest, and a fill above 1 counts as 1.
  const float x1 = -f.hw + 2 * f.hw * std::min(st.fill, 1.0f);
  pen.RoundRect(-f.hw, -f.hh, x1, f.hh, r, corners);
  pen.Fill(color);
}

void Card(Pen& pen, const Frame& f, const SpriteStyle& st) {
  const float r = kCardRadius * st.unit;
  const float drop = 6 * st.unit;
  // The shadow is three faint layers, each 3 units wider than the next, pushed 6 units down. Where
  // all three overlap they add up to about 0.22 of the card's alpha when it is opaque, fading in
  // steps towards the outside. It reaches beyond the box and is not cut by fill.
  for (int i = 3; i >= 1; --i) {
    const float grow = 3 * st.unit * static_cast<float>(i);
    // Growing the radius along with the rectangle keeps the shadow's corners concentric with the
    // card's.
    pen.RoundRect(-f.hw - grow, -f.hh - grow + drop, f.hw + grow, f.hh + grow + drop, r + grow,
                  kAllCorners);
    pen.Fill({0, 0, 0, 0.08f * st.color.w});
  }
  CutRect(pen, f, st, r, kAllCorners, st.color);
}

void GameButton(Pen& pen, const Frame& f, const SpriteStyle& st) {
  if (st.fill <= 0) return;
  const float r = std::min(f.hh * 0.55f, 26 * st.unit);
  // The strip of darker base left visible under the face, at least 2 pixels so small buttons keep
  // their depth. With hh = 40 it is 6.4.
  const float lip = std::max(2.0f, f.hh * 0.16f);
  const float x1 = -f.hw + 2 * f.hw * std::min(st.fill, 1.0f);
  pen.RoundRect(-f.hw, -f.hh, x1, f.hh, r, kAllCorners);
  pen.Fill(Shade(st.color, 0.68f));
  pen.RoundRect(-f.hw, -f.hh, x1, f.hh - lip, r, kAllCorners);
  pen.Fill(st.color);
  // A light top half reads as a raised face.
  pen.RoundRect(-f.hw + lip, -f.hh + lip * 0.6f, x1 - lip, -f.hh + (2 * f.hh - lip) * 0.45f,
                r * 0.8f, kTopLeft | kTopRight);
  // When the filled part is no wider than two lips, the path is empty here and the highlight is
  // left out.
  pen.Fill({1, 1, 1, 0.16f * st.color.w});
}

void Gauge(Pen& pen, const Frame& f, const SpriteStyle& st) {
  const float r = f.hh;
  pen.RoundRect(-f.hw, -f.hh, f.hw, f.hh, r, kAllCorners);
  pen.Fill({0, 0, 0, 0.5f * st.color.w});
  // Leaves a dark margin round the bar. The fill is measured inside it: hw = 100 and inset = 4
  // give a bar from -96 to 0 at half fill.
  const float inset = std::max(2.0f, f.hh * 0.2f);
  if (st.fill > 0) {
    const float x1 = -f.hw + inset + (2 * f.hw - 2 * inset) * std::min(st.fill, 1.0f);
    pen.RoundRect(-f.hw + inset, -f.hh + inset, x1, f.hh - inset, r - inset, kAllCorners);
    pen.Fill(st.color);
  }
  const float rim = std::max(1.5f, 2 * st.unit);
  // Drawn last, over the bar's edge, and pulled in by half its thickness so that the stroke stays
  // inside the box.
  pen.RoundRect(-f.hw + rim / 2, -f.hh + rim / 2, f.hw - rim / 2, f.hh - rim / 2, r, kAllCorners);
  pen.Stroke({1, 1, 1, 0.85f * st.color.w}, rim, true);
}

void Ring(Pen& pen, const Frame& f, float thickness, const ImVec4& color) {
  // Shrunk by half the thickness, so the stroke's outer edge touches the box rather than crossing
  // it.
  pen.Ellipse(0, 0, f.hw - thickness / 2, f.hh - thickness / 2);
  pen.Stroke(color, thickness, true);
}

void Disc(Pen& pen, const Frame& f, const SpriteStyle& st) {
  pen.Ellipse(0, 0, f.hw, f.hh);
  pen.Fill(st.color);
  // The rim is lighter and more opaque than the face, so a see-through disc still shows its edge:
  // alpha 0.2 gives a rim of 0.7.
  Ring(pen, f, std::max(2.0f, f.s * 0.06f),
       Alpha(Lighten(st.color, 0.6f), std::min(1.0f, st.color.w * 2 + 0.3f)));
}

// A solid triangle pointing right, turned by quarter turns.
void Arrow(Pen& pen, const Frame& f, int quarterTurns, const ImVec4& color) {
  // In units of Frame::s, so the arrow keeps its proportions in a box that is not square.
  const std::array<ImVec2, 3> right = {ImVec2{0.62f, 0}, ImVec2{-0.42f, 0.64f},
                                       ImVec2{-0.42f, -0.64f}};
  for (const ImVec2& p : right) {
    ImVec2 q = p;
    for (int t = 0; t < quarterTurns; ++t) q = {-q.y, q.x};  // a clockwise quarter on screen
    pen.Point(q.x * f.s, q.y * f.s);
  }
  pen.Fill(color);
}

void Pause(Pen& pen, const Frame& f, const ImVec4& color) {
  const float s = f.s;
  // The bars do not touch, so each is a path and fill of its own.
  pen.RoundRect(-0.46f * s, -0.56f * s, -0.12f * s, 0.56f * s, 0.08f * s, kAllCorners);
  pen.Fill(color);
  pen.RoundRect(0.12f * s, -0.56f * s, 0.46f * s, 0.56f * s, 0.08f * s, kAllCorners);
  pen.Fill(color);
}

void Coin(Pen& pen, const Frame& f, const ImVec4& color) {
  const float s = f.s;
  pen.Ellipse(0, 0, 0.96f * s, 0.96f * s);
  pen.Fill(Shade(color, 0.78f));
  // The face sits slightly above the darker base, which shows 0.14 s of edge at the bottom but
  // 0.06 s at the top, like a coin with some thickness.
  pen.Ellipse(0, -0.04f * s, 0.86f * s, 0.86f * s);
  pen.Fill(color);
  pen.Ellipse(0, -0.04f * s, 0.62f * s, 0.62f * s);
  pen.Stroke(Shade(color, 0.72f), 0.1f * s, true);
  // The bar is centred at -0.04 s, the same as the raised face and its inner ring.
  pen.RoundRect(-0.09f * s, -0.4f * s, 0.09f * s, 0.32f * s, 0.09f * s, kAllCorners);
  pen.Fill(Shade(color, 0.72f));
  pen.Ellipse(-0.36f * s, -0.42f * s, 0.12f * s, 0.12f * s);
  pen.Fill({1, 1, 1, 0.55f * color.w});
}

// A star is not convex, so it is filled as the inner pentagon and five separate tips, all flat,
// and then smoothed by a single rim round the outline.
void Star(Pen& pen, const Frame& f, const ImVec4& color) {
  const float outer = 0.98f * f.s;
  const float inner = outer * 0.42f;
  auto at = [](float radius, int k) {
    // Even k are tips and odd k the notches between them, 36 degrees apart, with k = 0 pointing
    // up. The small shift down balances the star in its square: for radius 1 it spans -0.94 to
    // 0.87 instead of -1 to 0.81.
    const float a = -0.5f * kPi + static_cast<float>(k) * kPi / 5;
    return ImVec2{std::cos(a) * radius, std::sin(a) * radius + 0.06f * radius};
  };
  for (int k = 1; k < 10; k += 2) {
    const ImVec2 p = at(inner, k);
    pen.Point(p.x, p.y);
  }
  pen.FillFlat(color);
  for (int k = 0; k < 10; k += 2) {
    const ImVec2 tip = at(outer, k);
    // For k = 0 this is notch -1, the same place as notch 9, as the angle simply wraps.
    const ImVec2 a = at(inner, k - 1);
    const ImVec2 b = at(inner, k + 1);
    pen.Point(tip.x, tip.y);
    pen.Point(b.x, b.y);
    pen.Point(a.x, a.y);
    pen.FillFlat(color);
  }
  for (int k = 0; k < 10; ++k) {
    const ImVec2 p = at(k % 2 == 0 ? outer : inner, k);
    pen.Point(p.x, p.y);
  }
  pen.Rim(color);
}

void Clock(Pen& pen, const Frame& f, const ImVec4& color) {
  const float s = f.s;
  Frame face{0.84f * s, 0.84f * s, 0.84f * s};
  pen.Ellipse(0, 0.08f * s, face.hw, face.hh);
  pen.Fill(Alpha(color, color.w * 0.18f));
  // The stroke's centre line lies 0.07 s inside the face, half its thickness, so its outer edge
  // matches the faint dial's.
  pen.Ellipse(0, 0.08f * s, face.hw - 0.07f * s, face.hh - 0.07f * s);
  pen.Stroke(color, 0.14f * s, true);
  pen.RoundRect(-0.14f * s, -0.98f * s, 0.14f * s, -0.8f * s, 0.04f * s, kAllCorners);
  pen.Fill(color);
  // Both hands are one open stroke bent at the dial's centre, (0, 0.08 s), showing three o'clock.
  pen.Point(0, -0.42f * s);
  pen.Point(0, 0.08f * s);
  pen.Point(0.36f * s, 0.08f * s);
  pen.Stroke(color, 0.13f * s, false);
}

void Bolt(Pen& pen, const Frame& f, const ImVec4& color) {
  const float s = f.s * 0.95f;
  const std::array<ImVec2, 6> outline = {ImVec2{0.2f, -1},      ImVec2{0.06f, -0.18f},
                                         ImVec2{0.58f, -0.18f}, ImVec2{-0.16f, 1},
                                         ImVec2{-0.04f, 0.16f}, ImVec2{-0.56f, 0.16f}};
  // Two convex halves of the zigzag, then its outline.
  for (const auto& half : {std::array<int, 4>{0, 1, 4, 5}, std::array<int, 4>{3, 4, 1, 2}}) {
    // The halves share the edge between points 1 and 4; filled flat, they meet there without a
    // visible line.
    for (int i : half)
      pen.Point(outline[static_cast<size_t>(i)].x * s, outline[static_cast<size_t>(i)].y * s);
    pen.FillFlat(color);
  }
  for (const ImVec2& p : outline) pen.Point(p.x * s, p.y * s);
  pen.Rim(color);
}

void Pedal(Pen& pen, const Frame& f, const ImVec4& color) {
  const float s = f.s;
  pen.RoundRect(-0.58f * s, -0.94f * s, 0.58f * s, 0.94f * s, 0.22f * s, kAllCorners);
  pen.Fill(color);
  // Three darker ribs across the face. Their radius is half their height, so the ends are fully
  // round.
  for (float y : {-0.48f, 0.0f, 0.48f}) {
    pen.RoundRect(-0.38f * s, (y - 0.07f) * s, 0.38f * s, (y + 0.07f) * s, 0.07f * s, kAllCorners);
    pen.Fill(Alpha(Shade(color, 0.45f), color.w));
  }
}

void Check(Pen& pen, const Frame& f, const ImVec4& color) {
  const float s = f.s;
  pen.Point(-0.62f * s, 0.02f * s);
  pen.Point(-0.18f * s, 0.46f * s);
  pen.Point(0.66f * s, -0.5f * s);
  // Left open: closing it would draw a third side from the long arm's end back to the start.
  pen.Stroke(color, 0.24f * s, false);
}

void Cross(Pen& pen, const Frame& f, const ImVec4& color) {
  // Half the reach of each arm; the thickness still comes from the full f.s. Each diagonal is
  // stroked by itself, as one path would link the end of the first to the start of the second.
  const float s = f.s * 0.55f;
  pen.Point(-s, -s);
  pen.Point(s, s);
  pen.Stroke(color, 0.24f * f.s, false);
  pen.Point(s, -s);
  pen.Point(-s, s);
  pen.Stroke(color, 0.24f * f.s, false);
}

// A handset: a thick arc bulging up and left, with an ear and a mouth piece at its ends.
void Phone(Pen& pen, const Frame& f, const ImVec4& color) {
  const float s = f.s;
  // The centre is moved down and right because the arc bulges the other way, which keeps the
  // handset near the middle of its square.
  const float cx = 0.16f * s, cy = 0.16f * s, r = 0.58f * s;
  constexpr float kFrom = 0.75f, kTo = 1.75f;  // of pi, clockwise on screen
  const int steps = 16;
  for (int k = 0; k <= steps; ++k) {
    // Runs from 135 degrees, at the lower left, through the upper left to 315 degrees, at the
    // upper right.
    const float a =
        kPi * (kFrom + (kTo - kFrom) * static_cast<float>(k) / static_cast<float>(steps));
    pen.Point(cx + std::cos(a) * r, cy + std::sin(a) * r);
  }
  pen.Stroke(color, 0.26f * s, false);
  for (float a : {kFrom * kPi, kTo * kPi}) {
    // Each piece reaches in towards the arc's middle, wider than the handle.
    const float nx = std::cos(a), ny = std::sin(a);  // outwards
    // The tangent and the outward normal form a mirrored frame, so the turned points run the other
    // way round; Transform reverses them before the fill.
    const float tx = -ny, ty = nx;
    const float ex = cx + nx * r, ey = cy + ny * r;
    // The outward reach is half the handle's thickness of 0.26 s, so the piece ends level with the
    // handle's outer edge and extends 0.44 s inwards.
    const float half = 0.25f * s, in = 0.44f * s, out = 0.13f * s;
    pen.RoundRect(-half, -in, half, out, 0.12f * s, kAllCorners);
    // RoundRect draws axis-aligned: turn its points into the piece's frame by hand.
    pen.Turn(ex, ey, tx, ty, nx, ny);
    pen.Fill(color);
  }
}

}  // namespace

void DrawSprite(ImDrawList& list, const ShapeBox& box, std::string_view sprite,
                const SpriteStyle& st) {
  const Frame f{box.size.x * 0.5f, box.size.y * 0.5f, std::min(box.size.x, box.size.y) * 0.5f};
  // A fully transparent colour or a box without area draws nothing, so the shapes can count on
  // positive half sizes.
  if (st.color.w <= 0.0f || f.hw <= 0 || f.hh <= 0) return;
  Pen pen(list, box);
  const ImVec4& c = st.color;
  if (sprite == "rect") {
    CutRect(pen, f, st, 0, kAllCorners, c);
  } else if (sprite == "round") {
    // Half the shorter side as radius gives a pill, or a circle in a square box.
    CutRect(pen, f, st, std::min(f.hw, f.hh), kAllCorners, c);
  } else if (sprite == "card") {
    Card(pen, f, st);
  } else if (sprite == "button") {
    GameButton(pen, f, st);
  } else if (sprite == "gauge") {
    Gauge(pen, f, st);
  } else if (sprite == "circle") {
    pen.Ellipse(0, 0, f.hw, f.hh);
    pen.Fill(c);
  } else if (sprite == "ring") {
    Ring(pen, f, std::max(1.5f, f.s * 0.16f), c);
  } else if (sprite == "disc") {
    Disc(pen, f, st);
  } else if (sprite == "arrow-right") {
    // The number is the count of clockwise quarter turns from pointing right. Icons such as this
    // one ignore the fill amount.
    Arrow(pen, f, 0, c);
  } else if (sprite == "arrow-down") {
    Arrow(pen, f, 1, c);
  } else if (sprite == "arrow-left") {
    Arrow(pen, f, 2, c);
  } else if (sprite == "arrow-up") {
    Arrow(pen, f, 3, c);
  } else if (sprite == "pause") {
    Pause(pen, f, c);
  } else if (sprite == "coin") {
    Coin(pen, f, c);
  } else if (sprite == "star") {
    Star(pen, f, c);
  } else if (sprite == "clock") {
    Clock(pen, f, c);
  } else if (sprite == "bolt") {
    Bolt(pen, f, c);
  } else if (sprite == "pedal") {
    Pedal(pen, f, c);
  } else if (sprite == "check") {
    Check(pen, f, c);
  } else if (sprite == "cross") {
    Cross(pen, f, c);
  } else if (sprite == "phone") {
    Phone(pen, f, c);
  } else {
    // Any other name, the empty one included, draws the plain rounded rectangle. This is the one
    // branch that uses st.corners; the other rectangles round all of theirs or none.
    CutRect(pen, f, st, kCornerRadius * st.unit, st.corners, c);
  }
}

}  // namespace engine::gl

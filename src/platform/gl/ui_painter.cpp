#include "platform/gl/ui_painter.h"

#include <imgui.h>
// The backend's own GL loader: the painter asks it for the few calls it makes itself.
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_opengl3_loader.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "platform/app.h"
#include "platform/gl/ui_shapes.h"
#include "platform/gl/ui_text.h"
#include "platform/ui.h"

namespace engine::gl {
namespace {

constexpr const char* kLog = "UiPainter";
constexpr float kDegrees = 0.01745329252f;
constexpr float kEdge = 0.5f;  // canvas units: a rect this close to the canvas edge meets it
constexpr float kPictureRounding = 0.12f;  // of a picture's shorter side
// Beyond the backend loader's own list.
constexpr GLenum kTextureWrapS = 0x2802, kTextureWrapT = 0x2803, kClampToEdge = 0x812F;
constexpr GLenum kUnpackAlignment = 0x0CF5;

// The textures of the pictures on the canvas: each uploaded once, and freed once no widget
// holds its picture any more. Needs the painter's context current.
class PictureTextures {
 public:
  PictureTextures() = default;
  PictureTextures(const PictureTextures&) = delete;
  PictureTextures& operator=(const PictureTextures&) = delete;
  ~PictureTextures() {
    for (auto& [key, entry] : entries_) glDeleteTextures(1, &entry.texture);
  }

  // 0 for a picture whose pixels do not fill its size.
  GLuint Get(const std::shared_ptr<const DecodedImage>& picture) {
    auto it = entries_.find(picture.get());
    // The same address may come back for a new picture once the old one is gone.
    if (it != entries_.end() && it->second.picture.lock() == picture) return it->second.texture;
    if (it != entries_.end()) {
      glDeleteTextures(1, &it->second.texture);
      entries_.erase(it);
    }
    const size_t pixels = static_cast<size_t>(std::max(picture->width, 0)) *
                          static_cast<size_t>(std::max(picture->height, 0));
    if (pixels == 0 || picture->rgba.size() != pixels * 4) return 0;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(kUnpackAlignment, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, kTextureWrapS, kClampToEdge);
    glTexParameteri(GL_TEXTURE_2D, kTextureWrapT, kClampToEdge);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, picture->width, picture->height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, picture->rgba.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    entries_[picture.get()] = {picture, texture};
    return texture;
  }

  void FreeUnused() {
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->second.picture.expired()) {
        glDeleteTextures(1, &it->second.texture);
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
  }

 private:
  struct Entry {
    std::weak_ptr<const DecodedImage> picture;
    GLuint texture = 0;
  };
  std::unordered_map<const DecodedImage*, Entry> entries_;
};

// How a button's state changes everything drawn for it.
struct Tint {
  float shade = 1;  // multiplies the colour
  float lift = 0;   // takes a see-through colour this far towards opaque
  float fade = 1;   // multiplies the alpha
  float grey = 0;   // 0 keeps the colour, 1 is all grey

  Tint Then(const Tint& t) const {
    return {shade * t.shade, std::max(lift, t.lift), fade * t.fade, std::max(grey, t.grey)};
  }
  ImVec4 Apply(const Color& c) const {
    const float luma = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
    auto channel = [&](float v) { return (v + (luma - v) * grey) * shade; };
    return {channel(c.r), channel(c.g), channel(c.b), (c.a + (1 - c.a) * lift) * fade};
  }
};
constexpr Tint kHeld{0.72f, 0.3f, 1, 0};
constexpr Tint kOff{0.8f, 0, 0.55f, 1};
constexpr Tint kOtherChoice{0.6f, 0, 1, 0.45f};  // quieter than the chosen one, still solid
constexpr Tint kFocused{1.18f, 0.2f, 1, 0};      // a lighter face under the focus ring

// A widget turned out of the screen's plane (a pedal tilted back) is seen shorter along the
// axis it turns away on, about its centre; a flat turn is Image::rotation's job.
Rect Foreshortened(const Rect& r, const Quat& turn) {
  if (turn == Quat(1, 0, 0, 0)) return r;
  const Vec3 across = turn * Vec3(1, 0, 0);
  const Vec3 up = turn * Vec3(0, 1, 0);
  const Vec2 half = r.size() * 0.5f * Vec2(std::hypot(across.x, across.y), std::hypot(up.x, up.y));
  return {r.center() - half, r.center() + half};
}

class CanvasDraw {
 public:
  CanvasDraw(ImDrawList& list, const UiFonts& fonts, const CanvasFit& fit,
             PictureTextures& pictures)
      : list_(list), fonts_(fonts), fit_(fit), pictures_(pictures) {}

  void Walk(const GameObject& object, Tint tint) {
    if (!object.activeInHierarchy()) return;
    // The option in force takes no click, yet it is the one that must stand out.
    const bool chosen = object.CompareTag("Chosen");
    bool isButton = false;
    bool focused = false;
    for (const auto& c : object.components()) {
      const auto* button = dynamic_cast<const Button*>(c.get());
      if (button == nullptr || button->IsDestroyed() || !button->isActiveAndEnabled()) continue;
      isButton = true;
      if (!button->interactable && !chosen) {
        tint = tint.Then(kOff);
      } else if (button->pressedLook()) {
        tint = tint.Then(kHeld);
      } else if (button->focusedLook()) {
        tint = tint.Then(kFocused);
      }
      focused = focused || button->focusedLook();
    }
    if (isButton && object.CompareTag("Choice")) tint = tint.Then(kOtherChoice);
    bool placed = false;
    Rect rect;
    auto where = [&]() -> const Rect& {
      if (!placed) rect = Foreshortened(CanvasRectOf(object), object.transform().localRotation);
      placed = true;
      return rect;
    };
    for (const auto& c : object.components()) {
      if (!c || c->IsDestroyed() || !c->isActiveAndEnabled()) continue;
      if (const auto* image = dynamic_cast<const Image*>(c.get())) {
        DrawImage(*image, where(), tint);
      } else if (const auto* slider = dynamic_cast<const Slider*>(c.get())) {
        DrawSlider(*slider, where(), tint);
      } else if (const auto* text = dynamic_cast<const Text*>(c.get())) {
        DrawText(*text, where(), tint);
      }
    }
    for (const GameObject* child : object.children()) Walk(*child, tint);
    if (isButton && chosen) DrawChosenRing(where(), tint);
    if (focused) DrawFocusRing(where());
  }

 private:
  ShapeBox Box(const Rect& r, float rotationDegrees = 0) const {
    const Vec2 c = fit_.ToWindow(r.center());
    const Vec2 s = fit_.ToWindow(r.size());
    return {{c.x, c.y}, {s.x, s.y}, rotationDegrees * kDegrees};
  }

  // Corners on the canvas edge stay square, so a panel along an edge meets it cleanly.
  unsigned RoundedCorners(const Rect& r) const {
    const bool left = r.min.x <= kEdge, top = r.min.y <= kEdge;
    const bool right = r.max.x >= fit_.canvasSize.x - kEdge;
    const bool bottom = r.max.y >= fit_.canvasSize.y - kEdge;
    unsigned corners = 0;
    if (!left && !top) corners |= kTopLeft;
    if (!right && !top) corners |= kTopRight;
    if (!right && !bottom) corners |= kBottomRight;
    if (!left && !bottom) corners |= kBottomLeft;
    return corners;
  }

  // A light rim round the option in force, just outside its rect.
  void DrawChosenRing(const Rect& r, const Tint& tint) {
    constexpr float kGap = 5, kWidth = 3.5f, kRadius = 14;  // canvas units
    const Vec2 min = fit_.ToWindow(r.min - Vec2(kGap));
    const Vec2 max = fit_.ToWindow(r.max + Vec2(kGap));
    list_.AddRect({min.x, min.y}, {max.x, max.y},
                  ImGui::ColorConvertFloat4ToU32(tint.Apply({1, 1, 1, 0.92f})),
                  kRadius * fit_.scale, 0, kWidth * fit_.scale);
  }

  // The keyboard or pad focus: a bold light ring on a dark rim, outside the chosen ring, so it
  // reads on light cards and on the road alike.
  void DrawFocusRing(const Rect& r) {
    constexpr float kGap = 10, kWidth = 5, kRim = 9, kRadius = 18;  // canvas units
    const Vec2 min = fit_.ToWindow(r.min - Vec2(kGap));
    const Vec2 max = fit_.ToWindow(r.max + Vec2(kGap));
    list_.AddRect({min.x, min.y}, {max.x, max.y},
                  ImGui::ColorConvertFloat4ToU32({0.05f, 0.06f, 0.1f, 0.85f}), kRadius * fit_.scale,
                  0, kRim * fit_.scale);
    list_.AddRect({min.x, min.y}, {max.x, max.y},
                  ImGui::ColorConvertFloat4ToU32({1.0f, 0.93f, 0.45f, 1}), kRadius * fit_.scale, 0,
                  kWidth * fit_.scale);
  }

  void DrawImage(const Image& image, const Rect& r, const Tint& tint) {
    if (image.picture) {
      DrawPicture(image, r, tint);
      return;
    }
    SpriteStyle style;
    style.color = tint.Apply(image.color);
    style.fill = image.fillAmount();
    style.unit = fit_.scale;
    style.corners = RoundedCorners(r);
    DrawSprite(list_, Box(r, image.rotation), image.sprite, style);
  }

  void DrawPicture(const Image& image, const Rect& r, const Tint& tint) {
    const GLuint texture = pictures_.Get(image.picture);
    if (texture == 0) return;
    const Vec2 min = fit_.ToWindow(r.min);
    const Vec2 max = fit_.ToWindow(r.max);
    const Vec2 size = max - min;
    list_.AddImageRounded(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(texture)),
                          {min.x, min.y}, {max.x, max.y}, {0, 0}, {1, 1},
                          ImGui::ColorConvertFloat4ToU32(tint.Apply(image.color)),
                          std::min(size.x, size.y) * kPictureRounding);
  }

  void DrawSlider(const Slider& slider, const Rect& r, const Tint& tint) {
    const float span = slider.maxValue - slider.minValue;
    const float t =
        span != 0 ? std::clamp((slider.value() - slider.minValue) / span, 0.0f, 1.0f) : 0;
    const Vec2 size = r.size();
    const bool knob = slider.knobColor.a > 0;
    const float radius = size.y * 0.5f;
    const float inset = knob ? radius : 0;
    const float trackHalf = std::max(size.y * 0.3f, 1.0f);
    const float midY = r.center().y;
    const Rect track{{r.min.x + inset, midY - trackHalf}, {r.max.x - inset, midY + trackHalf}};
    SpriteStyle style;
    style.unit = fit_.scale;
    style.color = tint.Apply({0, 0, 0, 0.45f});
    DrawSprite(list_, Box(track), "round", style);
    style.color = tint.Apply(slider.fillColor);
    style.fill = t;
    DrawSprite(list_, Box(track), "round", style);
    if (knob) {
      const float x = track.min.x + (track.max.x - track.min.x) * t;
      const Rect k{{x - radius, midY - radius}, {x + radius, midY + radius}};
      style.fill = 1;
      style.color = tint.Apply(slider.knobColor);
      DrawSprite(list_, Box(k), "disc", style);
    }
  }

  void DrawText(const Text& text, const Rect& r, const Tint& tint) {
    TextStyle style;
    style.pixelSize = static_cast<float>(text.fontSize) * fit_.scale;
    style.align = text.alignment == Text::Align::Left    ? -1
                  : text.alignment == Text::Align::Right ? 1
                                                         : 0;
    style.color = ImGui::ColorConvertFloat4ToU32(tint.Apply(text.color));
    style.outline =
        text.outline.a > 0 ? ImGui::ColorConvertFloat4ToU32(tint.Apply(text.outline)) : 0;
    const Vec2 min = fit_.ToWindow(r.min);
    const Vec2 max = fit_.ToWindow(r.max);
    DrawLabel(list_, fonts_, text.text(), {min.x, min.y}, {max.x, max.y}, style, fit_.scale);
  }

  ImDrawList& list_;
  const UiFonts& fonts_;
  CanvasFit fit_;
  PictureTextures& pictures_;
};

}  // namespace

struct UiPainter::State {
  std::shared_ptr<FontAtlas> fonts;
  ImGuiContext* context = nullptr;
  bool backend = false;
  std::unique_ptr<PictureTextures> pictures = std::make_unique<PictureTextures>();

  ~State() {
    pictures.reset();
    if (context == nullptr) return;
    ImGui::SetCurrentContext(context);
    if (backend) ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext(context);
  }
};

UiPainter::UiPainter() = default;
UiPainter::~UiPainter() = default;

bool UiPainter::Init(const std::filesystem::path& fontFile) {
  auto fonts = std::make_shared<FontAtlas>();
  fonts->Load(fontFile);
  return Init(std::move(fonts));
}

bool UiPainter::Init(std::shared_ptr<FontAtlas> fonts) {
  state_.reset();
  // The backend reads the version string without a check: without a context there is none.
  if (imgl3wInit() != 0 || glGetString(GL_VERSION) == nullptr) {
    Log::Error(kLog, "No current OpenGL context; the canvas will not be drawn");
    return false;
  }
  auto state = std::make_unique<State>();
  state->fonts = std::move(fonts);
  state->context = ImGui::CreateContext(&state->fonts->atlas());
  ImGui::SetCurrentContext(state->context);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  if (!ImGui_ImplOpenGL3_Init("#version 300 es")) {
    Log::Error(kLog, "The drawing back-end did not start; the canvas will not be drawn");
    return false;
  }
  state->backend = true;
  CreateBackendObjects(*state->fonts);
  const bool font = state->fonts->loaded();
  state_ = std::move(state);
  return font;
}

void UiPainter::Draw(World& world, int width, int height, RenderStats& stats) {
  if (!state_ || width <= 0 || height <= 0) return;
  ImGui::SetCurrentContext(state_->context);
  ImGuiIO& io = ImGui::GetIO();
  const CanvasFit fit = CanvasFit::For(width, height);
  state_->fonts->Prepare(fit.scale);
  io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
  io.DisplayFramebufferScale = ImVec2(1, 1);
  io.DeltaTime = 1.0f / 60;

  ImGui_ImplOpenGL3_NewFrame();
  ImGui::NewFrame();
  state_->pictures->FreeUnused();
  CanvasDraw canvas(*ImGui::GetBackgroundDrawList(), state_->fonts->fonts(), fit,
                    *state_->pictures);
  for (const GameObject* root : world.rootObjects()) canvas.Walk(*root, {});
  ImGui::Render();
  ImDrawData* data = ImGui::GetDrawData();
  ImGui_ImplOpenGL3_RenderDrawData(data);

  for (int i = 0; i < data->CmdListsCount; ++i) {
    for (const ImDrawCmd& cmd : data->CmdLists[i]->CmdBuffer) {
      if (cmd.UserCallback != nullptr || cmd.ElemCount == 0) continue;
      stats.drawCalls += 1;
      stats.triangles += static_cast<int>(cmd.ElemCount / 3);
    }
  }
  int drained = 0;
  while (drained++ < 8 && glGetError() != 0) continue;
}

}  // namespace engine::gl

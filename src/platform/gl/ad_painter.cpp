/*
 * Paints advert layers over whatever the framebuffer already holds, using a Dear ImGui context of
 * its own and that library's OpenGL back-end. Init must succeed in building the state before Draw
 * does anything. A frame then fits the canvas to the window, records the layers in list order into
 * the background draw list, and hands the result to the back-end. Textures are cached by picture
 * between frames, and a sweep after drawing frees those the frame did not touch. Both Init and
 * Draw put back the Dear ImGui context that was current, so several painters can take turns on one
 * GL context.
 */
#include "platform/gl/ad_painter.h"

#include <imgui.h>
// The backend's own GL loader, as the canvas painter uses: the textures go through it too.
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_opengl3_loader.h>

#include <cstdint>
#include <unordered_map>

#include "platform/engine/log.h"
#include "platform/gl/ui_text.h"
#include "platform/ui.h"

// ES 3.0 has these; the loader's trimmed list does not name them.
#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif
#ifndef GL_TEXTURE_WRAP_S
#define GL_TEXTURE_WRAP_S 0x2802
#endif
#ifndef GL_TEXTURE_WRAP_T
#define GL_TEXTURE_WRAP_T 0x2803
#endif
#ifndef GL_UNPACK_ALIGNMENT
#define GL_UNPACK_ALIGNMENT 0x0CF5
#endif

namespace engine::gl {
namespace {

constexpr const char* kLog = "AdPainter";
constexpr ImU32 kDim = IM_COL32(0, 0, 0, 160);
constexpr ImU32 kNoPicture = IM_COL32(0, 0, 0, 255);
constexpr ImU32 kButtonFill = IM_COL32(20, 20, 24, 225);
constexpr ImU32 kButtonRim = IM_COL32(255, 255, 255, 200);
constexpr float kButtonRadius = 12;  // canvas units
constexpr float kButtonRimWidth = 2;
constexpr float kButtonText = 30;

// Guards the upload, which reads four bytes a pixel straight from the vector: a 320 x 50 picture
// needs at least 64000 bytes. The sides are widened before multiplying so that large ones do not
// overflow int.
bool Drawable(const AdPicture& picture) {
  return picture.width > 0 && picture.height > 0 &&
         picture.rgba.size() >=
             static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 4;
}

ImVec2 ToWindow(const CanvasFit& fit, float x, float y) {
  const Vec2 p = fit.ToWindow({x, y});
  return {p.x, p.y};
}

}  // namespace

struct AdPainter::State {
  struct Texture {
    // Weak, so the cache does not keep a picture alive. It also tells a new picture from a freed
    // one that had the same address.
    std::weak_ptr<const AdPicture> picture;
    GLuint id = 0;
    uint64_t revision = 0;
    bool used = false;
  };

  std::shared_ptr<FontAtlas> fonts;
  ImGuiContext* context = nullptr;
  bool backend = false;
  // The key serves only as an identity and is not dereferenced, as the picture may be gone. Layers
  // that share a picture share its texture.
  std::unordered_map<const AdPicture*, Texture> textures;

  // The back-end shuts down through the current Dear ImGui context, so this one is made current
  // first and destroyed last. The font atlas is a member and so outlives this body, which the
  // context needs as it points to it.
  ~State() {
    for (const auto& [key, texture] : textures) glDeleteTextures(1, &texture.id);
    if (context == nullptr) return;
    ImGui::SetCurrentContext(context);
    if (backend) ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext(context);
  }

  // The picture's texture, sent again when its revision moved on; 0 when it cannot be drawn.
  GLuint TextureOf(const std::shared_ptr<const AdPicture>& picture) {
    if (!picture || !Drawable(*picture)) return 0;
    Texture& texture = textures[picture.get()];
    // A new picture, or one made where a freed one was: both need their pixels sent.
    const bool fresh = texture.id == 0 || texture.picture.lock() != picture;
    if (texture.id == 0) {
      glGenTextures(1, &texture.id);
      glBindTexture(GL_TEXTURE_2D, texture.id);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    // When the address was reused, the GL texture is kept and only its pixels and size are
    // replaced.
    if (fresh || texture.revision != picture->revision) {
      glBindTexture(GL_TEXTURE_2D, texture.id);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, picture->width, picture->height, 0, GL_RGBA,
                   GL_UNSIGNED_BYTE, picture->rgba.data());
      texture.picture = picture;
      texture.revision = picture->revision;
    }
    texture.used = true;
    return texture.id;
  }

  // Frees what was not drawn since the last sweep and clears the mark on the rest, so a texture
  // has to be asked for again before the next sweep to stay.
  void LetGoOfUnused() {
    for (auto it = textures.begin(); it != textures.end();) {
      if (!it->second.used) {
        glDeleteTextures(1, &it->second.id);
        it = textures.erase(it);
      } else {
        it->second.used = false;
        ++it;
      }
    }
  }

  void DrawLayer(ImDrawList& list, const AdLayer& layer, const CanvasFit& fit, ImVec2 window) {
    // Dims the layers before this one in the list too, since they are already recorded.
    if (layer.fullScreen) list.AddRectFilled({0, 0}, window, kDim);
    const AdRect& r = layer.rect;
    const ImVec2 min = ToWindow(fit, r.x, r.y);
    const ImVec2 max = ToWindow(fit, r.x + r.width, r.y + r.height);
    if (const GLuint id = TextureOf(layer.picture); id != 0) {
      list.AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(id)), min, max);
    } else {
      list.AddRectFilled(min, max, kNoPicture);
    }
    if (layer.button.empty()) return;
    const AdRect& b = layer.buttonRect;
    const ImVec2 bMin = ToWindow(fit, b.x, b.y);
    const ImVec2 bMax = ToWindow(fit, b.x + b.width, b.y + b.height);
    // Sizes are in canvas units, so they grow with the window: at a scale of 1.5 the corner radius
    // of 12 becomes 18 pixels.
    list.AddRectFilled(bMin, bMax, kButtonFill, kButtonRadius * fit.scale);
    list.AddRect(bMin, bMax, kButtonRim, kButtonRadius * fit.scale, 0, kButtonRimWidth * fit.scale);
    TextStyle style;
    style.pixelSize = kButtonText * fit.scale;
    style.color = IM_COL32_WHITE;
    DrawLabel(list, fonts->fonts(), layer.button, bMin, bMax, style, fit.scale);
  }
};

AdPainter::AdPainter() = default;
AdPainter::~AdPainter() = default;

// The result of Load is not checked here: the other Init reports it through loaded(), after
// building a painter that works without the font.
bool AdPainter::Init(const std::filesystem::path& fontFile) {
  auto fonts = std::make_shared<FontAtlas>();
  fonts->Load(fontFile);
  return Init(std::move(fonts));
}

bool AdPainter::Init(std::shared_ptr<FontAtlas> fonts) {
  // The old state goes first, so a failed Init leaves none and Draw returns at once.
  state_.reset();
  if (imgl3wInit() != 0 || glGetString(GL_VERSION) == nullptr) {
    Log::Error(kLog, "No current OpenGL context; adverts will not be drawn");
    return false;
  }
  auto state = std::make_unique<State>();
  state->fonts = std::move(fonts);
  ImGuiContext* previous = ImGui::GetCurrentContext();
  state->context = ImGui::CreateContext(&state->fonts->atlas());
  // CreateContext leaves an earlier context current if there was one, so the new one has to be
  // selected before its io and back-end are set up.
  ImGui::SetCurrentContext(state->context);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  if (!ImGui_ImplOpenGL3_Init("#version 300 es")) {
    Log::Error(kLog, "The drawing back-end did not start; adverts will not be drawn");
    ImGui::SetCurrentContext(previous);
    return false;
  }
  // Set only once the back-end has started, so the destructor does not shut down one that never
  // did.
  state->backend = true;
  CreateBackendObjects(*state->fonts);
  // Read before the move, which leaves the local pointer null.
  const bool font = state->fonts->loaded();
  state_ = std::move(state);
  ImGui::SetCurrentContext(previous);
  return font;
}

void AdPainter::Draw(const std::vector<AdLayer>& layers, int width, int height,
                     RenderStats& stats) {
  if (!state_ || width <= 0 || height <= 0) return;
  if (layers.empty()) {
    // With no layers no Dear ImGui frame is needed. The last sweep cleared the marks, so this one
    // frees every texture still held.
    state_->LetGoOfUnused();
    return;
  }
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(state_->context);
  ImGuiIO& io = ImGui::GetIO();
  const CanvasFit fit = CanvasFit::For(width, height);
  // Has to come before NewFrame, which locks the atlas against rebuilding.
  state_->fonts->Prepare(fit.scale);
  const ImVec2 window(static_cast<float>(width), static_cast<float>(height));
  // The display is measured in framebuffer pixels, the same units ToWindow gives, so the
  // framebuffer scale stays at 1.
  io.DisplaySize = window;
  io.DisplayFramebufferScale = ImVec2(1, 1);
  io.DeltaTime = 1.0f / 60;

  ImGui_ImplOpenGL3_NewFrame();
  ImGui::NewFrame();
  ImDrawList& list = *ImGui::GetBackgroundDrawList();
  for (const AdLayer& layer : layers) state_->DrawLayer(list, layer, fit, window);
  ImGui::Render();
  ImDrawData* data = ImGui::GetDrawData();
  ImGui_ImplOpenGL3_RenderDrawData(data);
  // Waits until the back-end has drawn, as the recorded commands refer to the textures by id.
  state_->LetGoOfUnused();

  for (int i = 0; i < data->CmdListsCount; ++i) {
    for (const ImDrawCmd& cmd : data->CmdLists[i]->CmdBuffer) {
      // Callbacks and empty commands draw no triangles. A plain picture has 6 indices, which adds
      // 2 triangles.
      if (cmd.UserCallback != nullptr || cmd.ElemCount == 0) continue;
      stats.drawCalls += 1;
      stats.triangles += static_cast<int>(cmd.ElemCount / 3);
    }
  }
  // The back-end asks for some desktop-only state an ES context refuses.
  int drained = 0;
  while (drained++ < 8 && glGetError() != 0) continue;
  ImGui::SetCurrentContext(previous);
}

}  // namespace engine::gl

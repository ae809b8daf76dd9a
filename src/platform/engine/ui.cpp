/*
 * Lays out interface objects on a canvas scaled to the screen and carries clicks and holds to the
 * buttons under them. Enabled buttons keep themselves in the world's ButtonIndex; hit testing
 * takes the interactable ones under a point and picks the last drawn. PollInput lets adverts take
 * clicks first, then routes each remaining click once, then compares held points with the last
 * frame's to press or release buttons, and polls focus last. Image fades and slider changes run
 * apart from that path.
 */
#include "platform/ui.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>

#include "platform/vehicle.h"

namespace engine {
namespace {

Rect CanvasOf(World& world) {
  const auto& app = world.app();
  return {{0.0f, 0.0f}, CanvasFit::For(app.screenWidth, app.screenHeight).canvasSize};
}

GameObject& RootOf(GameObject& object) {
  GameObject* node = &object;
  while (node->parent() != nullptr) node = node->parent();
  return *node;
}

// Sibling positions from the root down: a later key is drawn later, so it is on top.
std::vector<size_t> PathFromRoot(const GameObject& object) {
  // The root itself gets an empty path; the first child of the root's second child gets {1, 0}.
  std::vector<size_t> path;
  for (const GameObject* node = &object; node->parent() != nullptr; node = node->parent()) {
    const auto& siblings = node->parent()->children();
    path.push_back(
        static_cast<size_t>(std::find(siblings.begin(), siblings.end(), node) - siblings.begin()));
  }
  std::reverse(path.begin(), path.end());
  return path;
}

// Roots draw in creation order.
std::vector<size_t> RootRanks(World& world, const std::vector<const GameObject*>& roots) {
  const auto all = world.rootObjects();
  std::vector<size_t> ranks(roots.size(), SIZE_MAX);
  for (size_t i = 0; i < roots.size(); ++i) {
    ranks[i] = static_cast<size_t>(std::find(all.begin(), all.end(), roots[i]) - all.begin());
  }
  return ranks;
}

// Buttons a click or a touch may reach.
std::vector<Button*> LiveButtons(World& world) {
  std::vector<Button*> live;
  for (Button* b : world.buttons().live()) {
    if (b->interactable) live.push_back(b);
  }
  return live;
}

// The last drawn of `live` under `point`, or null.
Button* Topmost(World& world, const std::vector<Button*>& live, Vec2 point) {
  std::vector<Button*> under;
  for (Button* b : live) {
    if (CanvasRectOf(b->gameObject()).Contains(point)) under.push_back(b);
  }
  // With one candidate or none there is nothing to order, so the costlier paths and ranks are
  // skipped.
  if (under.size() <= 1) return under.empty() ? nullptr : under.front();

  // Creation order is not draw order: a child made late still draws inside its parent's turn.
  std::vector<const GameObject*> roots;
  for (Button* b : under) {
    const GameObject* root = &RootOf(b->gameObject());
    if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
  }
  // With a single root its rank cannot decide anything, so the walk over the world's objects is
  // spared.
  const std::vector<size_t> ranks =
      roots.size() > 1 ? RootRanks(world, roots) : std::vector<size_t>{0};
  // Ties are buttons on one object: the one added last wins, as it would draw last.
  Button* top = nullptr;
  size_t topRank = 0;
  std::vector<size_t> topPath;
  for (Button* b : under) {
    const auto root = std::find(roots.begin(), roots.end(), &RootOf(b->gameObject()));
    const size_t rank = ranks[static_cast<size_t>(root - roots.begin())];
    auto path = PathFromRoot(b->gameObject());
    // The root's rank decides first, then the paths item by item: {0} is below {0, 1}, which is
    // below {1}, so a child beats its parent and a later sibling beats both.
    if (top == nullptr || std::tie(rank, path) >= std::tie(topRank, topPath)) {
      top = b;
      topRank = rank;
      topPath = std::move(path);
    }
  }
  return top;
}

void PressControls(Button& button, bool pressed) {
  for (DriveControl* control : button.gameObject().GetComponents<DriveControl>()) {
    control->SetPressed(pressed);
  }
}

}  // namespace

Rect RectTransform::CanvasRect() const {
  const GameObject* parent = gameObject().parent();
  const Rect p = parent != nullptr ? CanvasRectOf(*parent) : CanvasOf(gameObject().world());
  const Vec2 anchorMinPt = p.min + anchorMin * p.size();
  const Vec2 anchorMaxPt = p.min + anchorMax * p.size();
  // With both anchors on one point the span is zero and sizeDelta is the size; with anchors apart,
  // sizeDelta is added to the stretch between them.
  const Vec2 size = (anchorMaxPt - anchorMinPt) + sizeDelta;
  // The pivot is the fixed point: in a parent 800 wide, with anchors and pivot at 0.5, no offset
  // and a sizeDelta of 200, it lies at 400 and the rectangle runs from 300 to 500.
  const Vec2 pivotPt = anchorMinPt + (anchorMaxPt - anchorMinPt) * pivot + anchoredPosition;
  Rect r;
  r.min = pivotPt - size * pivot;
  r.max = r.min + size;
  return r;
}

// An object without a RectTransform takes the area of its nearest ancestor that has one, or the
// whole canvas. CanvasRect calls back here for its parent, so layout is worked out afresh up the
// tree on each call.
Rect CanvasRectOf(const GameObject& object) {
  for (const GameObject* node = &object; node != nullptr; node = node->parent()) {
    if (const auto* rt = node->GetComponent<RectTransform>()) return rt->CanvasRect();
  }
  return CanvasOf(object.world());
}

CanvasFit CanvasFit::For(int width, int height) {
  CanvasFit fit;
  if (width <= 0 || height <= 0) return fit;
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  // The smaller ratio keeps the whole reference canvas on screen, and the other axis grows. A
  // screen of 2 times the reference width and 3 times its height gets scale 2 and a canvas 1.5
  // times as tall.
  fit.scale = std::min(w / Input::kCanvasWidth, h / Input::kCanvasHeight);
  fit.canvasSize = Vec2(w, h) / fit.scale;
  return fit;
}

void Image::SetFillAmount(float amount) {
  // NaN needs its own test, because clamp's comparisons would let it through.
  fillAmount_ = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 1.0f);
}

void Image::CrossFadeAlpha(float alpha, double duration, bool ignoreTimeScale) {
  const float target = std::isnan(alpha) ? color.a : std::clamp(alpha, 0.0f, 1.0f);
  // A zero, negative or NaN duration applies the target at once, which also keeps Update from
  // dividing by zero.
  if (!(duration > 0)) {
    color.a = target;
    fading_ = false;
    return;
  }
  // Starting from the present alpha lets a new fade take over from a running one without a jump.
  fadeFrom_ = color.a;
  fadeTo_ = target;
  fadeDuration_ = duration;
  fadeElapsed_ = 0;
  fadeUnscaled_ = ignoreTimeScale;
  fading_ = true;
  // Update pauses itself while nothing fades, so without this call the fade would not move.
  ResumeUpdate();
}

void Image::Update() {
  // Most images never fade: they are left out of the frame until one starts.
  if (!fading_) {
    PauseUpdate();
    return;
  }
  fadeElapsed_ += fadeUnscaled_ ? world().time().unscaledDeltaTime : world().deltaTime();
  const double t = std::min(fadeElapsed_ / fadeDuration_, 1.0);
  color.a = fadeFrom_ + (fadeTo_ - fadeFrom_) * static_cast<float>(t);
  if (t >= 1.0) {
    // Sets the exact target, free of the rounding in the sum above.
    color.a = fadeTo_;
    fading_ = false;
  }
}

bool Button::Click() {
  if (!isActiveAndEnabled() || !interactable) return false;
  // A listener may destroy this button or change its listeners.
  const auto listeners = listeners_;
  for (const auto& listener : listeners) listener();
  return true;
}

void Button::OnEnable() {
  world().buttons().Add(*this);
}

void Button::OnDisable() {
  world().buttons().Remove(*this);
}

std::vector<Button*> ButtonIndex::Named(std::string_view name) const {
  std::vector<Button*> out;
  for (Button* b : live_) {
    if (b->gameObject().name() == name) out.push_back(b);
  }
  return out;
}

void ButtonIndex::Add(Button& button) {
  // The number is given once and kept through disabling, so a button that is enabled again returns
  // to its old place in the list. Zero means none yet.
  if (button.firstLive_ == 0) button.firstLive_ = ++turns_;
  const auto at =
      std::upper_bound(live_.begin(), live_.end(), button.firstLive_,
                       [](uint64_t turn, const Button* b) { return turn < b->firstLive_; });
  live_.insert(at, &button);
}

void ButtonIndex::Remove(Button& button) {
  std::erase(live_, &button);
}

void Slider::SetValue(float v) {
  if (std::isnan(v)) return;
  // Limits given the wrong way round are accepted.
  const float lo = std::min(minValue, maxValue);
  const float hi = std::max(minValue, maxValue);
  // Rounding comes before the limits, so the limits win: with a maximum of 2.5, a value of 2.7
  // rounds to 3 and ends at 2.5.
  if (wholeNumbers) v = std::round(v);
  v = std::clamp(v, lo, hi);
  // No change, no call: this also stops a listener that sets the same value back from looping.
  if (v == value_) return;
  value_ = v;
  const auto listeners = listeners_;
  for (const auto& listener : listeners) listener(v);
}

void UiEvents::PollInput(World& world) {
  // An advert over the interface takes its clicks first.
  world.RouteInputToAds();
  const auto& clicks = world.input().clicksThisFrame();
  // routed_ counts the clicks already handed out, so a second poll in one frame goes on where the
  // first stopped. It restarts with a new frame or when the list has become shorter than the
  // count.
  if (world.time().frameCount != frame_ || clicks.size() < routed_) {
    frame_ = world.time().frameCount;
    routed_ = 0;
  }
  // Index, not iterator: a listener may feed another click.
  while (routed_ < clicks.size()) {
    // The point is copied and the count moved on before Click, as a listener may lengthen the list
    // or poll again.
    const Vec2 point = clicks[routed_++];
    if (Button* hit = HitTest(world, point)) hit->Click();
  }
  FollowHolds(world);
  focus_.Poll(world);
}

void UiEvents::FollowHolds(World& world) {
  const Input& input = world.input();
  std::vector<Vec2> points;
  for (const Touch& touch : input.touches()) {
    // An ended touch gives no point, and that is what releases its button below.
    if (touch.phase != TouchPhase::Ended) points.push_back(touch.position);
  }
  if (input.pointerHeld()) points.push_back(input.pointerPosition());
  // With no points but something still held, the rest must run to release it.
  if (points.empty() && held_.empty()) return;

  std::vector<Button*> now;
  if (!points.empty()) {
    const std::vector<Button*> live = LiveButtons(world);
    for (Vec2 point : points) {
      Button* hit = Topmost(world, live, point);
      // Two fingers on one button make one press, and it lasts until both have left.
      if (hit != nullptr && std::find(now.begin(), now.end(), hit) == now.end()) {
        now.push_back(hit);
      }
    }
  }
  auto wasHeld = [this](Button* b) {
    return std::any_of(held_.begin(), held_.end(),
                       [b](const Ref<Button>& r) { return r.get() == b; });
  };
  // Releases go before presses, so a finger sliding from one button to another lets go of the
  // first before the second is pressed. A button destroyed since the last frame gives null and is
  // passed over.
  for (const Ref<Button>& ref : held_) {
    Button* b = ref.get();
    if (b == nullptr || std::find(now.begin(), now.end(), b) != now.end()) continue;
    b->pressedLook_ = false;
    PressControls(*b, false);
  }
  for (Button* b : now) {
    if (wasHeld(b)) continue;
    b->pressedLook_ = true;
    PressControls(*b, true);
  }
  held_.assign(now.begin(), now.end());
}

Button* UiEvents::HitTest(World& world, Vec2 point) {
  // The list is gathered anew for each call, since the click before may have disabled or destroyed
  // buttons.
  return Topmost(world, LiveButtons(world), point);
}

}  // namespace engine

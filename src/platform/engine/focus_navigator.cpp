/*
 * Moves a focus between the buttons on screen by keyboard or gamepad and clicks the focused one.
 * Each Poll first decides whether a focus may show at all, then lists the reachable buttons in
 * reading order, settles the focus on one of them, and applies the frame's moves before its press.
 * The place of the focus (focus_) is kept apart from what is drawn (look_, shown_), so hiding the
 * focus does not lose its place.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "platform/ui.h"
#include "platform/vehicle.h"

namespace engine {
namespace {

enum class Move { None, Up, Down, Left, Right, Next, Previous, Press };

// What the navigator reads, one bit each, in the order it acts on them in one frame: moves
// before the press, so a script's "Down, Return" in one frame presses the button moved to.
struct Source {
  // Chooses which of the next two is read; the other only fills its slot.
  bool isKey;
  Key key;
  PadButton pad;
  Move move;  // Next stands for Tab, which goes back with Shift held
};
// An entry's index is its bit in every mask below, seen_ and repeatSource_ included, so the table
// must not outgrow the bits of an unsigned.
constexpr Source kSources[] = {
    {true, Key::Up, PadButton::Count, Move::Up},
    {true, Key::Down, PadButton::Count, Move::Down},
    {true, Key::Left, PadButton::Count, Move::Left},
    {true, Key::Right, PadButton::Count, Move::Right},
    {true, Key::Tab, PadButton::Count, Move::Next},
    {false, Key::Unknown, PadButton::Up, Move::Up},
    {false, Key::Unknown, PadButton::Down, Move::Down},
    {false, Key::Unknown, PadButton::Left, Move::Left},
    {false, Key::Unknown, PadButton::Right, Move::Right},
    {true, Key::Return, PadButton::Count, Move::Press},
    {false, Key::Unknown, PadButton::South, Move::Press},
};
constexpr unsigned kSourceCount = sizeof(kSources) / sizeof(kSources[0]);

// The mask of all entries but the presses: the first nine of the eleven here, so 0x1FF.
constexpr unsigned MoveBits() {
  unsigned bits = 0;
  for (unsigned i = 0; i < kSourceCount; ++i) {
    if (kSources[i].move != Move::Press) bits |= 1u << i;
  }
  return bits;
}

bool Held(const Input& in, const Source& s) {
  return s.isKey ? in.GetKey(s.key) : in.GetPadButton(s.pad);
}

bool Down(const Input& in, const Source& s) {
  return s.isKey ? in.GetKeyDown(s.key) : in.GetPadButtonDown(s.pad);
}

unsigned SourcesDown(const Input& in) {
  unsigned bits = 0;
  for (unsigned i = 0; i < kSourceCount; ++i) {
    if (Down(in, kSources[i])) bits |= 1u << i;
  }
  return bits;
}

bool PointerUsed(const Input& in) {
  if (in.pointerDownThisFrame() || !in.clicksThisFrame().empty()) return true;
  return std::any_of(in.touches().begin(), in.touches().end(),
                     [](const Touch& t) { return t.phase == TouchPhase::Began; });
}

// Any key or pad button counts, not just those in kSources, and so does a trigger held past the
// push threshold.
bool KeysUsed(const Input& in) {
  for (int k = 1; k < static_cast<int>(Key::Count); ++k) {
    if (in.GetKeyDown(static_cast<Key>(k))) return true;
  }
  for (int b = 0; b < static_cast<int>(PadButton::Count); ++b) {
    if (in.GetPadButtonDown(static_cast<PadButton>(b))) return true;
  }
  const Gamepad& pad = in.gamepad();
  return pad.leftTrigger > Input::kStickPush || pad.rightTrigger > Input::kStickPush;
}

bool AdvertCovers(const World& world) {
  const auto layers = world.adLayers();
  return std::any_of(layers.begin(), layers.end(), [](const AdLayer& l) { return l.fullScreen; });
}

struct Spot {
  Button* button;
  Rect rect;
  int row = 0;
};

// What the screen offers the focus now.
struct Screen {
  std::vector<Spot> spots;  // in reading order
  bool driving = false;     // uncovered driving controls are up
};

// Everything live in draw order: a button's subtree ends at `end`, and whatever is drawn at
// or after `end` is drawn over it.
struct Walked {
  Button* button;
  size_t end;
  bool drives;
};
struct Cover {
  Rect rect;
  size_t at;
};

// Numbers live objects parent first through n, which the caller carries from root to root; an
// inactive object is skipped with all below it and takes no number. A button on object 4 with two
// live children, 5 and 6, ends at 7: an image on 5 is part of it, one on 7 is drawn over it.
void Walk(const GameObject& object, size_t& n, std::vector<Walked>& buttons,
          std::vector<Cover>& covers) {
  if (!object.activeInHierarchy()) return;
  const size_t at = n++;
  const size_t first = buttons.size();
  bool drives = false;
  for (const auto& c : object.components()) {
    if (!c || c->IsDestroyed() || !c->isActiveAndEnabled()) continue;
    if (auto* button = dynamic_cast<Button*>(c.get())) {
      buttons.push_back({button, 0, false});
    } else if (const auto* image = dynamic_cast<const Image*>(c.get())) {
      // Only an image opaque enough to hide what is beneath counts as a cover.
      if (image->color.a >= FocusNavigator::kCovering) covers.push_back({CanvasRectOf(object), at});
    } else if (dynamic_cast<const DriveControl*>(c.get()) != nullptr) {
      drives = true;
    }
  }
  for (const GameObject* child : object.children()) Walk(*child, n, buttons, covers);
  // The children's buttons come later in the list and already have an end, which is never 0 as n
  // has counted this object, so the loop stops at the first of them and marks only this object's
  // own. It waits until here because a driving control may come after the button among the
  // components.
  for (size_t i = first; i < buttons.size() && buttons[i].end == 0; ++i) {
    buttons[i].end = n;
    buttons[i].drives = drives;
  }
}

bool Inside(const Rect& outer, const Rect& inner) {
  return outer.min.x <= inner.min.x && outer.min.y <= inner.min.y && outer.max.x >= inner.max.x &&
         outer.max.y >= inner.max.y;
}

// Top to bottom, then left to right: buttons whose middles are level within half the shorter
// one's height make a row.
void ReadingOrder(std::vector<Spot>& spots) {
  // Sorting by height first makes each row a run. A button is measured against the row's first
  // one, not its neighbour, so a staircase does not melt into one row: with heights of 40 and
  // middles at 100, 115 and 130, the first two share a row (15 is within 20) and the third starts
  // the next (30 is not).
  std::stable_sort(spots.begin(), spots.end(), [](const Spot& a, const Spot& b) {
    return a.rect.center().y < b.rect.center().y;
  });
  size_t head = 0;
  for (size_t i = 1; i < spots.size(); ++i) {
    const Rect& h = spots[head].rect;
    const Rect& r = spots[i].rect;
    const float level = 0.5f * std::min(h.size().y, r.size().y);
    if (std::abs(r.center().y - h.center().y) <= level) {
      spots[i].row = spots[head].row;
    } else {
      spots[i].row = spots[head].row + 1;
      head = i;
    }
  }
  std::stable_sort(spots.begin(), spots.end(), [](const Spot& a, const Spot& b) {
    if (a.row != b.row) return a.row < b.row;
    return a.rect.center().x < b.rect.center().x;
  });
}

// Gathers buttons and covers over all canvas roots before judging any button, since what hides a
// button may belong to a later root.
Screen Look(World& world) {
  std::vector<Walked> buttons;
  std::vector<Cover> covers;
  size_t n = 0;
  // Only the canvas trees: the roots laid out on the canvas and those holding a live button.
  // The city's thousands of objects never draw on it.
  std::vector<const GameObject*> buttonRoots;
  for (const Button* b : world.buttons().live()) {
    const GameObject* root = &b->gameObject();
    while (root->parent() != nullptr) root = root->parent();
    if (std::find(buttonRoots.begin(), buttonRoots.end(), root) == buttonRoots.end()) {
      buttonRoots.push_back(root);
    }
  }
  for (const GameObject* root : world.rootObjects()) {
    const bool onCanvas =
        root->GetComponent<RectTransform>() != nullptr ||
        std::find(buttonRoots.begin(), buttonRoots.end(), root) != buttonRoots.end();
    if (onCanvas) Walk(*root, n, buttons, covers);
  }

  const auto& app = world.app();
  const Rect canvas{{0.0f, 0.0f}, CanvasFit::For(app.screenWidth, app.screenHeight).canvasSize};
  Screen screen;
  for (const Walked& w : buttons) {
    const Rect rect = CanvasRectOf(w.button->gameObject());
    // Only a cover drawn after the button's whole subtree and enclosing all of its rectangle hides
    // it; a partly covered button stays reachable.
    const bool covered = std::any_of(covers.begin(), covers.end(), [&](const Cover& c) {
      return c.at >= w.end && Inside(c.rect, rect);
    });
    if (covered) continue;
    // Comes before the tests for interactable and focusable, so even a driving control that is
    // switched off marks the screen as driving.
    if (w.drives) {
      screen.driving = true;
      continue;
    }
    if (!w.button->interactable || !w.button->focusable || !w.button->listened()) continue;
    if (!canvas.Contains(rect.center())) continue;
    screen.spots.push_back({w.button, rect});
  }
  ReadingOrder(screen.spots);
  return screen;
}

std::vector<Button*> ButtonsOf(const std::vector<Spot>& spots) {
  std::vector<Button*> out;
  out.reserve(spots.size());
  for (const Spot& s : spots) out.push_back(s.button);
  return out;
}

// Needs at least one spot, as it reads the last one for the row count. Every move wraps round:
// adding n - 1 rather than taking 1 away keeps the unsigned index from going below zero, so from 0
// of 5 Previous gives 4. Up from row 0 of 3 gives (0 + 2) % 3, row 2.
size_t Stepped(const std::vector<Spot>& spots, size_t from, Move move) {
  const size_t n = spots.size();
  const int rows = spots.back().row + 1;
  // With a single row there is nothing above or below, so Up and Down step along it.
  if ((move == Move::Up || move == Move::Down) && rows <= 1) {
    move = move == Move::Down ? Move::Next : Move::Previous;
  }
  switch (move) {
    case Move::Next:
    case Move::Right:
      return (from + 1) % n;
    case Move::Previous:
    case Move::Left:
      return (from + n - 1) % n;
    case Move::Up:
    case Move::Down: {
      const int row = (spots[from].row + (move == Move::Down ? 1 : rows - 1)) % rows;
      const float x = spots[from].rect.center().x;
      size_t best = from;
      float bestGap = 0;
      for (size_t i = 0; i < n; ++i) {
        if (spots[i].row != row) continue;
        const float gap = std::abs(spots[i].rect.center().x - x);
        // While best is still from, nothing has been found: with two rows or more the target row
        // is another one, so from itself is no candidate. On equal gaps the one further left
        // stays.
        if (best == from || gap < bestGap) {
          best = i;
          bestGap = gap;
        }
      }
      return best;
    }
    default:
      return from;
  }
}

// How many repeats a direction held this long has made.
long Repeats(double heldFor) {
  // The first repeat comes at the delay itself, then one per interval: held for the delay plus two
  // and a half intervals makes 3.
  if (heldFor < FocusNavigator::kRepeatDelay) return 0;
  return 1 + static_cast<long>(std::floor((heldFor - FocusNavigator::kRepeatDelay) /
                                          FocusNavigator::kRepeatEvery));
}

}  // namespace

std::vector<Button*> FocusNavigator::Reachable(World& world) {
  return ButtonsOf(Look(world).spots);
}

Button* FocusNavigator::focused() const {
  return shown_ ? look_.get() : nullptr;
}

// Changes only what is drawn. Hiding leaves focus_ alone, so the next key brings the focus back
// where it was.
void FocusNavigator::Show(Button* button) {
  Button* old = look_.get();
  if (old != button) {
    if (old != nullptr) old->focusedLook_ = false;
    if (button != nullptr) button->focusedLook_ = true;
    look_ = button;
  }
  shown_ = button != nullptr;
}

// Leaves the focus alone while it is reachable. Otherwise it is remembered, and the latest
// remembered button that can be reached takes over, or else the first in reading order. When a
// dialog covers button A, A goes into behind_ and the dialog's first button gets the focus; when
// the dialog goes, A is found there and has it again.
void FocusNavigator::Settle(const std::vector<Button*>& reachable) {
  auto isReachable = [&reachable](const Button* b) {
    return std::find(reachable.begin(), reachable.end(), b) != reachable.end();
  };
  Button* now = focus_.get();
  if (now != nullptr && isReachable(now)) return;
  constexpr size_t kRemembered = 8;
  if (now != nullptr) {
    // Erased before it is added, so a button is listed once, at its newest place, and the oldest
    // entry is the one dropped past eight.
    std::erase(behind_, focus_);
    behind_.push_back(focus_);
    if (behind_.size() > kRemembered) behind_.erase(behind_.begin());
  }
  focus_ = nullptr;
  // Runs from the newest back, so erasing entry i does not shift those still to be looked at.
  for (size_t i = behind_.size(); i-- > 0;) {
    Button* b = behind_[i].get();
    if (b == nullptr) {
      behind_.erase(behind_.begin() + static_cast<std::ptrdiff_t>(i));
    } else if (isReachable(b)) {
      focus_ = behind_[i];
      behind_.erase(behind_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
  if (!reachable.empty()) focus_ = reachable.front();
}

// May run several times in one frame. seen_ holds the presses already met in it, so each acts
// once, and wasShown_ holds whether the focus was up when the frame began, so the press that
// brings it up does not also move it in a later call.
void FocusNavigator::Poll(World& world) {
  const Input& in = world.input();
  const bool newFrame = world.time().frameCount != frame_;
  if (newFrame) {
    frame_ = world.time().frameCount;
    seen_ = 0;
    wasShown_ = shown_;
  }
  auto stand = [this] {
    Show(nullptr);
    repeatSource_ = 0;
  };
  if (in.blocked() || AdvertCovers(world)) return stand();
  // The pointer wins when both are used in one frame.
  if (PointerUsed(in)) {
    keyed_ = false;
  } else if (KeysUsed(in)) {
    keyed_ = true;
  }
  const unsigned down = SourcesDown(in);
  unsigned fresh = down & ~seen_;
  // Recorded before the returns below, so a press met while driving is not acted on by a later
  // call in the same frame.
  seen_ |= down;
  if (!keyed_) return stand();
  const Screen screen = Look(world);
  if (screen.driving) return stand();

  // Held time is added once a frame, however many calls there are.
  if (newFrame) {
    const unsigned moves = fresh & MoveBits();
    if (moves != 0) {
      // Keeps the lowest set bit: of Down and Right together (binary 1010) Down (0010) is the one
      // to repeat.
      repeatSource_ = moves & (~moves + 1);  // the first of them
      heldFor_ = 0;
    } else if (repeatSource_ != 0) {
      const unsigned i = static_cast<unsigned>(std::countr_zero(repeatSource_));
      if (Held(in, kSources[i])) {
        const long before = Repeats(heldFor_);
        // Unscaled time, so the repeat keeps its pace when game time is slowed or stopped. A long
        // frame still gives only one repeat.
        heldFor_ += world.time().unscaledDeltaTime;
        if (Repeats(heldFor_) > before) fresh |= repeatSource_;
      } else {
        repeatSource_ = 0;
      }
    }
  }

  const std::vector<Button*> reachable = ButtonsOf(screen.spots);
  // From here focus_ is null or one of reachable, so the search below finds it; reachable and
  // screen.spots share their indices.
  Settle(reachable);
  // The first press only shows where the focus is.
  if (wasShown_ && focus_) {
    bool press = false;
    for (unsigned i = 0; i < kSourceCount; ++i) {
      if ((fresh & (1u << i)) == 0) continue;
      Move move = kSources[i].move;
      if (move == Move::Press) {
        press = true;
        continue;
      }
      if (move == Move::Next && (in.GetKey(Key::LeftShift) || in.GetKey(Key::RightShift))) {
        move = Move::Previous;
      }
      const size_t at = static_cast<size_t>(
          std::find(reachable.begin(), reachable.end(), focus_.get()) - reachable.begin());
      focus_ = screen.spots[Stepped(screen.spots, at, move)].button;
    }
    // The press waits until all moves are done. Nothing here touches a button after Click, whose
    // listeners may change the screen.
    if (press) {
      Button* target = focus_.get();
      Show(target);
      target->Click();
      return;
    }
  }
  // With nothing reachable focus_ is null, which hides the focus.
  Show(focus_.get());
}

}  // namespace engine

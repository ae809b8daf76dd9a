#pragma once
// Timed transform moves in scaled game time: a hidden runner on the object plays them, so
// they hold while the game is frozen and end with the object.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/engine.h"

namespace engine {

using TweenValue = std::variant<int, float>;

struct TweenParam {
  std::string name;
  TweenValue value;
};

// Named settings of one tween, kept in the order given. Setting a name again replaces its
// value where it stands, so the last of duplicates wins.
class TweenParams {
 public:
  TweenParams() = default;
  TweenParams(std::initializer_list<TweenParam> params);

  TweenParams& Set(std::string name, TweenValue value);
  bool Has(std::string_view name) const;
  // The value as a number, whichever kind it was given as.
  std::optional<double> Number(std::string_view name) const;
  const std::vector<TweenParam>& items() const { return items_; }

 private:
  std::vector<TweenParam> items_;
};

class Tween {
 public:
  // Turns the object's local rotation so its Euler angles reach "x", "y" and/or "z" degrees
  // in "time" seconds (1 when absent; 0 or less is at once), easing in and out and taking the
  // short way round. The angles apply about z, then x, then y, so y is the heading. Axes not
  // named keep their angle. A new rotation of the same object replaces the one playing and
  // starts from where the object is now.
  // Deactivating or destroying the object stops it where it is. Unknown names are ignored
  // with one error-log line per call. Returns false, changing nothing, for an inactive or
  // destroyed object, no axis named, or a value that is not a finite number.
  static bool RotateTo(GameObject& object, const TweenParams& params);
  // Stops the object's rotation where it is.
  static void Stop(GameObject& object);
  static bool IsRunning(const GameObject& object);
};

}  // namespace engine

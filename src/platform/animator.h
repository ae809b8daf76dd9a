#pragma once
// Named boolean flags on an object and the small pose state a renderer reads from them.
#include <map>
#include <string>
#include <string_view>

#include "platform/engine.h"

namespace engine {

class Animator final : public Component {
 public:
  void SetBool(std::string_view name, bool value);
  // An unknown flag reads as false.
  bool GetBool(std::string_view name) const;

  // "receive" while that flag is set, else "idle" while that one is, else "default".
  std::string_view state() const;
  // Scaled seconds since the state last changed.
  double stateTime() const { return stateTime_; }

 protected:
  void Update() override;

 private:
  std::map<std::string, bool, std::less<>> flags_;
  double stateTime_ = 0;
};

}  // namespace engine

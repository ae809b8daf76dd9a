#pragma once
// Public handlers of components by "Type.Method", as a scene button or an input script calls them.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace engine {

class World;

class HandlerRegistry {
 public:
  // Finds the live component and calls the handler; false when nothing live has it.
  using Fn = std::function<bool(World&, std::optional<int>)>;

  void Add(std::string qualifiedName, Fn fn) {
    handlers_[std::move(qualifiedName)] = std::move(fn);
  }
  const Fn* Find(std::string_view qualifiedName) const {
    auto it = handlers_.find(qualifiedName);
    return it == handlers_.end() ? nullptr : &it->second;
  }

  // Registers a member of T taking nothing, or one int, float or bool (0 when not given).
  template <class T, class R, class... A>
  void Bind(std::string typeName, std::string method, R (T::*fn)(A...));

 private:
  std::map<std::string, Fn, std::less<>> handlers_;
};

}  // namespace engine

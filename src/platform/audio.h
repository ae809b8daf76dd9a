#pragma once
// Audio as game code sees it. Clips are named assets, shared by everyone who plays them.
#include <memory>
#include <string>

namespace engine {

struct AudioClip {
  std::string name;
  std::string path;  // asset file, relative to the assets folder
};

using ClipRef = std::shared_ptr<const AudioClip>;

inline ClipRef MakeClip(std::string name, std::string path = {}) {
  return std::make_shared<const AudioClip>(AudioClip{std::move(name), std::move(path)});
}

inline std::string ClipName(const ClipRef& clip) {
  return clip ? clip->name : std::string("(none)");
}

}  // namespace engine

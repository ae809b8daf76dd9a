// Input scripts come from files anyone can hand the game.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/engine/log.h"
#include "platform/input_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static engine::LogCapture quiet(engine::LogCapture::Echo::Silence);
  quiet.Clear();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto script = engine::InputScript::Parse(text);
  int lastLine = 0;
  for (const auto& action : script.actions()) {
    // Lines come out in file order, each at a time that is a real number of seconds.
    if (action.line <= lastLine || !(action.time >= 0)) __builtin_trap();
    lastLine = action.line;
  }
  return 0;
}

// The cross-promotion descriptor, as a download or the cache in the data folder brings it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/engine/log.h"
#include "promo/self_cross_promo_utils.h"
#include "promo/self_cross_promotion_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static engine::LogCapture quiet(engine::LogCapture::Echo::Silence);
  quiet.Clear();
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  const auto descriptor = game::SelfCrossPromotionHandler::parseResponse(json);
  if (!descriptor) return 0;
  // The window picks among AppsCount games by index into Items.
  if (descriptor->AppsCount != static_cast<int>(descriptor->Items.size())) __builtin_trap();
  for (const auto& item : descriptor->Items) {
    // A relative icon address stays on the server the descriptor came from.
    const auto icon = game::SelfCrossPromoUtils::ResolveAddress(
        "http://127.0.0.1:8765/promo/descriptor.json", item.IconUrl);
    const bool relative = item.IconUrl.find(':') == std::string::npos &&
                          !std::string_view(item.IconUrl).starts_with("//");
    if (relative && !icon.starts_with("http://127.0.0.1:8765/")) __builtin_trap();
  }
  return 0;
}

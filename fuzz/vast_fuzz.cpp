// VAST documents from an ad server: read, resolved against where they came from, and chosen
// from as the game does.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ads/vast_reader.h"
#include "platform/engine/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static engine::LogCapture quiet(engine::LogCapture::Echo::Silence);
  quiet.Clear();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto doc = engine::ReadVast(bytes, size_t{1} << 20);
  if (doc.ok() && doc.ads.empty()) __builtin_trap();
  engine::ResolveVastAddresses(doc, "http://127.0.0.1:8765/ads/vast/unit.xml");
  for (const auto& ad : doc.ads) {
    engine::ChooseMediaFile(ad, 1280, 720);
    engine::ChooseImage(ad, 320, 50, false);
    engine::ChooseImage(ad, 1280, 720, true);
  }
  for (const auto& address : doc.errors) {
    engine::VastErrorAddress(address, engine::VastError::NoAd);
  }
  engine::ParseVastTime(bytes);
  engine::ParseVastOffset(bytes);
  return 0;
}

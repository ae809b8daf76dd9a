// The remote settings document, as a download brings it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/engine/log.h"
#include "platform/remote_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static engine::LogCapture quiet(engine::LogCapture::Echo::Silence);
  quiet.Clear();
  engine::RemoteSettings settings;
  settings.Open({}, size_t{1} << 20);  // no folder: nothing is kept on disk
  engine::WebResult result;
  result.status = 200;
  result.body.assign(reinterpret_cast<const char*>(data), size);
  settings.Take(result, "http://127.0.0.1/settings.json");
  for (const char* key : {"AdPriority0", "AdPriority1", "AdPriority4", "CB_promotion", ""}) {
    settings.GetInt(key, 7);
    settings.GetBool(key, true);
  }
  return 0;
}

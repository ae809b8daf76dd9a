// Finds the video decoder: linked into the program, or in its module, loaded on first use.
#include <dlfcn.h>

#include "platform/ads/video_decoder.h"
#include "platform/sdl/executable_folder.h"

// Defined only where the decoder itself is linked in; null otherwise.
extern "C" engine::VideoDecoder* curbside_open_video_decoder(
    const char* path, const engine::VideoDecoderOptions* options, std::string* error)
    __attribute__((weak));

namespace engine {

OpenVideoDecoderFn LoadVideoDecoder(std::string& error, const std::filesystem::path& module) {
  if (module.empty() && curbside_open_video_decoder != nullptr) {
    return &curbside_open_video_decoder;
  }
  std::filesystem::path file = module;
  if (file.empty()) {
    const std::filesystem::path folder = ExecutableFolder();
    file =
        folder.empty() ? std::filesystem::path(kVideoDecoderModule) : folder / kVideoDecoderModule;
  }
  // Never closed: decoders it made may still be running. Loading it again only counts it again.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    error = "cannot load the video decoder " + file.string() + ": " + (why ? why : "unknown");
    return nullptr;
  }
  void* entry = dlsym(handle, kVideoDecoderEntry);
  if (entry == nullptr) {
    error = file.string() + " has no " + kVideoDecoderEntry;
    dlclose(handle);
    return nullptr;
  }
  return reinterpret_cast<OpenVideoDecoderFn>(entry);
}

std::unique_ptr<VideoDecoder> VideoDecoder::Open(const std::filesystem::path& path,
                                                 const VideoDecoderOptions& options,
                                                 std::string& error) {
  const OpenVideoDecoderFn open = LoadVideoDecoder(error);
  if (open == nullptr) return nullptr;
  return std::unique_ptr<VideoDecoder>(open(path.c_str(), &options, &error));
}

}  // namespace engine

// Clips decoded with libsndfile (WAV, OGG, FLAC and whatever else it reads), once per file.
#include <sndfile.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/audio.h"

namespace engine {
namespace {

ClipRef SilentClip(const std::filesystem::path& relative, std::string asked) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = relative.stem().string();
  clip->path = std::move(asked);
  return clip;
}

// The whole file as float samples, or an error message saying why not.
std::string Decode(const std::filesystem::path& file, AudioClip& clip) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return "no such sound file";
  SF_INFO info{};
  SNDFILE* sf = sf_open(file.c_str(), SFM_READ, &info);
  if (sf == nullptr) return sf_strerror(nullptr);
  std::string error;
  if (info.channels < 1 || info.samplerate < 1) {
    error = "no channels or no sample rate";
  } else {
    clip.sampleRate = info.samplerate;
    clip.channels = info.channels;
    // Read in pieces rather than trusting the header's length: a damaged header may claim
    // more than any memory holds.
    const auto channels = static_cast<size_t>(info.channels);
    constexpr sf_count_t kPiece = 1 << 16;
    clip.samples.reserve(static_cast<size_t>(std::clamp<sf_count_t>(info.frames, 0, kPiece * 64)) *
                         channels);
    std::vector<float> piece(static_cast<size_t>(kPiece) * channels);
    for (;;) {
      const sf_count_t got = sf_readf_float(sf, piece.data(), kPiece);
      if (got <= 0) break;
      clip.samples.insert(
          clip.samples.end(), piece.begin(),
          piece.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(got) * channels));
    }
    if (sf_error(sf) != SF_ERR_NO_ERROR) error = sf_strerror(sf);
  }
  sf_close(sf);
  return error;
}

}  // namespace

ClipLibrary::ClipLibrary(std::filesystem::path assetsFolder) : folder_(std::move(assetsFolder)) {}

ClipRef ClipLibrary::Load(const std::string& path) {
  const std::filesystem::path relative = std::filesystem::path(path).lexically_normal();
  // "sfx/a.wav" and "sfx/./a.wav" are one file and share one clip.
  const std::string key = relative.generic_string();
  if (auto it = clips_.find(key); it != clips_.end()) return it->second;

  ClipRef result;
  const bool escapes = path.empty() || relative.is_absolute() || relative.has_root_path() ||
                       (!relative.empty() && *relative.begin() == "..");
  if (escapes) {
    Log::Error("Audio", "sound path must stay inside the assets folder: \"" + path + "\"");
    result = SilentClip(relative, path);
  } else {
    const std::filesystem::path file = folder_ / relative;
    auto clip = std::make_shared<AudioClip>();
    clip->name = relative.stem().string();
    clip->path = path;
    if (const std::string error = Decode(file, *clip); !error.empty()) {
      Log::Error("Audio", "cannot load sound " + file.string() + ": " + error);
      result = SilentClip(relative, path);
    } else {
      result = std::move(clip);
    }
  }
  // Failures are cached too: the error is said once and the game carries on without the sound.
  clips_.emplace(key, result);
  return result;
}

}  // namespace engine

// Clips decoded with libsndfile (WAV, OGG, FLAC and whatever else it reads), once per file;
// long ones are only measured here and read from their files as they play.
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

// The whole file as 16-bit samples, or, when it plays longer than `streamSeconds`, only its
// length; an error message says why neither.
std::string Decode(const std::filesystem::path& file, double streamSeconds, AudioClip& clip) {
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
    // more than any memory holds. A streamed clip is read through once all the same, so its
    // length is what really plays and a file that breaks off says so now.
    const auto channels = static_cast<size_t>(info.channels);
    constexpr sf_count_t kPiece = 1 << 16;
    const bool stream = static_cast<double>(info.frames) > streamSeconds * info.samplerate;
    if (!stream) {
      clip.samples.reserve(
          static_cast<size_t>(std::clamp<sf_count_t>(info.frames, 0, kPiece * 64)) * channels);
    }
    std::vector<float> piece(static_cast<size_t>(kPiece) * channels);
    size_t frames = 0;
    for (;;) {
      const sf_count_t got = sf_readf_float(sf, piece.data(), kPiece);
      if (got <= 0) break;
      const size_t count = static_cast<size_t>(got) * channels;
      frames += static_cast<size_t>(got);
      if (stream) continue;
      for (size_t i = 0; i < count; ++i) clip.samples.push_back(PcmSample(piece[i]));
    }
    if (sf_error(sf) != SF_ERR_NO_ERROR) {
      error = sf_strerror(sf);
    } else if (stream) {
      clip.streamFile = std::filesystem::absolute(file, ec);
      if (ec) clip.streamFile = file;
      clip.streamFrames = frames;
    }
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
    if (const std::string error = Decode(file, kStreamSeconds, *clip); !error.empty()) {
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

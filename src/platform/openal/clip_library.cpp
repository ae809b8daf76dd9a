// Clips read with libsndfile (WAV, OGG, FLAC and whatever else it reads), measured once per
// file here; the device reads their samples when it plays them.
#include <sndfile.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/audio.h"
#include "platform/openal/clip_file.h"

namespace engine {
namespace {

ClipRef SilentClip(const std::filesystem::path& relative, std::string asked) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = relative.stem().string();
  clip->path = std::move(asked);
  return clip;
}

}  // namespace

// Read in pieces rather than trusting the header's length: a damaged header may claim more
// than any memory holds, and a file that breaks off says so at once.
std::string ReadClipFile(const std::filesystem::path& file, ClipFileInfo& info,
                         std::vector<int16_t>* samples, double keepSeconds) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return "no such sound file";
  SF_INFO sfInfo{};
  SNDFILE* sf = sf_open(file.c_str(), SFM_READ, &sfInfo);
  if (sf == nullptr) return sf_strerror(nullptr);
  std::string error;
  if (sfInfo.channels < 1 || sfInfo.samplerate < 1) {
    error = "no channels or no sample rate";
  } else {
    info.sampleRate = sfInfo.samplerate;
    info.channels = sfInfo.channels;
    const auto channels = static_cast<size_t>(sfInfo.channels);
    constexpr sf_count_t kPiece = 1 << 16;
    const double keepFrames = keepSeconds * sfInfo.samplerate;
    if (samples != nullptr) {
      // Room for what may be kept: a track that will stream is only measured.
      const sf_count_t keepable =
          keepFrames > 0 ? static_cast<sf_count_t>(std::min(keepFrames, double{kPiece * 64})) : 0;
      samples->clear();
      samples->reserve(static_cast<size_t>(std::clamp<sf_count_t>(sfInfo.frames, 0, keepable)) *
                       channels);
    }
    std::vector<float> piece(static_cast<size_t>(kPiece) * channels);
    size_t frames = 0;
    for (;;) {
      const sf_count_t got = sf_readf_float(sf, piece.data(), kPiece);
      if (got <= 0) break;
      const size_t count = static_cast<size_t>(got) * channels;
      frames += static_cast<size_t>(got);
      if (samples == nullptr) continue;
      if (static_cast<double>(frames) > keepFrames) {
        // Too long to keep: only its length is wanted now.
        *samples = {};
        samples = nullptr;
        continue;
      }
      for (size_t i = 0; i < count; ++i) samples->push_back(PcmSample(piece[i]));
    }
    if (sf_error(sf) != SF_ERR_NO_ERROR) error = sf_strerror(sf);
    info.frames = frames;
  }
  sf_close(sf);
  return error;
}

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
    // Read through once all the same, so its length is what really plays and a bad file is
    // said now. A short clip's samples go straight to the device that plays them, which keeps
    // the only copy; the music stays in its file.
    ClipFileInfo info;
    std::vector<int16_t> samples;
    const bool decode = device_ != nullptr && !device_->isSilent();
    if (const std::string error =
            ReadClipFile(file, info, decode ? &samples : nullptr, kStreamSeconds);
        !error.empty()) {
      Log::Error("Audio", "cannot load sound " + file.string() + ": " + error);
      result = SilentClip(relative, path);
    } else {
      auto clip = std::make_shared<AudioClip>();
      clip->name = relative.stem().string();
      clip->path = path;
      clip->sampleRate = info.sampleRate;
      clip->channels = info.channels;
      std::error_code ec;
      clip->file = std::filesystem::absolute(file, ec);
      if (ec) clip->file = file;
      clip->fileFrames = info.frames;
      clip->stream = static_cast<double>(info.frames) > kStreamSeconds * info.sampleRate;
      if (decode && !clip->stream) device_->Prepare(clip, samples);
      result = std::move(clip);
    }
  }
  // Failures are cached too: the error is said once and the game carries on without the sound.
  clips_.emplace(key, result);
  return result;
}

}  // namespace engine

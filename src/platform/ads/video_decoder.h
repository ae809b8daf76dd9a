#pragma once
// Decodes a video advert's MP4 file: its H.264 pictures as RGBA, scaled down to fit a limit,
// and its AAC sound as interleaved float at the mixer's rate. Opening reads only the header;
// decoding runs ahead on a thread of its own, so a frame of the game never decodes anything.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct VideoDecoderOptions {
  int maxWidth = 1280;  // pictures larger than this are scaled down, keeping their shape
  int maxHeight = 720;
  int sampleRate = 44100;  // of the sound handed out
  int channels = 2;        // 1 or 2
};

// What the file's header says, and what decoding makes of it.
struct VideoInfo {
  double duration = 0;  // seconds
  int width = 0;        // as stored
  int height = 0;
  int pictureWidth = 0;  // as handed out
  int pictureHeight = 0;
  bool hasAudio = false;
};

struct VideoPicture {
  double time = 0;  // when it is due, seconds from the start
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // top row first
};

// Opened through the decoder module (FFmpeg and everything behind this interface), which is
// loaded the first time a video is opened: a game that never plays one never maps FFmpeg.
class VideoDecoder {
 public:
  // Opens `path` and reads its header: null, with why in `error`, for a file that cannot be
  // read, is not an MP4 holding an H.264 video (and, if it has sound, AAC), or is shorter than
  // its own index says; or when the decoder module cannot be loaded.
  static std::unique_ptr<VideoDecoder> Open(const std::filesystem::path& path,
                                            const VideoDecoderOptions& options, std::string& error);
  virtual ~VideoDecoder() = default;
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  virtual const VideoInfo& info() const = 0;

  // Starts decoding ahead; once only.
  virtual void Start() = 0;
  // Asks for pictures decoded past `pictureSeconds` and sound up to `soundSeconds`, and waits
  // up to `longest` for them (or for decoding to stop): runs that keep time by their own clock
  // rather than the wall's wait, a window asks and goes on.
  virtual void WaitUntil(double pictureSeconds, double soundSeconds,
                         std::chrono::milliseconds longest) = 0;
  // The newest picture due by `seconds`, dropping the older ones; none when no new one is due.
  virtual std::optional<VideoPicture> TakePicture(double seconds) = 0;
  // Moves the sound due before `seconds` to the end of `out`; returns the sample frames moved.
  virtual size_t TakeSound(double seconds, std::vector<float>& out) = 0;

  // Where the pictures decoded so far end, in seconds.
  virtual double decodedUntil() const = 0;
  // Every picture and sample of the file is decoded (some may still wait to be taken).
  virtual bool ended() const = 0;
  // Why decoding stopped before the end; empty while it has not.
  virtual std::string failure() const = 0;

 protected:
  VideoDecoder() = default;
};

// The module's file, looked for beside the executable (by name alone where the executable's
// folder is unknown, as in an Android app, whose linker finds it among the app's libraries).
inline constexpr const char* kVideoDecoderModule = "libcurbside_video.so";
// Its one entry point, with C linkage so it is found by name: a new decoder or null with why.
inline constexpr const char* kVideoDecoderEntry = "curbside_open_video_decoder";
using OpenVideoDecoderFn = VideoDecoder* (*)(const char* path, const VideoDecoderOptions* options,
                                             std::string* error);

// The entry point: the decoder linked into this program if it is (tests and benches link it),
// else from `module` (default: kVideoDecoderModule as above), loaded once and kept. Null, with
// why in `error`, when the module cannot be loaded.
OpenVideoDecoderFn LoadVideoDecoder(std::string& error, const std::filesystem::path& module = {});

}  // namespace engine

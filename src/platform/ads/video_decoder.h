#pragma once
// Decodes a video advert's MP4 file: its H.264 pictures as RGBA, scaled down to fit a limit,
// and its AAC sound as interleaved float at the mixer's rate. Opening reads only the header;
// decoding runs ahead on a thread of its own, so a frame of the game never decodes anything.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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

class VideoDecoder {
 public:
  // Opens `path` and reads its header: null, with why in `error`, for a file that cannot be
  // read, is not an MP4 holding an H.264 video (and, if it has sound, AAC), or is shorter than
  // its own index says.
  static std::unique_ptr<VideoDecoder> Open(const std::filesystem::path& path,
                                            const VideoDecoderOptions& options, std::string& error);
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  const VideoInfo& info() const { return info_; }

  // Starts decoding ahead; once only.
  void Start();
  // Asks for pictures decoded past `pictureSeconds` and sound up to `soundSeconds`, and waits
  // up to `longest` for them (or for decoding to stop): runs that keep time by their own clock
  // rather than the wall's wait, a window asks and goes on.
  void WaitUntil(double pictureSeconds, double soundSeconds, std::chrono::milliseconds longest);
  // The newest picture due by `seconds`, dropping the older ones; none when no new one is due.
  std::optional<VideoPicture> TakePicture(double seconds);
  // Moves the sound due before `seconds` to the end of `out`; returns the sample frames moved.
  size_t TakeSound(double seconds, std::vector<float>& out);

  // Where the pictures decoded so far end, in seconds.
  double decodedUntil() const;
  // Every picture and sample of the file is decoded (some may still wait to be taken).
  bool ended() const;
  // Why decoding stopped before the end; empty while it has not.
  std::string failure() const;

 private:
  struct Codecs;
  VideoDecoder(std::unique_ptr<Codecs> codecs, const VideoDecoderOptions& options, VideoInfo info);
  void Run();
  // Decodes one packet's worth; false once there is nothing more to decode.
  bool Step();
  bool Drain(bool video);
  void PushPicture(double time, double length);
  void PushSound(int frames);
  void Stop(const std::string& why);
  bool Full() const;

  std::unique_ptr<Codecs> c_;  // only the worker touches it once started
  VideoDecoderOptions options_;
  VideoInfo info_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<VideoPicture> pictures_;
  std::vector<float> sound_;  // interleaved, not yet taken
  uint64_t soundTaken_ = 0;   // sample frames handed out
  double picturesUntil_ = 0;
  uint64_t soundFrames_ = 0;  // decoded since the start
  double wantPictures_ = 0;
  double wantSound_ = 0;
  bool ended_ = false;
  bool stopping_ = false;
  std::string failure_;
  std::thread worker_;
};

}  // namespace engine

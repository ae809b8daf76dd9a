/*
 * Turns one MP4 into queues of timed RGBA pictures and interleaved sound that a player drains by
 * its own clock. Opening checks the container, codecs, length and size, and sets up the decoders
 * before an object exists, so a file that fails there yields only an error text. After Start, one
 * worker thread reads packets, decodes and converts them, and appends to the queues under a mutex;
 * the player's calls take from those queues and raise the wanted times. A single condition
 * variable links the two sides: taking or asking wakes the worker, new output or a stop wakes a
 * waiting player.
 */
#include "platform/ads/video_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace engine {
namespace {

// Pictures decoded ahead of what was asked for; at 25 a second about half a second.
constexpr size_t kPicturesAhead = 12;
// A file whose pictures stop this much before its stated length was cut short.
constexpr double kShortBy = 0.2;
// The longest a clock-driven run waits for the decoder before going on without it.
constexpr auto kLongestWait = std::chrono::milliseconds(5000);

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof(text));
  return text;
}

// Where the last byte any packet of `stream` needs lies, by the demuxer's index.
int64_t IndexEnd(AVStream* stream) {
  // An empty index leaves this at 0, which passes the size check in Open. The largest end is kept
  // because entries need not lie in file order.
  int64_t end = 0;
  const int count = avformat_index_get_entries_count(stream);
  for (int i = 0; i < count; ++i) {
    const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
    if (entry != nullptr) end = std::max(end, entry->pos + entry->size);
  }
  return end;
}

// Stream times count ticks of a rational base: 1024 ticks of 1/12800 s are 0.08 s.
double Seconds(int64_t value, AVRational base) {
  return static_cast<double>(value) * av_q2d(base);
}

}  // namespace

// The FFmpeg decoder behind the interface: this file and FFmpeg make up the decoder module.
class FfmpegVideoDecoder final : public VideoDecoder {
 public:
  static std::unique_ptr<FfmpegVideoDecoder> Open(const std::filesystem::path& path,
                                                  const VideoDecoderOptions& options,
                                                  std::string& error);
  ~FfmpegVideoDecoder() override;

  const VideoInfo& info() const override { return info_; }
  void Start() override;
  void WaitUntil(double pictureSeconds, double soundSeconds,
                 std::chrono::milliseconds longest) override;
  std::optional<VideoPicture> TakePicture(double seconds) override;
  size_t TakeSound(double seconds, std::vector<float>& out) override;
  double decodedUntil() const override;
  bool ended() const override;
  std::string failure() const override;

 private:
  struct Codecs;
  FfmpegVideoDecoder(std::unique_ptr<Codecs> codecs, const VideoDecoderOptions& options,
                     VideoInfo info);
  void Run();
  // Decodes one packet's worth; false once there is nothing more to decode.
  bool Step();
  bool Drain(bool video);
  void PushPicture(double time, double length);
  void PushSound(int frames);
  void Stop(const std::string& why);
  bool Full() const;

  // The worker also frees this when it finishes, so what the player's side needs later is kept in
  // `info_` and `options_`, which stay unchanged after construction and are read without the lock.
  std::unique_ptr<Codecs> c_;  // only the worker touches it once started
  VideoDecoderOptions options_;
  VideoInfo info_;

  // Guards everything below except `worker_`. It is not recursive, so Stop, PushPicture and
  // PushSound must be called without it held.
  mutable std::mutex mutex_;
  // Shared by both directions, the worker waiting for room and the player waiting for output,
  // hence notify_all throughout.
  std::condition_variable changed_;
  std::deque<VideoPicture> pictures_;
  std::vector<float> sound_;  // interleaved, not yet taken
  uint64_t soundTaken_ = 0;   // sample frames handed out
  // End of the furthest picture decoded, whether still queued or already taken; it never moves
  // back.
  double picturesUntil_ = 0;
  uint64_t soundFrames_ = 0;  // decoded since the start
  // The times last asked for through WaitUntil. They keep the worker going past its usual limit
  // until they are reached.
  double wantPictures_ = 0;
  double wantSound_ = 0;
  bool ended_ = false;
  bool stopping_ = false;
  std::string failure_;
  std::thread worker_;
};

// Owns each FFmpeg object as a raw pointer. Open fills it step by step and may return at any
// point, leaving the destructor to free what was made so far.
struct FfmpegVideoDecoder::Codecs {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  int videoStream = -1;
  int audioStream = -1;
  AVRational videoBase{1, 25};
  int64_t videoStart = 0;
  // Stands when the file gives no usable frame rate.
  double pictureLength = 1.0 / 25;
  double lastPictureEnd = 0;
  SwsContext* scale = nullptr;
  SwrContext* resample = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  // Scratch for one resampled block, kept between calls to reuse its memory.
  std::vector<float> converted;

  // These free functions accept null, so a half-filled object is destroyed the same way as a
  // complete one.
  ~Codecs() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    swr_free(&resample);
    sws_freeContext(scale);
    avcodec_free_context(&audio);
    avcodec_free_context(&video);
    avformat_close_input(&format);
  }

  bool OpenCodec(AVStream* stream, AVCodecContext*& context, std::string& error) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    // The context is stored in the caller's member straight away, so it is freed with Codecs even
    // when a later step here fails.
    context = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    int r = context != nullptr ? avcodec_parameters_to_context(context, stream->codecpar)
                               : AVERROR_DECODER_NOT_FOUND;
    if (r >= 0) r = avcodec_open2(context, codec, nullptr);
    if (r < 0) {
      error = std::string("cannot decode its ") + avcodec_get_name(stream->codecpar->codec_id) +
              ": " + AvError(r);
      return false;
    }
    return true;
  }
};

std::unique_ptr<FfmpegVideoDecoder> FfmpegVideoDecoder::Open(const std::filesystem::path& path,
                                                             const VideoDecoderOptions& options,
                                                             std::string& error) {
  // Our own messages say what went wrong; FFmpeg's would only repeat it on the console.
  av_log_set_level(AV_LOG_QUIET);
  auto c = std::make_unique<Codecs>();
  // Naming the demuxer makes FFmpeg read the file as MP4 instead of guessing a format from its
  // contents.
  const AVInputFormat* mp4 = av_find_input_format("mp4");
  int r = avformat_open_input(&c->format, path.c_str(), mp4, nullptr);
  if (r < 0) {
    error = "not an MP4 file (" + AvError(r) + ")";
    return nullptr;
  }
  c->videoStream = av_find_best_stream(c->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (c->videoStream < 0) {
    error = "the file holds no video";
    return nullptr;
  }
  AVStream* video = c->format->streams[c->videoStream];
  if (video->codecpar->codec_id != AV_CODEC_ID_H264) {
    error =
        std::string("its video is ") + avcodec_get_name(video->codecpar->codec_id) + ", not H.264";
    return nullptr;
  }
  const int audio =
      av_find_best_stream(c->format, AVMEDIA_TYPE_AUDIO, -1, c->videoStream, nullptr, 0);
  // A file without sound is accepted and plays silent, but one whose sound is not AAC is refused
  // as a whole.
  if (audio >= 0) {
    const AVCodecID id = c->format->streams[audio]->codecpar->codec_id;
    if (id != AV_CODEC_ID_AAC) {
      error = std::string("its sound is ") + avcodec_get_name(id) + ", not AAC";
      return nullptr;
    }
    c->audioStream = audio;
  }

  // An MP4 with its index at the front opens normally even when the media data after it is
  // missing, so the index is compared with the real size. A size that cannot be told (negative)
  // skips the test.
  const int64_t size = avio_size(c->format->pb);
  for (int s : {c->videoStream, c->audioStream}) {
    if (s < 0) continue;
    const int64_t needed = IndexEnd(c->format->streams[s]);
    if (size >= 0 && needed > size) {
      error = "the file is cut short: " + std::to_string(size) + " of " + std::to_string(needed) +
              " bytes";
      return nullptr;
    }
  }

  VideoInfo info;
  c->videoBase = video->time_base;
  c->videoStart = video->start_time != AV_NOPTS_VALUE ? video->start_time : 0;
  // The video stream's own length comes first, in its time base; the container's, in microseconds,
  // is the fallback. A length is required because Step measures the decoded pictures against it at
  // the end.
  if (video->duration > 0) {
    info.duration = Seconds(video->duration, video->time_base);
  } else if (c->format->duration > 0) {
    info.duration = static_cast<double>(c->format->duration) / AV_TIME_BASE;
  }
  if (!(info.duration > 0)) {
    error = "the file does not say how long it is";
    return nullptr;
  }
  const AVRational rate =
      video->avg_frame_rate.num > 0 ? video->avg_frame_rate : video->r_frame_rate;
  if (rate.num > 0 && rate.den > 0) c->pictureLength = 1 / av_q2d(rate);

  info.width = video->codecpar->width;
  info.height = video->codecpar->height;
  if (info.width <= 0 || info.height <= 0) {
    error = "its pictures have no size";
    return nullptr;
  }
  // The 1.0 prevents enlarging, and the smaller ratio keeps the shape. With limits of 1280x720, a
  // 1080x1920 video gets min(1, 1.185, 0.375) = 0.375 and comes out as 405x720.
  const double fit = std::min({1.0, static_cast<double>(options.maxWidth) / info.width,
                               static_cast<double>(options.maxHeight) / info.height});
  // At least one pixel, since a very thin video could round to zero.
  info.pictureWidth = std::max(1, static_cast<int>(std::lround(info.width * fit)));
  info.pictureHeight = std::max(1, static_cast<int>(std::lround(info.height * fit)));

  if (!c->OpenCodec(video, c->video, error)) return nullptr;
  if (c->audioStream >= 0) {
    if (!c->OpenCodec(c->format->streams[c->audioStream], c->audio, error)) return nullptr;
    AVChannelLayout out{};
    av_channel_layout_default(&out, options.channels == 1 ? 1 : 2);
    r = swr_alloc_set_opts2(&c->resample, &out, AV_SAMPLE_FMT_FLT, options.sampleRate,
                            &c->audio->ch_layout, c->audio->sample_fmt, c->audio->sample_rate, 0,
                            nullptr);
    if (r >= 0) r = swr_init(c->resample);
    av_channel_layout_uninit(&out);
    if (r < 0) {
      error = "cannot convert its sound: " + AvError(r);
      return nullptr;
    }
    info.hasAudio = true;
  }
  c->packet = av_packet_alloc();
  c->frame = av_frame_alloc();
  if (c->packet == nullptr || c->frame == nullptr) {
    error = "out of memory";
    return nullptr;
  }
  // The stored options carry the same channel count the resampler was given, because PushSound and
  // TakeSound use it to turn frames into float counts.
  VideoDecoderOptions kept = options;
  kept.channels = options.channels == 1 ? 1 : 2;
  return std::unique_ptr<FfmpegVideoDecoder>(new FfmpegVideoDecoder(std::move(c), kept, info));
}

FfmpegVideoDecoder::FfmpegVideoDecoder(std::unique_ptr<Codecs> codecs,
                                       const VideoDecoderOptions& options, VideoInfo info)
    : c_(std::move(codecs)), options_(options), info_(info) {}

// The flag is set under the lock so the worker cannot miss it between testing its condition and
// going to sleep. A step already under way finishes before the join returns, and only then do the
// members go.
FfmpegVideoDecoder::~FfmpegVideoDecoder() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void FfmpegVideoDecoder::Start() {
  // A finished worker stays joinable until the destructor, so a second call stops at the first
  // test and never reads `c_` while the worker may be resetting it.
  if (worker_.joinable() || !c_) return;
  worker_ = std::thread([this] { Run(); });
}

// ---------------------------------------------------------------- the worker

bool FfmpegVideoDecoder::Full() const {
  // Call with `mutex_` held. The worker rests only when the queue is long enough and both wanted
  // times are met. If sound is wanted up to 1 s and the file stores it late, pictures go on past
  // the twelve until that sound arrives; resting at twelve would leave WaitUntil waiting for its
  // full time.
  const double soundUntil = static_cast<double>(soundFrames_) / options_.sampleRate;
  return pictures_.size() >= kPicturesAhead && picturesUntil_ > wantPictures_ &&
         (!info_.hasAudio || soundUntil >= wantSound_);
}

void FfmpegVideoDecoder::Run() {
  for (;;) {
    {
      // The lock covers only the wait and the checks; Step runs without it, so the player can take
      // pictures while one is being decoded.
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || !Full(); });
      if (stopping_ || !failure_.empty()) break;
    }
    if (!Step()) break;
  }
  c_.reset();  // the file and the codecs go as soon as they are done with
}

bool FfmpegVideoDecoder::Step() {
  Codecs& c = *c_;
  const int r = av_read_frame(c.format, c.packet);
  if (r == AVERROR_EOF) {
    // Out of packets: what the decoders still hold comes out, then the end.
    avcodec_send_packet(c.video, nullptr);
    if (!Drain(true)) return false;
    if (c.audio != nullptr) {
      avcodec_send_packet(c.audio, nullptr);
      if (!Drain(false)) return false;
      PushSound(0);  // what the resampler holds back
    }
    std::lock_guard lock(mutex_);
    // With a stated 15 s, pictures ending at 14.9 s count as complete, while an end at 14.7 s is a
    // failure. Only the pictures are measured, not the sound.
    if (picturesUntil_ + kShortBy < info_.duration) {
      failure_ = "its pictures end at " + std::to_string(picturesUntil_) + " s of " +
                 std::to_string(info_.duration) + " s";
    } else {
      ended_ = true;
    }
    changed_.notify_all();
    return false;
  }
  if (r < 0) {
    Stop("cannot read the file: " + AvError(r));
    return false;
  }
  // The result is held until the packet is unreferenced, so both outcomes release its data.
  // Packets of other streams are just dropped.
  bool ok = true;
  if (c.packet->stream_index == c.videoStream || c.packet->stream_index == c.audioStream) {
    const bool video = c.packet->stream_index == c.videoStream;
    const int sent = avcodec_send_packet(video ? c.video : c.audio, c.packet);
    if (sent < 0 && sent != AVERROR(EAGAIN)) {
      Stop(std::string("cannot decode its ") + (video ? "pictures: " : "sound: ") + AvError(sent));
      ok = false;
    } else {
      ok = Drain(video);
    }
  }
  av_packet_unref(c.packet);
  return ok;
}

bool FfmpegVideoDecoder::Drain(bool video) {
  Codecs& c = *c_;
  AVCodecContext* context = video ? c.video : c.audio;
  // One packet may give no picture or several, because the decoder holds pictures back to put them
  // in showing order. EAGAIN means it wants another packet and EOF that it is flushed; both are a
  // normal end here.
  for (;;) {
    const int r = avcodec_receive_frame(context, c.frame);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) {
      Stop(std::string("cannot decode its ") + (video ? "pictures: " : "sound: ") + AvError(r));
      return false;
    }
    if (video) {
      const int64_t ts = c.frame->best_effort_timestamp != AV_NOPTS_VALUE
                             ? c.frame->best_effort_timestamp
                             : c.frame->pts;
      // A picture without a time follows the one before it.
      const double time =
          ts != AV_NOPTS_VALUE ? Seconds(ts - c.videoStart, c.videoBase) : c.lastPictureEnd;
      // Uses the same clamped time as the picture, so one without a timestamp starts where this
      // one ends. With base 1/12800 and start 512, a timestamp of 1024 gives 0.04 s, and at 25 a
      // second the next would fall at 0.08 s.
      c.lastPictureEnd = std::max(0.0, time) + c.pictureLength;
      PushPicture(std::max(0.0, time), c.pictureLength);
    } else {
      PushSound(c.frame->nb_samples);
    }
    av_frame_unref(c.frame);
  }
}

void FfmpegVideoDecoder::PushPicture(double time, double length) {
  Codecs& c = *c_;
  VideoPicture picture;
  picture.time = time;
  picture.width = info_.pictureWidth;
  picture.height = info_.pictureHeight;
  // Reuses the scaler while size and format stay the same and builds a new one if the stream
  // changes them midway.
  c.scale = sws_getCachedContext(
      c.scale, c.frame->width, c.frame->height, static_cast<AVPixelFormat>(c.frame->format),
      picture.width, picture.height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (c.scale == nullptr) {
    Stop("cannot convert its pictures");
    return;
  }
  // Four bytes a pixel with no row padding: 1280x720 takes 3,686,400 bytes, so twelve waiting
  // pictures hold about 44 MB.
  picture.rgba.resize(static_cast<size_t>(picture.width) * picture.height * 4);
  uint8_t* planes[4] = {picture.rgba.data(), nullptr, nullptr, nullptr};
  const int strides[4] = {picture.width * 4, 0, 0, 0};
  sws_scale(c.scale, c.frame->data, c.frame->linesize, 0, c.frame->height, planes, strides);
  // Taken only after the scaling, which is the slow part and touches nothing shared.
  std::lock_guard lock(mutex_);
  // The first picture is what shows from the start, whatever delay the encoder gave it.
  if (picturesUntil_ == 0) picture.time = 0;
  // The max keeps the end from moving back when a timestamp does.
  picturesUntil_ = std::max(picturesUntil_, picture.time + length);
  // Decoding order is not showing order only inside the decoder; out of it they come in time.
  pictures_.push_back(std::move(picture));
  changed_.notify_all();
}

void FfmpegVideoDecoder::PushSound(int frames) {
  Codecs& c = *c_;
  // An upper bound that includes samples the resampler still holds; the real count comes from the
  // conversion. `frames` of 0 passes no input and so flushes it.
  const int room = swr_get_out_samples(c.resample, frames);
  if (room <= 0) return;
  const auto channels = static_cast<size_t>(options_.channels);
  c.converted.resize(static_cast<size_t>(room) * channels);
  auto* out = reinterpret_cast<uint8_t*>(c.converted.data());
  const int made = frames > 0
                       ? swr_convert(c.resample, &out, room,
                                     const_cast<const uint8_t**>(c.frame->extended_data), frames)
                       : swr_convert(c.resample, &out, room, nullptr, 0);
  if (made <= 0) return;
  std::lock_guard lock(mutex_);
  sound_.insert(sound_.end(), c.converted.begin(),
                c.converted.begin() + static_cast<std::ptrdiff_t>(made * channels));
  // Counts frames, not floats: 941 stereo frames add 941 here and 1882 values to `sound_`.
  soundFrames_ += static_cast<uint64_t>(made);
  changed_.notify_all();
}

void FfmpegVideoDecoder::Stop(const std::string& why) {
  // Only records the reason and wakes a waiting player. The worker itself ends when Step returns
  // false or when Run next sees the text.
  std::lock_guard lock(mutex_);
  failure_ = why;
  changed_.notify_all();
}

// ---------------------------------------------------------------- the player's side

void FfmpegVideoDecoder::WaitUntil(double pictureSeconds, double soundSeconds,
                                   std::chrono::milliseconds longest) {
  std::unique_lock lock(mutex_);
  // Stored even when the call does not wait, so a caller passing zero still steers how far ahead
  // the worker decodes.
  wantPictures_ = pictureSeconds;
  wantSound_ = soundSeconds;
  changed_.notify_all();
  // Without a worker nothing would ever meet the condition, so a call before Start returns at
  // once.
  if (!worker_.joinable() || longest.count() <= 0) return;
  // The times are compared exactly as in Full, so a worker that rests because it is full has
  // already satisfied this wait.
  changed_.wait_for(lock, std::min<std::chrono::milliseconds>(longest, kLongestWait), [&] {
    const double soundUntil = static_cast<double>(soundFrames_) / options_.sampleRate;
    return ended_ || !failure_.empty() ||
           (picturesUntil_ > pictureSeconds && (!info_.hasAudio || soundUntil >= soundSeconds));
  });
}

std::optional<VideoPicture> FfmpegVideoDecoder::TakePicture(double seconds) {
  std::optional<VideoPicture> due;
  {
    std::lock_guard lock(mutex_);
    // With pictures at 0, 0.04 and 0.08 s, asking for 0.05 drops the first, returns the second and
    // leaves the third queued. The small margin lets a picture due exactly now pass despite
    // rounding.
    while (!pictures_.empty() && pictures_.front().time <= seconds + 1e-6) {
      due = std::move(pictures_.front());
      pictures_.pop_front();
    }
  }
  // Fewer queued pictures may mean the worker has room again.
  if (due) changed_.notify_all();
  return due;
}

size_t FfmpegVideoDecoder::TakeSound(double seconds, std::vector<float>& out) {
  const auto channels = static_cast<size_t>(options_.channels);
  std::lock_guard lock(mutex_);
  // The amount due is worked out from the start of the video, not from the last call, so rounding
  // never adds up. At 44100 Hz, 0.5 s is 22050 frames; with 20000 taken, 2050 are wanted. If only
  // 1000 are decoded, those move and the rest is still owed to the next call. The margin stops a
  // product just under a whole number from losing a frame.
  const double due = std::floor(std::max(0.0, seconds) * options_.sampleRate + 1e-6);
  const uint64_t wanted =
      static_cast<uint64_t>(due) > soundTaken_ ? static_cast<uint64_t>(due) - soundTaken_ : 0;
  const size_t frames = std::min(sound_.size() / channels, static_cast<size_t>(wanted));
  if (frames == 0) return 0;
  const auto end = sound_.begin() + static_cast<std::ptrdiff_t>(frames * channels);
  out.insert(out.end(), sound_.begin(), end);
  sound_.erase(sound_.begin(), end);
  soundTaken_ += frames;
  changed_.notify_all();
  return frames;
}

double FfmpegVideoDecoder::decodedUntil() const {
  std::lock_guard lock(mutex_);
  return picturesUntil_;
}

bool FfmpegVideoDecoder::ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

std::string FfmpegVideoDecoder::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

}  // namespace engine

// The module's entry point; a program that links this file finds it without loading anything.
extern "C" engine::VideoDecoder* curbside_open_video_decoder(
    const char* path, const engine::VideoDecoderOptions* options, std::string* error) {
  // Ownership passes to the caller as a plain pointer, to be deleted through VideoDecoder's
  // virtual destructor. `options` and `error` are dereferenced, so neither may be null.
  return engine::FfmpegVideoDecoder::Open(path, *options, *error).release();
}

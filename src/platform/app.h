#pragma once
// Application services: who the application is, where saved data lives, and handing web and
// store addresses to the system.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class World;
class Component;

// The platform's per-user data folder for this game (created if missing); empty on failure.
std::filesystem::path DefaultDataFolder();

// Held by one running copy of the game per data folder, so that two copies never write the
// same saved progress. Released when destroyed or when the process ends, however it ends.
class DataFolderLock {
 public:
  enum class Outcome { Held, HeldElsewhere, Unavailable };
  // `Unavailable` (with `error`) when no lock file can be opened in `dir`, e.g. a read-only
  // folder that has none yet: the caller may go on without one.
  static std::unique_ptr<DataFolderLock> Take(const std::filesystem::path& dir, Outcome& outcome,
                                              std::string& error);
  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

 private:
  explicit DataFolderLock(int fd) : fd_(fd) {}
  int fd_;
};

// Where the game's sounds, fonts and images are: $CURBSIDE_ASSETS when set, else the
// assets folder the build was made from.
std::filesystem::path AssetFolder();

// The identifier the store knows this application by (its package name): the world's
// "app_id" setting, which a packaged build sets from its manifest.
std::string ApplicationId(World& world);

// Why OpenAddress would refuse the address, or null when it would take it.
const char* AddressRefusal(std::string_view address);
// Why WebGet would refuse the address (http:// and https:// only), or null when it would not.
const char* DownloadRefusal(std::string_view address);

// Opens an http://, https:// or market:// address in the system's browser or store (scheme
// case-insensitive, something after it, no spaces or control characters), with one log line
// "opening ADDRESS". Anything else gets one error-log line and opens nothing. A headless world
// records the address in AppState::openedAddresses instead. Returns whether it was taken.
bool OpenAddress(World& world, std::string_view address);

// --- the network: nothing here ever blocks a frame

// How much a download may bring: each use has its own cap (settings web_cap_document,
// web_cap_image, web_cap_video), counted as the bytes arrive.
enum class WebBudget { Document, Image, Video };

// How a GET ended. `error` is empty on success; a refused address, a time-out, a cap
// exceeded, a transport failure or an HTTP status of 400 or more each give a text naming it
// ("HTTP 404"). Nothing is logged for it: the one line a failure costs is the asker's.
struct WebResult {
  std::string error;
  long status = 0;  // the HTTP status, 0 when no answer came
  // The bytes as they came, text or binary; an empty body is a success like any other. A
  // failure brings none, not even an error page or the part that came before it.
  std::string body;
  bool ok() const { return error.empty(); }
};

namespace detail {
struct WebRequestState;
}

// A GET in flight, shared by whoever holds a copy. It reports between frames, on the main
// thread; once done it stays done.
class WebRequest {
 public:
  WebRequest() = default;
  explicit WebRequest(std::shared_ptr<detail::WebRequestState> state) : state_(std::move(state)) {}

  bool valid() const { return state_ != nullptr; }
  bool done() const;
  // What came back; empty until done.
  const WebResult& result() const;
  // Gives the request up: it reports nothing, now or later, and done() stays false. A request
  // already done keeps its result.
  void Cancel() const;

 private:
  std::shared_ptr<detail::WebRequestState> state_;
};

// Starts a GET of an http:// or https:// address on the world's network worker. `onDone`, if
// given, runs on the main thread in the frame the result is handed over; a sequence can also
// wait for done(). While `owner` is given and is destroyed first, the request is cancelled and
// reports nothing. The worker and its sockets exist only once a first request is made.
WebRequest WebGet(World& world, std::string_view address, WebBudget budget,
                  std::function<void(const WebResult&)> onDone = nullptr,
                  const Component* owner = nullptr);

// Whether the device has a usable network: on Linux an interface other than loopback that is
// up and running with an IPv4 or IPv6 address beyond link-local. A test may decide the answer
// (AppState::reachableOverride).
bool NetworkReachable(World& world);

namespace detail {
struct PingState;
}

// An ICMP echo to an IPv4 address, followed frame by frame (read at the start of each frame).
// It is always done within the ping_cap setting of real time (the world's unscaled time), even
// while game time stands still; no answer is no answer, never a fast one. A Ping made by no
// StartPing is done with no answer.
class Ping {
 public:
  Ping() = default;
  explicit Ping(std::shared_ptr<detail::PingState> state) : state_(std::move(state)) {}

  bool isDone() const;
  // Round trip in whole milliseconds once done (0 for under half of one, as on loopback); -1
  // while not done and when no answer came.
  int time() const;

 private:
  std::shared_ptr<detail::PingState> state_;
};

// Sends one echo request to `ipv4` ("A.B.C.D") on a socket of its own, never blocking. A
// malformed address, or a system that lets neither an ICMP datagram socket nor a raw socket be
// opened (said once per process), gives a ping done at once with no answer. With
// AppState::pingsUnanswered set (tests) nothing is sent and only the cap ends the ping.
Ping StartPing(World& world, std::string_view ipv4);

// --- pictures that come from outside the game (advert creatives, other games' icons):
// decoded within limits, so a hostile or broken file costs a message, never the game.

struct ImageLimits {
  uint32_t maxWidth = 4096;
  uint32_t maxHeight = 4096;
  size_t maxDecodedBytes = size_t{32} << 20;  // RGBA, 4 bytes a pixel
};

struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // top row first
};

// Any PNG within `limits`, as 8-bit RGBA. Nullopt with the reason in `error` otherwise: not a
// PNG, truncated, too wide or tall, or too large once decoded.
std::optional<DecodedImage> DecodePng(std::string_view bytes, std::string& error,
                                      const ImageLimits& limits = {});

}  // namespace engine

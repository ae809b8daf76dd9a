/*
 * Drives the game's web requests against small local servers and checks what the caller gets back.
 * WebGet starts a request, a worker thread fetches, and a later World::Frame hands the result over
 * on the main thread, so the helpers keep stepping frames in real time until the handle is done.
 * Tables of cases cover failures, good answers and ways of giving a request up. The remaining
 * tests watch the worker itself: when its thread starts, how fast it ends with its world, and when
 * the real program maps libcurl.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/app.h"
#include "platform/engine.h"
#include "platform/net/web_client.h"
#include "support/frames.h"
#include "support/http_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using engine::WebBudget;
using engine::WebResult;
using testing_support::HttpServer;
using testing_support::RawListener;
using testing_support::RefusingPort;

// Short limits keep the faults quick; each fault must end within its own limit.
constexpr double kConnectSeconds = 0.5;
constexpr double kTransferSeconds = 0.6;
// Small enough to overstep with a short body: 1025 bytes already fail.
constexpr int kDocumentCap = 1024;
// Time for a frame loop on a loaded machine to notice an answer, over any limit.
constexpr double kSlackSeconds = 1.0;

// An empty component, used only as the owner whose destruction should silence a request.
struct Owner : engine::Component {};

// Linux keeps one directory per thread of the process under /proc/self/task, so counting the
// entries counts the threads.
int ThreadCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

class WebRequestTest : public ::testing::Test {
 protected:
  WebRequestTest() {
    // The limits go in before a test makes its first request. A test that needs other values sets
    // them again before it fetches.
    auto& s = world_->settings();
    s.Set("web_connect_timeout", std::to_string(kConnectSeconds));
    s.Set("web_transfer_timeout", std::to_string(kTransferSeconds));
    s.Set("web_cap_document", std::to_string(kDocumentCap));
    // Exactly 256 times 256, the size of the body in the ImageAtItsCap case.
    s.Set("web_cap_image", "65536");
  }

  // Steps frames in real time until the request is done, or `seconds` have passed.
  double RunUntilDone(const engine::WebRequest& request, double seconds = 5) {
    // The clock is the real one because the worker and the servers run in real time, whatever step
    // Frame is given. The short sleep leaves them the processor between frames.
    const auto start = Clock::now();
    while (!request.done() &&
           std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
      world_->Frame(1.0 / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  // Steps frames in real time for `seconds`.
  void RunFor(double seconds) {
    // Unlike RunUntilDone this does not stop early, which is what a test needs to show that
    // something does not happen.
    const auto start = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
      world_->Frame(1.0 / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  struct Fetched {
    WebResult result;
    int calls = 0;
    double seconds = 0;
  };

  Fetched Fetch(const std::string& address, WebBudget budget = WebBudget::Document) {
    Fetched out;
    // The callback writes into `out` by reference. It runs inside the frames stepped below, while
    // `out` is still alive, and copies the result. The count lets tests tell a single report from
    // a repeated one.
    const auto request = engine::WebGet(*world_, address, budget, [&](const WebResult& r) {
      out.result = r;
      ++out.calls;
    });
    out.seconds = RunUntilDone(request);
    EXPECT_TRUE(request.done()) << address;
    return out;
  }

  // Members are destroyed in reverse order, so the world and its requests go before the server
  // they talk to and the log they may write to. The world sits behind a pointer so that a test can
  // end it early and time that.
  engine::LogCapture log_;
  HttpServer server_;
  std::unique_ptr<engine::World> world_ = std::make_unique<engine::World>();
};

// ---------------------------------------------------------------- faults

struct FaultCase {
  const char* name;
  // Sets the fault up on the fixture's servers (or its own) and gives the address to fetch.
  std::function<std::string(HttpServer&, std::vector<std::shared_ptr<void>>&)> serve;
  const char* error;  // a part of the error text
  long status;
  double limit;  // seconds the fault may take to end
};

// GoogleTest finds this by argument lookup and prints the case's name instead of its raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

template <class T, class... Args>
std::shared_ptr<T> Keep(std::vector<std::shared_ptr<void>>& keep, Args&&... args) {
  // The pointer is made as a T and then stored as void. The shared control block still remembers
  // T, so clearing the vector runs the right destructor.
  auto p = std::make_shared<T>(std::forward<Args>(args)...);
  keep.push_back(p);
  return p;
}

// Writes `bytes` bytes of 'x' in pieces of `piece`, `every` apart, with no Content-Length.
HttpServer::Handler Chunked(HttpServer& server, int bytes, int piece,
                            std::chrono::milliseconds every) {
  return [&server, bytes, piece, every](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider(
        "text/plain", [&server, bytes, piece, every](size_t offset, httplib::DataSink& sink) {
          const auto total = static_cast<size_t>(bytes);
          // `offset` is how much has been sent so far. The body ends at `bytes`, or earlier if
          // WaitFor returns false.
          if (offset >= total || !server.WaitFor(every)) {
            sink.done();
            return true;
          }
          // The last piece is cut to what is left: 1000 bytes in pieces of 256 go out as 256, 256,
          // 256 and 232.
          const std::string chunk(std::min(static_cast<size_t>(piece), total - offset), 'x');
          return sink.write(chunk.data(), chunk.size());
        });
  };
}

// The status is 0 where no HTTP answer arrived or the address was refused, and otherwise that of
// the last answer, even when the body then failed. Cases that need not sit out a timeout use the
// connect limit as their bound.
const FaultCase kFaults[] = {
    {"ConnectionRefused",
     [](HttpServer&, auto& keep) { return Keep<RefusingPort>(keep)->Url("/a"); },
     "Couldn't connect", 0, kConnectSeconds},
    {"AcceptsAndNeverAnswers",
     [](HttpServer&, auto& keep) { return Keep<RawListener>(keep)->Url("/a"); }, "timed out", 0,
     kTransferSeconds},
    {"BodyTrickledTooSlowly",
     [](HttpServer& s, auto&) {
       // Forty single bytes, 100 ms apart, would take about 4 s, far past the 0.6 s transfer
       // limit. The headers arrive at once, so the status is already 200 when time runs out.
       s.Add("/slow", Chunked(s, 40, 1, std::chrono::milliseconds(100)));
       return s.Url("/slow");
     },
     "timed out", 200, kTransferSeconds},
    {"NotFound", [](HttpServer& s, auto&) { return s.Url("/nothing-here"); }, "HTTP 404", 404,
     kConnectSeconds},
    {"ServerError",
     [](HttpServer& s, auto&) {
       s.Add("/broken", "it broke", 500);
       return s.Url("/broken");
     },
     "HTTP 500", 500, kConnectSeconds},
    {"BodyShorterThanItsLength",
     [](HttpServer&, auto& keep) {
       // The answer promises 100 bytes and sends 3, which leaves the 97 in the expected error.
       return Keep<RawListener>(keep, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc", true)
           ->Url("/a");
     },
     "97 bytes remaining", 200, kConnectSeconds},
    {"OversizedWithLength",
     [](HttpServer& s, auto&) {
       // One byte over the cap, with its length announced up front.
       s.Add("/big", std::string(kDocumentCap + 1, 'x'));
       return s.Url("/big");
     },
     "larger than 1024 bytes, the cap for document downloads", 200, kConnectSeconds},
    {"OversizedWithoutLength",
     [](HttpServer& s, auto&) {
       // No length is announced, so the excess shows only as the bytes come in: four pieces make
       // exactly 1024 and the fifth goes over.
       s.Add("/big-chunked", Chunked(s, 4 * kDocumentCap, 256, std::chrono::milliseconds(0)));
       return s.Url("/big-chunked");
     },
     "larger than 1024 bytes, the cap for document downloads", 200, kConnectSeconds},
    {"RedirectToAFile",
     [](HttpServer& s, auto&) {
       // A redirect must not lead from the web to a local file. The first address is a good one,
       // so the scheme has to be checked again on each hop; the status stays that of the redirect.
       s.Add("/to-file", {"", 302, "text/plain", {{"Location", "file:///etc/passwd"}}});
       return s.Url("/to-file");
     },
     "Protocol \"file\"", 302, kConnectSeconds},
    {"RedirectLoop",
     [](HttpServer& s, auto&) {
       // The page redirects to itself, so only the limit on redirects ends the fetch.
       s.Add("/loop", {"", 302, "text/plain", {{"Location", "/loop"}}});
       return s.Url("/loop");
     },
     "Maximum (3) redirects", 302, kConnectSeconds},
    {"NotAWebAddress", [](HttpServer&, auto&) { return std::string("ftp://127.0.0.1/a"); },
     "refused address: scheme not allowed", 0, kConnectSeconds},
    {"AFileAddress", [](HttpServer&, auto&) { return std::string("file:///etc/passwd"); },
     "refused address", 0, kConnectSeconds},
    {"ASpaceInTheAddress", [](HttpServer& s, auto&) { return s.Url("/a b"); },
     "refused address: space", 0, kConnectSeconds},
};

class WebFaultTest : public WebRequestTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(WebFaultTest, EndsInAnErrorTextWithinItsLimit) {
  const auto& c = GetParam();
  // Declared outside the call that fills it, so that a case's own server is still there while
  // Fetch runs.
  std::vector<std::shared_ptr<void>> keep;
  const std::string address = c.serve(server_, keep);

  const Fetched f = Fetch(address);

  EXPECT_EQ(f.calls, 1);
  EXPECT_NE(f.result.error.find(c.error), std::string::npos) << f.result.error;
  EXPECT_FALSE(f.result.ok());
  EXPECT_EQ(f.result.status, c.status);
  EXPECT_TRUE(f.result.body.empty()) << "a failed download passes no bytes on";
  // The slack is added to each limit, so a refused connection gets 1.5 s and a timed-out transfer
  // 1.6 s.
  EXPECT_LT(f.seconds, c.limit + kSlackSeconds);
  // The web layer leaves the one log line of a failure to whoever asked.
  EXPECT_EQ(log_.ErrorCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, WebFaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(WebRequestTest, AnAddressThatIsNotHttpIsRefusedWithoutStartingTheWorker) {
  const Fetched f = Fetch("market://details?id=com.curbside.game");
  EXPECT_NE(f.result.error.find("refused address: only http:// and https://"), std::string::npos)
      << f.result.error;
  // The refusal still goes through the world's web layer and completes the request like any other
  // failure; only the thread is spared.
  ASSERT_TRUE(world_->hasWeb());
  EXPECT_FALSE(world_->web().workerStarted());
}

TEST_F(WebRequestTest, AtMostThreeRedirectsAreFollowed) {
  for (const char* hop : {"/a1", "/a2", "/a3", "/b1", "/b2", "/b3", "/b4"}) {
    std::string next = hop;
    // Raising the last character gives the next hop: /a1 leads to /a2. The ends of the chains, /a4
    // and /b5, become /end, so the first chain has three redirects and the second has four.
    next.back() = static_cast<char>(next.back() + 1);
    if (next == "/a4" || next == "/b5") next = "/end";
    server_.Add(hop, {"", 302, "text/plain", {{"Location", next}}});
  }
  server_.Add("/end", "arrived");

  const Fetched three = Fetch(server_.Url("/a1"));
  EXPECT_TRUE(three.result.ok()) << three.result.error;
  EXPECT_EQ(three.result.body, "arrived");

  const Fetched four = Fetch(server_.Url("/b1"));
  EXPECT_NE(four.result.error.find("redirects"), std::string::npos) << four.result.error;
  // /b4 is where the third redirect leads, so it is asked for once. Its own redirect would be the
  // fourth and is not followed.
  EXPECT_EQ(server_.Hits("/b4"), 1);
  EXPECT_EQ(server_.Hits("/end"), 1);  // only the first chain got there
}

// A certificate for 127.0.0.1 that signs itself, made with the openssl tool; none without it.
std::optional<HttpServer::Tls> SelfSignedCertificate() {
  const auto dir =
      std::filesystem::path(::testing::TempDir()) / ("curbside-tls-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  HttpServer::Tls tls{(dir / "cert.pem").string(), (dir / "key.pem").string()};
  const std::string command =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1"
      " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
      tls.key + "' -out '" + tls.certificate + "' >/dev/null 2>&1";
  // A missing tool and a failed run both give a non-zero result, and the test is then skipped.
  if (std::system(command.c_str()) != 0) return std::nullopt;
  return tls;
}

TEST_F(WebRequestTest, AServerNoAuthorityVouchesForIsNotTrusted) {
  const auto tls = SelfSignedCertificate();
  if (!tls) GTEST_SKIP() << "the openssl tool could not make a certificate";
  HttpServer secure(*tls);
  secure.Add("/secret", "for trusted eyes");
  // The handshake counts as connecting; on a busy machine it can take longer than the
  // fixture's second, and the refusal comes as soon as it is done anyway.
  world_->settings().Set("web_connect_timeout", "20");

  const Fetched f = Fetch(secure.Url("/secret"));

  EXPECT_NE(f.result.error.find("certificate"), std::string::npos) << f.result.error;
  EXPECT_TRUE(f.result.body.empty());
  EXPECT_EQ(secure.Hits("/secret"), 0);  // nothing is asked of a server the game cannot trust
}

// ---------------------------------------------------------------- good answers

struct GoodCase {
  const char* name;
  std::string body;
  const char* contentType;
  WebBudget budget;
};

void PrintTo(const GoodCase& c, std::ostream* os) {
  *os << c.name;
}

// Each round adds the 256 byte values in order, zero included. Three rounds make 768 bytes, under
// the document cap, and 256 rounds make 65536, exactly the image cap, which shows that a body at
// its cap is still accepted.
std::string AllBytes(int times) {
  std::string out;
  for (int t = 0; t < times; ++t) {
    for (int b = 0; b < 256; ++b) out += static_cast<char>(b);
  }
  return out;
}

const GoodCase kGoodAnswers[] = {
    {"Text", "{\"AdPriority0\": 2}\n", "application/json", WebBudget::Document},
    // A success with nothing in it: the caller decides what an empty document means.
    {"EmptyBody", "", "application/json", WebBudget::Document},
    // Garbage where a document was expected comes through untouched, NULs and all.
    {"BinaryGarbage", AllBytes(3), "application/json", WebBudget::Document},
    {"ImageAtItsCap", AllBytes(256), "image/png", WebBudget::Image},
};

class WebGoodAnswerTest : public WebRequestTest, public ::testing::WithParamInterface<GoodCase> {};

TEST_P(WebGoodAnswerTest, BringsTheBodyAsItCame) {
  const auto& c = GetParam();
  // The body is stored with its length, so zero bytes inside it do not cut it short.
  server_.Add("/thing", {c.body, 200, c.contentType, {}});

  const Fetched f = Fetch(server_.Url("/thing"), c.budget);

  EXPECT_EQ(f.calls, 1);
  EXPECT_TRUE(f.result.ok()) << f.result.error;
  EXPECT_EQ(f.result.status, 200);
  EXPECT_EQ(f.result.body.size(), c.body.size());
  EXPECT_EQ(f.result.body, c.body);
}

INSTANTIATE_TEST_SUITE_P(Answers, WebGoodAnswerTest, ::testing::ValuesIn(kGoodAnswers),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(WebRequestTest, ReportsOnTheMainThreadInTheFrameItIsHandedOver) {
  std::string agent;
  server_.Add("/hello", [&agent](const httplib::Request& req, httplib::Response& res) {
    agent = req.get_header_value("User-Agent");
    res.set_content("hello, driver", "text/plain");
  });
  const auto mainThread = std::this_thread::get_id();
  // Declared before the call because the callback reads it. That works only because the callback
  // waits for a frame: run inside WebGet, it would still see an empty handle.
  engine::WebRequest request;
  int calls = 0;
  request =
      engine::WebGet(*world_, server_.Url("/hello"), WebBudget::Document, [&](const WebResult& r) {
        ++calls;
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        EXPECT_TRUE(request.done());
        // The callback gets the very object the handle holds, already filled in, so both show the
        // same result.
        EXPECT_EQ(&r, &request.result());
      });
  ASSERT_TRUE(request.valid());

  // The answer is in long before this, but only a frame hands it over.
  const auto start = Clock::now();
  // Waits for the server to be asked without stepping a frame, so the checks that follow see an
  // answer that may have arrived but was not handed over.
  while (server_.Hits("/hello") == 0 && Clock::now() - start < std::chrono::seconds(5)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(request.done());
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(request.result().body.empty());

  world_->Frame(1.0 / 60);
  EXPECT_TRUE(request.done());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(request.result().body, "hello, driver");
  // The agent must start with this prefix, and the next check wants something after it.
  EXPECT_TRUE(agent.starts_with("Curbside/")) << agent;
  EXPECT_GT(agent.size(), std::string("Curbside/").size()) << agent;

  world_->Frame(1.0 / 60);
  EXPECT_EQ(calls, 1);  // once done it stays done, and reports once
}

// ---------------------------------------------------------------- giving up

struct GiveUpCase {
  const char* name;
  // Gets all three things a case may act on; each case uses just the one it gives up.
  std::function<void(engine::World&, engine::GameObject&, const engine::WebRequest&)> giveUp;
};

void PrintTo(const GiveUpCase& c, std::ostream* os) {
  *os << c.name;
}

const GiveUpCase kGiveUps[] = {
    {"OwnerDestroyed",
     [](engine::World& w, engine::GameObject& o, const engine::WebRequest&) { w.Destroy(o); }},
    {"OwnerDestroyedAtOnce", [](engine::World& w, engine::GameObject& o,
                                const engine::WebRequest&) { w.DestroyImmediate(o); }},
    {"Cancelled",
     [](engine::World&, engine::GameObject&, const engine::WebRequest& r) { r.Cancel(); }},
};

class WebGiveUpTest : public WebRequestTest, public ::testing::WithParamInterface<GiveUpCase> {};

TEST_P(WebGiveUpTest, AGivenUpRequestNeverReports) {
  // Answers after a while, so the request is mid-flight when it is given up.
  server_.Add("/late", [this](const httplib::Request&, httplib::Response& res) {
    // Holds the answer back for up to 300 ms, which gives the test time to step one frame and give
    // up first.
    server_.WaitFor(std::chrono::milliseconds(300));
    res.set_content("late", "text/plain");
  });
  auto& object = world_->CreateObject("asker");
  const auto& owner = object.AddComponent<Owner>();
  int calls = 0;
  const auto request = engine::WebGet(
      *world_, server_.Url("/late"), WebBudget::Document, [&calls](const WebResult&) { ++calls; },
      &owner);
  // A request beside it, with no owner, shows the answers did come.
  const auto witness = engine::WebGet(*world_, server_.Url("/late"), WebBudget::Document);
  world_->Frame(1.0 / 60);

  GetParam().giveUp(*world_, object, request);
  // The witness asks for the same late page. Once it is done, a further 0.1 s of frames gives the
  // abandoned request its chance to report wrongly.
  RunUntilDone(witness);
  RunFor(0.1);

  ASSERT_TRUE(witness.done());
  EXPECT_EQ(witness.result().body, "late");
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(request.done());
  EXPECT_TRUE(request.result().body.empty());
  // A request given up must also leave the queue, not just stay silent.
  EXPECT_EQ(world_->web().pending(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Ways, WebGiveUpTest, ::testing::ValuesIn(kGiveUps),
                         [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------- the worker

TEST_F(WebRequestTest, AWorldThatAsksForNothingStartsNoThread) {
  // Threads the fixture already has are part of this count, so only the difference made by the new
  // world matters.
  const int before = ThreadCount();
  auto world = std::make_unique<engine::World>();
  testing_support::StepFrames(*world, 30);
  EXPECT_EQ(ThreadCount(), before);
  EXPECT_FALSE(world->hasWeb());

  // The count does see the worker once there is something to fetch.
  server_.Add("/x", "x");
  const auto request = engine::WebGet(*world, server_.Url("/x"), WebBudget::Document);
  EXPECT_GT(ThreadCount(), before);
  // The count is read straight after the reset, so the worker must have ended by the time the
  // world's destructor returns.
  world.reset();
  EXPECT_EQ(ThreadCount(), before);
}

TEST_F(WebRequestTest, AWorldGoesAtOnceWhileItsRequestsWaitOnASilentServer) {
  RawListener silent;
  // With limits of a minute, a quick end cannot come from a timeout: the requests have to be
  // broken off.
  world_->settings().Set("web_connect_timeout", "60");
  world_->settings().Set("web_transfer_timeout", "60");
  std::vector<engine::WebRequest> requests;
  int calls = 0;
  for (int i = 0; i < 5; ++i) {
    requests.push_back(engine::WebGet(*world_, silent.Url("/a"), WebBudget::Video,
                                      [&calls](const WebResult&) { ++calls; }));
  }
  const auto start = Clock::now();
  // Frames run until the server has accepted five connections, so the world is destroyed with its
  // transfers truly under way and not still queued.
  while (silent.accepted() < 5 && Clock::now() - start < std::chrono::seconds(5)) {
    world_->Frame(1.0 / 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(silent.accepted(), 5);

  const auto goes = Clock::now();
  world_.reset();
  // Half a second is far below the 60 s limits, so waiting for even one request would fail this.
  EXPECT_LT(Clock::now() - goes, std::chrono::milliseconds(500));
  EXPECT_EQ(calls, 0);
  for (const auto& r : requests) EXPECT_FALSE(r.done());  // the handles outlive the world
}

// The real program, through the loader's own account of what it maps (LD_DEBUG=files).
TEST(WebClientLoading, LibcurlIsMappedOnlyOnceTheGameFetches) {
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / ("curbside-web-loading-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The variable is set for the child alone, and the loader writes its report to stderr, which is
  // caught in a file. The exit status must be 0 even when the fetch fails.
  const auto run = [&](const std::string& args) {
    const fs::path err = dir / "err.txt";
    const std::string command = "LD_DEBUG=files " + std::string(CURBSIDE_BINARY) +
                                " --headless --frames 3 --data-dir " + (dir / "data").string() +
                                " " + args + " > /dev/null 2> " + err.string();
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(err);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::string offline = run("");
  EXPECT_EQ(offline.find("libcurl"), std::string::npos) << offline;
  EXPECT_EQ(offline.find("libgnutls"), std::string::npos) << offline;
  // Nothing listens there: the settings fetch starts the worker and fails.
  const std::string online = run("--ad-server http://127.0.0.1:9");
  EXPECT_NE(online.find("libcurl"), std::string::npos) << online;
  // Finding the library's name is not enough, since a failed attempt to load it could mention it
  // too.
  EXPECT_EQ(online.find("cannot load"), std::string::npos) << online;
  fs::remove_all(dir);
}

}  // namespace

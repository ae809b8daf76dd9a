/*
 * Runs the remote settings against a local HTTP server: a started world fetches the settings
 * document, stepped frames bring the reply in, and the values read from it are compared with the
 * file kept in the data folder. Most tests share a fixture that owns that folder, a log capture
 * and the server, so a second start on the same folder sees what the first one left. Other tests
 * hand documents straight to the settings object or form addresses from the base setting alone.
 * The last ones spawn the serve-ads script as a child process and talk to it over a real port,
 * which must be known before any request is made.
 */
#include "platform/remote_settings.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/engine.h"
#include "platform/settings.h"
#include "support/frames.h"
#include "support/http_server.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using engine::Severity;
using testing_support::HttpServer;

// Reads bytes unchanged, so results compare exactly with what a server sent. A file that cannot be
// opened gives an empty string, not an error.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The stream is a temporary, closed at the end of the statement, so the text is on disk before the
// caller's next line. An existing file is replaced.
void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The advertising keys with their own defaults, as the ad configuration reads them.
std::string AdValues(engine::World& world) {
  const engine::RemoteSettings& r = world.remoteSettings();
  std::string out;
  // The index is also the default, so a missing key shows as its own number. With only AdPriority0
  // set to 3 the result is "3 1 2 3 4 false".
  for (int i = 0; i < 5; ++i) {
    out += std::to_string(r.GetInt("AdPriority" + std::to_string(i), i)) + " ";
  }
  return out + (r.GetBool("CB_promotion", false) ? "true" : "false");
}

constexpr const char* kDefaults = "0 1 2 3 4 false";
// Every value here differs from its default (2 for 0, 7 for 1, 0 for 2, 1 for 3, 9 for 4, true for
// false), so one string comparison tells a fetched document from the defaults, key by key.
constexpr const char* kGood =
    R"({"AdPriority0": 2, "AdPriority1": 7, "AdPriority2": 0, "AdPriority3": 1,)"
    R"( "AdPriority4": 9, "CB_promotion": true})";
constexpr const char* kGoodValues = "2 7 0 1 9 true";

// Gives each test a data folder of its own. Worlds are locals of the test body, so they are gone
// before the folder is removed and the server member is destroyed.
class RemoteSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');  // parameterised names hold a slash
    // Process id and test name together keep test programs running side by side apart; the removal
    // clears what an earlier process with the same id may have left.
    dir =
        fs::temp_directory_path() / ("curbside-remote-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // A world on the data folder as a start of the game makes it; `adServer` empty is offline.
  std::unique_ptr<engine::World> Start(const std::string& adServer = {}) {
    auto world = std::make_unique<engine::World>();
    if (!adServer.empty()) {
      // Set before the start below, which forms its address from this setting. Left unset, the
      // address is empty and nothing is fetched.
      EXPECT_TRUE(world->settings().Set("ad_server", adServer));
    }
    engine::StartRemoteSettings(*world, dir);
    return world;
  }

  // Steps frames until the fetch has come back, within the transfer limit.
  static void Settle(engine::World& world) {
    // The deadline turns a fetch that never ends into a failure instead of a hang. Each pass steps
    // a sixtieth of a second of game time but sleeps only a millisecond, leaving the transfer real
    // time to move on.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (world.remoteSettings().fetching() && std::chrono::steady_clock::now() < deadline) {
      world.Frame(1.0 / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(world.remoteSettings().fetching()) << "the fetch never came back";
  }

  // One good fetch, so a kept copy stands.
  void FetchGood() {
    // The world made here ends with this function, so a later start can have these values only
    // from the kept file.
    server.Add("/settings.json", kGood);
    auto world = Start(server.Url("/"));
    Settle(*world);
    ASSERT_EQ(AdValues(*world), kGoodValues);
  }

  // Must stay the name the settings code writes under the data folder: the damaged-copy tests put
  // their own bytes here before a start.
  fs::path kept() const { return dir / "remote_settings.json"; }

  fs::path dir;
  engine::LogCapture log;
  HttpServer server;
};

TEST_F(RemoteSettingsTest, OfflineFirstStartGivesTheDefaultsAndOpensNothing) {
  // The document is on offer although no address is set, so zero hits below means that nobody
  // asked, not that there was nothing to get.
  server.Add("/settings.json", kGood);
  auto world = Start();
  EXPECT_FALSE(world->remoteSettings().fetching());
  testing_support::StepFrames(*world, 30);
  EXPECT_EQ(AdValues(*world), kDefaults);
  EXPECT_FALSE(world->hasWeb());  // no network worker, so no socket either
  EXPECT_EQ(server.Hits("/settings.json"), 0);
  EXPECT_FALSE(fs::exists(kept()));
  EXPECT_EQ(log.ErrorCount(), 0);
}

TEST_F(RemoteSettingsTest, AFetchServesLaterStartsOfflineAndReadsNeverWaitForTheNext) {
  FetchGood();
  EXPECT_EQ(server.Hits("/settings.json"), 1);
  EXPECT_EQ(ReadFile(kept()), kGood);
  EXPECT_TRUE(log.Contains(Severity::Info, "took " + server.Url("/settings.json")));

  auto offline = Start();
  EXPECT_EQ(AdValues(*offline), kGoodValues);
  // Lets go of the first world before another one starts on the same folder.
  offline.reset();

  // The next fetch takes its time: until it comes, reads give the kept values.
  server.Add("/settings.json", [this](const httplib::Request&, httplib::Response& res) {
    // Holds the reply back for 300 ms, far longer than the single frame stepped below, so the
    // values read after that frame are certain to be from before the reply.
    server.WaitFor(std::chrono::milliseconds(300));
    res.set_content(R"({"AdPriority0": 3})", "application/json");
  });
  auto online = Start(server.Url("/"));
  EXPECT_TRUE(online->remoteSettings().fetching());
  online->Frame(1.0 / 60);
  EXPECT_EQ(AdValues(*online), kGoodValues);
  Settle(*online);
  // A good document stands whole: keys it leaves out are back to their defaults.
  EXPECT_EQ(AdValues(*online), "3 1 2 3 4 false");
  // The kept copy is the new document byte for byte, not a merge with the old one, so the next
  // start would also see the defaults for the absent keys.
  EXPECT_EQ(ReadFile(kept()), R"({"AdPriority0": 3})");
  EXPECT_EQ(log.ErrorCount(), 0);
}

struct BadDownload {
  const char* name;
  // Body, then optionally status and content type, as the cases below fill it in.
  HttpServer::Reply reply;
  const char* logged;  // a part of the one error line
};
// Found by GoogleTest through the argument's namespace; without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const BadDownload& c, std::ostream* os) {
  *os << c.name;
}

class BadDownloadTest : public RemoteSettingsTest,
                        public ::testing::WithParamInterface<BadDownload> {};

TEST_P(BadDownloadTest, IsLoggedOnceAndTheKeptValuesStay) {
  FetchGood();
  // Drops the lines of the good fetch, so the count below covers the bad download alone.
  log.Clear();
  // Takes the place of the good reply under the same path.
  server.Add("/settings.json", GetParam().reply);
  auto world = Start(server.Url("/"));
  Settle(*world);
  EXPECT_EQ(AdValues(*world), kGoodValues);
  EXPECT_EQ(ReadFile(kept()), kGood);
  // A refused download must not leave a partial file beside the kept one.
  EXPECT_FALSE(fs::exists(dir / "remote_settings.json.part"));
  ASSERT_EQ(log.ErrorCount(), 1);
  EXPECT_TRUE(log.Contains(Severity::Error, GetParam().logged)) << log.lines()[0].message;
  // A later start offline still has them.
  EXPECT_EQ(AdValues(*Start()), kGoodValues);
}

// Well-formed JSON with 300 * 1024 = 307200 filler bytes, above the limit of 262144, so size is
// the only ground for refusing it. If it were taken, AdPriority0 would read 5 instead of the kept
// 2.
std::string Oversized() {
  return R"({"AdPriority0": 5, "pad": ")" + std::string(300 * 1024, 'x') + R"("})";
}

// Several bodies carry AdPriority0 as 5, which would show up if they were taken. The Status500
// body is valid, so the status alone must reject it. The garbage has an explicit length because a
// C string would end at its first zero byte, and 100000 open brackets try the parser's nesting
// depth. Case names become part of the test name, so they hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadDownloadTest,
    ::testing::Values(
        BadDownload{"Malformed", {R"({"AdPriority0": 5,)"}, "not JSON"},
        BadDownload{"Empty", {""}, "not JSON"},
        BadDownload{"BinaryGarbage", {std::string("\x89PNG\r\n\x1a\n\0\0\xff{", 13)}, "not JSON"},
        BadDownload{"AnArray", {R"([{"AdPriority0": 5}])"}, "not a JSON object"},
        BadDownload{"UnclosedNesting", {std::string(100000, '[')}, "not JSON"},
        BadDownload{"Oversized", {Oversized(), 200, "application/json"}, "262144 bytes"},
        BadDownload{"Status500", {R"({"AdPriority0": 5})", 500, "application/json"}, "HTTP 500"},
        BadDownload{"Status404", {"no such file", 404}, "HTTP 404"}),
    [](const ::testing::TestParamInfo<BadDownload>& c) { return std::string(c.param.name); });

struct TypeCase {
  // Pasted unquoted after the key, so a JSON string needs its own quotes inside the literal.
  const char* json;
  int asInt;   // what GetInt gives with the default -99
  int asBool;  // what GetBool gives: 1 true, 0 false, -1 the default (tried as true and false)
};

void PrintTo(const TypeCase& c, std::ostream* os) {
  *os << c.json;
}

class KeyTypeTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(KeyTypeTest, AKeyOfAnotherKindReadsAsItsDefault) {
  engine::LogCapture log;
  engine::RemoteSettings settings;
  settings.Open({}, 1024);
  const std::string document = std::string(R"({"key": )") + GetParam().json + "}";
  // A reply built by hand with status 200, so no server or frame is needed. It is accepted in
  // every case: a value of an unexpected kind does not spoil the document, it only makes that key
  // read as its default.
  ASSERT_TRUE(settings.Take({"", 200, document}, "test"));
  EXPECT_EQ(settings.GetInt("key", -99), GetParam().asInt);
  // Asking with both defaults proves that the answer is the default; a fixed answer would fail one
  // of the two.
  if (GetParam().asBool < 0) {
    EXPECT_TRUE(settings.GetBool("key", true));
    EXPECT_FALSE(settings.GetBool("key", false));
  } else {
    // The default passed is the opposite of the expected answer, so a match can only come from the
    // document. For asBool 1 the default is false and true must come back.
    EXPECT_EQ(settings.GetBool("key", GetParam().asBool == 0), GetParam().asBool == 1);
  }
  EXPECT_EQ(settings.GetInt("absent", -99), -99);
  EXPECT_EQ(log.ErrorCount(), 0);
}

// The limits of int are taken and one past them is not: 2147483648 gives -99 instead of wrapping
// to INT_MIN, and 18446744073709551615 does not become -1. A whole number written as 3.0 counts as
// 3, while 2.5 does not get rounded. Numbers and booleans never stand in for each other: 1 is no
// bool and true is no int.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyTypeTest,
    ::testing::Values(TypeCase{"7", 7, -1}, TypeCase{"-2147483648", INT_MIN, -1},
                      TypeCase{"2147483647", INT_MAX, -1}, TypeCase{"2147483648", -99, -1},
                      TypeCase{"18446744073709551615", -99, -1}, TypeCase{"3.0", 3, -1},
                      TypeCase{"-0.0", 0, -1}, TypeCase{"2.5", -99, -1}, TypeCase{"1e30", -99, -1},
                      TypeCase{"\"3\"", -99, -1}, TypeCase{"true", -99, 1},
                      TypeCase{"false", -99, 0}, TypeCase{"\"true\"", -99, -1},
                      TypeCase{"1", 1, -1}, TypeCase{"null", -99, -1}, TypeCase{"[1]", -99, -1},
                      TypeCase{"{\"v\": 1}", -99, -1}));

class DamagedKeptCopyTest : public RemoteSettingsTest,
                            public ::testing::WithParamInterface<std::string> {};

TEST_P(DamagedKeptCopyTest, CountsAsNoneAndALaterFetchReplacesIt) {
  WriteFile(kept(), GetParam());
  // Built by hand instead of with Start, because the document cap has to be set before the start
  // that reads the kept file.
  auto offline = std::make_unique<engine::World>();
  ASSERT_TRUE(offline->settings().Set("web_cap_document", "4096"));
  engine::StartRemoteSettings(*offline, dir);
  EXPECT_EQ(AdValues(*offline), kDefaults);
  // Counted before the later starts add log lines of their own.
  EXPECT_EQ(log.ErrorCount(), 1);
  EXPECT_TRUE(log.Contains(Severity::Error, kept().string())) << log.lines().at(0).message;
  offline.reset();

  // This start has no lowered cap and is given a good document, which must overwrite the damaged
  // file.
  FetchGood();
  EXPECT_EQ(ReadFile(kept()), kGood);
  EXPECT_EQ(AdValues(*Start()), kGoodValues);
}

// In order: a document cut off inside a key, four zero bytes (length given, or the string would be
// empty), valid JSON that is no object, and a whole document of over 5000 bytes against the cap of
// 4096.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedKeptCopyTest,
                         ::testing::Values(std::string(R"({"AdPriority0": 2, "AdPri)"),
                                           std::string("\0\0\0\0", 4), std::string("42"),
                                           // bigger than the document cap the start is given
                                           R"({"AdPriority0": 2, "pad": ")" +
                                               std::string(5000, 'x') + R"("})"));

TEST_F(RemoteSettingsTest, ADataFolderThatCannotBeWrittenStillGivesThisRunTheValues) {
  fs::remove_all(dir);
  // A plain file at the folder's path makes every write below it fail, even for a user whom
  // permission bits would not stop.
  WriteFile(dir, "a file where the folder should be");
  server.Add("/settings.json", kGood);
  auto world = Start(server.Url("/"));
  Settle(*world);
  EXPECT_EQ(AdValues(*world), kGoodValues);
  EXPECT_EQ(log.ErrorCount(), 1);
  EXPECT_TRUE(log.Contains(Severity::Error, "cannot write"));
  fs::remove(dir);
}

TEST(AdServerAddresses, AreFormedUnderTheBaseAndEmptyWithoutOne) {
  engine::LogCapture log;
  engine::Settings settings;
  EXPECT_EQ(engine::RemoteSettingsAddress(settings), "");
  EXPECT_EQ(engine::PromoDescriptorAddress(settings), "");
  EXPECT_EQ(engine::VastAddress(settings, "interstitial"), "");
  // With or without a closing slash the base gives the same addresses: neither a doubled slash nor
  // a lost last folder.
  for (const char* base : {"http://127.0.0.1:8765/house/", "http://127.0.0.1:8765/house"}) {
    ASSERT_TRUE(settings.Set("ad_server", base));
    EXPECT_EQ(engine::RemoteSettingsAddress(settings), "http://127.0.0.1:8765/house/settings.json");
    EXPECT_EQ(engine::PromoDescriptorAddress(settings),
              "http://127.0.0.1:8765/house/promo/descriptor.json");
    EXPECT_EQ(engine::VastAddress(settings, "rewardedVideo"),
              "http://127.0.0.1:8765/house/vast/rewardedVideo.xml");
    // A slash or space in the name is escaped, so the name stays one path segment: "/" becomes %2F
    // and " " becomes %20, directly followed here by the 2.
    EXPECT_EQ(engine::VastAddress(settings, "ca-app/1 2"),
              "http://127.0.0.1:8765/house/vast/ca-app%2F1%202.xml");
  }
  EXPECT_EQ(log.ErrorCount(), 0);
}

// scripts/serve-ads on a port of the system's choosing; stopped when the test ends.
class ServeAds {
 public:
  // Returns once the script has said where it listens, or has ended, or 20 seconds are over.
  // Failure shows only as port() being 0, so callers check that first.
  explicit ServeAds(const std::string& folder = {}) {
    int out[2];
    // Close-on-exec keeps both pipe ends out of the child. The copy made onto its standard output
    // below does not inherit the flag and stays open.
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const std::string script = std::string(CURBSIDE_SOURCE_DIR) + "/scripts/serve-ads";
    std::vector<std::string> args{script, "0"};
    if (!folder.empty()) args.push_back(folder);
    // These pointers lead into the strings of args, so args must not change from here until the
    // spawn. The list ends with a null pointer, as exec requires.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Failure comes back as an error number, and the id is then not to be relied on, hence the
    // reset that both the loop and the destructor test.
    if (posix_spawn(&pid_, script.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
    }
    // The parent's write end is closed next as well: while it stayed open, a script that died
    // early would never show as end of file in the loop.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // Its first line names where it listens.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pid_ > 0 && line.find('\n') == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      pollfd p{out[0], POLLIN, 0};
      // Waits in slices of 100 ms so that the deadline is looked at again even when the script
      // stays silent.
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[256];
      const ssize_t n = ::read(out[0], buf, sizeof(buf));
      // Zero is end of file: the script ended without a full line.
      if (n <= 0) break;
      line.append(buf, static_cast<size_t>(n));
    }
    ::close(out[0]);
    const std::string marker = "http://127.0.0.1:";
    if (const size_t at = line.find(marker); at != std::string::npos) {
      // Reading stops at the first character that is no digit, so a path after the port does no
      // harm.
      port_ = std::atoi(line.c_str() + at + marker.size());
    }
    line_ = line;
  }
  ~ServeAds() {
    // Needed before the kill: an id of -1 would signal every process this user may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Waiting reaps the child, so it has really ended before the test goes on.
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  int port() const { return port_; }
  const std::string& line() const { return line_; }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string line_;
};

// Whether /proc/net/tcp lists a socket listening on 127.0.0.1:port and none on another address.
bool ListensOnLoopbackOnly(int port) {
  std::ifstream tcp("/proc/net/tcp");
  std::string line;
  // Skips the table's heading line.
  std::getline(tcp, line);
  bool loopback = false;
  bool other = false;
  char hexPort[5];
  // The table writes ports as four upper-case hex digits: 8765 is 223D.
  std::snprintf(hexPort, sizeof(hexPort), "%04X", port);
  while (std::getline(tcp, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (state != "0A" || local.substr(9) != hexPort) continue;  // 0A: listening
    (local.substr(0, 8) == "0100007F" ? loopback : other) = true;
  }
  return loopback && !other;
}

TEST(ServeAdsScript, ServesTheHouseSettingsDocumentToTheGameOnLoopbackOnly) {
  engine::LogCapture log;
  const ServeAds serve;
  ASSERT_GT(serve.port(), 0) << "serve-ads said: " << serve.line();
  EXPECT_TRUE(ListensOnLoopbackOnly(serve.port()));

  const fs::path dir = fs::temp_directory_path() / ("curbside-serve-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  engine::World world;
  ASSERT_TRUE(world.settings().Set("ad_server", serve.Url("/")));
  engine::StartRemoteSettings(world, dir);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (world.remoteSettings().fetching() && std::chrono::steady_clock::now() < deadline) {
    world.Frame(1.0 / 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The document came whole, and holds every advertising key with its kind.
  EXPECT_EQ(ReadFile(dir / "remote_settings.json"),
            ReadFile(fs::path(CURBSIDE_SOURCE_DIR) / "assets/ads/settings.json"));
  const engine::RemoteSettings& r = world.remoteSettings();
  for (int i = 0; i < 5; ++i) {
    // INT_MIN goes in as the default, so getting it back means that the key is absent or no int.
    EXPECT_NE(r.GetInt("AdPriority" + std::to_string(i), INT_MIN), INT_MIN) << i;
  }
  // A real boolean gives the same answer for both defaults; a missing one would give true and then
  // false.
  EXPECT_EQ(r.GetBool("CB_promotion", true), r.GetBool("CB_promotion", false));
  EXPECT_EQ(log.ErrorCount(), 0);
  fs::remove_all(dir);
}

TEST(ServeAdsScript, GivesEachKindOfFileItsTypeAndListsNoFolder) {
  const fs::path dir = fs::temp_directory_path() / ("curbside-ads-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "vast");
  const std::pair<const char*, const char*> files[] = {
      {"/vast/interstitial.xml", "application/xml"},
      {"/settings.json", "application/json"},
      {"/creative.png", "image/png"},
      {"/creative.mp4", "video/mp4"}};
  // Each file holds its own path as text, so the body of a reply shows which file was served.
  for (const auto& [path, type] : files) WriteFile(dir.string() + path, path);
  const ServeAds serve(dir.string());
  ASSERT_GT(serve.port(), 0) << "serve-ads said: " << serve.line();
  httplib::Client client("127.0.0.1", serve.port());
  client.set_read_timeout(5);
  for (const auto& [path, type] : files) {
    const auto res = client.Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 200) << path;
    EXPECT_EQ(res->get_header_value("Content-Type"), type) << path;
    EXPECT_EQ(res->body, path);
  }
  // Both folders exist and /vast/ has a file in it, so a 404 means that listing is refused, not
  // that nothing is there.
  for (const char* folder : {"/", "/vast/"}) {
    const auto res = client.Get(folder);
    ASSERT_TRUE(res) << folder;
    EXPECT_EQ(res->status, 404) << folder;
    EXPECT_EQ(res->body.find("interstitial"), std::string::npos) << folder;
  }
  fs::remove_all(dir);
}

}  // namespace

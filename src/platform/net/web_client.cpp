#include "platform/net/web_client.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/engine/log.h"
#include "platform/settings.h"

#ifndef CURBSIDE_VERSION
#define CURBSIDE_VERSION "0"
#endif

namespace engine {
namespace {

constexpr const char* kLog = "Web";
constexpr const char* kUserAgent = "Curbside/" CURBSIDE_VERSION;
// Only the web: no file://, no ftp:// or anything else a redirect might lead to.
constexpr const char* kProtocols = "http,https";
constexpr long kMaxRedirects = 3;
// How long the worker sleeps between looks while transfers run; curl's own timers and any
// socket activity wake it sooner.
constexpr int kBusyPollMs = 1000;
constexpr int kIdlePollMs = 60 * 1000;

// libcurl and the TLS, Kerberos and LDAP libraries it pulls in are loaded by the first
// download: an offline game never maps them.
#if defined(__ANDROID__)
constexpr const char* kCurlLibrary = "libcurl.so";  // packaged beside the game, unversioned
#else
constexpr const char* kCurlLibrary = "libcurl.so.4";
#endif

struct CurlApi {
  CURLcode (*global_init)(long);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  void (*easy_cleanup)(CURL*);
  const char* (*easy_strerror)(CURLcode);
  CURLM* (*multi_init)();
  CURLMcode (*multi_add_handle)(CURLM*, CURL*);
  CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
  CURLMcode (*multi_perform)(CURLM*, int*);
  CURLMsg* (*multi_info_read)(CURLM*, int*);
  CURLMcode (*multi_poll)(CURLM*, curl_waitfd[], unsigned int, int, int*);
  CURLMcode (*multi_wakeup)(CURLM*);
  CURLMcode (*multi_cleanup)(CURLM*);
};

// Filled once, by the first worker inside curlGlobalInit; a worker reads it only after that,
// and the game thread only once a worker has published its multi handle.
CurlApi curl{};
std::once_flag curlGlobalInit;
std::atomic<bool> curlGlobalReady{false};

template <typename Fn>
bool Resolve(void* library, const char* name, Fn& fn, std::string& missing) {
  fn = reinterpret_cast<Fn>(dlsym(library, name));
  if (fn == nullptr && missing.empty()) missing = name;
  return fn != nullptr;
}

bool LoadCurl() {
  // Never closed: its worker may run until the program ends.
  void* library = dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    Log::Error(kLog, std::string("cannot load ") + kCurlLibrary + ": " + (why ? why : "unknown"));
    return false;
  }
  CurlApi api{};
  std::string missing;
  Resolve(library, "curl_global_init", api.global_init, missing);
  Resolve(library, "curl_easy_init", api.easy_init, missing);
  Resolve(library, "curl_easy_setopt", api.easy_setopt, missing);
  Resolve(library, "curl_easy_getinfo", api.easy_getinfo, missing);
  Resolve(library, "curl_easy_cleanup", api.easy_cleanup, missing);
  Resolve(library, "curl_easy_strerror", api.easy_strerror, missing);
  Resolve(library, "curl_multi_init", api.multi_init, missing);
  Resolve(library, "curl_multi_add_handle", api.multi_add_handle, missing);
  Resolve(library, "curl_multi_remove_handle", api.multi_remove_handle, missing);
  Resolve(library, "curl_multi_perform", api.multi_perform, missing);
  Resolve(library, "curl_multi_info_read", api.multi_info_read, missing);
  Resolve(library, "curl_multi_poll", api.multi_poll, missing);
  Resolve(library, "curl_multi_wakeup", api.multi_wakeup, missing);
  Resolve(library, "curl_multi_cleanup", api.multi_cleanup, missing);
  if (!missing.empty()) {
    Log::Error(kLog, std::string(kCurlLibrary) + " has no " + missing);
    dlclose(library);
    return false;
  }
  curl = api;
  return true;
}

// libcurl's process-wide set-up is not safe to race, and is never undone.
bool EnsureCurl() {
  std::call_once(curlGlobalInit, [] {
    if (!LoadCurl()) return;
    const CURLcode code = curl.global_init(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK) {
      Log::Error(kLog, std::string("cannot start libcurl: ") + curl.easy_strerror(code));
      return;
    }
    curlGlobalReady = true;
  });
  return curlGlobalReady;
}

const char* CapSetting(WebBudget budget) {
  switch (budget) {
    case WebBudget::Document:
      return "web_cap_document";
    case WebBudget::Image:
      return "web_cap_image";
    case WebBudget::Video:
      return "web_cap_video";
  }
  return "web_cap_document";
}

const char* BudgetName(WebBudget budget) {
  switch (budget) {
    case WebBudget::Document:
      return "document";
    case WebBudget::Image:
      return "image";
    case WebBudget::Video:
      return "video";
  }
  return "document";
}

long Milliseconds(double seconds) {
  return std::max(1L, std::lround(seconds * 1000));
}

// What the worker needs to run one GET: copied from the settings on the main thread.
struct Job {
  uint64_t id = 0;
  std::string address;
  WebBudget budget = WebBudget::Document;
  curl_off_t cap = 0;
  long connectMs = 0;
  long totalMs = 0;
};

struct Transfer {
  Job job;
  CURL* easy = nullptr;
  std::string body;
  bool overCap = false;
  char errors[CURL_ERROR_SIZE] = {};
};

// Counts every byte as it arrives: a body with no Content-Length is held to its cap too.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (static_cast<curl_off_t>(t.body.size() + n) > t.job.cap) {
    t.overCap = true;
    return 0;  // anything short of n aborts the transfer
  }
  t.body.append(data, n);
  return n;
}

std::string CapText(const Job& job) {
  return "larger than " + std::to_string(job.cap) + " bytes, the cap for " +
         BudgetName(job.budget) + " downloads";
}

WebResult Outcome(Transfer& t, CURLcode code) {
  WebResult result;
  curl.easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &result.status);
  if (t.overCap || code == CURLE_FILESIZE_EXCEEDED) {
    result.error = CapText(t.job);
  } else if (code != CURLE_OK) {
    result.error = t.errors[0] != '\0' ? std::string(t.errors) : curl.easy_strerror(code);
  } else if (result.status >= 400) {
    result.error = "HTTP " + std::to_string(result.status);
  }
  // A failed download's bytes are never passed on: nobody mistakes an error page or half a
  // file for the real thing.
  if (result.error.empty()) {
    result.body = std::move(t.body);
  }
  return result;
}

}  // namespace

struct WebClient::Worker {
  // Set by the worker once libcurl is loaded, which happens on the worker so no frame waits
  // for the libraries to come off disk.
  std::atomic<CURLM*> multi{nullptr};
  std::thread thread;

  std::mutex mutex;
  std::condition_variable wakeWithoutCurl;
  std::vector<Job> incoming;
  std::vector<uint64_t> cancels;
  std::vector<std::pair<uint64_t, WebResult>> finished;
  std::atomic<bool> hasFinished{false};
  bool stop = false;

  void Wake() {
    if (CURLM* m = multi.load()) {
      curl.multi_wakeup(m);
    } else {
      wakeWithoutCurl.notify_one();
    }
  }
  void Run();
  // With no libcurl every job fails, until the client goes.
  void RefuseAll();
  CURL* Begin(Transfer& t);
};

CURL* WebClient::Worker::Begin(Transfer& t) {
  CURL* easy = curl.easy_init();
  if (easy == nullptr) return nullptr;
  const Job& job = t.job;
  curl.easy_setopt(easy, CURLOPT_URL, job.address.c_str());
  curl.easy_setopt(easy, CURLOPT_PRIVATE, &t);
  curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, t.errors);
  curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteBody);
  curl.easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kProtocols);
  curl.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols);
  curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl.easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl.easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl.easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl.easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent);
  curl.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, job.connectMs);
  curl.easy_setopt(easy, CURLOPT_TIMEOUT_MS, job.totalMs);
  // A declared length over the cap is refused before any of the body comes.
  curl.easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, job.cap);
#if LIBCURL_VERSION_NUM >= 0x075700
  // Giving a transfer up never waits for a name lookup still running.
  curl.easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
#endif
  return easy;
}

void WebClient::Worker::RefuseAll() {
  std::unique_lock lock(mutex);
  for (;;) {
    if (!incoming.empty()) {
      for (const Job& job : incoming) {
        finished.emplace_back(job.id, WebResult{"could not start the download", 0, {}});
      }
      incoming.clear();
      hasFinished = true;
    }
    if (stop) return;
    wakeWithoutCurl.wait(lock, [&] { return stop || !incoming.empty(); });
  }
}

void WebClient::Worker::Run() {
  CURLM* started = EnsureCurl() ? curl.multi_init() : nullptr;
  if (started == nullptr) {
    if (curlGlobalReady) Log::Error(kLog, "cannot start the download worker");
    RefuseAll();
    return;
  }
  multi = started;
  std::map<uint64_t, std::unique_ptr<Transfer>> transfers;
  auto drop = [&](std::map<uint64_t, std::unique_ptr<Transfer>>::iterator it) {
    curl.multi_remove_handle(multi, it->second->easy);
    curl.easy_cleanup(it->second->easy);
    return transfers.erase(it);
  };
  std::vector<Job> jobs;
  std::vector<uint64_t> cancelled;
  std::vector<std::pair<uint64_t, WebResult>> done;
  for (;;) {
    {
      std::lock_guard lock(mutex);
      if (stop) break;
      jobs.swap(incoming);
      cancelled.swap(cancels);
    }
    for (Job& job : jobs) {
      auto t = std::make_unique<Transfer>();
      t->job = std::move(job);
      t->easy = Begin(*t);
      if (t->easy == nullptr || curl.multi_add_handle(multi, t->easy) != CURLM_OK) {
        if (t->easy != nullptr) curl.easy_cleanup(t->easy);
        done.emplace_back(t->job.id, WebResult{"could not start the download", 0, {}});
        continue;
      }
      const uint64_t id = t->job.id;
      transfers.emplace(id, std::move(t));
    }
    jobs.clear();
    for (const uint64_t id : cancelled) {
      if (auto it = transfers.find(id); it != transfers.end()) drop(it);
    }
    cancelled.clear();

    int running = 0;
    curl.multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl.multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      char* priv = nullptr;
      curl.easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &priv);
      auto* t = reinterpret_cast<Transfer*>(priv);
      if (t == nullptr) continue;
      done.emplace_back(t->job.id, Outcome(*t, msg->data.result));
      drop(transfers.find(t->job.id));
    }
    if (!done.empty()) {
      std::lock_guard lock(mutex);
      for (auto& d : done) finished.push_back(std::move(d));
      hasFinished = true;
      done.clear();
    }
    curl.multi_poll(multi, nullptr, 0, transfers.empty() ? kIdlePollMs : kBusyPollMs, nullptr);
  }
  while (!transfers.empty()) drop(transfers.begin());
}

WebClient::WebClient(const Settings& settings) : settings_(settings) {}

WebClient::~WebClient() {
  if (!worker_) return;
  {
    std::lock_guard lock(worker_->mutex);
    worker_->stop = true;
  }
  worker_->Wake();
  worker_->thread.join();
  if (CURLM* m = worker_->multi.load()) curl.multi_cleanup(m);
}

bool WebClient::StartWorker() {
  if (worker_) return true;
  auto worker = std::make_unique<Worker>();
  Worker* w = worker.get();
  worker->thread = std::thread([w] { w->Run(); });
  worker_ = std::move(worker);
  return true;
}

std::shared_ptr<detail::WebRequestState> WebClient::Get(
    std::string_view address, WebBudget budget, std::function<void(const WebResult&)> onDone,
    const Component* owner) {
  auto state = std::make_shared<detail::WebRequestState>();
  state->onDone = std::move(onDone);
  if (owner != nullptr) {
    state->hasOwner = true;
    state->owner = Ref<Component>(const_cast<Component*>(owner));
  }
  const uint64_t id = nextId_++;
  pending_.push_back({id, state});

  if (const char* why = DownloadRefusal(address)) {
    refused_.emplace_back(id, WebResult{std::string("refused address: ") + why, 0, {}});
    return state;
  }
  if (!StartWorker()) {
    refused_.emplace_back(id, WebResult{"could not start the download", 0, {}});
    return state;
  }
  Job job;
  job.id = id;
  job.address = std::string(address);
  job.budget = budget;
  job.cap = static_cast<curl_off_t>(settings_.GetNumber(CapSetting(budget)));
  job.connectMs = Milliseconds(settings_.GetNumber("web_connect_timeout"));
  job.totalMs = Milliseconds(settings_.GetNumber("web_transfer_timeout"));
  {
    std::lock_guard lock(worker_->mutex);
    worker_->incoming.push_back(std::move(job));
  }
  worker_->Wake();
  return state;
}

void WebClient::HandOver() {
  if (pending_.empty()) return;

  std::vector<uint64_t> abandoned;
  std::erase_if(pending_, [&](const Pending& p) {
    if (!p.state->Abandoned()) return false;
    p.state->onDone = nullptr;
    abandoned.push_back(p.id);
    return true;
  });
  std::vector<std::pair<uint64_t, WebResult>> results = std::move(refused_);
  refused_.clear();
  if (worker_) {
    if (worker_->hasFinished || !abandoned.empty()) {
      std::lock_guard lock(worker_->mutex);
      for (auto& f : worker_->finished) results.push_back(std::move(f));
      worker_->finished.clear();
      worker_->hasFinished = false;
      worker_->cancels.insert(worker_->cancels.end(), abandoned.begin(), abandoned.end());
    }
    if (!abandoned.empty()) worker_->Wake();
  }

  for (auto& [id, result] : results) {
    const auto it = std::find_if(pending_.begin(), pending_.end(),
                                 [id = id](const Pending& p) { return p.id == id; });
    if (it == pending_.end()) continue;  // given up while it ran
    auto state = std::move(it->state);
    pending_.erase(it);
    // An earlier onDone in this hand-over may have destroyed this one's owner.
    if (state->Abandoned()) continue;
    state->result = std::move(result);
    state->done = true;
    auto onDone = std::move(state->onDone);
    state->onDone = nullptr;
    if (onDone) onDone(state->result);
  }
}

}  // namespace engine

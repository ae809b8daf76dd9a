#pragma once
// The world's network worker: GETs on libcurl's multi interface in one background thread,
// their results handed to the main thread once a frame.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/app.h"
#include "platform/engine/component.h"
#include "platform/engine/ref.h"

namespace engine {

class Settings;

namespace detail {

// One request as the main thread sees it; the worker never touches it.
struct WebRequestState {
  bool done = false;
  bool cancelled = false;
  WebResult result;
  std::function<void(const WebResult&)> onDone;
  bool hasOwner = false;
  Ref<Component> owner;

  // Given up, by Cancel() or by its owner going: it will report nothing.
  bool Abandoned() const { return cancelled || (hasOwner && !owner); }
};

}  // namespace detail

class WebClient {
 public:
  explicit WebClient(const Settings& settings);
  // Gives up every transfer still running and joins the worker; waits on no server.
  ~WebClient();
  WebClient(const WebClient&) = delete;
  WebClient& operator=(const WebClient&) = delete;

  // Queues a GET with the limits the settings give now. An address that is not http:// or
  // https:// fails without reaching the worker; either way the result comes at a HandOver.
  std::shared_ptr<detail::WebRequestState> Get(std::string_view address, WebBudget budget,
                                               std::function<void(const WebResult&)> onDone,
                                               const Component* owner);

  // On the main thread, once a frame: marks finished requests done and runs their onDone;
  // tells the worker to drop the abandoned ones.
  void HandOver();

  // Whether the background thread has been started (it is, from the first request sent).
  bool workerStarted() const { return worker_ != nullptr; }
  // Requests not yet handed over or given up.
  size_t pending() const { return pending_.size(); }

 private:
  struct Worker;
  struct Pending {
    uint64_t id;
    std::shared_ptr<detail::WebRequestState> state;
  };

  bool StartWorker();

  const Settings& settings_;
  std::vector<Pending> pending_;
  // Failures found before anything was sent, reported at the next hand-over like the rest.
  std::vector<std::pair<uint64_t, WebResult>> refused_;
  uint64_t nextId_ = 1;
  std::unique_ptr<Worker> worker_;
};

}  // namespace engine

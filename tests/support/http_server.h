#pragma once
// Servers on 127.0.0.1 for network tests, each on a free port in its own thread.
//
// HttpServer answers GET routes a test adds (a body, a status, headers, or a handler of its
// own); routes may be added while it runs, so a route can name the server's own address. Given
// a certificate it speaks https.
// RawListener is for answers HTTP libraries will not give: bytes as written, or none at all.
// RefusingPort is a port nothing listens on, so a connection to it is refused.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace testing_support {

namespace detail {

// A TCP socket bound to 127.0.0.1 on a port the system picks; -1 on failure.
inline int BindLoopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof(addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    return -1;
  }
  port = ntohs(addr.sin_port);
  return fd;
}

inline std::string LoopbackUrl(int port, std::string_view path, bool tls = false) {
  std::string url = (tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port);
  if (path.empty() || path.front() != '/') url += '/';
  url += path;
  return url;
}

}  // namespace detail

class HttpServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  // What a plain route answers.
  struct Reply {
    std::string body;
    int status = 200;
    std::string contentType = "text/plain";
    std::vector<std::pair<std::string, std::string>> headers = {};
  };

  // A certificate and its key, PEM files, for a server that speaks https.
  struct Tls {
    std::string certificate;
    std::string key;
  };

  explicit HttpServer(std::optional<Tls> tls = std::nullopt)
      : tls_(tls.has_value()),
        server_(
            tls ? std::make_unique<httplib::SSLServer>(tls->certificate.c_str(), tls->key.c_str())
                : std::make_unique<httplib::Server>()) {
    if (!server_->is_valid()) throw std::runtime_error("test HTTP server: bad certificate or key");
    // Every connection serves one request and closes, and idle connections are dropped fast,
    // so Stop() never waits on a client that went quiet.
    server_->set_keep_alive_max_count(1);
    server_->set_keep_alive_timeout(1);
    server_->set_read_timeout(1);
    server_->set_write_timeout(1);
    // Enough workers for many requests a test keeps hanging at once. The constructor returns
    // once they run, so a test counting threads sees them all.
    server_->new_task_queue = [this] {
      auto* pool = new httplib::ThreadPool(32);
      {
        std::lock_guard lock(mutex_);
        listening_ = true;
      }
      changed_.notify_all();
      return pool;
    };
    server_->Get(".*",
                 [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("test HTTP server: cannot bind 127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return listening_; });
  }

  ~HttpServer() { Stop(); }

  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT/path".
  std::string Url(std::string_view path) const { return detail::LoopbackUrl(port_, path, tls_); }

  void Add(const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    routes_[path] = Route{std::move(reply), nullptr};
  }
  void Add(const std::string& path, std::string body, int status = 200) {
    Add(path, Reply{std::move(body), status, "text/plain", {}});
  }
  // The handler runs on a server thread; one that waits should wait with WaitFor.
  void Add(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    routes_[path] = Route{{}, std::move(handler)};
  }

  // How many requests reached `path` so far.
  int Hits(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = hits_.find(path);
    return it == hits_.end() ? 0 : it->second;
  }

  // For handlers: sleeps for `duration` or until the server stops; false once stopping.
  bool WaitFor(std::chrono::milliseconds duration) const {
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, duration, [this] { return stopping_; });
  }
  bool stopping() const {
    std::lock_guard lock(mutex_);
    return stopping_;
  }

  // Wakes every waiting handler, closes the listening socket and joins the threads.
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      if (stopping_ && !thread_.joinable()) return;
      stopping_ = true;
    }
    changed_.notify_all();
    server_->stop();
    if (thread_.joinable()) thread_.join();
  }

 private:
  struct Route {
    Reply reply;
    Handler handler;
  };

  void Serve(const httplib::Request& req, httplib::Response& res) {
    Route route;
    bool found = false;
    {
      std::lock_guard lock(mutex_);
      ++hits_[req.path];
      const auto it = routes_.find(req.path);
      if (it != routes_.end()) {
        route = it->second;
        found = true;
      }
    }
    if (!found) {
      res.status = 404;
      res.set_content("no such route", "text/plain");
      return;
    }
    if (route.handler) {
      route.handler(req, res);
      return;
    }
    res.status = route.reply.status;
    for (const auto& [name, value] : route.reply.headers) res.set_header(name, value);
    res.set_content(route.reply.body, route.reply.contentType);
  }

  bool tls_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  bool listening_ = false;
  std::map<std::string, Route> routes_;
  std::map<std::string, int> hits_;
};

// Accepts connections and, once a request's headers have come, writes `reply` exactly as
// given (nothing when empty). Then it keeps the connection open until it stops, or closes it
// when `closeAfterReply`: an empty reply held open is a server that never answers.
class RawListener {
 public:
  explicit RawListener(std::string reply = {}, bool closeAfterReply = false)
      : reply_(std::move(reply)), closeAfterReply_(closeAfterReply) {
    listen_ = detail::BindLoopback(port_);
    if (listen_ < 0 || ::listen(listen_, 64) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
      throw std::runtime_error("test raw listener: cannot listen on 127.0.0.1");
    }
    thread_ = std::thread([this] { Run(); });
  }

  ~RawListener() { Stop(); }

  RawListener(const RawListener&) = delete;
  RawListener& operator=(const RawListener&) = delete;

  int port() const { return port_; }
  std::string Url(std::string_view path) const { return detail::LoopbackUrl(port_, path); }
  // Connections accepted so far.
  int accepted() const { return accepted_.load(); }

  void Stop() {
    if (!thread_.joinable()) return;
    const char byte = 0;
    [[maybe_unused]] const auto written = ::write(wake_[1], &byte, 1);
    thread_.join();
    ::close(listen_);
    ::close(wake_[0]);
    ::close(wake_[1]);
  }

 private:
  struct Client {
    int fd;
    std::string request;
    bool answered = false;
  };

  void Run() {
    std::vector<Client> clients;
    for (;;) {
      std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listen_, POLLIN, 0}};
      for (const Client& c : clients) {
        fds.push_back({c.fd, static_cast<short>(c.answered ? POLLRDHUP : POLLIN), 0});
      }
      if (::poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[0].revents != 0) break;
      if (fds[1].revents & POLLIN) {
        const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          clients.push_back({fd, {}, false});
          ++accepted_;
        }
      }
      // Walk the clients polled this round (new ones are at the end, beyond fds).
      for (size_t i = 0, polled = fds.size() - 2; i < polled && i < clients.size();) {
        if (!ServeOne(clients[i], fds[i + 2].revents)) {
          ::close(clients[i].fd);
          clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
          fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i + 2));
          --polled;
          continue;
        }
        ++i;
      }
    }
    for (const Client& c : clients) ::close(c.fd);
  }

  // Reads what came; writes the reply once the headers are in. False when the connection
  // should close.
  bool ServeOne(Client& client, short revents) {
    if (revents == 0) return true;
    if (revents & (POLLERR | POLLHUP | POLLRDHUP | POLLNVAL)) return false;
    char buf[4096];
    const ssize_t n = ::recv(client.fd, buf, sizeof(buf), 0);
    if (n <= 0) return false;
    if (client.answered) return true;
    client.request.append(buf, static_cast<size_t>(n));
    if (client.request.find("\r\n\r\n") == std::string::npos) return true;
    client.answered = true;
    size_t sent = 0;
    while (sent < reply_.size()) {
      const ssize_t w = ::send(client.fd, reply_.data() + sent, reply_.size() - sent, MSG_NOSIGNAL);
      if (w <= 0) return false;
      sent += static_cast<size_t>(w);
    }
    return !closeAfterReply_;
  }

  std::string reply_;
  bool closeAfterReply_;
  int listen_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<int> accepted_{0};
  std::thread thread_;
};

// A port bound on 127.0.0.1 that nothing listens on: connections to it are refused, and no
// other server can take it while this lives.
class RefusingPort {
 public:
  RefusingPort() {
    fd_ = detail::BindLoopback(port_);
    if (fd_ < 0) throw std::runtime_error("test refusing port: cannot bind 127.0.0.1");
  }
  ~RefusingPort() { ::close(fd_); }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;

  int port() const { return port_; }
  std::string Url(std::string_view path) const { return detail::LoopbackUrl(port_, path); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace testing_support

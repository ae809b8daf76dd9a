/*
 * Sends log lines to stderr through one shared logger and lets a LogCapture listen in. Write hands
 * the line to the innermost live capture, which also decides whether it reaches the console.
 * Captures nest by saving the previous one, so they must be destroyed in reverse order of
 * creation.
 */
#include "platform/engine/log.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace engine {

std::string Printable(std::string_view text, size_t maxLength) {
  std::string out;
  // Length counts bytes, before the dots: "ab\ncdefg" with a limit of 5 gives "ab?cd...".
  for (const char ch : text.substr(0, maxLength)) {
    const auto c = static_cast<unsigned char>(ch);
    out += (c < 0x20 || c == 0x7f) ? '?' : ch;
  }
  if (text.size() > maxLength) out += "...";
  return out;
}
namespace {

spdlog::logger& Console() {
  // Built on the first call and reused after that.
  static std::shared_ptr<spdlog::logger> logger = [] {
    auto l = spdlog::stderr_color_st("curbside");
    l->set_pattern("[%l] %v");
    l->set_level(spdlog::level::info);
    return l;
  }();
  return *logger;
}

LogCapture* g_capture = nullptr;

}  // namespace

void Log::Info(std::string_view component, std::string_view message) {
  Write(Severity::Info, component, message);
}

void Log::Error(std::string_view component, std::string_view message) {
  Write(Severity::Error, component, message);
}

void Log::Write(Severity severity, std::string_view component, std::string_view message) {
  bool echo = true;
  if (g_capture != nullptr) {
    g_capture->lines_.push_back({severity, std::string(component), std::string(message)});
    // An outer capture neither records the line nor has a say in the echo.
    echo = g_capture->echo_ == LogCapture::Echo::Keep;
  }
  if (!echo) return;
  auto level = severity == Severity::Error ? spdlog::level::err : spdlog::level::info;
  // The message is an argument and not the format, so braces in it print as they are.
  Console().log(level, "{}: {}", component, message);
}

LogCapture::LogCapture(Echo echo) : echo_(echo), previous_(g_capture) {
  g_capture = this;
}

LogCapture::~LogCapture() {
  g_capture = previous_;
}

bool LogCapture::Contains(Severity severity, std::string_view text) const {
  return Count(severity, text) > 0;
}

int LogCapture::Count(Severity severity, std::string_view text) const {
  int n = 0;
  for (const auto& line : lines_) {
    // Counts matching lines, not occurrences within a line.
    if (line.severity == severity && line.message.find(text) != std::string::npos) ++n;
  }
  return n;
}

int LogCapture::ErrorCount() const {
  int n = 0;
  for (const auto& line : lines_) n += line.severity == Severity::Error ? 1 : 0;
  return n;
}

}  // namespace engine

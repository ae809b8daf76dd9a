#pragma once
// One logger for the whole game: a component name, a severity, a message.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class Severity { Info, Error };

struct LogLine {
  Severity severity;
  std::string component;
  std::string message;
};

// Outside text as it can go into a log line: at most `maxLength` bytes of it, control
// characters as '?', "..." where it was cut.
std::string Printable(std::string_view text, size_t maxLength);

class Log {
 public:
  static void Info(std::string_view component, std::string_view message);
  static void Error(std::string_view component, std::string_view message);
  static void Write(Severity severity, std::string_view component, std::string_view message);
};

// Records every line written while it lives; tests read lines and can keep expected
// errors off the console.
class LogCapture {
 public:
  enum class Echo { Keep, Silence };
  explicit LogCapture(Echo echo = Echo::Silence);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogLine>& lines() const { return lines_; }
  bool Contains(Severity severity, std::string_view text) const;
  int Count(Severity severity, std::string_view text) const;
  int ErrorCount() const;
  void Clear() { lines_.clear(); }

 private:
  friend class Log;
  std::vector<LogLine> lines_;
  Echo echo_;
  LogCapture* previous_;
};

}  // namespace engine

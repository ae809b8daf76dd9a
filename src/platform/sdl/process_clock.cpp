/*
 * Works out how old the process is by subtracting its start time, read from /proc, from the boot
 * clock. Both count from boot with suspended time included, so the two can be compared directly.
 * The age is then taken off the steady clock's present reading to place the start on that clock.
 */
#include "platform/sdl/process_clock.h"

#include <time.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace engine {
namespace {

// Field 22 of /proc/self/stat: clock ticks after boot. The name (field 2) may hold spaces and
// parentheses, so fields are counted from its closing one.
std::optional<double> StartSecondsAfterBoot() {
  std::ifstream in("/proc/self/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(nameEnd + 1));
  std::string field;
  for (int i = 3; i < 22; ++i) fields >> field;  // state (3) through itrealvalue (21)
  unsigned long long ticks = 0;
  if (!(fields >> ticks)) return std::nullopt;
  const long perSecond = sysconf(_SC_CLK_TCK);
  if (perSecond <= 0) return std::nullopt;
  // 12345 ticks at 100 a second are 123.45 seconds; a boot clock at 123.95 then makes the process
  // 500 ms old.
  return static_cast<double>(ticks) / static_cast<double>(perSecond);
}

}  // namespace

double BootClockSeconds() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::optional<double> MillisecondsSinceProcessStart() {
  const std::optional<double> start = StartSecondsAfterBoot();
  if (!start) return std::nullopt;
  return (BootClockSeconds() - *start) * 1000.0;
}

std::chrono::steady_clock::time_point ProcessStart() {
  const auto now = std::chrono::steady_clock::now();
  const std::optional<double> ms = MillisecondsSinceProcessStart();
  // An unknown or negative age gives the present, so the start never lies in the future.
  if (!ms || *ms < 0) return now;
  return now - std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                   std::chrono::duration<double, std::milli>(*ms));
}

}  // namespace engine

#include <SDL.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/app.h"
#include "platform/engine/log.h"

namespace engine {
namespace {

constexpr const char* kLockFileName = "curbside.lock";

}  // namespace

std::filesystem::path DefaultDataFolder() {
  // SDL needs no initialisation for this; it creates the folder as well.
  char* path = SDL_GetPrefPath("Curbside", "Curbside");
  if (path == nullptr) {
    Log::Error("App", std::string("no data folder: ") + SDL_GetError());
    return {};
  }
  std::filesystem::path out(path);
  SDL_free(path);
  return out;
}

std::unique_ptr<DataFolderLock> DataFolderLock::Take(const std::filesystem::path& dir,
                                                     Outcome& outcome, std::string& error) {
  const std::string file = (dir / kLockFileName).string();
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // A read-only folder that already has the file can still be locked through it.
  if (fd < 0) fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    outcome = Outcome::Unavailable;
    error = "cannot open " + file + " (" + std::strerror(errno) + ")";
    return nullptr;
  }
  // flock, not fcntl: its lock belongs to this open file, so even a second copy inside the
  // same process is kept out, and the kernel drops it when the process dies.
  int rc = 0;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int why = errno;
    ::close(fd);
    outcome = why == EWOULDBLOCK ? Outcome::HeldElsewhere : Outcome::Unavailable;
    error = why == EWOULDBLOCK ? "another copy of the game is using " + dir.string()
                               : "cannot lock " + file + " (" + std::strerror(why) + ")";
    return nullptr;
  }
  outcome = Outcome::Held;
  return std::unique_ptr<DataFolderLock>(new DataFolderLock(fd));
}

DataFolderLock::~DataFolderLock() {
  ::close(fd_);
}

}  // namespace engine

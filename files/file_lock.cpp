#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "files/files.h"
#include "files/owner.h"

namespace {

// Another copy holds the lock only while it reads and writes a few small
// files; a copy that died let its lock go, so only one stopped in a save
// (Ctrl+Z, a stalled disk) keeps it long. Its save may land whenever it goes
// on, so nothing is written without the lock: the caller waits or tries later.
constexpr long kStepNanoseconds = 5'000'000;

// Waits up to `waitMs` for the lock on `fd`: 0, EWOULDBLOCK when another copy
// kept it, or the file system's refusal.
int LockWithin(int fd, int waitMs) {
  const long tries = 1 + static_cast<long>(waitMs) * 1'000'000 / kStepNanoseconds;
  for (long n = 0; n < tries; ++n) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno != EWOULDBLOCK && errno != EINTR) return errno;
    if (n + 1 == tries) break;
    const timespec wait{0, kStepNanoseconds};
    ::nanosleep(&wait, nullptr);
  }
  return EWOULDBLOCK;
}

}  // namespace

FileLock::FileLock(const char* path, int waitMs) {
  const std::string folder = FolderOf(path);
  const char* where = folder.empty() ? "." : folder.c_str();
  // An unreadable or missing folder: the write that follows says why it fails.
  fd_ = ::open(where, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  int refused = LockWithin(fd_, waitMs);
  if (refused == 0) {
    held_ = true;
    return;
  }
  std::string name = where;
  if (refused != EWOULDBLOCK) {
    // Some network file systems lock only files opened for writing: a lock
    // file of its own, beside the file, made once and left there.
    ::close(fd_);
    name = std::string(path) + ".lock";
    const int flags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    fd_ = ::open(name.c_str(), O_RDWR | flags, 0666);
    if (fd_ < 0) return;  // as above: the write will say why
    struct stat st, above;
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
      error_ = "could not lock \"" + name + "\": not a regular file";
      return;
    }
    if (::stat(where, &above) == 0) KeepOwner(fd_, above);
    refused = LockWithin(fd_, waitMs);
    if (refused == 0) {
      held_ = true;
      return;
    }
  }
  if (refused == EWOULDBLOCK) {
    busy_ = true;
    error_ = "\"" + name + "\" is locked by another copy of the game in the middle of a save";
    return;
  }
  error_ = "could not lock \"" + name + "\": " + std::strerror(refused);
}

FileLock::~FileLock() {
  // Closing the file lets the lock go.
  if (fd_ >= 0) ::close(fd_);
}

namespace {
SaveStepHook gSaveStepHook = nullptr;
}  // namespace

void SetSaveStepHook(SaveStepHook hook) { gSaveStepHook = hook; }

void SaveStep(const char* step) {
  if (gSaveStepHook != nullptr) gSaveStepHook(step);
}

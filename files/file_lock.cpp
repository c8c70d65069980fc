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

// Another copy holds the lock only while it reads and writes two small files,
// but their syncs can take seconds on a busy disk; going on without the lock
// then could undo that copy's save. A copy that died let its lock go, so only
// one stopped in a save (Ctrl+Z) keeps it past the wait.
constexpr int kTries = 500;
constexpr long kWaitNanoseconds = 10'000'000;

// Waits for the lock on `fd`: 0, EWOULDBLOCK when another copy kept it too
// long, or the file system's refusal.
int LockWithin(int fd) {
  for (int tries = 0; tries < kTries; ++tries) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno != EWOULDBLOCK && errno != EINTR) return errno;
    const timespec wait{0, kWaitNanoseconds};
    ::nanosleep(&wait, nullptr);
  }
  return EWOULDBLOCK;
}

}  // namespace

FileLock::FileLock(const char* path) {
  const std::string folder = FolderOf(path);
  const char* where = folder.empty() ? "." : folder.c_str();
  // An unreadable or missing folder: the write that follows says why it fails.
  fd_ = ::open(where, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  int refused = LockWithin(fd_);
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
    refused = LockWithin(fd_);
    if (refused == 0) {
      held_ = true;
      return;
    }
  }
  error_ = "could not lock \"" + name + "\": " +
           (refused == EWOULDBLOCK ? "another copy of the game has held it for over 5 seconds" : std::strerror(refused));
}

FileLock::~FileLock() {
  // Closing the file lets the lock go.
  if (fd_ >= 0) ::close(fd_);
}

#include "files/files.h"

#include "files/owner.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool gFailBeforeRename = false;
bool gWithoutUnnamedTemp = false;

// Linux's own limit on links followed in one lookup.
constexpr int kMaxLinks = 40;

void Describe(std::string& error, const char* path, const char* step, const char* reason) {
  error = std::string("could not save \"") + path + "\" (" + step + "): " + reason;
}

bool CopyPath(char* out, const char* in) {
  const std::size_t n = std::strlen(in);
  if (n >= PATH_MAX) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(out, in, n + 1);
  return true;
}

// Follows symbolic links at the end of `path` into `out`: the name a write
// must replace. A missing final name is fine (the file is to be created).
bool FollowLinks(const char* path, char* out) {
  if (!CopyPath(out, path)) return false;
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    struct stat st;
    if (::lstat(out, &st) != 0) return errno == ENOENT;
    if (!S_ISLNK(st.st_mode)) return true;
    char link[PATH_MAX];
    const ssize_t n = ::readlink(out, link, sizeof link - 1);
    if (n < 0) return false;
    link[n] = '\0';
    if (link[0] == '/') {
      if (!CopyPath(out, link)) return false;
      continue;
    }
    // A relative link is relative to the folder holding it.
    const char* slash = std::strrchr(out, '/');
    const std::size_t keep = slash == nullptr ? 0 : static_cast<std::size_t>(slash - out) + 1;
    if (keep + static_cast<std::size_t>(n) >= PATH_MAX) {
      errno = ENAMETOOLONG;
      return false;
    }
    std::memcpy(out + keep, link, static_cast<std::size_t>(n) + 1);
  }
  errno = ELOOP;
  return false;
}

// Splits `path` into its folder (opened) and its last name.
int OpenFolderOf(char* path, const char** name) {
  char* slash = std::strrchr(path, '/');
  if (slash == nullptr) {
    *name = path;
    return ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  *name = slash + 1;
  if (slash == path) return ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  *slash = '\0';
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  *slash = '/';
  return fd;
}

bool WriteAll(int fd, const unsigned char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) {
      errno = EIO;
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

struct Failure {
  const char* step = nullptr;
  int error = 0;
};

// What the new file takes of the one it replaces (or, for a new file, of its
// folder): the mode when keepMode is set, the owner and group for root.
struct Keep {
  bool keepMode = false;
  mode_t mode = 0;
  struct stat owner {};
};

// Fills an open temporary file and gives it what it keeps.
bool FillTemp(int fd, const void* data, std::size_t size, const Keep& keep, Failure& f) {
  if (!WriteAll(fd, static_cast<const unsigned char*>(data), size)) {
    f = {"write", errno};
    return false;
  }
  KeepOwner(fd, keep.owner);
  if (keep.keepMode && ::fchmod(fd, keep.mode) != 0) {
    f = {"set mode", errno};
    return false;
  }
  if (::fsync(fd) != 0) {
    f = {"sync", errno};
    return false;
  }
  return true;
}

bool IsNoUnnamedTempError(int error) {
  // What kernels and file systems without O_TMPFILE answer.
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT;
}

// Writes the bytes to an unnamed file, then gives it the name `temp`. Nothing
// is left behind by a crash before the naming. Returns 1 on success, 0 on
// failure, -1 when the file system (or a missing /proc) cannot do it.
int NameUnnamedTemp(int dir, const char* temp, const void* data, std::size_t size, const Keep& keep,
                    Failure& f) {
  if (gWithoutUnnamedTemp) return -1;
  const int fd = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (IsNoUnnamedTempError(errno)) return -1;
    f = {"create temporary file", errno};
    return 0;
  }
  int result = FillTemp(fd, data, size, keep, f) ? 1 : 0;
  if (result == 1) {
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    ::unlinkat(dir, temp, 0);  // one of ours from a dead process of the same pid
    if (::linkat(AT_FDCWD, self, dir, temp, AT_SYMLINK_FOLLOW) != 0) {
      if (errno == ENOENT) {
        result = -1;
      } else {
        f = {"name temporary file", errno};
        result = 0;
      }
    }
  }
  ::close(fd);
  return result;
}

// The path for file systems without unnamed files: a named temporary file from
// the start, which a crash may leave for RemoveStaleTempFiles.
bool WriteNamedTemp(int dir, const char* temp, const void* data, std::size_t size, const Keep& keep,
                    Failure& f) {
  const int fd =
      ::openat(dir, temp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    f = {"create temporary file", errno};
    return false;
  }
  bool ok = FillTemp(fd, data, size, keep, f);
  if (::close(fd) != 0 && ok) {
    f = {"close", errno};
    ok = false;
  }
  if (!ok) ::unlinkat(dir, temp, 0);
  return ok;
}

// "<name>.<pid>.tmp": the name older versions of the game used too, so one
// clean-up serves both.
bool TempName(char* out, std::size_t room, const char* name, long pid) {
  const int n = std::snprintf(out, room, "%s.%ld.tmp", name, pid);
  if (n < 0 || static_cast<std::size_t>(n) >= room || n > NAME_MAX) {
    errno = ENAMETOOLONG;
    return false;
  }
  return true;
}

// The pid of "<name>.<pid>.tmp", or -1 if `entry` is not such a name.
long TempPid(const char* entry, const char* name) {
  const std::size_t nameLength = std::strlen(name);
  if (std::strncmp(entry, name, nameLength) != 0 || entry[nameLength] != '.') return -1;
  const char* digits = entry + nameLength + 1;
  long pid = 0;
  const char* p = digits;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (pid > 100000000) return -1;
    pid = pid * 10 + (*p - '0');
  }
  if (p == digits || std::strcmp(p, ".tmp") != 0) return -1;
  return pid;
}

// Removes the stale "<name>.<pid>.tmp" in the open folder `dir` of each name.
void RemoveStaleTemps(int dir, const char* const* names, std::size_t count) {
  const int listFd = ::dup(dir);
  DIR* list = listFd < 0 ? nullptr : ::fdopendir(listFd);
  if (list == nullptr) {
    if (listFd >= 0) ::close(listFd);
    return;
  }
  const long self = static_cast<long>(::getpid());
  while (const dirent* entry = ::readdir(list)) {
    long pid = -1;
    for (std::size_t i = 0; i < count && pid < 0; ++i) pid = TempPid(entry->d_name, names[i]);
    if (pid < 0) continue;
    // A live process may be saving through that name right now.
    if (pid != self && pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH))
      continue;
    struct stat st;
    if (::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      ::unlinkat(dir, entry->d_name, 0);
  }
  ::closedir(list);
}

void RemoveStaleTempFilesBeside(char* path) {
  const char* name = nullptr;
  const int dir = OpenFolderOf(path, &name);
  if (dir < 0) return;
  RemoveStaleTemps(dir, &name, 1);
  ::close(dir);
}

}  // namespace

void SetAtomicWriteFailBeforeRename(bool fail) { gFailBeforeRename = fail; }
void SetAtomicWriteWithoutUnnamedTemp(bool without) { gWithoutUnnamedTemp = without; }

bool WriteFileAtomically(const char* path, const void* data, std::size_t size, std::string& error,
                         LinkAtPath links) {
  char target[PATH_MAX];
  if (links == LinkAtPath::Replace ? !CopyPath(target, path) : !FollowLinks(path, target)) {
    Describe(error, path, "follow link", std::strerror(errno));
    return false;
  }
  const char* name = nullptr;
  const int dir = OpenFolderOf(target, &name);
  if (dir < 0) {
    Describe(error, path, "open folder", std::strerror(errno));
    return false;
  }
  Failure f;
  char temp[NAME_MAX + 1];
  Keep keep;
  struct stat st;
  if (::fstat(dir, &keep.owner) != 0) {
    f = {"open folder", errno};
  } else if (*name == '\0') {
    f = {"open", EISDIR};
  } else if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(st.st_mode)) {
      f = {"open", EISDIR};
    } else if (S_ISLNK(st.st_mode)) {
      // Only with LinkAtPath::Replace: the rename replaces the link, never what it names.
    } else if (!S_ISREG(st.st_mode)) {
      ::close(dir);
      Describe(error, path, "open", "not a regular file; left as it is");
      return false;
    } else {
      keep.keepMode = true;
      keep.mode = st.st_mode & 07777;
      keep.owner = st;
    }
  } else if (errno != ENOENT) {
    f = {"open", errno};
  }
  if (f.step == nullptr && !TempName(temp, sizeof temp, name, static_cast<long>(::getpid())))
    f = {"create temporary file", errno};

  if (f.step == nullptr) {
    const int named = NameUnnamedTemp(dir, temp, data, size, keep, f);
    if (named < 0) WriteNamedTemp(dir, temp, data, size, keep, f);
  }
  if (f.step == nullptr) SaveStep("rename");
  if (f.step == nullptr && gFailBeforeRename) {
    ::unlinkat(dir, temp, 0);
    f = {"rename", EIO};
  }
  if (f.step == nullptr && ::renameat(dir, temp, dir, name) != 0) {
    f = {"rename", errno};
    ::unlinkat(dir, temp, 0);
  }
  // Makes the new name durable; the bytes are already safe under one name or the other.
  if (f.step == nullptr) ::fsync(dir);
  ::close(dir);
  if (f.step != nullptr) {
    Describe(error, path, f.step, std::strerror(f.error));
    return false;
  }
  return true;
}

void RemoveStaleTempFiles(const char* path) {
  char given[PATH_MAX];
  char target[PATH_MAX];
  if (!CopyPath(given, path)) return;
  RemoveStaleTempFilesBeside(given);
  // Older versions wrote beside the link itself; this one beside its target.
  if (FollowLinks(path, target) && std::strcmp(target, path) != 0) RemoveStaleTempFilesBeside(target);
}

void RemoveStaleTempFilesIn(const char* folder, const std::vector<std::string>& names) {
  const int dir = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  std::vector<const char*> list;
  for (const std::string& name : names) list.push_back(name.c_str());
  RemoveStaleTemps(dir, list.data(), list.size());
  ::close(dir);
}

/*
 * Makes the folders that saved files live in, splits off a path's folder part, lists a folder,
 * tells whether a process still runs, and removes and renames files. MakePrivateFolders walks the
 * path prefix by prefix with mkdir. Each folder it actually makes goes to KeepParentsOwner, which
 * under root gives it the owner and group of the folder above. RenameFile syncs the destination
 * folder after a successful rename so that the new name is written out.
 */
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/files.h"
#include "files/owner.h"

namespace {

// A folder just made by root gets the owner of the folder holding it.
void KeepParentsOwner(const std::string& folder) {
  if (::geteuid() != 0) return;
  // A bare name's parent is the current folder, and "a/b" has parent "a".
  const std::string parent = folder.find('/') == std::string::npos ? "." : FolderOf(folder);
  struct stat above;
  if (::stat(parent.c_str(), &above) != 0) return;
  // Opened without following a link, so the owner change lands on the folder just made.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  KeepOwner(fd, above);
  ::close(fd);
}

}  // namespace

bool MakePrivateFolders(const char* folder, std::string& error) {
  const std::string path = folder;
  // Each prefix ending before a slash, then the whole path.
  for (std::size_t i = 1; i <= path.size(); ++i) {
    // For "a//b/" the prefixes tried are "a" and "a//b"; for "/x" only "/x", since the root itself
    // is never made.
    if (i < path.size() && path[i] != '/') continue;
    if (path[i - 1] == '/') continue;  // "a//b" or a trailing slash
    const std::string prefix = path.substr(0, i);
    if (::mkdir(prefix.c_str(), 0700) == 0) {
      KeepParentsOwner(prefix);
      continue;
    }
    if (errno == EEXIST) continue;
    // Some file systems answer for an existing folder with another error.
    struct stat st;
    // stat may overwrite errno, so mkdir's own error is kept for the message.
    const int saved = errno;
    if (::stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    errno = saved;
    error = "could not make the folder \"" + prefix + "\": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  // mkdir answers EEXIST for a regular file too, so the last name must still prove to be a folder.
  // An empty path makes nothing and succeeds.
  if (!path.empty() && (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
    error = "could not make the folder \"" + path + "\": " + std::strerror(ENOTDIR);
    return false;
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  // "/x" keeps "/" as its folder rather than "".
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::vector<std::string> FolderEntries(const char* folder) {
  std::vector<std::string> names;
  DIR* list = ::opendir(folder);
  if (list == nullptr) return names;
  while (const dirent* entry = ::readdir(list)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.emplace_back(entry->d_name);
  }
  ::closedir(list);
  return names;
}

bool ProcessGone(long pid) {
  // A pid equal to this process's own never counts as gone.
  if (pid == static_cast<long>(::getpid())) return false;
  // kill with zero or a negative pid would address process groups, so such ids count as gone.
  if (pid <= 0) return true;
  // EPERM means the process exists under another user, so only ESRCH counts as gone.
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

bool RemoveFile(const char* path, std::string& error) {
  if (::unlink(path) == 0 || errno == ENOENT) return true;
  error = std::string("could not remove \"") + path + "\": " + std::strerror(errno);
  return false;
}

bool RenameFile(const char* from, const char* to, std::string& error) {
  if (::rename(from, to) != 0) {
    error = std::string("could not rename \"") + from + "\" to \"" + to + "\": " + std::strerror(errno);
    return false;
  }
  const std::string folder = FolderOf(to);
  // The rename has already happened, so a folder that cannot be opened or synced still returns
  // true.
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  return true;
}

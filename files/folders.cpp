#include <fcntl.h>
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
  const std::string parent = folder.find('/') == std::string::npos ? "." : FolderOf(folder);
  struct stat above;
  if (::stat(parent.c_str(), &above) != 0) return;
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
    const int saved = errno;
    if (::stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    errno = saved;
    error = "could not make the folder \"" + prefix + "\": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  if (!path.empty() && (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
    error = "could not make the folder \"" + path + "\": " + std::strerror(ENOTDIR);
    return false;
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

/*
 * Makes each folder named by a path prefix ending before a slash, outermost first.
 */
#include "run/save_folder.h"

#include <sys/stat.h>

#include <cstring>

void MakeFoldersAbove(const char* path) {
  char prefix[4096];
  const std::size_t length = std::strlen(path);
  if (length >= sizeof prefix) return;
  // Starting at 1 skips the empty prefix before a leading slash.
  for (std::size_t i = 1; i < length; ++i) {
    if (path[i] != '/') continue;
    std::memcpy(prefix, path, i);
    prefix[i] = '\0';
    ::mkdir(prefix, 0700);
  }
}

#include "files/owner.h"

#include <unistd.h>

void KeepOwner(int fd, const struct stat& like) {
  if (::geteuid() != 0) return;
  struct stat now;
  if (::fstat(fd, &now) != 0 || (now.st_uid == like.st_uid && now.st_gid == like.st_gid)) return;
  // A file system without owners (FAT) refuses; its files are then as it makes them.
  (void)::fchown(fd, like.st_uid, like.st_gid);
}

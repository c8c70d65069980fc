// Files and folders the game makes as root (a player who once ran it so)
// stay the player's: the owner and group they are given.
#pragma once

#include <sys/stat.h>

// Gives the open file `fd` the owner and group of `like` when this process is
// root; otherwise, or where the file system keeps no owners, nothing changes.
void KeepOwner(int fd, const struct stat& like);

// The folders above a save file that lives outside the working directory
// (~/.local/share/velmora/) are the game's to make.
#pragma once

// Makes every missing folder above the file at `path`, mode 0700: saves are
// the player's own. Existing folders are left as they are. A folder that
// cannot be made is not reported here: the write that follows fails and
// says so. Allocates nothing (paths longer than it can hold are left alone).
void MakeFoldersAbove(const char* path);

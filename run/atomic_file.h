// Whole-file replacement that a crash, a kill or a full disk cannot turn
// into a half-written file or leave litter behind.
#pragma once

#include <cstddef>

// Replaces the file at `path` with `size` bytes of `data`, or creates it.
// A symbolic link is followed and its target replaced in the target's own
// folder; the link stays. An existing file keeps its mode; a new one gets
// 0666 minus the umask. The bytes go to an unnamed temporary file that is
// synced, named and renamed over the old file, then the folder is synced.
// Anything other than a regular file at `path` is left alone. On failure one
// line naming the file and the reason goes to stderr, the old file stays
// whole, and false is returned. Allocates nothing.
bool WriteFileAtomically(const char* path, const void* data, std::size_t size);

// Removes the temporary files "<name>.<pid>.tmp" beside the file at `path`
// (after following links) that a process no longer running left behind:
// those of older versions of the game, killed during a save, and the rare
// one named in the instant between naming and renaming. Call once at start-up.
void RemoveStaleTempFiles(const char* path);

// For tests: when set, a write stops once its temporary file is named and
// synced, as if the program died before renaming it over the old file.
void SetAtomicWriteFailBeforeRename(bool fail);
// For tests: when set, writes take the path used on file systems without
// unnamed temporary files.
void SetAtomicWriteWithoutUnnamedTemp(bool without);

// Files kept for the player: reading them, replacing them whole, making the
// private folders they live in. Plain POSIX; the page runs the same code on
// its in-memory file system and stores what changed. No game knowledge here.
//
// Every function that can fail returns false (or Failed) and puts one
// sentence naming the file and the reason into `error`; the caller decides
// where it goes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum class ReadResult { Read, Missing, Failed };

// Reads up to `room` bytes from the start of the regular file at `path`
// (links followed) into `out`; `got` is how many. The file is opened
// non-blocking and close-on-exec, and anything but a regular file is refused
// before and after opening: a pipe would wait for a writer, a device may act
// on being opened. Missing means there is no file (nor a link to one).
ReadResult ReadFileStart(const char* path, void* out, std::size_t room, std::size_t& got, std::string& error);

// The whole regular file into `text`, refused when larger than `limit` bytes.
ReadResult ReadWholeFile(const char* path, std::string& text, std::size_t limit, std::string& error);

// The regular file in pieces of at most 64 KiB, each handed to `piece` as it
// is read, so a large file is never held whole; refused (before any piece
// when its size says so) when larger than `limit` bytes. `size` gets the
// file's size as it was opened. A `piece` returning false stops the reading:
// that is no failure.
ReadResult ReadFileInPieces(const char* path, std::size_t limit, std::size_t& size,
                            const std::function<bool(std::string_view)>& piece, std::string& error);

// What a write does with a symbolic link at the path it is given.
enum class LinkAtPath {
  Follow,   // the player's own link (save.dat kept elsewhere): its target is replaced
  Replace,  // a folder of the game's own: the link itself is replaced, its target untouched
};

// Replaces the file at `path` with `size` bytes of `data`, or creates it.
// With LinkAtPath::Follow a symbolic link is followed and its target replaced
// in the target's own folder; the link stays. An existing file keeps its mode
// (and, when written by root, its owner and group); a new one gets 0666 minus
// the umask (and, by root, the owner and group of its folder). The bytes go to
// an unnamed temporary file that is synced, named and renamed over the old
// file, then the folder is synced. Anything other than a regular file (or a
// link) at `path` is left alone. On failure the old file stays whole and no
// temporary file is left.
bool WriteFileAtomically(const char* path, const void* data, std::size_t size, std::string& error,
                         LinkAtPath links = LinkAtPath::Follow);

// Holds an advisory lock (flock) on the folder of `path` while it lives, so
// copies of the game that read, merge and replace files there take turns.
// Where the file system cannot lock a folder, "<path>.lock" is locked
// instead (made when missing, then left). A lock another copy holds is waited
// for up to `waitMs` milliseconds; past that Busy() is true and nothing may be
// written (that copy may be stopped in the middle of its save). Where the
// file system refuses locks altogether no copy can hold one: Held() is false,
// Busy() too, and `error` says why. A folder that is missing or cannot be
// opened gives no lock and no error: the write that follows fails and says why.
class FileLock {
 public:
  FileLock(const char* path, int waitMs);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool Held() const { return held_; }
  bool Busy() const { return busy_; }
  const std::string& Error() const { return error_; }

 private:
  int fd_ = -1;
  bool held_ = false;
  bool busy_ = false;
  std::string error_;
};

// The names in `folder` (no "." or ".."); empty when it cannot be read.
std::vector<std::string> FolderEntries(const char* folder);

// Whether no process of id `pid` runs any more (this process runs).
bool ProcessGone(long pid);

// Removes the regular file at `path` (a link is removed, never followed);
// true when it is gone or was never there.
bool RemoveFile(const char* path, std::string& error);

// Renames `from` over `to` in the same folder, then syncs that folder.
bool RenameFile(const char* from, const char* to, std::string& error);

// For tests: called with the name of each step of a save just before it is
// taken ("record", "save.dat", "rename", ...), so that a test can stall or
// kill the saving process at that point. No hook: nothing happens.
using SaveStepHook = void (*)(const char* step);
void SetSaveStepHook(SaveStepHook hook);
void SaveStep(const char* step);

// Removes the temporary files "<name>.<pid>.tmp" beside the file at `path`
// (after following links) that a process no longer running left behind:
// those of older versions of the game, killed during a save, and the rare
// one named in the instant between naming and renaming.
void RemoveStaleTempFiles(const char* path);

// Removes, in `folder`, the temporary files "<name>.<pid>.tmp" of each of
// `names` that a process no longer running left behind. No link is followed.
void RemoveStaleTempFilesIn(const char* folder, const std::vector<std::string>& names);

// Makes the folder `folder` and every missing folder above it, mode 0700:
// what the game keeps is the player's own. Existing folders keep their mode.
// Made by root, a new folder gets the owner and group of the one holding it.
bool MakePrivateFolders(const char* folder, std::string& error);

// The folder part of `path` ("a/b" of "a/b/c"; "" for a bare name).
std::string FolderOf(const std::string& path);

// For tests: when set, a write stops once its temporary file is named and
// synced, as if the program died before renaming it over the old file.
void SetAtomicWriteFailBeforeRename(bool fail);
// For tests: when set, writes take the path used on file systems without
// unnamed temporary files.
void SetAtomicWriteWithoutUnnamedTemp(bool without);

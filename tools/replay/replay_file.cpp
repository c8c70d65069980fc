#include "tools/replay/replay_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/files.h"

namespace vrp {

bool LoadReplayFile(const std::string& path, Replay& replay, std::string& error) {
  // Parsed piece by piece as it is read: the text itself is never held whole.
  ReplayParser parser;
  std::size_t size = 0;
  bool first = true;
  const ReadResult read = ReadFileInPieces(path.c_str(), kMaxReplayFileBytes, size, [&](std::string_view piece) {
    if (first) parser.ExpectBytes(static_cast<long long>(size));
    first = false;
    // The first fault is all that is reported; the rest need not be read.
    return parser.Feed(piece);
  }, error);
  if (read == ReadResult::Missing) {
    error = "cannot open: " + std::string(std::strerror(ENOENT));
    return false;
  }
  if (read == ReadResult::Failed) {
    // The reader names the file; the tools put the path before the reason themselves.
    const std::size_t at = error.rfind(" (");
    const std::string reason = at != std::string::npos && error.back() == ')' ? error.substr(at + 2, error.size() - at - 3) : error;
    if (reason == "not a regular file") error = reason;
    else if (reason.starts_with("larger than")) error = "file " + reason + ": not a replay";
    else error = "cannot open: " + reason;
    return false;
  }
  ParseResult parsed = parser.Finish();
  if (!parsed.ok) {
    error = parsed.error;
    return false;
  }
  replay = std::move(parsed.replay);
  return true;
}

bool CanWriteTextFile(const std::string& path, std::string& error) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  // A link, a device or a FIFO there is someone else's: it is not replaced, nor written through.
  if (!S_ISREG(st.st_mode)) {
    error = "cannot write " + path + ": " + (S_ISLNK(st.st_mode) ? "a symbolic link" : "not a regular file") +
            "; left as it is";
    return false;
  }
  return true;
}

bool SaveTextFile(const std::string& path, const std::string& text, std::string& error) {
  if (!CanWriteTextFile(path, error)) return false;
  return WriteFileAtomically(path.c_str(), text.data(), text.size(), error);
}

}  // namespace vrp

#include "tools/replay/replay_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/files.h"

namespace vrp {
namespace {

// A replay of the longest allowed run is a few megabytes; anything far larger is not a replay.
constexpr long kMaxFileBytes = 64L * 1024 * 1024;

}  // namespace

std::FILE* OpenRegularFile(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::string("cannot open: ") + std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = S_ISREG(st.st_mode) ? std::string("cannot open: ") + std::strerror(errno) : "not a regular file";
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    error = std::string("cannot open: ") + std::strerror(errno);
    ::close(fd);
  }
  return file;
}

bool LoadReplayFile(const std::string& path, Replay& replay, std::string& error) {
  std::FILE* file = OpenRegularFile(path, error);
  if (file == nullptr) return false;
  const std::string tooLarge = "file larger than " + std::to_string(kMaxFileBytes) + " bytes: not a replay";
  ReplayParser parser;
  struct stat st;
  if (::fstat(::fileno(file), &st) == 0) {
    if (st.st_size > kMaxFileBytes) {
      std::fclose(file);
      error = tooLarge;
      return false;
    }
    parser.ExpectBytes(st.st_size);
  }
  // Parsed piece by piece as it is read: the text itself is never held whole.
  char buffer[65536];
  long total = 0;
  bool fault = false;
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
    if (n == 0) break;
    total += static_cast<long>(n);
    if (total > kMaxFileBytes) {
      std::fclose(file);
      error = tooLarge;
      return false;
    }
    if (!parser.Feed(std::string_view(buffer, n))) {
      fault = true;  // the first fault is all that is reported; the rest need not be read
      break;
    }
  }
  const bool readError = !fault && std::ferror(file) != 0;
  std::fclose(file);
  if (readError) {
    error = "cannot read the file";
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

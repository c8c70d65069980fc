#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/files.h"

namespace {

ReadResult Fail(std::string& error, const char* path, const char* reason) {
  error = std::string("could not read \"") + path + "\" (" + reason + ")";
  return ReadResult::Failed;
}

// Opens the regular file at `path` for reading, or says why not.
ReadResult OpenRegular(const char* path, int& fd, struct stat& st, std::string& error) {
  // Looked at before opening: opening a pipe would wait for a writer, and
  // opening a device may act on it.
  if (::stat(path, &st) != 0) {
    if (errno == ENOENT) return ReadResult::Missing;
    return Fail(error, path, std::strerror(errno));
  }
  if (!S_ISREG(st.st_mode)) return Fail(error, path, "not a regular file");
  // Non-blocking in case a pipe took the file's place since the look.
  fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail(error, path, std::strerror(errno));
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int saved = errno;
    ::close(fd);
    return Fail(error, path, S_ISREG(st.st_mode) ? std::strerror(saved) : "not a regular file");
  }
  return ReadResult::Read;
}

// Reads up to `room` bytes; stops at the end of the file. False on a read error.
bool ReadUpTo(int fd, unsigned char* bytes, std::size_t room, std::size_t& got) {
  got = 0;
  while (got < room) {
    const ssize_t n = ::read(fd, bytes + got, room - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

ReadResult ReadFileStart(const char* path, void* out, std::size_t room, std::size_t& got, std::string& error) {
  got = 0;
  int fd = -1;
  struct stat st;
  const ReadResult opened = OpenRegular(path, fd, st, error);
  if (opened != ReadResult::Read) return opened;
  const bool ok = ReadUpTo(fd, static_cast<unsigned char*>(out), room, got);
  const int saved = errno;
  ::close(fd);
  if (!ok) return Fail(error, path, std::strerror(saved));
  return ReadResult::Read;
}

ReadResult ReadFileInPieces(const char* path, std::size_t limit, std::size_t& size,
                            const std::function<bool(std::string_view)>& piece, std::string& error) {
  size = 0;
  int fd = -1;
  struct stat st;
  const ReadResult opened = OpenRegular(path, fd, st, error);
  if (opened != ReadResult::Read) return opened;
  const auto tooLarge = [&]() {
    ::close(fd);
    return Fail(error, path, ("larger than " + std::to_string(limit) + " bytes").c_str());
  };
  if (static_cast<unsigned long long>(st.st_size) > limit) return tooLarge();
  size = static_cast<std::size_t>(st.st_size);
  unsigned char buffer[65536];
  std::size_t total = 0;
  for (;;) {
    std::size_t got = 0;
    if (!ReadUpTo(fd, buffer, sizeof buffer, got)) {
      const int saved = errno;
      ::close(fd);
      return Fail(error, path, std::strerror(saved));
    }
    if (got == 0) break;
    total += got;
    // The file may have grown since it was opened.
    if (total > limit) return tooLarge();
    if (!piece(std::string_view(reinterpret_cast<const char*>(buffer), got))) break;
  }
  ::close(fd);
  return ReadResult::Read;
}

ReadResult ReadWholeFile(const char* path, std::string& text, std::size_t limit, std::string& error) {
  text.clear();
  std::size_t size = 0;
  const ReadResult read = ReadFileInPieces(
      path, limit, size,
      [&](std::string_view piece) {
        if (text.empty()) text.reserve(size);
        text.append(piece);
        return true;
      },
      error);
  if (read != ReadResult::Read) text.clear();
  return read;
}

#include "tools/replay/replay_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/files.h"

namespace vrp {
namespace {

// A replay of the longest allowed run is a few megabytes; anything far larger is not a replay.
constexpr long kMaxFileBytes = 64L * 1024 * 1024;

}  // namespace

bool LoadReplayFile(const std::string& path, Replay& replay, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  const std::string tooLarge = "file larger than " + std::to_string(kMaxFileBytes) + " bytes: not a replay";
  ReplayParser parser;
  struct stat st;
  if (::fstat(::fileno(file), &st) == 0 && S_ISREG(st.st_mode)) {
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

bool SaveTextFile(const std::string& path, const std::string& text, std::string& error) {
  return WriteFileAtomically(path.c_str(), text.data(), text.size(), error);
}

}  // namespace vrp

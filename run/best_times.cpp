#include "run/best_times.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "run/atomic_file.h"
#include "run/save_folder.h"

namespace {

static_assert(sizeof(double) == 8 && std::numeric_limits<double>::is_iec559);

std::string& PathStore() {
  static std::string path = kBestTimeFile;
  return path;
}

// Set when the file at start-up was there but could not be read: replacing it
// would throw away times the game never saw.
bool gStoreBlocked = false;
bool gBlockReported = false;

// The byte order is fixed by the format, not by the host.
void EncodeLittleEndian(double value, unsigned char* out) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(bits >> (8 * i));
}

double DecodeLittleEndian(const unsigned char* in) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(in[i]) << (8 * i);
  return std::bit_cast<double>(bits);
}

void BlockStore(const char* why, const char* reason) {
  std::fprintf(stderr, "velmora: %s \"%s\" (%s); it is kept as it is and no best time will be saved\n",
               why, BestTimeFilePath(), reason);
  gStoreBlocked = true;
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

void SetBestTimeFilePath(const char* path) { PathStore() = path; }
const char* BestTimeFilePath() { return PathStore().c_str(); }

void ReadBestTimes(GameState& s) {
  for (double& t : s.BestTime) t = 0.0;
  gStoreBlocked = false;
  gBlockReported = false;
  const char* path = BestTimeFilePath();
  RemoveStaleTempFiles(path);

  // Looked at before opening: opening a pipe would wait for a writer, and
  // opening a device may act on it.
  struct stat st;
  if (::stat(path, &st) != 0) {
    if (errno != ENOENT) BlockStore("could not read best times from", std::strerror(errno));
    return;  // no file yet: no times
  }
  if (!S_ISREG(st.st_mode)) {
    BlockStore("could not read best times from", "not a regular file");
    return;
  }
  // Non-blocking in case a pipe took the file's place since the look.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    BlockStore("could not read best times from", std::strerror(errno));
    return;
  }
  unsigned char bytes[kBestTimeFileBytes];
  std::size_t got = 0;
  bool readOk = false;
  const char* failure = "not a regular file";
  if (::fstat(fd, &st) != 0) {
    failure = std::strerror(errno);
  } else if (S_ISREG(st.st_mode)) {
    readOk = ReadUpTo(fd, bytes, sizeof bytes, got);
    if (!readOk) failure = std::strerror(errno);
  }
  ::close(fd);
  if (!readOk) BlockStore("could not read best times from", failure);

  const std::size_t whole = got / 8;
  for (std::size_t i = 0; i < whole; ++i) {
    const double value = DecodeLittleEndian(bytes + 8 * i);
    // A damaged value would never be beaten and would print as "nan"; it counts as no time.
    s.BestTime[i] = std::isfinite(value) ? value : 0.0;
  }
}

bool WriteBestTimes(GameState& s) {
  for (int i = 0; i < kBestTimeEntries; ++i) s.Data[i] = s.BestTime[i];
  if (gStoreBlocked) {
    if (!gBlockReported)
      std::fprintf(stderr,
                   "velmora: new best times are kept only until the game ends: \"%s\" could not be "
                   "read at start-up and is left as it is\n",
                   BestTimeFilePath());
    gBlockReported = true;
    return false;
  }
  unsigned char bytes[kBestTimeFileBytes];
  for (int i = 0; i < kBestTimeEntries; ++i) EncodeLittleEndian(s.Data[i], bytes + 8 * i);
  MakeFoldersAbove(BestTimeFilePath());  // the first save away from the working directory
  return WriteFileAtomically(BestTimeFilePath(), bytes, sizeof bytes);
}

#include "run/best_times.h"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

static_assert(sizeof(double) == 8 && std::numeric_limits<double>::is_iec559);

bool gFailBeforeRename = false;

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

void ReportSaveFailure(const char* what, int error) {
  std::fprintf(stderr, "velmora: could not save best times to \"%s\" (%s): %s\n", kBestTimeFile,
               what, std::strerror(error));
}

bool WriteAll(int fd, const unsigned char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) {
      errno = EIO;
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

void SetBestTimesFailBeforeRename(bool fail) { gFailBeforeRename = fail; }

void ReadBestTimes(GameState& s) {
  for (double& t : s.BestTime) t = 0.0;
  std::FILE* file = std::fopen(kBestTimeFile, "rb");
  if (file == nullptr) return;  // no file yet: no times
  unsigned char bytes[kBestTimeFileBytes];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const std::size_t n = std::fread(bytes + got, 1, sizeof bytes - got, file);
    if (n == 0) break;
    got += n;
  }
  std::fclose(file);
  const std::size_t whole = got / 8;
  for (std::size_t i = 0; i < whole; ++i) {
    const double value = DecodeLittleEndian(bytes + 8 * i);
    // A damaged value would never be beaten and would print as "nan"; it counts as no time.
    s.BestTime[i] = std::isfinite(value) ? value : 0.0;
  }
}

bool WriteBestTimes(GameState& s) {
  for (int i = 0; i < kBestTimeEntries; ++i) s.Data[i] = s.BestTime[i];
  unsigned char bytes[kBestTimeFileBytes];
  for (int i = 0; i < kBestTimeEntries; ++i) EncodeLittleEndian(s.Data[i], bytes + 8 * i);

  // Written beside the real file and renamed over it, so a crash or a full
  // disk never leaves a truncated "save.dat". The pid keeps two copies of the
  // game in one directory from sharing a temporary file.
  char tempName[64];
  std::snprintf(tempName, sizeof tempName, "%s.%ld.tmp", kBestTimeFile,
                static_cast<long>(::getpid()));

  const int fd = ::open(tempName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    ReportSaveFailure("create temporary file", errno);
    return false;
  }
  const char* failedStep = nullptr;
  int error = 0;
  if (!WriteAll(fd, bytes, sizeof bytes)) {
    failedStep = "write";
    error = errno;
  } else if (::fsync(fd) != 0) {
    failedStep = "sync";
    error = errno;
  }
  if (::close(fd) != 0 && failedStep == nullptr) {
    failedStep = "close";
    error = errno;
  }
  if (failedStep == nullptr && gFailBeforeRename) {
    failedStep = "rename";
    error = EIO;
  }
  if (failedStep == nullptr && std::rename(tempName, kBestTimeFile) != 0) {
    failedStep = "rename";
    error = errno;
  }
  if (failedStep != nullptr) {
    ::unlink(tempName);
    ReportSaveFailure(failedStep, error);
    return false;
  }

  // Make the rename itself durable; the data is already safe in either name.
  const int dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

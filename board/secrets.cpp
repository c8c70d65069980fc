/*
 * Builds the server's tokens, ticket signatures and key file on top of the system random source
 * and OpenSSL's SHA-256 and HMAC. Random bytes feed both new tokens and a freshly made key, and
 * Hex turns every digest and MAC into lowercase text. A ticket is its dotted body plus an HMAC of
 * that body behind a fixed prefix. ReadTicket rebuilds the body from the parsed numbers and
 * compares MACs with SameSecret.
 */
#include "board/secrets.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace board {

std::string RandomBytes(std::size_t n) {
  std::string out(n, '\0');
  std::size_t got = 0;
  while (got < n) {
    // getrandom may return fewer bytes than asked, so the loop resumes at got, and an interruption
    // by a signal (EINTR) is retried instead of failing.
    const ssize_t r = getrandom(out.data() + got, n - got, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("no random bytes from the system: ") + std::strerror(errno));
    }
    got += static_cast<std::size_t>(r);
  }
  return out;
}

std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    // The high nibble comes first, so byte 0xA7 becomes "a7" and the output is twice the input's
    // length.
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

std::string Sha256Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  return Hex(std::string_view(reinterpret_cast<const char*>(digest), size));
}

bool SameSecret(std::string_view a, std::string_view b) {
  // The lengths are compared openly, and only texts of equal length reach CRYPTO_memcmp.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string NewToken() { return Hex(RandomBytes(32)); }

namespace {

std::string TicketBody(const Ticket& t) {
  // Player 7, stage 3 and issued 1000 give "7.3.1000"; ReadTicket rebuilds exactly this text to
  // check a MAC.
  return std::to_string(t.player) + "." + std::to_string(t.stage) + "." + std::to_string(t.issuedMs);
}

std::string Mac(std::string_view key, const std::string& body) {
  // Signing prefix plus body keeps ticket MACs apart from HMACs of the bare body under the same
  // key.
  const std::string signedText = "velmora-ticket." + body;
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(signedText.data()), signedText.size(), mac, &size) == nullptr) {
    throw std::runtime_error("HMAC failed");
  }
  return Hex(std::string_view(reinterpret_cast<const char*>(mac), size));
}

template <typename T>
bool Number(std::string_view text, T& out) {
  // Only plain digits pass, at most 19 of them, so a sign, a space or an empty field is refused.
  // from_chars then fails on values too big for T: an int stage of 3000000000 is refused.
  if (text.empty() || text.size() > 19) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return std::from_chars(text.data(), text.data() + text.size(), out).ec == std::errc();
}

}  // namespace

std::string SignTicket(const Ticket& t, std::string_view key) {
  const std::string body = TicketBody(t);
  return body + "." + Mac(key, body);
}

std::optional<Ticket> ReadTicket(std::string_view text, std::string_view key) {
  std::vector<std::string_view> parts;
  std::size_t from = 0;
  // Splits on each dot but stops once a fifth part is taken, so text with four or more dots yields
  // five parts and is refused below, as "1.2.3" is with three.
  for (;;) {
    const std::size_t dot = text.find('.', from);
    parts.push_back(text.substr(from, dot == std::string_view::npos ? std::string_view::npos : dot - from));
    if (dot == std::string_view::npos || parts.size() > 4) break;
    from = dot + 1;
  }
  Ticket t;
  if (parts.size() != 4 || !Number(parts[0], t.player) || !Number(parts[1], t.stage) ||
      !Number(parts[2], t.issuedMs)) {
    return std::nullopt;
  }
  // The MAC is recomputed over the rebuilt body and must equal the fourth part exactly; an
  // upper-case MAC never matches Hex's output.
  if (!SameSecret(parts[3], Mac(key, TicketBody(t)))) return std::nullopt;
  return t;
}

std::string LoadOrMakeKeyFile(const std::string& path, bool make) {
  // With O_NOFOLLOW, a symbolic link at path fails to open with ELOOP rather than ENOENT, and so
  // reaches the throw below.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0) {
    std::string key;
    char buffer[256];
    for (;;) {
      const ssize_t r = read(fd, buffer, sizeof buffer);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      key.append(buffer, static_cast<std::size_t>(r));
      // Reading stops once more than 4096 bytes are held.
      if (key.size() > 4096) break;
    }
    close(fd);
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
    // Trailing CR and LF are removed first, so the newline written below is not part of the key. A
    // made key is its 64 hex characters, used as text.
    if (key.size() < 32) throw std::runtime_error(path + ": a ticket key needs at least 32 bytes");
    return key;
  }
  // A missing file with make false is an error too.
  if (errno != ENOENT || !make) throw std::runtime_error(path + ": " + std::strerror(errno));
  // Made once, readable by the server's user alone; a second server making
  // its own at the same moment loses the race and reads this one.
  const std::string key = Hex(RandomBytes(32));
  const std::string temp = path + ".new." + std::to_string(getpid());
  // The pid keeps the temporary name apart per process, and O_EXCL refuses a name that already
  // exists.
  const int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) throw std::runtime_error(temp + ": " + std::strerror(errno));
  const std::string line = key + "\n";
  // The key is synced to disk before it can appear under path.
  const bool written = write(out, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && fsync(out) == 0;
  close(out);
  // link fails with EEXIST instead of replacing, so a key another process put at path first is
  // kept and read by the retry with make false.
  if (!written || link(temp.c_str(), path.c_str()) != 0) {
    const int why = errno;
    unlink(temp.c_str());
    if (why == EEXIST) return LoadOrMakeKeyFile(path, false);
    throw std::runtime_error(path + ": " + std::strerror(why));
  }
  // Path already names the written file; this drops the extra name.
  unlink(temp.c_str());
  return key;
}

}  // namespace board

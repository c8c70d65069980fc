// Tokens, their hashes and the signed tickets: the server's secrets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace board {

// n bytes from the system's random source (getrandom); throws if it fails.
std::string RandomBytes(std::size_t n);
std::string Hex(std::string_view bytes);
std::string Sha256Hex(std::string_view data);
// Compares in a time that does not depend on where the texts differ.
bool SameSecret(std::string_view a, std::string_view b);

// A new token: 32 random bytes as 64 hex digits. Only its hash is stored.
std::string NewToken();
inline std::string TokenHash(std::string_view token) { return Sha256Hex(token); }

// "PLAYER.STAGE.ISSUED_MS.MAC": issued to a player for a stage at a time
// (milliseconds since 1970), signed with the server's key.
struct Ticket {
  long long player = 0;
  int stage = 0;
  long long issuedMs = 0;
};
std::string SignTicket(const Ticket& t, std::string_view key);
// The ticket's facts when its signature holds.
std::optional<Ticket> ReadTicket(std::string_view text, std::string_view key);

// The ticket key kept in a file: read when the file exists (at least 32
// bytes), otherwise made from the random source and written with mode 600.
// Throws std::runtime_error saying what went wrong.
std::string LoadOrMakeKeyFile(const std::string& path, bool make);

}  // namespace board

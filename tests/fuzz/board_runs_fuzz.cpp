// The board's handling of POST /api/runs: the first byte chooses the token
// (the player's, another, none) and whether a ticket comes with it, the rest
// is the body. Every answer must be one the API names, and a stored run must
// give back exactly the bytes sent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "board/board.h"
#include "board/secrets.h"

namespace {

struct Fixture {
  std::unique_ptr<board::Database> db;
  std::unique_ptr<board::Board> api;
  std::string token;
  const std::string key = "fuzz-key-0123456789abcdef0123456789";
  Fixture() {
    // One connection to a database in memory, shared by name.
    db = board::Database::Open("file:board_runs_fuzz?mode=memory&cache=shared", 1);
    board::Limits limits;
    limits.tokenRate = 0;
    limits.addressRate = 0;
    limits.maxPasses = 20000;  // keeps each input quick
    limits.maxBody = 64 << 10;
    api = std::make_unique<board::Board>(*db, key, limits);
    board::Request made;
    made.method = "POST";
    made.path = "/api/players";
    made.body = R"({"name": "fuzz"})";
    const board::Reply r = api->Handle(made);
    const std::size_t at = r.body.find("\"token\":\"");
    if (r.status != 201 || at == std::string::npos) std::abort();
    token = r.body.substr(at + 9, 64);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture f;
  if (size == 0) return 0;
  board::Request request;
  request.method = "POST";
  request.path = "/api/runs";
  request.address = "127.0.0.1";
  switch (data[0] & 3) {
    case 0: request.authorization = "Bearer " + f.token; break;
    case 1: request.authorization = "Bearer " + std::string(64, 'a'); break;
    case 2: break;
    default: request.authorization = "Bearer " + f.token.substr(0, 63) + "\xff"; break;
  }
  if (data[0] & 4) request.ticket = board::SignTicket({1, (data[0] >> 3) % 21, 0}, f.key);
  request.body.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  const board::Reply r = f.api->Handle(request);
  switch (r.status) {
    case 200: case 201: case 401: case 409: case 413: case 422: break;
    default: std::abort();
  }
  if (r.status == 201 || r.status == 200) {
    const std::size_t at = r.body.find("\"id\":");
    if (at == std::string::npos) std::abort();
    board::Request get;
    get.method = "GET";
    get.path = "/api/runs/" + std::to_string(std::stoll(r.body.substr(at + 5))) + ".vrp";
    const board::Reply stored = f.api->Handle(get);
    if (stored.status != 200 || (r.status == 201 && stored.body != request.body)) std::abort();
  }
  return 0;
}

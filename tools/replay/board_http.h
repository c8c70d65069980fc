// Talking to a velmora-board server: its address checked, URLs built from
// encoded parts, one HTTP request at a time (libcurl), and its JSON answers
// read. The board's address, names and answers are outside input; the
// player's token goes only into the Authorization header, never into a
// message. Used by the game's background link and by the replay tools.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

namespace board {

// A board's address as the player wrote it, checked: http or https, a host,
// no user name or password, no query or fragment. On success `base` is the
// address without a trailing slash ("https://host:8765/velmora") and the
// result is empty; otherwise the result says what is wrong.
std::string CheckBoardUrl(std::string_view text, std::string& base);

// Percent-encodes everything but the unreserved characters (RFC 3986), for
// one path segment or one query value.
std::string EncodePart(std::string_view part);

// Text from outside made fit for one line of a terminal, a message or the
// window title: control characters become '?', at most `limit` bytes (cut on
// a UTF-8 character's start).
std::string OneLine(std::string_view text, std::size_t limit = 200);

struct Request {
  const char* method = "GET";
  std::string url;
  std::string body;
  std::string contentType;  // with a body
  std::string token;        // "": no Authorization header
  std::string ticket;       // "": none (sent as Board-Ticket)
  long timeoutMs = 10000;   // the whole request, connecting included
  const std::atomic<bool>* cancel = nullptr;  // set: the request is abandoned
};

struct Response {
  long status = 0;     // 0: no answer (the board could not be reached); `error` says why
  std::string body;    // at most kMaxAnswerBytes
  std::string error;
};

// Answers larger than this are cut off and count as no answer.
inline constexpr std::size_t kMaxAnswerBytes = 8u * 1024 * 1024;

// Once per program, before any thread makes a request.
void StartHttp();

// One request, waited for. Only http and https, no redirect followed (the
// token would go with it), no signal used (safe in any thread).
Response Send(const Request& request);

// The board's reason for a refusal in one line: the answer's "error", else
// "HTTP <status>", else the transport's own error.
std::string Reason(const Response& response);

// One line of a stage's board (GET /api/stages/N/runs).
struct Run {
  std::string id;
  std::string name;
  long passes = 0;
  std::string time;  // as the game shows it
  bool live = false;
  std::string date;
};

// False when the body is no such list.
bool ParseRuns(std::string_view body, std::vector<Run>& runs);
// The string field `field` of a JSON object ("" when missing or no object);
// a number is given as its decimal text.
std::string Field(std::string_view body, const char* field);

// The paths of the board's API, each part encoded.
std::string StageRunsUrl(const std::string& base, int stage, bool speedRun, int limit);
std::string RunUrl(const std::string& base, std::string_view id, bool replayFile);

}  // namespace board

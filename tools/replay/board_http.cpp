/*
 * Wraps libcurl for one blocking HTTP request at a time to a board server and reads the JSON
 * answers with nlohmann::json. CheckBoardUrl runs the address through curl's URL parser and yields
 * a base without trailing slashes. StageRunsUrl and RunUrl add API paths to that base, with each
 * variable part passed through EncodePart. Send builds the headers, caps the collected body
 * through Collect, lets a shared atomic flag abort the transfer through Progress, and reports a
 * transport failure as status 0 with `error` set. Reason, Field and ParseRuns then read that
 * Response, and Send calls StartHttp itself before each request.
 */
#include "tools/replay/board_http.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

namespace board {

namespace {

// Owns a CURLU handle for one scope; `h` is null when curl_url fails, which CheckBoardUrl tests
// before use.
struct UrlHandle {
  CURLU* h = curl_url();
  ~UrlHandle() { curl_url_cleanup(h); }
};

// Returns "" both when the part is absent and when curl reports an error, so callers treat the two
// alike; the curl-allocated text is copied, then freed with curl_free.
std::string Part(CURLU* h, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(h, part, &value, 0) != CURLUE_OK || value == nullptr) return {};
  std::string text(value);
  curl_free(value);
  return text;
}

// Handed to Collect as its user pointer: `body` points into the Response being filled, and
// `tooLarge` tells Send why the transfer stopped.
struct Answer {
  std::string* body;
  bool tooLarge = false;
};

// Returning fewer bytes than offered makes curl end the transfer with a write error. Example: with
// a limit of 8,388,608 bytes, a body at 8,388,000 and a 1,000-byte chunk gives 8,389,000, so
// nothing is appended and the body never passes the limit.
size_t Collect(char* data, size_t size, size_t count, void* user) {
  auto* answer = static_cast<Answer*>(user);
  const size_t bytes = size * count;
  if (answer->body->size() + bytes > kMaxAnswerBytes) {
    answer->tooLarge = true;
    return 0;  // ends the transfer
  }
  answer->body->append(data, bytes);
  return bytes;
}

// A nonzero return makes curl abort the transfer; the flag is polled on each progress call, so
// cancelling takes effect at the next one rather than at once.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* cancel = static_cast<const std::atomic<bool>*>(user);
  return cancel != nullptr && cancel->load(std::memory_order_relaxed) ? 1 : 0;
}

}  // namespace

std::string CheckBoardUrl(std::string_view text, std::string& base) {
  // Cleared first, so any failure leaves `base` empty.
  base.clear();
  for (char c : text)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return "the board's address has a space or a control character";
  const std::string given(text);
  if (given.empty()) return "no board address";
  UrlHandle url;
  if (url.h == nullptr) return "out of memory";
  // No guessed scheme: "example.org" is refused rather than taken as http.
  if (curl_url_set(url.h, CURLUPART_URL, given.c_str(), 0) != CURLUE_OK)
    return "\"" + OneLine(given) + "\" is no address";
  const std::string scheme = Part(url.h, CURLUPART_SCHEME);
  // curl's parser also accepts other schemes, such as ftp; only the two web ones are let through.
  if (scheme != "http" && scheme != "https")
    return "the board's address must start with http:// or https://, not \"" + OneLine(scheme) + "://\"";
  if (Part(url.h, CURLUPART_HOST).empty()) return "the board's address has no host";
  if (!Part(url.h, CURLUPART_USER).empty() || !Part(url.h, CURLUPART_PASSWORD).empty())
    return "the board's address may not hold a user name or password";
  if (!Part(url.h, CURLUPART_QUERY).empty() || !Part(url.h, CURLUPART_FRAGMENT).empty())
    return "the board's address may not hold a query (?) or a fragment (#)";
  base = Part(url.h, CURLUPART_URL);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return {};
}

// "a b" gives "a%20b", "/" gives "%2F" (so an id cannot add path segments), and a two-byte UTF-8
// letter becomes two %XX triples.
std::string EncodePart(std::string_view part) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(part.size());
  for (char c : part) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '.' ||
        u == '_' || u == '~') {
      out += c;
    } else {
      out += '%';
      // High nibble, then low: a space (0x20) gives '2', then '0'.
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

std::string OneLine(std::string_view text, std::size_t limit) {
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Once the limit is reached, the loop stops only at a byte whose top two bits are not 10, that
    // is, at a byte that starts a UTF-8 character.
    if (out.size() >= limit && (u & 0xC0) != 0x80) break;
    out += (u < ' ' || u == 0x7f) ? '?' : c;
  }
  // A cut inside a character would leave half of it.
  while (out.size() > limit) out.pop_back();
  return out;
}

void StartHttp() {
  static std::once_flag once;
  // call_once makes any other thread calling at the same moment wait until curl_global_init has
  // finished.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Response Send(const Request& request) {
  StartHttp();
  Response response;
  // The deleter is curl_easy_cleanup, so every return path below frees the handle.
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    response.error = "could not start a request";
    return response;
  }
  CURL* c = curl.get();
  // Starts empty so that after a failure Send can tell whether curl wrote a detailed message here.
  char errorText[CURL_ERROR_SIZE] = "";
  Answer answer{&response.body};
  curl_slist* headers = nullptr;
  // Kept as locals beyond the slist calls so the two secret-bearing strings can be overwritten
  // after the transfer.
  std::string authorization, ticket, type;
  if (!request.token.empty()) {
    authorization = "Authorization: Bearer " + request.token;
    headers = curl_slist_append(headers, authorization.c_str());
  }
  if (!request.ticket.empty()) {
    ticket = "Board-Ticket: " + request.ticket;
    headers = curl_slist_append(headers, ticket.c_str());
  }
  if (!request.contentType.empty()) {
    type = "Content-Type: " + request.contentType;
    headers = curl_slist_append(headers, type.c_str());
  }
  headers = curl_slist_append(headers, "Expect:");  // no wait for a 100 Continue
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  // With redirects off, a redirect answer comes back as its own status, such as 302, rather than
  // being followed.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, request.timeoutMs);
  // The same value bounds both the whole request and its connection phase.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, request.timeoutMs);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "velmora/" VELMORA_VERSION);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  if (request.cancel != nullptr) {
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
    // const_cast is needed only because the option takes a plain void*; Progress reads the flag as
    // const.
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(request.cancel));
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  }
  // Copied into a std::string so that == compares the text instead of the pointer.
  const std::string method = request.method;
  if (method == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // curl reads the body from request.body during perform without copying it, so `request` must
    // stay alive until perform returns, which it does here.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  } else if (method != "GET") {
    // Only POST attaches request.body; any method other than GET and POST is sent by name with no
    // body set.
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method);
  }
  const CURLcode done = curl_easy_perform(c);
  // Freed only after perform, because curl reads the list during the transfer.
  curl_slist_free_all(headers);
  // The header strings held the token: wiped before they are freed.
  for (std::string* secret : {&authorization, &ticket})
    for (char& ch : *secret) *const_cast<volatile char*>(&ch) = 0;
  if (done != CURLE_OK) {
    response.body.clear();
    // Prefers the size-limit reason, then curl's detailed buffer, then the generic text for the
    // code; the partial body was cleared so it is never read as an answer.
    response.error = answer.tooLarge ? "the board's answer is too large"
                     : errorText[0] != '\0' ? errorText
                                            : curl_easy_strerror(done);
    return response;
  }
  // Read only after a completed transfer: an answer such as 404 or 503 still counts as received
  // here and is reported through `status`.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

std::string Field(std::string_view body, const char* field) {
  // With exceptions off, invalid JSON yields a discarded value that is not an object, so the
  // result is "". Example: {"id":42} gives "42", while {"id":4.5} gives "".
  const nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
  if (!json.is_object()) return {};
  const auto it = json.find(field);
  if (it == json.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<long long>());
  return {};
}

std::string Reason(const Response& response) {
  // Status 0 means no HTTP answer at all, so the transport's error is used; otherwise the body's
  // "error" field, else for example "HTTP 503".
  if (response.status == 0) return OneLine(response.error.empty() ? "no answer" : response.error);
  const std::string error = Field(response.body, "error");
  if (!error.empty()) return OneLine(error);
  return "HTTP " + std::to_string(response.status);
}

bool ParseRuns(std::string_view body, std::vector<Run>& runs) {
  runs.clear();
  const nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
  // The list itself, or an object holding it as "runs".
  const nlohmann::json* list = &json;
  // Accepts a bare array or {"runs": [...]}; an object without "runs" fails at the array check
  // below.
  if (json.is_object() && json.contains("runs")) list = &json["runs"];
  if (!list->is_array()) return false;
  for (const nlohmann::json& item : *list) {
    // A single non-object item fails the whole body; items already pushed stay in `runs`.
    if (!item.is_object()) return false;
    Run run;
    const auto text = [&](const char* name) -> std::string {
      const auto it = item.find(name);
      if (it == item.end()) return {};
      if (it->is_string()) return it->get<std::string>();
      if (it->is_number_integer()) return std::to_string(it->get<long long>());
      // Non-integer numbers keep their JSON text, so "time": 12.5 gives "12.5".
      if (it->is_number()) return it->dump();
      return {};
    };
    run.id = text("id");
    run.name = text("name");
    run.time = text("time");
    run.date = text("date");
    const auto passes = item.find("passes");
    // Only a JSON integer is taken; 12.0 or "12" leaves passes at 0.
    if (passes != item.end() && passes->is_number_integer()) run.passes = passes->get<long>();
    const auto live = item.find("live");
    // True only for a JSON true; the string "true" gives false.
    run.live = live != item.end() && live->is_boolean() && live->get<bool>();
    runs.push_back(std::move(run));
  }
  return true;
}

std::string StageRunsUrl(const std::string& base, int stage, bool speedRun, int limit) {
  return base + "/api/stages/" + EncodePart(std::to_string(stage)) +
         "/runs?mode=" + (speedRun ? "speedrun" : "practice") + "&limit=" + EncodePart(std::to_string(limit));
}

std::string RunUrl(const std::string& base, std::string_view id, bool replayFile) {
  // Example: id "ab/c" with replayFile gives base + "/api/runs/ab%2Fc.vrp".
  return base + "/api/runs/" + EncodePart(id) + (replayFile ? ".vrp" : "");
}

}  // namespace board

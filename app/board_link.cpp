/*
 * Runs every exchange with the online board on one worker thread, fed by the game loop through a
 * job queue guarded by one mutex. The loop calls AfterPass, WantBest and RecordKept, which queue
 * ticket, board and best-run jobs or mark the outbox dirty, then wake the worker. Work claims the
 * name first, then runs queued jobs, then sends the outbox folder, and sleeps on a condition
 * variable when nothing is due. Every answer passes through BoardAnswered, which keeps a doubling
 * retry delay while the board is away. Results come back to the loop through boards_, tickets_ and
 * the atomic news and ghost flags.
 */
#include "app/board_link.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "app/locations.h"
#include "files/files.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Far beyond any record the game writes; the replay format refuses larger ones.
constexpr std::size_t kMaxRecordBytes = 64u * 1024 * 1024;
// How many lines of a stage's board are fetched, to find the player's own place.
constexpr int kBoardLines = 100;
// A ticket later than this is no use: the run has started without it.
constexpr long kTicketWaitMs = 2000;
// The wait before asking an absent board again: doubling from the first to the last.
constexpr std::chrono::milliseconds kFirstRetry{1000}, kLastRetry{30000};
// A board fetched this recently is not asked again when its stage is chosen again.
constexpr std::chrono::seconds kBoardFresh{20};

// Zero-padded, so stage 5 gives "05".
std::string TwoDigits(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

std::string ModeText(bool speedRun) { return speedRun ? "speedrun" : "practice"; }

// The stage being played when there is one (nonzero), else the one highlighted on the title menu.
int ChosenStage(const GameState& s) { return s.menu.stageNumber != 0 ? s.menu.stageNumber : s.menu.menuStage; }

// FNV-1a over the record's bytes: each byte is xored in, then multiplied, so equal records give
// equal outbox names.
std::uint64_t Fnv1a(std::string_view text) {
  std::uint64_t h = 1469598103934665603ull;
  for (char c : text) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

// Finds `key = value` line by line; spaces after the name and before the value are trimmed, the
// first match wins, and "" comes back when no line names the key.
std::string Value(std::string_view text, std::string_view key) {
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const std::size_t eq = line.find('=');
    // The '=' test comes first, so front() is only reached on a non-empty line; lines starting
    // with '#' are skipped even when they hold '='.
    if (eq == std::string_view::npos || line.front() == '#') continue;
    std::string_view name = line.substr(0, eq), value = line.substr(eq + 1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    if (name == key) return std::string(value);
  }
  return {};
}

}  // namespace

BoardToken ReadBoardToken(const std::string& file) {
  BoardToken token;
  std::string text, error;
  // A missing, unreadable or over-4096-byte file gives all fields empty, which Claim treats as no
  // token for this board.
  if (ReadWholeFile(file.c_str(), text, 4096, error) != ReadResult::Read) return token;
  token.board = Value(text, "board");
  token.name = Value(text, "name");
  token.token = Value(text, "token");
  return token;
}

bool WriteBoardToken(const std::string& file, const BoardToken& token, std::string& error) {
  const std::string folder = FolderOf(file);
  if (!folder.empty() && !MakePrivateFolders(folder.c_str(), error)) return false;
  const std::string text = "# This game's token on a board: whoever holds it sends runs in the name.\n"
                           "board = " + token.board + "\nname = " + token.name + "\ntoken = " + token.token + "\n";
  // Written beside the target, so the rename stays in one folder and replaces the old file in one
  // step.
  const std::string temp = file + ".new";
  ::unlink(temp.c_str());  // a leftover of a killed write; O_EXCL below never reuses one
  // Made private from the start: the token is never readable by others, not for a moment.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "could not write \"" + file + "\": " + std::strerror(errno);
    return false;
  }
  // A short write or a failed fsync fails the save; fsync puts the bytes on disk before the rename
  // makes them the token file.
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), file.c_str()) != 0) {
    error = "could not write \"" + file + "\": " + std::strerror(errno);
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

std::string BoardCacheFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  // Only an absolute XDG_CACHE_HOME is used; a relative one falls back to the home folder.
  if (cache != nullptr && cache[0] == '/') return std::string(cache) + "/velmora/board";
  const std::string home = CurrentLocationEnvironment().home;
  return home.empty() ? std::string() : home + "/.cache/velmora/board";
}

std::string BoardGhostFile(const std::string& cacheFolder, int stage, bool speedRun) {
  return cacheFolder + "/stage" + TwoDigits(stage) + "-" + ModeText(speedRun) + ".vrp";
}

BoardLink::BoardLink(std::string base, std::string name, BoardPlaces places)
    : base_(std::move(base)), name_(std::move(name)), places_(std::move(places)) {
  // Started before the worker thread, whose first act may be a request.
  board::StartHttp();
  // Started in the body, after every member is built, since Work reads them at once.
  worker_ = std::thread([this] { Work(); });
}

BoardLink::~BoardLink() {
  {
    const std::lock_guard lock(mutex_);
    // Set under the lock, so the worker cannot test stop_ and then miss the wake below.
    stop_ = true;
  }
  // Lets a board::Send under way give up, so join does not wait out a full timeout.
  cancel_ = true;
  wake_.notify_all();
  worker_.join();
}

void BoardLink::Say(const std::string& line) { std::fprintf(stderr, "velmora: %s\n", line.c_str()); }

void BoardLink::Ask(const Job& job) {
  {
    const std::lock_guard lock(mutex_);
    // Cleared as the job is queued: until the new ticket arrives, RecordKept sends the stage's
    // record without a ticket rather than with another run's.
    if (job.kind == Job::Ticket) tickets_[job.stage].clear();  // an older one is not this run's
    jobs_.push_back(job);
  }
  wake_.notify_one();
}

void BoardLink::RecordKept(int stage, const std::string& record) {
  // The record just stored, copied into the outbox with the stage's ticket.
  if (stage < 1 || stage > kStageCount) return;
  std::string text, error;
  if (ReadWholeFile(record.c_str(), text, kMaxRecordBytes, error) != ReadResult::Read) {
    Say("the new best time is not sent to the board: " + error);
    return;
  }
  char hash[20];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a(text)));
  // Named by stage, then hash: the same record stored twice keeps one outbox entry.
  const std::string stem = places_.outboxFolder + "/stage" + TwoDigits(stage) + "-" + hash;
  std::string ticket;
  {
    const std::lock_guard lock(mutex_);
    ticket = tickets_[stage];
  }
  bool ok = MakePrivateFolders(places_.outboxFolder.c_str(), error);
  // The ticket is written before the record: SendOutbox lists only .vrp files, so any record it
  // sees already has its ticket beside it.
  if (ok && !ticket.empty()) ok = WriteFileAtomically((stem + ".ticket").c_str(), ticket.data(), ticket.size(), error);
  if (ok) ok = WriteFileAtomically((stem + ".vrp").c_str(), text.data(), text.size(), error);
  if (!ok) Say("the new best time is not sent to the board: " + error);
  {
    const std::lock_guard lock(mutex_);
    outboxDirty_ = true;
    // Clearing the retry time sends at once even during a backoff; the flag is set even after a
    // failed write, which then only rescans the outbox.
    retryAt_ = {};
  }
  wake_.notify_one();
}

void BoardLink::AfterPass(const GameState& s, bool boardGhost) {
  // A pass that entered a playable stage asks for its ticket, and for the board's best run when
  // the ghost comes from the board.
  if (s.events.entered != RunEntry::None && s.menu.stageNumber >= 1 && s.menu.stageNumber <= kStageCount) {
    Ask({Job::Ticket, s.menu.stageNumber, s.menu.speedRunMode != 0});
    if (boardGhost) Ask({Job::Best, s.menu.stageNumber, s.menu.speedRunMode != 0});
  }
  const int stage = ChosenStage(s);
  // One key per stage and mode: stage 3 gives 7 in speed-run and 6 in practice.
  const int key = stage * 2 + (s.menu.speedRunMode != 0 ? 1 : 0);
  // chosenKey_ starts at 0, below any valid key (2 and up), so the first valid stage is always
  // fetched; later passes ask only when stage or mode changes.
  if (key != chosenKey_ && stage >= 1 && stage <= kStageCount) {
    chosenKey_ = key;
    const Clock::time_point now = Clock::now();
    bool fresh = false;
    {
      const std::lock_guard lock(mutex_);
      const auto it = boards_.find(key);
      // A board answered less than kBoardFresh ago is reused, so flicking between stages on the
      // menu does not refetch each one.
      fresh = it != boards_.end() && it->second.answered && now - it->second.at < kBoardFresh;
    }
    if (!fresh) Ask({Job::Board, stage, s.menu.speedRunMode != 0});
    if (boardGhost) Ask({Job::Best, stage, s.menu.speedRunMode != 0});
  }
}

void BoardLink::WantBest(const GameState& s) {
  const int stage = ChosenStage(s);
  if (stage >= 1 && stage <= kStageCount) Ask({Job::Best, stage, s.menu.speedRunMode != 0});
}

std::string BoardLink::TitleLine(const GameState& s) const {
  const int stage = ChosenStage(s);
  const bool speedRun = s.menu.speedRunMode != 0;
  std::string line = "Velmora";
  if (stage < 1 || stage > kStageCount) return line;
  line += " - stage " + TwoDigits(stage) + (speedRun ? " speed-run" : " practice") + " on the board: ";
  const std::lock_guard lock(mutex_);
  const auto it = boards_.find(stage * 2 + (speedRun ? 1 : 0));
  // No entry yet, or a failed fetch, shows only the plain name.
  if (it == boards_.end()) return "Velmora";
  if (!it->second.answered) return "Velmora";  // nothing to show while the board is away
  const std::vector<board::Run>& runs = it->second.runs;
  if (runs.empty()) return line + "no time yet";
  // The board lists runs best first; OneLine bounds each field from the board to one short line.
  line += "best " + board::OneLine(runs.front().time, 16) + " s by " + board::OneLine(runs.front().name, 24);
  // The player's run is found by name only among the fetched lines, at most kBoardLines of them.
  const auto own = std::find_if(runs.begin(), runs.end(), [&](const board::Run& r) { return r.name == name_; });
  // The place is 1-based: the third run gives "you 3 of N". When absent with fewer than
  // kBoardLines lines, the player has no run; with a full page it may lie further down.
  if (own != runs.end())
    line += ", you " + std::to_string(own - runs.begin() + 1) + " of " + std::to_string(runs.size()) + " (" +
            board::OneLine(own->time, 16) + " s)";
  else if (!name_.empty())
    line += runs.size() < static_cast<std::size_t>(kBoardLines) ? ", you not yet"
                                                                : ", you not in the first " + std::to_string(kBoardLines);
  return line;
}

bool BoardLink::WaitIdle(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // Checked under the lock on each wake and at the limit: true only when no job is queued or
  // running and the outbox holds no .vrp, unless nothing can ever be sent.
  return idle_.wait_for(lock, limit, [&] {
    if (busy_ || !jobs_.empty()) return false;
    if (blocked_ || name_.empty()) return true;  // nothing will be sent
    if (token_.empty()) return false;           // the name is not claimed yet
    std::error_code error;
    for (const fs::directory_entry& e : fs::directory_iterator(places_.outboxFolder, error))
      if (e.path().extension() == ".vrp") return false;
    return true;
  });
}

void BoardLink::BoardAnswered(bool answered) {
  // Called with the lock held.
  if (answered) {
    // Any answer below 500 counts, even a refusal; after an absence the outbox is looked at again.
    if (retryDelay_.count() != 0) outboxDirty_ = true;  // it was away: what waits goes now
    retryDelay_ = std::chrono::milliseconds(0);
    retryAt_ = {};
  } else {
    // Doubles from 1 s: 1, 2, 4, 8, 16, then 30 s for each later miss.
    retryDelay_ = retryDelay_.count() == 0 ? kFirstRetry : std::min(retryDelay_ * 2, kLastRetry);
    retryAt_ = Clock::now() + retryDelay_;
  }
}

bool BoardLink::Claim() {
  const BoardToken kept = ReadBoardToken(places_.tokenFile);
  // A kept token is reused only for the same board and name; changing either in settings claims
  // again.
  if (kept.board == base_ && kept.name == name_ && !kept.token.empty()) {
    const std::lock_guard lock(mutex_);
    token_ = kept.token;
    return true;
  }
  board::Request request;
  request.method = "POST";
  request.url = base_ + "/api/players";
  request.body = nlohmann::json{{"name", name_}}.dump();
  request.contentType = "application/json";
  request.cancel = &cancel_;
  // An answer lost after the board took the name would leave it taken by no
  // one who can use it: the claim waits longer than other requests.
  request.timeoutMs = 30000;
  const board::Response answer = board::Send(request);
  const std::lock_guard lock(mutex_);
  // No answer (0) or a 5xx starts or lengthens the backoff, and Work waits for retryAt_ before
  // claiming again.
  BoardAnswered(answer.status != 0 && answer.status < 500);
  if (answer.status == 200 || answer.status == 201) {
    const std::string token = board::Field(answer.body, "token");
    std::string error;
    // Either failure sets blocked_, which stops all sending, since no stored token can be used.
    if (token.empty()) {
      Say("the board " + base_ + " gave no token for the name \"" + board::OneLine(name_, 24) + "\"");
      blocked_ = true;
    } else if (!WriteBoardToken(places_.tokenFile, {base_, name_, token}, error)) {
      // Without the file the name could never be used again: nothing is sent.
      Say(error + "; the name's token is lost and nothing is sent to the board");
      blocked_ = true;
    } else {
      token_ = token;
      Say("the name \"" + board::OneLine(name_, 24) + "\" is yours on " + base_ + " (its token is in \"" +
          places_.tokenFile + "\")");
    }
    // Only a token both received and stored lets Work go on to the outbox.
    return !blocked_;
  }
  // A taken name blocks for good, as does any other 4xx but 429; no answer, a 5xx or 429 return
  // false unblocked and are tried again.
  if (answer.status == 409) {
    Say("the name \"" + board::OneLine(name_, 24) + "\" is taken on " + base_ +
        ": choose another in settings.conf; nothing is sent to the board");
    blocked_ = true;
  } else if (answer.status >= 400 && answer.status < 500 && answer.status != 429) {
    Say("the board " + base_ + " refuses the name \"" + board::OneLine(name_, 24) + "\": " + board::Reason(answer) +
        "; nothing is sent to the board");
    blocked_ = true;
  }
  return false;
}

bool BoardLink::SendRecord(const std::string& path) {
  std::string text, ticket, error;
  // An unreadable record is dropped, and true lets SendOutbox go on to the next.
  if (ReadWholeFile(path.c_str(), text, kMaxRecordBytes, error) != ReadResult::Read) {
    std::error_code ignored;
    fs::remove(path, ignored);
    return true;
  }
  // The path ends in ".vrp", whose four characters become ".ticket"; a missing ticket file leaves
  // `ticket` empty and the run goes without one.
  const std::string ticketFile = path.substr(0, path.size() - 4) + ".ticket";
  ReadWholeFile(ticketFile.c_str(), ticket, 4096, error);
  board::Request request;
  request.method = "POST";
  request.url = base_ + "/api/runs";
  request.body = std::move(text);
  request.contentType = "application/octet-stream";
  {
    const std::lock_guard lock(mutex_);
    // Read under the lock, as WaitIdle reads token_ from other threads.
    request.token = token_;
  }
  request.ticket = ticket;
  request.cancel = &cancel_;
  const board::Response answer = board::Send(request);
  const std::lock_guard lock(mutex_);
  const long status = answer.status;
  BoardAnswered(status != 0 && status < 500);
  const std::string what = "the record " + fs::path(path).filename().string();
  std::error_code ignored;
  if (status == 200 || status == 201) {
    fs::remove(path, ignored);
    fs::remove(ticketFile, ignored);
    ++accepted_;
    // Stage and mode come from the board's answer; any mode other than "practice" counts as
    // speed-run.
    const int stage = std::atoi(board::Field(answer.body, "stage").c_str());
    const std::string mode = board::Field(answer.body, "mode");
    Say("the board " + base_ + " lists " + what + ": " + board::OneLine(board::Field(answer.body, "time"), 16) + " s");
    // The stage's board has changed: fetched again for the title.
    if (stage >= 1 && stage <= kStageCount) {
      const bool speedRun = mode != "practice";
      // Dropping the cached board and queueing a fetch makes TitleLine show the new place; the
      // lock is already held, so the job is pushed directly rather than through Ask.
      boards_.erase(stage * 2 + (speedRun ? 1 : 0));
      jobs_.push_back({Job::Board, stage, speedRun});
    }
    return true;
  }
  if (status == 401) {
    Say("the board " + base_ + " does not know this game's token: remove \"" + places_.tokenFile +
        "\" and set another name to claim a new one; the outbox waits");
    // The record stays; false ends this sweep, and blocked_ stops later ones.
    blocked_ = true;
    return false;
  }
  // False ends the sweep so the rest waits for the backoff; the file stays.
  if (status == 0 || status >= 500 || status == 429) return false;  // kept for later
  // Refused for good: a record the board will never take is not sent again.
  fs::remove(path, ignored);
  fs::remove(ticketFile, ignored);
  ++refused_;
  Say("the board refuses " + what + " (HTTP " + std::to_string(status) + "): " + board::Reason(answer));
  return true;
}

void BoardLink::SendOutbox() {
  std::vector<std::string> files;
  std::error_code error;
  for (const fs::directory_entry& e : fs::directory_iterator(places_.outboxFolder, error))
    if (e.path().extension() == ".vrp" && e.is_regular_file(error)) files.push_back(e.path().string());
  // Sorted, so records go in name order: by stage, then by hash.
  std::sort(files.begin(), files.end());
  for (const std::string& file : files) {
    {
      const std::lock_guard lock(mutex_);
      // Checked between records, so the destructor or a block ends the sweep without waiting for
      // the rest.
      if (stop_ || blocked_) return;
    }
    // False means the board is away or refused the token or the rate, and later files would fail
    // the same way.
    if (!SendRecord(file)) return;
  }
}

void BoardLink::Do(const Job& job) {
  board::Request request;
  request.cancel = &cancel_;
  {
    const std::lock_guard lock(mutex_);
    request.token = token_;
  }
  if (job.kind == Job::Ticket) {
    // No ticket without a claimed token; the record then goes without one.
    if (request.token.empty()) return;
    request.method = "POST";
    request.url = base_ + "/api/tickets";
    request.body = nlohmann::json{{"stage", job.stage}}.dump();
    request.contentType = "application/json";
    request.timeoutMs = kTicketWaitMs;
    const board::Response answer = board::Send(request);
    const std::lock_guard lock(mutex_);
    BoardAnswered(answer.status != 0 && answer.status < 500);
    if (answer.status == 200 || answer.status == 201) tickets_[job.stage] = board::Field(answer.body, "ticket");
    return;
  }
  // Board lists and runs are read without the token.
  request.token.clear();  // reads need none
  const int key = job.stage * 2 + (job.speedRun ? 1 : 0);
  // A Board job asks for kBoardLines runs for the title, a Best job only for the top one.
  request.url = board::StageRunsUrl(base_, job.stage, job.speedRun, job.kind == Job::Board ? kBoardLines : 1);
  const board::Response answer = board::Send(request);
  StageBoard got;
  got.at = Clock::now();
  // A bad status or a body ParseRuns rejects both count as unanswered, and TitleLine then shows
  // the plain name.
  got.answered = answer.status == 200 && board::ParseRuns(answer.body, got.runs);
  if (job.kind == Job::Board) {
    const std::lock_guard lock(mutex_);
    BoardAnswered(answer.status != 0 && answer.status < 500);
    boards_[key] = std::move(got);
    news_ = true;
    return;
  }
  // No answer, no runs or no cache folder leaves the ghost cache as it is.
  if (!got.answered || got.runs.empty() || places_.cacheFolder.empty()) return;
  // The best run itself, kept for the ghost; the game checks it before it shows.
  request.url = board::RunUrl(base_, got.runs.front().id, true);
  const board::Response run = board::Send(request);
  if (run.status != 200) return;
  const std::string file = BoardGhostFile(places_.cacheFolder, job.stage, job.speedRun);
  std::string error, old;
  ReadWholeFile(file.c_str(), old, kMaxRecordBytes, error);
  // An unchanged run is not rewritten and raises no news.
  if (old == run.body) return;  // the same run: nothing new to show
  if (!MakePrivateFolders(places_.cacheFolder.c_str(), error) ||
      !WriteFileAtomically(file.c_str(), run.body.data(), run.body.size(), error)) {
    Say("the board's best run is not kept: " + error);
    return;
  }
  // Bit N for stage N, so the loop reloads only the ghosts that changed.
  fetchedGhosts_.fetch_or(1u << job.stage);
  news_ = true;
}

void BoardLink::Work() {
  bool claimed = false;
  std::unique_lock lock(mutex_);
  while (!stop_) {
    const bool retryDue = retryAt_ == Clock::time_point{} || Clock::now() >= retryAt_;
    const bool canSend = !blocked_ && retryDue;
    // Claiming comes first, because ticket jobs and the outbox both need the token.
    if (canSend && !claimed && !name_.empty()) {
      busy_ = true;
      // Unlocked during the network call so the loop thread can queue jobs and read boards
      // meanwhile; busy_ keeps WaitIdle from seeing idle in between.
      lock.unlock();
      claimed = Claim();
      lock.lock();
      busy_ = false;
      continue;
    }
    // Queued jobs run even during a backoff; only the claim and the outbox wait for retryAt_.
    if (!jobs_.empty()) {
      const Job job = jobs_.front();
      jobs_.pop_front();
      busy_ = true;
      lock.unlock();
      Do(job);
      lock.lock();
      busy_ = false;
      continue;
    }
    if (canSend && claimed && outboxDirty_) {
      // Cleared before the sweep, so a RecordKept arriving during it sets it again and causes
      // another sweep.
      outboxDirty_ = false;
      busy_ = true;
      lock.unlock();
      SendOutbox();
      lock.lock();
      busy_ = false;
      // A send that found the board away leaves the rest for the next try.
      if (retryAt_ != Clock::time_point{}) outboxDirty_ = true;
      continue;
    }
    // Reached only when nothing is due, so WaitIdle's waiters recheck their predicate.
    idle_.notify_all();
    // With a backoff running and a claim or the outbox waiting, sleep only until the retry time;
    // otherwise until Ask, RecordKept or the destructor wakes it.
    if (retryAt_ != Clock::time_point{} && !blocked_ && (outboxDirty_ || !claimed))
      wake_.wait_until(lock, retryAt_);
    else
      wake_.wait(lock);
  }
}

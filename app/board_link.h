// The desktop game's link to a board (settings: "board = URL", "name = NAME").
// Everything that talks to the board runs in one worker thread of its own:
// the loop only hands over what a pass did (after the pass) and reads what
// came back, so no frame ever waits for the network.
//
// - The name is claimed once (POST /api/players); the token is kept in
//   `tokenFile` (created mode 600), never printed.
// - A new best time's record goes into the outbox folder (beside the save) the
//   moment it is written, with the stage's ticket when one came in time, and
//   is sent from there: at start, at once, and again whenever the board
//   answers after being away. A record the board refuses is dropped with its
//   reason in one line and never sent again.
// - Entering a stage asks for a ticket (POST /api/tickets); no answer in
//   time means no ticket.
// - The chosen stage's board is fetched for the window title, and the
//   board's best run for the ghost (into `cacheFolder`).
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/replay/board_http.h"
#include "app/game_files.h"
#include "core/game_state.h"

struct BoardPlaces {
  std::string tokenFile;     // the name's token (in the settings folder)
  std::string outboxFolder;  // records waiting to be sent (in the save folder)
  std::string cacheFolder;   // the board's best runs, for the ghost ("" for none)
};

// The board's answers to a token file's lines; empty fields when missing.
struct BoardToken {
  std::string board, name, token;
};
BoardToken ReadBoardToken(const std::string& file);
// Writes the file as a new file of mode 600, then renames it over the old one.
bool WriteBoardToken(const std::string& file, const BoardToken& token, std::string& error);

// $XDG_CACHE_HOME/velmora/board (an absolute one), else ~/.cache/velmora/board; "" with neither.
std::string BoardCacheFolder();

// The cache file of a stage's board best: stageNN-speedrun.vrp or stageNN-practice.vrp.
std::string BoardGhostFile(const std::string& cacheFolder, int stage, bool speedRun);

class BoardLink {
 public:
  // `base` is a board address checked by board::CheckBoardUrl. Starts the
  // worker, which claims the name if the token file holds none for this
  // board and name, then sends the outbox.
  BoardLink(std::string base, std::string name, BoardPlaces places);
  // Ends the worker; a request under way is abandoned (its record stays in the outbox).
  ~BoardLink();
  BoardLink(const BoardLink&) = delete;
  BoardLink& operator=(const BoardLink&) = delete;

  // A new best time and its record are both stored (GameFiles::OnBestKept):
  // the record goes into the outbox and is sent from there.
  void RecordKept(int stage, const std::string& recordPath);
  // After each pass of the loop, with whether the ghost shown is the board's.
  // Touches nothing and allocates nothing unless the pass entered a stage or
  // changed the chosen stage.
  void AfterPass(const GameState& s, bool boardGhost);
  // The board's best run of the chosen stage for the ghost (G has just chosen it).
  void WantBest(const GameState& s);

  // True once after any answer changed what TitleLine or the ghost cache shows.
  bool TakeNews() { return news_.exchange(false, std::memory_order_acq_rel); }
  // Stages (bit N for stage N) whose board best was stored in the cache since the last call.
  std::uint32_t TakeFetchedGhosts() { return fetchedGhosts_.exchange(0, std::memory_order_acq_rel); }
  // The window title for the stage chosen on the title or being played.
  std::string TitleLine(const GameState& s) const;

  // For tests and tools: the counts of records accepted and refused, and a
  // wait (bounded) until the outbox is empty and nothing is asked.
  int Accepted() const { return accepted_.load(); }
  int Refused() const { return refused_.load(); }
  bool WaitIdle(std::chrono::milliseconds limit);

 private:
  struct Job {
    enum Kind { Ticket, Board, Best } kind;
    int stage;
    bool speedRun;
  };
  struct StageBoard {
    bool answered = false;  // false: the board did not answer
    std::vector<board::Run> runs;
    std::chrono::steady_clock::time_point at;
  };

  void Work();
  bool Claim();
  void SendOutbox();
  bool SendRecord(const std::string& path);
  void Do(const Job& job);
  void Ask(const Job& job);
  void BoardAnswered(bool answered);
  void Say(const std::string& line);

  const std::string base_, name_;
  const BoardPlaces places_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Job> jobs_;
  bool outboxDirty_ = true;  // the outbox is looked at when the worker starts
  bool busy_ = false;
  bool stop_ = false;
  bool blocked_ = false;  // no token can be had (name taken or refused): nothing is sent
  std::string token_;
  std::array<std::string, kStageCount + 1> tickets_;
  std::map<int, StageBoard> boards_;  // by stage * 2 + speedRun
  std::chrono::steady_clock::time_point retryAt_{};
  std::chrono::milliseconds retryDelay_{0};

  std::atomic<bool> cancel_{false};
  std::atomic<bool> news_{false};
  std::atomic<std::uint32_t> fetchedGhosts_{0};
  std::atomic<int> accepted_{0}, refused_{0};

  // The loop's side: what was asked last, so a pass asks nothing new.
  int chosenKey_ = 0;
  std::chrono::steady_clock::time_point chosenAt_{};

  std::thread worker_;
};

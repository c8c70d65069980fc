// The game's link to a board, against a real velmora-board on loopback: the
// game runs its real loop on the fake platform and clears stages by their
// committed routes; the link sends from its own thread.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/perf_event.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "tools/replay/board_http.h"
#include "app/board_link.h"
#include "app/game_files.h"
#include "app/ghost_race.h"
#include "app/loop.h"
#include "app/startup.h"
#include "replay/recorder.h"
#include "replay/replay_run.h"
#include "tests/board_link/board_server.h"
#include "tests/fake_platform.h"
#include "tests/replay_routes.h"

// Allocations by the thread that counts them (the pass's), whatever other threads do.
thread_local long tl_allocations = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++tl_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The game as the program runs it: the loop's pass, then the board link.
struct Game {
  std::unique_ptr<GameState> s = std::make_unique<GameState>();
  std::unique_ptr<vrp::RunRecorder> recorder = std::make_unique<vrp::RunRecorder>();
  GameFiles files;
  GhostRace race;
  BoardLink* link;

  Game(const fs::path& folder, BoardLink* board) : files((folder / "save.dat").string()), race(""), link(board) {
    if (board != nullptr)
      files.OnBestKept([board](int stage, double, const std::string& record) { board->RecordKept(stage, record); });
    StartState(*s);
    files.ReadBestTimes(*s);
  }
  void Pass(KeySet keys, int times = 1) {
    fake::SetKeys(keys);
    for (int i = 0; i < times; ++i) {
      const LoopPass done = RunLoopPass(*s, *recorder, files, race, nullptr);
      if (link == nullptr) continue;
      // As the program does: G choosing the board's best asks for it; what came back is read again.
      if (done.ghostToggled && race.ShowsBoard()) link->WantBest(*s);
      link->AfterPass(*s, race.ShowsBoard());
      for (std::uint32_t got = link->TakeFetchedGhosts(); got != 0; got &= got - 1)
        race.BoardRunFetched(std::countr_zero(got));
    }
  }
  // From the title, the stage's committed route to its clear.
  void Clear(int stage) {
    const vrp::Replay route = Route(stage);
    for (KeySet keys : vrp::MenuPasses(stage, route.mode)) Pass(keys);
    for (const vrp::KeyRun& run : route.inputs) Pass(run.keys, run.passes);
    ASSERT_TRUE(s->run.isCleared) << "stage " << stage;
  }
};

std::vector<board::Run> Listed(const std::string& url, int stage) {
  board::Request request;
  request.url = board::StageRunsUrl(url, stage, true, 100);
  const board::Response answer = board::Send(request);
  std::vector<board::Run> runs;
  EXPECT_EQ(answer.status, 200) << board::Reason(answer);
  EXPECT_TRUE(board::ParseRuns(answer.body, runs)) << answer.body;
  return runs;
}

int Files(const fs::path& folder, const char* extension) {
  int n = 0;
  std::error_code error;
  for (const auto& e : fs::directory_iterator(folder, error)) n += e.path().extension() == extension;
  return n;
}

class BoardLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    std::string pattern = (fs::temp_directory_path() / "velmora-board-link-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    places_ = {(dir_ / "config" / "board-token").string(), (dir_ / "data" / "outbox").string(),
               (dir_ / "cache").string()};
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path dir_;
  BoardPlaces places_;
};

// A clear by real passes sends its record once; the board lists it with the
// time the game stored. The token is kept private and said nowhere.
TEST_F(BoardLinkTest, ClearSendsOneRunListedWithTheStoredTime) {
  BoardServer server;
  ASSERT_TRUE(server.Start((dir_ / "board.sqlite").string()));
  testing::internal::CaptureStderr();
  std::chrono::steady_clock::time_point cleared;
  double listedAfter = 0;
  double stored = 0;
  {
    BoardLink link(server.Url(), "ada \"O'Brien\"; --", places_);
    Game game(dir_ / "data", &link);
    ASSERT_TRUE(link.WaitIdle(30s));  // the name claimed
    game.Clear(1);
    cleared = std::chrono::steady_clock::now();
    stored = game.s->saved.BestTime[1];
    ASSERT_TRUE(link.WaitIdle(30s));
    EXPECT_EQ(Listed(server.Url(), 1).size(), 1u);
    listedAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - cleared).count();
    EXPECT_EQ(link.Accepted(), 1);
    game.Pass({}, 120);  // more passes, no new best: nothing more to send
    ASSERT_TRUE(link.WaitIdle(30s));
    EXPECT_EQ(link.Accepted(), 1);
  }
  const std::vector<board::Run> runs = Listed(server.Url(), 1);
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].name, "ada \"O'Brien\"; --");
  EXPECT_EQ(runs[0].passes / 60.0, stored);
  EXPECT_EQ(Files(places_.outboxFolder, ".vrp"), 0);

  struct stat st{};
  ASSERT_EQ(::stat(places_.tokenFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const BoardToken token = ReadBoardToken(places_.tokenFile);
  ASSERT_FALSE(token.token.empty());
  EXPECT_EQ(said.find(token.token), std::string::npos) << said;
  EXPECT_EQ(server.Log().find(token.token), std::string::npos);
  std::printf("clear to listed on loopback: %.1f ms\n", listedAfter * 1000);
}

// G goes on from the player's own best to the board's: the board's best run
// is fetched in the background into the cache, checked by the game's own
// pass, and raced from the next run of the stage.
TEST_F(BoardLinkTest, GRacesTheBoardsBestRunFetchedInTheBackground) {
  BoardServer server;
  ASSERT_TRUE(server.Start((dir_ / "board.sqlite").string()));
  testing::internal::CaptureStderr();
  {
    BoardLink ada(server.Url(), "ada", places_);
    Game game(dir_ / "data", &ada);
    ASSERT_TRUE(ada.WaitIdle(30s));
    game.Clear(1);
    ASSERT_TRUE(ada.WaitIdle(30s));
  }
  std::string adaRun;
  ASSERT_TRUE(std::ifstream(dir_ / "data" / "records" / "stage01.vrp").good());
  {
    std::ifstream in(dir_ / "data" / "records" / "stage01.vrp", std::ios::binary);
    adaRun.assign(std::istreambuf_iterator<char>(in), {});
  }

  const BoardPlaces bobPlaces{(dir_ / "bob" / "board-token").string(), (dir_ / "bob" / "outbox").string(),
                              (dir_ / "bob" / "cache").string()};
  BoardLink bob(server.Url(), "bob", bobPlaces);
  Game game(dir_ / "bob", &bob);
  game.race.UseBoardRuns(
      [&](int stage, bool speedRun) { return BoardGhostFile(bobPlaces.cacheFolder, stage, speedRun); });
  ASSERT_TRUE(bob.WaitIdle(30s));
  const vrp::Replay route = Route(1);
  for (KeySet keys : vrp::MenuPasses(1, route.mode)) game.Pass(keys);
  game.Pass({Key::F2});  // back on the title, stage 1 chosen
  game.Pass({});
  game.Pass({Key::G});  // the own best: bob has none
  game.Pass({});
  EXPECT_FALSE(game.race.ShowsBoard());
  game.Pass({Key::G});  // the board's best
  game.Pass({});
  EXPECT_TRUE(game.race.ShowsBoard());
  ASSERT_TRUE(bob.WaitIdle(30s));
  game.Pass({});  // what the worker brought is taken after a pass
  std::string cached;
  {
    std::ifstream in(BoardGhostFile(bobPlaces.cacheFolder, 1, true), std::ios::binary);
    cached.assign(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_EQ(cached, adaRun);
  game.Pass({Key::Enter});
  game.Pass({Key::Right}, 10);
  ASSERT_NE(game.race.Drawn(), nullptr) << testing::internal::GetCapturedStderr();
  EXPECT_EQ(game.race.Drawn()->menu.stageNumber, 1);
  testing::internal::GetCapturedStderr();
}

// Offline: the record waits in the outbox. The board started later gets it
// once (the running game tries again by itself), and the next start of the
// game finds nothing left to send.
TEST_F(BoardLinkTest, OutboxIsSentOnceWhenTheBoardAnswersAgain) {
  const int port = FreeLoopbackPort();
  const std::string url = "http://127.0.0.1:" + std::to_string(port);
  BoardServer server;
  {
    BoardLink link(url, "offline", places_);
    Game game(dir_ / "data", &link);
    game.Clear(2);
    EXPECT_FALSE(link.WaitIdle(1500ms));
    EXPECT_EQ(Files(places_.outboxFolder, ".vrp"), 1);
    ASSERT_TRUE(server.Start((dir_ / "board.sqlite").string(), port));
    ASSERT_TRUE(link.WaitIdle(60s));
    EXPECT_EQ(link.Accepted(), 1);
  }
  EXPECT_EQ(Files(places_.outboxFolder, ".vrp"), 0);
  {
    BoardLink again(url, "offline", places_);
    ASSERT_TRUE(again.WaitIdle(30s));
    EXPECT_EQ(again.Accepted(), 0);
  }
  EXPECT_EQ(Listed(url, 2).size(), 1u);
}

// A record the board refuses (its run does not prove its header) is dropped
// with the board's reason in one line and never sent again.
TEST_F(BoardLinkTest, RefusedRecordIsNotSentAgain) {
  BoardServer server;
  ASSERT_TRUE(server.Start((dir_ / "board.sqlite").string()));
  std::string text;
  {
    std::ifstream in(std::string(VELMORA_REPLAY_DIR) + "/stage03.vrp");
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::size_t keys = text.find("\ninput\n");
  ASSERT_NE(keys, std::string::npos);
  const std::size_t line = keys + 7;
  text.insert(line, "1 Left\n");  // one pass more, of another key: the stated hash no longer holds
  fs::create_directories(places_.outboxFolder);
  std::ofstream(places_.outboxFolder + "/stage03-bad.vrp") << text;
  testing::internal::CaptureStderr();
  {
    BoardLink link(server.Url(), "refused", places_);
    ASSERT_TRUE(link.WaitIdle(30s));
    EXPECT_EQ(link.Refused(), 1);
    EXPECT_EQ(link.Accepted(), 0);
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Files(places_.outboxFolder, ".vrp"), 0);
  EXPECT_NE(said.find("refuses the record stage03-bad.vrp (HTTP 422): "), std::string::npos) << said;
  {
    BoardLink again(server.Url(), "refused", places_);
    ASSERT_TRUE(again.WaitIdle(30s));
    EXPECT_EQ(again.Refused() + again.Accepted(), 0);
  }
  EXPECT_TRUE(Listed(server.Url(), 3).empty());
}

// System calls of the calling thread, counted by the kernel; -1 where perf
// events are not allowed.
class SyscallCounter {
 public:
  SyscallCounter() {
    std::string id;
    for (const char* path : {"/sys/kernel/tracing/events/raw_syscalls/sys_enter/id",
                             "/sys/kernel/debug/tracing/events/raw_syscalls/sys_enter/id"}) {
      std::ifstream in(path);
      if (in >> id) break;
    }
    if (id.empty()) return;
    perf_event_attr attr{};
    attr.type = PERF_TYPE_TRACEPOINT;
    attr.size = sizeof attr;
    attr.config = std::stoull(id);
    attr.disabled = 1;
    fd_ = static_cast<int>(::syscall(SYS_perf_event_open, &attr, 0, -1, -1, PERF_FLAG_FD_CLOEXEC));
  }
  ~SyscallCounter() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Works() const { return fd_ >= 0; }
  void Start() {
    ::ioctl(fd_, PERF_EVENT_IOC_RESET, 0);
    ::ioctl(fd_, PERF_EVENT_IOC_ENABLE, 0);
  }
  long long Stop() {
    ::ioctl(fd_, PERF_EVENT_IOC_DISABLE, 0);
    long long count = 0;
    if (::read(fd_, &count, sizeof count) != sizeof count) return -1;
    return count;
  }

 private:
  int fd_ = -1;
};

// While a send is under way (the board stopped mid-request), the game's
// passes allocate nothing and make no system call beyond a bare baseline, and
// the pass that stored the best time does not wait for the board. Sending in
// the pass's thread would hang that pass or show in its counts.
TEST_F(BoardLinkTest, PassesMakeNoAllocationNorSystemCallWhileASendIsUnderWay) {
  BoardServer server;
  ASSERT_TRUE(server.Start((dir_ / "board.sqlite").string()));
  BoardLink link(server.Url(), "quiet", places_);
  ASSERT_TRUE(link.WaitIdle(30s));  // the name claimed
  Game game(dir_ / "data", &link);
  const vrp::Replay route = Route(4);
  for (KeySet keys : vrp::MenuPasses(4, route.mode)) game.Pass(keys);
  for (std::size_t i = 0; i + 1 < route.inputs.size(); ++i) game.Pass(route.inputs[i].keys, route.inputs[i].passes);
  ASSERT_TRUE(link.WaitIdle(30s));  // the stage's ticket and board in
  server.Pause();

  struct Counts {
    bool cleared = false;
    long allocations = -1;
    long long syscalls = -1, baseline = -1;
  };
  // The pass's thread: the last input line clears and stores, then passes
  // run with the send under way.
  auto passes = std::async(std::launch::async, [&] {
    Counts c;
    game.Pass(route.inputs.back().keys, route.inputs.back().passes);
    c.cleared = game.s->run.isCleared;
    fake::SetKeys({});
    SyscallCounter counter;
    if (counter.Works()) {
      counter.Start();
      c.baseline = counter.Stop();
    }
    const long before = tl_allocations;
    if (counter.Works()) counter.Start();
    for (int i = 0; i < 300; ++i) {
      RunLoopPass(*game.s, *game.recorder, game.files, game.race, nullptr);
      link.AfterPass(*game.s, false);
    }
    if (counter.Works()) c.syscalls = counter.Stop();
    c.allocations = tl_allocations - before;
    return c;
  });
  ASSERT_EQ(passes.wait_for(60s), std::future_status::ready) << "the passes waited for the stopped board";
  const Counts c = passes.get();
  EXPECT_TRUE(c.cleared);
  EXPECT_EQ(link.Accepted(), 0) << "the send was not under way during the passes";
  EXPECT_EQ(c.allocations, 0);
  if (c.baseline >= 0) EXPECT_EQ(c.syscalls, c.baseline);
  else std::printf("system calls not counted: perf events are not allowed here\n");

  server.Resume();
  ASSERT_TRUE(link.WaitIdle(60s));
  EXPECT_EQ(link.Accepted(), 1);
  EXPECT_EQ(Listed(server.Url(), 4).size(), 1u);
}

// What the player writes as a board's address, checked before any request.
TEST(BoardUrlTest, OnlyHttpAndHttpsAddressesWithAHostAreTaken) {
  struct Case {
    const char* given;
    const char* base;  // "" when refused
  } cases[] = {
      {"https://board.example.org/", "https://board.example.org"},
      {"http://127.0.0.1:8765", "http://127.0.0.1:8765"},
      {"https://example.org/velmora//", "https://example.org/velmora"},
      {"file:///etc/passwd", ""},
      {"ftp://example.org", ""},
      {"gopher://example.org", ""},
      {"example.org", ""},
      {"https://user:secret@example.org", ""},
      {"https://example.org/?token=1", ""},
      {"https://example.org/#x", ""},
      {"https://exa mple.org", ""},
      {"https://example.org\r\nX-Evil: 1", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string base;
    const std::string why = board::CheckBoardUrl(c.given, base);
    EXPECT_EQ(base, c.base) << c.given;
    EXPECT_EQ(why.empty(), c.base[0] != '\0') << c.given << ": " << why;
  }
  EXPECT_EQ(board::RunUrl("http://h", "../players?x=1&y=/", true), "http://h/api/runs/..%2Fplayers%3Fx%3D1%26y%3D%2F.vrp");
  EXPECT_EQ(board::OneLine("a\x1b[2Jb\nc"), "a?[2Jb?c");
}

}  // namespace

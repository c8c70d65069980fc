// The best-time file as players' machines leave it: every kind of file, link,
// permission and disk, what the game reads from it, what clears then write,
// and that no earlier best time is lost.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "tests/best_times_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// Times a player had before: every clear below must keep them.
const std::vector<double> kEarlier = Table({{1, 30.5}, {3, 25.0}, {9, 1.5}});

// What a game played in a folder saw and said.
struct Played {
  bool ran = false;           // false: the child died or could not start (reason in `startUp`)
  std::vector<double> read;   // BestTime right after start-up
  std::string startUp;        // stderr during start-up
  std::string firstClear;     // stderr during a clear of stage 3 in 10.0 s
  std::string secondClear;    // stderr during a clear of stage 3 in 9.0 s
  std::string shown;          // the best time drawn after the first clear
  double kept = 0;            // BestTime[3] after both clears
};

void Put(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n <= 0) _exit(3);
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

void PutString(int fd, const std::string& text) {
  const std::size_t size = text.size();
  Put(fd, &size, sizeof size);
  Put(fd, text.data(), size);
}

class Reader {
 public:
  explicit Reader(std::string bytes) : bytes_(std::move(bytes)) {}
  template <typename T>
  bool Get(T& value) {
    if (bytes_.size() - at_ < sizeof value) return false;
    std::memcpy(&value, bytes_.data() + at_, sizeof value);
    at_ += sizeof value;
    return true;
  }
  bool GetString(std::string& text) {
    std::size_t size = 0;
    if (!Get(size) || bytes_.size() - at_ < size) return false;
    text.assign(bytes_, at_, size);
    at_ += size;
    return true;
  }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

// The test folders hold no pictures; the game says so at start-up.
std::string WithoutPictureNotes(const std::string& text) {
  std::string kept;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(at, end - at);
    if (line.find("velmora: picture folder") != 0) kept += line;
    at = end;
  }
  return kept;
}

// Starts the game in `dir` in a child process (as the user nobody when
// `otherUser` and running as root, since root reads and writes past any
// permission), clears stage 3 twice in speed-run mode and reports what it saw.
// A child keeps a hang (a file that blocks) or a crash from taking the tests down.
Played PlayIn(const fs::path& dir, bool otherUser) {
  int out[2];
  if (::pipe(out) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    ::alarm(20);
    if (otherUser && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
         ::setresuid(kNobody, kNobody, kNobody) != 0))
      _exit(5);
    KeptGame game(dir / kBestTimeFile);
    testing::internal::CaptureStderr();
    auto s = game.Start();
    const std::string startUp = WithoutPictureNotes(testing::internal::GetCapturedStderr());
    Put(out[1], s->saved.BestTime, sizeof s->saved.BestTime);
    PutString(out[1], startUp);

    testing::internal::CaptureStderr();
    ReachGoal(*s, 3, kSpeedRun, 600);
    const std::string first = testing::internal::GetCapturedStderr();
    RecordedPass(*s);
    const auto texts = TextsDrawn();
    Pass(*s, {Key::F2});
    testing::internal::CaptureStderr();
    ReachGoal(*s, 3, kSpeedRun, 540);
    const std::string second = testing::internal::GetCapturedStderr();
    PutString(out[1], first);
    PutString(out[1], second);
    PutString(out[1], texts.size() >= 2 ? texts[1].text : "");
    Put(out[1], &s->saved.BestTime[3], sizeof(double));
    _exit(0);
  }
  ::close(out[1]);
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  Played p;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    p.startUp = "child ended with status " + std::to_string(status);
    return p;
  }
  Reader r(bytes);
  double read[kBestTimeEntries];
  p.ran = r.Get(read) && r.GetString(p.startUp) && r.GetString(p.firstClear) &&
          r.GetString(p.secondClear) && r.GetString(p.shown) && r.Get(p.kept);
  p.read.assign(read, read + kBestTimeEntries);
  return p;
}

std::vector<double> TableIn(const fs::path& file) {
  const auto bytes = FileBytes(file.c_str());
  std::vector<double> table;
  for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t bits = 0;
    for (int b = 0; b < 8; ++b) bits |= static_cast<std::uint64_t>(bytes[i + b]) << (8 * b);
    table.push_back(std::bit_cast<double>(bits));
  }
  return table;
}

long Lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

bool Holds(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

std::vector<std::string> NamesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

void Write(const fs::path& file, const std::vector<unsigned char>& bytes) {
  WriteFileBytes(file.c_str(), bytes);
}

using SaveFile = InTempDir;

// `here` is the game's folder, `other` another folder beside it.
using Make = std::function<void(const fs::path& here, const fs::path& other)>;
using Check = std::function<void(const fs::path& here, const fs::path& other)>;

struct SaveCase {
  const char* what;
  Make make;
  bool otherUser;
  std::vector<double> read;
  const char* startUpSays;  // nullptr: start-up is silent, else its one line holds this
  const char* clearSays;    // nullptr: clears are silent, else the first one says this in one line
  bool everyClearSays;      // each failed save is reported, not only the first
  std::optional<std::vector<double>> after;  // "save.dat" (links followed) holds this afterwards
  Check check;
};

std::vector<double> With(std::vector<double> table, std::initializer_list<std::pair<int, double>> set) {
  for (auto [i, v] : set) table[i] = v;
  return table;
}

TEST_F(SaveFile, EveryKindOfFileIsReadAndSavedWithoutLosingATime) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> odd = With(kEarlier, {{2, nan}, {4, -inf}, {5, -5.0}, {6, 1e300}});
  const std::vector<double> oddRead = With(kEarlier, {{5, -5.0}, {6, 1e300}});
  const char* kNotRegular = "not a regular file";
  const char* kCannotStore = "no best time will be saved";
  const char* kKeptInGame = "kept only until the game ends";

  const Check nothingElse = [](const fs::path& here, const fs::path& other) {
    EXPECT_EQ(NamesIn(here), std::vector<std::string>{"save.dat"});
    EXPECT_TRUE(fs::is_empty(other));
  };
  const Check keptLink = [](const fs::path& here, const fs::path& other) {
    EXPECT_TRUE(fs::is_symlink(here / "save.dat"));
    std::error_code notALink;
    EXPECT_EQ(fs::read_symlink(here / "save.dat", notALink), other / "times.dat");
    EXPECT_EQ(NamesIn(here), std::vector<std::string>{"save.dat"});
    EXPECT_EQ(NamesIn(other), std::vector<std::string>{"times.dat"});
  };
  const auto modeIs = [](fs::perms mode) {
    return [mode](const fs::path& here, const fs::path&) {
      EXPECT_EQ(fs::status(here / "save.dat").permissions(), mode);
      EXPECT_EQ(NamesIn(here), std::vector<std::string>{"save.dat"});
    };
  };

  const SaveCase cases[] = {
      {"missing", [](auto&, auto&) {}, false, Table({}), nullptr, nullptr, false,
       Table({{3, 9.0}}), nothingElse},
      {"empty", [](auto& here, auto&) { Write(here / "save.dat", {}); }, false, Table({}), nullptr,
       nullptr, false, Table({{3, 9.0}}), nothingElse},
      {"short: 20 bytes",
       [](auto& here, auto&) {
         auto bytes = FileOf(kEarlier);
         bytes.resize(20);
         Write(here / "save.dat", bytes);
       },
       false, Table({{1, 30.5}}), nullptr, nullptr, false, Table({{1, 30.5}, {3, 9.0}}), nothingElse},
      {"long: 40 bytes more", [](auto& here, auto&) { Write(here / "save.dat", FileOf(kEarlier, 40)); },
       false, kEarlier, nullptr, nullptr, false, With(kEarlier, {{3, 9.0}}), nothingElse},
      {"odd values", [&](auto& here, auto&) { Write(here / "save.dat", FileOf(odd)); }, false,
       oddRead, nullptr, nullptr, false, With(oddRead, {{3, 9.0}}), nothingElse},
      {"named pipe", [](auto& here, auto&) { ASSERT_EQ(::mkfifo((here / "save.dat").c_str(), 0644), 0); },
       false, Table({}), kNotRegular, kKeptInGame, false, std::nullopt,
       [](const fs::path& here, const fs::path&) {
         EXPECT_TRUE(fs::is_fifo(here / "save.dat"));
         EXPECT_EQ(NamesIn(here), std::vector<std::string>{"save.dat"});
       }},
      {"folder",
       [](auto& here, auto&) {
         fs::create_directory(here / "save.dat");
         Write(here / "save.dat" / "inside", {1, 2, 3});
       },
       false, Table({}), kNotRegular, kKeptInGame, false, std::nullopt,
       [](const fs::path& here, const fs::path&) {
         EXPECT_EQ(NamesIn(here / "save.dat"), std::vector<std::string>{"inside"});
       }},
      {"link to a file in another folder",
       [](auto& here, auto& other) {
         Write(other / "times.dat", FileOf(kEarlier));
         fs::create_symlink(other / "times.dat", here / "save.dat");
       },
       false, kEarlier, nullptr, nullptr, false, With(kEarlier, {{3, 9.0}}), keptLink},
      {"link to a file not made yet",
       [](auto& here, auto& other) { fs::create_symlink(other / "times.dat", here / "save.dat"); },
       false, Table({}), nullptr, nullptr, false, Table({{3, 9.0}}), keptLink},
      {"read-only file",
       [](auto& here, auto&) {
         Write(here / "save.dat", FileOf(kEarlier));
         fs::permissions(here / "save.dat", fs::perms(0444));
       },
       true, kEarlier, nullptr, nullptr, false, With(kEarlier, {{3, 9.0}}), modeIs(fs::perms(0444))},
      {"file of mode 0600",
       [](auto& here, auto&) {
         Write(here / "save.dat", FileOf(kEarlier));
         fs::permissions(here / "save.dat", fs::perms(0600));
       },
       false, kEarlier, nullptr, nullptr, false, With(kEarlier, {{3, 9.0}}), modeIs(fs::perms(0600))},
      {"unreadable file",
       [](auto& here, auto&) {
         Write(here / "save.dat", FileOf(kEarlier));
         fs::permissions(here / "save.dat", fs::perms(0200));
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown((here / "save.dat").c_str(), 0, 0), 0);
         }
       },
       true, Table({}), std::strerror(EACCES), kKeptInGame, false, kEarlier, nothingElse},
      {"read-only folder",
       [](auto& here, auto&) {
         Write(here / "save.dat", FileOf(kEarlier));
         fs::permissions(here, fs::perms(0555));
       },
       true, kEarlier, nullptr, std::strerror(EACCES), true, kEarlier, nothingElse},
      {"read error", [](auto& here, auto&) { fs::create_symlink("/proc/self/mem", here / "save.dat"); },
       false, Table({}), std::strerror(EIO), kKeptInGame, false, std::nullopt,
       [](const fs::path& here, const fs::path&) {
         EXPECT_TRUE(fs::is_symlink(here / "save.dat"));
         EXPECT_EQ(NamesIn(here), std::vector<std::string>{"save.dat"});
       }},
  };

  int n = 0;
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path here = dir_ / ("game" + std::to_string(n));
    const fs::path other = dir_ / ("other" + std::to_string(n++));
    fs::create_directory(here);
    fs::create_directory(other);
    if (::geteuid() == 0 && c.otherUser) {
      // The player owns the folder and the files in it; root's own test files stay root's.
      ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
      ASSERT_EQ(::chown(here.c_str(), kNobody, kNobody), 0);
    }
    c.make(here, other);
    if (::geteuid() == 0 && c.otherUser && fs::exists(here / "save.dat") &&
        fs::status(here / "save.dat").permissions() != fs::perms(0200)) {
      ASSERT_EQ(::chown((here / "save.dat").c_str(), kNobody, kNobody), 0);
    }

    const Played p = PlayIn(here, c.otherUser);
    EXPECT_TRUE(p.ran) << p.startUp;
    if (!p.ran) continue;
    for (int i = 0; i < kBestTimeEntries; ++i) EXPECT_EQ(p.read[i], c.read[i]) << "entry " << i;
    if (c.startUpSays == nullptr) {
      EXPECT_EQ(p.startUp, "");
    } else {
      EXPECT_EQ(Lines(p.startUp), 1) << p.startUp;
      EXPECT_TRUE(Holds(p.startUp, "/save.dat\"")) << p.startUp;
      EXPECT_TRUE(Holds(p.startUp, c.startUpSays)) << p.startUp;
      EXPECT_TRUE(Holds(p.startUp, kCannotStore)) << p.startUp;
    }
    if (c.clearSays == nullptr) {
      EXPECT_EQ(p.firstClear + p.secondClear, "");
    } else {
      EXPECT_EQ(Lines(p.firstClear), 1) << p.firstClear;
      EXPECT_TRUE(Holds(p.firstClear, "/save.dat\"")) << p.firstClear;
      EXPECT_TRUE(Holds(p.firstClear, c.clearSays)) << p.firstClear;
      EXPECT_EQ(Lines(p.secondClear), c.everyClearSays ? 1 : 0) << p.secondClear;
    }
    // Whatever became of the file, the game shows and keeps the new times.
    EXPECT_EQ(p.shown, "BestTime:10.0");
    EXPECT_EQ(p.kept, 9.0);

    fs::permissions(here, fs::perms::owner_all, fs::perm_options::add);
    std::error_code ignored;
    if (fs::is_regular_file(here / "save.dat", ignored))
      fs::permissions(here / "save.dat", fs::perms::owner_read, fs::perm_options::add, ignored);
    if (c.after) {
      const std::vector<double> table = TableIn(here / "save.dat");
      ASSERT_EQ(table.size(), c.after->size());
      for (int i = 0; i < kBestTimeEntries; ++i) EXPECT_EQ(table[i], (*c.after)[i]) << "entry " << i;
    }
    c.check(here, other);
  }
}

// Stale temporary files from older versions killed during a save are removed
// at start-up, beside the real file; those of a running process and anything
// else stay.
TEST_F(SaveFile, StartUpRemovesTemporaryFilesOfSavesThatDied) {
  const pid_t gone = ::fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);  // a pid no process has now
  const std::string dead = std::to_string(gone);
  const std::string alive = std::to_string(::getppid());
  fs::create_directory(dir_ / "other");
  for (const std::string& name :
       {"save.dat." + dead + ".tmp", "save.dat." + alive + ".tmp", "save.dat." + std::to_string(getpid()) + ".tmp",
        std::string("save.dat.x.tmp"), std::string("save.dat.bak"), std::string("other.dat.") + dead + ".tmp"})
    Write(dir_ / name, {1});
  Write(dir_ / "other" / ("save.dat." + dead + ".tmp"), {1});
  Write(dir_ / "other" / ("times.dat." + dead + ".tmp"), {1});
  fs::create_symlink(dir_ / "other" / "times.dat", dir_ / "save.dat");
  // Records are written the same way, in the records folder beside the link.
  fs::create_directory(dir_ / "records");
  for (const std::string& name : {"stage01.vrp." + dead + ".tmp", "stage20.vrp." + dead + ".tmp",
                                  "last.vrp." + dead + ".tmp", "stage01.vrp." + alive + ".tmp",
                                  "stage21.vrp." + dead + ".tmp", std::string("stage02.vrp")})
    Write(dir_ / "records" / name, {1});

  KeptGame game(dir_ / "save.dat");
  game.Start();
  std::vector<std::string> here = {"other", "other.dat." + dead + ".tmp", "records", "save.dat",
                                   "save.dat." + alive + ".tmp", "save.dat.bak", "save.dat.x.tmp"};
  std::sort(here.begin(), here.end());
  EXPECT_EQ(NamesIn(dir_), here);
  // The link's target is the file saved, so its folder is the one cleaned.
  EXPECT_EQ(NamesIn(dir_ / "other"), std::vector<std::string>{"save.dat." + dead + ".tmp"});
  std::vector<std::string> records = {"stage01.vrp." + alive + ".tmp", "stage02.vrp", "stage21.vrp." + dead + ".tmp"};
  std::sort(records.begin(), records.end());
  EXPECT_EQ(NamesIn(dir_ / "records"), records);
}

// A full disk: the save fails with the reason, the old file stays whole and
// no partial temporary file is left on the small disk.
TEST_F(SaveFile, FullDiskKeepsTheOldFile) {
  const fs::path disk = dir_ / "disk";
  fs::create_directory(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << "); needs root";
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk};
  Write(disk / "save.dat", FileOf(kEarlier));
  {
    // Fill every block left.
    const int fd = ::open((disk / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    const std::vector<char> block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
  }
  const Played p = PlayIn(disk, false);
  ASSERT_TRUE(p.ran) << p.startUp;
  EXPECT_EQ(p.read, kEarlier);
  EXPECT_EQ(p.startUp, "");
  EXPECT_EQ(Lines(p.firstClear), 1) << p.firstClear;
  EXPECT_TRUE(Holds(p.firstClear, std::strerror(ENOSPC))) << p.firstClear;
  EXPECT_EQ(p.shown, "BestTime:10.0");
  EXPECT_EQ(TableIn(disk / "save.dat"), kEarlier);
  EXPECT_EQ(NamesIn(disk), (std::vector<std::string>{"filler", "save.dat"}));
}

}  // namespace

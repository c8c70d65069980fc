// Whole-file replacement: modes, links, failures and kills at any moment, on
// both the unnamed-temporary path and the named one used where the file
// system has no unnamed files.
#include "run/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <string>

#include "tests/run_rules_fixture.h"

namespace {

namespace fs = std::filesystem;

using AtomicFile = InTempDir;

struct WritePath {
  const char* name;
  bool withoutUnnamedTemp;
};
constexpr WritePath kPaths[] = {{"unnamed temporary file", false}, {"named temporary file", true}};

class UsePath {
 public:
  explicit UsePath(const WritePath& p) { SetAtomicWriteWithoutUnnamedTemp(p.withoutUnnamedTemp); }
  ~UsePath() { SetAtomicWriteWithoutUnnamedTemp(false); }
};

bool Save(const char* path, const std::string& text) {
  return WriteFileAtomically(path, text.data(), text.size());
}

std::string Text(const fs::path& file) {
  const auto bytes = FileBytes(file.c_str());
  return {bytes.begin(), bytes.end()};
}

std::vector<std::string> NamesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(AtomicFile, NewFilesFollowTheUmaskAndOldFilesKeepTheirMode) {
  for (const WritePath& path : kPaths) {
    SCOPED_TRACE(path.name);
    UsePath use(path);
    const mode_t oldMask = ::umask(027);
    ASSERT_TRUE(Save("new", "a"));
    ::umask(oldMask);
    EXPECT_EQ(fs::status("new").permissions(), fs::perms(0640));
    for (mode_t mode : {0600, 0644, 0444, 0751}) {
      const std::string text = std::to_string(mode);
      ASSERT_EQ(::chmod("new", mode), 0);
      ASSERT_TRUE(Save("new", text));
      EXPECT_EQ(fs::status("new").permissions(), fs::perms(mode));
      EXPECT_EQ(Text("new"), text);
    }
    fs::remove("new");
  }
}

TEST_F(AtomicFile, LinksAreFollowedAndStay) {
  // save -> ../away/first -> second (relative to away/) -> file missing until the first save
  fs::create_directory("here");
  fs::create_directory("away");
  fs::create_symlink("../away/first", "here/save");
  fs::create_symlink("second", "away/first");
  for (const WritePath& path : kPaths) {
    SCOPED_TRACE(path.name);
    UsePath use(path);
    ASSERT_TRUE(Save("here/save", path.name));
    EXPECT_EQ(Text("away/second"), path.name);
    EXPECT_TRUE(fs::is_symlink("here/save"));
    EXPECT_TRUE(fs::is_symlink("away/first"));
    EXPECT_EQ(NamesIn("here"), std::vector<std::string>{"save"});
    EXPECT_EQ(NamesIn("away"), (std::vector<std::string>{"first", "second"}));
  }

  // A loop of links names no file: one line, nothing written.
  fs::create_symlink("loop-b", "loop-a");
  fs::create_symlink("loop-a", "loop-b");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Save("loop-a", "x"));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("\"loop-a\""), std::string::npos) << err;
  EXPECT_NE(err.find(std::strerror(ELOOP)), std::string::npos) << err;
}

TEST_F(AtomicFile, AFailureBeforeTheRenameKeepsTheOldFileAndLeavesNothing) {
  for (const WritePath& path : kPaths) {
    SCOPED_TRACE(path.name);
    UsePath use(path);
    ASSERT_TRUE(Save("file", "old"));
    SetAtomicWriteFailBeforeRename(true);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Save("file", "new"));
    const std::string err = testing::internal::GetCapturedStderr();
    SetAtomicWriteFailBeforeRename(false);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(Text("file"), "old");
    EXPECT_EQ(NamesIn("."), std::vector<std::string>{"file"});
  }
}

// A process saving in a loop is killed 100 times at random moments, on each
// temporary-file path in turn: the file is always one whole table or the
// other, and after the next start-up's clean-up no temporary file is left.
TEST_F(AtomicFile, KilledAtAnyMomentLeavesTheOldOrTheNewFile) {
  const std::string a(168, 'a');
  const std::string b(168, 'b');
  std::mt19937 random(20261217);
  ASSERT_TRUE(Save("save.dat", a));
  int leftBehind[2] = {0, 0};
  for (int kill = 0; kill < 100; ++kill) {
    const WritePath& path = kPaths[kill % 2];
    SCOPED_TRACE(path.name);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      SetAtomicWriteWithoutUnnamedTemp(path.withoutUnnamedTemp);
      for (long i = 0;; ++i) Save("save.dat", i % 2 == 0 ? b : a);
    }
    const timespec wait{0, static_cast<long>(random() % 2'000'000)};
    ::nanosleep(&wait, nullptr);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string now = Text("save.dat");
    ASSERT_TRUE(now == a || now == b) << "kill " << kill << ": " << now.size() << " bytes";
    leftBehind[kill % 2] += NamesIn(".").size() > 1 ? 1 : 0;
    RemoveStaleTempFiles("save.dat");
    ASSERT_EQ(NamesIn("."), std::vector<std::string>{"save.dat"}) << "kill " << kill;
  }
  for (int i = 0; i < 2; ++i)
    std::printf("%s: %d of 50 kills left a temporary file for the clean-up\n", kPaths[i].name, leftBehind[i]);
}

}  // namespace

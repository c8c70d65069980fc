// Whole-file replacement: modes, links, failures and kills at any moment, on
// both the unnamed-temporary path and the named one used where the file
// system has no unnamed files.
#include "files/files.h"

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

class AtomicFile : public InTempDir {
 protected:
  std::string P(const char* name) const { return (dir_ / name).string(); }
};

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

bool Save(const std::string& path, const std::string& text, std::string* why = nullptr) {
  std::string error;
  const bool ok = WriteFileAtomically(path.c_str(), text.data(), text.size(), error);
  if (why != nullptr) *why = error;
  return ok && error.empty();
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
    ASSERT_TRUE(Save(P("new"), "a"));
    ::umask(oldMask);
    EXPECT_EQ(fs::status(P("new")).permissions(), fs::perms(0640));
    for (mode_t mode : {0600, 0644, 0444, 0751}) {
      const std::string text = std::to_string(mode);
      ASSERT_EQ(::chmod(P("new").c_str(), mode), 0);
      ASSERT_TRUE(Save(P("new"), text));
      EXPECT_EQ(fs::status(P("new")).permissions(), fs::perms(mode));
      EXPECT_EQ(Text(P("new")), text);
    }
    fs::remove(P("new"));
  }
}

TEST_F(AtomicFile, LinksAreFollowedAndStay) {
  // save -> ../away/first -> second (relative to away/) -> file missing until the first save
  fs::create_directory(P("here"));
  fs::create_directory(P("away"));
  fs::create_symlink("../away/first", P("here/save"));
  fs::create_symlink("second", P("away/first"));
  for (const WritePath& path : kPaths) {
    SCOPED_TRACE(path.name);
    UsePath use(path);
    ASSERT_TRUE(Save(P("here/save"), path.name));
    EXPECT_EQ(Text(P("away/second")), path.name);
    EXPECT_TRUE(fs::is_symlink(P("here/save")));
    EXPECT_TRUE(fs::is_symlink(P("away/first")));
    EXPECT_EQ(NamesIn(P("here")), std::vector<std::string>{"save"});
    EXPECT_EQ(NamesIn(P("away")), (std::vector<std::string>{"first", "second"}));
  }

  // A loop of links names no file: the error says so, nothing is written.
  fs::create_symlink("loop-b", P("loop-a"));
  fs::create_symlink("loop-a", P("loop-b"));
  std::string err;
  EXPECT_FALSE(Save(P("loop-a"), "x", &err));
  EXPECT_NE(err.find("/loop-a\""), std::string::npos) << err;
  EXPECT_NE(err.find(std::strerror(ELOOP)), std::string::npos) << err;
}

// In a folder of the game's own a link is replaced by the file; what it
// names is never written.
TEST_F(AtomicFile, ALinkIsReplacedWhenAskedAndItsTargetKept) {
  fs::create_directory(P("records"));
  for (const WritePath& path : kPaths) {
    SCOPED_TRACE(path.name);
    UsePath use(path);
    ASSERT_TRUE(Save(P("victim"), "player's"));
    fs::create_symlink("../victim", P("records/last.vrp"));
    fs::create_symlink("../missing", P("records/stage01.vrp"));
    for (const char* name : {"records/last.vrp", "records/stage01.vrp"}) {
      std::string error;
      ASSERT_TRUE(WriteFileAtomically(P(name).c_str(), "run", 3, error, LinkAtPath::Replace)) << error;
      EXPECT_FALSE(fs::is_symlink(P(name))) << name;
      EXPECT_EQ(Text(P(name)), "run") << name;
    }
    EXPECT_EQ(Text(P("victim")), "player's");
    EXPECT_FALSE(fs::exists(P("missing")));
    EXPECT_EQ(NamesIn(P("records")), (std::vector<std::string>{"last.vrp", "stage01.vrp"}));
    fs::remove_all(P("records"));
    fs::create_directory(P("records"));
  }
}

// Root saving over a player's file, or making one in a player's folder, leaves
// it the player's: the owner and group of the old file, else of the folder.
TEST_F(AtomicFile, RootKeepsThePlayersOwnership) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  constexpr uid_t kPlayer = 4321, kOther = 4322;
  constexpr gid_t kGroup = 4323;
  ASSERT_EQ(::chown(dir_.c_str(), kPlayer, kGroup), 0);
  ASSERT_TRUE(Save(P("save.dat"), "old"));
  ASSERT_EQ(::chown(P("save.dat").c_str(), kOther, kOther), 0);
  const auto owner = [](const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return std::pair(st.st_uid, st.st_gid);
  };
  for (const WritePath& path : kPaths) {
    SCOPED_TRACE(path.name);
    UsePath use(path);
    ASSERT_TRUE(Save(P("save.dat"), path.name));
    EXPECT_EQ(owner(P("save.dat")), std::pair(kOther, gid_t(kOther)));
    ASSERT_TRUE(Save(P(path.name), "new"));
    EXPECT_EQ(owner(P(path.name)), std::pair(kPlayer, kGroup));
  }
  std::string error;
  ASSERT_TRUE(MakePrivateFolders(P("data/velmora/records").c_str(), error)) << error;
  for (const char* folder : {"data", "data/velmora", "data/velmora/records"})
    EXPECT_EQ(owner(P(folder)), std::pair(kPlayer, kGroup)) << folder;
}

TEST_F(AtomicFile, AFailureBeforeTheRenameKeepsTheOldFileAndLeavesNothing) {
  for (const WritePath& path : kPaths) {
    SCOPED_TRACE(path.name);
    UsePath use(path);
    ASSERT_TRUE(Save(P("file"), "old"));
    SetAtomicWriteFailBeforeRename(true);
    std::string err;
    EXPECT_FALSE(Save(P("file"), "new", &err));
    SetAtomicWriteFailBeforeRename(false);
    EXPECT_NE(err.find("/file\" (rename)"), std::string::npos) << err;
    EXPECT_EQ(Text(P("file")), "old");
    EXPECT_EQ(NamesIn(dir_), std::vector<std::string>{"file"});
  }
}

// A process saving in a loop is killed 100 times at random moments, on each
// temporary-file path in turn: the file is always one whole table or the
// other, and after the next start-up's clean-up no temporary file is left.
TEST_F(AtomicFile, KilledAtAnyMomentLeavesTheOldOrTheNewFile) {
  const std::string a(168, 'a');
  const std::string b(168, 'b');
  std::mt19937 random(20261217);
  ASSERT_TRUE(Save(P("save.dat"), a));
  int leftBehind[2] = {0, 0};
  for (int kill = 0; kill < 100; ++kill) {
    const WritePath& path = kPaths[kill % 2];
    SCOPED_TRACE(path.name);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      SetAtomicWriteWithoutUnnamedTemp(path.withoutUnnamedTemp);
      for (long i = 0;; ++i) Save(P("save.dat"), i % 2 == 0 ? b : a);
    }
    const timespec wait{0, static_cast<long>(random() % 2'000'000)};
    ::nanosleep(&wait, nullptr);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string now = Text(P("save.dat"));
    ASSERT_TRUE(now == a || now == b) << "kill " << kill << ": " << now.size() << " bytes";
    leftBehind[kill % 2] += NamesIn(dir_).size() > 1 ? 1 : 0;
    RemoveStaleTempFiles(P("save.dat").c_str());
    ASSERT_EQ(NamesIn(dir_), std::vector<std::string>{"save.dat"}) << "kill " << kill;
  }
  for (int i = 0; i < 2; ++i)
    std::printf("%s: %d of 50 kills left a temporary file for the clean-up\n", kPaths[i].name, leftBehind[i]);
}

}  // namespace

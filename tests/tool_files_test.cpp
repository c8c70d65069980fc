// The files the replay tools read and write: only regular files are read,
// without waiting on a FIFO, and an output never replaces nor writes through
// anything but a regular file of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>

#include "tools/replay/replay_file.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh directory made by mkdtemp and removed whole in TearDown, so planted
// FIFOs, links and files never outlive the test.
class ToolFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velmora-tool-files-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so after this call pattern holds the created path.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string dir_;
};

TEST_F(ToolFiles, ReplayReadersRefuseWhatIsNoRegularFileWithoutWaiting) {
  ASSERT_EQ(mkfifo(Path("pipe.vrp").c_str(), 0600), 0);
  fs::create_directory(Path("folder.vrp"));
  for (const std::string& path : {Path("pipe.vrp"), Path("folder.vrp"), std::string("/dev/zero")}) {
    std::string error;
    vrp::Replay replay;
    // The load runs on its own thread, so a reader that blocks opening a FIFO cannot hang the
    // test; it gets ten seconds.
    auto load = std::async(std::launch::async, [&] { return vrp::LoadReplayFile(path, replay, error); });
    if (load.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      // Opening the FIFO for writing without blocking lets a reader stuck in open return, and the
      // immediate close gives it end of file.
      close(open(path.c_str(), O_WRONLY | O_NONBLOCK));  // a writer that comes and goes ends the wait
      load.wait();
      ADD_FAILURE() << path << ": still waiting after 10 s";
      continue;
    }
    EXPECT_FALSE(load.get()) << path;
    EXPECT_EQ(error, "not a regular file") << path;
  }
  std::string error;
  vrp::Replay replay;
  // A missing file fails at open, and the message carries the system's error text.
  EXPECT_FALSE(vrp::LoadReplayFile(Path("missing.vrp"), replay, error));
  EXPECT_EQ(error, "cannot open: No such file or directory");
}

TEST_F(ToolFiles, OutputReplacesOnlyARegularFileAndNeverWritesThroughALink) {
  std::ofstream(Path("victim")) << "someone else's";
  ASSERT_EQ(mkfifo(Path("pipe.vrp").c_str(), 0600), 0);
  fs::create_directory(Path("folder.vrp"));
  fs::create_symlink(Path("victim"), Path("link.vrp"));
  fs::create_symlink(Path("nowhere"), Path("dangling.vrp"));
  struct Case {
    const char* name;
    const char* reason;
  };
  // A FIFO or a directory is refused as not a regular file. A link is refused as a link whether or
  // not its target exists.
  const Case refused[] = {{"pipe.vrp", "not a regular file"},
                          {"folder.vrp", "not a regular file"},
                          {"link.vrp", "a symbolic link"},
                          {"dangling.vrp", "a symbolic link"}};
  for (const Case& c : refused) {
    std::string error;
    EXPECT_FALSE(vrp::SaveTextFile(Path(c.name), "text\n", error)) << c.name;
    EXPECT_EQ(error, "cannot write " + Path(c.name) + ": " + c.reason + "; left as it is") << c.name;
  }
  // After the refusals, the link's target keeps its text, the dangling link's target is never
  // created, and the link and the FIFO are still what they were.
  EXPECT_EQ(Read(Path("victim")), "someone else's");
  EXPECT_FALSE(fs::exists(Path("nowhere")));
  EXPECT_EQ(fs::symlink_status(Path("link.vrp")).type(), fs::file_type::symlink);
  EXPECT_EQ(fs::status(Path("pipe.vrp")).type(), fs::file_type::fifo);

  // Links planted where a predictable temporary file would go catch nothing.
  for (const std::string& temp : {Path("out.vrp.tmp"), Path("out.vrp." + std::to_string(getpid()) + ".tmp")})
    fs::create_symlink(Path("victim"), temp);
  std::string error;
  ASSERT_TRUE(vrp::SaveTextFile(Path("out.vrp"), "first\n", error)) << error;
  EXPECT_EQ(Read(Path("out.vrp")), "first\n");
  EXPECT_EQ(Read(Path("victim")), "someone else's");
  // A file of the user's own is replaced whole and keeps its mode.
  ASSERT_EQ(chmod(Path("out.vrp").c_str(), 0640), 0);
  ASSERT_TRUE(vrp::SaveTextFile(Path("out.vrp"), "second\n", error)) << error;
  EXPECT_EQ(Read(Path("out.vrp")), "second\n");
  EXPECT_EQ(fs::status(Path("out.vrp")).permissions(), fs::perms(0640));
  EXPECT_EQ(fs::symlink_status(Path("out.vrp")).type(), fs::file_type::regular);
}

}  // namespace

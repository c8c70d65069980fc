#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "files/best_time_file.h"
#include "files/files.h"
#include "tests/best_times_fixture.h"
#include "tests/root_override.h"

namespace {

class BestTimes : public InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    save_ = (dir_ / kBestTimeFile).string();
  }
  bool TempFilesLeft() const {
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      if (entry.path().filename() != kBestTimeFile) return true;
    return false;
  }
  // The file as a game started now reads it.
  GameState ReadBack() const {
    GameState s;
    GameFiles(save_).ReadBestTimes(s);
    return s;
  }
  std::string save_;
};

TEST_F(BestTimes, FirstSpeedRunClearWritesTheWholeTableLittleEndian) {
  KeptGame game(save_);
  auto s = game.Start();
  ClearStage(*s, 3, kSpeedRun, 1234);
  EXPECT_EQ(s->saved.BestTime[3], 1234 / 60.0);
  const auto bytes = FileBytes(save_.c_str());
  ASSERT_EQ(bytes.size(), 168u);
  const unsigned char entry3[] = {0x11, 0x11, 0x11, 0x11, 0x11, 0x91, 0x34, 0x40};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char expected = i >= 24 && i < 32 ? entry3[i - 24] : 0;
    EXPECT_EQ(bytes[i], expected) << "byte " << i;
  }
  EXPECT_FALSE(TempFilesLeft());

  // Read back bit for bit by the next start of the game.
  auto again = game.Start();
  EXPECT_EQ(again->saved.BestTime[3], 1234 / 60.0);
}

TEST_F(BestTimes, LaterClearsRewriteTheFileOnlyWhenStrictlyFaster) {
  KeptGame game(save_);
  auto s = game.Start();
  ClearStage(*s, 3, kSpeedRun, 1234);
  // A marker the game does not know: it survives exactly as long as the file is not rewritten.
  const auto marked = FileOf(Table({{3, 1234 / 60.0}, {5, 7.5}}));
  WriteFileBytes(save_.c_str(), marked);

  ClearStage(*s, 3, kSpeedRun, 1300);
  EXPECT_EQ(s->saved.BestTime[3], 1234 / 60.0);
  EXPECT_EQ(FileBytes(save_.c_str()), marked);

  ClearStage(*s, 3, kSpeedRun, 1234);
  EXPECT_EQ(FileBytes(save_.c_str()), marked);

  // A faster clear rewrites the file, keeping what it holds that the game did
  // not know (another copy's time), and the game takes that in.
  ClearStage(*s, 3, kSpeedRun, 1200);
  EXPECT_EQ(s->saved.BestTime[3], 20.0);
  EXPECT_EQ(s->saved.BestTime[5], 7.5);
  EXPECT_EQ(FileBytes(save_.c_str()), FileOf(Table({{3, 20.0}, {5, 7.5}})));
}

TEST_F(BestTimes, PracticeClearsOnlyImproveAnExistingTime) {
  KeptGame game(save_);
  auto s = game.Start();
  ClearStage(*s, 4, kPractice, 600);
  EXPECT_EQ(s->saved.BestTime[4], 0.0);
  EXPECT_FALSE(std::filesystem::exists(save_));

  WriteFileBytes(save_.c_str(), FileOf(Table({{4, 30.0}})));
  s = game.Start();
  ClearStage(*s, 4, kPractice, 2400);
  EXPECT_EQ(s->saved.BestTime[4], 30.0);
  ClearStage(*s, 4, kPractice, 1200);
  EXPECT_EQ(s->saved.BestTime[4], 20.0);
  EXPECT_EQ(FileBytes(save_.c_str()), FileOf(Table({{4, 20.0}})));
}

TEST_F(BestTimes, ShortAndLongFilesKeepEveryWholeEntry) {
  {  // 20 bytes: entries 0 and 1, half of entry 2
    auto bytes = FileOf({0.5, 2.5, 3.5});
    bytes.resize(20);
    WriteFileBytes(save_.c_str(), bytes);
    GameState s;
    for (double& t : s.saved.BestTime) t = 99.0;
    GameFiles(save_).ReadBestTimes(s);
    EXPECT_EQ(s.saved.BestTime[0], 0.5);
    EXPECT_EQ(s.saved.BestTime[1], 2.5);
    for (int i = 2; i < 21; ++i) EXPECT_EQ(s.saved.BestTime[i], 0.0) << i;
  }
  {  // longer: the extra bytes are ignored, and gone after the next write
    std::vector<double> table(21);
    for (int i = 0; i < 21; ++i) table[i] = 10.0 + i;
    WriteFileBytes(save_.c_str(), FileOf(table, 40));
    GameState s = ReadBack();
    for (int i = 0; i < 21; ++i) EXPECT_EQ(s.saved.BestTime[i], 10.0 + i) << i;
    s.saved.BestTime[6] = 1.0;
    std::string error;
    ASSERT_TRUE(WriteBestTimeFile(save_.c_str(), s.saved.BestTime, error)) << error;
    table[6] = 1.0;
    EXPECT_EQ(FileBytes(save_.c_str()), FileOf(table));
  }
  {  // no file at all
    std::filesystem::remove(save_);
    GameState s;
    s.saved.BestTime[2] = 4.0;
    GameFiles(save_).ReadBestTimes(s);
    for (double t : s.saved.BestTime) EXPECT_EQ(t, 0.0);
  }
}

TEST_F(BestTimes, ValuesThatAreNoNumberCountAsNoTime) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> table(21, nan);
  table[2] = inf;
  table[4] = -inf;
  table[7] = 15.0;
  WriteFileBytes(save_.c_str(), FileOf(table));

  KeptGame game(save_);
  auto s = game.Start();
  for (int i = 0; i < 21; ++i) EXPECT_EQ(s->saved.BestTime[i], i == 7 ? 15.0 : 0.0) << i;

  // Shown as no time, never beaten by a practice clear, replaced by a speed-run one.
  EnterStage(*s, 2, kSpeedRun);
  Pass(*s);
  RecordedPass(*s);
  const auto texts = TextsDrawn();
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[1].text, "BestTime:-.-");
  Pass(*s, {Key::F2});

  ClearStage(*s, 3, kPractice, 600);
  EXPECT_EQ(s->saved.BestTime[3], 0.0);
  ClearStage(*s, 2, kSpeedRun, 600);
  EXPECT_EQ(s->saved.BestTime[2], 10.0);
  std::vector<double> expected(21, 0.0);
  expected[2] = 10.0;
  expected[7] = 15.0;
  EXPECT_EQ(FileBytes(save_.c_str()), FileOf(expected));
}

// The game goes on after a failed save: the clear stands, the time is kept
// and shown, one line names the file and the reason.
void ExpectClearSurvivesFailedSave(GameState& game, const std::string& save, const std::string& reason) {
  GameState* s = &game;
  EnterStage(*s, 3, kSpeedRun);
  Pass(*s);
  s->stage.map[10][5] = Goal;
  Place(*s, 10, 5, 0, 0);
  s->run.timerStarted = 1;
  s->run.frameCount = 1199;
  testing::internal::CaptureStderr();
  Pass(*s);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(s->run.isCleared, 1);
  EXPECT_EQ(s->saved.BestTime[3], 20.0);
  EXPECT_NE(err.find("\"" + save + "\""), std::string::npos) << err;
  EXPECT_NE(err.find(reason), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  RecordedPass(*s);
  const auto texts = TextsDrawn();
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[1].text, "BestTime:20.0");
}

TEST_F(BestTimes, AFolderPutInPlaceAfterStartUpFailsTheSaveWithoutEndingTheGame) {
  KeptGame game(save_);
  auto s = game.Start();
  std::filesystem::create_directory(save_);
  // The save reads the file again first, to keep what other copies stored.
  ExpectClearSurvivesFailedSave(*s, save_, "not a regular file");
  Pass(*s, {Key::F2});
  EXPECT_TRUE(std::filesystem::is_directory(save_));
  EXPECT_FALSE(TempFilesLeft());

  // Once the way is clear, the next stored time is written.
  std::filesystem::remove(save_);
  ClearStage(*s, 3, kSpeedRun, 600);
  EXPECT_EQ(FileBytes(save_.c_str()), FileOf(Table({{3, 10.0}})));
}

TEST_F(BestTimes, SaveIntoAReadOnlyDirectoryKeepsTheOldFile) {
  const auto old = FileOf(Table({{3, 25.0}, {9, 1.5}}));
  WriteFileBytes(save_.c_str(), old);
  ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
  {
    WithoutRootOverride asPlayer;
    KeptGame game(save_);
    ExpectClearSurvivesFailedSave(*game.Start(), save_, std::strerror(EACCES));
  }
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  EXPECT_EQ(FileBytes(save_.c_str()), old);
  EXPECT_FALSE(TempFilesLeft());
}

// A first save where the data folder cannot be made (XDG_DATA_HOME read-only):
// the line gives the folder's own reason, not what the write found missing after it.
TEST_F(BestTimes, SaveWhoseFolderCannotBeMadeSaysWhy) {
  const std::filesystem::path data = dir_ / "data";
  std::filesystem::create_directory(data);
  ASSERT_EQ(chmod(data.c_str(), 0555), 0);
  const std::string save = (data / "velmora" / kBestTimeFile).string();
  {
    WithoutRootOverride asPlayer;
    KeptGame game(save);
    ExpectClearSurvivesFailedSave(*game.Start(), save, std::strerror(EACCES));
  }
  ASSERT_EQ(chmod(data.c_str(), 0755), 0);
  EXPECT_TRUE(std::filesystem::is_empty(data));
}

TEST_F(BestTimes, SaveInterruptedBeforeTheRenameKeepsTheOldFile) {
  const auto old = FileOf(Table({{3, 25.0}, {9, 1.5}}));
  WriteFileBytes(save_.c_str(), old);
  SetAtomicWriteFailBeforeRename(true);
  KeptGame game(save_);
  ExpectClearSurvivesFailedSave(*game.Start(), save_, std::strerror(EIO));
  SetAtomicWriteFailBeforeRename(false);
  EXPECT_EQ(FileBytes(save_.c_str()), old);
  EXPECT_FALSE(TempFilesLeft());
}

// The one decoder: whole entries, little-endian, short and long files, values that are no number.
TEST(BestTimeFormat, DecodesWholeEntriesAndEncodesByteForByte) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto bytes = FileOf({0.5, -2.5, nan, 1234 / 60.0}, 3);
  double times[kBestTimeEntries];
  DecodeBestTimes(bytes.data(), 20, times);
  EXPECT_EQ(times[0], 0.5);
  EXPECT_EQ(times[1], -2.5) << "a finite value is taken as it is";
  for (int i = 2; i < kBestTimeEntries; ++i) EXPECT_EQ(times[i], 0.0) << i;
  DecodeBestTimes(bytes.data(), bytes.size(), times);
  EXPECT_EQ(times[2], 0.0) << "not a number";
  EXPECT_EQ(times[3], 1234 / 60.0);

  unsigned char out[kBestTimeFileBytes];
  EncodeBestTimes(times, out);
  std::vector<double> table(times, times + kBestTimeEntries);
  EXPECT_EQ(std::vector<unsigned char>(out, out + sizeof out), FileOf(table));
}

}  // namespace

// Where pictures are read and best times kept: a table of folder layouts and
// environment values, each tried on real temporary folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <unistd.h>

#include "app/locations.h"
#include "app/startup.h"
#include "tests/fake_platform.h"
#include "tests/best_times_fixture.h"

namespace {

namespace fs = std::filesystem;

// Each case makes some folders under a temporary root and runs the choice
// with the executable, the environment and the install layout given, all
// relative to the root. Layout of the build: prefix/bin/velmora with its data
// in prefix/share/velmora, unless the case says otherwise.
struct Layout {
  const char* name;
  std::vector<const char*> pictureFolders;  // folders holding a 画像 folder
  const char* executable;
  const char* dataDirEnv;   // VELMORA_DATA_DIR: "" unset
  const char* xdgDataDirs;  // XDG_DATA_DIRS, entries relative to the root ("" = empty list under the root)
  const char* xdg;          // XDG_DATA_HOME: "" unset, "ABS" the root's xdg/, else taken as it stands
  bool home;                // HOME is the root's home/
  const char* builtDataDir; // the configured data folder
  const char* dataFromProgram;
  // Expected, relative to the root ("" = empty path).
  const char* pictures;
  const char* save;
  int looked;  // places tried, up to and including the one found
};

const char* const kBin = "prefix/bin/velmora";
const char* const kData = "prefix/share/velmora";
const char* const kRel = "../share/velmora";

const Layout kLayouts[] = {
    {"source tree: the working directory first, even with the others there",
     {"work", "data", kData, "dirs/velmora"}, kBin, "data", "dirs", "ABS", true, kData, kRel,
     "work/画像", "work/save.dat", 1},
    {"a file named 画像 is no picture folder", {"data"}, kBin, "data", "dirs", "ABS", true, kData, kRel,
     "data/画像", "xdg/velmora/save.dat", 2},
    {"VELMORA_DATA_DIR before the installed copy", {"data", kData}, kBin, "data", "dirs", "ABS", true, kData,
     kRel, "data/画像", "xdg/velmora/save.dat", 2},
    {"VELMORA_DATA_DIR without pictures falls through", {kData}, kBin, "data", "dirs", "ABS", true, kData,
     kRel, "prefix/share/velmora/画像", "xdg/velmora/save.dat", 3},
    {"installed: the copy next to the executable", {kData}, kBin, "", "dirs", "", true, kData, kRel,
     "prefix/share/velmora/画像", "home/.local/share/velmora/save.dat", 2},
    {"games layout: programs in games/, data in share/games/velmora", {"usr/share/games/velmora"},
     "usr/games/velmora", "", "dirs", "ABS", true, "usr/share/games/velmora", "../share/games/velmora",
     "usr/share/games/velmora/画像", "xdg/velmora/save.dat", 2},
    {"moved tree: found from the program, not from the configured folder", {"moved/share/velmora"},
     "moved/bin/velmora", "", "dirs", "ABS", true, kData, kRel, "moved/share/velmora/画像",
     "xdg/velmora/save.dat", 2},
    {"program elsewhere: the configured data folder", {kData}, "elsewhere/velmora", "", "dirs", "ABS", true,
     kData, kRel, "prefix/share/velmora/画像", "xdg/velmora/save.dat", 3},
    {"XDG_DATA_DIRS, each folder in turn, relative entries skipped", {"dirs2/velmora"}, kBin, "",
     "dirs1:relative:dirs2", "ABS", true, kData, kRel, "dirs2/velmora/画像", "xdg/velmora/save.dat", 4},
    {"nothing found: every place is named", {}, kBin, "data", "dirs", "ABS", true, kData, kRel, "",
     "xdg/velmora/save.dat", 4},
    {"relative XDG_DATA_HOME is ignored", {kData}, kBin, "", "dirs", "relative/xdg", true, kData, kRel,
     "prefix/share/velmora/画像", "home/.local/share/velmora/save.dat", 2},
    {"no XDG_DATA_HOME and no home: nowhere to save", {kData}, kBin, "", "dirs", "", false, kData, kRel,
     "prefix/share/velmora/画像", "", 2},
};

void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }

class Locations : public ::testing::TestWithParam<Layout> {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "velmora-places-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  fs::path Expected(const char* relative) const { return *relative ? root_ / relative : fs::path(); }
  // Entries of a colon-separated list made absolute under the root, except "relative".
  std::string UnderRoot(const std::string& list) const {
    std::string out;
    std::size_t from = 0;
    while (from <= list.size()) {
      const std::size_t colon = std::min(list.find(':', from), list.size());
      const std::string entry = list.substr(from, colon - from);
      if (!out.empty()) out += ':';
      out += entry == "relative" ? entry : (root_ / entry).string();
      from = colon + 1;
    }
    return out;
  }
  fs::path root_;
};

TEST_P(Locations, PicturesAndSaveFile) {
  const Layout& c = GetParam();
  fs::create_directories(root_ / "work");
  fs::create_directories((root_ / c.executable).parent_path());
  for (const char* folder : c.pictureFolders) fs::create_directories(root_ / folder / kPictureFolder);
  if (c.pictureFolders.empty() || std::string(c.pictureFolders.front()) != "work")
    std::ofstream(root_ / "work" / kPictureFolder) << "not a folder";

  LocationEnvironment env;
  if (*c.dataDirEnv) env.dataDir = (root_ / c.dataDirEnv).string();
  if (std::string(c.xdg) == "ABS") env.xdgDataHome = (root_ / "xdg").string();
  else env.xdgDataHome = c.xdg;
  if (c.home) env.home = (root_ / "home").string();
  env.xdgDataDirs = UnderRoot(c.xdgDataDirs);
  const InstallLayout layout{root_ / c.builtDataDir, c.dataFromProgram};

  const GameLocations got = FindGameLocations(root_ / "work", env, root_ / c.executable, layout);
  EXPECT_EQ(got.pictureDir, Expected(c.pictures));
  EXPECT_EQ(got.saveFile, Expected(c.save));
  EXPECT_EQ(got.portable, std::string(c.pictures) == "work/画像");
  ASSERT_EQ(got.looked.size(), static_cast<std::size_t>(c.looked));
  // Always tried in the same order, the working directory first.
  EXPECT_EQ(got.looked.front(), root_ / "work" / kPictureFolder);
  if (*c.pictures) {
    EXPECT_EQ(got.looked.back(), Expected(c.pictures));
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, Locations, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(Locations, ABuildFolderFindsItsSourceTreesAssets) {
  // A build folder's CMakeCache.txt names the source tree; tools sit below its top.
  const fs::path source = root_ / "checkout";
  fs::create_directories(source / "assets" / kPictureFolder);
  fs::create_directories(root_ / "build" / "tools" / "replay");
  std::ofstream(root_ / "build" / "CMakeCache.txt")
      << "# comment\nCMAKE_BUILD_TYPE:STRING=Debug\nCMAKE_HOME_DIRECTORY:INTERNAL=" << source.string() << "\n";
  const LocationEnvironment env{"", "", "", (root_ / "none").string(), ""};
  const InstallLayout layout{root_ / "none", "../share/velmora"};
  for (const char* program : {"build/velmora", "build/tools/replay/velmora-replay-watch"}) {
    const GameLocations got = FindGameLocations(source, env, root_ / program, layout);
    EXPECT_EQ(got.pictureDir, source / "assets" / kPictureFolder) << program;
    EXPECT_FALSE(got.portable) << program;
  }
  // Elsewhere, no source tree.
  EXPECT_EQ(SourceTreeOfBuild(root_ / "checkout" / "velmora"), fs::path());
}

TEST_F(Locations, DuplicatePlacesAreTriedOnce) {
  // Installed where it was configured for: the program-relative and the
  // configured folder are the same place, and so is an XDG_DATA_DIRS entry.
  const LocationEnvironment env{"", "", "", (root_ / "prefix" / "share").string(), ""};
  const GameLocations got =
      FindGameLocations(root_ / "work", env, root_ / kBin, {root_ / kData, kRel});
  EXPECT_EQ(got.looked, (std::vector<fs::path>{root_ / "work" / kPictureFolder, root_ / kData / kPictureFolder}));
}

// The working directory's save.dat is written only when it is the player's:
// their regular file, or missing in a folder of theirs no one else can write
// to. Otherwise (a link, another user's file or folder) the best times go to
// the player's data folder, and one line says why.
TEST_F(Locations, TheWorkingDirectorysSaveIsUsedOnlyWhenItIsThePlayers) {
  const fs::path work = root_ / "work";
  const fs::path here = work / "save.dat";
  const fs::path elsewhere = root_ / "xdg" / "velmora" / "save.dat";
  const LocationEnvironment env{"", (root_ / "xdg").string(), "", (root_ / "none").string(), ""};
  struct Case {
    const char* name;
    std::function<void()> make;
    fs::path save;
    const char* note;  // "" for none
  };
  const Case cases[] = {
      {"missing, in the player's folder", [] {}, here, ""},
      {"the player's file", [&] { std::ofstream(here) << "x"; }, here, ""},
      {"a link", [&] { fs::create_symlink(root_ / "elsewhere.dat", here); }, elsewhere,
       "is a symbolic link, which the game does not follow to write"},
      {"missing, in a folder others can write to", [&] { fs::permissions(work, fs::perms(0777)); }, elsewhere,
       "is missing and other users can write to the folder"},
      {"another user's file",
       [&] {
         std::ofstream(here) << "x";
         const int ignored = ::chown(here.c_str(), 65534, 65534);  // only root can: the case is tried as root
         (void)ignored;
       },
       elsewhere, "belongs to another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(work);
    fs::create_directories(work / kPictureFolder);
    fs::permissions(work, fs::perms(0755));
    c.make();
    if (std::string(c.name) == "another user's file" && ::geteuid() != 0) continue;
    const GameLocations got = FindGameLocations(work, env, root_ / "bin" / "velmora", {root_ / "none", ""});
    EXPECT_TRUE(got.portable);
    EXPECT_EQ(got.saveFile, c.save);
    if (*c.note == '\0') {
      EXPECT_EQ(got.saveNote, "");
    } else {
      EXPECT_EQ(got.saveNote, "\"" + here.string() + "\" " + c.note + "; best times are kept in \"" +
                                  elsewhere.string() + "\"");
    }
  }
}

TEST(DescribePlaces, NamesEveryPlaceQuoted) {
  EXPECT_EQ(DescribePlaces({"/a/画像"}), "\"/a/画像\"");
  EXPECT_EQ(DescribePlaces({"/a", "/b", "/c"}), "\"/a\", \"/b\" or \"/c\"");
}

// The save file away from the working directory: its folders are made on the
// first save, private to the player, and nothing else is made.
using SaveElsewhere = InTempDir;

TEST_F(SaveElsewhere, FirstSaveMakesPrivateFoldersAndTheFileOnly) {
  const fs::path save = dir_ / "data-home" / "velmora" / "save.dat";
  KeptGame game(save);
  auto s = game.Start();  // reading a file not yet there makes nothing
  EXPECT_FALSE(fs::exists(dir_ / "data-home"));
  ClearStage(*s, 3, kSpeedRun, 1230);

  for (const fs::path& folder : {dir_ / "data-home", dir_ / "data-home" / "velmora"}) {
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0) << folder;
    EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
  }
  EXPECT_EQ(fs::file_size(save), kBestTimeFileBytes);
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(dir_), {}), std::vector<fs::path>{dir_ / "data-home"});
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(save.parent_path()), {}),
            std::vector<fs::path>{save});  // no temporary file left beside it

  auto again = game.Start();
  EXPECT_EQ(again->saved.BestTime[3], 20.5);
}

TEST_F(SaveElsewhere, AnExistingFolderKeepsItsMode) {
  fs::create_directories(dir_ / "shared");
  ASSERT_EQ(chmod((dir_ / "shared").c_str(), 0755), 0);
  KeptGame game(dir_ / "shared" / "velmora" / "save.dat");
  auto s = game.Start();
  ClearStage(*s, 3, kSpeedRun, 1230);
  EXPECT_TRUE(fs::exists(dir_ / "shared" / "velmora" / "save.dat"));
  struct stat info {};
  ASSERT_EQ(stat((dir_ / "shared").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
}

}  // namespace

namespace {

// A picture folder found without some of its pictures: one line for each
// missing one, none for those that are there (a broken one the platform names).
TEST(PictureFolder, EachMissingPictureIsSaidInOneLine) {
  std::string pattern = (fs::temp_directory_path() / "velmora-pictures-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = fs::path(pattern) / kPictureFolder;
  fs::create_directory(dir);
  std::ofstream(dir / "Title.png") << "not a picture";
  fake::Reset();
  fake::SetLoadFails(true);
  testing::internal::CaptureStderr();
  Look look;
  LoadLook(look, dir, "");
  const std::string said = testing::internal::GetCapturedStderr();
  fake::Reset();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 10) << said;
  EXPECT_EQ(said.find("Title.png"), std::string::npos) << said;
  for (const char* name : {"カーソル.png", "キャラチップ.png", "リトライ回数表示UI.png"})
    EXPECT_NE(said.find("velmora: the picture \"" + (dir / name).string() + "\" is missing"), std::string::npos)
        << said;
  fs::remove_all(pattern);
}

}  // namespace

// Where pictures are read and best times kept: a table of folder layouts and
// environment values, each tried on real temporary folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "app/locations.h"
#include "tests/best_times_fixture.h"

namespace {

namespace fs = std::filesystem;

// The temporary root holds: work/ (the working directory), data/ (for
// VELMORA_DATA_DIR), prefix/bin/velmora with prefix/share/velmora/画像, and home/.
struct Layout {
  const char* name;
  bool workPictures;     // work/画像 exists
  bool workPicturesFile; // work/画像 is a file, not a folder
  bool dataPictures;     // data/画像 exists
  const char* dataDir;   // VELMORA_DATA_DIR relative to the root, or "" for unset
  bool installed;        // prefix/share/velmora/画像 exists
  const char* xdg;       // XDG_DATA_HOME: "" unset, "ABS" the root's xdg/, else taken as it stands
  bool home;             // HOME is the root's home/
  // Expected, relative to the root ("" = empty path).
  const char* pictures;
  const char* save;
  int looked;
};

const Layout kLayouts[] = {
    {"working directory first, even with the others there", true, false, true, "data", true, "ABS", true,
     "work/画像", "work/save.dat", 1},
    {"a file named 画像 is no picture folder", false, true, true, "data", true, "ABS", true,
     "data/画像", "xdg/velmora/save.dat", 2},
    {"VELMORA_DATA_DIR before the installed copy", false, false, true, "data", true, "ABS", true,
     "data/画像", "xdg/velmora/save.dat", 2},
    {"VELMORA_DATA_DIR without pictures falls through", false, false, false, "data", true, "ABS", true,
     "prefix/share/velmora/画像", "xdg/velmora/save.dat", 3},
    {"installed copy next to the executable", false, false, false, "", true, "", true,
     "prefix/share/velmora/画像", "home/.local/share/velmora/save.dat", 2},
    {"nothing found: every place is named", false, false, false, "data", false, "ABS", true,
     "", "xdg/velmora/save.dat", 3},
    {"relative XDG_DATA_HOME is ignored", false, false, false, "", true, "relative/xdg", true,
     "prefix/share/velmora/画像", "home/.local/share/velmora/save.dat", 2},
    {"no XDG_DATA_HOME and no home: nowhere to save", false, false, false, "", true, "", false,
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
  fs::path root_;
};

TEST_P(Locations, PicturesAndSaveFile) {
  const Layout& c = GetParam();
  fs::create_directories(root_ / "work");
  fs::create_directories(root_ / "prefix" / "bin");
  if (c.workPictures) fs::create_directories(root_ / "work" / kPictureFolder);
  if (c.workPicturesFile) std::ofstream(root_ / "work" / kPictureFolder) << "not a folder";
  if (c.dataPictures) fs::create_directories(root_ / "data" / kPictureFolder);
  if (c.installed) fs::create_directories(root_ / "prefix" / "share" / "velmora" / kPictureFolder);

  LocationEnvironment env;
  if (*c.dataDir) env.dataDir = (root_ / c.dataDir).string();
  if (std::string(c.xdg) == "ABS") env.xdgDataHome = (root_ / "xdg").string();
  else env.xdgDataHome = c.xdg;
  if (c.home) env.home = (root_ / "home").string();

  const GameLocations got = FindGameLocations(root_ / "work", env, root_ / "prefix" / "bin" / "velmora");
  EXPECT_EQ(got.pictureDir, Expected(c.pictures));
  EXPECT_EQ(got.saveFile, Expected(c.save));
  EXPECT_EQ(got.portable, c.workPictures);
  // Always tried in the same order, up to the first found.
  std::vector<fs::path> order{root_ / "work" / kPictureFolder};
  if (*c.dataDir) order.push_back(root_ / "data" / kPictureFolder);
  order.push_back(root_ / "prefix" / "share" / "velmora" / kPictureFolder);
  order.resize(c.looked);
  EXPECT_EQ(got.looked, order);
}

INSTANTIATE_TEST_SUITE_P(Layouts, Locations, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(Locations, AMovedInstallIsFoundFromTheExecutable) {
  // The tree is found through the executable's own folder, not a path fixed at build time.
  const fs::path moved = root_ / "elsewhere" / "opt";
  fs::create_directories(moved / "bin");
  fs::create_directories(moved / "share" / "velmora" / kPictureFolder);
  const GameLocations got = FindGameLocations(root_, {}, moved / "bin" / "velmora");
  EXPECT_EQ(got.pictureDir, moved / "share" / "velmora" / kPictureFolder);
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
  EXPECT_EQ(again->BestTime[3], 20.5);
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

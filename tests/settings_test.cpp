// The player's settings file: read (missing, valid, bad lines), the keys
// given to the platform, and the values the game writes back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "app/ghost_race.h"
#include "app/settings.h"
#include "tests/fake_platform.h"
#include "tests/run_rules_fixture.h"

namespace {

namespace fs = std::filesystem;

// What a parse reports on stderr, captured.
struct Parsed {
  Settings settings;
  std::string errors;
};

Parsed Parse(const std::string& text) {
  std::FILE* errors = std::tmpfile();
  Parsed out{ParseSettings(text, "settings.conf", errors), ""};
  std::rewind(errors);
  for (int c; (c = std::fgetc(errors)) != EOF;) out.errors += static_cast<char>(c);
  std::fclose(errors);
  return out;
}

int ActionIndex(const char* name) {
  for (int i = 0; i < kKeyActions; ++i)
    if (std::string(kKeyActionTable[i].name) == name) return i;
  return -1;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST(Settings, AValidFileIsRead) {
  const Parsed p = Parse(
      "# a comment\n"
      "\n"
      "  fullscreen = yes  \n"
      "window-size=1280x960\n"
      "scale = whole\n"
      "jump = J, k ,L\n"
      "give-up = Keypad 8\n");
  EXPECT_EQ(p.errors, "");
  EXPECT_EQ(p.settings.firstBadLine, 0);
  EXPECT_TRUE(p.settings.fullScreen);
  EXPECT_EQ(p.settings.width, 1280);
  EXPECT_EQ(p.settings.height, 960);
  EXPECT_FALSE(p.settings.fitPicture);
  const int jump = ActionIndex("jump");
  EXPECT_TRUE(p.settings.keysSet[jump]);
  EXPECT_EQ(p.settings.keys[jump], (std::vector<int>{fake::KeyId("J"), fake::KeyId("K"), fake::KeyId("L")}));
  EXPECT_EQ(p.settings.keys[ActionIndex("give-up")], std::vector<int>{fake::KeyId("Keypad 8")});
  EXPECT_FALSE(p.settings.keysSet[ActionIndex("left")]);
}

TEST(Settings, EachBadLineIsNamedWithItsNumberAndIgnored) {
  struct Case {
    const char* line;
    const char* reason;
  };
  const Case cases[] = {
      {"fullscreen", "expected NAME = VALUE"},
      {"fullscreen = maybe", "fullscreen is yes or no"},
      {"window-size = 640", "window-size is WIDTHxHEIGHT"},
      {"window-size = 100x100", "window-size is WIDTHxHEIGHT"},
      {"window-size = 99999x480", "window-size is WIDTHxHEIGHT"},
      {"window-size = -640x480", "window-size is WIDTHxHEIGHT"},
      {"volume = 11", "no setting is named \"volume\""},
      {"ghost = maybe", "ghost is on or off"},
      {"scale = 1.5", "scale is fit or whole"},
  };
  for (const Case& c : cases) {
    // The bad line is the third; the lines around it still count.
    const Parsed p = Parse(std::string("left = A\n# note\n") + c.line + "\nwindow-size = 800x600\n");
    EXPECT_NE(p.errors.find("velmora: settings.conf:3: "), std::string::npos) << c.line << ": " << p.errors;
    EXPECT_NE(p.errors.find(c.reason), std::string::npos) << c.line << ": " << p.errors;
    EXPECT_NE(p.errors.find("line ignored"), std::string::npos) << c.line;
    EXPECT_EQ(std::count(p.errors.begin(), p.errors.end(), '\n'), 1) << c.line;
    EXPECT_FALSE(p.settings.fullScreen) << c.line;
    EXPECT_FALSE(p.settings.keysSet[ActionIndex("jump")]) << c.line;
    EXPECT_EQ(p.settings.keys[ActionIndex("left")], std::vector<int>{fake::KeyId("A")}) << c.line;
    EXPECT_EQ(p.settings.width, 800) << c.line;
    EXPECT_FALSE(p.settings.ghostSet) << c.line;
    EXPECT_EQ(p.settings.firstBadLine, 3) << c.line;
    EXPECT_TRUE(p.settings.fitPicture) << c.line;
  }
}

// Key bindings that would spoil play: a name that is no key is left out of
// its line (the line's other keys stay), an action left with no key keeps its
// default keys, and two actions of one scene on one key are said; each with
// its line.
TEST(Settings, BindingsThatSpoilPlayAreSaidWithTheirLine) {
  struct Case {
    const char* text;
    const char* said;  // "" for nothing
    const char* action;
    std::vector<const char*> keys;  // the action's keys afterwards; empty: its defaults, unset
    bool whole;                     // the file was read whole
  };
  const Case cases[] = {
      {"# mine\njump = J, Bogus Key\n", "settings.conf:2: \"Bogus Key\" is no key name; left out", "jump", {"J"}, false},
      {"jump = J,,K\n", "settings.conf:1: \"\" is no key name; left out", "jump", {"J", "K"}, false},
      {"give-up =\n", "settings.conf:1: give-up is left with no key; its keys stay Escape", "give-up", {}, false},
      {"start = Hyperdrive\n", "settings.conf:1: start is left with no key", "start", {}, false},
      {"left = A\nright = K, A\n", "settings.conf:2: left and right share the key \"A\": it does both", "right",
       {"K", "A"}, true},
      {"give-up = Z\n", "settings.conf:1: jump and give-up share the key \"Z\"", "give-up", {"Z"}, true},
      {"up = Z\n", "", "up", {"Z"}, true},         // up jumps too
      {"down = Z\n", "", "down", {"Z"}, true},     // down acts on the title only, jump in a stage only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Parsed p = Parse(c.text);
    if (*c.said == '\0') {
      EXPECT_EQ(p.errors, "");
    } else {
      EXPECT_NE(p.errors.find(std::string("velmora: ") + c.said), std::string::npos) << p.errors;
    }
    EXPECT_LE(std::count(p.errors.begin(), p.errors.end(), '\n'), 2) << p.errors;
    const int action = ActionIndex(c.action);
    std::vector<int> keys;
    for (const char* key : c.keys) keys.push_back(fake::KeyId(key));
    EXPECT_EQ(p.settings.keysSet[action], !keys.empty());
    EXPECT_EQ(p.settings.keys[action], keys);
    EXPECT_EQ(p.settings.firstBadLine == 0, c.whole);
  }
}

TEST(Settings, TheDefaultFileHoldsTodaysDefaults) {
  const std::string text = UpdateSettingsText("", false, 640, 480);
  EXPECT_EQ(text.rfind("# ", 0), 0u);  // commented for a player editing it
  const Parsed p = Parse(text);
  EXPECT_EQ(p.errors, "");
  EXPECT_FALSE(p.settings.fullScreen);
  EXPECT_EQ(p.settings.width, 640);
  EXPECT_EQ(p.settings.height, 480);
  EXPECT_EQ(p.settings.keys[ActionIndex("jump")], (std::vector<int>{fake::KeyId("Z"), fake::KeyId("Space")}));
  // With its default keys, each key holds its own, as without the file.
  fake::Reset();
  ApplyKeySettings(p.settings);
  EXPECT_EQ(fake::Bindings().at(Key::Z), std::vector<int>{fake::KeyId("Z")});
  EXPECT_EQ(fake::Bindings().at(Key::Space), std::vector<int>{fake::KeyId("Space")});
  EXPECT_EQ(fake::Bindings().at(Key::Delete), std::vector<int>{fake::KeyId("Delete")});
  EXPECT_EQ(fake::Bindings().size(), static_cast<std::size_t>(kGameKeyCount));  // every key of play
}

TEST(Settings, KeysTakeTheActionsKeysInTurn) {
  fake::Reset();
  ApplyKeySettings(Parse("jump = J, K, L\ngive-up = Keypad 8\n").settings);
  // Key n holds the action's key n; keys beyond them share the last one.
  EXPECT_EQ(fake::Bindings().at(Key::Z), std::vector<int>{fake::KeyId("J")});
  EXPECT_EQ(fake::Bindings().at(Key::Space), (std::vector<int>{fake::KeyId("K"), fake::KeyId("L")}));
  EXPECT_EQ(fake::Bindings().at(Key::Esc), std::vector<int>{fake::KeyId("Keypad 8")});
  EXPECT_EQ(fake::Bindings().count(Key::Left), 0u);  // left is not set: not touched
}

TEST(Settings, WritingBackKeepsEveryOtherLine) {
  const std::string mine = "# my keys\njump = J\nfullscreen = no\n\n# end\n";
  EXPECT_EQ(UpdateSettingsText(mine, true, 800, 600),
            "# my keys\njump = J\nfullscreen = yes\n\n# end\nwindow-size = 800x600\n");
  // A repeated setting is written once, where it first stood.
  EXPECT_EQ(UpdateSettingsText("window-size = 1x1\nwindow-size = 2x2\nfullscreen = yes", false, 700, 500),
            "window-size = 700x500\nfullscreen = no\n");
}

class SettingsKeeperTest : public InTempDir {};

TEST_F(SettingsKeeperTest, AMissingFileIsTheDefaultsAndIsMadeOnTheFirstChange) {
  const fs::path file = dir_ / "config" / "velmora" / kSettingsFileName;
  SettingsKeeper keeper(file);
  EXPECT_FALSE(keeper.settings().fullScreen);
  EXPECT_EQ(keeper.settings().width, 640);
  keeper.Baseline(false, 640, 480);
  for (int pass = 0; pass < 100; ++pass) keeper.Notice(false, 640, 480);
  EXPECT_FALSE(fs::exists(file)) << "nothing changed, nothing written";

  // F11: written once the state has lasted the settling passes.
  for (int pass = 0; pass < 29; ++pass) keeper.Notice(true, 640, 480);
  EXPECT_FALSE(fs::exists(file));
  keeper.Notice(true, 640, 480);
  ASSERT_TRUE(fs::exists(file));
  EXPECT_TRUE(SettingsKeeper(file).settings().fullScreen);
  struct stat info {};
  ASSERT_EQ(stat(file.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // A resize back in the window, still going on when the game ends.
  keeper.Notice(false, 900, 700);
  keeper.Notice(false, 1000, 750);
  keeper.Flush();
  const SettingsKeeper again(file);
  EXPECT_FALSE(again.settings().fullScreen);
  EXPECT_EQ(again.settings().width, 1000);
  EXPECT_EQ(again.settings().height, 750);
}

TEST_F(SettingsKeeperTest, ThePlayersLinesSurviveAWriteBack) {
  const fs::path file = dir_ / kSettingsFileName;
  std::ofstream(file) << "# mine\njump = J\nghost = on\n";
  SettingsKeeper keeper(file);
  keeper.Baseline(false, 640, 480);
  keeper.Notice(true, 640, 480, 1);
  EXPECT_EQ(ReadAll(file), "# mine\njump = J\nghost = on\nfullscreen = yes\nwindow-size = 640x480\n");
}

// The file is the player's: one the game cannot read, or not read whole, or
// made read-only, is never written over; the change lasts for the run and one
// line says why. How an option opened the window (--windowed over
// "fullscreen = yes") is never written back.
TEST_F(SettingsKeeperTest, TheFileIsThePlayersToChange) {
  const fs::path file = dir_ / kSettingsFileName;
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* why;  // "" when it is written
  };
  const std::string big = "# " + std::string(70 * 1024, 'x') + "\njump = J\n";
  const Case cases[] = {
      {"a bad line", [&] { std::ofstream(file) << "# mine\njump = J\nbogus line\n"; }, "line 3 could not be read whole"},
      {"a bad key", [&] { std::ofstream(file) << "jump = J, Bogus Key\n"; }, "line 1 could not be read whole"},
      {"too large", [&] { std::ofstream(file) << big; }, "it could not be read"},
      {"unreadable", [&] {
         std::ofstream(file) << "jump = J\n";
         fs::permissions(file, fs::perms::owner_write);
       }, "it could not be read"},
      {"read-only", [&] {
         std::ofstream(file) << "jump = J\n";
         fs::permissions(file, fs::perms::owner_read);
       }, "it is read-only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file);
    c.make();
    if (std::string(c.name) == "unreadable" && ::access(file.c_str(), R_OK) == 0) continue;  // root reads it anyway
    // What the player wrote, read past the permissions they gave it.
    const fs::perms mode = fs::status(file).permissions();
    fs::permissions(file, fs::perms::owner_read, fs::perm_options::add);
    const std::string before = ReadAll(file);
    fs::permissions(file, mode);
    testing::internal::CaptureStderr();
    {
      SettingsKeeper keeper(file);
      keeper.Baseline(false, 640, 480);
      keeper.Notice(true, 640, 480, 1);
      keeper.SetGhost(true);
      keeper.Flush();
    }
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string tail = "is left as it is (" + std::string(c.why) + "): the change lasts until the game ends";
    EXPECT_NE(said.find(file.string() + " " + tail), std::string::npos) << said;
    EXPECT_EQ(said.find(tail, said.find(tail) + 1), std::string::npos) << "said once: " << said;
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(ReadAll(file), before);
  }

  fs::remove(file);
  std::ofstream(file) << "# mine\nfullscreen = yes\n";
  SettingsKeeper keeper(file);
  keeper.Baseline(false, 640, 480);  // started with --windowed
  for (int pass = 0; pass < 60; ++pass) keeper.Notice(false, 640, 480);
  keeper.SetGhost(true);
  keeper.Flush();
  EXPECT_EQ(ReadAll(file), "# mine\nfullscreen = yes\nghost = on\n");
}

TEST_F(SettingsKeeperTest, AnUnwritableFolderIsReportedAndTheGameGoesOn) {
  // A file where the folder should be: no folder can be made there, even by root.
  std::ofstream(dir_ / "config") << "a file";
  const fs::path file = dir_ / "config" / "velmora" / kSettingsFileName;
  SettingsKeeper keeper(file);
  keeper.Baseline(false, 640, 480);
  testing::internal::CaptureStderr();
  keeper.Notice(true, 640, 480, 1);
  keeper.Notice(false, 640, 480, 1);  // not tried again
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find(file.parent_path().string()), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_FALSE(fs::exists(file));
}

// G's choice goes into the settings file at once, beside the player's lines.
// An older game's choice ("settings" beside the best times) is taken over
// while the file has no ghost line, and is not read again after.
TEST_F(SettingsKeeperTest, TheGhostChoiceIsKeptAndAnOldOneTakenOverOnce) {
  const fs::path file = dir_ / "config" / kSettingsFileName;
  const fs::path old = dir_ / "settings";
  struct Case {
    const char* settings;  // nullptr: no settings file
    const char* old;       // nullptr: no old file
    bool shown;
    const char* written;   // the settings file after start-up; nullptr: not made
  };
  const Case cases[] = {
      {nullptr, nullptr, false, nullptr},
      {nullptr, "ghost on\n", true, "ghost = on\n"},
      {"jump = J\n", "ghost off\n", false, "jump = J\nghost = off\n"},
      {"ghost = on\n", "ghost off\n", true, "ghost = on\n"},
      {"# mine\n", "no such line\n", false, "# mine\n"},
  };
  for (const Case& c : cases) {
    fs::remove_all(file.parent_path());
    fs::remove(old);
    if (c.settings != nullptr) {
      fs::create_directories(file.parent_path());
      std::ofstream(file) << c.settings;
    }
    if (c.old != nullptr) std::ofstream(old) << c.old;
    SettingsKeeper keeper(file);
    EXPECT_EQ(StartingGhostChoice(keeper, old.string()), c.shown) << c.old;
    if (c.written == nullptr) {
      EXPECT_FALSE(fs::exists(file)) << c.old;
      continue;
    }
    const std::string written = ReadAll(file);
    EXPECT_NE(written.find(c.written), std::string::npos) << c.old << ": " << written;
  }

  // Once taken over, the file decides: a changed old file is not read again.
  std::ofstream(old) << "ghost off\n";
  EXPECT_FALSE(StartingGhostChoice(*std::make_unique<SettingsKeeper>(file), old.string()));
  std::ofstream(old) << "ghost on\n";
  SettingsKeeper keeper(file);
  EXPECT_FALSE(StartingGhostChoice(keeper, old.string()));
  keeper.SetGhost(true);
  EXPECT_EQ(ReadAll(file), "# mine\nghost = on\n") << "only what the player changed is written";
  keeper.SetGhost(false);
  EXPECT_EQ(ReadAll(file), "# mine\nghost = off\n");
  SettingsKeeper again(file);
  EXPECT_TRUE(again.settings().ghostSet);
  EXPECT_FALSE(StartingGhostChoice(again, old.string()));
}

TEST(SettingsFolder, FromTheEnvironment) {
  LocationEnvironment env;
  env.home = "/home/p";
  EXPECT_EQ(SettingsFolder(env), fs::path("/home/p/.config/velmora"));
  env.xdgConfigHome = "relative";  // invalid, ignored
  EXPECT_EQ(SettingsFolder(env), fs::path("/home/p/.config/velmora"));
  env.xdgConfigHome = "/cfg";
  EXPECT_EQ(SettingsFolder(env), fs::path("/cfg/velmora"));
  EXPECT_EQ(SettingsFolder({}), fs::path());
}

}  // namespace

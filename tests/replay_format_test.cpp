// The .vrp text format: round trips, and clear errors for every kind of bad file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <random>
#include <string>

#include "tools/replay/replay_file.h"
#include "replay/replay_format.h"

namespace {

// A valid replay that uses every header field in order, plus a comment line and three run-length
// input lines: 3 passes with no keys ("-"), 12 passes of Right and Z, and 1 pass of three keys.
// The header says 812 passes while the input sums to 16, and the parse still succeeds, so the
// parser does not require the two to agree.
constexpr const char* kGood =
    "# a comment line\n"
    "format 1\n"
    "stage 7\n"
    "mode speedrun\n"
    "outcome cleared\n"
    "passes 812\n"
    "hash 00ff00ff12345678\n"
    "input\n"
    "3 -\n"
    "12 Right Z   # trailing comment\n"
    "1 Left LShift LCtrl\n"
    "end\n";

// Each input line becomes one KeyRun holding its count and its key set. The trailing comment is
// dropped, so the second run holds only Right and Z. TotalInputPasses sums the counts: 3 + 12 + 1
// = 16.
TEST(ReplayFormat, ParsesHeaderAndRunLengthInput) {
  const vrp::ParseResult r = vrp::ParseReplay(kGood);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.replay.stage, 7);
  EXPECT_EQ(r.replay.mode, vrp::Mode::SpeedRun);
  EXPECT_EQ(r.replay.outcome, vrp::Outcome::Cleared);
  EXPECT_EQ(r.replay.passes, 812);
  EXPECT_EQ(r.replay.hash, 0x00ff00ff12345678ULL);
  ASSERT_EQ(r.replay.inputs.size(), 3u);
  EXPECT_EQ(r.replay.inputs[0].passes, 3);
  EXPECT_TRUE(r.replay.inputs[0].keys.empty());
  EXPECT_EQ(r.replay.inputs[1].passes, 12);
  EXPECT_EQ(r.replay.inputs[1].keys, (KeySet{Key::Right, Key::Z}));
  EXPECT_EQ(r.replay.inputs[2].keys, (KeySet{Key::Left, Key::LShift, Key::LCtrl}));
  EXPECT_EQ(r.replay.TotalInputPasses(), 16);
}

// Whatever text the three strings given to FormatReplay become, including the empty one, the parse
// must accept it. Formatting the parsed replay again must then reproduce the same bytes, so
// formatting is a fixed point after one round.
TEST(ReplayFormat, FormatThenParseGivesTheSameReplay) {
  const vrp::Replay original = vrp::ParseReplay(kGood).replay;
  const std::string text = vrp::FormatReplay(original, {"first", "", "third"});
  const vrp::ParseResult again = vrp::ParseReplay(text);
  ASSERT_TRUE(again.ok) << again.error << "\n" << text;
  EXPECT_EQ(again.replay.stage, original.stage);
  EXPECT_EQ(again.replay.mode, original.mode);
  EXPECT_EQ(again.replay.outcome, original.outcome);
  EXPECT_EQ(again.replay.passes, original.passes);
  EXPECT_EQ(again.replay.hash, original.hash);
  ASSERT_EQ(again.replay.inputs.size(), original.inputs.size());
  for (std::size_t i = 0; i < original.inputs.size(); ++i) {
    EXPECT_EQ(again.replay.inputs[i].passes, original.inputs[i].passes);
    EXPECT_EQ(again.replay.inputs[i].keys, original.inputs[i].keys);
  }
  EXPECT_EQ(vrp::FormatReplay(again.replay, {"first", "", "third"}), text);
}

// Every line ends in "\r\n". The loop checks that GameKeyNamed maps each entry of kKeyNames back
// to the Key with that index, and gives each name its own one-pass line. The size check expects
// one run per line, so it holds only while there are 21 key names. Stage 20, 0 passes and hash 0
// are all accepted.
TEST(ReplayFormat, AcceptsWindowsLineEndsAndEveryKeyName) {
  std::string text = "format 1\r\nstage 20\r\nmode practice\r\noutcome dead\r\npasses 0\r\nhash 0\r\ninput\r\n";
  for (int k = 0; k < kGameKeyCount; ++k) {
    EXPECT_EQ(vrp::GameKeyNamed(kKeyNames[k]), static_cast<Key>(k));
    text += "1 " + std::string(kKeyNames[k]) + "\r\n";
  }
  text += "end\r\n";
  const vrp::ParseResult r = vrp::ParseReplay(text);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.replay.mode, vrp::Mode::Practice);
  EXPECT_EQ(r.replay.outcome, vrp::Outcome::Dead);
  EXPECT_EQ(r.replay.inputs.size(), 21u);
}

// A text the parser must refuse, with the 1-based line it must blame and a piece of the error text
// it must give.
struct BadCase {
  const char* what;
  std::string text;
  int line;
  const char* message;  // part of the error text
};

std::string Header(const std::string& body) {
  return "format 1\nstage 1\nmode speedrun\noutcome cleared\npasses 10\nhash 1\ninput\n" + body;
}

std::vector<BadCase> BadCases() {
  return {
      {"empty file", "", 1, "missing header"},
      {"comments only", "# nothing\n\n", 2, "missing header"},
      {"header out of order", "stage 1\nformat 1\n", 1, "missing header"},
      {"newer version", "format 2\n", 1, "not supported"},
      {"version not a number", "format one\n", 1, "bad format version"},
      {"unknown field", "format 1\nlevel 3\n", 2, "unknown header field 'level'"},
      {"field twice", "format 1\nstage 1\nstage 2\n", 3, "given twice"},
      {"stage 0", "format 1\nstage 0\n", 2, "bad stage"},
      {"stage 21", "format 1\nstage 21\n", 2, "bad stage"},
      {"negative stage", "format 1\nstage -3\n", 2, "bad stage"},
      {"bad mode", "format 1\nmode fast\n", 2, "bad mode"},
      {"bad outcome", "format 1\noutcome won\n", 2, "bad outcome"},
      {"passes overflow", "format 1\npasses 99999999999999999999\n", 2, "bad number of passes"},
      {"hash not hex", "format 1\nhash xyz\n", 2, "bad hash"},
      {"hash too long", "format 1\nhash 123456789abcdef01\n", 2, "bad hash"},
      {"field without value", "format 1\nstage\n", 2, "exactly one value"},
      {"missing field", "format 1\nstage 1\nmode speedrun\ninput\n", 4, "missing header field 'outcome'"},
      {"no input line", "format 1\nstage 1\nmode speedrun\noutcome cleared\npasses 1\nhash 1\n", 6,
       "truncated file"},
      {"no end line", Header("5 Right\n3 Z\n"), 9, "truncated file"},
      {"cut inside a line", Header("5 Ri"), 8, "unknown key name 'Ri'"},
      {"unknown key", Header("5 Rigth\nend\n"), 8, "unknown key name 'Rigth'"},
      {"key names are exact", Header("5 right\nend\n"), 8, "unknown key name 'right'"},
      {"a key of the programs, not of play", Header("5 Right G\nend\n"), 8, "unknown key name 'G'"},
      {"count with letters", Header("12x Right\nend\n"), 8, "bad pass count '12x'"},
      {"zero count", Header("0 Right\nend\n"), 8, "bad pass count"},
      {"negative count", Header("-4 Right\nend\n"), 8, "bad pass count"},
      {"huge count", Header("100000000000 Right\nend\n"), 8, "bad pass count"},
      {"sum too long", Header("9000000 -\n9000000 -\nend\n"), 9, "longer than"},
      {"key without count", Header("Right\nend\n"), 8, "bad pass count 'Right'"},
      {"text after end", Header("1 -\nend\n2 Right\n"), 10, "text after 'end'"},
      {"end with value", Header("end now\n"), 8, "'end' takes no value"},
      {"binary bytes", Header(std::string("3 Z\x01\xff\n", 6) + "end\n"), 8, "unknown key name 'Z\\x01\\xFF'"},
      {"NUL in a count", Header(std::string("1\0 Z\nend\n", 9)), 8, "bad pass count"},
  };
}

// rfind with position 0 tests for a prefix, so each error must also begin with "line N: ".
TEST(ReplayFormat, BadFilesGetTheLineAndTheReason) {
  for (const BadCase& c : BadCases()) {
    const vrp::ParseResult r = vrp::ParseReplay(c.text);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(r.line, c.line) << c.what << ": " << r.error;
    EXPECT_NE(r.error.find(c.message), std::string::npos) << c.what << ": " << r.error;
    EXPECT_EQ(r.error.rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << c.what << ": " << r.error;
  }
}

// The start fields: a run entered by retry or next stage, or carrying state
// from earlier runs, says so; one that starts as the title menu leaves a game
// writes none of them and stays a plain format 1 file.
TEST(ReplayFormat, StartFieldsRoundTripAndOnlyDifferencesAreWritten) {
  // Only stage and mode are set, so every start field keeps its default. Searching for "\n" plus
  // the keyword plus a space matches the keyword only at the start of a line, so no start field
  // line may be written.
  vrp::Replay plain;
  plain.stage = 3;
  plain.mode = vrp::Mode::Practice;
  const std::string plainText = vrp::FormatReplay(plain, {});
  for (const char* field : {"entry", "retries", "cursor", "menu", "walk", "jumpheight", "position", "checkpoint",
                            "held", "leftover"}) {
    EXPECT_EQ(plainText.find(std::string("\n") + field + " "), std::string::npos) << field;
  }

  // Every start field is set away from its default so that each one must be written and read back.
  vrp::Replay r = plain;
  vrp::Start& start = r.start;
  start.entry = RunEntry::Next;
  start.visit.retryCount = 7;
  start.menu.menuRow = 1;
  start.menu.menuStage = 2;
  start.move.walkSpeed = 1;
  start.move.alignDirection = 2;
  start.move.jumpHeight = 45;
  start.player.playerX = 200;
  start.player.playerY = 360;
  start.player.scrollX = -40;
  start.visit.checkpointX = 240;
  start.visit.checkpointY = 360;
  start.visit.checkpointScroll = -80;
  start.heldGiven = true;
  // held is indexed by the key's position from IndexOf. Counts of 40 and 1 check both a long hold
  // and the smallest one.
  start.held[IndexOf(Key::Z)] = 40;
  start.held[IndexOf(Key::R)] = 1;
  // A stage 3 leftover row holds 80 cells; the earliest cell these checks use is column 48, so a
  // row runs from column 48 to column 127. Cell 13 is refused below, so values run up to 12.
  start.leftover[4][48] = 12;
  start.leftover[4][127] = 1;
  start.leftover[11][90] = 6;
  const std::string text = vrp::FormatReplay(r, {});
  const vrp::ParseResult again = vrp::ParseReplay(text);
  ASSERT_TRUE(again.ok) << again.error << "\n" << text;
  const vrp::Start& got = again.replay.start;
  EXPECT_EQ(got.entry, RunEntry::Next);
  EXPECT_EQ(got.visit.retryCount, 7);
  EXPECT_EQ(got.menu.menuRow, 1);
  EXPECT_EQ(got.menu.menuStage, 2);
  EXPECT_EQ(got.move.walkSpeed, 1);
  EXPECT_EQ(got.move.alignDirection, 2);
  EXPECT_EQ(got.move.jumpHeight, 45);
  EXPECT_EQ(std::vector<int>({got.player.playerX, got.player.playerY, got.player.scrollX}), std::vector<int>({200, 360, -40}));
  EXPECT_EQ(std::vector<int>({got.visit.checkpointX, got.visit.checkpointY, got.visit.checkpointScroll}),
            std::vector<int>({240, 360, -80}));
  EXPECT_TRUE(got.heldGiven);
  for (int i = 0; i < kGameKeyCount; ++i) EXPECT_EQ(got.held[i], start.held[i]) << kKeyNames[i];
  EXPECT_EQ(std::memcmp(got.leftover, start.leftover, sizeof got.leftover), 0);
  // The row's first written cell is column 48, whose value 12 is written as 'c'. The check
  // therefore fixes both the row index and that one-character cell encoding.
  EXPECT_NE(text.find("leftover 4 c"), std::string::npos) << text;
  // The start fields must also reach a fixed point under a second format.
  EXPECT_EQ(vrp::FormatReplay(again.replay, {}), text);

  // Nothing held at all is said with '-'.
  vrp::Replay none = plain;
  // heldGiven with every count at zero must still be recorded as given, not dropped with the other
  // defaults.
  none.start.heldGiven = true;
  const vrp::ParseResult noneAgain = vrp::ParseReplay(vrp::FormatReplay(none, {}));
  ASSERT_TRUE(noneAgain.ok) << noneAgain.error;
  EXPECT_TRUE(noneAgain.replay.start.heldGiven);
  EXPECT_EQ(noneAgain.replay.start.held[IndexOf(Key::Enter)], 0);
}

std::string WithStart(const std::string& fields, const char* mode = "practice", int stage = 3) {
  return "format 1\nstage " + std::to_string(stage) + "\nmode " + mode +
         "\noutcome running\npasses 0\nhash 0\n" + fields + "input\nend\n";
}

TEST(ReplayFormat, BadStartFieldsGetTheLineAndTheReason) {
  // Eighty zero cells: the right width for a stage 3 leftover row.
  const std::string row80(80, '0');
  // A scroll of 5 is refused while the -40 above round-trips. Stage 10 must carry rows of 0 cells,
  // so any row there fails. A held key must have a count after a colon, be named once and be a key
  // of play.
  const BadCase cases[] = {
      {"unknown entry", WithStart("entry fast\n"), 7, "bad entry 'fast'"},
      {"entry twice", WithStart("entry retry\nentry next\n"), 8, "given twice"},
      {"negative retries", WithStart("retries -1\n"), 7, "bad retries value"},
      {"cursor 2", WithStart("cursor 2\n"), 7, "bad cursor value '2' (0, 1)"},
      {"menu 21", WithStart("menu 21\n"), 7, "bad menu value"},
      {"walk speed 2", WithStart("walk 2 0\n"), 7, "bad walk value '2'"},
      {"walk without drift", WithStart("walk 5\n"), 7, "takes 2 values"},
      {"jump height 60", WithStart("jumpheight 60\n"), 7, "bad jumpheight value"},
      {"scroll to the right", WithStart("position 80 385 5\n"), 7, "bad position value '5'"},
      {"far away", WithStart("checkpoint 99999 385 0\n"), 7, "bad checkpoint value"},
      {"held without count", WithStart("held Z\n"), 7, "bad held key 'Z'"},
      {"held zero passes", WithStart("held Z:0\n"), 7, "bad hold count"},
      {"held unnamed key", WithStart("held Q:3\n"), 7, "bad held key 'Q:3'"},
      {"held key of the programs", WithStart("held Home:3\n"), 7, "bad held key 'Home:3'"},
      {"held twice", WithStart("held Z:3 Z:4\n"), 7, "held twice"},
      {"held empty", WithStart("held\n"), 7, "takes key names"},
      {"leftover row 12", WithStart("leftover 12 " + row80 + "\n"), 7, "bad leftover value '12'"},
      {"leftover cell 13", WithStart("leftover 0 " + row80.substr(1) + "d\n"), 7, "bad leftover cell 'd'"},
      {"leftover rows differ", WithStart("leftover 0 " + row80 + "\nleftover 1 00\n"), 8, "different lengths"},
      {"leftover of the wrong width", WithStart("leftover 0 000\n"), 8, "hold 80 cells"},
      {"leftover on a wide stage", WithStart("leftover 0 " + row80 + "\n", "practice", 10), 8, "hold 0 cells"},
      {"speed run from a checkpoint", WithStart("position 200 385 0\n", "speedrun"), 8, "a speed run starts"},
  };
  // Unlike the first bad-file test, this loop does not check the "line N: " prefix.
  for (const BadCase& c : cases) {
    const vrp::ParseResult r = vrp::ParseReplay(c.text);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(r.line, c.line) << c.what << ": " << r.error;
    EXPECT_NE(r.error.find(c.message), std::string::npos) << c.what << ": " << r.error;
  }
}

// Cutting a good file anywhere before its 'end' line, or changing bytes at
// random, gives an error or a replay, never a crash (the sanitizer build
// watches the reads).
TEST(ReplayFormat, CutOrDamagedFilesNeverCrash) {
  // endLine is where the final "end\n" begins.
  const std::string good = kGood;
  const std::size_t endLine = good.rfind("end\n");
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    const vrp::ParseResult r = vrp::ParseReplay(std::string_view(good).substr(0, cut));
    // Every cut up to endLine drops the whole "end" line and must fail. Cuts inside "end\n" are
    // left unchecked, because a final "end" without a line end is accepted (see the pieces test
    // below).
    if (cut <= endLine) {
      EXPECT_FALSE(r.ok) << "cut at " << cut;
      EXPECT_GT(r.line, 0);
    }
  }
  // The fixed seed makes the same 3000 damaged files on every run.
  std::mt19937 random(12345);
  for (int round = 0; round < 3000; ++round) {
    std::string damaged = good;
    // Between one and four bytes are replaced with any value from 0 to 255.
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes; ++i) damaged[random() % damaged.size()] = static_cast<char>(random() % 256);
    const vrp::ParseResult r = vrp::ParseReplay(damaged);
    // Damage can leave a file that still parses, for example a changed digit in the hash.
    if (r.ok) {
      // Whatever still parses must survive a round trip unchanged.
      const vrp::ParseResult again = vrp::ParseReplay(vrp::FormatReplay(r.replay, {}));
      ASSERT_TRUE(again.ok) << again.error;
      EXPECT_EQ(again.replay.TotalInputPasses(), r.replay.TotalInputPasses());
      EXPECT_EQ(again.replay.hash, r.replay.hash);
    } else {
      EXPECT_FALSE(r.error.empty());
    }
  }
}

// The tools parse while reading: the text arrives in pieces cut anywhere, in
// the middle of a line, a key name, a comment or a "\r\n".
TEST(ReplayFormat, TextFedInPiecesParsesAsAWhole) {
  // The second text ends in a comment with no line end. The third has a 5000-character comment
  // closed by "\r\n", a bare "1" line and an "end" with no line end. Every bad case is also fed,
  // so errors must match as well as successes.
  std::vector<std::string> texts = {kGood, std::string(kGood) + "# a last comment without a line end",
                                    Header("2 Z Right Z Z # " + std::string(5000, '#') + "\r\n1\r\nend")};
  for (const BadCase& c : BadCases()) texts.push_back(c.text);
  for (const std::string& text : texts) {
    const vrp::ParseResult whole = vrp::ParseReplay(text);
    // Sizes 1, 2, 3 and 7 split "\r\n", key names and counts. 4096 cuts through the long comment.
    for (std::size_t size : {1, 2, 3, 7, 4096}) {
      vrp::ReplayParser parser;
      for (std::size_t at = 0; at < text.size(); at += size)
        if (!parser.Feed(std::string_view(text).substr(at, size))) break;
      const vrp::ParseResult pieces = parser.Finish();
      SCOPED_TRACE(text.substr(0, 60) + " in pieces of " + std::to_string(size));
      EXPECT_EQ(pieces.ok, whole.ok);
      EXPECT_EQ(pieces.error, whole.error);
      // The replay must match byte for byte once formatted, not just in its ok flag.
      EXPECT_EQ(vrp::FormatReplay(pieces.replay, {}), vrp::FormatReplay(whole.replay, {}));
    }
  }
  const vrp::ParseResult r = vrp::ParseReplay(texts[2]);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.replay.inputs.size(), 2u);
  // "Z Right Z Z" becomes the set {Right, Z}: repeated names count once. The bare "1" is one pass
  // with no keys, the same as "-".
  EXPECT_EQ(r.replay.inputs[0].keys, (KeySet{Key::Right, Key::Z})) << "each key once";
  EXPECT_TRUE(r.replay.inputs[1].keys.empty());
}

TEST(ReplayFile, ReadsAFileAndRefusesOneLargerThanAnyReplay) {
  // The directory is made fresh under /tmp and removed at the end.
  char pattern[] = "/tmp/velmora-vrp-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string good = dir + "/good.vrp";
  const std::string huge = dir + "/huge.vrp";
  {
    std::ofstream out(good, std::ios::binary);
    out << kGood;
  }
  vrp::Replay replay;
  std::string error;
  EXPECT_TRUE(vrp::LoadReplayFile(good, replay, error)) << error;
  EXPECT_EQ(replay.TotalInputPasses(), 16);

  // 64 MB and one byte, sparse: refused from its size, unread.
  {
    std::ofstream out(huge, std::ios::binary);
    out << kGood;
  }
  // resize_file extends the file to 64 MiB plus one byte without writing data. The refusal must
  // come from the size alone.
  std::filesystem::resize_file(huge, 64LL * 1024 * 1024 + 1);
  EXPECT_FALSE(vrp::LoadReplayFile(huge, replay, error));
  EXPECT_NE(error.find("larger than"), std::string::npos) << error;
  // A missing path fails with "cannot open" and not with a parse error.
  EXPECT_FALSE(vrp::LoadReplayFile(dir + "/missing.vrp", replay, error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
  std::filesystem::remove_all(dir);
}

}  // namespace

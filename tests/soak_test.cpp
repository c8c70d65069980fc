// A long headless run with a seeded random keyboard that walks, jumps, dies,
// retries and goes back to the title, checking the state record after every
// pass. VELMORA_SOAK_PASSES sets the length (default a few seconds' worth),
// VELMORA_SOAK_SEED the keyboard's seed.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

#include "mechanics/stage_script_data.h"
#include "tests/game_fixture.h"

namespace {

// Returns the variable as a positive decimal, or fallback when it is unset, empty, has no leading
// digits, has trailing characters, or is zero or negative. For example, "500" gives 500, while
// "50x" and "-3" both give fallback.
long EnvNumber(const char* name, long fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && value > 0 ? value : fallback;
}

// Holds keys for random stretches the way a restless player would.
class RandomKeyboard {
 public:
  // Seeding the engine fixes the whole key sequence, so the same seed replays the same run as long
  // as the game answers the same way.
  explicit RandomKeyboard(std::uint32_t seed) : rng_(seed) {}

  // Starts every pass from an empty key set; a stageNumber of 0 is the title screen, and any other
  // value gets stage play.
  KeySet Next(const GameState& s, int targetStage) {
    keys_ = {};
    if (s.menu.stageNumber == 0) {
      Title(s, targetStage);
    } else {
      Stage(s, targetStage);
    }
    return keys_;
  }

 private:
  // Chance(n) is true with probability 1/n, so Chance(1) is always true and Chance(2) is a coin
  // flip. Between includes both bounds.
  bool Chance(int oneIn) { return std::uniform_int_distribution<int>(1, oneIn)(rng_) == 1; }
  int Between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  void Press(Key k) { keys_.Add(k); }

  // Mostly steers the menu to the stage this part of the run is for; sometimes
  // presses a random menu key (which may switch the mode).
  void Title(const GameState& s, int targetStage) {
    titleToggle_ = !titleToggle_;
    if (!titleToggle_) return;  // menu keys act when pressed, so release between presses
    // One active title pass in four presses one of the nine menu keys; index 0..8 covers exactly
    // the array. Otherwise it climbs to row 0, presses Right until menuStage equals the target,
    // then presses Enter.
    if (Chance(4)) {
      static constexpr Key kMenuKeys[] = {Key::Up, Key::Down, Key::Left, Key::Right, Key::W,
                                          Key::S,  Key::A,    Key::D,    Key::Enter};
      Press(kMenuKeys[Between(0, 8)]);
    } else if (s.menu.menuRow != 0) {
      Press(Key::Up);
    } else if (s.menu.menuStage != targetStage) {
      Press(Key::Right);
    } else {
      Press(Key::Enter);
    }
  }

  void Stage(const GameState& s, int targetStage) {
    // A random menu Enter or a clear can land on another stage: head back soon.
    if (s.menu.stageNumber != targetStage && Chance(200)) {
      Press(Key::F2);
      return;
    }
    // Values 1 and 3 both mean right, so with a uniform draw right is chosen twice as often as
    // left or standing still.
    if (Chance(20)) direction_ = Between(0, 3);  // 0 none, 1 right, 2 left, 3 right again
    // Shift and Ctrl are toggled rather than drawn each pass, so each stays held for stretches
    // averaging about 60 and 50 passes.
    if (Chance(60)) shift_ = !shift_;
    if (Chance(50)) ctrl_ = !ctrl_;
    // A new jump starts only after the last one is released; it holds one of four jump keys for 1
    // to 25 passes.
    if (jumpLeft_ == 0 && Chance(12)) {
      static constexpr Key kJumpKeys[] = {Key::Z, Key::W, Key::Up, Key::Space};
      jumpKey_ = kJumpKeys[Between(0, 3)];
      jumpLeft_ = Between(1, 25);
    }
    // Each pass picks the arrow key or the letter key for the held direction at even odds, so both
    // bindings get used.
    if (direction_ == 1 || direction_ == 3) Press(Chance(2) ? Key::Right : Key::D);
    if (direction_ == 2) Press(Chance(2) ? Key::Left : Key::A);
    if (shift_) Press(Key::LShift);
    if (ctrl_) Press(Key::RCtrl);
    if (jumpLeft_ > 0) {
      Press(jumpKey_);
      --jumpLeft_;
    }
    const bool ended = s.run.isDead != 0 || s.run.isCleared != 0;
    // While dead or cleared, a restart key comes about once in 40 passes, otherwise only once in
    // 3000. Delete is chosen one time in three and R the rest.
    if (Chance(ended ? 40 : 3000)) Press(Chance(3) ? Key::Delete : Key::R);
    // Rare presses of Esc, F2 or End, and F mix mode switches and title trips into play.
    if (Chance(2500)) Press(Key::Esc);
    if (Chance(6000)) Press(Chance(2) ? Key::F2 : Key::End);
    if (Chance(2000)) Press(Key::F);
  }

  std::mt19937 rng_;
  KeySet keys_;
  // Unlike keys_, which Next rebuilds every call, these members carry over between passes and make
  // keys stay held.
  bool titleToggle_ = false;
  int direction_ = 0;
  bool shift_ = false;
  bool ctrl_ = false;
  Key jumpKey_ = Key::Z;
  int jumpLeft_ = 0;
};

// The highest value each step counter may hold: the largest limit of its scripts.
int CounterCeiling(int StageState::*counter) {
  // Scans every stage script whose counter is this member pointer and keeps the largest limit.
  // When no script uses the counter, the ceiling is 0 and the counter must stay at 0.
  int ceiling = 0;
  for (const StageScript& script : StageScripts())
    if (script.counter == counter) ceiling = std::max(ceiling, script.limit);
  return ceiling;
}

// "" when the state record is sound.
std::string BrokenInvariant(const GameState& s) {
  // Collects every rule that fails as "name value; " pieces, so one pass can report several
  // problems at once.
  std::ostringstream out;
  if (s.run.isDead != 0 && s.run.isCleared != 0) out << "dead and cleared at once; ";
  if (s.run.isDead != 0 && s.run.isDead != 1) out << "isDead " << s.run.isDead << "; ";
  if (s.run.isCleared != 0 && s.run.isCleared != 1) out << "isCleared " << s.run.isCleared << "; ";
  if (s.menu.stageNumber < 0 || s.menu.stageNumber > kStageCount) out << "stageNumber " << s.menu.stageNumber << "; ";
  if (s.menu.menuStage < 1 || s.menu.menuStage > kStageCount) out << "menuStage " << s.menu.menuStage << "; ";
  if (s.menu.menuRow != 0 && s.menu.menuRow != 1) out << "menuRow " << s.menu.menuRow << "; ";
  if (s.menu.speedRunMode != 0 && s.menu.speedRunMode != 1) out << "speedRunMode " << s.menu.speedRunMode << "; ";
  // This is an exact comparison, so elapsedSeconds must be computed by this same division;
  // frameCount 90 must give exactly 1.5.
  if (s.run.elapsedSeconds != s.run.frameCount / 60.0)
    out << "elapsedSeconds " << s.run.elapsedSeconds << " for frameCount " << s.run.frameCount << "; ";
  if (s.run.frameCount < 0) out << "frameCount " << s.run.frameCount << "; ";
  if (s.player.spriteIndex < 0 || s.player.spriteIndex > 7) out << "spriteIndex " << s.player.spriteIndex << "; ";
  // playerY must lie in 0..440 and step in fives.
  if (s.player.playerY < 0 || s.player.playerY > 440 || s.player.playerY % 5 != 0) out << "playerY " << s.player.playerY << "; ";
  // Each static is computed on the first call and reused by every later call.
  static const int kCeilA = CounterCeiling(&StageState::scriptStepA);
  static const int kCeilB = CounterCeiling(&StageState::scriptStepB);
  static const int kCeilC = CounterCeiling(&StageState::scriptStepC);
  if (s.stage.scriptStepA < 0 || s.stage.scriptStepA > kCeilA) out << "scriptStepA " << s.stage.scriptStepA << "; ";
  if (s.stage.scriptStepB < 0 || s.stage.scriptStepB > kCeilB) out << "scriptStepB " << s.stage.scriptStepB << "; ";
  if (s.stage.scriptStepC < 0 || s.stage.scriptStepC > kCeilC) out << "scriptStepC " << s.stage.scriptStepC << "; ";
  // Checks the full storage width, not just mapCols, because columns past the stage width can
  // still hold another stage's cells.
  for (int row = 0; row < kMapRows; ++row)
    for (int col = 0; col < kMapStorageCols; ++col)
      if (s.stage.map[row][col] < 0 || s.stage.map[row][col] > 12)
        out << "map(" << row << "," << col << ") = " << s.stage.map[row][col] << "; ";
  return out.str();
}

TEST(Soak, RandomPlayOnEveryStageKeepsTheStateSound) {
  // Passes and seed can be overridden without rebuilding. A failure message prints the seed so the
  // run can be replayed.
  const long total = EnvNumber("VELMORA_SOAK_PASSES", 120000);
  const auto seed = static_cast<std::uint32_t>(EnvNumber("VELMORA_SOAK_SEED", 20250611));
  auto s = StartGame();
  RandomKeyboard keyboard(seed);

  // Both arrays are indexed by stageNumber; slot 0 stands for the title screen.
  std::array<long, kStageCount + 1> passesOn{};
  std::array<int, kStageCount + 1> longestRun{};
  long deaths = 0, retries = 0, titles = 0, airborne = 0;
  // perStage is at least 1, so the division below never divides by zero. With 120000 passes over
  // 20 stages, passes 0–5999 aim at stage 1 and passes 6000–11999 at stage 2.
  const long perStage = std::max(1L, total / kStageCount);
  for (long pass = 0; pass < total; ++pass) {
    // The modulo sends passes left over from an uneven split back to stage 1, keeping target
    // within 1..kStageCount.
    const int target = static_cast<int>(pass / perStage) % kStageCount + 1;
    // This copy taken before the step lets the code below detect transitions, and the failure
    // message reports the stage and frame the bad pass started from.
    const GameState before = *s;
    Step(*s, keyboard.Next(*s, target));

    const std::string broken = BrokenInvariant(*s);
    if (!broken.empty()) {
      // FAIL ends the test at the first broken pass, so the message describes the earliest bad
      // state.
      FAIL() << broken << "after pass " << pass << " (seed " << seed << ", stage " << before.menu.stageNumber
             << ", frameCount " << before.run.frameCount << ")";
    }
    // Indexing by stageNumber relies on the check above having already confirmed it lies in
    // 0..kStageCount.
    ++passesOn[s->menu.stageNumber];
    if (s->menu.stageNumber != 0) longestRun[s->menu.stageNumber] = std::max(longestRun[s->menu.stageNumber], s->run.frameCount);
    if (s->run.isDead != 0 && before.run.isDead == 0) ++deaths;
    // A retry counts only when retryCount rose and the stage stayed the same. This separates it
    // from a clear that moved on to another stage.
    if (s->visit.retryCount > before.visit.retryCount && before.menu.stageNumber == s->menu.stageNumber) ++retries;
    if (s->menu.stageNumber == 0 && before.menu.stageNumber != 0) ++titles;
    // Any stage pass with playerY under 400 counts as airborne, which shows that jumps really
    // happened.
    if (s->menu.stageNumber != 0 && s->player.playerY < 400) ++airborne;
  }

  std::ostringstream summary;
  summary << total << " passes, seed " << seed << ": " << deaths << " deaths, " << retries << " retries, " << titles
          << " title returns; longest timed run per stage:";
  for (int stage = 1; stage <= kStageCount; ++stage) summary << " " << longestRun[stage];
  // Printed to stdout so the seed and the totals appear in the test log even when the test passes.
  std::printf("%s\n", summary.str().c_str());

  // The run must really have played: every stage, with deaths, retries, jumps and title trips.
  for (int stage = 1; stage <= kStageCount; ++stage) {
    // Each stage must get more than a quarter of its share; with perStage 6000 that means more
    // than 1500 passes.
    EXPECT_GT(passesOn[stage], perStage / 4) << "stage " << stage;
    EXPECT_GT(longestRun[stage], 0) << "stage " << stage << " never started its timer";
  }
  EXPECT_GT(deaths, 0);
  EXPECT_GT(retries, 0);
  EXPECT_GT(titles, 0);
  EXPECT_GT(airborne, 0);
}

}  // namespace

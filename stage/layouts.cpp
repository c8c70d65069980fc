/*
 * Turns the stored layout texts into tables of cell codes during compilation and hands them out by
 * stage number. Parse walks one stage's text character by character, checking the row shape and
 * mapping each character through CodeOf. ParseAll fills entries 1 to kStageCount. Any bad
 * character or row shape reaches the non-constexpr BadLayoutText, so the build stops.
 */
#include "stage/layouts.h"

#include <array>
#include <string_view>

#include "core/tile_codes.h"
#include "stage_layout_texts.h"

namespace {

// Not constexpr: reaching it during constant evaluation stops the build.
void BadLayoutText(const char*) {}

constexpr int CodeOf(char c) {
  switch (c) {
    case '.': return Empty;
    case '#': return Wall;
    case '2': return SpikeUp;
    case '3': return Goal;
    case '4': return SpikeLeft;
    case '5': return SpikeRight;
    case '6': return SpikeDown;
    case '7': return Checkpoint;
    case '8': return SpikeUpOff;
    case '9': return SpikeDownOff;
    case 'A': return SpikeLeftOff;
    case 'B': return SpikeRightOff;
    case 'C': return BlockOff;
    default: BadLayoutText("character other than . # 2-9 A B C in a stage layout"); return Empty;
  }
}

// LoadStageMap copies StageCols(stage) columns from these cells, so the two widths go together;
// stage 10 gives 128 columns, stage 3 gives 48.
constexpr int WidthOf(int stage) { return stage == 10 || stage == 20 ? 128 : 48; }

// Exactly kMapRows lines of exactly the stage's width, each ended by a newline.
constexpr StageLayout Parse(std::string_view text, int stage) {
  StageLayout layout;
  layout.cols = WidthOf(stage);
  std::size_t at = 0;
  for (int row = 0; row < kMapRows; ++row) {
    for (int col = 0; col < layout.cols; ++col) {
      if (at >= text.size() || text[at] == '\n') BadLayoutText("stage layout row too short");
      layout.cells[row][col] = CodeOf(text[at]);
      ++at;
    }
    // Each row needs its newline exactly at the width: a 47- or 49-character row for a 48-column
    // stage stops the build.
    if (at >= text.size() || text[at] != '\n') BadLayoutText("stage layout row too long or unended");
    ++at;
  }
  if (at != text.size()) BadLayoutText("stage layout has more than 12 rows");
  return layout;
}

// Index 0 stays empty: it answers every number that is not a stage.
constexpr std::array<StageLayout, kStageCount + 1> ParseAll() {
  std::array<StageLayout, kStageCount + 1> all{};
  for (int stage = 1; stage <= kStageCount; ++stage) all[stage] = Parse(kStageLayoutTexts[stage - 1], stage);
  return all;
}

constexpr std::array<StageLayout, kStageCount + 1> kLayouts = ParseAll();

}  // namespace

const StageLayout& StoredLayout(int stage) {
  // ParseAll never fills index 0, so this entry keeps cols at 0 and all cells empty.
  if (stage < 1 || stage > kStageCount) return kLayouts[0];
  return kLayouts[stage];
}

#include "mechanics/map_write.h"
#include "mechanics/mechanics.h"
#include "mechanics/tile_cycle_data.h"

// No look at isDead or isCleared: frameCount holds still then, so a held phase
// only rewrites what it already wrote.
void ApplyTileCycles(GameState& s) {
  for (const TileCycle& cycle : TileCycles()) {
    if (cycle.stage != s.menu.stageNumber) continue;
    const int phase = s.run.frameCount % cycle.period;
    for (const CycleWrite& w : cycle.writes)
      if (w.phase == phase) WriteScriptCell(s, w.row, w.col, w.code);
  }
}

#include "mechanics/map_write.h"
#include "mechanics/mechanics.h"
#include "mechanics/stage_script_data.h"

// A script steps when frameCount mod its period is 1, so step 0 falls on the
// first frame after the timer starts. The dead/cleared test keeps a script from
// repeating a step while frameCount holds still.
void AdvanceStageScripts(GameState& s) {
  for (const StageScript& script : StageScripts()) {
    if (script.stage != s.menu.stageNumber || s.run.isDead != 0 || s.run.isCleared != 0) continue;
    if (s.run.frameCount % script.period != 1) continue;
    int& counter = s.stage.*script.counter;
    // A counter outside 0..limit-1 has no step: a stopped script stays stopped.
    if (counter < 0 || counter >= script.limit) continue;
    ScriptStepWrites(script, counter, [&s](int row, int col, int code) { WriteScriptCell(s, row, col, code); });
    ++counter;
    if (script.cycling && counter == script.limit) counter = 0;
  }
}

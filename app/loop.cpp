#include "app/loop.h"

#include "app/pass.h"

LoopPass RunLoopPass(GameState& s, vrp::RunRecorder& recorder, GameFiles& files, GhostRace& ghost, const Look* look) {
  LoopPass done;
  RunGamePass(s, recorder, look, ghost.Drawn());
  done.kept = files.KeepPass(s, recorder);
  if (done.kept.recordStage != 0) ghost.RecordWritten(done.kept.recordStage);
  done.ghostToggled = ghost.AfterPass(s);
  return done;
}

#include "app/loop.h"

#include "game/frame.h"

LoopPass RunLoopPass(GameState& s, vrp::RunRecorder& recorder, GameFiles& files, GhostRace& ghost, const Look* look) {
  LoopPass done;
  const FrameShown shown = vrp::RecordedStep(s, recorder, ReadKeys());
  // Drawn before the ghost moves on: it shows where it stood for this pass.
  if (look) Draw(s, shown, *look, ghost.Drawn());
  done.kept = files.KeepPass(s, recorder);
  if (done.kept.recordStage != 0) ghost.RecordWritten(done.kept.recordStage);
  done.ghostToggled = ghost.AfterPass(s);
  return done;
}

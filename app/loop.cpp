#include "app/loop.h"

#include "game/frame.h"

LoopPass RunLoopPass(GameState& s, vrp::RunRecorder& recorder, GameFiles& files, GhostRace& ghost, const Look* look) {
  LoopPass done;
  const FrameShown shown = vrp::RecordedStep(s, recorder, ReadKeys());
  // Drawn before the ghost moves on: it shows where it stood for this pass.
  if (look) Draw(s, shown, *look, ghost.Drawn());
  done.kept = files.KeepPass(s, recorder);
  for (int stage = 1; stage <= kStageCount; ++stage)
    if (done.kept.Recorded(stage)) ghost.RecordWritten(stage);
  done.ghostToggled = ghost.AfterPass(s);
  return done;
}

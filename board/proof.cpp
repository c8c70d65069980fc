/*
 * Checks a submitted replay as a proven clear. It parses the replay, refuses any run not marked
 * Cleared or too long, then runs it headless and compares the end against the replay's own claims.
 * Each refusal returns at once with its reason, and only a replay that passes every check sets ok.
 */
#include "board/proof.h"

#include <memory>

#include "board/secrets.h"
#include "replay/replay_run.h"

namespace board {

vrp::RunSummary RunHeadless(const vrp::Replay& replay) {
  // The state is large: on the heap, not on a worker's stack.
  auto state = std::make_unique<GameState>();
  return vrp::RunReplay(replay, *state);
}

Proof ProveRun(std::string_view bytes, long long maxPasses) {
  Proof proof;
  vrp::ParseResult parsed = vrp::ParseReplay(bytes);
  if (!parsed.ok) {
    proof.reason = "not a replay: " + parsed.error;
    return proof;
  }
  const vrp::Replay& r = parsed.replay;
  if (r.outcome != vrp::Outcome::Cleared) {
    proof.reason = std::string("not a clear: the replay says its run ends ") + vrp::OutcomeName(r.outcome);
    return proof;
  }
  const long long total = r.TotalInputPasses();
  // Both the summed input passes and the header's count are capped: with the default limit of
  // 216000, either one at 216001 refuses, and the message shows the larger.
  if (total > maxPasses || r.passes > maxPasses) {
    proof.reason = "too long: " + std::to_string(std::max<long long>(total, r.passes)) + " passes, over the limit of " +
                   std::to_string(maxPasses);
    return proof;
  }
  const vrp::RunSummary run = RunHeadless(r);
  const std::string verdict = vrp::Verdict(r, run);
  if (verdict != "OK") {
    proof.reason = verdict;
    return proof;
  }
  if (run.stageAtEnd != r.stage) {
    proof.reason = "MISMATCH stage: expected " + std::to_string(r.stage) + ", the run ends on stage " +
                   std::to_string(run.stageAtEnd);
    return proof;
  }
  proof.ok = true;
  proof.stage = r.stage;
  proof.mode = r.mode;
  // The time comes from the replayed run's frameCount, not from a count in the file.
  proof.passes = run.frameCount;
  // The key hashes the replay as FormatReplay rewrites it from the parsed record, not the received
  // bytes.
  proof.key = Sha256Hex(vrp::FormatReplay(r, {}));
  return proof;
}

}  // namespace board

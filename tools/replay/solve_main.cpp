// velmora-solve STAGE [-o FILE] [--beam N] [--max-frames N] [--time-limit S]
// (GNU-style options: --beam=N or --beam N, in any order around STAGE)
//
// Searches a fastest speed-run clear of the stage and writes it as a replay
// (default stageNN.vrp). The header's outcome, passes and hash come from
// running the written input through the replay checker's own code.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "replay/replay_run.h"
#include "tools/replay/replay_file.h"
#include "tools/replay/solver.h"

namespace {

// Help text for -h and --help, printed to stdout with exit 0; Usage prints the same text to stderr
// on a wrong command line.
void PrintUsage(std::FILE* out) {
  std::fprintf(out, "usage: velmora-solve STAGE [-o FILE] [--beam N] [--max-frames N] [--time-limit SECONDS]\n"
               "                    [--bound PASSES] [--slow-steps] [--both-ways]\n"
               "Searches a fastest speed-run clear of STAGE (1-20) and writes it as a replay\n"
               "(default stageNN.vrp).\n");
}

// Exit 2 marks a wrong command line, kept apart from 1 (no clear, or the file cannot be written)
// and 3 (a proven bound).
int Usage() {
  PrintUsage(stderr);
  return 2;
}

// Accepts only a whole decimal string inside [low, high]: "", "12x" and "0" with low 1 all fail
// and leave out unchanged.
bool Number(const char* text, long long low, long long high, long long& out) {
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || value < low || value > high) return false;
  out = value;
  return true;
}

// Run-length encodes the solver's per-pass key bits, so Right, Right, Right, Right+Jump becomes
// two runs: 3 passes of Right, then 1 of Right and Z. Zero bits for waiting passes become a run
// with no keys. Outcome, passes and hash stay at their defaults here.
vrp::Replay ToReplay(int stage, const std::vector<std::uint8_t>& passes) {
  vrp::Replay replay;
  replay.stage = stage;
  replay.mode = vrp::Mode::SpeedRun;
  for (std::uint8_t bits : passes) {
    // A pass joins the last run only when it has the same key set and the run is still below
    // kMaxPasses; otherwise a new run starts.
    if (!replay.inputs.empty() && replay.inputs.back().passes < vrp::kMaxPasses &&
        replay.inputs.back().keys == vrp::SolverKeys(bits)) {
      ++replay.inputs.back().passes;
    } else {
      replay.inputs.push_back({1, vrp::SolverKeys(bits)});
    }
  }
  return replay;
}

}  // namespace

int main(int argc, char** argv) {
  vrp::SolveOptions options;
  std::string output;
  bool haveStage = false;
  // getopt_long reorders argv; the command recorded in the replay keeps the order typed.
  const std::vector<std::string> typed(argv, argv + argc);
  // Long-only option codes start at 256, so they cannot clash with the short letters 'o' and 'h'.
  enum { kBeam = 256, kMaxFrames, kTimeLimit, kBound, kSlowSteps, kBothWays, kHelp };
  static const option kOptions[] = {{"output", required_argument, nullptr, 'o'},
                                    {"beam", required_argument, nullptr, kBeam},
                                    {"max-frames", required_argument, nullptr, kMaxFrames},
                                    {"time-limit", required_argument, nullptr, kTimeLimit},
                                    {"bound", required_argument, nullptr, kBound},
                                    {"slow-steps", no_argument, nullptr, kSlowSteps},
                                    {"both-ways", no_argument, nullptr, kBothWays},
                                    {"help", no_argument, nullptr, kHelp},
                                    {nullptr, 0, nullptr, 0}};
  for (int c; (c = getopt_long(argc, argv, "o:h", kOptions, nullptr)) != -1;) {
    long long value = 0;
    // Every numeric option must lie between 1 and its own maximum, so 0 is refused too.
    const auto number = [&](long long high) { return Number(optarg, 1, high, value); };
    switch (c) {
      case 'o': output = optarg; break;
      case kBeam:
        if (!number(100'000'000)) return Usage();
        options.beamWidth = static_cast<std::size_t>(value);
        break;
      case kMaxFrames:
        if (!number(1'000'000)) return Usage();
        options.maxFrames = static_cast<int>(value);
        break;
      case kTimeLimit:
        if (!number(1'000'000)) return Usage();
        options.timeLimitSeconds = static_cast<double>(value);
        break;
      case kBound:
        if (!number(1'000'000)) return Usage();
        options.bound = static_cast<int>(value);
        break;
      case kSlowSteps: options.slowSteps = true; break;
      case kBothWays: options.bothWays = true; break;
      case 'h':
      case kHelp: PrintUsage(stdout); return 0;
      default: return Usage();
    }
  }
  long long stage = 0;
  // Exactly one argument may remain after the options, and it must be a stage from 1 to 20.
  if (optind + 1 == argc && Number(argv[optind], 1, 20, stage)) {
    options.stage = static_cast<int>(stage);
    haveStage = true;
  }
  if (!haveStage) return Usage();
  if (output.empty()) {
    output = vrp::RecordName(options.stage);
  }
  // Made absolute so that the error messages and the final report show the full path.
  output = std::filesystem::absolute(output).string();
  // A target that will be refused is refused before the search, not after it.
  if (std::string error; !vrp::CanWriteTextFile(output, error)) {
    std::fprintf(stderr, "velmora-solve: %s\n", error.c_str());
    return 1;
  }

  // Starting at -1 lets the first report come once a second has passed or at frame 100; after that
  // one comes every 2 s or on every hundredth frame.
  double lastReport = -1;
  const vrp::SolveResult result = vrp::Solve(options, [&](const vrp::SolveProgress& p) {
    if (p.seconds - lastReport < 2.0 && p.frame % 100 != 0) return;
    lastReport = p.seconds;
    std::fprintf(stderr, "stage %02d: frame %d, %zu states%s, nearest %d px, %zu remembered, %llu passes run, %.1f s (%.2f M passes/s)\n",
                 options.stage, p.frame, p.nodes, p.beamCut ? " (beam)" : "", p.nearest, p.visited,
                 static_cast<unsigned long long>(p.expanded), p.seconds,
                 p.seconds > 0 ? static_cast<double>(p.expanded) / p.seconds / 1e6 : 0.0);
  });
  // Exit 3 only when the search has proven that no clear exists under --bound; any other failure
  // exits 1.
  if (!result.found) {
    std::fprintf(stderr, "stage %02d: no clear found: %s\n", options.stage, result.message.c_str());
    if (result.boundProven) {
      std::fprintf(stderr, "stage %02d: proven: no clear in fewer than %d passes (%llu passes searched)\n",
                   options.stage, options.bound, static_cast<unsigned long long>(result.expanded));
      return 3;
    }
    return 1;
  }

  // The route is played again with the checker's own code; if it does not clear in the same number
  // of passes, nothing is written.
  vrp::Replay replay = ToReplay(options.stage, result.passes);
  auto state = std::make_unique<GameState>();
  const vrp::RunSummary run = vrp::RunReplay(replay, *state);
  if (run.outcome != vrp::Outcome::Cleared || run.frameCount != result.frameCount) {
    std::fprintf(stderr,
                 "stage %02d: the route found (%d passes) does not replay: the run ends %s after %d passes\n",
                 options.stage, result.frameCount, vrp::OutcomeName(run.outcome), run.frameCount);
    return 1;
  }
  // The header takes the run's own outcome, pass count and hash, so velmora-replay checks the file
  // as OK.
  replay.outcome = run.outcome;
  replay.passes = run.frameCount;
  replay.hash = run.hash;

  // snprintf cuts the summary at 159 characters rather than overflowing.
  char summary[160];
  std::snprintf(summary, sizeof summary, "%s: %d passes (%s s); %llu passes searched, at most %zu states a frame",
                result.exact ? "fastest clear (exhaustive search)" : "clear found by a beam search, maybe not the fastest",
                result.frameCount, vrp::ShownTime(result.frameCount).c_str(),
                static_cast<unsigned long long>(result.expanded), result.peakNodes);
  char title[64];
  std::snprintf(title, sizeof title, "Stage %02d, speed-run mode, found by velmora-solve", options.stage);
  std::string command = "velmora-solve";
  // Rebuilds the command as typed, without the program's path and without the output option:
  // "velmora-solve 3 -o x.vrp --beam 1000" is recorded as "velmora-solve 3 --beam 1000".
  for (std::size_t i = 1; i < typed.size(); ++i) {
    const std::string& arg = typed[i];
    // Where the file went is no part of how it was found.
    if (arg == "-o" || arg == "--output") {
      // Skips the separate file name that follows "-o" or "--output".
      ++i;
      continue;
    }
    // Covers the joined forms "-oFILE" and "--output=FILE", where the file name is part of the
    // same argument.
    if (arg.starts_with("-o") || arg.starts_with("--output=")) continue;
    command += " " + arg;
  }
  // The title, the summary and the command go at the top of the file as comment lines.
  const std::string text = vrp::FormatReplay(replay, {title, summary, "command: " + command});
  std::string error;
  // A failed write still exits 1, even though the search itself found a clear.
  if (!vrp::SaveTextFile(output, text, error)) {
    std::fprintf(stderr, "velmora-solve: %s\n", error.c_str());
    return 1;
  }
  // All reporting goes to stderr; nothing is printed to stdout.
  std::fprintf(stderr, "stage %02d: %s -> %s (%.1f s)\n", options.stage, summary, output.c_str(), result.seconds);
  return 0;
}

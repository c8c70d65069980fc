// velmora-replay --check-save DIR: each stored best time of DIR/save.dat
// against its record DIR/records/stageNN.vrp (a run of either mode), replayed
// from program start.
#pragma once

#include <cstdio>
#include <string>

namespace vrp {

// Prints one line per stage to `out`: the stored best time, the record's time
// and "proven", "no record" or "MISMATCH" with the reason. Returns the exit
// status: 0 when nothing mismatches, 1 otherwise or when DIR/save.dat cannot
// be read (one line on stderr). No DIR/save.dat is no stored time.
int CheckSave(const std::string& dir, std::FILE* out);

}  // namespace vrp

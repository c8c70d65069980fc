// velmora-replay --check-save DIR: each stored best time of DIR/save.dat
// against its record DIR/records/stageNN.vrp (a run of either mode), replayed
// from program start.
#pragma once

#include <cstdio>
#include <string>

namespace vrp {

// What a stored time without a record is: a fault (a time nothing proves),
// or, as velmora-replay --allow-missing-records asks, no fault.
enum class MissingRecord { Fails, Allowed };

// Prints one line per stage to `out`: the stored best time, the record's time
// and "proven", "no record" or "MISMATCH" with the reason, then a line for
// saves still waiting to be stored, if any. Returns the exit status: 0 when
// every stored time is proven (or, with MissingRecord::Allowed, has no
// record), 1 otherwise or when DIR/save.dat cannot be read (one line on
// stderr). No DIR/save.dat is no stored time.
int CheckSave(const std::string& dir, std::FILE* out, MissingRecord missing = MissingRecord::Fails);

}  // namespace vrp

// Records: the run behind every speed-run best time, kept as a replay in the
// folder "records" beside the best-time file (stageNN.vrp), and the last
// finished run of any kind (last.vrp).
#pragma once

#include "replay/recorder.h"

// After every pass of the game: when the pass stored a new speed-run best time,
// writes its run as records/stageNN.vrp (after the best time itself). A failed
// write prints one line on stderr and changes nothing else.
void KeepRecords(vrp::RunRecorder& recorder);

// When the game closes: writes the last finished run as records/last.vrp.
void KeepLastRecord(vrp::RunRecorder& recorder);

// The record file `name` ("stage03.vrp") beside the best-time file, written
// into `out`; false when the path does not fit.
bool RecordPath(const char* name, char* out, std::size_t size);

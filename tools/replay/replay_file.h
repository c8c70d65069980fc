// Reading a replay file from disk, with the error text the tools print.
#pragma once

#include <string>

#include "replay/replay_format.h"

namespace vrp {

// Parses the file at `path`; on failure `error` says what and where.
bool LoadReplayFile(const std::string& path, Replay& replay, std::string& error);

// Writes `text` to `path` whole, atomically (WriteFileAtomically).
bool SaveTextFile(const std::string& path, const std::string& text, std::string& error);

}  // namespace vrp

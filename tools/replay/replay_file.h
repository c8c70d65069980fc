// Reading a replay file from disk, with the error text the tools print.
#pragma once

#include <cstdio>
#include <string>

#include "replay/replay_format.h"

namespace vrp {

// Parses the file at `path`, read by the game's one reader of regular files
// (a FIFO or a device in its place would hang the tool; a file over
// kMaxReplayFileBytes is no replay); on failure `error` says what and where.
bool LoadReplayFile(const std::string& path, Replay& replay, std::string& error);

// False, with the reason in `error`, when `path` names anything but a regular
// file (a link, a folder, a device, a FIFO): a tool's output never replaces
// nor writes through such a thing. A missing file is fine.
bool CanWriteTextFile(const std::string& path, std::string& error);

// Writes `text` to `path` whole with the game's atomic writer (an unnamed
// temporary file renamed into place), once CanWriteTextFile allows it.
bool SaveTextFile(const std::string& path, const std::string& text, std::string& error);

}  // namespace vrp

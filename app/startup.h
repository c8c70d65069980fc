#pragma once

#include <filesystem>
#include <string>

#include "core/game_state.h"

// Start-up after the window exists: initial values, pictures from pictureDir
// (by default "画像" of the working directory), colours, stage layouts; the
// best times are the caller's to read (GameFiles). A missing picture is no
// picture; a missing folder is reported in one line on stderr naming `looked` (every
// place the caller tried), or the folder itself when that is empty.
void StartUp(GameState& s, const std::filesystem::path& pictureDir = "画像",
             const std::string& looked = {});

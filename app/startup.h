#pragma once

#include <filesystem>

#include "core/game_state.h"

// Start-up after the window exists: initial values, pictures from pictureDir
// (by default "画像" of the working directory), colours, best times from
// BestTimeFilePath(), stage layouts. A missing picture is no picture.
void StartUp(GameState& s, const std::filesystem::path& pictureDir = "画像");

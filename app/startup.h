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

// StartUp in two halves, for a first frame as early as the pictures allow:
// everything the title screen shows, then the rest of the pictures (loaded
// while the title is on screen).
void StartUpTitle(GameState& s, const std::filesystem::path& pictureDir, const std::string& looked = {});
void LoadStagePictures(GameState& s, const std::filesystem::path& pictureDir);

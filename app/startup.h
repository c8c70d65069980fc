#pragma once

#include <filesystem>
#include <string>

#include "core/game_state.h"
#include "core/look.h"

// The state as the game starts: initial values and the stage layouts; the
// best times are the caller's to read (GameFiles). No picture: a program that
// draws nothing needs only this.
void StartState(GameState& s);

// The look from pictureDir (by default "画像" of the working directory) and
// the colours, and the pads described beside the folder. A missing picture is
// no picture; a missing folder is reported in one line on stderr naming
// `looked` (every place the caller tried), or the folder itself when that is
// empty.
void LoadLook(Look& look, const std::filesystem::path& pictureDir = "画像", const std::string& looked = {});

// LoadLook in two halves, for a first frame as early as the pictures allow:
// everything the title screen shows, then the rest of the pictures (loaded
// while the title is on screen).
void LoadTitleLook(Look& look, const std::filesystem::path& pictureDir, const std::string& looked = {});
void LoadStagePictures(Look& look, const std::filesystem::path& pictureDir);

// Both, for a program with a window.
void StartUp(GameState& s, Look& look, const std::filesystem::path& pictureDir = "画像",
             const std::string& looked = {});

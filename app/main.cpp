#include <getopt.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "app/game_files.h"
#include "app/ghost_race.h"
#include "app/locations.h"
#include "app/loop.h"
#include "app/settings.h"
#include "app/startup.h"
#include "files/files.h"
#include "platform/key_table.h"
#include "platform/platform.h"
#include "replay/recorder.h"
#include "window_icon.h"
#if VELMORA_BOARD_LINK
#include "app/board_link.h"
#include "tools/replay/board_http.h"
#endif

namespace {

// The keys' and pads' part of --help, from the key table.
std::string KeyHelp() {
  // Names in a column of 24; longer ones put their help on a line of its own.
  const auto line = [](std::string& text, std::string what, std::string_view help) {
    constexpr std::size_t kColumn = 24;
    if (what.size() >= kColumn)
      what += "\n" + std::string(2 + kColumn, ' ');
    else
      what.resize(kColumn, ' ');
    text += "  " + what;
    text += help;
    text += "\n";
  };
  std::string keys = "Keys (the game's keys can be changed in the settings file):\n";
  std::string pads = "\nGamepads (any that SDL knows, plugged in at any time):\n";
  for (const ActionFacts& action : kActions) {
    std::string names, buttons;
    const auto add = [](std::string& list, std::string_view name) {
      if (!list.empty()) list += ", ";
      list += name;
    };
    for (Key key : KeysOf(action.action)) {
      const KeyFacts& row = FactsOf(key);
      add(names, row.sdlName);
      if (row.pad != PadButton::None) add(buttons, kPadButtonNames[static_cast<int>(row.pad)]);
      if (row.stick != StickWay::None) add(buttons, kStickWayNames[static_cast<int>(row.stick)]);
    }
    line(keys, names, action.help);
    if (!buttons.empty()) line(pads, buttons, action.help);
  }
  line(keys, "F11, Alt+Enter", "switch between the window and full screen");
  line(keys, "Ctrl+Q", "quit (as closing the window does)");
  return keys + pads;
}

void PrintUsage(std::FILE* out) {
  std::fprintf(out,
               "Usage: velmora [--fullscreen | --windowed] [--ghost FILE.vrp]\n"
               "       velmora -h | --help | -V | --version\n"
               "\n"
               "A 2D maze platformer. Choose a stage and a mode on the title, then play.\n"
               "\n"
               "Options:\n"
               "  --fullscreen   start in full screen\n"
               "  --windowed     start in a window\n"
               "                 (without either: as the settings file says, by default a\n"
               "                 640 x 480 window)\n"
               "  --ghost FILE   race the run of a record (.vrp) on its stage, in place of\n"
               "                 the stage's own best run\n"
               "  -h, --help     show this text and exit\n"
               "  -V, --version  show the version and exit\n"
               "\n"
               "%s"
               "Other pads can be described in gamecontrollerdb.txt beside the settings\n"
               "file or beside the picture folder (SDL's format), or in\n"
               "SDL_GAMECONTROLLERCONFIG.\n"
               "\n"
               "Settings: $XDG_CONFIG_HOME/velmora/%s (by default\n"
               "~/.config/velmora/%s), a commented text file: full screen or a\n"
               "window, the window's size and the ghost (written back when changed in the\n"
               "game), the keys of each action, by SDL key name, and a board of best\n"
               "times with your name there (board = https://..., name = ...).\n"
               "\n"
               "Pictures are read from the first of these folders that exists:\n"
               "  ./%s, in the working directory\n"
               "  $VELMORA_DATA_DIR/%s\n"
               "  the installed copy, found from the program's folder or at %s\n"
               "  assets/%s of the source tree, when run from a build folder\n"
               "  velmora/%s in each folder of $XDG_DATA_DIRS\n"
               "Best times are kept in ./save.dat when the pictures come from the working\n"
               "directory, otherwise in $XDG_DATA_HOME/velmora/save.dat (by default\n"
               "~/.local/share/velmora/save.dat).\n",
               KeyHelp().c_str(), kSettingsFileName, kSettingsFileName, kPictureFolder, kPictureFolder,
               BuiltInstallLayout().dataDir.c_str(), kPictureFolder, kPictureFolder);
}

// What closing the window keeps, for the end the display's loss forces.
struct Closing {
  SettingsKeeper* settings = nullptr;
  GameState* state = nullptr;
  vrp::RunRecorder* recorder = nullptr;
  GameFiles* files = nullptr;
};
Closing closing;

// Closing the window ends the run under way; the last finished run is kept.
void KeepAtClose() {
  closing.settings->Flush();
  closing.recorder->Close(*closing.state);
  closing.files->KeepLastRun(*closing.recorder);
  // A best time still waiting for another copy's lock gets a few seconds more.
  closing.files->Flush(*closing.state);
}

// A wrong command line gets one line and a pointer to the full usage.
int UsageError(const std::string& what) {
  std::fprintf(stderr, "velmora: %s (see 'velmora --help')\n", what.c_str());
  return 2;
}

std::filesystem::path ExecutablePath(const char* argv0) {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) self = std::filesystem::absolute(argv0, error);
  return self;
}

}  // namespace

int main(int argc, char** argv) {
  // Started again by PlatformInit to ask the OpenGL driver's name: answers and ends here.
  AnswerRendererProbe();
  int windowed = -1;  // as the settings say, unless an option says otherwise
  std::string ghostFile;
  static const option kOptions[] = {{"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, 'V'},
                                    {"fullscreen", no_argument, nullptr, 'f'},
                                    {"windowed", no_argument, nullptr, 'w'},
                                    {"ghost", required_argument, nullptr, 'g'},
                                    {nullptr, 0, nullptr, 0}};
  opterr = 0;  // one line of our own
  for (int c; (c = getopt_long(argc, argv, "hV", kOptions, nullptr)) != -1;) {
    switch (c) {
      case 'h': PrintUsage(stdout); return 0;
      case 'V': std::printf("velmora %s\n", VELMORA_VERSION); return 0;
      case 'f': windowed = 0; break;
      case 'w': windowed = 1; break;
      case 'g': ghostFile = optarg; break;
      default: {
        if (optopt == 'g') return UsageError("option '--ghost' needs a file");
        // A cluster of short options leaves optind on it; optopt names the letter.
        const char* given = argv[optind - 1];
        if (given[0] == '-' && given[1] == '-') return UsageError(std::string("unknown option '") + given + "'");
        return UsageError(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
      }
    }
  }
  if (optind < argc) return UsageError(std::string("unexpected argument '") + argv[optind] + "'");

  std::error_code error;
  const std::filesystem::path cwd = std::filesystem::current_path(error);
  const LocationEnvironment environment = CurrentLocationEnvironment();
  const GameLocations places = FindGameLocations(cwd, environment, ExecutablePath(argv[0]));
  if (places.pictureDir.empty()) {
    // Without any picture folder the game would be a black window: say so and stop.
    const std::string text = "The game's pictures were not found. Looked for the folder " +
                             DescribePlaces(places.looked) +
                             ".\nReinstall the game, or set VELMORA_DATA_DIR to the folder holding " +
                             kPictureFolder + ".";
    std::fprintf(stderr, "velmora: %s\n", text.c_str());
    ShowErrorMessage(text.c_str());
    return 1;
  }
  if (!places.saveNote.empty()) std::fprintf(stderr, "velmora: %s\n", places.saveNote.c_str());
  if (places.saveFile.empty())
    std::fprintf(stderr, "velmora: no home folder for best times; keeping them in \"save.dat\" of the working directory\n");
  GameFiles files(places.saveFile.empty() ? "save.dat" : places.saveFile.string());

  // The player's settings: how the window opens and the keys.
  const std::filesystem::path settingsFolder = SettingsFolder(environment);
  SettingsKeeper settings(settingsFolder.empty() ? settingsFolder : settingsFolder / kSettingsFileName);
  if (windowed < 0) windowed = settings.settings().fullScreen ? 0 : 1;
  SetWindowSize(settings.settings().width, settings.settings().height);
  SetPictureScaling(settings.settings().fitPicture ? 1 : 0);
  ApplyKeySettings(settings.settings());

  // VELMORA_FONT names another font file to draw text with, read like every
  // file the game opens: a pipe or a device there is refused, never waited on.
  static std::string fontBytes;
  if (const char* font = std::getenv("VELMORA_FONT"); font != nullptr && *font != '\0') {
    constexpr std::size_t kLargestFont = 64u * 1024 * 1024;
    std::string why;
    switch (ReadWholeFile(font, fontBytes, kLargestFont, why)) {
      case ReadResult::Read: UseTextFont(fontBytes.data(), fontBytes.size(), font); break;
      case ReadResult::Missing: why = "no such file"; [[fallthrough]];
      case ReadResult::Failed:
        std::fprintf(stderr, "velmora: cannot use the font %s (VELMORA_FONT): %s; using the built-in one\n", font,
                     why.c_str());
        break;
    }
  }
  ChangeWindowMode(windowed);
  // A failed start is reported (by the platform, on stderr) and is not success.
  if (PlatformInit() != 0) return 1;
  SetWindowTitle("Velmora");
  SetWindowIcon(kWindowIconPng, kWindowIconPngBytes);

  // The ghost's switch is kept in the settings; off until the player turns it on.
  const std::string folder = FolderOf(files.SaveFile());
  auto ghost = std::make_unique<GhostRace>(files.RecordsFolder());
  ghost->SetShown(StartingGhostChoice(settings, folder.empty() ? "settings" : folder + "/settings"));
  if (!ghostFile.empty()) {
    ghost->UseRecord(ghostFile);
    ghost->SetShown(true);  // asked for on the command line: shown for this run of the program
  }

  // A board of best times, when the settings name one.
#if VELMORA_BOARD_LINK
  std::unique_ptr<BoardLink> board;
  if (!settings.settings().board.empty()) {
    std::string base;
    const std::string why = board::CheckBoardUrl(settings.settings().board, base);
    if (!why.empty()) {
      std::fprintf(stderr, "velmora: the board setting is not used: %s\n", why.c_str());
    } else {
      if (settings.settings().name.empty())
        std::fprintf(stderr, "velmora: no name is set for the board: its times are shown, none is sent\n");
      BoardPlaces places;
      if (!settingsFolder.empty()) places.tokenFile = (settingsFolder / "board-token").string();
      places.outboxFolder = folder.empty() ? "outbox" : folder + "/outbox";
      places.cacheFolder = BoardCacheFolder();
      board = std::make_unique<BoardLink>(base, settings.settings().name, places);
      // Sent once the new best and its record are both stored, never in the pass.
      files.OnBestKept([link = board.get()](int stage, double, const std::string& record) {
        link->RecordKept(stage, record);
      });
      // G then cycles on to the board's best run, fetched into the cache in the background.
      if (!places.cacheFolder.empty())
        ghost->UseBoardRuns([cache = places.cacheFolder](int stage, bool speedRun) {
          return BoardGhostFile(cache, stage, speedRun);
        });
    }
  }
  int titledStage = -1;  // the stage and mode the window's title speaks of
  std::string title = "Velmora";
#else
  if (!settings.settings().board.empty())
    std::fprintf(stderr, "velmora: this build has no link to a board: the board setting is not used\n");
#endif

  auto state = std::make_unique<GameState>();
  auto recorder = std::make_unique<vrp::RunRecorder>();  // every buffer of the recording, made once
  Look look;
  StartState(*state);
  LoadTitleLook(look, places.pictureDir, DescribePlaces(places.looked));
  files.ReadBestTimes(*state);
  if (!settingsFolder.empty()) AddGamepadMappings((settingsFolder / "gamecontrollerdb.txt").c_str());

  // Full screen or the window's size, changed in the game, are written back;
  // how it started (an option may differ from the file) is no change.
  int inWindow = 1, width = 0, height = 0;
  if (GetWindowState(&inWindow, &width, &height) == 0) settings.Baseline(inWindow == 0, width, height);
  closing = {&settings, state.get(), recorder.get(), &files};
  OnDisplayLost(KeepAtClose);
  // The pass decides; what it did is kept here, outside it.
  int iteration = 0;
  while (PresentFrame() == 0 && PumpMessages() == 0 && ClearScreen() == 0) {
    // The title's first frame is on screen now: the rest of the pictures load
    // while it shows (the passes missed meanwhile are caught up, unseen).
    if (++iteration == 2) LoadStagePictures(look, places.pictureDir);
    const LoopPass done = RunLoopPass(*state, *recorder, files, *ghost, &look);
    if (done.ghostToggled) settings.SetGhost(ghost->Shown());
#if VELMORA_BOARD_LINK
    if (board && done.ghostToggled && ghost->ShowsBoard()) board->WantBest(*state);
#endif
    // What G did shows in the title bar for a moment, never in the picture;
    // with a board set, the chosen stage's board the rest of the time.
    bool retitle = ghost->NoteChanged();
#if VELMORA_BOARD_LINK
    if (board) {
      // What the board's worker brought back, outside the pass.
      board->AfterPass(*state, ghost->ShowsBoard());
      for (std::uint32_t got = board->TakeFetchedGhosts(); got != 0; got &= got - 1)
        ghost->BoardRunFetched(std::countr_zero(got));
      const int chosen = (state->menu.stageNumber != 0 ? state->menu.stageNumber : state->menu.menuStage) * 2 +
                         state->menu.speedRunMode;
      if (board->TakeNews() || chosen != titledStage) {
        titledStage = chosen;
        retitle = true;
      }
    }
    if (retitle && board && ghost->Note()[0] == '\0') {
      std::string line = board->TitleLine(*state);
      if (line != title) {
        title = std::move(line);
        SetWindowTitle(title.c_str());
      }
      retitle = false;
    }
    if (retitle) title.clear();  // G's note stands there now
#endif
    if (retitle) SetWindowTitle(WindowTitle(ghost->Note()).c_str());
    if (GetWindowState(&inWindow, &width, &height) == 0) settings.Notice(inWindow == 0, width, height);
  }
  KeepAtClose();
  PlatformEnd();
  return 0;
}

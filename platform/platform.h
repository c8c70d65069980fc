// The game's only door to the outside world: window, pictures, text, keys
// (gamepads, where there are any, press keys too).
// Plain types only, so the game logic never sees SDL. A program links one
// implementation of this header: sdl/ (the desktop game), web/ (the page),
// null/ (headless tools) or the recording fake in tests/.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/keys.h"

using Colour = std::uint32_t;

constexpr int kNoImage = -1;
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// The first step of main in a program that opens a window. PlatformInit asks
// the OpenGL driver's name in a process of its own, this program started
// again: there this answers and ends the process. Elsewhere it returns at
// once; a program that never calls it is not asked, and draws without OpenGL
// where SDL would otherwise have a choice.
void AnswerRendererProbe();

// 1: a window; 0: desktop full screen. Before PlatformInit it chooses how the
// game starts; later it switches at once. Returns 0, or -1 if the switch failed.
int ChangeWindowMode(int windowed);
// Returns 0, or -1 after printing the reason on stderr. Everything is drawn
// off-screen; PresentFrame shows it.
int PlatformInit();
int SetWindowTitle(const char* text);
// After PlatformInit: the window's icon from a PNG file's bytes. 0, or -1 when
// there is no window or the bytes are no PNG.
int SetWindowIcon(const unsigned char* png, int bytes);

// Fills handles[0..total) with one handle per cell, left to right, then the next
// row. On failure every handle is kNoImage and -1 is returned.
int LoadDividedImage(const char* path, int total, int across, int down, int cellWidth,
                     int cellHeight, int* handles);
// A handle for the whole picture, or kNoImage.
int LoadImage(const char* path);
Colour MakeColour(int red, int green, int blue);

int ClearScreen();
int PresentFrame();
int PumpMessages();
// The keys held now (empty when the keyboard cannot be read). A gamepad
// button or a touch control holds the key it stands for.
KeySet ReadKeys();
// The player's keys. A key is named as SDL names it ("Z", "Space", "Left
// Shift", "Return"); KeyFromName gives its id, or -1 for no such key.
int KeyFromName(const char* name);
// From now on the keys given (ids from KeyFromName) hold `key`, in place of
// those that did; with none, nothing holds it. By default the key of each
// name holds it. Returns 0, or -1 for a bad id.
int BindKeys(Key key, const int* keys, int count);
// Before PlatformInit: the size the window opens at. Later: resizes it.
int SetWindowSize(int width, int height);
// Before PlatformInit: the bytes of a font file to draw text with in place of
// the built-in one (the caller read the file, and keeps the bytes alive);
// `name` is for messages. A font that does not open falls back to the
// built-in one with one line. Returns 0.
int UseTextFont(const void* bytes, std::size_t size, const char* name);
// How the 640 x 480 picture fills a window larger than it: 0 by whole
// factors alone (every pixel a square, black around), 1 as large as fits
// (the largest whole factor, then one smooth last step). The picture drawn
// is the same. 0 by default; returns 0.
int SetPictureScaling(int fit);
// The window now: 1 in a window or 0 in full screen, and the window's size
// when not in full screen. -1 when there is no window.
int GetWindowState(int* windowed, int* width, int* height);
// Adds the gamepad mappings of a gamecontrollerdb.txt file, after PlatformInit.
// Returns how many were added (0 if there is no such file), or -1 after
// printing the reason on stderr.
int AddGamepadMappings(const char* path);

// Pictures are drawn at their own size, top-left at (x, y); fully transparent
// pixels leave what lies beneath. kNoImage (or any unknown handle) draws
// nothing and returns -1.
int DrawImage(int x, int y, int handle);
// The picture turned clockwise by quarterTurns quarter turns (any whole
// number; 4 is a full turn), its turned top-left at (x, y): a square tile
// covers the same square as unturned.
int DrawTurnedTile(int x, int y, int handle, int quarterTurns);
// mode 0: opaque; mode 1: blended with opacity param / 255.
int SetBlendMode(int mode, int param);
int DrawFormattedText(int x, int y, Colour colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

int PlatformEnd();

// The display can go away under the game (its X server ends, or closes the
// window's connection): then `keep` runs once, to keep what closing the
// window keeps, one line goes to stderr and the program ends with status 1.
// `keep` may make no platform call. Platforms without such an end ignore it.
void OnDisplayLost(void (*keep)());

// A message box for an error that stops the game before its window opens
// (the caller prints the text on stderr too). Returns 0 once the player has
// dismissed it, or -1 when there is no desktop to show it on.
int ShowErrorMessage(const char* text);

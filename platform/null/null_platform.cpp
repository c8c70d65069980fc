// Headless platform: no window, no pictures, no keys; every call succeeds at
// once. Tools that feed keys to the step themselves run on this.
#include <cstring>

#include "platform/platform.h"

// Every setup call reports success at once, so a tool can run the same start-up as the game with
// nothing to open.
int ChangeWindowMode(int) { return 0; }
int PlatformInit() { return 0; }
int SetWindowTitle(const char*) { return 0; }
int SetWindowIcon(const unsigned char*, int) { return 0; }

// Every handle is set to kNoImage and -1 is returned, the header's failure result, so each cell
// reads as a missing picture; `total` of zero or less writes nothing.
int LoadDividedImage(const char*, int total, int, int, int, int, int* handles) {
  for (int i = 0; i < total; ++i) handles[i] = kNoImage;
  return -1;
}
int LoadImage(const char*) { return kNoImage; }
// Packs the channels as 0xRRGGBB, each masked to its low 8 bits: (255, 128, 0) gives 0xFF8000, and
// 256 wraps to 0.
Colour MakeColour(int red, int green, int blue) {
  return static_cast<Colour>((red & 0xFF) << 16 | (green & 0xFF) << 8 | (blue & 0xFF));
}

int ClearScreen() { return 0; }
int PresentFrame() { return 0; }
int PumpMessages() { return 0; }
// An empty set: no key is ever held here.
KeySet ReadKeys() { return {}; }
int AddGamepadMappings(const char*) { return 0; }

int DrawImage(int, int, int) { return 0; }
int DrawTurnedTile(int, int, int, int) { return 0; }
int SetBlendMode(int, int) { return 0; }
int DrawFormattedText(int, int, Colour, const char*, ...) { return 0; }

int PlatformEnd() { return 0; }

// -1 is the header's answer for no desktop to show the box on.
int ShowErrorMessage(const char*) { return -1; }

void OnDisplayLost(void (*)()) {}

int KeyFromName(const char*) { return -1; }
int BindKeys(Key, const int*, int) { return 0; }
int SetWindowSize(int, int) { return 0; }
int UseTextFont(const void*, std::size_t, const char*) { return 0; }
int SetPictureScaling(int) { return 0; }
void AnswerRendererProbe() {}
// -1 says there is no window; the three outputs are left untouched.
int GetWindowState(int*, int*, int*) { return -1; }

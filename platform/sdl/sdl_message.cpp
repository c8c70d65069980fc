// A message box needs no window of the game's own, nor SDL's video started.
#include <SDL.h>

#include "platform/platform.h"

int ShowErrorMessage(const char* text) {
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Velmora", text, nullptr) == 0 ? 0 : -1;
}

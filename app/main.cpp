#include <cstdio>
#include <memory>

#include "app/pass.h"
#include "app/startup.h"
#include "platform/platform.h"

int main() {
  ChangeWindowMode(1);
  // A failed start is reported (by the platform, on stderr) and is not success.
  if (PlatformInit() != 0) return 1;
  SelectBackBuffer(kBackScreen);
  SetWindowTitle("Velmora");

  auto state = std::make_unique<GameState>();
  StartUp(*state);

  while (PresentFrame() == 0 && PumpMessages() == 0 && ClearScreen() == 0) RunPass(*state);

  PlatformEnd();
  return 0;
}

// The least a 60 Hz SDL program can do, as the yardstick of the key latency
// benchmark (key_latency.sh): a 640 x 480 window with SDL's software
// renderer, grey, with a white square while any key is held. Each loop waits
// for its deadline, reads the events, draws and presents.
#include <SDL.h>

#include <ctime>

namespace {

long long NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

}  // namespace

int main(int, char**) {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("bare loop", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480, 0);
  SDL_Renderer* renderer = window != nullptr ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  if (renderer == nullptr) return 1;
  const long long start = NowNs();
  int held = 0;
  for (long long frame = 0;; ++frame) {
    const long long deadline = start + frame * 1'000'000'000LL / 60;
    if (deadline > NowNs()) {
      timespec t{static_cast<time_t>(deadline / 1'000'000'000LL), static_cast<long>(deadline % 1'000'000'000LL)};
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr);
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT) return 0;
      if (e.type == SDL_KEYDOWN && e.key.repeat == 0) ++held;
      if (e.type == SDL_KEYUP && held > 0) --held;
    }
    SDL_SetRenderDrawColor(renderer, 90, 90, 90, 255);
    SDL_RenderClear(renderer);
    if (held > 0) {
      const SDL_Rect square{270, 190, 100, 100};
      SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
      SDL_RenderFillRect(renderer, &square);
    }
    SDL_RenderPresent(renderer);
  }
}

// Test-only LD_PRELOAD library: runs the game's passes in lockstep with
// velmora_key_player, so keys typed through a real X server land in exactly
// the passes a route says, however busy the machine.
//
// The frame pacer sleeps once per pass until an absolute time on the
// monotonic clock. Here that sleep tells the key player that a pass is about
// to start (the pass number on the fifo VELMORA_LOCKSTEP/ready) and waits
// until the player has set the keys for it (one byte on VELMORA_LOCKSTEP/go).
// The monotonic clock the game sees stands still between passes and moves to
// each deadline, so the pacer is never late and always sleeps. If the player
// goes away, the game goes on at normal speed.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static int64_t gVirtual = -1;
static int gReady = -2, gGo = -2;
static int64_t gPass = 0;

static int64_t Ns(const struct timespec* t) { return (int64_t)t->tv_sec * 1000000000 + t->tv_nsec; }
static void ToSpec(int64_t ns, struct timespec* t) {
  t->tv_sec = (time_t)(ns / 1000000000);
  t->tv_nsec = (long)(ns % 1000000000);
}

static int RealClock(clockid_t id, struct timespec* t) {
  static int (*real)(clockid_t, struct timespec*) = NULL;
  if (real == NULL) real = (int (*)(clockid_t, struct timespec*))dlsym(RTLD_NEXT, "clock_gettime");
  return real(id, t);
}

static int Linked(void) {
  if (gReady == -2) {
    const char* dir = getenv("VELMORA_LOCKSTEP");
    char path[4096];
    gReady = gGo = -1;
    if (dir == NULL) return 0;
    signal(SIGPIPE, SIG_IGN);  // a player gone is a failed write, not the end of the game
    snprintf(path, sizeof path, "%s/ready", dir);
    gReady = open(path, O_WRONLY | O_CLOEXEC);
    snprintf(path, sizeof path, "%s/go", dir);
    gGo = open(path, O_RDONLY | O_CLOEXEC);
    if (gReady < 0 || gGo < 0) fprintf(stderr, "lockstep_clock: cannot open the fifos in %s\n", dir);
  }
  return gReady >= 0 && gGo >= 0;
}

static void Unlink(void) {
  close(gReady);
  close(gGo);
  gReady = gGo = -1;
}

int clock_gettime(clockid_t id, struct timespec* t) {
  const int result = RealClock(id, t);
  if (result != 0 || id != CLOCK_MONOTONIC || !Linked()) return result;
  if (gVirtual < 0) gVirtual = Ns(t);
  ToSpec(gVirtual, t);
  return 0;
}

int clock_nanosleep(clockid_t id, int flags, const struct timespec* request, struct timespec* remain) {
  static int (*real)(clockid_t, int, const struct timespec*, struct timespec*) = NULL;
  if (real == NULL)
    real = (int (*)(clockid_t, int, const struct timespec*, struct timespec*))dlsym(RTLD_NEXT, "clock_nanosleep");
  if (id != CLOCK_MONOTONIC || (flags & TIMER_ABSTIME) == 0 || !Linked()) return real(id, flags, request, remain);
  ++gPass;
  char go = 0;
  if (write(gReady, &gPass, sizeof gPass) != sizeof gPass || read(gGo, &go, 1) != 1) {
    Unlink();
    return real(id, flags, request, remain);
  }
  if (Ns(request) > gVirtual) gVirtual = Ns(request);
  return 0;
}

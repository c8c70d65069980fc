/* Loaded before a headless tool by headless_check.sh: a tool that changes its
   working directory ends at once, naming where it went. */
#include <stdio.h>
#include <stdlib.h>

int chdir(const char* path) {
  fprintf(stderr, "changed directory to %s\n", path);
  abort();
}

int fchdir(int fd) {
  fprintf(stderr, "changed directory to descriptor %d\n", fd);
  abort();
}

/* Runs until it is stopped from outside. */
#include <stdio.h>
#include <unistd.h>

volatile unsigned long spins;

int main(void) {
  printf("looping %d\n", (int)getpid());
  fflush(stdout);
  for (;;) ++spins;
}

/* Takes SIGUSR1 with a handler of its own. */
#include <signal.h>
#include <stdio.h>

volatile sig_atomic_t handled;

static void on_usr1(int sig) { handled = sig; }

int main(void) {
  signal(SIGUSR1, on_usr1);
  raise(SIGUSR1);
  printf("handled %d\n", (int)handled);
  return 0;
}

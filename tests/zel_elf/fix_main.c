/* A program with data, bss, TLS, a common symbol, a weak symbol and calls into the C
   library, so that its object, executable and PIE forms carry every common relocation. */
#include <stdio.h>
#include <stdlib.h>

int initialised = 42;
static int hidden_counter;
__thread int per_thread = 7;
__attribute__((weak)) int weak_value = 3;
const char message[] = "hello";

static int bump(int by) { return hidden_counter += by; }

int compute(int x) { return bump(x) + initialised + per_thread + weak_value; }

int main(int argc, char** argv) {
  printf("%s %d\n", message, compute(argc));
  return argc > 5 ? EXIT_FAILURE : 0;
}

/*
 * Prints a greeting with 30, the sum 1+4+9+16.
 */
#include <stdio.h>

static int square(int x) { return x * x; }

int main(void) {
  int total = 0;
  for (int i = 1; i <= 4; i++) total += square(i);
  printf("hello from i686: %d\n", total);
  return 0;
}

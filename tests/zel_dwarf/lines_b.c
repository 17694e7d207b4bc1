/*
 * Supplies other_b, which inlines helper and is itself called by other_c.
 */
#include "lines_b.h"

int other_b(int v) {
  int w = helper(v);
  if (w > 10)
    w -= 3;
  return w * 2;
}

static int hidden(int q) { return q + 7; }

int other_c(int q) { return hidden(q) * other_b(q); }

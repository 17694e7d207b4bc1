// Two compilation units with inlined code, for the nearest-line lookup.
static inline __attribute__((always_inline)) int square(int x) {
  int y = x * x;
  return y + 1;
}

static inline __attribute__((always_inline)) int twice_square(int x) {
  int s = square(x);
  return s + square(s);
}

int counter = 3;

int use_a(int n) {
  int total = 0;
  for (int i = 0; i < n; ++i)
    total += twice_square(i + counter);
  return total;
}

int other_b(int);

int main(int argc, char** argv) {
  (void)argv;
  int r = use_a(argc);
  r += other_b(r);
  return r & 1;
}

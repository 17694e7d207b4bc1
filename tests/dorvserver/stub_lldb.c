/* A program for an outside debugger: one global set by the source, then an exit code. */
int global_counter = 5;

int main(void) {
  global_counter = 17;
  global_counter += 1;
  return global_counter - 10;
}

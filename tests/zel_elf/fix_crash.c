/* Dies of SIGSEGV, so that the kernel writes a core file. */
int main(int argc, char** argv) {
  volatile int* p = 0;
  (void)argv;
  return *p + argc;
}

// The debugger with the console interpreter.
#include "dorv/shell/main.h"

int main(int argc, char** argv) {
  captured_main_args args = {argc, argv, 0, "console"};
  return dorv_main(&args);
}

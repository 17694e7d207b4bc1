// The debugger starting with the text-window interpreter.
#include "dorv/shell/main.h"

int main(int argc, char** argv) {
  captured_main_args args = {argc, argv, 0, "tui"};
  return dorv_main(&args);
}

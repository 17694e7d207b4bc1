// main of the linker, in its steps: the process set-up, the built-in defaults, the
// emulation, the command line, the script, the link pass, writing and closing.
#pragma once

int vinder_main(int argc, char** argv);
// The exit clean-up that removes a partly written output.
void delete_partial_output();

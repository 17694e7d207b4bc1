// Puts the debugger's output streams on memory streams and registers the framework's own
// settings once, so that unit tests can drive the routines and read what they printed.
#pragma once

#include <string>

struct ui_file;

namespace ixo::dorv::test {

// Sets up (once) and empties the captured output.
void reset_output();
std::string take(ui_file* stream);
std::string take_stdout();
std::string take_stderr();
// Screen size for the pager: width, height (UINT_MAX for unlimited).
void set_screen(unsigned width, unsigned height);

}  // namespace ixo::dorv::test

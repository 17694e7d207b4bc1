// Puts the debugger's output streams on memory streams and registers the framework's own
// settings once, so that unit tests can drive the routines and read what they printed.
#pragma once

#include <string>

#include "dorv/output/ui_file.h"

namespace ixo::dorv::test {

// Sets up (once) and empties the captured output.
void reset_output();
std::string take(ui_file* stream);
std::string take_stdout();
std::string take_stderr();
// What body printed to a memory stream of its own, handed to it.
template <typename Body>
std::string printed(Body&& body) {
  struct Stream {
    ui_file* file = mem_fileopen();
    ~Stream() { ui_file_delete(file); }
  } stream;
  body(stream.file);
  return take(stream.file);
}
// The message of the internal error that body raises, without its file and line (both
// questions of the internal problem are answered no, so the call throws instead of ending).
std::string internal_error_of(void (*body)(void*), void* context);
template <typename Body>
std::string internal_error_of(Body body) {
  return internal_error_of([](void* c) { (*static_cast<Body*>(c))(); }, &body);
}
// Screen size for the pager: width, height (UINT_MAX for unlimited).
void set_screen(unsigned width, unsigned height);

}  // namespace ixo::dorv::test

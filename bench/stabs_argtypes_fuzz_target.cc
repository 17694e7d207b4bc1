// libFuzzer target: the argument types of a method variant read off an arbitrary mangled
// name (older scheme, or "_Z" names through the component tree) for a class Foo. Messages
// are expected; crashes, reads outside the input and hangs are failures. Built and run by
// bench/stabs_argtypes_fuzz.
#include <cstdint>
#include <string>

#include "vennik/debug/stabs.h"
#include "vennik/debug/stabs_argtypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string name(reinterpret_cast<const char*>(data), size);
  name = name.substr(0, name.find('\0'));
  debug_model* m = debug_model_new();
  stab_reader* r = stab_reader_start(m, nullptr, true, nullptr, 0);
  if (stab_reader_parse(m, r, N_SO, 0, 0, "f.cc") &&
      stab_reader_parse(m, r, N_LSYM, 0, 0, "int:t1=r1;-2147483648;2147483647;") &&
      stab_reader_parse(m, r, N_LSYM, 0, 0, "Foo:T2=s4x:1,0,32;;")) {
    bool varargs = false;
    stab_demangle_argtypes(m, r, name.c_str(), &varargs, 0);
    const char* physname = nullptr;
    stab_parse_argtypes(m, r, nullptr, "f", "Foo", debug_make_void_type(m), name.c_str(), false,
                        false, &physname);
  }
  stab_reader_finish(m, r);
  debug_model_free(m);
  return 0;
}

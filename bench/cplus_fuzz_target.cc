// libFuzzer target: the C++ name parser and the name splitters over random text, as
// demangled names arrive from object files. Each input is parsed and printed back, its
// canonical form parsed too, and its first component and prefix found; a component
// always lies within the name and the prefix always ends before "::". Built and run by
// bench/cplus_fuzz.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/dorv_fuzz.h"
#include "dorv/cplus/cp_support.h"
#include "dorv/symtab/complaints.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ixo::fuzz::silence_debugger_output();
  stop_whining = 0;  // complaints counted, never printed
  std::string name(reinterpret_cast<const char*>(data), size);
  name = name.substr(0, name.find('\0'));

  std::string message;
  if (auto info = cp_demangled_name_to_comp(name.c_str(), &message)) {
    if (!message.empty()) abort();
    free(cp_comp_to_string(info->tree, static_cast<int>(name.size())));
  } else if (message.size() > 58) {
    abort();  // the message never exceeds its buffer
  }
  if (char* canonical = cp_canonicalize_string(name.c_str())) {
    cp_demangled_name_to_comp(canonical, nullptr);
    free(canonical);
  }
  free(cp_func_name(name.c_str()));
  free(cp_class_name_from_physname(name.c_str()));
  free(method_name_from_physname(name.c_str()));
  free(cp_remove_params(name.c_str()));

  unsigned first = cp_find_first_component(name.c_str());
  if (first > name.size()) abort();
  unsigned prefix = cp_entire_prefix_len(name.c_str());
  if (prefix > name.size() || (prefix != 0 && name.compare(prefix, 2, "::") != 0)) abort();
  return 0;
}

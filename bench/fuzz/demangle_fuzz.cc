// libFuzzer target: every demangler entry point on arbitrary bytes, under every style.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/demangle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the options; the rest is the name.
  int options = data[0] & 0x3f;
  static const int styles[] = {DEMANGLE_AUTO, DEMANGLE_IXO, DEMANGLE_LUCID, DEMANGLE_ARM,
                               DEMANGLE_HP,   DEMANGLE_EDG, DEMANGLE_IXO_V3, DEMANGLE_JAVA,
                               DEMANGLE_KEMB};
  std::string name(reinterpret_cast<const char*>(data + 1), size - 1);
  for (int style : styles) free(cplus_demangle(name.c_str(), options | style));
  std::string v3 = "_Z" + name;
  free(cplus_demangle_v3(v3.c_str(), options));
  free(java_demangle_v3(v3.c_str()));
  is_ixo_v3_mangled_ctor(v3.c_str());
  char buf[4096];
  if (name.size() < 1000) cplus_demangle_opname(name.c_str(), buf, options);
  return 0;
}

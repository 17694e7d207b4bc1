// libFuzzer target: arbitrary text parsed as an Objective-C or a Java expression with no
// symbols loaded (dumped, and evaluated for its type only, which reads and writes
// nothing), or as an Objective-C method or selector specification in place; the first
// byte chooses.
#include <cstddef>
#include <cstdint>
#include <string>

#include "bench/dorv_fuzz.h"
#include "dorv/errors/exceptions.h"
#include "dorv/expr/eval.h"
#include "dorv/expr/expression.h"
#include "dorv/lang/language.h"
#include "dorv/objc/objc_lang.h"
#include "dorv/output/ui_file.h"
#include "dorv/value/value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ixo::fuzz::start_whole_debugger();
  if (size == 0) return 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (text.find('\0') != std::string::npos) return 0;
  switch (data[0] & 3) {
    case 0:
    case 1:
      set_language((data[0] & 3) == 0 ? language_objc : language_java);
      ixo::fuzz::parse_dump_and_type(text);
      break;
    case 2: {
      char type;
      char *theclass, *category, *selector;
      parse_method(text.data(), &type, &theclass, &category, &selector);
      break;
    }
    case 3: {
      char* selector;
      parse_selector(text.data(), &selector);
      break;
    }
  }
  return 0;
}

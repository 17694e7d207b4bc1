// libFuzzer target: arbitrary text parsed as a Modula-2, Fortran, Pascal or Scheme
// expression (the first byte chooses: "m", "f", "p", "s", any other by its value) with no
// symbols loaded, dumped, and evaluated for its type only (which reads and writes
// nothing; a Scheme name asks for a process and is refused).
#include <cstddef>
#include <cstdint>
#include <string>

#include "bench/dorv_fuzz.h"
#include "dorv/errors/exceptions.h"
#include "dorv/expr/eval.h"
#include "dorv/expr/expression.h"
#include "dorv/lang/language.h"
#include "dorv/output/ui_file.h"
#include "dorv/value/value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ixo::fuzz::start_whole_debugger();
  if (size == 0) return 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (text.find('\0') != std::string::npos) return 0;
  static const enum language languages[] = {language_m2, language_fortran, language_pascal, language_scm};
  switch (data[0]) {
    case 'm': set_language(language_m2); break;
    case 'f': set_language(language_fortran); break;
    case 'p': set_language(language_pascal); break;
    case 's': set_language(language_scm); break;
    default: set_language(languages[data[0] % 4]); break;
  }
  ixo::fuzz::parse_dump_and_type(text);
  return 0;
}

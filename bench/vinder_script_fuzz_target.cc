// libFuzzer target: arbitrary text given to the script parser in each entry mode (the
// first byte chooses: linker script, MRI script, version script, dynamic list, --defsym).
// Every bad input must end in a message: the fatal exit is made a C++ exception here.
// Inputs that name INCLUDE are skipped (they would open files of this machine). Built
// and run by bench/vinder_script_fuzz.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "vinder/config.h"
#include "vinder/messages.h"
#include "vinder/script/lexer.h"
#include "vinder/script/parser.h"
#include "vinder/script/tree.h"

namespace {

struct stop {};
[[noreturn]] void throw_stop() { throw stop{}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static bool ready = false;
  if (!ready) {
    program_name = "vinder";
    link_fatal_hook = throw_stop;
    ready = true;
  }
  int kind = 1 + data[0] % 5;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (text.find("INCLUDE") != std::string::npos) return 0;
  if (kind == input_defsym && text.find('\0') != std::string::npos) return 0;
  lang_finish();
  lang_setup();
  try {
    script_parse_memory(text.data(), text.size(), kind, "fuzz.ld");
  } catch (const stop&) {
  }
  script_state_reset();
  return 0;
}

// libFuzzer target: arbitrary text parsed as a C expression with no symbols loaded, printed
// back, dumped, and evaluated for its type only (which reads and writes nothing).
#include <cstddef>
#include <cstdint>
#include <string>

#include "bench/dorv_fuzz.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/exceptions.h"
#include "dorv/expr/eval.h"
#include "dorv/expr/expression.h"
#include "dorv/shell/init.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/value/value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ixo::fuzz::start_whole_debugger();
  std::string text(reinterpret_cast<const char*>(data), size);
  if (text.find('\0') != std::string::npos) return 0;
  ixo::fuzz::parse_dump_and_type(text);
  return 0;
}

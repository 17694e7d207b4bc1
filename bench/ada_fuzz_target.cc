// libFuzzer target: arbitrary text decoded as an Ada linkage name (both ways: decoding,
// then folding and encoding what came back, and matching it against itself), then parsed
// as an Ada expression with no symbols loaded, dumped, and evaluated for its type only
// (which reads and writes nothing).
#include <cstddef>
#include <cstdint>
#include <string>

#include "bench/dorv_fuzz.h"
#include "dorv/ada/ada_lang.h"
#include "dorv/errors/exceptions.h"
#include "dorv/expr/eval.h"
#include "dorv/expr/expression.h"
#include "dorv/lang/language.h"
#include "dorv/output/ui_file.h"
#include "dorv/value/value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ixo::fuzz::start_whole_debugger();
  std::string text(reinterpret_cast<const char*>(data), size);
  if (text.find('\0') != std::string::npos) return 0;
  std::string decoded = ada_decode(text.c_str());
  try_catch(RETURN_MASK_ERROR, [&] { ada_encode(ada_fold_name(decoded.c_str())); });
  ada_match_name(text.c_str(), decoded.c_str(), 0);
  wild_match(decoded.c_str(), static_cast<int>(decoded.size()), text.c_str());
  is_suppressed_name(text.c_str());
  ada_enum_name(text.c_str());
  set_language(language_ada);
  ixo::fuzz::parse_dump_and_type(text);
  return 0;
}

// libFuzzer target: arbitrary text taken as the reply of a trace packet. An input that
// starts with 'F', 'T' or 'O' is read as the reply of a "QTFrame" selection; any other as
// an error reply. Both must raise the debugger's error or give numbers, never crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bench/dorv_fuzz.h"
#include "dorv/errors/exceptions.h"
#include "dorv/tracepoint/tracepoint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ixo::fuzz::start_debugger();
  std::string text(reinterpret_cast<const char*>(data), size);
  if (text.find('\0') != std::string::npos) return 0;
  if (!text.empty() && (text[0] == 'F' || text[0] == 'T' || text[0] == 'O')) {
    int frameno = 0, tracept = 0;
    dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] { parse_tfind_reply(text.c_str(), &frameno, &tracept); });
    // A reply without a frame number selects none.
    if (e.reason == 0 && text.find('F') == std::string::npos && frameno != -1) abort();
    return 0;
  }
  dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] { trace_error(text.c_str()); });
  if (e.reason == 0) abort();  // an error reply always raises
  return 0;
}

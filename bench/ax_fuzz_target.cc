// libFuzzer target: arbitrary bytes taken as an agent expression, listed (on a discarded
// stream) and analysed; an expression the analysis accepts must have consistent heights.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "bench/dorv_fuzz.h"
#include "dorv/ax/ax.h"
#include "dorv/output/ui_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ixo::fuzz::start_debugger();
  // The jump targets and offsets of an expression are 16 bits.
  if (size > 0x10000) return 0;
  agent_expr* x = new_agent_expr(0);
  for (size_t i = 0; i < size; i++) ax_simple(x, static_cast<agent_op>(data[i]));
  ax_print(dorv_stdout, x);
  agent_reqs reqs{};
  ax_reqs(x, &reqs);
  if (reqs.flaw == agent_flaw_none) {
    if (reqs.reg_mask == nullptr || reqs.reg_mask_len < 1 || reqs.min_height > 0 || reqs.max_height < 0 ||
        reqs.final_height < reqs.min_height || reqs.final_height > reqs.max_height)
      abort();
    free(reqs.reg_mask);
  } else if (reqs.reg_mask != nullptr) {
    abort();
  }
  free_agent_expr(x);
  return 0;
}

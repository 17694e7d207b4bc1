// libFuzzer target: arbitrary bytes taken as an agent expression, listed (on a discarded
// stream) and analysed; an expression the analysis accepts must have consistent heights.
// An input that starts with '=' is instead a C expression (no symbols loaded), compiled
// for tracing: whatever compiles must pass the analysis and leave the stack as it found it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bench/dorv_fuzz.h"
#include "dorv/ax/ax.h"
#include "dorv/ax/ax_dorv.h"
#include "dorv/errors/exceptions.h"
#include "dorv/expr/expression.h"
#include "dorv/output/ui_file.h"
#include "dorv/value/value.h"

namespace {

// The analysis of x; aborts when its result contradicts itself. Returns the flaw.
agent_flaws checked_reqs(agent_expr* x, agent_reqs* reqs) {
  ax_reqs(x, reqs);
  if (reqs->flaw == agent_flaw_none) {
    if (reqs->reg_mask == nullptr || reqs->reg_mask_len < 1 || reqs->min_height > 0 || reqs->max_height < 0 ||
        reqs->final_height < reqs->min_height || reqs->final_height > reqs->max_height)
      abort();
    free(reqs->reg_mask);
  } else if (reqs->reg_mask != nullptr) {
    abort();
  }
  return reqs->flaw;
}

void compile_text(const std::string& text) {
  try_catch(RETURN_MASK_ERROR, [&] {
    expression* exp = parse_expression(text.c_str());
    cleanup* old_chain = make_cleanup_free_expression(exp);
    agent_expr* x = gen_trace_for_expr(0, exp);
    make_cleanup_free_agent_expr(x);
    ax_print(dorv_stdout, x);
    agent_reqs reqs{};
    if (checked_reqs(x, &reqs) != agent_flaw_none || reqs.final_height != 0 || reqs.min_height != 0) abort();
    do_cleanups(old_chain);
  });
  free_all_values();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0 && data[0] == '=') {
    ixo::fuzz::start_whole_debugger();
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (text.find('\0') == std::string::npos) compile_text(text);
    return 0;
  }
  ixo::fuzz::start_debugger();
  // Jump targets and offsets within an expression are 16 bits.
  if (size > 0x10000) return 0;
  agent_expr* x = new_agent_expr(0);
  for (size_t i = 0; i < size; i++) ax_simple(x, static_cast<agent_op>(data[i]));
  ax_print(dorv_stdout, x);
  agent_reqs reqs{};
  checked_reqs(x, &reqs);
  free_agent_expr(x);
  return 0;
}

// libFuzzer target: the DWARF expression machine over arbitrary bytes, with a fixed
// register table, a small memory image and a frame base that is itself an expression of
// the input (so DW_OP_fbreg nests). Built and run by bench/arch_fuzz.
#include <cstdint>
#include <cstring>

#include "bench/dorv_fuzz.h"
#include "dorv/arch/registry.h"
#include "dorv/dwarf/expr.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/shell/init.h"

namespace {

unsigned char memory[64];
const uint8_t* input;
size_t input_size;

CORE_ADDR read_reg(void*, int regnum) { return 0x1000 + static_cast<CORE_ADDR>(regnum) * 4; }
void read_mem(void*, unsigned char* buf, CORE_ADDR addr, size_t len) {
  if (addr < 0x2000 || addr - 0x2000 > sizeof memory || sizeof memory - (addr - 0x2000) < len)
    error("Cannot access memory at address 0x%x", addr);
  memcpy(buf, memory + (addr - 0x2000), len);
}
void frame_base(void*, const unsigned char** start, size_t* length) {
  *start = input;
  *length = input_size;
}
CORE_ADDR tls(void*, CORE_ADDR offset) { return 0x7000 + offset; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    ixo::fuzz::start_whole_debugger();
    for (size_t i = 0; i < sizeof memory; i++) memory[i] = static_cast<unsigned char>(i * 7);
    ready = true;
  }
  input = data;
  input_size = size;
  dwarf_expr_context* ctx = new_dwarf_expr_context();
  ctx->read_reg = read_reg;
  ctx->read_mem = read_mem;
  ctx->get_frame_base = frame_base;
  ctx->get_tls_address = tls;
  try_catch(RETURN_MASK_ERROR, [&] {
    dwarf_expr_eval(ctx, data, size);
    if (ctx->stack_len > 0) dwarf_expr_fetch(ctx, 0);
  });
  free_dwarf_expr_context(ctx);
  return 0;
}

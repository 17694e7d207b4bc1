// Listing agent expressions and checking them: each instruction's stack effect, jumps
// that land on instruction starts at one height, and the registers pushed.
#include <cstring>
#include <vector>

#include "dorv/ax/ax.h"
#include "dorv/output/pager.h"
#include "dorv/text/utils.h"

namespace {

// Decodes bytecode against the opcode table, either to list it or to prove it well formed before
// use. Both walks step by one opcode byte plus its operand size, and both rely on the null
// returned here for a byte that is out of range or unassigned. The check runs once in code order,
// carrying the stack height along and noting the height at each instruction and jump target, so
// that all paths into an instruction must agree. A last sweep rejects jumps that land inside an
// operand.
const aop_map_entry* instruction(unsigned char op) {
  return op < aop_last && aop_map[op].name != nullptr ? &aop_map[op] : nullptr;
}

}  // namespace

// An unknown byte is listed and skipped alone, as its operand size can't be known. A truncated
// instruction ends the listing, since its operand would be read past the buffer.
void ax_print(ui_file* stream, agent_expr* x) {
  for (int i = 0; i < x->len;) {
    unsigned char op = x->buf[i];
    const aop_map_entry* entry = instruction(op);
    if (entry == nullptr) {
      fprintf_filtered(stream, "%3d  <bad opcode %02x>\n", i, op);
      i++;
      continue;
    }
    if (i + 1 + entry->op_size > x->len) {
      fprintf_filtered(stream, "%3d  <incomplete opcode %s>\n", i, entry->name);
      break;
    }
    fprintf_filtered(stream, "%3d  %s", i, entry->name);
    if (entry->op_size > 0) fprintf_filtered(stream, " %lld", static_cast<long long>(read_const(x, i + 1, entry->op_size)));
    fprintf_filtered(stream, "\n");
    i += 1 + entry->op_size;
  }
}

// On success the caller must free reqs->reg_mask. On a flaw the mask is null and final_height is
// left unset.
void ax_reqs(agent_expr* x, agent_reqs* reqs) {
  const int len = x->len;
  std::vector<char> targets(len + 1), boundary(len + 1);
  std::vector<int> heights(len + 1);
  int reg_mask_len = 1;
  auto* reg_mask = static_cast<unsigned char*>(xzalloc(reg_mask_len));
  int height = 0;
  reqs->max_height = reqs->min_height = 0;
  reqs->max_data_size = 0;
  auto fail = [&](agent_flaws flaw) {
    reqs->flaw = flaw;
    xfree(reg_mask);
    reqs->reg_mask = nullptr;
    reqs->reg_mask_len = 0;
  };

  for (int i = 0; i < len;) {
    const aop_map_entry* entry = instruction(x->buf[i]);
    if (entry == nullptr) return fail(agent_flaw_bad_instruction);
    if (i + 1 + entry->op_size > len) return fail(agent_flaw_incomplete_instruction);
    // An earlier jump here must have left the same height as falling through from the instruction
    // above.
    if (targets[i] && heights[i] != height) return fail(agent_flaw_height_mismatch);
    boundary[i] = 1;
    heights[i] = height;

    // Operands come off before results go on, so an underflow shows in min_height: add at height 1
    // dips to -1 though it ends at 0.
    height -= entry->consumed;
    if (height < reqs->min_height) reqs->min_height = height;
    height += entry->produced;
    if (height > reqs->max_height) reqs->max_height = height;
    if (entry->data_size > reqs->max_data_size) reqs->max_data_size = entry->data_size;

    unsigned char op = x->buf[i];
    if (op == aop_if_goto || op == aop_goto) {
      int target = static_cast<int>(read_const(x, i + 1, 2));
      if (target >= len) return fail(agent_flaw_bad_goto);
      // A backward target already has its height from the walk, a forward one only if another jump
      // named it. Otherwise this jump sets the height that the walk must meet on arrival.
      if ((targets[target] || boundary[target]) && heights[target] != height) return fail(agent_flaw_height_mismatch);
      targets[target] = 1;
      heights[target] = height;
    }
    int next = i + 1 + entry->op_size;
    if (op == aop_goto && next < len) {
      // Only a jump can reach what follows an unconditional one.
      if (!targets[next]) return fail(agent_flaw_hole);
      // The height after the goto belongs to the jump's path, so the walk resumes with the one
      // recorded by the jump that lands here.
      height = heights[next];
    }
    if (op == aop_reg) {
      int reg = static_cast<int>(read_const(x, i + 1, 2));
      int byte = reg / 8;
      if (byte >= reg_mask_len) {
        reg_mask = static_cast<unsigned char*>(xrealloc(reg_mask, byte + 1));
        // The bytes gained by growing are not zeroed by xrealloc. Register 9 needs byte 1, bit 1,
        // so a one-byte mask grows to two.
        memset(reg_mask + reg_mask_len, 0, byte + 1 - reg_mask_len);
        reg_mask_len = byte + 1;
      }
      reg_mask[byte] |= static_cast<unsigned char>(1 << (reg % 8));
    }
    i = next;
  }
  // Must wait until the walk is over, because a forward target's boundary isn't known when its
  // jump is read.
  for (int i = 0; i < len; i++)
    if (targets[i] && !boundary[i]) return fail(agent_flaw_bad_goto);

  reqs->flaw = agent_flaw_none;
  reqs->final_height = height;
  reqs->reg_mask_len = reg_mask_len;
  reqs->reg_mask = reg_mask;
}

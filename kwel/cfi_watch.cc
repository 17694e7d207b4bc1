/*
 * Shortens advance instructions in .eh_frame and .debug_frame data written by hand. cfi_watch_data
 * is shown one value at a time before it is written, and keeps a state per section that follows an
 * entry's fields up to its instructions. There it notes where a four-byte advance opcode goes and,
 * at the next value, rewrites the opcode to a shorter form if it can. True means the value is
 * dealt with and must not be written; false means it is still to be written, in *size bytes, which
 * may have been reduced.
 */
#include "kwel/cfi_watch.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kwel/expr.h"
#include "kwel/frags.h"
#include "kwel/settings.h"
#include "kwel/symbols.h"
#include "zel/zel.h"

namespace {

constexpr int DW_CFA_advance_loc = 0x40, DW_CFA_advance_loc1 = 2, DW_CFA_advance_loc2 = 3, DW_CFA_advance_loc4 = 4;

// The order matters: the watcher steps from SAW_SIZE through SAW_CIE_POINTER to
// SAW_INITIAL_LOCATION by adding 1.
enum watch_state {
  IDLE,
  SAW_SIZE,
  SAW_CIE_POINTER,
  SAW_INITIAL_LOCATION,
  READING_AUGMENTATION_LENGTH,
  SKIPPING_AUGMENTATION,
  WAITING_FOR_ADVANCE,
  SAW_ADVANCE,
  WATCH_ERROR,
};

struct cie_info {
  bool z_augmentation = false;
  unsigned code_alignment = 0;  // 0 when unknown
};

struct frame_watch {
  watch_state state = IDLE;
  asm_symbol* size_symbol = nullptr;  // defined once the entry's end is reached
  bool cie_known = false;
  cie_info cie;
  int32_t augmentation_left = 0;
  frag* advance_frag = nullptr;  // where the DW_CFA_advance_loc4 byte went
  uint32_t advance_offset = 0;
};

std::map<std::string, frame_watch> watches;  // one per section name
bool enabled = true;

// The bytes written to the section so far, up to its first frag whose size is not yet
// known.
std::vector<uint8_t> contents_so_far(zel_section* section) {
  std::vector<uint8_t> bytes;
  section_info* info = seg_info(section);
  if (!info || !info->chains) return bytes;
  for (frag* f = info->chains->root; f; f = f->next) {
    uint32_t n = f == frag_now ? frag_now->fixed_size : f->fixed_size;
    bytes.insert(bytes.end(), f->literal(), f->literal() + n);
    if (f->type != frag_fill || f->variable_size) break;
  }
  return bytes;
}

// The facts the watcher needs from the section's first CIE: whether its augmentation
// starts with 'z' and its code alignment factor.
bool examine_cie(zel_section* section, bool debug_frame, cie_info* out) {
  std::vector<uint8_t> b = contents_so_far(section);
  // The length, the id and the version take nine bytes before the augmentation text.
  if (b.size() < 9) return false;
  uint8_t id = debug_frame ? 0xff : 0;
  for (int k = 4; k < 8; ++k)
    if (b[k] != id) return false;
  if (b[8] != 1) return false;
  size_t p = 9;
  std::string augmentation;
  while (p < b.size() && b[p]) {
    if (augmentation.size() < 9) augmentation += static_cast<char>(b[p]);
    ++p;
  }
  if (p >= b.size()) return false;
  ++p;
  if (augmentation == "eh") p += 4;
  else if (!augmentation.empty() && augmentation[0] != 'z') return false;
  if (p >= b.size()) return false;
  out->z_augmentation = !augmentation.empty() && augmentation[0] == 'z';
  // A factor longer than one LEB128 byte is treated as unknown, which rules out the packed form.
  out->code_alignment = (b[p] & 0x80) ? 0 : b[p];
  return true;
}

}  // namespace

void cfi_watch_enable(bool on) { enabled = on; }

bool cfi_watch_data(expr_rec* e, int* size) {
  if (!enabled || settings.traditional_format) return false;
  const char* name = now_seg->name;
  bool debug_frame = strcmp(name, ".debug_frame") == 0;
  if (!debug_frame && strcmp(name, ".eh_frame") != 0) return false;
  frame_watch& w = watches[name];
  // The size symbol is the entry's end label; once it is defined the entry is over, and the
  // watcher starts afresh even after an error.
  if (w.size_symbol && symbol_is_defined(w.size_symbol)) {
    w.state = IDLE;
    w.size_symbol = nullptr;
  }
  switch (w.state) {
    case IDLE:
      if (*size == 4 && (e->op == op_symbol || e->op == op_subtract) && !symbol_is_defined(e->add_symbol)) {
        w.size_symbol = e->add_symbol;
        w.state = SAW_SIZE;
      }
      return false;
    case SAW_SIZE:
    case SAW_CIE_POINTER: w.state = static_cast<watch_state>(w.state + 1); return false;
    case SAW_INITIAL_LOCATION:
      // While the first CIE is still being written its code alignment is not there yet, so this
      // fails and the entry is skipped; a later entry tries again.
      if (!w.cie_known) w.cie_known = examine_cie(now_seg, debug_frame, &w.cie);
      if (!w.cie_known) w.state = WATCH_ERROR;
      else if (w.cie.z_augmentation) w.state = READING_AUGMENTATION_LENGTH;
      else w.state = WAITING_FOR_ADVANCE;
      return false;
    case READING_AUGMENTATION_LENGTH:
      if (e->op != op_constant || e->add_number < 0) {
        w.state = WATCH_ERROR;
      } else {
        w.augmentation_left = e->add_number;
        w.state = w.augmentation_left ? SKIPPING_AUGMENTATION : WAITING_FOR_ADVANCE;
      }
      return false;
    case SKIPPING_AUGMENTATION:
      w.augmentation_left -= *size;
      if (*size < 0 || w.augmentation_left < 0) w.state = WATCH_ERROR;
      else if (w.augmentation_left == 0) w.state = WAITING_FOR_ADVANCE;
      return false;
    case WAITING_FOR_ADVANCE:
      if (*size == 1 && e->op == op_constant && e->add_number == DW_CFA_advance_loc4) {
        // Room is made first so that the opcode byte lands in the frag and at the offset noted
        // here.
        frag_ensure_room(1);
        w.advance_frag = frag_now;
        w.advance_offset = frag_now->fixed_size;
        w.state = SAW_ADVANCE;
      }
      return false;
    case SAW_ADVANCE: {
      w.state = WAITING_FOR_ADVANCE;
      // A byte of 4 can also be an operand; a following value of another size shows that it was
      // not this advance.
      if (*size != 4) return false;
      uint8_t* opcode = w.advance_frag->literal() + w.advance_offset;
      unsigned ca = w.cie.code_alignment;
      if (e->op == op_constant) {
        uint32_t c = static_cast<uint32_t>(e->add_number);
        // With alignment 1, a distance of 20 gives 0x54 and no operand; 100 keeps one operand byte
        // and 300 two. Values from 65536 up keep the four-byte form unless they pack.
        if (ca > 0 && c % ca == 0 && c / ca < 64) {
          *opcode = static_cast<uint8_t>(DW_CFA_advance_loc | (c / ca));
          return true;
        }
        if (c < 256) {
          *opcode = DW_CFA_advance_loc1;
          *size = 1;
        } else if (c < 65536) {
          *opcode = DW_CFA_advance_loc2;
          *size = 2;
        }
        return false;
      }
      if (e->op == op_subtract) {
        // Known only after relaxation: an advance frag, like the .cfi_* directives'.
        frag_close_variable(frag_cfa, 4, 0, ca << 3, expr_to_symbol(e), 0, opcode);
        return true;
      }
      return false;
    }
    case WATCH_ERROR: return false;
  }
  return false;
}

// The debug-register mirrors: sharing of address registers by reference count, the DR7
// fields, the splitting of spans into aligned pieces, and which data address fired.
#include "dorv/i386/i386_dregs.h"

#include <cerrno>
#include <string>
#include <vector>

#include "dorv/breakpoint/breakpoint.h"
#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/output/pager.h"
#include "dorv/text/utils.h"

CORE_ADDR dr_mirror[DR_NADDR];
int dr_ref_count[DR_NADDR];
unsigned long dr_control_mirror;
unsigned long dr_status_mirror;
int maint_show_dr;

namespace {

void no_set_control(unsigned long) {}
void no_set_addr(int, CORE_ADDR) {}
void no_reset_addr(int) {}
unsigned long no_get_status() { return 0; }

// DR7: local enable bit of register i at 2i, global at 2i+1; bit 8 the local exact
// enable; bits 10-15 reserved; the 4-bit field of register i at 16 + 4i.
constexpr unsigned long DR_LOCAL_SLOWDOWN = 0x100;
constexpr unsigned long DR_CONTROL_MASK = 0xFFFF03FF;
constexpr int DR_CONTROL_SHIFT = 16;
constexpr int DR_CONTROL_SIZE = 4;
constexpr int DR_ENABLE_SIZE = 2;
constexpr unsigned long DR_LOCAL_ENABLE = 0x1;
constexpr unsigned long DR_GLOBAL_ENABLE = 0x2;
constexpr unsigned long DR_ENABLE_MASK = DR_LOCAL_ENABLE | DR_GLOBAL_ENABLE;

// Access kinds and length codes of a field.
constexpr unsigned DR_RW_EXECUTE = 0x0;
constexpr unsigned DR_RW_WRITE = 0x1;
constexpr unsigned DR_RW_READ = 0x3;
constexpr unsigned DR_LEN_1 = 0x0;
constexpr unsigned DR_LEN_2 = 0x1;
constexpr unsigned DR_LEN_4 = 0x3;

// Piece size by remaining length (rows 1, 2, 3, 4 or more) and address modulo 8; only
// the first four columns are reached with 4-byte registers.
constexpr int size_try_array[4][8] = {
    {1, 1, 1, 1, 1, 1, 1, 1},
    {2, 1, 2, 1, 2, 1, 2, 1},
    {2, 1, 2, 1, 2, 1, 2, 1},
    {4, 1, 2, 1, 4, 1, 2, 1},
};
constexpr int MAX_PIECE = 4;

enum nonaligned_op { WP_INSERT = 0, WP_REMOVE = 1, WP_COUNT = 2 };

bool vacant(int i) { return (dr_control_mirror & (DR_ENABLE_MASK << (DR_ENABLE_SIZE * i))) == 0; }
unsigned field_of(int i) { return (dr_control_mirror >> (DR_CONTROL_SHIFT + DR_CONTROL_SIZE * i)) & 0xf; }

const char* type_name(int type) {
  switch (type) {
    case hw_write: return "data-write";
    case hw_read: return "data-read";
    case hw_access: return "data-read/write";
    case hw_execute: return "instruction-execute";
    default: return "??unknown??";
  }
}

void i386_show_dr(const char* func, CORE_ADDR addr, int len, int type) {
  puts_unfiltered(func);
  if (addr != 0 || len != 0)
    printf_unfiltered(" (addr=%lx, len=%d, type=%s)", static_cast<unsigned long>(addr), len, type_name(type));
  puts_unfiltered(":\n");
  printf_unfiltered("\tCONTROL (DR7): %08lx          STATUS (DR6): %08lx\n", dr_control_mirror, dr_status_mirror);
  for (int i = 0; i < DR_NADDR; i += 2) {
    // phex gives its text in a rotating buffer: one call per argument line is safe.
    std::string first = phex(dr_mirror[i], 4);
    printf_unfiltered("\tDR%d: addr=0x%s, ref.count=%d  DR%d: addr=0x%s, ref.count=%d\n", i, first.c_str(),
                      dr_ref_count[i], i + 1, phex(dr_mirror[i + 1], 4), dr_ref_count[i + 1]);
  }
}

int insert_aligned_watchpoint(CORE_ADDR addr, unsigned rw_len) {
  for (int i = 0; i < DR_NADDR; i++)
    if (!vacant(i) && dr_mirror[i] == addr && field_of(i) == rw_len) {
      dr_ref_count[i]++;
      return 0;
    }
  int i = 0;
  while (i < DR_NADDR && !vacant(i)) i++;
  if (i == DR_NADDR) return -1;

  dr_mirror[i] = addr;
  dr_ref_count[i] = 1;
  int shift = DR_CONTROL_SHIFT + DR_CONTROL_SIZE * i;
  dr_control_mirror &= ~(0xful << shift);
  dr_control_mirror |= static_cast<unsigned long>(rw_len) << shift;
  dr_control_mirror |= DR_LOCAL_ENABLE << (DR_ENABLE_SIZE * i);
  dr_control_mirror |= DR_LOCAL_SLOWDOWN;
  dr_control_mirror &= DR_CONTROL_MASK;

  i386_dr_low.set_addr(i, addr);
  i386_dr_low.set_control(dr_control_mirror);
  return 0;
}

int remove_aligned_watchpoint(CORE_ADDR addr, unsigned rw_len) {
  int retval = -1;
  for (int i = 0; i < DR_NADDR; i++) {
    if (vacant(i) || dr_mirror[i] != addr || field_of(i) != rw_len) continue;
    retval = 0;
    if (--dr_ref_count[i] == 0) {
      dr_mirror[i] = 0;
      // The length and kind go too: the kernel checks a new address against the ones
      // left in the control register, and a 4-byte kind refuses an unaligned address.
      dr_control_mirror &= ~(DR_ENABLE_MASK << (DR_ENABLE_SIZE * i));
      dr_control_mirror &= ~(0xful << (DR_CONTROL_SHIFT + DR_CONTROL_SIZE * i));
      i386_dr_low.set_control(dr_control_mirror);
      i386_dr_low.reset_addr(i);
    }
  }
  return retval;
}

int piece_size(CORE_ADDR addr, int len) {
  int row = len > MAX_PIECE ? MAX_PIECE - 1 : len - 1;
  return size_try_array[row][addr % 8];
}

// Applies OP to every aligned piece of the span. A failed piece does not end the walk,
// so that the counts of pieces shared with other watches stay right; the last failure is
// the result. With INSERTED, the pieces that were set up are noted there.
int handle_nonaligned_watchpoint(nonaligned_op what, CORE_ADDR addr, int len, int type,
                                 std::vector<char>* inserted = nullptr) {
  if (what != WP_INSERT && what != WP_REMOVE && what != WP_COUNT)
    internal_error(__FILE__, __LINE__, _("Invalid value %d of operation in i386_handle_nonaligned_watchpoint.\n"),
                   static_cast<int>(what));
  int retval = 0;
  int count = 0;
  while (len > 0) {
    int size = piece_size(addr, len);
    if (what == WP_COUNT) {
      count++;
    } else {
      unsigned rw_len = i386_length_and_rw_bits(size, type);
      int status = what == WP_INSERT ? insert_aligned_watchpoint(addr, rw_len) : remove_aligned_watchpoint(addr, rw_len);
      if (status != 0) retval = status;
      if (inserted != nullptr) inserted->push_back(status == 0);
      count++;
    }
    addr += size;
    len -= size;
  }
  return what == WP_COUNT ? count : retval;
}

bool aligned_piece(CORE_ADDR addr, int len) {
  return (len == 1 || len == 2 || len == 4) && addr % static_cast<CORE_ADDR>(len) == 0;
}

}  // namespace

i386_dr_low_ops i386_dr_low = {no_set_control, no_set_addr, no_reset_addr, no_get_status};

unsigned i386_length_and_rw_bits(int len, int type) {
  unsigned rw;
  switch (type) {
    case hw_execute: rw = DR_RW_EXECUTE; break;
    case hw_write: rw = DR_RW_WRITE; break;
    // The processor cannot watch reads alone: a read watch also fires on writes, and
    // the stop status tells them apart by the value.
    case hw_read:
    case hw_access: rw = DR_RW_READ; break;
    default:
      internal_error(__FILE__, __LINE__, _("Invalid hardware breakpoint type %d in i386_length_and_rw_bits.\n"), type);
  }
  switch (len) {
    case 1: return DR_LEN_1 << 2 | rw;
    case 2: return DR_LEN_2 << 2 | rw;
    case 4: return DR_LEN_4 << 2 | rw;
    default:
      internal_error(__FILE__, __LINE__, _("Invalid hardware breakpoint length %d in i386_length_and_rw_bits.\n"), len);
  }
}

int i386_insert_watchpoint(CORE_ADDR addr, int len, int type) {
  int retval;
  if (aligned_piece(addr, len)) {
    retval = insert_aligned_watchpoint(addr, i386_length_and_rw_bits(len, type));
  } else {
    // A span that cannot be set up whole gives back at once the pieces it took.
    std::vector<char> inserted;
    retval = handle_nonaligned_watchpoint(WP_INSERT, addr, len, type, &inserted);
    if (retval != 0) {
      CORE_ADDR a = addr;
      int left = len;
      for (size_t n = 0; left > 0; n++) {
        int size = piece_size(a, left);
        if (inserted[n]) remove_aligned_watchpoint(a, i386_length_and_rw_bits(size, type));
        a += size;
        left -= size;
      }
    }
  }
  if (maint_show_dr) i386_show_dr("insert_watchpoint", addr, len, type);
  return retval;
}

int i386_remove_watchpoint(CORE_ADDR addr, int len, int type) {
  int retval;
  if (aligned_piece(addr, len))
    retval = remove_aligned_watchpoint(addr, i386_length_and_rw_bits(len, type));
  else
    retval = handle_nonaligned_watchpoint(WP_REMOVE, addr, len, type);
  if (maint_show_dr) i386_show_dr("remove_watchpoint", addr, len, type);
  return retval;
}

int i386_region_ok_for_watchpoint(CORE_ADDR addr, int len) {
  return len > 0 && handle_nonaligned_watchpoint(WP_COUNT, addr, len, hw_write) <= DR_NADDR ? 1 : 0;
}

int i386_stopped_data_address(CORE_ADDR* addr_p) {
  CORE_ADDR addr = 0;
  int rc = 0;
  dr_status_mirror = i386_dr_low.get_status();
  for (int i = 0; i < DR_NADDR; i++) {
    // A field of 0 is a one-byte execution breakpoint, not a data watch.
    if ((dr_status_mirror & (1ul << i)) == 0 || field_of(i) == 0) continue;
    addr = dr_mirror[i];
    rc = 1;
    if (maint_show_dr) i386_show_dr("watchpoint_hit", addr, -1, hw_write);
  }
  if (maint_show_dr && addr == 0) i386_show_dr("stopped_data_addr", 0, 0, hw_write);
  if (rc) *addr_p = addr;
  return rc;
}

int i386_stopped_by_watchpoint() {
  CORE_ADDR addr = 0;
  return i386_stopped_data_address(&addr);
}

int i386_stopped_by_hwbp() {
  dr_status_mirror = i386_dr_low.get_status();
  if (maint_show_dr) i386_show_dr("stopped_by_hwbp", 0, 0, hw_execute);
  return (dr_status_mirror & 0xf) != 0;
}

int i386_insert_hw_breakpoint(bp_target_info* bp_tgt) {
  unsigned rw_len = i386_length_and_rw_bits(1, hw_execute);
  int retval = insert_aligned_watchpoint(bp_tgt->placed_address, rw_len) ? EBUSY : 0;
  if (maint_show_dr) i386_show_dr("insert_hwbp", bp_tgt->placed_address, 1, hw_execute);
  return retval;
}

int i386_remove_hw_breakpoint(bp_target_info* bp_tgt) {
  unsigned rw_len = i386_length_and_rw_bits(1, hw_execute);
  int retval = remove_aligned_watchpoint(bp_tgt->placed_address, rw_len);
  if (maint_show_dr) i386_show_dr("remove_hwbp", bp_tgt->placed_address, 1, hw_execute);
  return retval;
}

void i386_cleanup_dregs() {
  for (int i = 0; i < DR_NADDR; i++) {
    dr_mirror[i] = 0;
    dr_ref_count[i] = 0;
  }
  dr_control_mirror = 0;
  dr_status_mirror = 0;
}

void _initialize_i386_nat() {
  deprecated_add_set_cmd("show-debug-regs", class_maintenance, var_boolean, &maint_show_dr,
                         _("Set whether to show variables that mirror the x86 debug registers.\n"
                           "Use \"on\" to enable, \"off\" to disable.\n"
                           "If enabled, the debug registers values are shown when DORV inserts\n"
                           "or removes a hardware breakpoint or watchpoint, and when the inferior\n"
                           "triggers a breakpoint or watchpoint."),
                         &maintenancelist);
}

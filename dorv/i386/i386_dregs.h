// The x86 debug registers as the debugger keeps them: mirrors of the four address
// registers DR0-DR3, of the status register DR6 and of the control register DR7, with a
// reference count per address register so that requests for the same address and field
// share one register. A watched span is split into naturally aligned pieces of 1, 2 or
// 4 bytes. The hardware registers are written only through the low-level operations of
// `i386_dr_low`, which the native target fills in (unit tests put a recording one there).
#pragma once

#include "dorv/shell/defs.h"

struct bp_target_info;

// What the debug-register layer needs of the process: DR7, one address register (0-3)
// set or reset in every thread, and DR6 of the stopped thread.
struct i386_dr_low_ops {
  void (*set_control)(unsigned long control);
  void (*set_addr)(int regnum, CORE_ADDR addr);
  void (*reset_addr)(int regnum);
  unsigned long (*get_status)();
};
// Without a process the operations do nothing and DR6 reads 0.
extern i386_dr_low_ops i386_dr_low;

constexpr int DR_NADDR = 4;

// The mirrors, for the maintenance display and the tests.
extern CORE_ADDR dr_mirror[DR_NADDR];
extern int dr_ref_count[DR_NADDR];
extern unsigned long dr_control_mirror;
extern unsigned long dr_status_mirror;
// "maintenance show-debug-regs": every operation shows the mirrors.
extern int maint_show_dr;

// Request kinds are those of `target_hw_bp_type`: 0 write, 1 read, 2 read or write,
// 3 instruction execution.
int i386_insert_watchpoint(CORE_ADDR addr, int len, int type);
int i386_remove_watchpoint(CORE_ADDR addr, int len, int type);
int i386_region_ok_for_watchpoint(CORE_ADDR addr, int len);
int i386_stopped_data_address(CORE_ADDR* addr_p);
int i386_stopped_by_watchpoint();
int i386_stopped_by_hwbp();
// 0, or EBUSY when no register is free.
int i386_insert_hw_breakpoint(bp_target_info* bp_tgt);
int i386_remove_hw_breakpoint(bp_target_info* bp_tgt);
// A new program starts with clear debug registers.
void i386_cleanup_dregs();
// The 4-bit DR7 field of a request: length code shifted left by 2, or'ed with the
// access kind.
unsigned i386_length_and_rw_bits(int len, int type);

// Target signal numbers: one numbering of signals, independent of the host's, shared by
// the debugger and the stub and carried by the remote protocol. Numbers 0-150 are usable;
// 151 ends the table.
#pragma once

enum target_signal {
  TARGET_SIGNAL_0 = 0,
  TARGET_SIGNAL_HUP = 1,
  TARGET_SIGNAL_INT = 2,
  TARGET_SIGNAL_QUIT = 3,
  TARGET_SIGNAL_ILL = 4,
  TARGET_SIGNAL_TRAP = 5,
  TARGET_SIGNAL_ABRT = 6,
  TARGET_SIGNAL_EMT = 7,
  TARGET_SIGNAL_FPE = 8,
  TARGET_SIGNAL_KILL = 9,
  TARGET_SIGNAL_BUS = 10,
  TARGET_SIGNAL_SEGV = 11,
  TARGET_SIGNAL_SYS = 12,
  TARGET_SIGNAL_PIPE = 13,
  TARGET_SIGNAL_ALRM = 14,
  TARGET_SIGNAL_TERM = 15,
  TARGET_SIGNAL_URG = 16,
  TARGET_SIGNAL_STOP = 17,
  TARGET_SIGNAL_TSTP = 18,
  TARGET_SIGNAL_CONT = 19,
  TARGET_SIGNAL_CHLD = 20,
  TARGET_SIGNAL_TTIN = 21,
  TARGET_SIGNAL_TTOU = 22,
  TARGET_SIGNAL_IO = 23,
  TARGET_SIGNAL_XCPU = 24,
  TARGET_SIGNAL_XFSZ = 25,
  TARGET_SIGNAL_VTALRM = 26,
  TARGET_SIGNAL_PROF = 27,
  TARGET_SIGNAL_WINCH = 28,
  TARGET_SIGNAL_LOST = 29,
  TARGET_SIGNAL_USR1 = 30,
  TARGET_SIGNAL_USR2 = 31,
  TARGET_SIGNAL_PWR = 32,
  TARGET_SIGNAL_POLL = 33,
  TARGET_SIGNAL_WIND = 34,
  TARGET_SIGNAL_PHONE = 35,
  TARGET_SIGNAL_WAITING = 36,
  TARGET_SIGNAL_LWP = 37,
  TARGET_SIGNAL_DANGER = 38,
  TARGET_SIGNAL_GRANT = 39,
  TARGET_SIGNAL_RETRACT = 40,
  TARGET_SIGNAL_MSG = 41,
  TARGET_SIGNAL_SOUND = 42,
  TARGET_SIGNAL_SAK = 43,
  TARGET_SIGNAL_PRIO = 44,
  TARGET_SIGNAL_REALTIME_33 = 45,  // 45-75: real-time 33-63
  TARGET_SIGNAL_REALTIME_63 = 75,
  TARGET_SIGNAL_CANCEL = 76,
  TARGET_SIGNAL_REALTIME_32 = 77,
  TARGET_SIGNAL_REALTIME_64 = 78,  // 78-141: real-time 64-127
  TARGET_SIGNAL_REALTIME_127 = 141,
  TARGET_SIGNAL_INFO = 142,
  TARGET_SIGNAL_UNKNOWN = 143,
  TARGET_SIGNAL_DEFAULT = 144,
  TARGET_EXC_BAD_ACCESS = 145,
  TARGET_EXC_BAD_INSTRUCTION = 146,
  TARGET_EXC_ARITHMETIC = 147,
  TARGET_EXC_EMULATION = 148,
  TARGET_EXC_SOFTWARE = 149,
  TARGET_EXC_BREAKPOINT = 150,
  TARGET_SIGNAL_LAST = 151,
};

// The description of a number; "Unknown signal" above the table.
const char* target_signal_to_string(enum target_signal sig);
// The name; "?" above the table or for a row without a name.
const char* target_signal_to_name(enum target_signal sig);
// Exact, case-sensitive search of rows 1-150; TARGET_SIGNAL_UNKNOWN when none matches.
enum target_signal target_signal_from_name(const char* name);
// Host (Linux i386) number to target number; TARGET_SIGNAL_UNKNOWN when unlisted.
enum target_signal target_signal_from_host(int hostsig);
// Whether the target number has a host equivalent.
int target_signal_to_host_p(enum target_signal sig);
// The host number; without one, warns "Signal %s does not exist on this system." and
// gives 0. The warning goes through `warning`, which each program that links this
// module defines (the debugger's and the stub's own).
int target_signal_to_host(enum target_signal sig);
// A number the user typed: 1-15 are taken as target numbers; anything else is an error.
// Debugger only.
enum target_signal target_signal_from_command(int num);

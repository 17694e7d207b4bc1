// The table of target signals and the conversions to and from the host's (Linux i386)
// numbers. This file must stay free of the rest of the debugger: the stub links it too.
#include "dorv/signals/signals.h"

#include <cstring>

// Defined by each program that links this module (the debugger, the stub).
void warning(const char* fmt, ...);

namespace {

struct signal_row {
  const char* name;
  const char* string;
};

// Rows 45-75 and 78-141 are real-time signals, named by rule; the table is built once.
struct signal_table {
  signal_row rows[TARGET_SIGNAL_LAST + 1];
  char rt_names[(141 - 78 + 1) + (75 - 45 + 1) + 1][8];
  char rt_strings[(141 - 78 + 1) + (75 - 45 + 1) + 1][24];
};

constexpr signal_row fixed_rows[] = {
    {"0", "Signal 0"},
    {"SIGHUP", "Hangup"},
    {"SIGINT", "Interrupt"},
    {"SIGQUIT", "Quit"},
    {"SIGILL", "Illegal instruction"},
    {"SIGTRAP", "Trace/breakpoint trap"},
    {"SIGABRT", "Aborted"},
    {"SIGEMT", "Emulation trap"},
    {"SIGFPE", "Arithmetic exception"},
    {"SIGKILL", "Killed"},
    {"SIGBUS", "Bus error"},
    {"SIGSEGV", "Segmentation fault"},
    {"SIGSYS", "Bad system call"},
    {"SIGPIPE", "Broken pipe"},
    {"SIGALRM", "Alarm clock"},
    {"SIGTERM", "Terminated"},
    {"SIGURG", "Urgent I/O condition"},
    {"SIGSTOP", "Stopped (signal)"},
    {"SIGTSTP", "Stopped (user)"},
    {"SIGCONT", "Continued"},
    {"SIGCHLD", "Child status changed"},
    {"SIGTTIN", "Stopped (tty input)"},
    {"SIGTTOU", "Stopped (tty output)"},
    {"SIGIO", "I/O possible"},
    {"SIGXCPU", "CPU time limit exceeded"},
    {"SIGXFSZ", "File size limit exceeded"},
    {"SIGVTALRM", "Virtual timer expired"},
    {"SIGPROF", "Profiling timer expired"},
    {"SIGWINCH", "Window size changed"},
    {"SIGLOST", "Resource lost"},
    {"SIGUSR1", "User defined signal 1"},
    {"SIGUSR2", "User defined signal 2"},
    {"SIGPWR", "Power fail/restart"},
    {"SIGPOLL", "Pollable event occurred"},
    {"SIGWIND", "SIGWIND"},
    {"SIGPHONE", "SIGPHONE"},
    {"SIGWAITING", "Process's LWPs are blocked"},
    {"SIGLWP", "Signal LWP"},
    {"SIGDANGER", "Swap space dangerously low"},
    {"SIGGRANT", "Monitor mode granted"},
    {"SIGRETRACT", "Need to relinquish monitor mode"},
    {"SIGMSG", "Monitor mode data available"},
    {"SIGSOUND", "Sound completed"},
    {"SIGSAK", "Secure attention"},
    {"SIGPRIO", "SIGPRIO"},
};

constexpr signal_row tail_rows[] = {
    {"SIGINFO", "Information request"},                               // 142
    {nullptr, "Unknown signal"},                                      // 143
    {nullptr, "Internal error: printing TARGET_SIGNAL_DEFAULT"},      // 144
    {"EXC_BAD_ACCESS", "Could not access memory"},                    // 145
    {"EXC_BAD_INSTRUCTION", "Illegal instruction/operand"},           // 146
    {"EXC_ARITHMETIC", "Arithmetic exception"},                       // 147
    {"EXC_EMULATION", "Emulation instruction"},                       // 148
    {"EXC_SOFTWARE", "Software generated exception"},                 // 149
    {"EXC_BREAKPOINT", "Breakpoint"},                                 // 150
    {nullptr, "TARGET_SIGNAL_MAGIC"},                                 // 151, end marker
};

void name_realtime(signal_table& t, int& slot, int row, int rt) {
  char* name = t.rt_names[slot];
  char* text = t.rt_strings[slot];
  ++slot;
  std::strcpy(name, "SIG");
  std::strcpy(text, "Real-time event ");
  char digits[4];
  int n = 0;
  for (int v = rt; v > 0; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
  char* p = name + 3;
  char* q = text + std::strlen(text);
  while (n > 0) {
    *p++ = digits[--n];
    *q++ = p[-1];
  }
  *p = 0;
  *q = 0;
  t.rows[row] = {name, text};
}

const signal_table& table() {
  static const signal_table t = [] {
    signal_table t{};
    int slot = 0;
    for (int i = 0; i <= TARGET_SIGNAL_PRIO; ++i) t.rows[i] = fixed_rows[i];
    for (int rt = 33; rt <= 63; ++rt) name_realtime(t, slot, rt + 12, rt);
    t.rows[TARGET_SIGNAL_CANCEL] = {"SIGCANCEL", "LWP internal signal"};
    name_realtime(t, slot, TARGET_SIGNAL_REALTIME_32, 32);
    for (int rt = 64; rt <= 127; ++rt) name_realtime(t, slot, rt + 14, rt);
    for (int i = 0; i <= TARGET_SIGNAL_LAST - TARGET_SIGNAL_INFO; ++i)
      t.rows[TARGET_SIGNAL_INFO + i] = tail_rows[i];
    return t;
  }();
  return t;
}

// Host numbers 1-31 by target row; 0 where the host has no such signal.
constexpr struct {
  int host;
  target_signal target;
} host_map[] = {
    {1, TARGET_SIGNAL_HUP},     {2, TARGET_SIGNAL_INT},    {3, TARGET_SIGNAL_QUIT},
    {4, TARGET_SIGNAL_ILL},     {5, TARGET_SIGNAL_TRAP},   {6, TARGET_SIGNAL_ABRT},
    {7, TARGET_SIGNAL_BUS},     {8, TARGET_SIGNAL_FPE},    {9, TARGET_SIGNAL_KILL},
    {10, TARGET_SIGNAL_USR1},   {11, TARGET_SIGNAL_SEGV},  {12, TARGET_SIGNAL_USR2},
    {13, TARGET_SIGNAL_PIPE},   {14, TARGET_SIGNAL_ALRM},  {15, TARGET_SIGNAL_TERM},
    {17, TARGET_SIGNAL_CHLD},   {18, TARGET_SIGNAL_CONT},  {19, TARGET_SIGNAL_STOP},
    {20, TARGET_SIGNAL_TSTP},   {21, TARGET_SIGNAL_TTIN},  {22, TARGET_SIGNAL_TTOU},
    {23, TARGET_SIGNAL_URG},    {24, TARGET_SIGNAL_XCPU},  {25, TARGET_SIGNAL_XFSZ},
    {26, TARGET_SIGNAL_VTALRM}, {27, TARGET_SIGNAL_PROF},  {28, TARGET_SIGNAL_WINCH},
    {29, TARGET_SIGNAL_IO},     {30, TARGET_SIGNAL_PWR},   {31, TARGET_SIGNAL_SYS},
};

// The one routine behind both target-to-host interfaces.
int do_target_signal_to_host(target_signal sig, bool& available) {
  available = true;
  if (sig == TARGET_SIGNAL_0) return 0;
  if (sig == TARGET_SIGNAL_POLL) return 29;
  for (const auto& m : host_map)
    if (m.target == sig) return m.host;
  int rt = 0;
  if (sig >= TARGET_SIGNAL_REALTIME_33 && sig <= TARGET_SIGNAL_REALTIME_63)
    rt = sig - 12;
  else if (sig == TARGET_SIGNAL_REALTIME_32)
    rt = 32;
  else if (sig >= TARGET_SIGNAL_REALTIME_64 && sig <= TARGET_SIGNAL_REALTIME_127)
    rt = sig - 14;
  if (rt >= 32 && rt <= 64) return rt;
  available = false;
  return 0;
}

}  // namespace

const char* target_signal_to_string(enum target_signal sig) {
  if (sig < 0 || sig > TARGET_SIGNAL_LAST) return table().rows[TARGET_SIGNAL_UNKNOWN].string;
  return table().rows[sig].string;
}

const char* target_signal_to_name(enum target_signal sig) {
  if (sig < 0 || sig > TARGET_SIGNAL_LAST || table().rows[sig].name == nullptr) return "?";
  return table().rows[sig].name;
}

enum target_signal target_signal_from_name(const char* name) {
  for (int i = 1; i < TARGET_SIGNAL_LAST; ++i) {
    const char* n = table().rows[i].name;
    if (n != nullptr && std::strcmp(n, name) == 0) return static_cast<target_signal>(i);
  }
  return TARGET_SIGNAL_UNKNOWN;
}

enum target_signal target_signal_from_host(int hostsig) {
  if (hostsig == 0) return TARGET_SIGNAL_0;
  for (const auto& m : host_map)
    if (m.host == hostsig) return m.target;
  if (hostsig == 32) return TARGET_SIGNAL_REALTIME_32;
  if (hostsig >= 33 && hostsig <= 63) return static_cast<target_signal>(hostsig + 12);
  if (hostsig == 64) return TARGET_SIGNAL_REALTIME_64;
  return TARGET_SIGNAL_UNKNOWN;
}

int target_signal_to_host_p(enum target_signal sig) {
  bool available;
  do_target_signal_to_host(sig, available);
  return available ? 1 : 0;
}

int target_signal_to_host(enum target_signal sig) {
  bool available;
  int host = do_target_signal_to_host(sig, available);
  if (!available) {
    warning("Signal %s does not exist on this system.\n", target_signal_to_name(sig));
    return 0;
  }
  return host;
}

// Running the remote program: resuming it with "vCont" or the older 'H' and 'c'/'s'
// packets, the signals it may pass silently ("QPassSignals"), waiting for and parsing the
// stop reply, interrupting it on ^C, and the stub's threads.
#include <algorithm>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/infrun/infrun.h"
#include "dorv/infrun/thread.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/remote/remote.h"
#include "dorv/serial/serial.h"
#include "dorv/shell/event_loop.h"
#include "dorv/text/utils.h"
#include "dorv/value/regcache.h"

extern int remote_debug;

int general_thread = -2;
int continue_thread = -2;
int use_threadinfo_query = 1;
int use_threadextra_query = 1;
int kill_kludge = 0;
int wait_forever_enabled_p = 1;
char* last_pass_packet = nullptr;
int remote_stopped_by_watchpoint_p = 0;
CORE_ADDR remote_watch_data_address = 0;

namespace {

target_signal last_sent_signal = TARGET_SIGNAL_0;
int last_sent_step = 0;

// Interrupts typed while a stop reply is awaited: the handler only counts them; the wait
// acts on them from ordinary code.
volatile sig_atomic_t sigint_count = 0;
void remote_sigint_handler(int) { sigint_count = sigint_count + 1; }

// While it lives, SIGINT only counts for the wait.
struct sigint_for_wait {
  struct sigaction saved {};
  sigint_for_wait() {
    sigint_count = 0;
    struct sigaction sa {};
    sa.sa_handler = remote_sigint_handler;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &saved);
  }
  ~sigint_for_wait() { sigaction(SIGINT, &saved, nullptr); }
  sigint_for_wait(const sigint_for_wait&) = delete;
  sigint_for_wait& operator=(const sigint_for_wait&) = delete;
};
bool waiting_with_sigint = false;
int interrupts_handled = 0;

}  // namespace

void interrupt_query() {
  target_terminal_ours();
  if (query(_("Interrupted while waiting for the program.\nGive up (and stop debugging it)? "))) {
    remote_connection_lost();
    quit();
  }
  target_terminal_inferior();
}

namespace {

void handle_pending_interrupts() {
  while (interrupts_handled < sigint_count) {
    interrupts_handled++;
    if (interrupts_handled == 1) {
      if (remote_debug) fprintf_unfiltered(dorv_stdlog, "remote_interrupt called\n");
      remote_stop();
    } else {
      interrupt_query();
    }
  }
}

// The thread number as 'H' writes it.
void write_thread_number(char* p, int th) {
  if (th == MAGIC_NULL_PID)
    strcpy(p, "0");
  else if (th < 0)
    sprintf(p, "-%x", -th);
  else
    sprintf(p, "%x", th);
}

packet_result remote_vcont_probe(remote_state* rs) {
  char* buf = remote_exchange("vCont?");
  if (strncmp(buf, "vCont", 5) == 0) {
    bool support_s = false, support_S = false, support_c = false, support_C = false;
    const char* p = buf + 5;
    while (p != nullptr && *p == ';') {
      p++;
      char action = *p;
      bool ends = p[1] == ';' || p[1] == '\0';
      if (ends) {
        support_s |= action == 's';
        support_S |= action == 'S';
        support_c |= action == 'c';
        support_C |= action == 'C';
      }
      p = strchr(p, ';');
    }
    if (!support_s || !support_S || !support_c || !support_C) buf[0] = '\0';
  }
  (void)rs;
  return packet_ok(buf, &remote_protocol_packets[PACKET_vCont]);
}

// Milliseconds waited for the stop reply since SIGTERM came during a wait; -1 before.
long termination_wait_ms = -1;

// SIGTERM during a wait for the program: the stub hears only the interrupt byte while the
// program runs, so the program is stopped first, and its stop reply ends the wait and the
// debugger with it (the kill that quitting sends is then heard). A stub that gives no
// reply within the time-out loses its connection and the debugger ends at once.
void ask_stop_for_termination() {
  if (termination_wait_ms < 0) {
    termination_wait_ms = 0;
    remote_stop();
    return;
  }
  if (termination_wait_ms < remote_timeout * 1000L) return;
  remote_connection_lost();
  terminate_check();
}

}  // namespace

int remote_wait_char(int timeout) {
  long waited_ms = 0;
  for (;;) {
    if (terminate_requested) ask_stop_for_termination();
    if (waiting_with_sigint) handle_pending_interrupts();
    if (remote_desc->bufcnt > 0) return readchar(0);
    int n = dorv_wait_readable(remote_desc->fd, 200);
    if (n > 0) {
      int c = readchar(0);
      if (c != SERIAL_TIMEOUT) return c;
    } else if (n == 0) {
      if (termination_wait_ms >= 0) termination_wait_ms += 200;
      if (timeout >= 0) {
        waited_ms += 200;
        if (waited_ms >= timeout * 1000L) return SERIAL_TIMEOUT;
      }
    }
  }
}

void set_thread(int th, int gen) {
  int state = gen ? general_thread : continue_thread;
  if (state == th) return;
  char packet[32];
  packet[0] = 'H';
  packet[1] = gen ? 'g' : 'c';
  write_thread_number(packet + 2, th);
  remote_exchange(packet);
  if (gen)
    general_thread = th;
  else
    continue_thread = th;
}

void record_currthread(int currthread) {
  general_thread = currthread;
  if (!in_thread_list(pid_to_ptid(currthread))) add_thread(pid_to_ptid(currthread));
}

int remote_thread_alive(ptid_t ptid) {
  int tid = ptid_get_pid(ptid);
  char buf[32];
  if (tid < 0)
    snprintf(buf, sizeof buf, "T-%08x", -tid);
  else
    snprintf(buf, sizeof buf, "T%08x", tid);
  return strcmp(remote_exchange(buf), "OK") == 0;
}

ptid_t remote_current_thread(ptid_t oldpid) {
  char* buf = remote_exchange("qC");
  if (buf[0] == 'Q' && buf[1] == 'C') {
    ULONGEST thread;
    unpack_varlen_hex(buf + 2, &thread);
    return pid_to_ptid(static_cast<int>(thread));
  }
  return oldpid;
}

namespace {

// The threads of "qfThreadInfo" replies, from BUF on, until one that is not 'm'.
void add_listed_threads(char* buf) {
  while (buf[0] == 'm') {
    const char* p = buf + 1;
    do {
      ULONGEST num;
      p = unpack_varlen_hex(p, &num);
      if (num != 0 && !in_thread_list(pid_to_ptid(static_cast<int>(num))))
        add_thread(pid_to_ptid(static_cast<int>(num)));
    } while (*p++ == ',');
    buf = remote_exchange("qsThreadInfo");
  }
}

}  // namespace

void remote_threads_info() {
  if (remote_desc == nullptr) error(_("Command can only be used when connected to the remote target."));
  if (use_threadinfo_query) {
    char* buf = remote_exchange("qfThreadInfo");
    if (buf[0] != '\0') {
      add_listed_threads(buf);
      return;
    }
    use_threadinfo_query = 0;
  }
  remote_find_new_threads();
}

char* remote_threads_extra_info(thread_info* tp) {
  if (remote_desc == nullptr) internal_error(__FILE__, __LINE__, _("remote_threads_extra_info"));
  if (!use_threadextra_query) return remote_threadinfo_description(tp->ptid);
  static char display_buf[100];
  char packet[32];
  snprintf(packet, sizeof packet, "qThreadExtraInfo,%x", ptid_get_pid(tp->ptid));
  char* buf = remote_exchange(packet);
  if (buf[0] == '\0') {
    use_threadextra_query = 0;
    return remote_threadinfo_description(tp->ptid);
  }
  int n = hex2bin(buf, reinterpret_cast<unsigned char*>(display_buf), static_cast<int>(sizeof display_buf) - 1);
  display_buf[n] = '\0';
  return display_buf;
}

char* remote_pid_to_str(ptid_t ptid) {
  static char buf[32];
  snprintf(buf, sizeof buf, "Thread %d", ptid_get_pid(ptid));
  return buf;
}

void remote_console_output(const char* msg) {
  for (const char* p = msg; p[0] && p[1]; p += 2) {
    char tb[2] = {static_cast<char>(fromhex(p[0]) * 16 + fromhex(p[1])), 0};
    fputs_unfiltered(tb, dorv_stdtarg);
  }
  dorv_flush(dorv_stdtarg);
}

void remote_stop() {
  if (remote_debug) fprintf_unfiltered(dorv_stdlog, "remote_stop called\n");
  if (remote_break)
    serial_send_break(remote_desc);
  else
    serial_write(remote_desc, "\003", 1);
}

void remote_pass_signals() {
  if (packet_support_of(PACKET_QPassSignals) == PACKET_DISABLE) return;
  std::string packet = "QPassSignals:";
  for (int i = 0; i < TARGET_SIGNAL_LAST; i++) {
    if (signal_stop_state(i) == 0 && signal_print_state(i) == 0 && signal_pass_state(i) == 1) {
      char num[8];
      snprintf(num, sizeof num, "%x;", i);
      packet += num;
    }
  }
  if (last_pass_packet != nullptr && packet == last_pass_packet) return;
  char* buf = remote_exchange(packet.c_str());
  packet_ok(buf, &remote_protocol_packets[PACKET_QPassSignals]);
  xfree(last_pass_packet);
  last_pass_packet = xstrdup(packet.c_str());
}

int remote_vcont_resume(ptid_t ptid, int step, target_signal siggnal) {
  remote_state* rs = get_remote_state();
  if (packet_support_of(PACKET_vCont) == PACKET_SUPPORT_UNKNOWN) remote_vcont_probe(rs);
  if (packet_support_of(PACKET_vCont) == PACKET_DISABLE) return 0;

  int pid = ptid_get_pid(ptid);
  int inferior = ptid_get_pid(inferior_ptid);
  // The action: step or continue, with the signal when there is one.
  char action[8];
  if (siggnal != TARGET_SIGNAL_0)
    snprintf(action, sizeof action, "%c%02x", step ? 'S' : 'C', siggnal);
  else
    snprintf(action, sizeof action, "%c", step ? 's' : 'c');
  char buf[64];
  if (inferior == MAGIC_NULL_PID)
    snprintf(buf, sizeof buf, "vCont;%s", action);
  else if (pid == -1 && !step && siggnal == TARGET_SIGNAL_0)
    snprintf(buf, sizeof buf, "vCont;c");
  else if (pid == -1)
    // The inferior's thread steps or takes the signal; the others continue.
    snprintf(buf, sizeof buf, "vCont;%s:%x;c", action, inferior);
  else
    snprintf(buf, sizeof buf, "vCont;%s:%x", action, pid);
  dorv_assert(static_cast<long>(strlen(buf)) < get_remote_packet_size());
  putpkt(buf);
  return 1;
}

void remote_resume(ptid_t ptid, int step, target_signal siggnal) {
  last_sent_signal = siggnal;
  last_sent_step = step;
  remote_pass_signals();
  if (remote_vcont_resume(ptid, step, siggnal)) return;

  set_thread(ptid_get_pid(ptid) == -1 ? 0 : ptid_get_pid(ptid), 0);
  char buf[8];
  if (siggnal != TARGET_SIGNAL_0)
    snprintf(buf, sizeof buf, "%c%02x", step ? 'S' : 'C', siggnal);
  else
    snprintf(buf, sizeof buf, "%c", step ? 's' : 'c');
  putpkt(buf);
}

namespace {

// The pairs of a 'T' reply after its signal. Expedited registers go to the cache of the
// thread that stopped once it is known.
struct expedited_reg {
  packet_reg* reg;
  std::vector<unsigned char> bytes;
};

void parse_t_pairs(char* buf, const char* p, int* thread_num, bool* solibs_changed,
                   std::vector<expedited_reg>* regs) {
  remote_arch_state* rsa = get_remote_arch_state();
  while (*p) {
    const char* p1 = nullptr;
    ULONGEST pnum = 0;
    // Leading hex digits name a register only when a ':' follows them.
    if (strncmp(p, "awatch", strlen("awatch")) != 0) {
      p1 = unpack_varlen_hex(p, &pnum);
      if (p1 == p || *p1 != ':') p1 = nullptr;
    }
    if (p1 == nullptr) {
      const char* colon = strchr(p, ':');
      if (colon == nullptr) error(_("Malformed packet(a) (missing colon): %s\nPacket: '%s'\n"), p, buf);
      std::string name(p, colon);
      auto is = [&](const char* word) { return strncmp(name.c_str(), word, name.size()) == 0; };
      p = colon + 1;
      if (!name.empty() && is("thread")) {
        ULONGEST num;
        p = unpack_varlen_hex(p, &num);
        record_currthread(static_cast<int>(num));
        *thread_num = static_cast<int>(num);
      } else if (!name.empty() && (is("watch") || is("rwatch") || is("awatch"))) {
        remote_stopped_by_watchpoint_p = 1;
        ULONGEST addr;
        p = unpack_varlen_hex(p, &addr);
        remote_watch_data_address = static_cast<CORE_ADDR>(addr);
      } else {
        if (!name.empty() && is("library")) *solibs_changed = true;
        const char* semi = strchr(p, ';');
        if (semi != nullptr) p = semi;
        else p += strlen(p);
      }
    } else {
      packet_reg* reg = packet_reg_from_pnum(rsa, static_cast<LONGEST>(pnum));
      p = p1 + 1;
      // A number this layout does not have, or a value longer than its register, means
      // the stub numbers its registers otherwise: none of its values can be used.
      const char* end = strchr(p, ';');
      if (end == nullptr) end = p + strlen(p);
      int size = reg != nullptr ? register_size(current_dorvarch, static_cast<int>(reg->regnum)) : 0;
      if (reg == nullptr)
        remote_refuse_registers(_("it sent register number %s"), phex_nz(pnum, 0));
      else if (end - p > 2 * size)
        remote_refuse_registers(_("it sent more bytes than register %s holds"),
                                dorvarch_register_name(current_dorvarch, static_cast<int>(reg->regnum)));
      if (remote_registers_refused()) {
        p = end;
      } else {
        expedited_reg r{reg, std::vector<unsigned char>(static_cast<size_t>(size))};
        int fieldsize = hex2bin(p, r.bytes.data(), std::min(size, static_cast<int>((end - p) / 2)));
        p += 2 * fieldsize;
        if (fieldsize < size) warning(_("Remote reply is too short: %s"), buf);
        regs->push_back(std::move(r));
      }
    }
    if (*p != ';') error(_("Remote register badly formatted: %s\nhere: %s"), buf, p);
    ++p;
  }
}

}  // namespace

int remote_parse_stop_reply(char* buf, target_waitstatus* status, int* thread_num) {
  switch (buf[0]) {
    case 'E':
      warning(_("Remote failure reply: %s"), buf);
      return 0;
    case 'F':
      remote_fileio_request(buf);
      return 0;
    case 'O':
      remote_console_output(buf + 1);
      return 0;
    case 'T':
    case 'S': {
      status->kind = TARGET_WAITKIND_STOPPED;
      status->value.sig = static_cast<target_signal>((fromhex(buf[1]) << 4) + fromhex(buf[2]));
      if (buf[0] == 'T' && buf[3] != '\0') {
        bool solibs_changed = false;
        std::vector<expedited_reg> regs;
        parse_t_pairs(buf, buf + 3, thread_num, &solibs_changed, &regs);
        if (solibs_changed) status->kind = TARGET_WAITKIND_LOADED;
        ptid_t owner = *thread_num != -1 ? pid_to_ptid(*thread_num) : inferior_ptid;
        if (!regs.empty() && !remote_registers_refused() && !ptid_equal(owner, null_ptid)) {
          regcache* cache = get_thread_regcache(owner);
          for (auto& r : regs) regcache_raw_supply(cache, static_cast<int>(r.reg->regnum), r.bytes.data());
        }
      }
      if (buf[3] == 'p') {
        ULONGEST num;
        unpack_varlen_hex(buf + 4, &num);
        *thread_num = static_cast<int>(num);
        record_currthread(*thread_num);
      }
      return 1;
    }
    case 'W':
      status->kind = TARGET_WAITKIND_EXITED;
      status->value.integer = (fromhex(buf[1]) << 4) + fromhex(buf[2]);
      return 1;
    case 'X':
      status->kind = TARGET_WAITKIND_SIGNALLED;
      status->value.sig = static_cast<target_signal>((fromhex(buf[1]) << 4) + fromhex(buf[2]));
      kill_kludge = 1;
      return 1;
    case '\0':
      if (last_sent_signal != TARGET_SIGNAL_0) {
        target_terminal_ours_for_output();
        printf_filtered("Can't send signals to this remote system.  %s not sent.\n",
                        target_signal_to_name(last_sent_signal));
        last_sent_signal = TARGET_SIGNAL_0;
        target_terminal_inferior();
        putpkt(last_sent_step ? "s" : "c");
        return 0;
      }
      [[fallthrough]];
    default:
      warning(_("Invalid remote reply: %s"), buf);
      return 0;
  }
}

namespace {

// The wait of both kinds. An asynchronous kind whose program runs in the background was
// called because the reply is arriving: its interrupts are served by the event loop, and
// console output or a host call ends the call (the event loop waits for the rest).
ptid_t remote_wait_1(target_waitstatus* status, bool async_kind) {
  remote_state* rs = get_remote_state();
  status->kind = TARGET_WAITKIND_EXITED;
  status->value.integer = 0;
  int thread_num = -1;
  bool in_background = async_kind && target_is_async_p();
  if (async_kind) remote_stopped_by_watchpoint_p = 0;
  for (;;) {
    if (rs->stop_reply_pending) {
      rs->stop_reply_pending = 0;
    } else if (in_background) {
      getpkt(&rs->buf, &rs->buf_size, wait_forever_enabled_p);
    } else {
      sigint_for_wait guard;
      waiting_with_sigint = true;
      interrupts_handled = 0;
      if (quit_flag) {
        quit_flag = 0;
        sigint_count = sigint_count + 1;
      }
      struct reset_flag {
        ~reset_flag() { waiting_with_sigint = false; }
      } reset;
      getpkt(&rs->buf, &rs->buf_size, wait_forever_enabled_p);
      // The stop asked for on SIGTERM has come.
      if (rs->buf[0] != 'O') terminate_check();
    }
    if (!async_kind) remote_stopped_by_watchpoint_p = 0;
    if (async_kind && rs->buf[0] == 'O') {
      remote_console_output(rs->buf + 1);
      status->kind = TARGET_WAITKIND_IGNORE;
      return inferior_ptid;
    }
    // A host call served, the program runs on: the event loop waits for its next reply.
    if (in_background && rs->buf[0] == 'F') {
      remote_fileio_request(rs->buf);
      status->kind = TARGET_WAITKIND_IGNORE;
      return inferior_ptid;
    }
    if (remote_parse_stop_reply(rs->buf, status, &thread_num)) break;
  }
  if (thread_num != -1) return pid_to_ptid(thread_num);
  return inferior_ptid;
}

}  // namespace

ptid_t remote_wait(ptid_t, target_waitstatus* status) { return remote_wait_1(status, false); }
ptid_t remote_async_wait(ptid_t, target_waitstatus* status) { return remote_wait_1(status, true); }

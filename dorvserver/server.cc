/*
 * Serves the debugger's packets one at a time, with own_buf holding first the request and then the
 * reply. An empty reply means unsupported and write_enn reports a failure; a server_error thrown
 * by a handler becomes an error reply if one is still owed. Resuming packets block in
 * resume_and_wait until the program stops. The result stays in last_status and last_sig, which
 * answer '?' and tell serve_connection after each packet whether the program has ended.
 */
#include "dorvserver/server.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dorv/signals/signals.h"
#include "dorvserver/connection.h"
#include "dorvserver/encoding.h"
#include "dorvserver/errors.h"
#include "dorvserver/inferiors.h"
#include "dorvserver/linux_low.h"
#include "dorvserver/regcache.h"
#include "dorvserver/target.h"

char** program_argv;
int attached;
int extended_protocol;
int exit_requested;
int response_needed;
int server_running;
char last_status;
unsigned char last_sig;

namespace {

// A thread id after 'H': lower-case hex, or '-' and hex for the negated number.
unsigned long parse_thread_id(const char* text) {
  bool negative = *text == '-';
  if (negative) ++text;
  uint64_t v;
  decode_address(&v, text, static_cast<int>(std::strlen(text)));
  unsigned long id = static_cast<unsigned long>(v);
  // "-1" becomes the value with all bits set, the same one myresume uses for every other thread.
  return negative ? static_cast<unsigned long>(-static_cast<long>(id)) : id;
}

void handle_thread_select(char* own_buf) {
  char which = own_buf[1];
  if (which != 'g' && which != 'c' && which != 's') {
    own_buf[0] = 0;
    return;
  }
  unsigned long id = parse_thread_id(own_buf + 2);
  // Only an id that names one thread is translated; other values are stored as they came. An
  // unknown thread is refused before any selection changes.
  if (names_one_thread(id)) {
    unsigned long thread = dorv_id_to_thread_id(static_cast<unsigned int>(id));
    if (thread == 0) {
      write_enn(own_buf);
      return;
    }
    id = thread;
  }
  if (which == 'g') {
    general_thread = id;
    set_desired_inferior(1);
  } else if (which == 'c') {
    cont_thread = id;
  } else {
    step_thread = id;
  }
  write_ok(own_buf);
}

void handle_memory_read(char* own_buf, unsigned char* mem_buf) {
  uint64_t addr;
  unsigned int len;
  if (decode_m_packet(own_buf + 1, &addr, &len) != 0) {
    write_enn(own_buf);
    return;
  }
  // Only what fits one reply is read.
  if (len > (PBUFSIZ - 1) / 2) len = (PBUFSIZ - 1) / 2;
  set_desired_inferior(1);
  if (read_inferior_memory(addr, mem_buf, static_cast<int>(len)) == 0)
    convert_int_to_ascii(mem_buf, own_buf, static_cast<int>(len));
  else
    write_enn(own_buf);
}

void handle_memory_write(char* own_buf, int packet_len, unsigned char* mem_buf) {
  uint64_t addr;
  unsigned int len;
  // 'M' carries hex text, but 'X' carries raw bytes that may include zeros, so its decoder needs
  // the length, less the command letter.
  int res = own_buf[0] == 'M'
                ? decode_M_packet(own_buf + 1, &addr, &len, mem_buf, PBUFSIZ)
                : decode_X_packet(own_buf + 1, packet_len - 1, &addr, &len, mem_buf, PBUFSIZ);
  if (res != 0) {
    write_enn(own_buf);
    return;
  }
  set_desired_inferior(1);
  if (write_inferior_memory(addr, mem_buf, static_cast<int>(len)) == 0)
    write_ok(own_buf);
  else
    write_enn(own_buf);
}

void handle_watchpoint(char* own_buf) {
  char type = own_buf[1];
  bool insert = own_buf[0] == 'Z';
  auto op = insert ? the_target->insert_watchpoint : the_target->remove_watchpoint;
  // Types '2' to '4' are the protocol's write, read and access watchpoints. Other types, and a
  // back end without the operation, get the empty reply.
  if (type < '2' || type > '4' || op == nullptr || own_buf[2] != ',') {
    own_buf[0] = 0;
    return;
  }
  uint64_t addr;
  const char* p = own_buf + 3;
  const char* comma = std::strchr(p, ',');
  if (comma == nullptr) {
    write_enn(own_buf);
    return;
  }
  decode_address(&addr, p, static_cast<int>(comma - p));
  uint64_t len;
  decode_address(&len, comma + 1, static_cast<int>(std::strlen(comma + 1)));
  // "Z2,1000,4" arrives here as type '2', address 0x1000 and length 4. A result of 1 means
  // unsupported, and other non-zero results are errors.
  int res = op(type, addr, static_cast<int>(len));
  if (res == 0)
    write_ok(own_buf);
  else if (res == 1)
    own_buf[0] = 0;
  else
    write_enn(own_buf);
}

// A target signal in two hex digits, as the host's number (0 without one).
int host_signal_of(const char* hex) {
  uint64_t sig;
  decode_address(&sig, hex, 2);
  auto tsig = static_cast<target_signal>(sig);
  return target_signal_to_host_p(tsig) ? target_signal_to_host(tsig) : 0;
}

void handle_detach(char* own_buf) {
  std::fprintf(stderr, "Detaching from inferior\n");
  if (the_target->detach() != 0) {
    write_enn(own_buf);
    return;
  }
  write_ok(own_buf);
  if (extended_protocol) {
    // Recorded like an exit with code 0, so that serve_connection sends the OK and then clears
    // server_running.
    last_status = 'W';
    last_sig = 0;
    return;
  }
  // The process exits below and never gets back to the loop, so the reply has to be sent here,
  // before the connection closes.
  putpkt(own_buf);
  remote_close();
  if (!attached) the_target->join();
  std::exit(0);
}

void handle_kill() {
  if (target_running()) {
    std::fprintf(stderr, "Killing inferior\n");
    the_target->kill();
  }
  if (!extended_protocol) std::exit(0);
  last_status = 'X';
  last_sig = TARGET_SIGNAL_KILL;
  // Cleared here so that the loop, finding status 'X', does not report the end of a program that
  // was killed on request.
  server_running = 0;
}

void handle_restart() {
  if (target_running()) the_target->kill();
  std::fprintf(stderr, "DORVserver restarting\n");
  if (program_argv != nullptr) {
    last_sig = start_inferior(program_argv, &last_status);
  } else {
    last_status = 'X';
    last_sig = TARGET_SIGNAL_KILL;
  }
}

// Packets that act on the program: refused with "E01" while there is none.
bool needs_program(char c) { return std::strchr("cCsSDgGmMXT", c) != nullptr; }

// Dispatches one packet; *reply false when none is sent.
void process_packet(char* own_buf, int packet_len, int* new_packet_len, bool* reply,
                    unsigned char* mem_buf) {
  char ch = own_buf[0];
  // strchr also finds the terminating zero, so an empty packet counts among those that need a
  // program.
  if (needs_program(ch) && !target_running()) {
    write_enn(own_buf);
    return;
  }
  unsigned char sig;
  switch (ch) {
    case '!':
      extended_protocol = 1;
      write_ok(own_buf);
      break;
    case '?':
      prepare_resume_reply(own_buf, last_status, last_sig);
      break;
    case 'c':
    case 's':
      sig = 0;
      // sig works both ways: it brings in the signal to deliver, 0 for none, and comes back as the
      // signal or exit code of the stop.
      myresume(own_buf, ch == 's', &sig, &last_status);
      last_sig = sig;
      break;
    case 'C':
    case 'S':
      sig = static_cast<unsigned char>(host_signal_of(own_buf + 1));
      myresume(own_buf, ch == 'S', &sig, &last_status);
      last_sig = sig;
      break;
    case 'D':
      handle_detach(own_buf);
      break;
    case 'g':
      set_desired_inferior(1);
      registers_to_string(own_buf);
      break;
    case 'G':
      set_desired_inferior(1);
      registers_from_string(own_buf + 1);
      write_ok(own_buf);
      break;
    case 'H':
      handle_thread_select(own_buf);
      break;
    case 'm':
      handle_memory_read(own_buf, mem_buf);
      break;
    case 'M':
    case 'X':
      handle_memory_write(own_buf, packet_len, mem_buf);
      break;
    case 'Q':
      handle_general_set(own_buf);
      break;
    case 'q':
      handle_query(own_buf, packet_len, new_packet_len);
      break;
    case 'R':
      if (!extended_protocol) {
        own_buf[0] = 0;
        break;
      }
      // 'R' has no reply. Both flags are cleared before the handler runs, so nothing is sent even
      // if it throws.
      response_needed = 0;
      *reply = false;
      handle_restart();
      break;
    case 'k':
      response_needed = 0;
      *reply = false;
      handle_kill();
      break;
    case 'T': {
      uint64_t id;
      decode_address(&id, own_buf + 1, static_cast<int>(std::strlen(own_buf + 1)));
      unsigned long thread = dorv_id_to_thread_id(static_cast<unsigned int>(id));
      // 0 marks an id that matches no thread, so it is tested before the back end is asked.
      if (thread != 0 && the_target->thread_alive(thread))
        write_ok(own_buf);
      else
        write_enn(own_buf);
      break;
    }
    case 'Z':
    case 'z':
      handle_watchpoint(own_buf);
      break;
    case 'v':
      handle_v_requests(own_buf, &last_status, &last_sig, packet_len, new_packet_len);
      break;
    default:
      own_buf[0] = 0;
      break;
  }
}

void report_program_end() {
  if (last_status == 'W')
    std::fprintf(stderr, "\nChild exited with status %d\n", last_sig);
  else
    std::fprintf(stderr, "\nChild terminated with signal = 0x%x (%s)\n",
                 target_signal_to_host(static_cast<target_signal>(last_sig)),
                 target_signal_to_name(static_cast<target_signal>(last_sig)));
}

}  // namespace

void myresume(char* own_buf, int step, unsigned char* signalp, char* statusp) {
  set_desired_inferior(0);
  resume_action actions[2];
  int n = 0;
  int sig = *signalp;
  // The current thread needs its own action when it steps, takes a signal or is the only one to
  // run. A plain 'c' for all threads has just the default action.
  if (step || sig != 0 || names_one_thread(cont_thread))
    actions[n++] = {current_inferior->entry.id, 0, step, sig};
  // The default action ends the array, as the_target->resume expects. It leaves the other threads
  // stopped when cont_thread names one thread; otherwise they run on while the current one steps.
  actions[n++] = {static_cast<unsigned long>(-1), names_one_thread(cont_thread) ? 1 : 0, 0, 0};
  resume_and_wait(own_buf, actions, signalp, statusp);
}

void resume_and_wait(char* own_buf, resume_action* actions, unsigned char* signalp,
                     char* statusp) {
  // Interrupt input is on only while the program runs. Both ways out switch it off again, since
  // serve_connection reads its packets with it off.
  enable_async_io();
  try {
    the_target->resume(actions);
    check_buffered_interrupt();
    *signalp = mywait(statusp, 1);
    prepare_resume_reply(own_buf, *statusp, *signalp);
  } catch (...) {
    disable_async_io();
    throw;
  }
  disable_async_io();
}

void prepare_resume_reply(char* buf, char status, unsigned char sig) {
  // A stop with signal 5 starts as "T05". 'W' and 'X' replies end after the two digits.
  buf += std::sprintf(buf, "%c%02x", status, sig);
  if (status != 'T') return;
  // Only the first operation is tested, so a back end that provides it must provide
  // stopped_data_address too.
  if (the_target->stopped_by_watchpoint != nullptr && the_target->stopped_by_watchpoint())
    buf += std::sprintf(buf, "watch:%08llx;",
                        static_cast<unsigned long long>(the_target->stopped_data_address()));
  for (const char** reg = dorv_expedite_regs; reg != nullptr && *reg != nullptr; ++reg) {
    int regno = find_regno(*reg);
    // Register numbers take at least two hex digits and widen when needed: 8 is written "08:" and
    // 0x123 is written "123:".
    buf += std::sprintf(buf, regno > 0xfff ? "%04x:" : regno > 0xff ? "%03x:" : "%02x:", regno);
    collect_register_as_string(regno, buf);
    buf += std::strlen(buf);
    *buf++ = ';';
  }
  *buf = 0;
  if (current_inferior != nullptr) {
    buf += std::sprintf(buf, "thread:%x;", thread_to_dorv_id(current_inferior));
    // The thread that stopped becomes the general thread, so the register and memory packets that
    // follow refer to it.
    general_thread = thread_from_wait = current_inferior->entry.id;
  }
  if (dlls_changed) {
    std::strcpy(buf, "library:;");
    // Cleared once reported, so each change to the library list is announced in a single stop
    // reply.
    dlls_changed = 0;
  }
}

void serve_connection(char* own_buf, unsigned char* mem_buf) {
  disable_async_io();
  while (!exit_requested) {
    response_needed = 0;
    int packet_len;
    try {
      packet_len = getpkt(own_buf);
    } catch (const server_error&) {
      // A bad digit in the checksum: no reply is owed yet.
      continue;
    }
    if (packet_len == -1) return;
    response_needed = 1;
    // -1 means that the reply is text ended by a zero; another value is the length of a binary
    // reply.
    int new_packet_len = -1;
    bool reply = true;
    try {
      if (packet_len == PACKET_TOO_LONG)
        write_enn(own_buf);
      else
        process_packet(own_buf, packet_len, &new_packet_len, &reply, mem_buf);
    } catch (const server_error&) {
      if (response_needed) write_enn(own_buf);
      // Drops a length the handler may have set before it threw, so that the error goes out as
      // text.
      new_packet_len = -1;
    }
    if (reply) {
      if (new_packet_len != -1)
        putpkt_binary(own_buf, new_packet_len);
      else
        putpkt(own_buf);
    }
    response_needed = 0;
    // server_running makes the end of a program be reported once. The reply has already been sent,
    // so outside the extended protocol the process can exit here.
    if (server_running && (last_status == 'W' || last_status == 'X')) {
      server_running = 0;
      report_program_end();
      if (!extended_protocol) {
        std::fprintf(stderr, "DORVserver exiting\n");
        std::exit(0);
      }
    } else if (last_status != 'W' && last_status != 'X') {
      server_running = 1;
    }
  }
}

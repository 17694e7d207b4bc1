// The four remote target vectors and their connection: opening the line, the first
// exchange with the stub, feature negotiation ("qSupported"), section offsets, the
// stub's symbol look-ups, detach, kill and mourn, and for the extended kinds running
// ("vRun") and attaching ("vAttach").
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/errors/errors.h"
#include "dorv/infrun/infrun.h"
#include "dorv/infrun/thread.h"
#include "dorv/objfiles/load.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/solib.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/remote/remote.h"
#include "dorv/serial/serial.h"
#include "dorv/shell/init.h"
#include "dorv/shell/event_top.h"
#include "dorv/shell/observer.h"
#include "dorv/target/exec.h"
#include "dorv/tdesc/target_descriptions.h"
#include "dorv/text/utils.h"
#include "support/argv.h"

target_ops remote_ops;
target_ops extended_remote_ops;
target_ops remote_async_ops;
target_ops extended_async_remote_ops;

namespace {

// The vector that holds the connection now. remote_open_1 sets it after the push and remote_close
// clears it, so null also tells the error paths that the target has already gone.
target_ops* pushed_ops = nullptr;

// One item the stub may name in its "qSupported" reply. FUNC is called with what the stub said, or
// with DEFAULT_SUPPORT and a null value if it said nothing. PACKET is an index into
// remote_protocol_packets, or -1 for an item that is not a packet.
struct protocol_feature {
  const char* name;
  packet_support default_support;
  void (*func)(const protocol_feature*, packet_support, const char* value);
  int packet;
};

// Takes features written with '+', '-' or '?', which have no value. Support that is already
// settled stays, so neither the stub's word nor a default can undo an earlier enable or disable.
void remote_supported_packet(const protocol_feature* feature, packet_support support, const char* argument) {
  if (argument != nullptr) {
    warning(_("Remote qSupported response supplied an unexpected value for \"%s\"."), feature->name);
    return;
  }
  if (remote_protocol_packets[feature->packet].support == PACKET_SUPPORT_UNKNOWN)
    remote_protocol_packets[feature->packet].support = support;
}

// The size is in hex: "PacketSize=1000" means 4096 bytes. A bad value gives a warning and leaves
// the explicit size at the 0 set by remote_open_1. The default call comes with PACKET_DISABLE and
// returns at once, so silence from the stub causes no warning.
void remote_packet_size(const protocol_feature* feature, packet_support support, const char* value) {
  if (support != PACKET_ENABLE) return;
  if (value == nullptr || *value == '\0') {
    warning(_("Remote target reported \"%s\" without a size."), feature->name);
    return;
  }
  errno = 0;
  char* value_end;
  // The end pointer must reach the end of the string, so "400x" is refused and not read as 400.
  // errno shows a number too large for a long.
  long packet_size = strtol(value, &value_end, 16);
  if (errno != 0 || *value_end != '\0' || packet_size < 0) {
    warning(_("Remote target reported \"%s\" with a bad size: \"%s\"."), feature->name, value);
    return;
  }
  // The reply buffer grows to this size, so the cap keeps a stub from asking for any amount of
  // memory. "PacketSize=5000" is 20480 and becomes 16384.
  if (packet_size > 16384) {
    warning(_("limiting remote suggested packet size (%d bytes) to %d"), static_cast<int>(packet_size), 16384);
    packet_size = 16384;
  }
  get_remote_state()->explicit_packet_size = packet_size;
}

const protocol_feature remote_protocol_features[] = {
    {"PacketSize", PACKET_DISABLE, remote_packet_size, -1},
    {"qXfer:auxv:read", PACKET_DISABLE, remote_supported_packet, PACKET_qXfer_auxv},
    {"qXfer:features:read", PACKET_DISABLE, remote_supported_packet, PACKET_qXfer_features},
    {"qXfer:libraries:read", PACKET_DISABLE, remote_supported_packet, PACKET_qXfer_libraries},
    {"qXfer:memory-map:read", PACKET_DISABLE, remote_supported_packet, PACKET_qXfer_memory_map},
    {"qXfer:spu:read", PACKET_DISABLE, remote_supported_packet, PACKET_qXfer_spu_read},
    {"qXfer:spu:write", PACKET_DISABLE, remote_supported_packet, PACKET_qXfer_spu_write},
    {"QPassSignals", PACKET_DISABLE, remote_supported_packet, PACKET_QPassSignals},
};

// The warning comes once per session, at the first "udp:" connection. Returns what serial_open
// gives, and the caller tests it for null.
serial* remote_serial_open(const char* name) {
  static bool udp_warning = false;
  if (!udp_warning && strncmp(name, "udp:", 4) == 0) {
    warning(_("The remote protocol may be unreliable over UDP.\n"
              "Some events may be lost, rendering further debugging impossible."));
    udp_warning = true;
  }
  return serial_open(name);
}

bool is_async_kind(target_ops* target) { return target == &remote_async_ops || target == &extended_async_remote_ops; }

void remote_close(int) {
  // However the vector goes (mourned, popped after a failed event), the terminal and the
  // interrupt are the debugger's again.
  if (pushed_ops != nullptr && is_async_kind(pushed_ops)) remote_async_forget();
  if (remote_desc != nullptr) serial_close(remote_desc);
  remote_desc = nullptr;
  pushed_ops = nullptr;
}

}  // namespace

// Moves the symbol file to where the stub says the program was loaded. The reply has either
// offsets, "Text=..;Data=..;Bss=..", or segment addresses, "TextSeg=..;DataSeg=..", where DataSeg
// may be missing. An empty or 'E' reply leaves the sections where they are; a malformed one is an
// error.
void get_offsets() {
  if (symfile_objfile == nullptr) return;
  char* buf = remote_exchange("qOffsets");
  if (buf[0] == '\0') return;
  if (buf[0] == 'E') {
    warning(_("Remote failure reply: %s"), buf);
    return;
  }
  ULONGEST text_addr = 0, data_addr = 0, bss_addr = 0;
  std::vector<CORE_ADDR> reply_segments;
  const char* ptr = buf;
  bool lose = false;
  if (strncmp(ptr, "Text=", 5) == 0) {
    ptr = unpack_varlen_hex(ptr + 5, &text_addr);
    if (strncmp(ptr, ";Data=", 6) == 0)
      ptr = unpack_varlen_hex(ptr + 6, &data_addr);
    else
      lose = true;
    if (!lose && strncmp(ptr, ";Bss=", 5) == 0) {
      ptr = unpack_varlen_hex(ptr + 5, &bss_addr);
      // Bss is expected to move together with data. A different value brings a warning, and the
      // data offset is used for both further down.
      if (bss_addr != data_addr) warning(_("Target reported unsupported offsets: %s"), buf);
    } else {
      lose = true;
    }
  } else if (strncmp(ptr, "TextSeg=", 8) == 0) {
    ULONGEST base;
    ptr = unpack_varlen_hex(ptr + 8, &base);
    reply_segments.push_back(static_cast<CORE_ADDR>(base));
    if (strncmp(ptr, ";DataSeg=", 9) == 0) {
      ptr = unpack_varlen_hex(ptr + 9, &base);
      reply_segments.push_back(static_cast<CORE_ADDR>(base));
    }
  } else {
    lose = true;
  }
  if (lose) error(_("Malformed response to offset query, %s"), buf);
  if (*ptr != '\0') warning(_("Target reported unsupported offsets: %s"), buf);

  objfile* objf = symfile_objfile;
  // The copy starts from the present offsets, so sections that the code below does not set keep
  // theirs.
  std::vector<CORE_ADDR> offs(objf->section_offsets, objf->section_offsets + objf->num_sections);
  std::unique_ptr<symfile_segment_data, void (*)(symfile_segment_data*)> data(
      get_symfile_segment_data(objf->ozel), [](symfile_segment_data* d) {
        if (d != nullptr) free_symfile_segment_data(d);
      });
  // A file of two segments moves them by the text and the data offset.
  std::vector<CORE_ADDR> bases = reply_segments;
  // Offsets have to be turned into addresses for the segment mapping. With segment bases 0 and
  // 0x10000, a reply of Text=1000 and Data=2000 gives 0x1000 and 0x12000. Segment replies already
  // are addresses and are used as they come.
  if (bases.empty() && data != nullptr && data->num_segments == 2)
    bases = {data->segment_bases[0] + static_cast<CORE_ADDR>(text_addr),
             data->segment_bases[1] + static_cast<CORE_ADDR>(data_addr)};
  bool mapped = false;
  if (!bases.empty()) {
    mapped = data != nullptr && data->num_segments > 0 &&
             symfile_map_offsets_to_segments(objf->ozel, data.get(), offs.data(), static_cast<int>(bases.size()),
                                             bases.data()) > 0;
    // Segment addresses cannot be used as section offsets, so without a mapping there is nothing
    // to fall back on. A "Text=" reply can still go by the section indexes below.
    if (!mapped && !reply_segments.empty())
      error(_("Can not handle qOffsets TextSeg response with this symbol file"));
  }
  if (!mapped) {
    // Text and data sections are required here, and a negative index would write outside OFFS. A
    // file without a bss section is accepted.
    if (objf->sect_index_text < 0) internal_error(__FILE__, __LINE__, _("sect_index_text not initialized"));
    offs[static_cast<size_t>(objf->sect_index_text)] = static_cast<CORE_ADDR>(text_addr);
    if (objf->sect_index_data < 0) internal_error(__FILE__, __LINE__, _("sect_index_data not initialized"));
    offs[static_cast<size_t>(objf->sect_index_data)] = static_cast<CORE_ADDR>(data_addr);
    if (objf->sect_index_bss >= 0) offs[static_cast<size_t>(objf->sect_index_bss)] = static_cast<CORE_ADDR>(data_addr);
  }
  objfile_relocate(objf, offs.data());
}

namespace {

// Lets the stub look up symbols. "qSymbol::" offers the service, and the stub then asks for one
// name after another until its reply is something else. The argument is not used: a name is looked
// up without regard to which file was just loaded.
void remote_check_symbols(objfile*) {
  if (remote_desc == nullptr || !target_has_execution()) return;
  if (packet_support_of(PACKET_qSymbol) == PACKET_DISABLE) return;
  char* reply = remote_exchange("qSymbol::");
  packet_ok(reply, &remote_protocol_packets[PACKET_qSymbol]);
  while (strncmp(reply, "qSymbol:", 8) == 0) {
    // Names travel in hex. "qSymbol:6d61696e" asks for main. The answer repeats the hex name, with
    // the address before it if the symbol is known, or as "qSymbol::6d61696e" if it is not.
    std::string hex_name = reply + 8;
    std::string name(hex_name.size() / 2 + 1, '\0');
    int end = hex2bin(hex_name.c_str(), reinterpret_cast<unsigned char*>(name.data()),
                      static_cast<int>(hex_name.size() / 2));
    name.resize(static_cast<size_t>(end));
    minimal_symbol* sym = lookup_minimal_symbol(name.c_str(), nullptr, nullptr);
    std::string answer;
    if (sym == nullptr) {
      answer = "qSymbol::" + hex_name;
    } else {
      // The symbol's value goes through the architecture's function pointer conversion first, for
      // targets where a function's symbol leads to a descriptor and not to its code.
      CORE_ADDR addr = dorvarch_convert_from_func_ptr_addr(current_dorvarch, SYMBOL_VALUE_ADDRESS(sym), &current_target);
      answer = std::string("qSymbol:") + phex_nz(addr, 0) + ":" + hex_name;
    }
    if (static_cast<long>(answer.size()) >= get_remote_packet_size()) break;
    reply = remote_exchange(answer.c_str());
  }
}

// Runs as an observer for new object files, also when no remote connection exists. A file loaded
// later can thus supply symbols the stub did not find before.
void remote_new_objfile(objfile* objf) {
  if (remote_desc != nullptr) remote_check_symbols(objf);
}

struct start_args {
  int from_tty;
  target_ops* target;
  int extended_p;
};

// Finds out whether the stub has a program and brings the debugger in step with it. Without one, a
// plain connection fails, while an extended one stays open with the target marked as exited, ready
// for a run or an attach.
void remote_start_remote(start_args* args) {
  remote_state* rs = get_remote_state();
  // A stub retransmitting a packet gets its acknowledgement.
  serial_write(remote_desc, "+", 1);
  char* buf = remote_exchange("?");
  // An error reply, as 'W' and 'X', means the stub has no program.
  if (buf[0] == 'W' || buf[0] == 'X' || packet_check_result(buf) == PACKET_ERROR) {
    if (!args->extended_p) error(_("The target is not running (try extended-remote?)"));
    target_mark_exited(args->target);
    return;
  }
  if (args->extended_p) target_mark_running(args->target);
  // The stop reply is copied because the exchanges that follow reuse the buffer. It is put back
  // further down and marked as pending, so that the first wait takes it as though it had just
  // arrived.
  std::string stop_reply = buf;
  set_thread(-1, 0);
  // The placeholder gives inferior_ptid a value before the stub is asked for its current thread,
  // and is passed along as the thread to fall back on.
  inferior_ptid = pid_to_ptid(MAGIC_NULL_PID);
  inferior_ptid = remote_current_thread(inferior_ptid);
  get_offsets();
  // The program's own relocation (a position-independent one moves by its entry point)
  // and its libraries, before the first stop is shown.
  post_create_inferior(&current_target, args->from_tty);
  // The saved reply may be longer than the buffer, so room for it and its terminator is made
  // before the copy.
  remote_grow_buffer(static_cast<long>(stop_reply.size()) + 1);
  strcpy(rs->buf, stop_reply.c_str());
  rs->stop_reply_pending = 1;
  // Without the stub's registers the first stop cannot be shown: the program stays
  // stopped, connected, and what needs its registers says why it cannot have them.
  dorv_exception failure = try_catch(RETURN_MASK_ERROR, [&] { start_remote(args->from_tty); });
  if (failure.reason == REASON_NONE) return;
  // Just one kind of error is tolerated, that the stub refused its registers. Anything else goes
  // on to remote_open_1, which takes the target down.
  if (!remote_registers_refused()) throw_exception(failure);
  stop_soon = NO_STOP_QUIETLY;
}

// Opens the line, pushes TARGET and starts the session; the four open functions differ only in the
// arguments they pass. Up to the push a failure has to close the line by hand. After it, unpushing
// the target does that.
void remote_open_1(char* name, int from_tty, target_ops* target, int extended_p, int async_p) {
  if (name == nullptr)
    error(_("To open a remote debug connection, you need to specify what\n"
            "serial device is attached to the remote system\n"
            "(e.g. /dev/ttyS0, /dev/ttya, COM1, etc.)."));
  if (!async_p) wait_forever_enabled_p = 1;
  // A connection without a program is dropped here, after a question if the user is at the
  // terminal. "Still connected" leaves the old connection as it was.
  if (remote_desc != nullptr && !target_has_execution()) {
    if (from_tty && !query(_("Already connected to a remote target.  Disconnect? "))) error(_("Still connected."));
    pop_target();
  }
  target_preopen(from_tty);
  unpush_target(target);
  if (remote_desc != nullptr && !target_has_execution()) pop_target();

  xfree(last_pass_packet);
  // The new stub has not been told which signals to pass, so the record of the last such packet
  // must not suppress sending it again.
  last_pass_packet = nullptr;
  reopen_exec_file();
  reread_symbols();

  remote_fileio_reset();
  remote_desc = remote_serial_open(name);
  if (remote_desc == nullptr) perror_with_name(name);
  if (baud_rate != -1 && serial_setbaudrate(remote_desc, baud_rate)) {
    // serial_close may change errno, and perror_with_name has to report why the speed could not be
    // set.
    int saved_errno = errno;
    serial_close(remote_desc);
    remote_desc = nullptr;
    errno = saved_errno;
    perror_with_name(name);
  }
  serial_raw(remote_desc);
  // Input left on the line from before this session would otherwise be read as the reply to the
  // first packet.
  serial_flush_input(remote_desc);

  if (from_tty) {
    puts_filtered("Remote debugging using ");
    puts_filtered(name);
    puts_filtered("\n");
  }
  push_target(target);
  pushed_ops = target;
  target_mark_running(target);

  // What was learned from the last stub is forgotten here: packet support, packet size, thread
  // queries, selected threads, the end of the last object read and refused registers. It must
  // happen before the first exchange, as "qSupported" fills some of this in again.
  init_all_packet_configs();
  remote_state* rs = get_remote_state();
  rs->explicit_packet_size = 0;
  use_threadinfo_query = 1;
  use_threadextra_query = 1;
  general_thread = -2;
  continue_thread = -2;
  kill_kludge = 0;
  remote_reset_qxfer_cache();
  remote_accept_registers();
  if (current_dorvarch != nullptr) init_remote_state(current_dorvarch);

  start_args args{from_tty, target, extended_p};
  // The order matters. "qSupported" settles the packet size and whether the stub can send its
  // description, the description settles the registers, and the start reads the program's state
  // with them. The mask also catches a quit, so an interrupted start is cleaned up too.
  dorv_exception ex = try_catch(RETURN_MASK_ALL, [&] {
    remote_query_supported();
    target_find_description();
    remote_check_description();
    if (async_p) {
      remote_async_terminal_ours_p = 1;
      wait_forever_enabled_p = 0;
    }
    no_shared_libraries(nullptr, 0);
    remote_start_remote(&args);
  });
  // Waiting was limited during the start, so that a silent stub could not block it. The setting is
  // restored here before the failure test, so it returns on both paths.
  if (async_p) wait_forever_enabled_p = 1;
  if (ex.reason < 0) {
    // The connection may have been lost and popped during the start, in which case remote_close
    // has already cleared PUSHED_OPS and nothing is left to unpush.
    if (pushed_ops != nullptr) unpush_target(pushed_ops);
    throw_exception(ex);
  }
  // Tells the stub to use the extended protocol, in which it stays after the program ends.
  if (extended_p) remote_exchange("!");
  // Symbols loaded before the connection was made cause no new-file event now, so the look-ups are
  // offered once here.
  if (target_has_execution() && symfile_objfile != nullptr) remote_check_symbols(symfile_objfile);
}

void remote_open(char* name, int from_tty) { remote_open_1(name, from_tty, &remote_ops, 0, 0); }
void extended_remote_open(char* name, int from_tty) { remote_open_1(name, from_tty, &extended_remote_ops, 1, 0); }
void remote_async_open(char* name, int from_tty) { remote_open_1(name, from_tty, &remote_async_ops, 0, 1); }
void extended_remote_async_open(char* name, int from_tty) {
  remote_open_1(name, from_tty, &extended_async_remote_ops, 1, 1);
}

// For the end of the connection as well as of the program: the target leaves the stack, and its
// line is closed with it.
void remote_mourn_1(target_ops* target) {
  unpush_target(target);
  generic_mourn_inferior();
}

// Keeps the connection when the program ends. The stub may have started the program again by
// itself, so it is asked: an 'S' or 'T' reply means there is a stopped program, and another one
// marks the target as exited.
void extended_remote_mourn_1(target_ops* target) {
  if (is_async_kind(target)) remote_async_forget();
  generic_mourn_inferior();
  char* buf = remote_exchange("?");
  if (buf[0] == 'S' || buf[0] == 'T')
    inferior_ptid = pid_to_ptid(MAGIC_NULL_PID);
  else
    target_mark_exited(target);
}

// The plain vector's mourn is also what fill_common_ops installs, so it takes the vector that is
// really pushed and uses remote_ops only when there is none.
void remote_mourn() { remote_mourn_1(pushed_ops != nullptr ? pushed_ops : &remote_ops); }
void remote_async_mourn() { remote_mourn_1(&remote_async_ops); }
void extended_remote_mourn() { extended_remote_mourn_1(&extended_remote_ops); }
void extended_async_remote_mourn() { extended_remote_mourn_1(&extended_async_remote_ops); }

}  // namespace

// A set kill_kludge skips the packet for one call and is cleared. Otherwise 'k' is sent without
// waiting for a reply. An error in sending is printed, not passed on, so that the mourning still
// takes place.
void remote_kill() {
  if (kill_kludge) {
    kill_kludge = 0;
  } else {
    dorv_exception ex = try_catch(RETURN_MASK_ERROR, [] { putpkt("k"); });
    if (ex.reason < 0) exception_fprintf(dorv_stderr, ex, "%s", "");
  }
  target_mourn_inferior();
}

namespace {

// A refusal by the stub leaves here before anything has changed, so the program stays under
// control. Mourning goes through the vector's own function, which is why an extended connection
// outlives the detach and the message differs.
void remote_detach_1(char* args, int from_tty, int extended) {
  if (args != nullptr) error(_("Argument given to \"detach\" when remotely debugging."));
  if (!target_has_execution()) error(_("No process to detach from."));
  char* buf = remote_exchange("D");
  if (buf[0] == 'E') error(_("Can't detach process."));
  if (target_is_async_p()) target_async(nullptr, nullptr);
  target_mourn_inferior();
  if (from_tty) puts_filtered(extended ? "Detached from remote process.\n" : "Ending remote debugging.\n");
}

void remote_detach(char* args, int from_tty) { remote_detach_1(args, from_tty, 0); }
void extended_remote_detach(char* args, int from_tty) { remote_detach_1(args, from_tty, 1); }

// Calls remote_mourn_1 directly and not the vector's own mourn function, so that an extended
// connection ends here too. The stub is sent no detach packet.
void remote_disconnect(target_ops* target, char* args, int from_tty) {
  if (args != nullptr) error(_("Argument given to \"disconnect\" when remotely debugging."));
  if (target_is_async_p()) target_async(nullptr, nullptr);
  remote_mourn_1(target);
  if (from_tty) puts_filtered("Ending remote debugging.\n");
}

void remote_files_info(target_ops*) { puts_filtered("Debugging a target over a serial line.\n"); }

// Sends "R0" and does not wait, because the protocol defines no reply to 'R'.
void extended_remote_restart() {
  char buf[16];
  snprintf(buf, sizeof buf, "R%x", 0);
  putpkt(buf);
}

// Starts a program with "vRun" and returns 0, or -1 if the stub has no such packet; a refused run
// is an error. File and arguments go in hex, separated by ';': /bin/ls with -l gives
// "vRun;2f62696e2f6c73;2d6c". An empty file name asks the stub for its default program.
int extended_remote_run(const char* args) {
  if (packet_support_of(PACKET_vRun) == PACKET_DISABLE) return -1;
  long max = get_remote_packet_size();
  remote_grow_buffer(max + 1);
  std::string packet = "vRun;";
  std::string file = remote_exec_file != nullptr ? remote_exec_file : "";
  if (static_cast<long>(packet.size() + 2 * file.size()) >= max)
    error(_("Remote file name too long for run packet"));
  std::string hex(2 * file.size() + 1, '\0');
  // The string has a spare place for the terminator that ends the hex digits. Appending it through
  // c_str() below keeps that zero out of the packet.
  bin2hex(reinterpret_cast<const unsigned char*>(file.c_str()), hex.data(), static_cast<int>(file.size()));
  packet += hex.c_str();
  if (args != nullptr && *args != '\0') {
    char** argv = buildargv(args);
    for (char** a = argv; a != nullptr && *a != nullptr; a++) {
      size_t len = strlen(*a);
      if (static_cast<long>(packet.size() + 1 + 2 * len) >= max) {
        // error() does not return, so ARGV has to be freed before it.
        freeargv(argv);
        error(_("Argument list too long for run packet"));
      }
      std::string arg_hex(2 * len + 1, '\0');
      bin2hex(reinterpret_cast<const unsigned char*>(*a), arg_hex.data(), static_cast<int>(len));
      packet += ';';
      packet += arg_hex.c_str();
    }
    freeargv(argv);
  }
  char* reply = remote_exchange(packet.c_str());
  switch (packet_ok(reply, &remote_protocol_packets[PACKET_vRun])) {
    case PACKET_OK: return 0;
    case PACKET_UNKNOWN: return -1;
    case PACKET_ERROR:
      if (file.empty())
        error(_("Running the default executable on the remote target failed; try \"set remote exec-file\"?"));
      error(_("Running \"%s\" on the remote target failed"), file.c_str());
  }
  return -1;
}

void extended_remote_create_inferior_1(char*, char* args, char**, int, target_ops* target, int async_p) {
  if (async_p && target_can_async_p()) target_async(inferior_event_handler, nullptr);
  // Without "vRun" there is only the old restart packet, which can carry neither a file name nor
  // arguments. If the user has set one of them it is an error, since the restart would silently
  // run something else.
  if (extended_remote_run(args) == -1) {
    if (remote_exec_file != nullptr && *remote_exec_file != '\0')
      error(_("Remote target does not support \"set remote exec-file\""));
    if (args != nullptr && *args != '\0') error(_("Remote target does not support \"set args\" or run <ARGS>"));
    extended_remote_restart();
  }
  remote_fileio_reset();
  attach_flag = 0;
  inferior_ptid = pid_to_ptid(MAGIC_NULL_PID);
  target_mark_running(target);
  // A new run may be loaded at another address, so the sections are placed again before the thread
  // list and the wait state are set up.
  get_offsets();
  init_thread_list();
  init_wait_for_inferior();
}

void extended_remote_create_inferior(char* exec_file, char* args, char** env, int from_tty) {
  extended_remote_create_inferior_1(exec_file, args, env, from_tty, &extended_remote_ops, 0);
}
void extended_remote_async_create_inferior(char* exec_file, char* args, char** env, int from_tty) {
  extended_remote_create_inferior_1(exec_file, args, env, from_tty, &extended_async_remote_ops, 1);
}

void extended_remote_attach_1(target_ops* target, char* args, int from_tty) {
  if (args == nullptr) error_no_arg(_("process-id to attach"));
  char* dummy;
  // Base 0 lets the user write the number in decimal, hex or octal. Both "500" and "0x1f4" are
  // sent as "vAttach;1f4". The test below refuses text in which no number was found.
  long pid = strtol(args, &dummy, 0);
  if (pid == 0 && args == dummy) error(_("Illegal process-id: %s."), args);
  if (packet_support_of(PACKET_vAttach) == PACKET_DISABLE)
    error(_("This target does not support attaching to a process"));
  char packet[32];
  snprintf(packet, sizeof packet, "vAttach;%lx", pid);
  char* reply = remote_exchange(packet);
  switch (packet_ok(reply, &remote_protocol_packets[PACKET_vAttach])) {
    case PACKET_OK:
      if (from_tty) printf_unfiltered(_("Attached to %s\n"), remote_pid_to_str(pid_to_ptid(static_cast<int>(pid))));
      // The reply to "vAttach" is itself the first stop. It stays in the buffer and is marked as
      // pending, so the next wait must find it there before another exchange overwrites it.
      get_remote_state()->stop_reply_pending = 1;
      target_mark_running(target);
      inferior_ptid = pid_to_ptid(static_cast<int>(pid));
      attach_flag = 1;
      return;
    case PACKET_UNKNOWN: error(_("This target does not support attaching to a process"));
    case PACKET_ERROR: error(_("Attaching to %s failed"), remote_pid_to_str(pid_to_ptid(static_cast<int>(pid))));
  }
}

void extended_remote_attach(char* args, int from_tty) { extended_remote_attach_1(&extended_remote_ops, args, from_tty); }
void extended_async_remote_attach(char* args, int from_tty) {
  extended_remote_attach_1(&extended_async_remote_ops, args, from_tty);
}

// Fills in what the vectors share, with the synchronous functions as defaults. It overwrites the
// fields it sets, so a vector's own functions must be assigned after this call, as init_remote_ops
// does for the asynchronous one.
void fill_common_ops(target_ops* t) {
  t->to_close = remote_close;
  t->to_detach = remote_detach;
  t->to_disconnect = remote_disconnect;
  t->to_resume = remote_resume;
  t->to_wait = remote_wait;
  t->to_fetch_registers = remote_fetch_registers;
  t->to_store_registers = remote_store_registers;
  t->to_prepare_to_store = remote_prepare_to_store;
  t->deprecated_xfer_memory = remote_xfer_memory;
  t->to_files_info = remote_files_info;
  t->to_insert_breakpoint = remote_insert_breakpoint;
  t->to_remove_breakpoint = remote_remove_breakpoint;
  t->to_can_use_hw_breakpoint = remote_check_watch_resources;
  t->to_insert_hw_breakpoint = remote_insert_hw_breakpoint;
  t->to_remove_hw_breakpoint = remote_remove_hw_breakpoint;
  t->to_insert_watchpoint = remote_insert_watchpoint;
  t->to_remove_watchpoint = remote_remove_watchpoint;
  t->to_stopped_by_watchpoint = remote_stopped_by_watchpoint;
  t->to_stopped_data_address = remote_stopped_data_address;
  t->to_rcmd = remote_rcmd;
  t->to_get_thread_local_address = remote_get_thread_local_address;
  t->to_memory_map = remote_memory_map;
  t->to_flash_erase = remote_flash_erase;
  t->to_flash_done = remote_flash_done;
  t->to_kill = remote_kill;
  t->to_load = generic_load;
  t->to_mourn_inferior = remote_mourn;
  t->to_thread_alive = remote_thread_alive;
  t->to_find_new_threads = remote_threads_info;
  t->to_pid_to_str = remote_pid_to_str;
  t->to_extra_thread_info = remote_threads_extra_info;
  t->to_stop = remote_stop;
  t->to_xfer_partial = remote_xfer_partial;
  t->to_read_description = remote_read_description;
  t->to_stratum = process_stratum;
  t->to_has_all_memory = 1;
  t->to_has_memory = 1;
  t->to_has_stack = 1;
  t->to_has_registers = 1;
  t->to_has_execution = 1;
  t->to_has_thread_control = 1;
  t->to_magic = OPS_MAGIC;
}

}  // namespace

target_ops* remote_pushed_target() { return pushed_ops; }

// For a target that hands its connection over to the remote protocol.
void push_remote_target(char* name, int from_tty) {
  printf_filtered(_("Switching to remote protocol\n"));
  remote_open(name, from_tty);
}

// With a pushed target the program is mourned, which also closes the line. If the line is open but
// nothing is pushed yet, just the line is closed.
void remote_connection_lost() {
  if (pushed_ops != nullptr) {
    remote_mourn_1(pushed_ops);
  } else if (remote_desc != nullptr) {
    remote_close(0);
  }
}

// Asks the stub for its features and passes each known one to its handler, then gives the rest
// their defaults. If the packet is disabled, fails or is unknown, the reply is empty and the
// defaults apply throughout.
void remote_query_supported() {
  remote_state* rs = get_remote_state();
  rs->buf[0] = '\0';
  std::string reply;
  if (packet_support_of(PACKET_qSupported) != PACKET_DISABLE) {
    char* buf = remote_exchange("qSupported");
    if (packet_ok(buf, &remote_protocol_packets[PACKET_qSupported]) == PACKET_ERROR) {
      warning(_("Remote failure reply: %s"), buf);
      buf[0] = '\0';
    }
    // The reply is copied because it is taken apart while handlers run, and the buffer may be
    // reallocated afterwards.
    reply = buf;
  }
  constexpr size_t n_features = sizeof remote_protocol_features / sizeof remote_protocol_features[0];
  bool seen[n_features] = {};
  size_t start = 0;
  while (!reply.empty() && start <= reply.size()) {
    size_t end = reply.find(';', start);
    if (end == std::string::npos) end = reply.size();
    std::string item = reply.substr(start, end - start);
    // START may now lie one past the end, which the loop condition and the tests of END against
    // the size take care of. A reply ending in ';' yields one more, empty item and a warning.
    start = end + 1;
    if (item.empty()) {
      warning(_("empty item in \"qSupported\" response"));
      if (end == reply.size()) break;
      continue;
    }
    packet_support is_supported;
    std::string name;
    std::string value;
    bool has_value = false;
    size_t eq = item.find('=');
    // "PacketSize=1000" splits at the '=' and counts as enabled. Without '=' the last character is
    // the verdict, so "qXfer:auxv:read+" gives the name "qXfer:auxv:read" and PACKET_ENABLE.
    if (eq != std::string::npos) {
      name = item.substr(0, eq);
      value = item.substr(eq + 1);
      has_value = true;
      is_supported = PACKET_ENABLE;
    } else {
      char last = item.back();
      name = item.substr(0, item.size() - 1);
      if (last == '+') is_supported = PACKET_ENABLE;
      else if (last == '-') is_supported = PACKET_DISABLE;
      else if (last == '?') is_supported = PACKET_SUPPORT_UNKNOWN;
      else {
        warning(_("unrecognized item \"%s\" in \"qSupported\" response"), item.c_str());
        if (end == reply.size()) break;
        continue;
      }
    }
    // Names not in the table are passed over without a warning, so a newer stub may offer more
    // than is known here. A feature counts as seen even if its handler rejects the value, and then
    // gets no default.
    for (size_t i = 0; i < n_features; i++) {
      if (name != remote_protocol_features[i].name) continue;
      seen[i] = true;
      remote_protocol_features[i].func(&remote_protocol_features[i], is_supported,
                                       has_value ? value.c_str() : nullptr);
      break;
    }
    if (end == reply.size()) break;
  }
  // The stub may send packets of the size it announced from now on, so the buffer has to grow
  // before the next exchange.
  if (rs->explicit_packet_size > rs->buf_size) remote_grow_buffer(rs->explicit_packet_size);
  for (size_t i = 0; i < n_features; i++)
    if (!seen[i])
      remote_protocol_features[i].func(&remote_protocol_features[i], remote_protocol_features[i].default_support,
                                       nullptr);
}

void init_remote_ops() {
  target_ops* t = &remote_ops;
  t->to_shortname = "remote";
  t->to_longname = "Remote serial target in dorv-specific protocol";
  t->to_doc =
      "Use a remote computer via a serial line, using a dorv-specific protocol.\n"
      "Specify the serial device it is connected to\n(e.g. /dev/ttyS0, /dev/ttya, COM1, etc.).";
  t->to_open = remote_open;
  fill_common_ops(t);
  t->to_log_command = serial_log_command;

  // The copy takes over what has been set so far, so the plain vector must be complete at this
  // point. What follows replaces just the names and the functions that open, create, attach,
  // detach and mourn.
  extended_remote_ops = remote_ops;
  t = &extended_remote_ops;
  t->to_shortname = "extended-remote";
  t->to_longname = "Extended remote serial target in dorv-specific protocol";
  t->to_doc =
      "Use a remote computer via a serial line, using a dorv-specific protocol.\n"
      "Specify the serial device it is connected to (e.g. /dev/ttya).";
  t->to_open = extended_remote_open;
  t->to_create_inferior = extended_remote_create_inferior;
  t->to_attach = extended_remote_attach;
  t->to_detach = extended_remote_detach;
  t->to_mourn_inferior = extended_remote_mourn;

  t = &remote_async_ops;
  t->to_shortname = "async";
  t->to_longname = "Remote serial target in async version of the dorv-specific protocol";
  t->to_doc =
      "Use a remote computer via a serial line, using a dorv-specific protocol.\n"
      "Specify the serial device it is connected to (e.g. /dev/ttya).";
  t->to_open = remote_async_open;
  // The shared functions are filled in first and the asynchronous ones then replace some of them.
  // In the other order the synchronous resume, wait, kill and mourn would win.
  fill_common_ops(t);
  t->to_resume = remote_async_resume;
  t->to_wait = remote_async_wait;
  t->to_kill = remote_async_kill;
  t->to_mourn_inferior = remote_async_mourn;
  t->to_terminal_inferior = remote_async_terminal_inferior;
  t->to_terminal_ours = remote_async_terminal_ours;
  t->to_can_async_p = remote_can_async_p;
  t->to_is_async_p = remote_is_async_p;
  t->to_async = remote_async;
  t->to_async_mask_value = 1;

  extended_async_remote_ops = remote_async_ops;
  t = &extended_async_remote_ops;
  t->to_shortname = "extended-async";
  t->to_longname = "Extended remote serial target in async dorv-specific protocol";
  t->to_doc =
      "Use a remote computer via a serial line, using an async dorv-specific protocol.\n"
      "Specify the serial device it is connected to (e.g. /dev/ttya).";
  t->to_open = extended_remote_async_open;
  t->to_create_inferior = extended_remote_async_create_inferior;
  t->to_attach = extended_async_remote_attach;
  t->to_detach = extended_remote_detach;
  t->to_mourn_inferior = extended_async_remote_mourn;
}

// The vectors have to be filled before add_target registers them, since names, help texts and open
// functions are set in init_remote_ops. The observer is attached once and serves whichever
// connection is open later.
void _initialize_remote() {
  get_remote_state();
  init_remote_ops();
  add_target(&remote_ops);
  add_target(&extended_remote_ops);
  add_target(&remote_async_ops);
  add_target(&extended_async_remote_ops);
  observer_attach_new_objfile(remote_new_objfile);
  initialize_remote_packet_commands();
  initialize_remote_hostio_commands();
  initialize_remote_crc_commands();
}

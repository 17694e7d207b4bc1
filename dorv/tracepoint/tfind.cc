// Selecting trace frames: the "tfind" family, its "QTFrame" packets, and the state and
// convenience variables that describe the selected trace frame.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dorv/arch/registry.h"
#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/expr/parse.h"
#include "dorv/frame/frame.h"
#include "dorv/infrun/stack.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/print/printcmd.h"
#include "dorv/remote/remote.h"
#include "dorv/shell/interps.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/linespec.h"
#include "dorv/symtab/pc_lookup.h"
#include "dorv/symtab/symtab.h"
#include "dorv/text/utils.h"
#include "dorv/tracepoint/tracepoint.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/regcache.h"
#include "dorv/value/value.h"

// Selects a trace frame on the target and brings the debugger's own state in line with it. The
// commands turn their arguments into a "QTFrame" packet and pass it to send_selection, which
// places it in target_buf for finish_tfind_command. That function sends it, parses the reply,
// drops the cached frames and registers, sets the numbers and the convenience variables, and
// prints the new location for a user at the terminal. Outgoing packet and reply share one buffer,
// so anything needed from the packet must be read before the reply arrives.
int traceframe_number = -1;
// -1 stands for no selection. set_traceframe_num and set_tracepoint_num keep the convenience
// variables equal to these numbers, so a change of selection goes through them.
int tracepoint_number = -1;

namespace {

// The function and source line of the selected frame, written together by set_traceframe_context;
// null and an initialised line when there is none.
symbol* traceframe_fun = nullptr;
symtab_and_line traceframe_sal{};

// The convenience variable NAME as the characters of TEXT, or a null pointer to char.
void set_name_variable(const char* name, const char* text) {
  type* char_type = builtin_type(current_dorvarch)->builtin_char;
  value* v;
  if (text == nullptr) {
    v = value_from_pointer(lookup_pointer_type(char_type), 0);
  } else {
    int len = static_cast<int>(strlen(text));
    // The bounds are inclusive: "main" gives 0 to 3, an array of four characters without a
    // terminating null.
    type* range = create_range_type(nullptr, builtin_type(current_dorvarch)->builtin_int, 0, len - 1);
    type* array = create_array_type(nullptr, char_type, range);
    v = allocate_value(array);
    memcpy(value_contents_raw(v), text, static_cast<size_t>(len));
  }
  // Done before the value is stored, so that the variable holds a value whose contents the user
  // cannot assign to.
  deprecated_set_value_modifiable(v, 0);
  set_internalvar(lookup_internalvar(name), v);
}

// The packet that selects no trace frame; its reply never starts another selection.
constexpr const char* kSelectNone = "QTFrame:ffffffff";

void require_remote_target() {
  if (!target_is_remote()) error(_("Trace can only be run on remote targets."));
}

// A hex number of the reply (a frame or tracepoint number, 32 bits, -1 for none); the
// cursor moves past it.
int reply_number(char** cursor, const char* reply) {
  // strtoll leaves the cursor at the start when it finds no digits, which is how a missing number
  // is told from a 0.
  char* start = *cursor;
  long long n = strtoll(start, cursor, 16);
  if (*cursor == start) error(_("Bogus reply from target: %s"), reply);
  // Cut to 32 bits so that both spellings of none agree: "ffffffff" is read as 4294967295 and
  // becomes -1, the same as "-1". A 32-bit long would stop at 0x7fffffff instead, hence the long
  // long.
  return static_cast<int32_t>(static_cast<uint32_t>(n));
}

void send_selection(const std::string& packet, int from_tty) {
  // The extra byte is for the terminating null that strcpy writes. The buffer and its size are
  // updated together.
  if (target_buf_size < static_cast<long>(packet.size()) + 1) {
    target_buf = static_cast<char*>(xrealloc(target_buf, packet.size() + 1));
    target_buf_size = static_cast<long>(packet.size()) + 1;
  }
  strcpy(target_buf, packet.c_str());
  finish_tfind_command(&target_buf, &target_buf_size, from_tty);
}

}  // namespace

void set_traceframe_num(int num) {
  traceframe_number = num;
  set_internalvar_integer("trace_frame", num);
}

void set_tracepoint_num(int num) {
  tracepoint_number = num;
  set_internalvar_integer("tracepoint", num);
}

int get_traceframe_number() { return traceframe_number; }

void set_traceframe_context(CORE_ADDR trace_pc) {
  // The highest address stands for no frame. Both paths set all three variables, so none keeps a
  // value from the frame selected before.
  if (trace_pc == static_cast<CORE_ADDR>(-1)) {
    traceframe_fun = nullptr;
    init_sal(&traceframe_sal);
    set_name_variable("trace_func", nullptr);
    set_name_variable("trace_file", nullptr);
    set_internalvar_integer("trace_line", -1);
    return;
  }
  // The 0 asks for the line of this exact PC, not of the instruction before it as would suit a
  // return address.
  traceframe_sal = find_pc_line(trace_pc, 0);
  traceframe_fun = find_pc_function(trace_pc);
  set_internalvar_integer("trace_line", traceframe_sal.line);
  set_name_variable("trace_func", traceframe_fun != nullptr ? SYMBOL_LINKAGE_NAME(traceframe_fun) : nullptr);
  set_name_variable("trace_file", traceframe_sal.symtab != nullptr ? traceframe_sal.symtab->filename : nullptr);
}

void parse_tfind_reply(const char* reply, int* frameno, int* tracept) {
  // A copy that the cursor can move through, while the untouched reply stays available for the
  // messages. "F1T2OK" is read as frame 1, tracepoint 2 and a closing "OK".
  std::string whole = reply;
  char* cursor = whole.data();
  *frameno = -1;
  *tracept = -1;
  while (*cursor != '\0') {
    switch (*cursor) {
      case 'F':
        ++cursor;
        *frameno = reply_number(&cursor, reply);
        // No such frame: the rest does not matter.
        if (*frameno == -1) return;
        break;
      case 'T':
        ++cursor;
        *tracept = reply_number(&cursor, reply);
        if (*tracept == -1) error(_("Target failed to find requested trace frame."));
        break;
      case 'O':
        // "OK" counts only at the very end of the reply. The cursor then stands on the terminating
        // null and the loop stops.
        if (cursor[1] == 'K' && cursor[2] == '\0') {
          cursor += 2;
          break;
        }
        error(_("Bogus reply from target: %s"), reply);
      default:
        error(_("Bogus reply from target: %s"), reply);
    }
  }
}

void finish_tfind_command(char** msg, long* sizeof_msg, int from_tty) {
  // Compared now, because the reply will overwrite the packet in *msg.
  bool selecting_none = strcmp(*msg, kSelectNone) == 0;
  symbol* old_func = nullptr;
  CORE_ADDR old_frame_base = 0;
  // The old location serves only to choose how much to print, so failing to read it is no reason
  // to stop; null and 0 then mean unknown. It must be read before the target changes frames.
  try_catch(RETURN_MASK_ERROR, [&] {
    frame_info* frame = get_current_frame();
    old_func = find_pc_function(get_frame_pc(frame));
    old_frame_base = get_frame_base(frame);
  });

  putpkt(*msg);
  char* reply = remote_get_noisy_reply(msg, sizeof_msg);
  int target_frameno = -1, target_tracept = -1;
  parse_tfind_reply(reply, &target_frameno, &target_tracept);
  // No frame matched. At the terminal this is an error, raised before any local state changes. In
  // a script the selection is dropped instead, so a loop can see $trace_frame become -1. The
  // nested call sends kSelectNone and so cannot come back here.
  if (target_frameno == -1 && !selecting_none) {
    if (from_tty) error(_("Target failed to find requested trace frame."));
    if (info_verbose) printf_filtered("End of trace buffer.\n");
    send_selection(kSelectNone, 0);
    return;
  }

  // Both caches still describe the old frame. Unless they are dropped first, read_pc below could
  // return the old PC.
  reinit_frame_cache();
  registers_changed();
  set_traceframe_num(target_frameno);
  // With a frame but no 'T' in the reply the tracepoint is -1; without a frame it is forced to -1.
  set_tracepoint_num(target_frameno == -1 ? -1 : target_tracept);
  if (target_frameno == -1) {
    set_traceframe_context(static_cast<CORE_ADDR>(-1));
  } else {
    CORE_ADDR pc = 0;
    // The PC may be unreadable in this frame. The frame then stays selected by number, with its
    // function, file and line marked as none.
    dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] { pc = read_pc(); });
    set_traceframe_context(e.reason < 0 ? static_cast<CORE_ADDR>(-1) : pc);
  }

  if (from_tty) {
    frame_info* frame = get_current_frame();
    select_frame(frame);
    CORE_ADDR new_base = get_frame_base(frame);
    // The same frame means the same function and the same base, where a base of 0 is unknown and
    // does not count as a difference. In that case the source line alone is printed.
    bool same_frame = old_func == find_pc_function(get_frame_pc(frame)) &&
                      (old_frame_base == 0 || new_base == 0 || old_frame_base == new_base);
    print_stack_frame(frame, 0, same_frame ? SRC_LINE : SRC_AND_LOC);
    do_displays();
  }
}

void trace_find_command(char* args, int from_tty) {
  require_remote_target();
  if (deprecated_trace_find_hook != nullptr) deprecated_trace_find_hook(args, from_tty);
  int frameno;
  if (args == nullptr || *args == '\0') {
    // With nothing selected the number is -1, so the next frame is 0, the first one.
    frameno = traceframe_number + 1;
  } else if (strcmp(args, "-") == 0) {
    if (traceframe_number == -1) error(_("not debugging trace buffer"));
    // Raised only at the terminal. In a script, stepping back from frame 0 gives -1 and so leaves
    // the trace buffer.
    if (from_tty && traceframe_number == 0) error(_("already at start of trace buffer"));
    frameno = traceframe_number - 1;
  } else {
    frameno = static_cast<int>(parse_and_eval_long(args));
  }
  // -1 is allowed: printed as unsigned it gives "QTFrame:ffffffff", the exact text that
  // finish_tfind_command recognises as selecting none.
  if (frameno < -1) error(_("invalid input (%d is less than zero)"), frameno);
  char packet[32];
  snprintf(packet, sizeof packet, "QTFrame:%x", static_cast<unsigned>(frameno));
  send_selection(packet, from_tty);
}

void trace_find_start_command(char*, int from_tty) { trace_find_command(const_cast<char*>("0"), from_tty); }
// "-1" is not the lone "-" that means backward, so it is evaluated as a number.
void trace_find_end_command(char*, int from_tty) { trace_find_command(const_cast<char*>("-1"), from_tty); }
void trace_find_none_command(char*, int from_tty) { trace_find_command(const_cast<char*>("-1"), from_tty); }

void trace_find_pc_command(char* args, int from_tty) {
  require_remote_target();
  CORE_ADDR pc = args == nullptr || *args == '\0' ? read_pc() : parse_and_eval_address(args);
  send_selection(std::string("QTFrame:pc:") + phex(pc, 4), from_tty);
}

void trace_find_tracepoint_command(char* args, int from_tty) {
  require_remote_target();
  int tdp;
  if (args == nullptr || *args == '\0') {
    // Without an argument the search is for another frame of the current tracepoint, so there has
    // to be one.
    if (tracepoint_number == -1) error(_("No current tracepoint -- please supply an argument."));
    tdp = tracepoint_number;
  } else {
    tdp = static_cast<int>(parse_and_eval_long(args));
  }
  char packet[32];
  // The number goes out in hex: tracepoint 10 is sent as "QTFrame:tdp:a".
  snprintf(packet, sizeof packet, "QTFrame:tdp:%x", static_cast<unsigned>(tdp));
  send_selection(packet, from_tty);
}

namespace {

// "tfind range" and "tfind outside": START,END or a single address A (A to A + 1).
void find_in_range(const char* args, const char* kind, int from_tty) {
  require_remote_target();
  if (args == nullptr || *args == '\0') {
    // A missing argument prints the usage and returns normally, so a script calling this goes on.
    printf_filtered("Usage: tfind %s <startaddr>,<endaddr>\n", kind);
    return;
  }
  std::string text = args;
  CORE_ADDR start, stop;
  size_t comma = text.find(',');
  if (comma != std::string::npos) {
    std::string first = text.substr(0, comma);
    // Points into text, which must stay unchanged until the second address is evaluated.
    const char* second = text.c_str() + comma + 1;
    while (isspace(static_cast<unsigned char>(*second))) second++;
    start = parse_and_eval_address(first.c_str());
    stop = parse_and_eval_address(second);
  } else {
    start = parse_and_eval_address(text.c_str());
    stop = start + 1;
  }
  // KIND is both the word in the usage line and the word in the packet. The single address 0x1000
  // gives "QTFrame:range:00001000:00001001".
  send_selection(std::string("QTFrame:") + kind + ":" + phex(start, 4) + ":" + phex(stop, 4), from_tty);
}

}  // namespace

void trace_find_range_command(char* args, int from_tty) { find_in_range(args, "range", from_tty); }
void trace_find_outside_command(char* args, int from_tty) { find_in_range(args, "outside", from_tty); }

void trace_find_line_command(char* args, int from_tty) {
  require_remote_target();
  symtab_and_line sal;
  init_sal(&sal);
  if (args == nullptr || *args == '\0') {
    // Without an argument the line is that of the current frame, and the search further down looks
    // for a frame that has left it.
    sal = find_pc_line(get_frame_pc(get_current_frame()), 0);
  } else {
    symtabs_and_lines sals = decode_line_spec(args, 1);
    // The first match is copied before the array is freed. With no match sal stays as initialised
    // and is handled as having no line information.
    if (sals.nelts > 0) sal = sals.sals[0];
    xfree(sals.sals);
  }
  CORE_ADDR start_pc = 0, end_pc = 0;
  if (sal.symtab == nullptr) {
    printf_filtered("TFIND: No line number information available");
    // A PC of 0 means there is no address to fall back on. Any other PC is still worth a search by
    // address.
    if (sal.pc == 0) {
      printf_filtered(".\n");
      return;
    }
    printf_filtered(" for address ");
    print_address(sal.pc, dorv_stdout);
    printf_filtered(";\n -- will attempt to find by PC. \n");
    send_selection(std::string("QTFrame:pc:") + phex(sal.pc, 4), from_tty);
    return;
  }
  if (sal.line <= 0 || !find_line_pc_range(sal, &start_pc, &end_pc))
    error(_("Line number %d is out of range for \"%s\"."), sal.line, sal.symtab->filename);
  // An empty range means that the line produced no code. The line that owns this address is tried
  // once instead, and if it has no range either the command gives up.
  if (start_pc == end_pc) {
    printf_filtered("Line %d of \"%s\"", sal.line, sal.symtab->filename);
    printf_filtered(" is at address ");
    print_address(start_pc, dorv_stdout);
    printf_filtered(" but contains no code.\n");
    sal = find_pc_line(start_pc, 0);
    if (sal.line > 0 && find_line_pc_range(sal, &start_pc, &end_pc) && start_pc != end_pc)
      printf_filtered("Attempting to find line %d instead.\n", sal.line);
    else
      error(_("Cannot find a good line."));
  }
  const char* kind = args != nullptr && *args != '\0' ? "range" : "outside";
  // end_pc is the first address after the line, so the last one inside it is sent: 0x1000 to
  // 0x1010 becomes "00001000:0000100f".
  send_selection(std::string("QTFrame:") + kind + ":" + phex(start_pc, 4) + ":" + phex(end_pc - 1, 4), from_tty);
}

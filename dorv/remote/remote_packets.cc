// The support table of the optional packets: the user's on/off/auto setting of each, the
// support detected from the stub's replies, and the settings and maintenance command of
// the client that configure the protocol.
#include <cstring>

#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/output/ui_out.h"
#include "dorv/remote/remote.h"
#include "dorv/text/utils.h"

// Keeps, for each optional packet, the user's setting (detect) and the current belief about the
// stub (support), and turns replies and commands into changes of that belief. Registration fills
// the shared table remote_protocol_packets from packet_rows and ties each entry's detect field to
// a command. A set command writes detect, and update_packet_config then derives support from it:
// on and off fix the answer, auto returns it to unknown. A reply passed to packet_ok settles an
// unknown entry as enabled or disabled. Registration must come first, because it gives the entries
// their names and initial settings.
extern int remote_debug;

// Indexed by packet number, in the same order as packet_rows. Entries stay in place for the whole
// run, which matters because the registered settings hold pointers to their detect fields.
packet_config remote_protocol_packets[PACKET_MAX];

int remote_break = 0;
int remote_hw_watchpoint_limit = -1;
int remote_hw_breakpoint_limit = -1;
int remote_address_size = 0;
char* remote_exec_file = nullptr;

namespace {

// Value behind the Z-packet group setting. It reaches the five Z entries only when that set
// command runs, so until then they keep the auto given at registration, whatever this holds.
int remote_Z_packet_detect = AUTO_BOOLEAN_TRUE;
// Heads of the "set remote" and "show remote" subcommand lists. They are passed by address at
// registration so that adding a command can change the head.
cmd_list_element* remote_set_cmdlist;
cmd_list_element* remote_show_cmdlist;

// Fixed part of a packet's entry: name is the protocol spelling used in messages, title is the
// base of the command name.
struct packet_row {
  const char* name;
  const char* title;
  // When true, a second command is built from the protocol name, so row X answers to both
  // binary-download-packet and X-packet.
  bool alias;
};
// The position of a row is its packet number: row 5, Z0, fills remote_protocol_packets[5], and the
// Z loops below index by PACKET_Z0 to PACKET_Z4. A row inserted or moved here must be matched in
// the packet enumeration and in the row list used at registration.
constexpr packet_row packet_rows[PACKET_MAX] = {
    {"vCont", "verbose-resume", false},
    {"X", "binary-download", true},
    {"qSymbol", "symbol-lookup", false},
    {"P", "set-register", true},
    {"p", "fetch-register", true},
    {"Z0", "software-breakpoint", false},
    {"Z1", "hardware-breakpoint", false},
    {"Z2", "write-watchpoint", false},
    {"Z3", "read-watchpoint", false},
    {"Z4", "access-watchpoint", false},
    {"vFile:open", "hostio-open", false},
    {"vFile:pread", "hostio-pread", false},
    {"vFile:pwrite", "hostio-pwrite", false},
    {"vFile:close", "hostio-close", false},
    {"vFile:unlink", "hostio-unlink", false},
    {"qXfer:auxv:read", "read-aux-vector", false},
    {"qXfer:features:read", "target-features", false},
    {"qXfer:libraries:read", "library-info", false},
    {"qXfer:memory-map:read", "memory-map", false},
    {"qXfer:spu:read", "read-spu-object", false},
    {"qXfer:spu:write", "write-spu-object", false},
    {"qGetTLSAddr", "get-thread-local-storage-address", false},
    {"qSupported", "supported-packets", false},
    {"QPassSignals", "pass-signals", false},
    {"vAttach", "attach", false},
    {"vRun", "run", false},
};

void show_packet_config_cmd(packet_config* config) {
  // Remains in the output only if support holds none of the three known values.
  const char* support = "internal-error";
  switch (config->support) {
    case PACKET_ENABLE: support = "enabled"; break;
    case PACKET_DISABLE: support = "disabled"; break;
    case PACKET_SUPPORT_UNKNOWN: support = "unknown"; break;
  }
  // Under auto the support value is a finding that may still change, so the text says so. With an
  // explicit setting it simply follows the user's choice.
  if (config->detect == AUTO_BOOLEAN_AUTO)
    printf_filtered(_("Support for the `%s' packet is auto-detected, currently %s.\n"), config->name, support);
  else
    printf_filtered(_("Support for the `%s' packet is currently %s.\n"), config->name, support);
}

// Recovers the table entry from a command by comparing addresses: the variable registered for the
// command is the detect field of exactly one entry. A setting whose variable lies outside the
// table, such as the Z-packet group, ends in the internal error, so it needs handlers of its own.
packet_config* config_of_setting(cmd_list_element* c) {
  for (auto& config : remote_protocol_packets)
    if (&config.detect == c->variable) return &config;
  internal_error(__FILE__, __LINE__, _("Could not find config for %s"), c->name);
}

// Runs once detect has its new value; without this step support would still reflect the former
// setting. Choosing auto discards what was learned, and the next reply decides again.
void set_remote_protocol_packet_cmd(char*, int, cmd_list_element* c) { update_packet_config(config_of_setting(c)); }

void show_remote_protocol_packet_cmd(ui_file*, int, cmd_list_element* c, const char*) {
  show_packet_config_cmd(config_of_setting(c));
}

// Fills one table entry and registers its set and show commands. Row 0 yields
// "verbose-resume-packet" under both prefixes.
void add_packet_config_cmd(int row) {
  packet_config* config = &remote_protocol_packets[row];
  const packet_row& r = packet_rows[row];
  config->name = r.name;
  config->title = r.title;
  config->detect = AUTO_BOOLEAN_AUTO;
  config->support = PACKET_SUPPORT_UNKNOWN;
  char* set_doc = xstrprintf("Set use of remote protocol `%s' (%s) packet", r.name, r.title);
  char* show_doc = xstrprintf("Show current use of remote protocol `%s' (%s) packet", r.name, r.title);
  // Not freed below, unlike the two doc strings, because the command list goes on using this very
  // buffer.
  char* cmd_name = xstrprintf("%s-packet", r.title);
  add_setshow_auto_boolean_cmd(cmd_name, class_obscure, &config->detect, set_doc, show_doc, nullptr,
                               set_remote_protocol_packet_cmd, show_remote_protocol_packet_cmd,
                               &remote_set_cmdlist, &remote_show_cmdlist);
  // The commands keep copies of their texts; their name is kept as given.
  xfree(set_doc);
  xfree(show_doc);
  if (r.alias) {
    // One buffer serves as the alias name in both lists, so it too must stay allocated.
    char* legacy_name = xstrprintf("%s-packet", r.name);
    add_alias_cmd(legacy_name, cmd_name, class_obscure, 0, &remote_set_cmdlist);
    add_alias_cmd(legacy_name, cmd_name, class_obscure, 0, &remote_show_cmdlist);
  }
}

// Overwrites the individual settings of all five Z packets with the group value. Each can still be
// changed separately afterwards, until the group is set again.
void set_remote_protocol_Z_packet_cmd(char*, int, cmd_list_element*) {
  for (int i = PACKET_Z0; i <= PACKET_Z4; i++) {
    remote_protocol_packets[i].detect = remote_Z_packet_detect;
    update_packet_config(&remote_protocol_packets[i]);
  }
}

// Reports the five entries rather than the group value, since they may have been set separately
// and may differ in detected support.
void show_remote_protocol_Z_packet_cmd(ui_file*, int, cmd_list_element*, const char*) {
  for (int i = PACKET_Z0; i <= PACKET_Z4; i++) show_packet_config_cmd(&remote_protocol_packets[i]);
}

// A bare "set remote" has nothing to assign, so it lists the available subcommands.
void set_remote_cmd(char*, int) { help_list(remote_set_cmdlist, "set remote ", -1, dorv_stdout); }

// Every setting but the Z-packet group and the aliases.
void show_remote_cmd(char*, int from_tty) {
  cleanup* showlist_chain = make_cleanup_ui_out_tuple_begin_end(uiout, "showlist");
  for (cmd_list_element* list = remote_show_cmdlist; list != nullptr; list = list->next) {
    // The five Z entries have their own show commands in this list, so running the group's as well
    // would print them twice.
    if (strcmp(list->name, "Z-packet") == 0) continue;
    if (list->alias_target != nullptr) continue;  // an alias
    cleanup* option_chain = make_cleanup_ui_out_tuple_begin_end(uiout, "option");
    ui_out_field_string(uiout, "name", list->name);
    ui_out_text(uiout, ":  ");
    // Variable-backed settings go through the generic show code. Plain commands, such as
    // memory-write-packet-size, have no variable registered and are called directly.
    if (list->role == show_cmd)
      do_setshow_command(nullptr, from_tty, list);
    else
      cmd_func(list, nullptr, from_tty);
    // Closes this setting's tuple before the next one opens; otherwise the options would nest
    // inside each other instead of being siblings within showlist.
    do_cleanups(option_chain);
  }
  do_cleanups(showlist_chain);
}

// Sends the text as given and prints the raw reply. The reply does not pass through packet_ok, so
// trying a packet by hand leaves its support entry unchanged.
void packet_command(char* args, int) {
  if (remote_desc == nullptr) error(_("command can only be used with remote target"));
  if (args == nullptr) error(_("remote-packet command requires packet text as argument"));
  puts_filtered("sending: ");
  print_packet(args);
  puts_filtered("\n");
  putpkt(args);
  remote_state* rs = get_remote_state();
  // Takes the buffer and its size by address, as a long reply may need a larger buffer. Read
  // rs->buf only after this call, and do not keep an earlier copy of the pointer.
  getpkt(&rs->buf, &rs->buf_size, 0);
  puts_filtered("received: ");
  print_packet(rs->buf);
  puts_filtered("\n");
}

// These four wrappers bind the shared size routines to the write or the read configuration,
// because a command handler receives no such argument.
void set_memory_write_packet_size(char* args, int) { set_memory_packet_size(args, &memory_write_packet_config); }
void show_memory_write_packet_size(char*, int) { show_memory_packet_size(&memory_write_packet_config); }
void set_memory_read_packet_size(char* args, int) { set_memory_packet_size(args, &memory_read_packet_config); }
void show_memory_read_packet_size(char*, int) { show_memory_packet_size(&memory_read_packet_config); }

// The limits are signed: -1 is unlimited.
void show_hw_watchpoint_limit(ui_file* file, int, cmd_list_element*, const char*) {
  fprintf_filtered(file, _("The maximum number of target hardware watchpoints is %d.\n"), remote_hw_watchpoint_limit);
}
void show_hw_breakpoint_limit(ui_file* file, int, cmd_list_element*, const char*) {
  fprintf_filtered(file, _("The maximum number of target hardware breakpoints is %d.\n"), remote_hw_breakpoint_limit);
}

void show_remote_exec_file(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("The remote pathname for \"run\" is \"%s\".\n"), value);
}

}  // namespace

// Classifies a reply by its text alone. An empty reply means the stub does not know the packet;
// "E01" and "E.text" are errors; everything else counts as OK, including "E012", whose fourth
// character is not the terminator.
packet_result packet_check_result(const char* buf) {
  if (buf[0] == '\0') return PACKET_UNKNOWN;
  if (buf[0] == 'E') {
    int val;
    // The tests run left to right and stop at the first failure, so a short reply such as "E" or
    // "E1" is not read past its terminator.
    if (ishex(buf[1], &val) && ishex(buf[2], &val) && buf[3] == '\0') return PACKET_ERROR;
    if (buf[1] == '.') return PACKET_ERROR;
  }
  return PACKET_OK;
}

// Classifies the reply and records what it reveals about the packet. Callers must not send a
// packet whose support is disabled: a non-empty reply to one is an internal error. The result is
// returned so that the caller can still tell success from failure.
packet_result packet_ok(const char* buf, packet_config* config) {
  packet_result result = packet_check_result(buf);
  switch (result) {
    case PACKET_OK:
    // An error reply also proves support, since the stub had to recognize the packet to reject the
    // request. "E01" to a first vRun therefore enables vRun.
    case PACKET_ERROR:
      if (config->support == PACKET_SUPPORT_UNKNOWN) {
        if (remote_debug)
          fprintf_unfiltered(dorv_stdlog, "Packet %s (%s) is supported\n", config->name, config->title);
        config->support = PACKET_ENABLE;
      } else if (config->support == PACKET_DISABLE) {
        internal_error(__FILE__, __LINE__, _("packet_ok: attempt to use a disabled packet"));
      }
      break;
    case PACKET_UNKNOWN:
      if (config->support == PACKET_ENABLE) {
        // Under auto, enabled was itself a detected result, so an empty reply now contradicts the
        // stub's earlier evidence. Otherwise the user forced the packet on and the stub lacks it.
        // Both raise an error and leave support as it was.
        if (config->detect == AUTO_BOOLEAN_AUTO)
          error(_("Protocol error: %s (%s) conflicting enabled responses."), config->name, config->title);
        error(_("Enabled packet %s (%s) not recognized by stub"), config->name, config->title);
      }
      if (config->support == PACKET_SUPPORT_UNKNOWN) {
        if (remote_debug)
          fprintf_unfiltered(dorv_stdlog, "Packet %s (%s) is NOT supported\n", config->name, config->title);
        // The caller gets PACKET_UNKNOWN this time and can fall back; from now on the disabled
        // state tells it not to try the packet.
        config->support = PACKET_DISABLE;
      }
      break;
  }
  return result;
}

void update_packet_config(packet_config* config) {
  switch (config->detect) {
    case AUTO_BOOLEAN_TRUE: config->support = PACKET_ENABLE; break;
    case AUTO_BOOLEAN_FALSE: config->support = PACKET_DISABLE; break;
    // Auto, and with it the loss of any earlier detection.
    default: config->support = PACKET_SUPPORT_UNKNOWN; break;
  }
}

// Forgets detected support for packets on auto while explicit on and off settings keep their
// effect, so that detection can start afresh.
void init_all_packet_configs() {
  for (auto& config : remote_protocol_packets) update_packet_config(&config);
}

void initialize_remote_packet_commands() {
  static bool done = false;
  // A second pass would register the commands twice and reset each packet's setting to auto.
  if (done) return;
  done = true;

  add_prefix_cmd("remote", class_maintenance, set_remote_cmd,
                 _("Remote protocol specific variables\nConfigure various remote-protocol specific variables such as\n"
                   "the packets being used"),
                 &remote_set_cmdlist, "set remote ", 0, &setlist);
  add_prefix_cmd("remote", class_maintenance, show_remote_cmd,
                 _("Remote protocol specific variables\nConfigure various remote-protocol specific variables such as\n"
                   "the packets being used"),
                 &remote_show_cmdlist, "show remote ", 0, &showlist);
  // The file I/O settings join the same two lists, so they appear under the same prefixes.
  initialize_remote_fileio(&remote_set_cmdlist, &remote_show_cmdlist);

  add_cmd("packet", class_maintenance, packet_command,
          _("Send an arbitrary packet to a remote target.\n   maintenance packet TEXT\n"
            "If DORV is talking to an inferior via the DORV serial protocol, then\n"
            "this command sends the string TEXT to the inferior, and displays the\n"
            "response packet.  DORV supplies the initial `$' character, and the\n"
            "terminating `#' character and checksum."),
          &maintenancelist);

  add_setshow_boolean_cmd("remotebreak", no_class, &remote_break, _("Set whether to send break if interrupted."),
                          _("Show whether to send break if interrupted."),
                          _("If set, a break, instead of a cntrl-c, is sent to the remote target."), nullptr, nullptr,
                          &setlist, &showlist);

  // The older top-level name shares its handlers, and so its stored size, with
  // memory-write-packet-size below: setting either changes what both show.
  add_cmd("remotewritesize", no_class, set_memory_write_packet_size,
          _("Set the maximum number of bytes per memory write packet (deprecated)."), &setlist);
  add_cmd("remotewritesize", no_class, show_memory_write_packet_size,
          _("Show the maximum number of bytes per memory write packet (deprecated)."), &showlist);
  add_cmd("memory-write-packet-size", no_class, set_memory_write_packet_size,
          _("Set the maximum number of bytes per memory-write packet.\n"
            "Specify the number of bytes in a packet or 0 (zero) for the\n"
            "default packet size.  The actual limit is further reduced\n"
            "dependent on the target.  Specify ``fixed'' to disable the\n"
            "further restriction and ``limit'' to enable that restriction."),
          &remote_set_cmdlist);
  add_cmd("memory-read-packet-size", no_class, set_memory_read_packet_size,
          _("Set the maximum number of bytes per memory-read packet.\n"
            "Specify the number of bytes in a packet or 0 (zero) for the\n"
            "default packet size.  The actual limit is further reduced\n"
            "dependent on the target.  Specify ``fixed'' to disable the\n"
            "further restriction and ``limit'' to enable that restriction."),
          &remote_set_cmdlist);
  add_cmd("memory-write-packet-size", no_class, show_memory_write_packet_size,
          _("Show the maximum number of bytes per memory-write packet."), &remote_show_cmdlist);
  add_cmd("memory-read-packet-size", no_class, show_memory_read_packet_size,
          _("Show the maximum number of bytes per memory-read packet."), &remote_show_cmdlist);

  add_setshow_zinteger_cmd("hardware-watchpoint-limit", no_class, &remote_hw_watchpoint_limit,
                           _("Set the maximum number of target hardware watchpoints."),
                           _("Show the maximum number of target hardware watchpoints."),
                           _("Specify a negative limit for unlimited."), nullptr, show_hw_watchpoint_limit,
                           &remote_set_cmdlist, &remote_show_cmdlist);
  add_setshow_zinteger_cmd("hardware-breakpoint-limit", no_class, &remote_hw_breakpoint_limit,
                           _("Set the maximum number of target hardware breakpoints."),
                           _("Show the maximum number of target hardware breakpoints."),
                           _("Specify a negative limit for unlimited."), nullptr, show_hw_breakpoint_limit,
                           &remote_set_cmdlist, &remote_show_cmdlist);
  add_setshow_integer_cmd("remoteaddresssize", class_obscure, &remote_address_size,
                          _("Set the maximum size of the address (in bits) in a memory packet."),
                          _("Show the maximum size of the address (in bits) in a memory packet."), nullptr, nullptr,
                          nullptr, &setlist, &showlist);

  // Row numbers of packet_rows, each of 0 to 25 once, in registration order rather than table
  // order. A row left out would have no commands, and its entry would keep a null name.
  for (int row : {1, 0, 23, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 18, 19, 20, 21, 22, 10, 11, 12, 13, 14, 24, 25})
    add_packet_config_cmd(row);

  add_setshow_auto_boolean_cmd("Z-packet", class_obscure, &remote_Z_packet_detect,
                               _("Set use of remote protocol `Z' packets"),
                               _("Show use of remote protocol `Z' packets "),
                               _("When set, DORV will attempt to use the remote breakpoint and watchpoint\npackets."),
                               set_remote_protocol_Z_packet_cmd, show_remote_protocol_Z_packet_cmd,
                               &remote_set_cmdlist, &remote_show_cmdlist);

  // Replaces the null initial value with an allocated string before the setting is registered, so
  // the show handler has text to print and the variable never points at a literal.
  remote_exec_file = xstrdup("");
  add_setshow_string_noescape_cmd("exec-file", class_files, &remote_exec_file,
                                  _("Set the remote pathname for \"run\""),
                                  _("Show the remote pathname for \"run\""), nullptr, nullptr, show_remote_exec_file,
                                  &remote_set_cmdlist, &remote_show_cmdlist);
}

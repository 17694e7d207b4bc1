// The tracepoint module's initialiser: its state and every tracepoint command.
#include "dorv/cli/command.h"
#include "dorv/shell/completer.h"
#include "dorv/shell/init.h"
#include "dorv/text/utils.h"
#include "dorv/tracepoint/tracepoint.h"

namespace {

// Puts the module in its empty state, gives the collection lists and the reply buffer their first
// memory, and registers the commands with their handlers and help. The "tfind" subcommands hang
// from tfindlist, which the prefix command is given by address, so the prefix and its subcommands
// must name the same list. The numbers, the chain and the buffer set here are the state that the
// start, stop and selection commands work on, so this has to run before any of them.
cmd_list_element* tfindlist = nullptr;

// Gives both arrays 128 zeroed slots and records that capacity beside them; the recorded sizes
// must match the allocations. 128 is a first size and not a limit: the tests add 300 ranges and
// 130 expressions to one list.
void allocate_collection_list(collection_list* list) {
  list->listsize = 128;
  list->list = static_cast<memrange*>(xcalloc(static_cast<size_t>(list->listsize), sizeof(memrange)));
  list->aexpr_listsize = 128;
  list->aexpr_list = static_cast<agent_expr**>(xcalloc(static_cast<size_t>(list->aexpr_listsize), sizeof(agent_expr*)));
}

}  // namespace

void _initialize_tracepoint() {
  // The convenience variables are made when first set: the architecture's types do not
  // exist yet.
  traceframe_number = -1;
  // Assigned directly, because set_tracepoint_num would also write the convenience variable. -1
  // means that no tracepoint is current.
  tracepoint_number = -1;
  // An empty chain is a valid state: "tstart" then has no tracepoint to download and goes on to
  // start the collection.
  tracepoint_chain = nullptr;
  tracepoint_count = 0;
  allocate_collection_list(&tracepoint_list);
  allocate_collection_list(&stepping_list);

  // Registered below "info", so scope_info receives only the text after "info scope".
  add_info("scope", scope_info, _("List the variables local to a scope"));
  initialize_tracepoint_commands();

  cmd_list_element* c =
      add_com("save-tracepoints", class_trace, tracepoint_save_command,
              _("Save current tracepoint definitions as a script.\n"
                "Use the 'source' command in another debug session to restore them."));
  // The argument is a file to write, so completion offers file names. The element returned by
  // add_com is kept just for this call.
  set_cmd_completer(c, filename_completer);

  add_com("tdump", class_trace, trace_dump_command, _("Print everything collected at the current tracepoint."));

  // The 1 lets the prefix accept words that are no subcommand. Without it "tfind 5" and "tfind -"
  // would be rejected as unknown instead of reaching trace_find_command.
  add_prefix_cmd("tfind", class_trace, trace_find_command,
                 _("Select a trace frame;\n"
                   "No argument means forward by one frame; '-' means backward by one frame."),
                 &tfindlist, "tfind ", 1, &cmdlist);
  add_cmd("outside", class_trace, trace_find_outside_command,
          _("Select a trace frame whose PC is outside the given range.\n"
            "Usage: tfind outside addr1, addr2"),
          &tfindlist);
  // This handler and that of "outside" share one parser, which also accepts a single address.
  add_cmd("range", class_trace, trace_find_range_command,
          _("Select a trace frame whose PC is in the given range.\n"
            "Usage: tfind range addr1,addr2"),
          &tfindlist);
  // Without an argument the handler asks for a frame outside the current line's addresses, which
  // is how the next traced line is found.
  add_cmd("line", class_trace, trace_find_line_command,
          _("Select a trace frame by source line.\n"
            "Argument can be a line number (with optional source file), \n"
            "a function name, or '*' followed by an address.\n"
            "Default argument is 'the next source line that was traced'."),
          &tfindlist);
  add_cmd("tracepoint", class_trace, trace_find_tracepoint_command,
          _("Select a trace frame by tracepoint number.\n"
            "Default is the tracepoint for the current trace frame."),
          &tfindlist);
  add_cmd("pc", class_trace, trace_find_pc_command,
          _("Select a trace frame by PC.\n"
            "Default is the current PC, or the PC of the current trace frame."),
          &tfindlist);
  // Held in tfindlist, so it does not clash with the top-level "end" registered below. Its handler
  // and that of "none" both pass "-1" to trace_find_command.
  add_cmd("end", class_trace, trace_find_end_command,
          _("Synonym for 'none'.\n"
            "De-select any trace frame and resume 'live' debugging."),
          &tfindlist);
  add_cmd("none", class_trace, trace_find_none_command, _("De-select any trace frame and resume 'live' debugging."),
          &tfindlist);
  // Frames are numbered from 0, so this is the same as "tfind 0".
  add_cmd("start", class_trace, trace_find_start_command, _("Select the first trace frame in the trace buffer."),
          &tfindlist);

  // Besides asking the target, the handler sets trace_running_p from the answer.
  add_com("tstatus", class_trace, trace_status_command, _("Display the status of the current trace data collection."));
  add_com("tstop", class_trace, trace_stop_command, _("Stop trace data collection."));
  add_com("tstart", class_trace, trace_start_command, _("Start trace data collection."));

  add_com("end", class_trace, end_actions_pseudocommand,
          _("Ends a list of commands or actions.\n"
            "Several DORV commands allow you to enter a list of commands or actions.\n"
            "Entering \"end\" on a line by itself is the normal way to terminate\n"
            "such a list.\n\n"
            "Note: the \"end\" command cannot be used at the dorv prompt."));
  // The count typed here ends up in the tracepoint's step_count: "while-stepping 2" stores 2.
  add_com("while-stepping", class_trace, while_stepping_pseudocommand,
          _("Specify single-stepping behavior at a tracepoint.\n"
            "Argument is number of instructions to trace in single-step mode\n"
            "following the tracepoint.  This command is normally followed by\n"
            "one or more \"collect\" commands, to specify what to collect\n"
            "while single-stepping.\n\n"
            "Note: this command can only be used in a tracepoint \"actions\" list."));
  // The aliases refer to "while-stepping" by name, so they come after its registration.
  add_com_alias("ws", "while-stepping", class_alias, 0);
  add_com_alias("stepping", "while-stepping", class_alias, 0);
  add_com("collect", class_trace, collect_pseudocommand,
          _("Specify one or more data items to be collected at a tracepoint.\n"
            "Accepts a comma-separated list of (one or more) expressions.  DORV will\n"
            "collect all data (variables, registers) referenced by that expression.\n"
            "Also accepts the following special arguments:\n"
            "    $regs   -- all registers.\n"
            "    $args   -- all function arguments.\n"
            "    $locals -- all variables local to the block/function scope.\n"
            "Note: this command can only be used in a tracepoint \"actions\" list."));
  add_com("actions", class_trace, trace_actions_command,
          _("Specify the actions to be taken at a tracepoint.\n"
            "Tracepoint actions may include collecting of specified data, \n"
            "single-stepping, or enabling/disabling other tracepoints, \n"
            "depending on target's capabilities."));

  // Set first, as the allocation takes its size from it. The memory must come from the heap:
  // send_selection may pass it to xrealloc when a packet is longer than the buffer.
  target_buf_size = 2048;
  target_buf = static_cast<char*>(xmalloc(static_cast<size_t>(target_buf_size)));
}

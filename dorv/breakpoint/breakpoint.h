// Breakpoints: one `breakpoint` record per stopping point the debugger manages, each with
// its list of `bp_location`s (one per place it acts), both on global chains in creation
// order; and the stop status chain (`bpstat`) that says which locations explain a stop and
// what run control does about it.
#pragma once

#include "dorv/cli/script.h"
#include "dorv/shell/defs.h"
#include "dorv/frame/frame_id.h"
#include "dorv/target/target.h"

struct command_line;
struct expression;
struct value;
struct block;
struct symtab;
struct symtab_and_line;
struct zel_section;
struct ui_out;
struct cleanup;

enum bptype {
  bp_none = 0,  // a record being deleted
  bp_breakpoint = 1,
  bp_hardware_breakpoint = 2,
  bp_until = 3,
  bp_finish = 4,
  bp_watchpoint = 5,
  bp_hardware_watchpoint = 6,
  bp_read_watchpoint = 7,
  bp_access_watchpoint = 8,
  bp_longjmp = 9,
  bp_longjmp_resume = 10,
  bp_step_resume = 11,
  bp_watchpoint_scope = 12,
  bp_call_dummy = 13,
  bp_shlib_event = 14,
  bp_thread_event = 15,
  bp_overlay_event = 16,
  bp_catch_load = 17,
  bp_catch_unload = 18,
  bp_catch_fork = 19,
  bp_catch_vfork = 20,
  bp_catch_exec = 21,
};

enum enable_state {
  bp_disabled = 0,
  bp_enabled = 1,
  bp_call_disabled = 2,  // watchpoints, for the duration of an inferior call
  bp_permanent = 3,      // the breakpoint instruction is part of the program
};

enum bpdisp {
  disp_del = 0,       // delete when hit
  disp_del_at_next_stop = 1,
  disp_disable = 2,   // disable when hit
  disp_donttouch = 3, // keep
};

enum bp_loc_type {
  bp_loc_software_breakpoint = 0,
  bp_loc_hardware_breakpoint = 1,
  bp_loc_hardware_watchpoint = 2,
  bp_loc_other = 3,  // no address to plant
};

enum target_hw_bp_type { hw_write = 0, hw_read = 1, hw_access = 2, hw_execute = 3 };

// The planting of a breakpoint in memory, shared with the target layer and the
// architecture's memory-breakpoint methods.
struct bp_target_info {
  CORE_ADDR placed_address;
  unsigned char shadow_contents[16];
  int shadow_len;
  int placed_size;
};

struct breakpoint;

struct bp_location {
  bp_location* next;        // of the same breakpoint
  bp_location* chain_next;  // in bp_location_chain
  bp_loc_type kind;
  breakpoint* owner;
  struct expression* condition;
  unsigned char library_disabled;
  unsigned char enabled;
  unsigned char inserted;
  unsigned char duplicate;
  CORE_ADDR address;
  int length;      // hardware watchpoint span
  int watch_type;  // hw_write, hw_read, hw_access
  zel_section* section;
  CORE_ADDR requested_address;
  // The offset its objfile was loaded at when the address was found, so that the
  // location can be matched again after the objfile moves.
  CORE_ADDR relocation;
  char* function_name;
  bp_target_info placed;
  bp_target_info overlay_placed;
};

struct bpstats;
typedef bpstats* bpstat;

// Print results of a stop report: the caller decides, source and location, source only,
// nothing more.
enum print_stop_action {
  PRINT_UNKNOWN = -1,
  PRINT_SRC_AND_LOC = 0,
  PRINT_SRC_ONLY = 1,
  PRINT_NOTHING = 2,
};

// The presentation operations of a breakpoint kind that has its own.
struct breakpoint_ops {
  print_stop_action (*print_it)(breakpoint* b);
  void (*print_one)(breakpoint* b, CORE_ADDR* last_addr);
  void (*print_mention)(breakpoint* b);
};

enum watchpoint_triggered {
  watch_triggered_no = 0,
  watch_triggered_unknown = 1,
  watch_triggered_yes = 2,
};

struct breakpoint {
  breakpoint* next;
  bptype type;
  enable_state enable_state;
  bpdisp disposition;
  int number;  // from 1; 0 momentary; negative internal
  bp_location* loc;
  int line;
  char* source_file;
  unsigned char silent;
  int ignore_count;
  command_line* commands;
  frame_id frame;
  char* location_text;
  int language;
  int input_radix;
  char* condition_text;
  char* expression_text;
  struct expression* expression;
  const block* expression_block;
  value* old_value;
  breakpoint* related;
  frame_id watch_frame;
  // The thread whose frame watch_frame is (null_ptid when the watchpoint has none).
  ptid_t watch_thread;
  watchpoint_triggered watch_triggered;
  int thread;  // -1 for all threads
  int hit_count;
  char* library_name;
  char* triggered_library;
  int forked_pid;
  char* exec_path;
  const breakpoint_ops* ops;
  int condition_pending;
};

// One entry of a stop's status chain per matched location.
enum bp_print_how { print_it_normal = 0, print_it_noop = 1, print_it_done = 2 };

struct bpstats {
  bpstats* next;
  bp_location* location;  // null once its breakpoint is deleted
  command_line* commands;
  value* old_value;
  unsigned char print;
  unsigned char stop;
  bp_print_how print_it;
};

enum bpstat_what_main_action {
  BPSTAT_WHAT_KEEP_CHECKING = 0,  // nothing breakpoint-specific
  BPSTAT_WHAT_NONE = 0,
  BPSTAT_WHAT_STOP_SILENT = 1,
  BPSTAT_WHAT_STOP_NOISY = 2,
  BPSTAT_WHAT_SINGLE = 3,
  BPSTAT_WHAT_SET_LONGJMP_RESUME = 4,
  BPSTAT_WHAT_CLEAR_LONGJMP_RESUME = 5,
  BPSTAT_WHAT_CLEAR_LONGJMP_RESUME_SINGLE = 6,
  BPSTAT_WHAT_STEP_RESUME = 7,
  BPSTAT_WHAT_CHECK_SHLIBS = 8,
  BPSTAT_WHAT_CHECK_SHLIBS_CATCH = 9,
  BPSTAT_WHAT_LAST = 10,
};

struct bpstat_what {
  bpstat_what_main_action main_action;
  int call_dummy;
};

// Contexts of breakpoint_init_inferior.
enum inf_context { inf_starting = 0, inf_running = 1, inf_exited = 2 };

// Answers of breakpoint_here_p.
enum breakpoint_here {
  no_breakpoint_here = 0,
  ordinary_breakpoint_here = 1,
  permanent_breakpoint_here = 2,
};

extern breakpoint* breakpoint_chain;
extern bp_location* bp_location_chain;
extern int breakpoint_count;
extern int show_breakpoint_hit_counts;

#define ALL_BREAKPOINTS(B) for (B = breakpoint_chain; B; B = B->next)
#define ALL_BREAKPOINTS_SAFE(B, TMP) for (B = breakpoint_chain; B ? (TMP = B->next, 1) : 0; B = TMP)
#define ALL_BP_LOCATIONS(B) for (B = bp_location_chain; B; B = B->chain_next)

// The model.
breakpoint* set_raw_breakpoint_without_location(bptype type);
breakpoint* set_raw_breakpoint(symtab_and_line sal, bptype type);
breakpoint* set_momentary_breakpoint(symtab_and_line sal, frame_id frame_id, bptype type);
breakpoint* create_internal_breakpoint(CORE_ADDR address, bptype type);
// The thread layer's event breakpoints.
breakpoint* create_thread_event_breakpoint(CORE_ADDR address);
void remove_thread_event_breakpoints();
// The longjmp family (disabled until a step enables them) and the one resume breakpoint
// (no name) that run control moves to a jump's target.
void create_longjmp_breakpoint(const char* func_name);
void enable_longjmp_breakpoint();
void disable_longjmp_breakpoint();
void set_longjmp_resume_breakpoint(CORE_ADDR pc, frame_id frame);
// Set while the overlay manager's event breakpoint is enabled (automatic overlay mode).
extern int overlay_events_enabled;
// The overlay manager's event breakpoint at the named function, when it exists.
void create_overlay_event_breakpoint(const char* func_name);
void enable_overlay_breakpoints();
void disable_overlay_breakpoints();
void delete_breakpoint(breakpoint* b);
cleanup* make_cleanup_delete_breakpoint(breakpoint* b);
cleanup* make_exec_cleanup_delete_breakpoint(breakpoint* b);
void breakpoint_clear_ignore_counts();
void clear_breakpoint_hit_counts();

// Insertion and removal, and what is planted where.
int insert_breakpoints();
int remove_breakpoints();
void breakpoint_init_inferior(inf_context context);
breakpoint_here breakpoint_here_p(CORE_ADDR pc);
int breakpoint_inserted_here_p(CORE_ADDR pc);
int software_breakpoint_inserted_here_p(CORE_ADDR pc);
int regular_breakpoint_inserted_here_p(CORE_ADDR pc);
int breakpoint_thread_match(CORE_ADDR pc, ptid_t ptid);
void breakpoint_re_set();
void update_breakpoints_after_exec();
int memory_insert_breakpoint(bp_target_info* bp_tgt);
int memory_remove_breakpoint(bp_target_info* bp_tgt);
// The program's own bytes, with the shadows of inserted breakpoints put back.
int read_memory_nobpt(CORE_ADDR memaddr, unsigned char* myaddr, int len);

// The stop status.
bpstat bpstat_stop_status(CORE_ADDR pc, ptid_t ptid);
struct bpstat_what bpstat_what(bpstat bs);
print_stop_action bpstat_print(bpstat bs);
// 1 when the parsed condition is false, 0 when it is true; the values it made are freed.
int breakpoint_cond_eval(struct expression* exp);
void bpstat_do_actions(bpstat* bsp);
// Set while the commands of a breakpoint run.
extern int executing_breakpoint_commands;
void bpstat_clear_actions(bpstat bs);
void bpstat_clear(bpstat* bsp);
bpstat bpstat_copy(bpstat bs);
bpstat bpstat_find_breakpoint(bpstat bsp, breakpoint* b);
breakpoint* bpstat_find_step_resume_breakpoint(bpstat bsp);
int bpstat_num(bpstat* bsp, int* num);
int bpstat_should_step();
void breakpoint_auto_delete(bpstat bs);
// The two halves of breakpoint_auto_delete: the temporary breakpoints the stop hit, and
// every breakpoint that lives until the next stop (the momentary ones).
void breakpoint_auto_delete_hit(bpstat bs);
void delete_momentary_breakpoints();

// The rest of the breakpoint module's operations.
struct ui_file;
struct so_list;
struct symtabs_and_lines;

// The default position: where a location text without a file, and break or clear
// without an argument, apply; set whenever a frame is printed or symbols are cleared.
extern int default_breakpoint_valid;
extern CORE_ADDR default_breakpoint_address;
extern symtab* default_breakpoint_symtab;
extern int default_breakpoint_line;

// The model.
bp_location* allocate_bp_location(breakpoint* owner, bptype type);
bp_location* add_location_to_breakpoint(breakpoint* b, bptype type, const symtab_and_line* sal);
void free_bp_location(bp_location* loc);
void unlink_bp_location(bp_location* loc);
CORE_ADDR adjust_breakpoint_address(CORE_ADDR bpaddr, bptype bptype);
void make_breakpoint_permanent(breakpoint* b);
void set_breakpoint_count(int num);
void set_default_breakpoint(int valid, CORE_ADDR addr, symtab* symtab, int line);
void mention(breakpoint* b);
// The last stop's status entries of a breakpoint being deleted lose their location.
void stop_bpstat_forget_breakpoint(breakpoint* b);
void stop_bpstat_forget_location(bp_location* loc);
// The one text of each kind, disposition and enable state.
const char* bptype_string(int type);
extern const char* const bpdisps[];
extern const char bpenables[];

int breakpoint_enabled(const breakpoint* b);
int is_hardware_watchpoint(const breakpoint* b);
int is_watchpoint(const breakpoint* b);
int ep_is_catchpoint(const breakpoint* b);
int ep_is_shlib_catchpoint(const breakpoint* b);
int user_settable_breakpoint(const breakpoint* b);
int breakpoint_address_is_meaningful(const breakpoint* b);
int breakpoint_has_pc(const breakpoint* b, CORE_ADDR pc, zel_section* section);

// Planting and the questions run control asks.
int remove_hw_watchpoints();
// Plants the spans of the enabled hardware write and access watchpoints alone, at
// their expressions' current values: the step off a breakpoint runs with them, so that
// a change, or any access, made by that instruction is seen. (The debug registers
// cannot watch reads alone: a read watchpoint planted there would take the
// instruction's write of an unchanged value for a read.)
int insert_hw_watchpoints();
// Removes one location; MARK 1 clears its inserted mark, 0 keeps it.
int remove_breakpoint(bp_location* b, int mark);
int insert_bp_location(bp_location* bpt, ui_file* tmp_error_stream, int* disabled_breaks,
                       int* process_warning, int* hw_breakpoint_error);
void mark_breakpoints_out();
int detach_breakpoints(int pid);
int reattach_breakpoints(int pid);
void check_duplicates(breakpoint* bpt);
void disable_breakpoints_in_shlibs();
void disable_breakpoints_in_unloaded_shlib(so_list* solib);
void insert_single_step_breakpoint(CORE_ADDR next_pc);
void remove_single_step_breakpoints();
int single_step_breakpoint_inserted_here_p(CORE_ADDR pc);
// Re-plants, in place of a deleted location, the others at its address.
void replant_after_deletion(bp_location* gone);

// Setting breakpoints from a location text.
void break_command(char* arg, int from_tty);
void tbreak_command(char* arg, int from_tty);
int set_breakpoint(char* address, char* condition, int hardwareflag, int tempflag, int thread, int ignore_count,
                   int pending);
void resolve_sal_pc(symtab_and_line* sal);
symtabs_and_lines decode_line_spec_1(char* string, int funfirstline);
void breakpoint_re_set_thread(breakpoint* b);
void until_break_command(char* arg, int from_tty, int anywhere);
void describe_other_breakpoints(CORE_ADDR pc, zel_section* section, int thread);
void find_condition_and_thread(char* tok, CORE_ADDR pc, char** cond_string, int* thread);
// The Ada catchpoints of "catch exception" and "catch assert" (arguments after the event
// name), and the breakpoint made from what the Ada support decoded; the breakpoint takes
// the texts and the condition.
void catch_ada_exception_command(char* args, int tempflag, int from_tty);
void catch_assert_command(char* args, int tempflag, int from_tty);
void create_ada_exception_breakpoint(symtab_and_line sal, char* addr_string, char* exp_string, char* cond_string,
                                     struct expression* cond, const breakpoint_ops* ops, int tempflag, int from_tty);
extern int pending_break_support;
// A C++ exception catchpoint: its condition is kept and listed, never parsed into its
// location, so it stops at every throw or catch.
int cplus_exception_catchpoint_p(const breakpoint* b);

// The management commands' shared parts.
int get_number(char** pp);
int get_number_or_range(char** pp);
void map_breakpoint_numbers(char* args, void (*function)(breakpoint*));
void set_ignore_count(int bptnum, int count, int from_tty);
void enable_breakpoint(breakpoint* bpt);
void disable_breakpoint(breakpoint* bpt);
void breakpoint_1(int bnum, int allflag);
// Prints one breakpoint's row: 2 unless an error occurred (then 0, with its message).
int dorv_breakpoint_query(ui_out* uiout, int bnum, char** error_message);

// The stop status's own operations: the report of one entry by kind, and the library
// catchpoints of a chain (shallow copies, their triggered libraries cleared).
print_stop_action print_it_typical(bpstats* bs);
void bpstat_get_triggered_catchpoints(bpstat ep_list, bpstat* cp_list);

// The breakpoint commands' actions at a stop: running them after the stop is shown, and
// forgetting them. A "commands" block inside a body gives the breakpoint's command list.
void run_stop_bpstat_actions();
void clear_stop_bpstat_actions();
command_control_type commands_from_control_command(char* arg, command_line* cmd);
// The architecture's default breakpoint insertion: the breakpoint instruction written over
// the saved bytes.
struct dorvarch;
int default_memory_insert_breakpoint(dorvarch* dorvarch, bp_target_info* bp_tgt);
int default_memory_remove_breakpoint(dorvarch* dorvarch, bp_target_info* bp_tgt);

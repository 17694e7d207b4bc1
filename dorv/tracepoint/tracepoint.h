// Tracepoints: code locations at which a remote target's agent records registers, memory
// and expression values without stopping the program, the actions that say what to
// record, their translation into the collection strings of the "QTDP" packets, and the
// trace experiment (downloading, starting, stopping, selecting and dumping trace frames).
#pragma once

#include "dorv/shell/defs.h"

struct agent_expr;
struct symbol;
struct zel_section;

// One line of a tracepoint's actions (owned text).
struct action_line {
  action_line* next;
  char* action;
};

struct tracepoint {
  tracepoint* next;
  int enabled_p;
  int number;
  CORE_ADDR address;
  int line_number;
  char* source_file;  // owned, null when unknown
  long step_count;
  int pass_count;
  action_line* actions;
  char* addr_string;  // owned
  enum language language;
  int input_radix;
  zel_section* section;
};

// Collection lists: what the agent records at a hit, or while stepping after it.
struct memrange {
  int type;  // -1 absolute, else the base register
  CORE_ADDR start;
  CORE_ADDR end;
};
struct collection_list {
  unsigned char regs_mask[32];
  long listsize;
  long next_memrange;
  memrange* list;
  long aexpr_listsize;
  long next_aexpr_elt;
  agent_expr** aexpr_list;
};

// The longest action string, and the largest expression code and stack depth.
constexpr int MAX_AGENT_EXPR_LEN = 184;
constexpr int MAX_AGENT_EXPR_HEIGHT = 20;

extern tracepoint* tracepoint_chain;
extern int tracepoint_count;
extern collection_list tracepoint_list;
extern collection_list stepping_list;

#define ALL_TRACEPOINTS(t) for (t = tracepoint_chain; t != nullptr; t = t->next)

// The records and their commands (tracepoint.cc).
struct symtab_and_line;
tracepoint* set_raw_tracepoint(symtab_and_line sal);
void set_tracepoint_count(int num);
void trace_command(char* arg, int from_tty);
void trace_mention(tracepoint* tp);
void tracepoints_info(char* tpnum_exp, int from_tty);
// Null when the argument names no tracepoint (after saying why).
tracepoint* get_tracepoint_by_number(char** arg, int multi_p, int optional_p);
enum tracepoint_opcode { enable_op = 0, disable_op = 1, delete_op = 2 };
void tracepoint_operation(tracepoint* t, int from_tty, tracepoint_opcode opcode);
void map_args_over_tracepoints(char* args, int from_tty, tracepoint_opcode opcode);
void trace_pass_command(char* args, int from_tty);
void free_actions(tracepoint* t);
struct cleanup;
cleanup* make_cleanup_free_actions(tracepoint* t);
// The action's command word looked up among the top-level commands (null: unknown).
struct cmd_list_element;
cmd_list_element* lookup_action_command(char** cursor);
// Registers the record and action commands (called by the module initialiser).
void initialize_tracepoint_commands();

// Actions (actions.cc).
void trace_actions_command(char* args, int from_tty);
void read_actions(tracepoint* t);
enum actionline_type { BADLINE = -1, GENERIC = 0, END = 1, STEPPING = 2 };
actionline_type validate_actionline(char** line, tracepoint* t);
void collect_pseudocommand(char* args, int from_tty);
void while_stepping_pseudocommand(char* args, int from_tty);
void end_actions_pseudocommand(char* args, int from_tty);
// "$reg", "$arg", "$loc" (any case) at the item's start: the kind letter, else 0.
int collect_keyword(const char* item);

// Collection lists and their strings (collection.cc).
void clear_collection_list(collection_list* list);
void add_register(collection_list* collection, unsigned int regno);
void add_memrange(collection_list* memranges, int type, CORE_ADDR base, unsigned long len);
void add_aexpr(collection_list* collect, agent_expr* aexpr);
void collect_symbol(collection_list* collect, symbol* sym, long frame_regno, long frame_offset);
void add_local_symbols(collection_list* collect, CORE_ADDR pc, long frame_regno, long frame_offset, int type);
int memrange_cmp(const memrange* a, const memrange* b);
void memrange_sortmerge(collection_list* memranges);
// A null-terminated malloc'd array of malloc'd strings, or null when nothing is collected.
char** stringify_collection_list(collection_list* list, char* string);
void free_actions_list(char** actions_list);
void mem2hex(const unsigned char* mem, char* buf, int count);
// The checks an expression's code must pass before it is collected.
void check_collection_expr(agent_expr* aexpr);
void encode_actions(tracepoint* t, char*** tdp_actions, char*** stepping_actions);

// Scopes (scope.cc).
void scope_info(char* args, int from_tty);

// The trace experiment (experiment.cc, tfind.cc, dump.cc).
int target_is_remote();
char* remote_get_noisy_reply(char** buf_p, long* sizeof_buf);
[[noreturn]] void trace_error(const char* buf);
void trace_start_command(char* args, int from_tty);
void trace_stop_command(char* args, int from_tty);
void trace_status_command(char* args, int from_tty);
void remote_set_transparent_ranges();
extern int trace_running_p;
extern char* target_buf;
extern long target_buf_size;

void trace_find_command(char* args, int from_tty);
void trace_find_start_command(char* args, int from_tty);
void trace_find_end_command(char* args, int from_tty);
void trace_find_none_command(char* args, int from_tty);
void trace_find_pc_command(char* args, int from_tty);
void trace_find_tracepoint_command(char* args, int from_tty);
void trace_find_line_command(char* args, int from_tty);
void trace_find_range_command(char* args, int from_tty);
void trace_find_outside_command(char* args, int from_tty);
// The frame and tracepoint numbers of a "QTFrame" reply (-1 when absent); raises for a
// reply it cannot read.
void parse_tfind_reply(const char* reply, int* frameno, int* tracept);
void finish_tfind_command(char** msg, long* sizeof_msg, int from_tty);
void set_traceframe_num(int num);
void set_tracepoint_num(int num);
void set_traceframe_context(CORE_ADDR trace_pc);
int get_traceframe_number();
// The selected trace frame and its tracepoint, -1 when none.
extern int traceframe_number;
extern int tracepoint_number;

void trace_dump_command(char* args, int from_tty);
void tracepoint_save_command(char* args, int from_tty);

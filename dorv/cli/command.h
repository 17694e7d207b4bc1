// The command tree: every command, help class and setting is a cmd_list_element in a
// sorted command list; prefix commands own sub-lists.
#pragma once

#include <regex.h>

#include "dorv/shell/defs.h"

// Defines the record shared by commands, help classes and settings, along with the functions that
// build, search and run lists of them. A record is created by one of the add functions, adjusted
// through the setters, found again by the lookup functions and run with cmd_func. Lists are plain
// head pointers, and a prefix command reaches its subcommands through the address of such a head,
// so list and record types refer to each other without a separate container.
struct ui_file;
struct cmd_list_element;
struct command_line;

enum command_class : int {
  all_classes = -2,
  all_commands = -1,
  // Equal to all_commands, so the two cannot be told apart by value or used as separate cases of
  // one switch.
  no_class = -1,
  class_run = 0,
  class_vars = 1,
  class_stack = 2,
  class_files = 3,
  class_support = 4,
  class_info = 5,
  class_breakpoint = 6,
  class_trace = 7,
  class_alias = 8,
  class_obscure = 9,
  class_user = 10,
  class_maintenance = 11,
  class_pseudo = 12,
  class_tui = 13,
  class_xdb = 14,
};
// The names the help tables use.
#define class_none no_class
#define class_running class_run
#define class_data class_vars
#define class_status class_info
#define class_breakpoints class_breakpoint
#define class_tracepoints class_trace
#define class_aliases class_alias
#define class_user_defined class_user
#define class_internals class_maintenance

// Both zero names mean the same role, the one add_cmd gives a new record.
enum cmd_types : int { not_set_cmd = 0, plain_cmd = 0, set_cmd = 1, show_cmd = 2 };

enum var_types : int {
  var_boolean = 0,
  var_auto_boolean = 1,
  var_uinteger = 2,
  var_integer = 3,
  var_string = 4,
  var_string_noescape = 5,
  var_optional_filename = 6,
  var_filename = 7,
  var_zinteger = 8,
  var_enum = 9,
};

// The text is passed as writable char*, so a handler may modify the line it receives.
typedef void cmd_cfunc_ftype(char* args, int from_tty);
typedef void cmd_sfunc_ftype(char* args, int from_tty, cmd_list_element* c);
typedef void show_value_ftype(ui_file* file, int from_tty, cmd_list_element* cmd,
                              const char* value);
typedef char** completer_ftype(char* text, char* word);

// Flag bits of cmd_list_element::flags.
enum : unsigned {
  // Stays set once a command is deprecated and selects the wording of the warning.
  CMD_DEPRECATED = 0x1,
  // Set together with CMD_DEPRECATED and cleared once the warning has been printed.
  DEPRECATED_WARN_USER = 0x2,
  // Tells the code freeing a record that replacement is heap memory it must release; without the
  // flag the text is only borrowed.
  MALLOCED_REPLACEMENT = 0x4,
};

// Allocated zero-filled with xzalloc and released with xfree, so no constructor or destructor
// runs. New members must therefore be plain data for which all-zero bytes are a valid start.
struct cmd_list_element {
  // Records stay in strcmp order of name, which add_cmd relies on to find the insertion point.
  cmd_list_element* next;
  // Borrowed from the caller, as is doc; both must outlive the record, which string literals do.
  const char* name;
  int cmd_class;
  // Null marks a help class. Otherwise this adapter knows which member of handler is active and
  // calls it.
  void (*dispatch)(cmd_list_element* c, char* args, int from_tty);
  // Read only the member that matches dispatch; set_cmd_cfunc and set_cmd_sfunc keep the two in
  // step.
  union {
    cmd_cfunc_ftype* cfunc;
    cmd_sfunc_ftype* sfunc;
  } handler;
  void* context;
  const char* doc;
  show_value_ftype* show_printer;
  unsigned flags;
  char* replacement;
  void (*before_show)(cmd_list_element* c);
  // Paired with pre_hook_of in the hooking record, as post_hook is with post_hook_of. Change both
  // ends together, since removal follows them to clear the partner.
  cmd_list_element* pre_hook;
  cmd_list_element* post_hook;
  int hook_running;
  // Address of the sub-list's head rather than its first record, because the first record changes
  // as commands are added and removed. Null for commands that are not prefixes.
  cmd_list_element** sublist;
  // Full text of the prefix with a trailing space, such as "info "; error messages print it before
  // "command" and cut the last character for the help hint.
  const char* sublist_prefix;
  // 0 rejects unknown subcommands, a positive value accepts them, and a negative one accepts
  // ambiguous ones too. It is explicitly signed because plain char may be unsigned on some
  // platforms.
  signed char unknown_policy;
  unsigned char is_abbreviation;
  completer_ftype* completer;
  cmd_types role;
  void* variable;
  var_types var_type;
  const char** choices;
  command_line* user_body;
  cmd_list_element* pre_hook_of;
  cmd_list_element* post_hook_of;
  // The command this record stands for, or null if it is not an alias; lookups return the target
  // in its place.
  cmd_list_element* alias_target;
};

// The list heads.
extern cmd_list_element* cmdlist;
extern cmd_list_element* infolist;
extern cmd_list_element* setlist;
extern cmd_list_element* unsetlist;
extern cmd_list_element* showlist;
extern cmd_list_element* sethistlist;
extern cmd_list_element* showhistlist;
extern cmd_list_element* unsethistlist;
extern cmd_list_element* setprintlist;
extern cmd_list_element* showprintlist;
extern cmd_list_element* setchecklist;
extern cmd_list_element* showchecklist;
extern cmd_list_element* setdebuglist;
extern cmd_list_element* showdebuglist;
extern cmd_list_element* enablelist;
extern cmd_list_element* enablebreaklist;
extern cmd_list_element* disablelist;
extern cmd_list_element* deletelist;
extern cmd_list_element* detachlist;
extern cmd_list_element* togglelist;
extern cmd_list_element* stoplist;
extern cmd_list_element* maintenancelist;
extern cmd_list_element* maintenanceinfolist;
extern cmd_list_element* maintenanceprintlist;

void init_cmd_lists();

// Replaces an existing command of the same name in that list, so pointers to the earlier record
// become invalid.
cmd_list_element* add_cmd(const char* name, int theclass, cmd_cfunc_ftype* fun, const char* doc,
                          cmd_list_element** list);
cmd_list_element* add_com(const char* name, int theclass, cmd_cfunc_ftype* fun, const char* doc);
cmd_list_element* add_info(const char* name, cmd_cfunc_ftype* fun, const char* doc);
cmd_list_element* add_prefix_cmd(const char* name, int theclass, cmd_cfunc_ftype* fun,
                                 const char* doc, cmd_list_element** sublist,
                                 const char* sublist_prefix, int unknown_policy,
                                 cmd_list_element** list);
cmd_list_element* add_abbrev_prefix_cmd(const char* name, int theclass, cmd_cfunc_ftype* fun,
                                        const char* doc, cmd_list_element** sublist,
                                        const char* sublist_prefix, int unknown_policy,
                                        cmd_list_element** list);
// The target must already be registered and is searched for in the same list; otherwise the result
// is null.
cmd_list_element* add_alias_cmd(const char* name, const char* oldname, int theclass,
                                int is_abbreviation, cmd_list_element** list);
cmd_list_element* add_com_alias(const char* name, const char* oldname, int theclass,
                                int is_abbreviation);
cmd_list_element* add_info_alias(const char* name, const char* oldname, int is_abbreviation);
// Also frees the aliases of the deleted command, even those held in other lists.
void delete_cmd(const char* name, cmd_list_element** list);
cmd_list_element* deprecate_cmd(cmd_list_element* cmd, const char* replacement);
void set_cmd_cfunc(cmd_list_element* cmd, cmd_cfunc_ftype* cfunc);
void set_cmd_sfunc(cmd_list_element* cmd, cmd_sfunc_ftype* sfunc);
int cmd_cfunc_eq(cmd_list_element* cmd, cmd_cfunc_ftype* cfunc);
void set_cmd_context(cmd_list_element* cmd, void* context);
void* get_cmd_context(cmd_list_element* cmd);
cmd_types cmd_type(cmd_list_element* cmd);
cmd_list_element* set_cmd_completer(cmd_list_element* cmd, completer_ftype* completer);
void not_just_help_class_command(char* args, int from_tty);

// Lookup. lookup_cmd_1 returns this for an ambiguous word.
#define CMD_LIST_AMBIGUOUS ((cmd_list_element*)-1)
cmd_list_element* lookup_cmd(char** line, cmd_list_element* list, const char* cmdtype,
                             int unknown_policy, int ignore_help_classes);
// Compare the result with CMD_LIST_AMBIGUOUS before using it: that value is not null, but it is
// not a record either.
cmd_list_element* lookup_cmd_1(char** text, cmd_list_element* clist,
                               cmd_list_element** result_list, int ignore_help_classes);
// The text is const and its position is not reported back, unlike the other two lookups.
int lookup_cmd_composition(const char* text, cmd_list_element** alias,
                           cmd_list_element** prefix_cmd, cmd_list_element** cmd);
void deprecated_cmd_warning(char** text);
int find_command_name_length(const char* text);
int cmd_func_p(cmd_list_element* cmd);
// Raises an error for a help class; cmd_func_p tells in advance whether a record can run.
void cmd_func(cmd_list_element* cmd, char* args, int from_tty);

// Help and search.
void help_cmd(char* command, ui_file* stream);
void help_list(cmd_list_element* list, const char* cmdtype, int theclass, ui_file* stream);
void help_cmd_list(cmd_list_element* list, int theclass, const char* prefix, int recurse,
                   ui_file* stream);
void print_help_for_command(cmd_list_element* c, const char* prefix, int recurse,
                            ui_file* stream);
void print_doc_line(ui_file* stream, const char* str);
void apropos_cmd(ui_file* stream, cmd_list_element* commandlist, regex_t* regex,
                 const char* prefix);
char** complete_on_cmdlist(cmd_list_element* list, char* text, char* word);
char** complete_on_enum(const char* enumlist[], char* text, char* word);

// Settings: pairs of set and show records bound to one variable.
#pragma once

#include "dorv/cli/command.h"


extern const char* boolean_enums[];
extern const char* auto_boolean_enums[];

void add_setshow_cmd_full(const char* name, int theclass, var_types var_type, void* var,
                          const char* set_doc, const char* show_doc, const char* help_doc,
                          cmd_sfunc_ftype* set_func, show_value_ftype* show_func,
                          cmd_list_element** set_list, cmd_list_element** show_list,
                          cmd_list_element** set_result, cmd_list_element** show_result);

#define DORV_SETSHOW_DECL(fn, vartype)                                                       \
  void fn(const char* name, int theclass, vartype var, const char* set_doc,                 \
          const char* show_doc, const char* help_doc, cmd_sfunc_ftype* set_func,            \
          show_value_ftype* show_func, cmd_list_element** set_list,                         \
          cmd_list_element** show_list)
DORV_SETSHOW_DECL(add_setshow_boolean_cmd, int*);
DORV_SETSHOW_DECL(add_setshow_auto_boolean_cmd, int*);
DORV_SETSHOW_DECL(add_setshow_uinteger_cmd, unsigned int*);
DORV_SETSHOW_DECL(add_setshow_integer_cmd, int*);
DORV_SETSHOW_DECL(add_setshow_zinteger_cmd, int*);
DORV_SETSHOW_DECL(add_setshow_string_cmd, char**);
DORV_SETSHOW_DECL(add_setshow_string_noescape_cmd, char**);
DORV_SETSHOW_DECL(add_setshow_optional_filename_cmd, char**);
DORV_SETSHOW_DECL(add_setshow_filename_cmd, char**);
#undef DORV_SETSHOW_DECL
void add_setshow_enum_cmd(const char* name, int theclass, const char* enumlist[],
                          const char** var, const char* set_doc, const char* show_doc,
                          const char* help_doc, cmd_sfunc_ftype* set_func,
                          show_value_ftype* show_func, cmd_list_element** set_list,
                          cmd_list_element** show_list);

cmd_list_element* add_set_or_show_cmd(const char* name, cmd_types type, int theclass,
                                      var_types var_type, void* var, const char* doc,
                                      cmd_list_element** list);
cmd_list_element* deprecated_add_set_cmd(const char* name, int theclass, var_types var_type,
                                         void* var, const char* doc, cmd_list_element** list);

void do_setshow_command(char* arg, int from_tty, cmd_list_element* c);
int parse_binary_operation(const char* arg);
int parse_auto_binary_operation(const char* arg);
void deprecated_show_value_hack(ui_file* ignore_file, int ignore_from_tty,
                                cmd_list_element* c, const char* value);
void cmd_show_list(cmd_list_element* list, int from_tty, const char* prefix);

extern void (*deprecated_set_hook)(cmd_list_element* c);

// The -var- commands: variable objects for a front end, created, listed, formatted,
// frozen, assigned, updated and deleted by name.
#include <cctype>
#include <cstring>

#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/mi/mi_cmds.h"
#include "dorv/mi/mi_out.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/output/ui_out.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/varobj/varobj.h"

namespace {

enum print_values { PRINT_NO_VALUES = 0, PRINT_ALL_VALUES = 1, PRINT_SIMPLE_VALUES = 2 };

const char mi_no_values[] = "--no-values";
const char mi_all_values[] = "--all-values";
const char mi_simple_values[] = "--simple-values";

print_values mi_parse_values_option(const char* arg) {
  if (strcmp(arg, "0") == 0 || strcmp(arg, mi_no_values) == 0) return PRINT_NO_VALUES;
  if (strcmp(arg, "1") == 0 || strcmp(arg, mi_all_values) == 0) return PRINT_ALL_VALUES;
  if (strcmp(arg, "2") == 0 || strcmp(arg, mi_simple_values) == 0) return PRINT_SIMPLE_VALUES;
  error(_("Unknown value for PRINT_VALUES\nMust be: 0 or \"%s\", 1 or \"%s\", 2 or \"%s\""), mi_no_values,
        mi_all_values, mi_simple_values);
}

int mi_print_value_p(type* type, print_values print_values) {
  if (print_values == PRINT_NO_VALUES) return 0;
  if (print_values == PRINT_ALL_VALUES) return 1;
  if (type == nullptr) return 1;
  type = check_typedef(type);
  return TYPE_CODE(type) != TYPE_CODE_ARRAY && TYPE_CODE(type) != TYPE_CODE_STRUCT &&
         TYPE_CODE(type) != TYPE_CODE_UNION;
}

// A string the module made, freed at the end of the scope.
struct owned_text {
  char* text;
  ~owned_text() { xfree(text); }
};

void field_value(const char* name, varobj* var) {
  owned_text value{varobj_get_value(var)};
  ui_out_field_string(uiout, name, value.text != nullptr ? value.text : "");
}

void print_varobj(varobj* var, print_values print_values, int print_expression) {
  ui_out_field_string(uiout, "name", varobj_get_objname(var));
  if (print_expression) {
    owned_text exp{varobj_get_expression(var)};
    ui_out_field_string(uiout, "exp", exp.text);
  }
  ui_out_field_int(uiout, "numchild", varobj_get_num_children(var));
  if (mi_print_value_p(varobj_get_dorv_type(var), print_values)) field_value("value", var);
  owned_text type{varobj_get_type(var)};
  if (type.text != nullptr) ui_out_field_string(uiout, "type", type.text);
  if (varobj_get_frozen(var)) ui_out_field_int(uiout, "frozen", 1);
}

void varobj_update_one(varobj* var, print_values print_values, int is_explicit) {
  varobj** changelist = nullptr;
  int nv = varobj_update(&var, &changelist, is_explicit);
  struct FreeList {
    varobj*** list;
    ~FreeList() { xfree(*list); }
  } free_list{&changelist};
  bool tuples = mi_version(uiout) > 1;
  if (nv <= 0 && nv != VAROBJ_TYPE_CHANGED && nv != VAROBJ_NOT_IN_SCOPE && nv != VAROBJ_INVALID) return;
  if (nv < 0) {
    cleanup* tuple = tuples ? make_cleanup_ui_out_tuple_begin_end(uiout, nullptr) : nullptr;
    ui_out_field_string(uiout, "name", varobj_get_objname(var));
    switch (nv) {
      case VAROBJ_INVALID: ui_out_field_string(uiout, "in_scope", "invalid"); break;
      case VAROBJ_TYPE_CHANGED: {
        ui_out_field_string(uiout, "in_scope", "true");
        owned_text type{varobj_get_type(var)};
        ui_out_field_string(uiout, "new_type", type.text != nullptr ? type.text : "");
        ui_out_field_int(uiout, "new_num_children", varobj_get_num_children(var));
        break;
      }
      default: ui_out_field_string(uiout, "in_scope", "false"); break;
    }
    if (tuple != nullptr) do_cleanups(tuple);
    return;
  }
  for (varobj** cc = changelist; *cc != nullptr; cc++) {
    cleanup* tuple = tuples ? make_cleanup_ui_out_tuple_begin_end(uiout, nullptr) : nullptr;
    ui_out_field_string(uiout, "name", varobj_get_objname(*cc));
    if (mi_print_value_p(varobj_get_dorv_type(*cc), print_values)) field_value("value", *cc);
    ui_out_field_string(uiout, "in_scope", "true");
    ui_out_field_string(uiout, "type_changed", "false");
    if (tuple != nullptr) do_cleanups(tuple);
  }
}

cleanup* open_group(const char* id) {
  return mi_version(uiout) == 1 ? make_cleanup_ui_out_tuple_begin_end(uiout, id)
                                 : make_cleanup_ui_out_list_begin_end(uiout, id);
}

}  // namespace

mi_cmd_result mi_cmd_var_create(char* command, char** argv, int argc) {
  if (argc != 3) error(_("mi_cmd_var_create: Usage: NAME FRAME EXPRESSION."));
  const char* frame = argv[1];
  const char* expr = argv[2];
  char* name = nullptr;
  cleanup* old_chain = make_cleanup(free_current_contents, &name);
  if (strcmp(argv[0], "-") == 0) {
    name = varobj_gen_name();
  } else {
    if (!isalpha(static_cast<unsigned char>(argv[0][0])))
      error(_("mi_cmd_var_create: name of object must begin with a letter"));
    name = xstrdup(argv[0]);
  }
  CORE_ADDR frameaddr = 0;
  varobj_type var_type;
  if (strcmp(frame, "*") == 0) {
    var_type = USE_CURRENT_FRAME;
  } else if (strcmp(frame, "@") == 0) {
    var_type = USE_SELECTED_FRAME;
  } else {
    var_type = USE_SPECIFIED_FRAME;
    frameaddr = string_to_core_addr(frame);
  }
  if (varobjdebug)
    fprintf_unfiltered(dorv_stdlog, "Name=\"%s\", Frame=\"%s\" (0x%s), Expression=\"%s\"\n", name, frame,
                       paddr(frameaddr), expr);
  varobj* var = varobj_create(name, expr, frameaddr, var_type);
  if (var == nullptr) error(_("mi_cmd_var_create: unable to create variable object"));
  print_varobj(var, PRINT_ALL_VALUES, 0);
  do_cleanups(old_chain);
  (void)command;
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_var_delete(char*, char** argv, int argc) {
  if (argc < 1 || argc > 2) error(_("mi_cmd_var_delete: Usage: [-c] EXPRESSION."));
  const char* name = argv[0];
  int children_only_p = 0;
  if (argc == 1) {
    if (strcmp(name, "-c") == 0)
      error(_("mi_cmd_var_delete: Missing required argument after '-c': variable object name"));
    if (*name == '-') error(_("mi_cmd_var_delete: Illegal variable object name"));
  } else {
    if (strcmp(name, "-c") != 0) error(_("mi_cmd_var_delete: Invalid option."));
    children_only_p = 1;
    name = argv[1];
  }
  varobj* var = varobj_get_handle(name);
  int numdel = varobj_delete(var, nullptr, children_only_p);
  ui_out_field_int(uiout, "ndeleted", numdel);
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_var_set_format(char*, char** argv, int argc) {
  if (argc != 2) error(_("mi_cmd_var_set_format: Usage: NAME FORMAT."));
  varobj* var = varobj_get_handle(argv[0]);
  size_t len = strlen(argv[1]);
  int format = -1;
  for (int i = FORMAT_NATURAL; i <= FORMAT_OCTAL; i++)
    if (strncmp(argv[1], varobj_format_string[i], len) == 0) {
      format = i;
      break;
    }
  if (format < 0)
    error(_("mi_cmd_var_set_format: Unknown display format: must be: \"natural\", \"binary\", \"decimal\", "
            "\"hexadecimal\", or \"octal\""));
  format = varobj_set_display_format(var, static_cast<varobj_display_format>(format));
  ui_out_field_string(uiout, "format", varobj_format_string[format]);
  field_value("value", var);
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_var_set_frozen(char*, char** argv, int argc) {
  if (argc != 2) error(_("-var-set-format: Usage: NAME FROZEN_FLAG."));
  varobj* var = varobj_get_handle(argv[0]);
  int frozen;
  if (strcmp(argv[1], "0") == 0)
    frozen = 0;
  else if (strcmp(argv[1], "1") == 0)
    frozen = 1;
  else
    error(_("Invalid flag value"));
  varobj_set_frozen(var, frozen);
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_var_show_format(char*, char** argv, int argc) {
  if (argc != 1) error(_("mi_cmd_var_show_format: Usage: NAME."));
  varobj* var = varobj_get_handle(argv[0]);
  ui_out_field_string(uiout, "format", varobj_format_string[varobj_get_display_format(var)]);
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_var_info_num_children(char*, char** argv, int argc) {
  if (argc != 1) error(_("mi_cmd_var_info_num_children: Usage: NAME."));
  varobj* var = varobj_get_handle(argv[0]);
  ui_out_field_int(uiout, "numchild", varobj_get_num_children(var));
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_var_list_children(char*, char** argv, int argc) {
  if (argc != 1 && argc != 2) error(_("mi_cmd_var_list_children: Usage: [PRINT_VALUES] NAME"));
  varobj* var = varobj_get_handle(argv[argc - 1]);
  std::vector<varobj*>& children = varobj_list_children(var);
  ui_out_field_int(uiout, "numchild", static_cast<int>(children.size()));
  print_values print_values = argc == 2 ? mi_parse_values_option(argv[0]) : PRINT_NO_VALUES;
  if (children.empty()) return MI_RESULT_DONE;
  cleanup* group = open_group("children");
  for (varobj* child : children) {
    cleanup* tuple = make_cleanup_ui_out_tuple_begin_end(uiout, "child");
    print_varobj(child, print_values, 1);
    do_cleanups(tuple);
  }
  do_cleanups(group);
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_var_info_type(char*, char** argv, int argc) {
  if (argc != 1) error(_("mi_cmd_var_info_type: Usage: NAME."));
  varobj* var = varobj_get_handle(argv[0]);
  owned_text type{varobj_get_type(var)};
  ui_out_field_string(uiout, "type", type.text != nullptr ? type.text : "");
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_var_info_path_expression(char*, char** argv, int argc) {
  if (argc != 1) error(_("Usage: NAME."));
  varobj* var = varobj_get_handle(argv[0]);
  const char* path = varobj_get_path_expr(var);
  ui_out_field_string(uiout, "path_expr", path != nullptr ? path : "");
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_var_info_expression(char*, char** argv, int argc) {
  if (argc != 1) error(_("mi_cmd_var_info_expression: Usage: NAME."));
  varobj* var = varobj_get_handle(argv[0]);
  ui_out_field_string(uiout, "lang", varobj_language_string[varobj_get_language(var)]);
  owned_text exp{varobj_get_expression(var)};
  ui_out_field_string(uiout, "exp", exp.text);
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_var_show_attributes(char*, char** argv, int argc) {
  if (argc != 1) error(_("mi_cmd_var_show_attributes: Usage: NAME."));
  varobj* var = varobj_get_handle(argv[0]);
  ui_out_field_string(uiout, "attr", varobj_get_attributes(var) & 1 ? "editable" : "noneditable");
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_var_evaluate_expression(char*, char** argv, int argc) {
  if (argc != 1) error(_("mi_cmd_var_evaluate_expression: Usage: NAME."));
  varobj* var = varobj_get_handle(argv[0]);
  field_value("value", var);
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_var_assign(char*, char** argv, int argc) {
  if (argc != 2) error(_("mi_cmd_var_assign: Usage: NAME EXPRESSION."));
  varobj* var = varobj_get_handle(argv[0]);
  if (!varobj_editable_p(var)) error(_("mi_cmd_var_assign: Variable object is not editable"));
  char* expression = xstrdup(argv[1]);
  cleanup* old_chain = make_cleanup(xfree, expression);
  if (!varobj_set_value(var, expression)) error(_("mi_cmd_var_assign: Could not assign expression to variable object"));
  do_cleanups(old_chain);
  field_value("value", var);
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_var_update(char*, char** argv, int argc) {
  if (argc != 1 && argc != 2) error(_("mi_cmd_var_update: Usage: [PRINT_VALUES] NAME."));
  const char* name = argv[argc - 1];
  print_values print_values = argc == 2 ? mi_parse_values_option(argv[0]) : PRINT_NO_VALUES;
  cleanup* group = open_group("changelist");
  if (strcmp(name, "*") == 0) {
    varobj** rootlist = nullptr;
    int nv = varobj_list(&rootlist);
    cleanup* free_roots = make_cleanup(xfree, rootlist);
    for (int i = 0; i < nv && rootlist[i] != nullptr; i++) varobj_update_one(rootlist[i], print_values, 0);
    do_cleanups(free_roots);
  } else {
    varobj_update_one(varobj_get_handle(name), print_values, 1);
  }
  do_cleanups(group);
  return MI_RESULT_DONE;
}

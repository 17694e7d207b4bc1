// Variable objects: named views of expressions that a front end creates once and asks
// about again and again (value text, type, children, what changed since the last look).
// Objects live in a registry by name until deleted; children are made on first listing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dorv/frame/frame_id.h"
#include "dorv/shell/defs.h"

struct block;
struct expression;
struct frame_info;
struct type;
struct value;
struct varobj;
struct varobj_root;

enum varobj_display_format {
  FORMAT_NATURAL = 0,
  FORMAT_BINARY = 1,
  FORMAT_DECIMAL = 2,
  FORMAT_HEXADECIMAL = 3,
  FORMAT_OCTAL = 4,
};

// How a root is bound: to the frame at a frame base address, to the frame selected at
// creation, or to whichever frame is selected when it is updated.
enum varobj_type {
  USE_SPECIFIED_FRAME = 0,
  USE_CURRENT_FRAME = 1,
  USE_SELECTED_FRAME = 2,
};

enum varobj_languages {
  vlang_unknown = 0,
  vlang_c = 1,
  vlang_cplus = 2,
  vlang_java = 3,
  vlang_end = 4,
};

extern const char* varobj_format_string[];
extern const char* varobj_language_string[];

// The rules of one language for children, names, values and types.
struct varobj_language_ops {
  varobj_languages language;
  int (*number_of_children)(varobj* var);
  char* (*name_of_variable)(varobj* var);
  char* (*name_of_child)(varobj* parent, int index);
  char* (*path_expr_of_child)(varobj* child);
  value* (*value_of_root)(varobj** var_handle);
  value* (*value_of_child)(varobj* parent, int index);
  type* (*type_of_child)(varobj* parent, int index);
  char* (*value_of_variable)(varobj* var);
};
extern const varobj_language_ops languages[vlang_end];

struct varobj_root {
  expression* exp = nullptr;
  const block* valid_block = nullptr;
  frame_id frame = null_frame_id;
  int use_selected_frame = 0;
  int is_valid = 1;
  const varobj_language_ops* lang = nullptr;
  varobj* rootvar = nullptr;
  varobj_root* next = nullptr;
};

struct varobj {
  std::string name;
  std::optional<std::string> path_expr;
  std::optional<std::string> obj_name;
  int index = -1;
  struct type* type = nullptr;
  struct value* value = nullptr;
  int num_children = -1;
  varobj* parent = nullptr;
  std::vector<varobj*> children;
  varobj_root* root = nullptr;
  varobj_display_format format = FORMAT_NATURAL;
  int updated = 0;
  std::optional<std::string> print_value;
  int frozen = 0;
  int not_fetched = 0;
};

varobj* varobj_create(const char* objname, const char* expression, CORE_ADDR frame, varobj_type type);
char* varobj_gen_name();
varobj* varobj_get_handle(const char* name);
const char* varobj_get_objname(varobj* var);
char* varobj_get_expression(varobj* var);
// Deletes the object and its subtree (or only the subtree); the number of installed
// objects deleted. With dellist, a new null-terminated array of their names.
int varobj_delete(varobj* var, char*** dellist, int only_children);
varobj_display_format varobj_set_display_format(varobj* var, varobj_display_format format);
varobj_display_format varobj_get_display_format(varobj* var);
void varobj_set_frozen(varobj* var, int frozen);
int varobj_get_frozen(varobj* var);
int varobj_get_num_children(varobj* var);
std::vector<varobj*>& varobj_list_children(varobj* var);
char* varobj_get_type(varobj* var);
type* varobj_get_dorv_type(varobj* var);
const char* varobj_get_path_expr(varobj* var);
varobj_languages varobj_get_language(varobj* var);
int varobj_get_attributes(varobj* var);
char* varobj_get_value(varobj* var);
int varobj_editable_p(varobj* var);
int varobj_set_value(varobj* var, char* expression);
int varobj_list(varobj*** rootlist);
// Results of varobj_update below 0.
enum {
  VAROBJ_NOT_IN_SCOPE = -1,
  VAROBJ_TYPE_CHANGED = -2,
  VAROBJ_INVALID = -3,
};
int varobj_update(varobj** varp, varobj*** changelist, int is_explicit);
void varobj_invalidate();

// The frame whose frame base address is frame_addr, searching outwards from the
// innermost; null for 0 or no match.
frame_info* find_frame_addr_in_frame_chain(CORE_ADDR frame_addr);

// The pieces the language rules share with the registry.
extern int varobjdebug;
int is_root_p(varobj* var);
// A root bound to a frame is in scope while that frame exists and stops inside the block
// its expression was parsed in; the frame is stored through frame (null for a global or
// floating root, which are always in scope). Never raises.
int varobj_root_in_scope(varobj_root* root, frame_info** frame);
// The value printed in a display format, or nullopt without a read value.
std::optional<std::string> value_get_print_value(value* value, varobj_display_format format);
// A changeable object is one whose print value is compared at updates.
int varobj_value_is_changeable_p(varobj* var);

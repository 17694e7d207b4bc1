// The registry of variable objects: creating, naming, deleting, values and their changes,
// updates of whole trees, assignment and invalidation after a symbol reload.
#include "dorv/varobj/varobj.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/expr/eval.h"
#include "dorv/expr/expression.h"
#include "dorv/frame/frame.h"
#include "dorv/frame/frame_block.h"
#include "dorv/lang/language.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/print/valprint.h"
#include "dorv/print/c_print.h"
#include "dorv/symtab/block.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"
#include "dorv/varobj/wrapper.h"

// Same order as format_code below: natural has no letter, then t, d, x and o.
const char* varobj_format_string[] = {"natural", "binary", "decimal", "hexadecimal", "octal"};
const char* varobj_language_string[] = {"unknown", "C", "C++", "Java"};

int varobjdebug = 0;

namespace {

// The print format letter of each display format (0: the type's natural printing).
const char format_code[] = {0, 't', 'd', 'x', 'o'};

// The number of hash buckets; hash_name reduces to it, so each index lies in 0 to 226.
constexpr int VAROBJ_TABLE_SIZE = 227;

// A link in a bucket's chain. It doesn't own the object: uninstall_variable deletes the link,
// free_variable the object.
struct vlist {
  varobj* var;
  vlist* next;
};

// Holds every installed object, roots and children alike, by its full name. Objects created
// without a name are not in it.
std::array<vlist*, VAROBJ_TABLE_SIZE> varobj_table{};
varobj_root* rootlist = nullptr;
// Must equal the length of rootlist, because varobj_list sizes its array by it. Both change
// together in install_variable and uninstall_variable.
int rootcount = 0;
int varobj_name_counter = 0;

unsigned hash_name(const char* name) {
  unsigned h = 0;
  unsigned i = 1;
  // Each character is weighted by its position from 1, so `ab` gives 97 + 2 * 98 = 293, and 293 %
  // 227 = 66. The cast through signed char gives the same hash whether or not plain char is
  // signed.
  for (const char* c = name; *c != '\0'; c++, i++) h = (h + i * static_cast<unsigned>(static_cast<signed char>(*c))) % VAROBJ_TABLE_SIZE;
  return h;
}

#define varobj_assert(cond) \
  ((cond) ? (void)0 : internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__, #cond))

// An object with neither type nor value, such as an access group of a class. Objects of an
// invalidated tree look the same, so code that must tell them apart checks the root's is_valid.
bool is_fake_child(const varobj* var) { return var->type == nullptr && var->value == nullptr; }

// Frees one object (not its children); a root also frees its root record.
void free_variable(varobj* var) {
  if (var->value != nullptr) value_free(var->value);
  if (var->root != nullptr && var->root->rootvar == var) {
    xfree(var->root->exp);
    delete var->root;
  }
  delete var;
}

// Lets varobj_create leave at any early return or error with the object, its root record and the
// parsed expression freed.
struct VarobjDeleter {
  void operator()(varobj* var) const { free_variable(var); }
};
using owned_varobj = std::unique_ptr<varobj, VarobjDeleter>;

owned_varobj new_root_variable() {
  owned_varobj var(new varobj);
  var->root = new varobj_root;
  var->root->rootvar = var.get();
  return var;
}

// The search for a duplicate comes before the first link is made, so the error leaves the table
// and the root list as they were and the caller still owns the object.
void install_variable(varobj* var) {
  const char* name = var->obj_name->c_str();
  unsigned index = hash_name(name);
  for (vlist* cv = varobj_table[index]; cv != nullptr; cv = cv->next)
    if (*cv->var->obj_name == name) error(_("Duplicate variable object name"));
  varobj_table[index] = new vlist{var, varobj_table[index]};
  if (is_root_p(var)) {
    var->root->next = rootlist;
    rootlist = var->root;
    rootcount++;
  }
}

// The object must still carry the name it was installed under, since that name selects the bucket.
// Call this before free_variable, because the name and the root record are both read here.
void uninstall_variable(varobj* var) {
  const char* name = var->obj_name->c_str();
  if (varobjdebug) fprintf_unfiltered(dorv_stdlog, "Deleting %s\n", name);
  // Walks the links themselves and not the nodes, so removing the head of a chain needs no
  // separate case. The root list below is handled the same way.
  vlist** link = &varobj_table[hash_name(name)];
  while (*link != nullptr && *(*link)->var->obj_name != name) link = &(*link)->next;
  if (*link == nullptr) {
    warning("Assertion failed: Could not find variable object \"%s\" to delete", name);
    return;
  }
  vlist* found = *link;
  *link = found->next;
  delete found;
  if (!is_root_p(var)) return;
  varobj_root** root_link = &rootlist;
  while (*root_link != nullptr && *root_link != var->root) root_link = &(*root_link)->next;
  if (*root_link == nullptr) {
    warning("Assertion failed: Could not find varobj \"%s\" in root list", name);
    return;
  }
  *root_link = var->root->next;
  rootcount--;
}

void delete_variable_1(std::vector<std::string>* deleted, int* delcount, varobj* var, int only_children_p,
                       int remove_from_parent_p) {
  // Works depth first, so the names of children land in `deleted` before the name of their parent.
  for (varobj* child : var->children) {
    if (child == nullptr) continue;
    if (!remove_from_parent_p) child->parent = nullptr;
    // only_children_p becomes the child's remove_from_parent_p. If this object stays, each child
    // clears its slot here; if it goes too, the slots don't matter, as the whole vector is dropped
    // below.
    delete_variable_1(deleted, delcount, child, 0, only_children_p);
  }
  var->children.clear();
  var->children.shrink_to_fit();
  if (only_children_p) return;
  // Temporary objects made without a name were never installed, so they are neither counted nor
  // listed.
  if (var->obj_name) {
    deleted->push_back(*var->obj_name);
    *delcount += 1;
  }
  // The slot is emptied, not erased, so siblings keep their index and varobj_list_children can
  // make this child anew.
  if (remove_from_parent_p && var->parent != nullptr) var->parent->children[var->index] = nullptr;
  if (var->obj_name) uninstall_variable(var);
  free_variable(var);
}

// The type of the object's value (typedefs and references followed), or null.
type* get_value_type(varobj* var) {
  // The value's own type wins over the recorded one, which serves when there is no value.
  type* t = var->value != nullptr ? value_type(var->value) : var->type;
  if (t == nullptr) return nullptr;
  t = check_typedef(t);
  if (TYPE_CODE(t) == TYPE_CODE_REF) t = check_typedef(TYPE_TARGET_TYPE(t));
  return t;
}

// Freezing an object holds for everything below it, so the walk covers the object itself and all
// its parents.
bool frozen_or_ancestor_frozen(varobj* var) {
  for (varobj* v = var; v != nullptr; v = v->parent)
    if (v->frozen) return true;
  return false;
}

// Installs a new value; whether the object changed (never for the initial value).
int install_new_value(varobj* var, value* value, int initial) {
  // Anything but a fake child needs its type set before the first value is installed, as the rules
  // below depend on it.
  varobj_assert(var->type != nullptr || is_fake_child(var));
  int changeable = varobj_value_is_changeable_p(var);
  if (value != nullptr) {
    // A reference stands for what it refers to; one that cannot be read leaves no value.
    struct value* referred = nullptr;
    if (try_catch(RETURN_MASK_ERROR, [&] { referred = coerce_ref(value); }).reason == REASON_NONE) {
      value = referred;
      // Takes the value off the list of temporaries, so that it lives until this object frees it
      // with value_free.
      release_value(value);
    } else {
      value = nullptr;
    }
  }
  // A changeable value must be read now, because the next update compares printed texts and an
  // unread value has none. Structures and arrays stay lazy, so a large one isn't read merely for
  // being listed.
  bool need_to_fetch = changeable || (var->type != nullptr && TYPE_CODE(var->type) == TYPE_CODE_UNION);
  bool left_unread = false;
  if (need_to_fetch && value != nullptr && value_lazy(value)) {
    // An object made below a frozen one must not touch the target, so its first value stays unread
    // and not_fetched records that.
    if (initial && frozen_or_ancestor_frozen(var)) {
      left_unread = true;
    } else if (!dorv_value_fetch_lazy(value)) {
      // Unreadable memory counts as having no value. The value was released above, so it has to be
      // freed here.
      value_free(value);
      value = nullptr;
    }
  }
  std::optional<std::string> print_value;
  // Printing a lazy value would force the read that was just avoided.
  if (value != nullptr && !value_lazy(value)) print_value = value_get_print_value(value, var->format);

  int changed = 0;
  if (!initial && changeable) {
    // Set by varobj_set_value, which has already stored the new text. After assigning 5 to an
    // object showing 3, the next update reads 5 again and finds equal texts; this flag still gets
    // the change reported once.
    if (var->updated) {
      changed = 1;
    } else if (var->not_fetched && var->value != nullptr && value_lazy(var->value)) {
      // The old value was never read, so there is nothing to compare with and the object counts as
      // changed.
      changed = 1;
    } else if (var->value == nullptr && value == nullptr) {
      changed = 0;
    } else if (var->value == nullptr || value == nullptr) {
      changed = 1;
    } else {
      // Texts are compared, not bytes: a change that prints the same in the current format is not
      // reported.
      changed = var->print_value != print_value;
    }
  }
  // The old value is freed only after the tests above have looked at it, and not at all if the
  // same value is installed again.
  if (var->value != nullptr && var->value != value) value_free(var->value);
  var->value = value;
  var->print_value = std::move(print_value);
  var->not_fetched = value != nullptr && value_lazy(value) && left_unread;
  var->updated = 0;
  return changed;
}

// Makes the child of the given index.
varobj* create_child(varobj* parent, int index) {
  // The pointer owns the child until install_variable has accepted its name, so a duplicate name
  // frees it again.
  auto child = std::make_unique<varobj>();
  char* name = parent->root->lang->name_of_child(parent, index);
  child->name = name;
  xfree(name);
  child->index = index;
  child->parent = parent;
  child->root = parent->root;
  // The full name is a path: child `x` of `var1` becomes `var1.x`. The parent must therefore have
  // a name itself.
  child->obj_name = *parent->obj_name + "." + child->name;
  install_variable(child.get());
  varobj* made = child.release();
  value* value = parent->root->lang->value_of_child(parent, index);
  // Without a value, as for a member of a structure that could not be read, the language rules
  // supply the type.
  made->type = value != nullptr ? value_type(value) : parent->root->lang->type_of_child(parent, index);
  install_new_value(made, value, 1);
  return made;
}

// The value of a root in its scope; a floating root whose type changed is replaced (the
// handle is set to the new object and type_changed to 1).
value* value_of_root(varobj** var_handle, int* type_changed) {
  *type_changed = 0;
  if (var_handle == nullptr) return nullptr;
  varobj* var = *var_handle;
  if (!is_root_p(var)) return nullptr;
  if (var->root->use_selected_frame) {
    // A floating root is evaluated afresh in the frame selected now. The temporary gets no name,
    // so it can't collide with the installed object.
    varobj* tmp_var = varobj_create(nullptr, var->name.c_str(), 0, USE_SELECTED_FRAME);
    if (tmp_var == nullptr) return nullptr;
    char* old_type = varobj_get_type(var);
    char* new_type = varobj_get_type(tmp_var);
    // Types are compared by their printed names, and two missing types count as the same.
    bool same = (old_type == nullptr) == (new_type == nullptr) &&
                (old_type == nullptr || strcmp(old_type, new_type) == 0);
    xfree(old_type);
    xfree(new_type);
    if (same) {
      // With the same type the old object stays, and with it its children, format and handle.
      varobj_delete(tmp_var, nullptr, 0);
    } else {
      // The name is copied while the old object still exists, and the new one is installed only
      // after the old has left the table; the other order would raise the duplicate name error.
      tmp_var->obj_name = *var->obj_name;
      varobj_delete(var, nullptr, 0);
      install_variable(tmp_var);
      *var_handle = tmp_var;
      var = tmp_var;
      *type_changed = 1;
    }
  }
  return var->root->lang->value_of_root(var_handle);
}

// The rules of the expression's language: C++ and Java their own, every other C's.
const varobj_language_ops* language_ops_of(const expression* exp) {
  switch (exp->language_defn->la_language) {
    case language_cplus: return &languages[vlang_cplus];
    case language_java: return &languages[vlang_java];
    default: return &languages[vlang_c];
  }
}

// A root that can no longer be evaluated: its tree keeps names and printed texts but
// drops every value and type, which may belong to the symbols just thrown away.
void invalidate_tree(varobj* root) {
  // The root record is shared by the whole tree, so this one flag invalidates every child as well.
  // The objects stay installed until they are deleted.
  root->root->is_valid = 0;
  std::vector<varobj*> stack{root};
  while (!stack.empty()) {
    varobj* var = stack.back();
    stack.pop_back();
    if (var->value != nullptr) value_free(var->value);
    var->value = nullptr;
    var->type = nullptr;
    for (varobj* child : var->children)
      if (child != nullptr) stack.push_back(child);
  }
}

void show_varobjdebug(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Varobj debugging is %s.\n"), value);
}

}  // namespace

// Children point to the same root record as their root, but the record's rootvar is the root
// alone.
int is_root_p(varobj* var) { return var->root->rootvar == var; }

int varobj_root_in_scope(varobj_root* root, frame_info** frame) {
  *frame = nullptr;
  // An expression that uses no block's symbols, or one that floats, is in scope everywhere. The
  // answer is then 1 with a null frame, so callers can't rely on the frame.
  if (root->valid_block == nullptr || root->use_selected_frame) return 1;
  int in_scope = 0;
  // Looking up a frame can raise an error, which then counts as out of scope.
  try_catch(RETURN_MASK_ERROR, [&] {
    frame_info* fi = frame_find_by_id(root->frame);
    if (fi == nullptr) return;
    CORE_ADDR pc = get_frame_pc(fi);
    // The block's end is exclusive: for a block from 0x100 to 0x120, a pc of 0x11f is inside and
    // 0x120 is not.
    if (pc < root->valid_block->startaddr || pc >= root->valid_block->endaddr) return;
    *frame = fi;
    in_scope = 1;
  });
  return in_scope;
}

frame_info* find_frame_addr_in_frame_chain(CORE_ADDR frame_addr) {
  // Address 0 stands for no frame. Otherwise the search goes from the current frame outwards and
  // the first frame with that base address wins.
  if (frame_addr == 0) return nullptr;
  for (frame_info* frame = get_current_frame(); frame != nullptr; frame = get_prev_frame(frame))
    if (get_frame_base_address(frame) == frame_addr) return frame;
  return nullptr;
}

varobj* varobj_create(const char* objname, const char* expression, CORE_ADDR frame, varobj_type type) {
  // Returns null if the text can't be parsed, names a type or yields no type at all. A duplicate
  // name raises an error instead. A null expression makes a bare root.
  owned_varobj var = new_root_variable();
  if (expression != nullptr) {
    frame_info* fi = nullptr;
    if (type == USE_SPECIFIED_FRAME) {
      dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] { fi = find_frame_addr_in_frame_chain(frame); });
      if (e.reason != REASON_NONE) fi = nullptr;
    } else {
      // Both remaining kinds start from the selected frame; the difference is that
      // USE_SELECTED_FRAME also makes the root follow later selections.
      fi = deprecated_safe_get_selected_frame();
    }
    if (type == USE_SELECTED_FRAME) var->root->use_selected_frame = 1;
    const block* block = fi != nullptr ? get_frame_block(fi, nullptr) : nullptr;
    // The parser moves a cursor through writable text, so it works on a copy.
    std::string text = expression;
    char* cursor = text.data();
    // The parser reports through this global the innermost block whose symbols it used. It is
    // cleared first, so that `1 + 2` leaves it null and the root has no scope limit.
    innermost_block = nullptr;
    if (!dorv_parse_exp_1(&cursor, block, 0, &var->root->exp)) return nullptr;
    if (var->root->exp->elts[0].opcode == OP_TYPE) {
      fprintf_unfiltered(dorv_stderr, "Attempt to use a type name as an expression.\n");
      return nullptr;
    }
    var->format = FORMAT_NATURAL;
    var->root->valid_block = innermost_block;
    var->name = expression;
    var->path_expr = expression;
    // The evaluation has to run in the frame the expression was parsed for. The user's selection
    // is remembered and put back on both ways out below.
    frame_info* old_fi = nullptr;
    if (fi != nullptr) {
      var->root->frame = get_frame_id(fi);
      old_fi = get_selected_frame(nullptr);
      select_frame(fi);
    }
    value* value = nullptr;
    if (dorv_evaluate_expression(var->root->exp, &value)) {
      var->type = value_type(value);
    } else {
      // Without a value the object still has the expression's type.
      value = nullptr;
      struct value* typed = nullptr;
      if (try_catch(RETURN_MASK_ERROR, [&] { typed = evaluate_type(var->root->exp); }).reason == REASON_NONE)
        var->type = value_type(typed);
    }
    if (var->type == nullptr) {
      if (old_fi != nullptr) select_frame(old_fi);
      return nullptr;
    }
    install_new_value(var.get(), value, 1);
    var->root->lang = language_ops_of(var->root->exp);
    if (old_fi != nullptr) select_frame(old_fi);
  }
  // Installing comes last, so only a finished object can be found by name.
  if (objname != nullptr) {
    var->obj_name = objname;
    install_variable(var.get());
  }
  return var.release();
}

char* varobj_gen_name() {
  // Counts before use, so the first name is `var1`. The caller frees the text.
  varobj_name_counter++;
  return xstrprintf("var%d", varobj_name_counter);
}

// Doesn't return null: an unknown name raises an error.
varobj* varobj_get_handle(const char* objname) {
  for (vlist* cv = varobj_table[hash_name(objname)]; cv != nullptr; cv = cv->next)
    if (*cv->var->obj_name == objname) return cv->var;
  error(_("Variable object not found"));
}

const char* varobj_get_objname(varobj* var) { return var->obj_name ? var->obj_name->c_str() : nullptr; }

char* varobj_get_expression(varobj* var) { return var->root->lang->name_of_variable(var); }

int varobj_delete(varobj* var, char*** dellist, int only_children) {
  std::vector<std::string> deleted;
  int delcount = 0;
  delete_variable_1(&deleted, &delcount, var, only_children, 1);
  if (dellist != nullptr) {
    *dellist = static_cast<char**>(xmalloc((deleted.size() + 1) * sizeof(char*)));
    int mycount = delcount;
    char** cp = *dellist;
    // The names were collected children first, and reading them backwards puts the parent first:
    // for `a` with `a.x` and `a.y` the list is `a`, `a.y`, `a.x`. The caller frees each name and
    // the array.
    for (auto it = deleted.rbegin(); it != deleted.rend(); ++it, mycount--) *cp++ = xstrdup(it->c_str());
    *cp = nullptr;
    if (mycount != 0) warning("varobj_delete: assertion failed - mycount(=%d) <> 0", mycount);
  }
  return delcount;
}

varobj_display_format varobj_set_display_format(varobj* var, varobj_display_format format) {
  if (format < FORMAT_NATURAL || format > FORMAT_OCTAL) format = FORMAT_NATURAL;
  var->format = format;
  // The stored text must follow the format at once, or the next update would compare hexadecimal
  // with decimal text and report an unchanged value.
  if (var->root->is_valid && varobj_value_is_changeable_p(var) && var->value != nullptr && !value_lazy(var->value))
    var->print_value = value_get_print_value(var->value, var->format);
  return var->format;
}

varobj_display_format varobj_get_display_format(varobj* var) { return var->format; }

void varobj_set_frozen(varobj* var, int frozen) { var->frozen = frozen; }
int varobj_get_frozen(varobj* var) { return var->frozen; }

int varobj_get_num_children(varobj* var) {
  // The tree of an invalid root makes no children: their types are gone.
  if (var->num_children == -1 && !var->root->is_valid) return 0;
  // -1 means not counted yet. The language rules are asked once and the count is kept.
  if (var->num_children == -1) var->num_children = var->root->lang->number_of_children(var);
  return var->num_children;
}

std::vector<varobj*>& varobj_list_children(varobj* var) {
  if (!var->root->is_valid) return var->children;
  int count = varobj_get_num_children(var);
  // Slots start as null and are filled below, so children that already exist are kept and only
  // missing ones, including deleted ones, are made. The result refers to the object's own vector,
  // which a deletion changes.
  if (static_cast<int>(var->children.size()) < count) var->children.resize(count, nullptr);
  for (int i = 0; i < count; i++)
    if (var->children[i] == nullptr) var->children[i] = create_child(var, i);
  return var->children;
}

char* varobj_get_type(varobj* var) {
  if (is_fake_child(var) || !var->root->is_valid) return nullptr;
  ui_file* stream = mem_fileopen();
  // The stream goes away with the cleanup, so the text is copied out before. The caller frees the
  // copy.
  cleanup* old_chain = make_cleanup_ui_file_delete(stream);
  type_print(var->type, "", stream, -1);
  long length;
  char* text = ui_file_xstrdup(stream, &length);
  do_cleanups(old_chain);
  return text;
}

type* varobj_get_dorv_type(varobj* var) { return var->type; }

const char* varobj_get_path_expr(varobj* var) {
  // Roots carry their expression from creation; a child's path is built on first request and then
  // kept. The returned text belongs to the object.
  if (var->path_expr) return var->path_expr->c_str();
  varobj_assert(!is_root_p(var));
  if (!var->root->is_valid) return nullptr;
  char* path = var->root->lang->path_expr_of_child(var);
  if (path == nullptr) return nullptr;
  var->path_expr = path;
  xfree(path);
  return var->path_expr->c_str();
}

varobj_languages varobj_get_language(varobj* var) { return var->root->lang->language; }

int varobj_get_attributes(varobj* var) { return varobj_editable_p(var) ? 1 : 0; }

char* varobj_get_value(varobj* var) {
  if (!var->root->is_valid) return nullptr;
  return var->root->lang->value_of_variable(var);
}

int varobj_editable_p(varobj* var) {
  if (!var->root->is_valid || var->value == nullptr || VALUE_LVAL(var->value) == not_lval) return 0;
  // A child keeps the value last read while its root's frame has returned: storing there
  // would write into the stack of whatever runs now.
  frame_info* frame;
  if (!varobj_root_in_scope(var->root, &frame)) return 0;
  // Structures, unions and arrays can't be assigned as a whole, though their members can be edited
  // through child objects.
  switch (TYPE_CODE(get_value_type(var))) {
    case TYPE_CODE_STRUCT:
    case TYPE_CODE_UNION:
    case TYPE_CODE_ARRAY:
    case TYPE_CODE_FUNC:
    case TYPE_CODE_METHOD: return 0;
    default: return 1;
  }
}

int varobj_value_is_changeable_p(varobj* var) {
  if (is_fake_child(var)) return 0;
  // Aggregates don't change themselves; their children report the changes. Unlike in
  // varobj_editable_p, functions count as changeable here.
  switch (TYPE_CODE(get_value_type(var))) {
    case TYPE_CODE_STRUCT:
    case TYPE_CODE_UNION:
    case TYPE_CODE_ARRAY: return 0;
    default: return 1;
  }
}

std::optional<std::string> value_get_print_value(value* value, varobj_display_format format) {
  if (value == nullptr) return std::nullopt;
  ui_file* stream = mem_fileopen();
  cleanup* old_chain = make_cleanup_ui_file_delete(stream);
  std::optional<std::string> text;
  // Only errors are caught, so a quit during printing still reaches the caller.
  dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] {
    common_val_print(value, stream, format_code[format], 1, 0, Val_no_prettyprint);
  });
  long length;
  char* printed = ui_file_xstrdup(stream, &length);
  // A value that cannot be printed shows the error as its text.
  text = e.reason == REASON_NONE ? std::string(printed, length) : std::string("<error: ") + e.message + ">";
  xfree(printed);
  do_cleanups(old_chain);
  return text;
}

int varobj_set_value(varobj* var, char* expression) {
  varobj_assert(varobj_editable_p(var));
  // A value left unread while frozen is read first.
  if (value_lazy(var->value) && !dorv_value_fetch_lazy(var->value)) return 0;
  unsigned saved_radix = input_radix;
  // The text is read as decimal whatever radix the user has set, so `10` means ten. The guard
  // below restores the radix on every way out, errors included.
  input_radix = 10;
  struct RadixBack {
    unsigned saved;
    ~RadixBack() { input_radix = saved; }
  } back{saved_radix};
  struct expression* exp = parse_expression(expression);
  cleanup* old_chain = make_cleanup_free_expression(exp);
  value* value = nullptr;
  if (!dorv_evaluate_expression(exp, &value)) {
    do_cleanups(old_chain);
    return 0;
  }
  struct value* coerced = nullptr;
  struct value* result = nullptr;
  // An array on the right side becomes a pointer to its first element, as in C. Until the
  // assignment has succeeded the object's own value is not replaced.
  if (try_catch(RETURN_MASK_ERROR, [&] { coerced = coerce_array(value); }).reason != REASON_NONE ||
      !dorv_value_assign(var->value, coerced, &result)) {
    do_cleanups(old_chain);
    return 0;
  }
  // install_new_value clears `updated` and returns whether the text changed, so the flag has to be
  // set from its result afterwards. The next varobj_update then reports the change.
  var->updated = install_new_value(var, result, 0);
  do_cleanups(old_chain);
  return 1;
}

int varobj_list(varobj*** varlist) {
  *varlist = static_cast<varobj**>(xmalloc((rootcount + 1) * sizeof(varobj*)));
  varobj** cv = *varlist;
  int mycount = rootcount;
  varobj_root* croot = rootlist;
  // The count bounds the writes to the array's size even if the list were longer. The caller frees
  // the array but not the objects in it.
  for (; croot != nullptr && mycount > 0; croot = croot->next, mycount--) *cv++ = croot->rootvar;
  *cv = nullptr;
  if (mycount != 0 || croot != nullptr)
    warning("varobj_list: assertion failed - wrong tally of root vars (%d:%d)", rootcount, mycount);
  return rootcount;
}

int varobj_update(varobj** varp, varobj*** changelist, int is_explicit) {
  varobj_assert(changelist != nullptr);
  // A frozen object is updated only on explicit request. This return and the negative answers
  // below leave *changelist unwritten, so a caller must not free it without having set it to null
  // first.
  if (!is_explicit && (*varp)->frozen) return 0;
  if (!(*varp)->root->is_valid) return VAROBJ_INVALID;
  std::vector<varobj*> result;
  int type_changed = 0;
  varobj* v = *varp;
  if (is_root_p(v)) {
    frame_info* selected = deprecated_safe_get_selected_frame();
    // The frame is remembered by its id, because evaluation may rebuild the frame chain and leave
    // an old frame pointer dangling.
    frame_id old_fid = selected != nullptr ? get_frame_id(selected) : null_frame_id;
    value* new_value = value_of_root(varp, &type_changed);
    if (frame_id_p(old_fid)) {
      frame_info* fi = frame_find_by_id(old_fid);
      if (fi != nullptr) select_frame(fi);
    }
    // value_of_root may have deleted the old object and put a new one in the handle, so the
    // earlier pointer must not be used any more.
    v = *varp;
    if (type_changed) result.push_back(v);
    // A change of type is passed on as `initial`, which makes the answer 0, so the root isn't
    // listed twice.
    if (install_new_value(v, new_value, type_changed)) result.push_back(v);
    if (new_value == nullptr) return VAROBJ_NOT_IN_SCOPE;
  } else {
    // A child is out of scope with its root: its parent's value is the one last read in a
    // frame that has returned.
    frame_info* frame;
    if (!varobj_root_in_scope(v->root, &frame)) return VAROBJ_NOT_IN_SCOPE;
  }
  std::vector<varobj*> stack{v};
  while (!stack.empty()) {
    varobj* current = stack.back();
    stack.pop_back();
    // Children are pushed last to first and so come off the stack in index order. A frozen child
    // is skipped together with its whole subtree.
    for (int i = static_cast<int>(current->children.size()) - 1; i >= 0; i--) {
      varobj* child = current->children[i];
      if (child != nullptr && !child->frozen) stack.push_back(child);
    }
    if (!is_root_p(current)) {
      // The child's value is taken from its parent's, so the parent has to be handled first, which
      // the stack guarantees.
      value* new_value = current->root->lang->value_of_child(current->parent, current->index);
      if (install_new_value(current, new_value, 0)) {
        result.push_back(current);
        current->updated = 0;
      }
    }
  }
  *changelist = static_cast<varobj**>(xmalloc((result.size() + 1) * sizeof(varobj*)));
  std::copy(result.begin(), result.end(), *changelist);
  (*changelist)[result.size()] = nullptr;
  // A changed type takes the place of the count; the caller then finds the end of the list by its
  // closing null.
  return type_changed ? VAROBJ_TYPE_CHANGED : static_cast<int>(result.size());
}

void varobj_invalidate() {
  varobj** all = nullptr;
  // Works on a copy of the root list, since replacing a root below unlinks and relinks the real
  // one.
  if (varobj_list(&all) > 0) {
    for (varobj** varp = all; *varp != nullptr; varp++) {
      varobj* var = *varp;
      // Such a root depends on the symbols of a block that the reload has thrown away, so it can't
      // be evaluated again.
      if (var->root->valid_block != nullptr) {
        invalidate_tree(var);
        continue;
      }
      varobj* tmp_var = varobj_create(nullptr, var->name.c_str(), 0, USE_CURRENT_FRAME);
      if (tmp_var == nullptr) {
        invalidate_tree(var);
        continue;
      }
      // Same order as in value_of_root: copy the name, delete the old object, then install the new
      // one. The children go with the old object and are made again when listed.
      tmp_var->obj_name = *var->obj_name;
      varobj_delete(var, nullptr, 0);
      install_variable(tmp_var);
    }
  }
  xfree(all);
}

void _initialize_varobj() {
  varobj_table.fill(nullptr);
  add_setshow_zinteger_cmd("debugvarobj", class_maintenance, &varobjdebug, _("Set varobj debugging."),
                           _("Show varobj debugging."), _("When non-zero, varobj debugging is enabled."),
                           nullptr, show_varobjdebug, &setlist, &showlist);
}

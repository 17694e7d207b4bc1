// The language rules of variable objects: how many children an object has, what they are
// called, their values, types and path expressions, and an object's value text. C++ adds
// base classes and the access groups "public", "private" and "protected"; Java writes the
// C++ names with dashes for dots.
#include <cstring>
#include <string>

#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/frame/frame.h"
#include "dorv/symtab/block.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"
#include "dorv/varobj/varobj.h"
#include "dorv/varobj/wrapper.h"

namespace {

// An access group has neither a type nor a value, because cplus_describe_child gives it only a
// name. A real child whose value could not be taken still has its type.
bool is_fake_child(const varobj* var) { return var->type == nullptr && var->value == nullptr; }

// The static type with typedefs followed, and a reference replaced by what it refers to.
type* get_type(varobj* var) {
  type* t = var->type;
  if (t == nullptr) return nullptr;
  t = check_typedef(t);
  // One level of reference is removed, and typedefs are followed again because the target may
  // itself be a typedef.
  if (TYPE_CODE(t) == TYPE_CODE_REF) t = check_typedef(TYPE_TARGET_TYPE(t));
  return t;
}

// A pointer to a structure or union stands for the structure itself: the value is
// dereferenced (no value when that fails) and *was_ptr set.
void adjust_value_for_child_access(value** value, type** type, int* was_ptr) {
  if (*type == nullptr)
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__, "*type");
  *type = check_typedef(*type);
  // Cleared before the early returns, so the caller reads 0 for everything but a pointer to a
  // structure or union.
  if (was_ptr != nullptr) *was_ptr = 0;
  if (TYPE_CODE(*type) != TYPE_CODE_PTR) return;
  struct type* target = check_typedef(TYPE_TARGET_TYPE(*type));
  // Pointers to other types stay pointers, which is what gives an int* its single pointed-to
  // child.
  if (TYPE_CODE(target) != TYPE_CODE_STRUCT && TYPE_CODE(target) != TYPE_CODE_UNION) return;
  if (value != nullptr && *value != nullptr) {
    // The type moves on to the target even when the dereference fails, so the members can still be
    // listed by name and type, only without values.
    struct value* pointed = nullptr;
    *value = dorv_value_ind(*value, &pointed) ? pointed : nullptr;
  }
  *type = target;
  if (was_ptr != nullptr) *was_ptr = 1;
}

// A field of a structure value, static or not; null when it cannot be taken.
value* value_struct_element_index(value* object, int type_index) {
  value* result = nullptr;
  type* t = check_typedef(value_type(object));
  dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] {
    // A static member has no place inside the object, so it is looked up through the type alone.
    result = TYPE_FIELD_STATIC(t, type_index) ? value_static_field(t, type_index) : value_field(object, type_index);
  });
  return e.reason == REASON_NONE ? result : nullptr;
}

// The out-parameters a describer fills when they are asked for.
struct child_parts {
  // A null pointer marks a part that was not asked for, and the describer then skips the work of
  // producing it.
  char** name = nullptr;
  value** value = nullptr;
  type** type = nullptr;
  char** path = nullptr;
};

// The result goes into %s conversions, which need a real string, so a missing path becomes an
// empty one.
const char* path_or_empty(varobj* var) {
  const char* path = varobj_get_path_expr(var);
  return path != nullptr ? path : "";
}

bool is_anonymous_field(type* type, int index) {
  const char* name = TYPE_FIELD_NAME(type, index);
  return name == nullptr || *name == '\0';
}

// A member without a name (an anonymous structure or union) has none to join to its
// parent's object name or path: it is named by its kind, numbered from the second of that
// kind in the type so that sibling object names stay unique.
char* field_child_name(type* type, int index) {
  if (!is_anonymous_field(type, index)) return xstrdup(TYPE_FIELD_NAME(type, index));
  // Typedefs are followed so that a member declared through one is counted with its real kind.
  int code = TYPE_CODE(check_typedef(TYPE_FIELD_TYPE(type, index)));
  const char* kind = code == TYPE_CODE_UNION ? "union" : code == TYPE_CODE_STRUCT ? "struct" : "member";
  int nth = 1;
  // With unnamed fields union, struct, union at 0, 1 and 2, the last finds one earlier union, so
  // nth is 2 and it is called "<anonymous union 2>"; the other two carry no number.
  for (int i = 0; i < index; i++)
    if (is_anonymous_field(type, i) && TYPE_CODE(check_typedef(TYPE_FIELD_TYPE(type, i))) == code) nth++;
  return nth == 1 ? xstrprintf("<anonymous %s>", kind) : xstrprintf("<anonymous %s %d>", kind, nth);
}

// An anonymous member's own members are reached straight from the object holding it, so
// its path expression denotes that object; a named member's is FORMAT with the parent's
// path, the join and the name.
char* field_child_path(const char* format, const char* parent_expr, int was_ptr, type* type, int index) {
  // For a pointer p the anonymous member's path is (*(p)). That member is no pointer itself, so
  // under the C rules its field x becomes ((*(p))).x, which reaches x without naming the anonymous
  // level.
  if (is_anonymous_field(type, index))
    return was_ptr ? xstrprintf("(*(%s))", parent_expr) : xstrprintf("(%s)", parent_expr);
  // The format must take exactly three strings in this order. With "(%s)%s%s", a pointer p and a
  // field x give (p)->x; a plain structure s gives (s).x.
  return xstrprintf(format, parent_expr, was_ptr ? "->" : ".", TYPE_FIELD_NAME(type, index));
}

int low_bound(type* array_type) { return static_cast<int>(TYPE_LOW_BOUND(TYPE_INDEX_TYPE(array_type))); }

void c_describe_child(varobj* parent, int index, child_parts out) {
  // Each requested part is cleared first, because the callers below pass uninitialised locals and
  // several branches leave a part unset.
  if (out.name) *out.name = nullptr;
  if (out.value) *out.value = nullptr;
  if (out.type) *out.type = nullptr;
  if (out.path) *out.path = nullptr;
  value* value = parent->value;
  type* type = get_type(parent);
  int was_ptr;
  // From here on a pointer to a structure counts as the structure, so the pointer case below sees
  // only pointers to other types.
  adjust_value_for_child_access(&value, &type, &was_ptr);
  const char* parent_expr = out.path != nullptr ? path_or_empty(parent) : nullptr;
  switch (TYPE_CODE(type)) {
    case TYPE_CODE_ARRAY: {
      // Children count from 0 but elements from the array's own lower bound: with bounds 1 to 3,
      // child 0 is named 1 and has the path (a)[1].
      int real_index = index + low_bound(type);
      if (out.name) *out.name = xstrprintf("%d", real_index);
      if (out.value && value != nullptr) {
        struct value* element = nullptr;
        struct value* subscript = value_from_longest(builtin_type(current_dorvarch)->builtin_int, real_index);
        // An element that cannot be taken leaves the value null; its name, type and path are still
        // given.
        if (dorv_value_subscript(value, subscript, &element)) *out.value = element;
      }
      if (out.type) *out.type = TYPE_TARGET_TYPE(type);
      if (out.path) *out.path = xstrprintf("(%s)[%d]", parent_expr, real_index);
      break;
    }
    case TYPE_CODE_STRUCT:
    case TYPE_CODE_UNION: {
      if (out.name) *out.name = field_child_name(type, index);
      if (out.value && value != nullptr) *out.value = value_struct_element_index(value, index);
      if (out.type) *out.type = TYPE_FIELD_TYPE(type, index);
      if (out.path) *out.path = field_child_path("(%s)%s%s", parent_expr, was_ptr, type, index);
      break;
    }
    case TYPE_CODE_PTR:
      // A parent named p with the path p gets one child, named *p with the path *(p).
      if (out.name) *out.name = xstrprintf("*%s", parent->name.c_str());
      if (out.value && value != nullptr) {
        struct value* pointed = nullptr;
        if (dorv_value_ind(value, &pointed)) *out.value = pointed;
      }
      if (out.type) *out.type = TYPE_TARGET_TYPE(type);
      if (out.path) *out.path = xstrprintf("*(%s)", parent_expr);
      break;
    default:
      // Other types have no children by c_number_of_children, so this is only a placeholder; value
      // and type stay null.
      if (out.name) *out.name = xstrdup("???");
      if (out.path) *out.path = xstrdup("???");
      break;
  }
}

// The one part of a child a language's describer is asked for.
using describer = void (*)(varobj* parent, int index, child_parts out);

// The describer is a template argument, not a parameter, so that each instance is a plain function
// with the signature the languages table needs.
template <describer describe>
char* child_name(varobj* parent, int index) {
  char* name;
  child_parts out;
  out.name = &name;
  describe(parent, index, out);
  return name;
}

// Unlike its siblings this starts from the child and goes back through its parent and index, so
// both must be set before a path is asked for.
template <describer describe>
char* child_path_expr(varobj* child) {
  char* path;
  child_parts out;
  out.path = &path;
  describe(child->parent, child->index, out);
  return path;
}

template <describer describe>
value* child_value(varobj* parent, int index) {
  value* value;
  child_parts out;
  out.value = &value;
  describe(parent, index, out);
  return value;
}

template <describer describe>
type* child_type(varobj* parent, int index) {
  type* type;
  child_parts out;
  out.type = &type;
  describe(parent, index, out);
  return type;
}

int c_number_of_children(varobj* var) {
  type* type = get_type(var);
  // Only the type matters for counting, so no value is passed and nothing is dereferenced.
  adjust_value_for_child_access(nullptr, &type, nullptr);
  switch (TYPE_CODE(type)) {
    case TYPE_CODE_ARRAY: {
      struct type* target = check_typedef(TYPE_TARGET_TYPE(type));
      // A zero element length would divide by zero, and an array without a known upper bound has
      // no usable length; both give no children. Otherwise 40 bytes of 4-byte elements give 10.
      if (TYPE_LENGTH(type) > 0 && TYPE_LENGTH(target) > 0 &&
          TYPE_ARRAY_UPPER_BOUND_TYPE(type) != BOUND_CANNOT_BE_DETERMINED)
        return static_cast<int>(TYPE_LENGTH(type) / TYPE_LENGTH(target));
      return 0;
    }
    case TYPE_CODE_STRUCT:
    case TYPE_CODE_UNION: return TYPE_NFIELDS(type);
    case TYPE_CODE_PTR: {
      struct type* target = check_typedef(TYPE_TARGET_TYPE(type));
      // Functions and void have no value to show behind the pointer, so such pointers are leaves.
      return TYPE_CODE(target) == TYPE_CODE_FUNC || TYPE_CODE(target) == TYPE_CODE_VOID ? 0 : 1;
    }
    default: return 0;
  }
}

char* c_name_of_variable(varobj* var) { return xstrdup(var->name.c_str()); }

value* c_value_of_root(varobj** var_handle) {
  varobj* var = *var_handle;
  // Only a root carries an expression of its own to evaluate; for a child the answer is null.
  if (!is_root_p(var)) return nullptr;
  value* new_value = nullptr;
  dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] {
    frame_info* fi;
    if (!varobj_root_in_scope(var->root, &fi)) return;
    // The expression's locals must be looked up in the frame the root is bound to. The selection
    // is not put back here, so a caller that needs the earlier frame must save it.
    if (fi != nullptr) select_frame(fi);
    if (!dorv_evaluate_expression(var->root->exp, &new_value)) new_value = nullptr;
  });
  return e.reason == REASON_NONE ? new_value : nullptr;
}

// References are followed but pointers are not, so a reference to a structure shows "{...}" while
// a pointer to one shows its own print value.
char* c_value_of_variable(varobj* var) {
  type* type = get_type(var);
  switch (TYPE_CODE(type)) {
    case TYPE_CODE_STRUCT:
    case TYPE_CODE_UNION: return xstrdup("{...}");
    case TYPE_CODE_ARRAY: return xstrprintf("[%d]", varobj_get_num_children(var));
    default:
      if (var->value == nullptr) return nullptr;
      // A value that was deliberately left unread has no text yet; null is returned instead of
      // reading it from the program now.
      if (var->not_fetched && value_lazy(var->value)) return nullptr;
      return var->print_value ? xstrdup(var->print_value->c_str()) : nullptr;
  }
}

// C++: the members of a class by access.
enum access_group { v_public = 0, v_private = 1, v_protected = 2 };
// Indexed by access_group, so the order must match the enum. group_of compares against the same
// spellings to turn a name back into a group.
const char* const access_names[] = {"public", "private", "protected"};

// Types without C++ data, such as plain C structures, count as having no bases.
int base_class_count(type* type) {
  return TYPE_CPLUS_SPECIFIC(type) != nullptr ? TYPE_N_BASECLASSES(type) : 0;
}

// A missing bit array means that no field has that access.
bool field_bit(const unsigned char* bits, int index) { return bits != nullptr && B_TST(bits, index); }

// Public is the default: it is the answer when there is no C++ data and when neither bit is set.
access_group field_access(type* type, int index) {
  cplus_struct_type* cplus = TYPE_CPLUS_SPECIFIC(type);
  if (cplus == nullptr) return v_public;
  if (field_bit(cplus->protected_field_bits, index)) return v_protected;
  if (field_bit(cplus->private_field_bits, index)) return v_private;
  return v_public;
}

// Matches the virtual table pointer only in the class that introduces it. It is not a member the
// user declared, so counting and describing must both skip it or the indexes would disagree.
bool is_own_vptr(type* type, int index) {
  return TYPE_VPTR_BASETYPE(type) == type && TYPE_VPTR_FIELDNO(type) == index;
}

// The number of non-base fields of each access.
void cplus_class_num_children(type* type, int children[3]) {
  children[v_public] = children[v_private] = children[v_protected] = 0;
  // Base classes occupy the first fields, so members start after them. One base, two public fields
  // and a private one give the counts 2, 1, 0.
  for (int i = base_class_count(type); i < TYPE_NFIELDS(type); i++) {
    if (is_own_vptr(type, i)) continue;
    children[field_access(type, i)]++;
  }
}

bool is_class(type* type) { return TYPE_CODE(type) == TYPE_CODE_STRUCT || TYPE_CODE(type) == TYPE_CODE_UNION; }

// Anything not called "private" or "protected" counts as public, so this is meaningful only for an
// object that is_fake_child accepts.
access_group group_of(varobj* fake_child) {
  if (fake_child->name == "private") return v_private;
  if (fake_child->name == "protected") return v_protected;
  return v_public;
}

int cplus_number_of_children(varobj* var) {
  int children[3];
  if (!is_fake_child(var)) {
    type* type = get_type(var);
    adjust_value_for_child_access(nullptr, &type, nullptr);
    if (!is_class(type)) return c_number_of_children(var);
    cplus_class_num_children(type, children);
    // Each base is a child, and so is each group that has members: one base with public and
    // private members gives 3, however many members there are.
    int count = base_class_count(type);
    for (int kind : children)
      if (kind > 0) count++;
    return count;
  }
  // A group has no type of its own, so its members are counted in the class of its parent.
  type* type = get_type(var->parent);
  adjust_value_for_child_access(nullptr, &type, nullptr);
  cplus_class_num_children(type, children);
  return children[group_of(var)];
}

// The name of the access group at the index counted from the first group.
const char* group_name(const int children[3], int index) {
  switch (index) {
    case 0:
      if (children[v_public] > 0) return access_names[v_public];
      if (children[v_private] > 0) return access_names[v_private];
      return access_names[v_protected];
    case 1:
      if (children[v_public] > 0) {
        if (children[v_private] > 0) return access_names[v_private];
        return access_names[v_protected];
      }
      if (children[v_private] > 0) return access_names[v_protected];
      break;
    case 2:
      if (children[v_public] > 0 && children[v_private] > 0) return access_names[v_protected];
      break;
  }
  internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__, "access");
}

void cplus_describe_child(varobj* parent, int index, child_parts out) {
  if (out.name) *out.name = nullptr;
  if (out.value) *out.value = nullptr;
  if (out.type) *out.type = nullptr;
  if (out.path) *out.path = nullptr;
  bool fake_parent = is_fake_child(parent);
  // The members of a group belong to the real object one level up, so value, type and path are
  // taken from there.
  varobj* object = fake_parent ? parent->parent : parent;
  value* value = object->value;
  type* type = get_type(object);
  int was_ptr;
  adjust_value_for_child_access(&value, &type, &was_ptr);
  if (!is_class(type)) {
    // The unadjusted parent is passed on, because the C describer does its own pointer adjustment.
    c_describe_child(parent, index, out);
    return;
  }
  const char* parent_expr = out.path != nullptr ? path_or_empty(object) : nullptr;
  if (fake_parent) {
    access_group wanted = group_of(parent);
    int type_index = base_class_count(type);
    // Finds the field that is number index among those of the wanted access. With public a,
    // private b, public c, index 1 of "public" stops at c, field 2.
    for (int seen = 0; type_index < TYPE_NFIELDS(type); type_index++) {
      if (is_own_vptr(type, type_index) || field_access(type, type_index) != wanted) continue;
      if (seen++ == index) break;
    }
    // An index past the group's last member leaves the requested parts null.
    if (type_index >= TYPE_NFIELDS(type)) return;
    if (out.name) *out.name = field_child_name(type, type_index);
    if (out.value && value != nullptr) *out.value = value_struct_element_index(value, type_index);
    if (out.type) *out.type = TYPE_FIELD_TYPE(type, type_index);
    if (out.path) *out.path = field_child_path("((%s)%s%s)", parent_expr, was_ptr, type, type_index);
    return;
  }
  if (index < base_class_count(type)) {
    const char* base_name = TYPE_FIELD_NAME(type, index);
    struct type* base = TYPE_FIELD_TYPE(type, index);
    if (out.name) *out.name = xstrdup(base_name);
    if (out.value && value != nullptr) {
      struct value* cast = nullptr;
      // The cast works on a copy, so the parent's own value is left as it was; if the cast raises
      // an error the base keeps a null value.
      if (try_catch(RETURN_MASK_ERROR, [&] { cast = value_cast(base, value_copy(value)); }).reason == REASON_NONE) {
        release_value(cast);
        *out.value = cast;
      }
    }
    if (out.type) *out.type = base;
    const char* ptr = was_ptr ? "*" : "";
    // For a base B this gives (*(B*) p) when the parent is a pointer p, and ((B) s) when it is an
    // object s.
    if (out.path) *out.path = xstrprintf("(%s(%s%s) %s)", ptr, base_name, ptr, parent_expr);
    return;
  }
  int children[3];
  cplus_class_num_children(type, children);
  // Only the name is filled in. The null type and value left by the clearing above are what later
  // mark this child as a group.
  if (out.name) *out.name = xstrdup(group_name(children, index - base_class_count(type)));
}

char* cplus_value_of_variable(varobj* var) {
  // Must come before the C rules, which read the type code and would find a null type here.
  if (is_fake_child(var)) return xstrdup("");
  return c_value_of_variable(var);
}

// Java: the C++ rules with dashes for dots in names, and no path expressions.
char* replaced(char* name, char from, char to) {
  // Changes the string in place and returns the same pointer; null passes straight through.
  for (char* p = name; p != nullptr && *p != '\0'; p++)
    if (*p == from) *p = to;
  return name;
}

char* java_name_of_variable(varobj* var) { return replaced(c_name_of_variable(var), '-', '.'); }
// A base class java.lang.Object is thus listed as java-lang-Object; java_name_of_variable turns
// the dashes back into dots.
char* java_name_of_child(varobj* parent, int index) {
  return replaced(child_name<cplus_describe_child>(parent, index), '.', '-');
}
char* java_path_expr_of_child(varobj*) { return nullptr; }

}  // namespace

// Rows must stay in the order of varobj_languages, so that a language's number is its index. An
// unknown language follows the C rules.
const varobj_language_ops languages[vlang_end] = {
    {vlang_unknown, c_number_of_children, c_name_of_variable, child_name<c_describe_child>,
     child_path_expr<c_describe_child>, c_value_of_root, child_value<c_describe_child>, child_type<c_describe_child>,
     c_value_of_variable},
    {vlang_c, c_number_of_children, c_name_of_variable, child_name<c_describe_child>,
     child_path_expr<c_describe_child>, c_value_of_root, child_value<c_describe_child>, child_type<c_describe_child>,
     c_value_of_variable},
    {vlang_cplus, cplus_number_of_children, c_name_of_variable, child_name<cplus_describe_child>,
     child_path_expr<cplus_describe_child>, c_value_of_root, child_value<cplus_describe_child>,
     child_type<cplus_describe_child>, cplus_value_of_variable},
    {vlang_java, cplus_number_of_children, java_name_of_variable, java_name_of_child, java_path_expr_of_child,
     c_value_of_root, child_value<cplus_describe_child>, child_type<cplus_describe_child>, cplus_value_of_variable},
};

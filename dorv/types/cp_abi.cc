// The C++ ABI registry, dispatch and `set/show cp-abi`.
#include "dorv/types/cp_abi.h"

#include <cstring>

#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/output/ui_out.h"
#include "dorv/text/utils.h"

namespace {

// Capacity of the registry. "auto" is registered like any other entry and takes one slot, which
// leaves seven for real ABIs; one registration too many is an internal error.
constexpr int CP_ABI_MAX = 8;
cp_abi_ops* cp_abis[CP_ABI_MAX];
int num_cp_abis = 0;
// Held by value: a later change to a registered entry is not seen here until switch_to_cp_abi
// copies it again. Until the first switch it is all zeros, so the shortname is null as well as the
// handlers.
cp_abi_ops current_cp_abi;
// Only the short name is set at first. The handlers stay null until set_cp_abi_as_auto_default
// copies them in from a detected ABI.
cp_abi_ops auto_cp_abi = {"auto"};

}  // namespace

// The name queries and baseclass_offset have no neutral answer to fall back on, so a table without
// the handler ends in error() instead of a call through a null pointer.
ctor_kinds is_constructor_name(const char* name) {
  if (current_cp_abi.is_constructor_name == nullptr)
    error(_("ABI doesn't define required function is_constructor_name"));
  return current_cp_abi.is_constructor_name(name);
}
dtor_kinds is_destructor_name(const char* name) {
  if (current_cp_abi.is_destructor_name == nullptr) error(_("ABI doesn't define required function is_destructor_name"));
  return current_cp_abi.is_destructor_name(name);
}
int is_vtable_name(const char* name) {
  if (current_cp_abi.is_vtable_name == nullptr) error(_("ABI doesn't define required function is_vtable_name"));
  return current_cp_abi.is_vtable_name(name);
}
int is_operator_name(const char* name) {
  if (current_cp_abi.is_operator_name == nullptr) error(_("ABI doesn't define required function is_operator_name"));
  return current_cp_abi.is_operator_name(name);
}
int baseclass_offset(type* type, int index, const unsigned char* valaddr, CORE_ADDR address) {
  if (current_cp_abi.baseclass_offset == nullptr) error(_("ABI doesn't define required function baseclass_offset"));
  return current_cp_abi.baseclass_offset(type, index, valaddr, address);
}
// Null also stands for "this ABI has no handler", so a caller cannot tell that from a handler that
// returned null.
value* value_virtual_fn_field(value** arg1p, member_function* f, int j, type* type, int offset) {
  if (current_cp_abi.virtual_fn_field == nullptr) return nullptr;
  return current_cp_abi.virtual_fn_field(arg1p, f, j, type, offset);
}
// Without a handler the result is null and full, top and using_enc are left unwritten, so test the
// result before reading them.
type* value_rtti_type(value* v, int* full, int* top, int* using_enc) {
  if (current_cp_abi.rtti_type == nullptr) return nullptr;
  return current_cp_abi.rtti_type(v, full, top, using_enc);
}

// Shared by the four method-pointer dispatchers. It does not return, which is why they can call
// the handler straight after the test without an else.
[[noreturn]] static void no_method_pointers() { error(_("DORV does not support pointers to methods on this target")); }

void cplus_print_method_ptr(const unsigned char* contents, type* type, ui_file* stream) {
  if (current_cp_abi.print_method_ptr == nullptr) no_method_pointers();
  current_cp_abi.print_method_ptr(contents, type, stream);
}
int cplus_method_ptr_size() {
  if (current_cp_abi.method_ptr_size == nullptr) no_method_pointers();
  return current_cp_abi.method_ptr_size();
}
void cplus_make_method_ptr(unsigned char* buf, CORE_ADDR value, int is_virtual) {
  if (current_cp_abi.make_method_ptr == nullptr) no_method_pointers();
  current_cp_abi.make_method_ptr(buf, value, is_virtual);
}
value* cplus_method_ptr_to_value(value** this_p, value* method_ptr) {
  if (current_cp_abi.method_ptr_to_value == nullptr) no_method_pointers();
  return current_cp_abi.method_ptr_to_value(this_p, method_ptr);
}
CORE_ADDR cplus_skip_trampoline(frame_info* frame, CORE_ADDR stop_pc) {
  if (current_cp_abi.skip_trampoline == nullptr) return 0;
  return current_cp_abi.skip_trampoline(frame, stop_pc);
}
int cp_pass_by_reference(type* type) {
  if (current_cp_abi.pass_by_reference == nullptr) return 0;
  return current_cp_abi.pass_by_reference(type);
}

// Keeps the pointer, not a copy, so the entry must outlive the registry. Duplicate names are not
// refused; lookups then find the one registered first.
int register_cp_abi(cp_abi_ops* abi) {
  if (num_cp_abis == CP_ABI_MAX)
    internal_error(__FILE__, __LINE__, _("Too many C++ ABIs, please increase CP_ABI_MAX in cp-abi"));
  cp_abis[num_cp_abis++] = abi;
  return 1;
}

cp_abi_ops* find_cp_abi(const char* short_name) {
  for (int i = 0; i < num_cp_abis; i++)
    if (strcmp(cp_abis[i]->shortname, short_name) == 0) return cp_abis[i];
  return nullptr;
}

// An unknown name returns 0 and leaves the current ABI as it was.
int switch_to_cp_abi(const char* short_name) {
  cp_abi_ops* abi = find_cp_abi(short_name);
  if (abi == nullptr) return 0;
  current_cp_abi = *abi;
  return 1;
}

// The named ABI must already be registered. Its handlers are copied into the "auto" entry, which
// keeps its own short name and gets freshly built texts.
void set_cp_abi_as_auto_default(const char* short_name) {
  cp_abi_ops* abi = find_cp_abi(short_name);
  if (abi == nullptr)
    internal_error(__FILE__, __LINE__, _("Cannot find C++ ABI \"%s\" to set it as auto default."), short_name);
  // The texts are the heap copies of the previous default, replaced.
  xfree(const_cast<char*>(auto_cp_abi.longname));
  xfree(const_cast<char*>(auto_cp_abi.doc));
  // The copy overwrites longname and doc, so the old texts have to be freed before it. Afterwards
  // both point at the texts of the source entry and are replaced below, so that the next call
  // frees only heap copies.
  auto_cp_abi = *abi;
  // The copy brought the source's short name along; without this line a lookup of "auto" would no
  // longer match this entry.
  auto_cp_abi.shortname = "auto";
  auto_cp_abi.longname = xstrprintf("currently \"%s\"", abi->shortname);
  auto_cp_abi.doc = xstrprintf("Automatically selected; currently \"%s\"", abi->shortname);
  // The current ABI is a copy, so if "auto" is selected it must be switched to again to pick up
  // the new handlers. The null test covers calls made before any ABI was selected.
  if (current_cp_abi.shortname != nullptr && strcmp(current_cp_abi.shortname, "auto") == 0) switch_to_cp_abi("auto");
}

namespace {

void list_cp_abis(int from_tty) {
  ui_out_text(uiout, "The available C++ ABIs are:\n");
  cleanup* mark = make_cleanup_ui_out_tuple_begin_end(uiout, "cp-abi-list");
  for (int i = 0; i < num_cp_abis; i++) {
    ui_out_text(uiout, "  ");
    ui_out_field_string(uiout, "cp-abi", cp_abis[i]->shortname);
    int len = static_cast<int>(strlen(cp_abis[i]->shortname));
    // Pads the name to a 14-column field: "auto" has 4 characters and gets 10 spaces. Longer names
    // get no padding.
    if (len < 14) ui_out_spaces(uiout, 14 - len);
    ui_out_field_string(uiout, "doc", cp_abis[i]->doc);
    ui_out_text(uiout, "\n");
  }
  do_cleanups(mark);
}

// The whole argument string is compared with the short names, so it must match exactly, case
// included. With no argument the list is printed and the selection stays unchanged.
void set_cp_abi_cmd(char* args, int from_tty) {
  if (args == nullptr) {
    list_cp_abis(from_tty);
    return;
  }
  if (!switch_to_cp_abi(args)) error(_("Could not find \"%s\" in ABI list"), args);
}

void show_cp_abi_cmd(char*, int) {
  ui_out_text(uiout, "The currently selected C++ ABI is \"");
  ui_out_field_string(uiout, "cp-abi", current_cp_abi.shortname);
  ui_out_text(uiout, "\" (");
  ui_out_field_string(uiout, "longname", current_cp_abi.longname);
  ui_out_text(uiout, ").\n");
}

}  // namespace

// Registration has to come first, because switch_to_cp_abi finds "auto" by searching the registry.
void _initialize_cp_abi() {
  register_cp_abi(&auto_cp_abi);
  switch_to_cp_abi("auto");
  add_cmd("cp-abi", class_obscure, set_cp_abi_cmd,
          _("Set the ABI used for inspecting C++ objects.\n\"set cp-abi\" with no arguments will list the available ABIs."),
          &setlist);
  add_cmd("cp-abi", class_obscure, show_cp_abi_cmd, _("Show the ABI used for inspecting C++ objects."), &showlist);
}

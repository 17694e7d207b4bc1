// The weak defaults of the services listed in pending.h.
#include "dorv/shell/pending.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "dorv/arch/registry.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/errors/errors.h"
#include "dorv/symtab/complaints.h"
#include "dorv/frame/frame_unwind.h"
#include "dorv/output/pager.h"
#include "dorv/target/target.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/expr/parse.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/symtab/linespec.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/source.h"
#include "dorv/symtab/symtab.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/value/value.h"

// Fallback definitions let the debugger link and run without the modules that own these services.
// Being weak, a definition here gives way at link time to an ordinary one of the same name, with
// no duplicate-symbol error. The fallbacks do nothing, give a null, zero or false answer, or raise
// an error where no meaningful result exists; a few, such as the pointer conversions and
// is_integral_type, do real work.
#define WEAK __attribute__((weak))

WEAK void free_all_values() {}


WEAK void symbol_file_add_main(char*, int) {}
WEAK void directory_switch(char*, int) {}
WEAK void forget_cached_source_info() {}

// Raising the error leaves the function, so no made-up value reaches the caller.
WEAK value* default_value_from_register(type*, int, frame_info*) { error(_("No registers.")); }
// Pointers are unsigned integers of the type's length in the target's byte order.
WEAK CORE_ADDR unsigned_pointer_to_address(type* type, const unsigned char* buf) {
  int len = TYPE_LENGTH(type);
  bool big = dorvarch_byte_order(current_dorvarch) == 0;
  CORE_ADDR addr = 0;
  for (int i = 0; i < len && i < 8; i++) addr = (addr << 8) | buf[big ? i : len - 1 - i];
  return addr;
}
// The reverse conversion peels off the low byte first and places it at the last index for
// big-endian, the first otherwise. A short type keeps only the low bytes, so 0x12345678 in two
// little-endian bytes becomes 78 56; a type wider than the address is padded with zeros.
WEAK void unsigned_address_to_pointer(type* type, unsigned char* buf, CORE_ADDR addr) {
  int len = TYPE_LENGTH(type);
  bool big = dorvarch_byte_order(current_dorvarch) == 0;
  ULONGEST v = addr;
  for (int i = 0; i < len; i++, v >>= 8) buf[big ? len - 1 - i : i] = static_cast<unsigned char>(v & 0xff);
}
WEAK value* value_of_register(int, frame_info*) { error(_("No registers.")); }
WEAK type* lookup_domain_type(const char*, const block*, int) { return nullptr; }
// Variables can be weak too: the owner's definition replaces this one, and until then readers see
// that no symbol table is being read.
WEAK int currently_reading_symtab = 0;
WEAK type* lookup_transparent_type(const char*) { return nullptr; }
// Without the value module there is no value to inspect or create, so these four raise an error
// instead of returning a placeholder.
WEAK type* value_type(value*) { error(_("Values are not available.")); }
WEAK LONGEST value_as_long(value*) { error(_("Values are not available.")); }
WEAK value* allocate_value(type*) { error(_("Values are not available.")); }
WEAK unsigned char* value_contents_raw(value*) { error(_("Values are not available.")); }

WEAK char** make_symbol_completion_list(char*, char*) { return nullptr; }
WEAK char** make_file_symbol_completion_list(char*, char*, char*) { return nullptr; }
WEAK char** make_source_files_completion_list(char*, char*) { return nullptr; }

WEAK void set_cp_abi_as_auto_default(const char*) {}
// Both block pointers are null by default because globals without an initialiser start zeroed.
WEAK const block* expression_context_block;
WEAK const block* innermost_block;
WEAK void reinit_frame_cache() {}
// Without the readers' complaint book complaints are not shown.
WEAK complaints* symfile_complaints;
WEAK void complaint(complaints*, const char*, ...) {}
WEAK void clear_complaints(complaints*, int, int) {}
// Answers that there is no such debugging information, which fits the empty readers below.
WEAK bool dwarf2_has_info(objfile*) { return false; }
WEAK void dwarf2_build_psymtabs(objfile*, int) {}
WEAK void dwarf2_build_frame_info(objfile*) {}
WEAK void dwarf2_free_objfile(objfile*) {}
WEAK void elfmdebug_build_psymtabs(objfile*, const ecoff_swap_ops*, zel_section*) {}
WEAK void buildsym_new_init() {}
WEAK symbol* solib_global_lookup(objfile*, const char*, const char*, int, symtab**) { return nullptr; }
WEAK long double decimal_to_doublest(const unsigned char*, int) {
  error(_("Decimal floating point is not available in this configuration."));
}
WEAK frame_info* deprecated_safe_get_selected_frame() { return nullptr; }
// The frame fallbacks agree with one another: no frame is selected or found, and any frame's id is
// the null one.
WEAK frame_info* frame_find_by_id(frame_id) { return nullptr; }
WEAK frame_id get_frame_id(frame_info*) { return null_frame_id; }
WEAK void select_frame(frame_info*) {}
// An error is raised because the results go through pointers, which would otherwise be left unset.
WEAK void frame_register(frame_info*, int, int*, enum lval_type*, CORE_ADDR*, int*, unsigned char*) {
  error(_("No registers."));
}
// Reading returns 0 and leaves the buffer untouched, whereas the write below raises an error, so a
// store is not silently lost.
WEAK int get_frame_register_bytes(frame_info*, int, CORE_ADDR, int, unsigned char*) { return 0; }
WEAK void put_frame_register_bytes(frame_info*, int, CORE_ADDR, int, const unsigned char*) {
  error(_("No registers."));
}
WEAK CORE_ADDR get_frame_args_address(frame_info*) { return 0; }
WEAK CORE_ADDR get_frame_locals_address(frame_info*) { return 0; }
WEAK void decimal_from_integral(value*, unsigned char*, int) {
  error(_("Decimal floating point is not available in this configuration."));
}
WEAK void decimal_from_floating(value*, unsigned char*, int) {
  error(_("Decimal floating point is not available in this configuration."));
}
WEAK void decimal_convert(const unsigned char*, int, unsigned char*, int) {
  error(_("Decimal floating point is not available in this configuration."));
}
WEAK int decimal_from_string(unsigned char*, int, const char*) {
  error(_("Decimal floating point is not available in this configuration."));
}
// Typedefs are resolved first, so a typedef of an int counts as integral. Enums, flags, booleans
// and ranges count as well; pointers and floating types do not.
WEAK int is_integral_type(type* t) {
  t = check_typedef(t);
  int code = TYPE_CODE(t);
  return code == TYPE_CODE_INT || code == TYPE_CODE_CHAR || code == TYPE_CODE_ENUM || code == TYPE_CODE_FLAGS ||
         code == TYPE_CODE_BOOL || code == TYPE_CODE_RANGE;
}
// Returns null without writing through the address pointer, so a caller must not rely on that
// output.
WEAK const block* get_selected_block(CORE_ADDR*) { return nullptr; }
WEAK void annotate_frames_invalid() {}

WEAK void do_displays() {}

// Fortran values: logicals, complex pairs, strings, derived types, and arrays in
// column-major order with each column in parentheses; and "info common".
#include <cstring>

#include "dorv/arch/registry.h"
#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/expr/foreign.h"
#include "dorv/fortran/f_lang.h"
#include "dorv/frame/frame.h"
#include "dorv/lang/language.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/print/c_print.h"
#include "dorv/print/printcmd.h"
#include "dorv/print/valprint.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/symtab.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/findvar.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

namespace {

// Prints Fortran values from bytes already held in the debugger, and answers "info common".
// f_val_print switches on the type code, prints scalars directly or through the shared printers,
// and calls itself for the fields of a derived type. Arrays go to f77_print_array, which first
// fills a table of counts and strides, then walks the dimensions recursively with one element
// counter shared by all levels. The command at the end names the selected frame's function and
// searches a list of COMMON blocks by that name.
constexpr int MAX_FORTRAN_DIMS = 7;

// Per dimension (1 is the outermost array type): its element count and byte stride.
struct dimension {
  int count;
  int stride;
};

// Recomputes the length of a string or array from its current bounds and stores it in the type
// itself. The element goes first because its length is a factor of the outer one: for 4-byte
// elements in a 2 by 3 array the inner type becomes 8 bytes, the outer 24. Bounds that need a
// frame raise an error when none is selected.
void f77_get_dynamic_length_of_aggregate(type* t) {
  type* element = TYPE_TARGET_TYPE(t);
  if (TYPE_CODE(element) == TYPE_CODE_ARRAY || TYPE_CODE(element) == TYPE_CODE_STRING)
    f77_get_dynamic_length_of_aggregate(element);
  int lower, upper;
  if (f77_get_dynamic_lowerbound(t, &lower) == BOUND_FETCH_ERROR) error(_("Cannot obtain valid array lower bound"));
  if (f77_get_dynamic_upperbound(t, &upper) == BOUND_FETCH_ERROR) error(_("Cannot obtain valid array upper bound"));
  TYPE_LENGTH(t) = (upper - lower + 1) * TYPE_LENGTH(check_typedef(element));
}

void f77_create_arrayprint_offset_tbl(type* t, ui_file* stream, dimension* table, int ndims) {
  type* dim_type = t;
  for (int d = 0; d < ndims; d++) {
    // An undetermined upper bound only adds this label; the bound is still read below and sets the
    // count.
    if (TYPE_ARRAY_UPPER_BOUND_TYPE(dim_type) == BOUND_CANNOT_BE_DETERMINED)
      fputs_filtered("<assumed size array> ", stream);
    int upper, lower;
    if (f77_get_dynamic_upperbound(dim_type, &upper) == BOUND_FETCH_ERROR)
      error(_("Cannot obtain dynamic upper bound"));
    if (f77_get_dynamic_lowerbound(dim_type, &lower) == BOUND_FETCH_ERROR)
      error(_("Cannot obtain dynamic lower bound"));
    // Bounds such as 1 to 0 give a count of 0, and the printing loops then print nothing for that
    // dimension.
    table[d].count = upper - lower + 1;
    dim_type = check_typedef(TYPE_TARGET_TYPE(dim_type));
  }
  // After the loop dim_type is the element type, so its length is the innermost stride. Each outer
  // stride is the size of one whole inner dimension: for integer a(2,3) with 4-byte integers the
  // counts are 3 and 2, the inner stride 4 and the outer 4 * 2 = 8.
  table[ndims - 1].stride = TYPE_LENGTH(dim_type);
  for (int d = ndims - 2; d >= 0; d--) table[d].stride = table[d + 1].stride * table[d + 1].count;
}

// nss is the dimension being printed, from 1 for the outermost type to ndimensions for the
// innermost. elts points to a count shared by the whole recursion, so print_max limits the
// elements of the entire array and not those of each column.
void f77_print_array_1(int nss, int ndimensions, type* t, const unsigned char* valaddr, CORE_ADDR address,
                       ui_file* stream, int format, int deref_ref, int recurse, int pretty, const dimension* table,
                       unsigned* elts) {
  const dimension& dim = table[nss - 1];
  if (nss != ndimensions) {
    int i = 0;
    for (; i < dim.count && *elts < print_max; i++) {
      fputs_filtered("( ", stream);
      f77_print_array_1(nss + 1, ndimensions, TYPE_TARGET_TYPE(t), valaddr + i * dim.stride,
                        address + i * dim.stride, stream, format, deref_ref, recurse, pretty, table, elts);
      fputs_filtered(") ", stream);
    }
    // Marks columns that were left out altogether. With print_max 4, a(2,3) shows two full columns
    // and then this mark: "( 1, 2) ( 3, 4) ...".
    if (*elts >= print_max && i < dim.count) fputs_filtered("...", stream);
    return;
  }
  for (int i = 0; i < dim.count && *elts < print_max; i++, (*elts)++) {
    val_print(TYPE_TARGET_TYPE(t), valaddr + i * dim.stride, 0, address + i * dim.stride, stream, format,
              deref_ref, recurse, static_cast<val_prettyprint>(pretty));
    if (i != dim.count - 1) fputs_filtered(", ", stream);
    // elts does not yet include the element just printed, hence the comparison with print_max - 1.
    // With print_max 3, a(2,3) stops inside the second column and prints "( 1, 2) ( 3, ...) ...",
    // where the second mark comes from the outer level.
    if (*elts == print_max - 1 && i != dim.count - 1) fputs_filtered("...", stream);
  }
}

void f77_print_array(type* t, const unsigned char* valaddr, CORE_ADDR address, ui_file* stream, int format,
                     int deref_ref, int recurse, int pretty) {
  int ndimensions = calc_f77_array_dims(t);
  // The table below has a fixed size, so the number of dimensions must be checked before it is
  // filled.
  if (ndimensions > MAX_FORTRAN_DIMS || ndimensions < 0)
    error(_("Type node corrupt! F77 arrays cannot have %d subscripts (%d Max)"), ndimensions, MAX_FORTRAN_DIMS);
  dimension table[MAX_FORTRAN_DIMS];
  f77_create_arrayprint_offset_tbl(t, stream, table, ndimensions);
  unsigned elts = 0;
  f77_print_array_1(1, ndimensions, t, valaddr, address, stream, format, deref_ref, recurse, pretty, table, &elts);
}

void print_formatted(const unsigned char* bytes, type* t, int format, ui_file* stream) {
  print_scalar_formatted(bytes, t, format, 0, stream);
}

}  // namespace

// The value starts embedded_offset bytes into valaddr. The result is what val_print_string
// returned for a pointer to one-byte integers, and 0 for everything else. format is a print
// letter, or 0 for the type's natural form.
int f_val_print(type* t, const unsigned char* valaddr, int embedded_offset, CORE_ADDR address, ui_file* stream,
                int format, int deref_ref, int recurse, int pretty) {
  CHECK_TYPEDEF(t);
  const unsigned char* bytes = valaddr + embedded_offset;
  const builtin_f_type_set* ft = builtin_f_type(current_dorvarch);
  int printed = 0;
  switch (TYPE_CODE(t)) {
    case TYPE_CODE_STRING:
      // The length has to be brought up to date before TYPE_LENGTH is read for the string.
      f77_get_dynamic_length_of_aggregate(t);
      LA_PRINT_STRING(stream, bytes, TYPE_LENGTH(t), 1, 0);
      break;
    case TYPE_CODE_ARRAY:
      fputs_filtered("(", stream);
      f77_print_array(t, bytes, address, stream, format, deref_ref, recurse, pretty);
      fputs_filtered(")", stream);
      break;
    case TYPE_CODE_PTR: {
      // Format 's' is let through to the string code below; any other letter prints the pointer
      // itself as a scalar.
      if (format && format != 's') {
        print_formatted(bytes, t, format, stream);
        break;
      }
      CORE_ADDR addr = unpack_pointer(t, bytes);
      type* target = check_typedef(TYPE_TARGET_TYPE(t));
      if (TYPE_CODE(target) == TYPE_CODE_FUNC) {
        print_address_demangle(addr, stream, demangle);
        break;
      }
      if (addressprint && format != 's') fputs_filtered(paddress(addr), stream);
      // A one-byte integer target is read as a string of unknown length, hence the -1. A null
      // pointer prints no string.
      if (TYPE_LENGTH(target) == 1 && TYPE_CODE(target) == TYPE_CODE_INT && (format == 0 || format == 's') &&
          addr != 0)
        printed = val_print_string(addr, -1, 1, stream);
      break;
    }
    case TYPE_CODE_REF:
      val_print_reference(t, bytes, stream, format, deref_ref, recurse, static_cast<val_prettyprint>(pretty));
      break;
    case TYPE_CODE_FUNC:
      if (format) {
        print_formatted(bytes, t, format, stream);
        break;
      }
      // A function is identified by its address in the target, not by the bytes read.
      val_print_function(t, address, stream);
      break;
    case TYPE_CODE_INT: {
      // Without an explicit format, integers and logicals fall back on the output_format setting;
      // flags and floating values below do not.
      int f = format ? format : output_format;
      if (f) {
        print_formatted(bytes, t, f, stream);
        break;
      }
      val_print_type_code_int(t, bytes, stream);
      // A one-byte integer may be a character, so it is shown both ways, such as 97 'a'.
      if (TYPE_LENGTH(t) == 1) {
        fputs_filtered(" ", stream);
        LA_PRINT_CHAR(static_cast<unsigned char>(unpack_long(t, bytes)), stream);
      }
      break;
    }
    case TYPE_CODE_FLAGS:
      if (format)
        print_formatted(bytes, t, format, stream);
      else
        val_print_type_code_flags(t, bytes, stream);
      break;
    case TYPE_CODE_FLT:
      if (format)
        print_formatted(bytes, t, format, stream);
      else
        print_floating(bytes, t, stream);
      break;
    case TYPE_CODE_VOID: fputs_filtered("VOID", stream); break;
    case TYPE_CODE_ERROR: fputs_filtered(_("<error type>"), stream); break;
    case TYPE_CODE_RANGE: fputs_filtered(_("<range type>"), stream); break;
    case TYPE_CODE_UNDEF: fputs_filtered(_("<incomplete type>"), stream); break;
    case TYPE_CODE_BOOL: {
      int f = format ? format : output_format;
      if (f) {
        print_formatted(bytes, t, f, stream);
        break;
      }
      type* logical;
      // The value is unpacked as the builtin logical of the same size; a length with no such type
      // is an error.
      switch (TYPE_LENGTH(t)) {
        case 1: logical = ft->builtin_logical_s1; break;
        case 2: logical = ft->builtin_logical_s2; break;
        case 4: logical = ft->builtin_logical; break;
        default: error(_("Logicals of length %d bytes not supported"), TYPE_LENGTH(t));
      }
      LONGEST val = unpack_long(logical, bytes);
      // Only 0 and 1 have logical names. Any other value prints as a number, so a byte of 2 shows
      // "2".
      if (val == 0)
        fputs_filtered(".FALSE.", stream);
      else if (val == 1)
        fputs_filtered(".TRUE.", stream);
      else
        print_longest(stream, 'd', 0, val);
      break;
    }
    case TYPE_CODE_COMPLEX: {
      type* part;
      // The length of the whole pair selects the type of one part; the second part follows
      // directly after the first. An unsupported length raises the error before the opening
      // parenthesis is written.
      switch (TYPE_LENGTH(t)) {
        case 8: part = ft->builtin_real; break;
        case 16: part = ft->builtin_real_s8; break;
        case 32: part = ft->builtin_real_s16; break;
        default: error(_("Cannot print out complex*%d variables"), TYPE_LENGTH(t));
      }
      fputs_filtered("(", stream);
      print_floating(bytes, part, stream);
      fputs_filtered(",", stream);
      print_floating(bytes + TYPE_LENGTH(part), part, stream);
      fputs_filtered(")", stream);
      break;
    }
    case TYPE_CODE_STRUCT:
      fputs_filtered("{ ", stream);
      for (int i = 0; i < TYPE_NFIELDS(t); i++) {
        // The original buffer is passed on with a growing offset, so nested derived types add up:
        // a field at bit 64 lies 8 bytes past its parent's offset.
        f_val_print(TYPE_FIELD_TYPE(t, i), valaddr, embedded_offset + TYPE_FIELD_BITPOS(t, i) / TARGET_CHAR_BIT,
                    address, stream, format, deref_ref, recurse, pretty);
        if (i != TYPE_NFIELDS(t) - 1) fputs_filtered(", ", stream);
      }
      fputs_filtered("}", stream);
      break;
    default: error(_("Invalid F77 type code %d in symbol table."), TYPE_CODE(t));
  }
  dorv_flush(stream);
  return printed;
}

namespace {

// A Fortran COMMON block of a function. Nothing in the symbol readers fills the list, so
// "info common" finds no block.
struct common_entry {
  char* name;
  char* owning_function;
  common_entry* next;
};

common_entry* head_common_list = nullptr;

// A block matches only if both its name and its owning function do, since different functions may
// each have a block of the same name.
common_entry* find_common_for_function(const char* name, const char* function_name) {
  for (common_entry* e = head_common_list; e != nullptr; e = e->next)
    if (strcmp(e->name, name) == 0 && strcmp(e->owning_function, function_name) == 0) return e;
  return nullptr;
}

void list_all_visible_commons(const char* function_name) {
  printf_filtered(_("All COMMON blocks visible at this level:\n\n"));
  for (common_entry* e = head_common_list; e != nullptr; e = e->next)
    if (strcmp(e->owning_function, function_name) == 0) printf_filtered("%s\n", e->name);
}

// With no argument it lists the blocks of the selected frame's function; with a name it looks for
// that block in the same function.
void info_common_command(char* comname, int) {
  frame_info* frame = deprecated_safe_get_selected_frame();
  if (frame == nullptr) error(_("No frame selected"));
  CORE_ADDR pc = get_frame_pc(frame);
  const char* funname = nullptr;
  symbol* func = find_pc_function(pc);
  minimal_symbol* msymbol = lookup_minimal_symbol_by_pc(pc);
  if (func != nullptr) {
    funname = SYMBOL_PRINT_NAME(func);
    // A linker symbol that starts after the function's block is closer to the pc and wins. If the
    // block starts at 0x1000, the linker symbol at 0x1200 and the pc is 0x1210, the pc is in code
    // that the full symbols do not describe.
    if (msymbol != nullptr && SYMBOL_VALUE_ADDRESS(msymbol) > func->ginfo.value.block->startaddr)
      funname = SYMBOL_PRINT_NAME(msymbol);
  } else if (msymbol != nullptr) {
    funname = SYMBOL_PRINT_NAME(msymbol);
  } else {
    error(_("No function found for frame."));
  }
  if (comname == nullptr) {
    list_all_visible_commons(funname);
    return;
  }
  if (find_common_for_function(comname, funname) == nullptr)
    printf_filtered(_("Cannot locate the common block %s in function '%s'\n"), comname, funname);
}

}  // namespace

void _initialize_f_valprint() {
  add_info("common", info_common_command, _("Print out the values contained in a Fortran COMMON block."));
  // xdb_commands is read once, at registration, so the "lc" alias exists only if the setting is
  // already on by then.
  if (xdb_commands)
    add_com("lc", class_info, info_common_command, _("Print out the values contained in a Fortran COMMON block."));
}

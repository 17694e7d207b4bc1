// Enumerations, arrays, ranges, argument lists and the Sun builtin and floating forms of
// stabs type descriptions.
#include "dorv/stabs/type_forms.h"

#include <cstring>
#include <vector>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/stabs/stabs_internal.h"
#include "dorv/symtab/buildsym.h"
#include "dorv/symtab/complaints.h"
#include "dorv/symtab/dictionary.h"
#include "dorv/symtab/symtab.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/text/utils.h"

namespace ixo::stabs {

namespace {

// Fallback base for a range whose base type number has no definition. read_range_type makes it on
// first need with no owning objfile, so one instance serves later calls.
type* range_index_type;

type* new_int(int bytes, bool is_unsigned, objfile* objfile) {
  return init_type(TYPE_CODE_INT, bytes, is_unsigned ? TYPE_FLAG_UNSIGNED : 0, nullptr, objfile);
}

enum language subfile_language() {
  return current_subfile != nullptr ? current_subfile->language : language_c;
}

}  // namespace

// Works in two passes. The first files one LOC_CONST symbol for each name:value pair in
// file_symbols; the second, once the count is known, walks those symbols back to set their type
// and fill the fields of T. The list head and its fill count are saved at entry to mark where the
// old symbols end.
type* read_enum_type(const char** pp, type* t, objfile* objfile) {
  pending* osyms = file_symbols;
  int o_nsyms = osyms != nullptr ? osyms->nsyms : 0;
  if (**pp == '-') {
    const char* colon = find_in_string(*pp, ':');
    if (colon == nullptr) return error_type(pp, objfile);
    *pp = colon + 1;
  }
  int nsyms = 0;
  bool unsigned_enum = true;
  while (**pp != '\0' && **pp != ';' && **pp != ',') {
    follow(pp, objfile);
    // The end test is repeated because follow is handed pp and may have moved it, for example onto
    // a terminator.
    if (**pp == '\0' || **pp == ';' || **pp == ',') break;
    const char* colon = find_in_string(*pp, ':');
    if (colon == nullptr) return error_type(pp, objfile);
    char* name = obsavestring(*pp, static_cast<int>(colon - *pp), &objfile->objfile_obstack);
    *pp = colon + 1;
    int nbits;
    long n = read_huge_number(pp, ',', &nbits, 0);
    // Only values that fit 32 bits come back with zero bits, which is why the later narrowing of
    // ivalue to an int bit position loses nothing.
    if (nbits != 0) return error_type(pp, objfile);
    auto* sym = static_cast<symbol*>(obstack_alloc(&objfile->objfile_obstack, sizeof(symbol)));
    memset(sym, 0, sizeof *sym);
    sym->ginfo.name = name;
    sym->ginfo.language = static_cast<unsigned char>(subfile_language());
    SYMBOL_SET_CLASS(sym, LOC_CONST);
    SYMBOL_SET_DOMAIN(sym, VAR_DOMAIN);
    sym->ginfo.value.ivalue = n;
    if (n < 0) unsigned_enum = false;
    add_symbol_to_list(sym, &file_symbols);
    nsyms++;
  }
  if (**pp == ';') (*pp)++;

  TYPE_LENGTH(t) = target_int_bytes();
  TYPE_CODE(t) = TYPE_CODE_ENUM;
  // T may have been made earlier by a cross reference, which sets the stub flag; now that the body
  // is read the flag must go.
  TYPE_FLAGS(t) &= ~TYPE_FLAG_STUB;
  if (unsigned_enum) TYPE_FLAGS(t) |= TYPE_FLAG_UNSIGNED;
  TYPE_NFIELDS(t) = static_cast<short>(nsyms);
  TYPE_FIELDS(t) = static_cast<field*>(type_owner_zalloc(TYPE_OBJFILE(t), (nsyms > 0 ? nsyms : 1) * sizeof(field)));
  // The enumerators were filed newest first, after the symbols already there.
  int n = nsyms - 1;
  // Both the blocks and their entries are walked backwards while n counts down, so the fields end
  // up in source order. In the saved block the walk stops above the old entries: with 3 old
  // symbols and 2 enumerators added to the same block, j takes 4 and 3 while n takes 1 and 0.
  for (pending* syms = file_symbols; syms != nullptr && n >= 0; syms = syms->next) {
    int last = syms == osyms ? o_nsyms : 0;
    for (int j = syms->nsyms - 1; j >= last && n >= 0; j--, n--) {
      symbol* xsym = syms->symbol[j];
      xsym->type = t;
      TYPE_FIELD_NAME(t, n) = xsym->ginfo.name;
      TYPE_FIELD_BITPOS(t, n) = static_cast<int>(xsym->ginfo.value.ivalue);
      TYPE_FIELD_BITSIZE(t, n) = 0;
    }
    if (syms == osyms) break;
  }
  return t;
}

namespace {

// Whether FROM is T or reaches it through typedef targets and array elements: an array
// made of itself has no size, and resolving its length would never end.
bool leads_to(type* from, const type* t) {
  for (int steps = 0; from != nullptr && steps < 100; steps++) {
    if (from == t) return true;
    if (TYPE_CODE(from) != TYPE_CODE_TYPEDEF && TYPE_CODE(from) != TYPE_CODE_ARRAY) return false;
    from = TYPE_TARGET_TYPE(from);
  }
  // A chain still going after 100 steps counts as reaching T, so a loop that does not pass through
  // T is refused as well.
  return from != nullptr;
}

}  // namespace

// Reads index type, lower bound, upper bound and element type, then turns T itself into the array.
// For "1;0;9;2" that is type 1 as index, bounds 0 to 9 and elements of type 2.
type* read_array_type(const char** pp, type* t, objfile* objfile) {
  type* index_type = read_type(pp, objfile);
  if (**pp != ';') return error_type(pp, objfile);
  (*pp)++;
  bool adjustable = false;
  int nbits;
  // A bound that starts with neither a digit nor '-' has one leading character skipped. Its number
  // is still read to keep the position right, but both bounds are later replaced by 0 and -1, an
  // empty range.
  if (!((**pp >= '0' && **pp <= '9') || **pp == '-')) {
    skip1(pp);
    adjustable = true;
  }
  long lower = read_huge_number(pp, ';', &nbits, 0);
  if (nbits != 0 || **pp == '\0') return error_type(pp, objfile);
  if (!((**pp >= '0' && **pp <= '9') || **pp == '-')) {
    skip1(pp);
    adjustable = true;
  }
  long upper = read_huge_number(pp, ';', &nbits, 0);
  if (nbits != 0 || **pp == '\0') return error_type(pp, objfile);
  type* element_type = read_type(pp, objfile);
  if (element_type == builtin_type_error) return element_type;
  if (leads_to(element_type, t) || leads_to(index_type, t)) return error_type(pp, objfile);
  if (adjustable) {
    lower = 0;
    upper = -1;
  }
  type* range_type = create_range_type(nullptr, index_type, static_cast<int>(lower), static_cast<int>(upper));
  return create_array_type(t, element_type, range_type);
}

// Decides from the two bounds whether the text means a void, floating, complex or integer type or
// a true subrange. The tests run from special to general, so their order matters. TYPENUMS is the
// number being defined and TYPE_SIZE the width in bits from a size attribute, or -1.
type* read_range_type(const char** pp, const int typenums[2], int type_size, objfile* objfile) {
  const char* orig = *pp;
  int rangenums[2];
  if (read_type_number(pp, rangenums) != 0) return error_type(pp, objfile);
  bool self_subrange = rangenums[0] == typenums[0] && rangenums[1] == typenums[1];
  type* index_type = nullptr;
  // The base type is defined inline, so the text is rewound and read again as a full type. With
  // index_type set, the special meanings of the bounds are passed over and a plain range results.
  if (**pp == '=') {
    *pp = orig;
    index_type = read_type(pp, objfile);
  }
  if (**pp == ';') (*pp)++;
  int n2bits, n3bits;
  int64_t n2 = read_huge_number(pp, ';', &n2bits, type_size);
  int64_t n3 = read_huge_number(pp, ';', &n3bits, type_size);
  if (n2bits == -1 || n3bits == -1) return error_type(pp, objfile);
  // Lengths taken from the bounds: beyond this the description is not believed.
  constexpr int64_t MAX_LENGTH = 1 << 16;
  auto sized_int = [&](int64_t bytes, bool is_unsigned) -> type* {
    if (bytes < 1 || bytes > MAX_LENGTH) return error_type(pp, objfile);
    return new_int(static_cast<int>(bytes), is_unsigned, objfile);
  };

  if (index_type == nullptr) {
    if (n2bits != 0 || n3bits != 0) {
      int nbits = 0;
      bool is_unsigned = false;
      // With a known width, the type is signed only if the lower bound fills it and is wider than
      // the upper. For 64 bits, a lower bound of octal 2^63 gives 64 and an upper of 2^63-1 gives
      // 63, hence signed.
      if (type_size > 0 && n2bits <= type_size && n3bits <= type_size) {
        nbits = type_size;
        is_unsigned = !(n2bits == type_size && n2bits > n3bits);
      } else if (n2 == 0 && n2bits == 0 && n3bits != 0) {
        nbits = n3bits;
        is_unsigned = true;
      } else if ((n3bits != 0 && n2bits == n3bits + 1) || (n2bits == 32 && n3bits == 0 && n3 == 0x7fffffff)) {
        // Signed with no width given: the lower bound needs one bit more than the upper. At 32
        // bits the upper bound 0x7fffffff still fits and reports zero bits, so that pair has its
        // own test.
        nbits = n2bits;
      } else {
        return error_type(pp, objfile);
      }
      return sized_int(nbits / TARGET_CHAR_BIT, is_unsigned);
    }
    if (self_subrange && n2 == 0 && n3 == 0) return init_type(TYPE_CODE_VOID, 1, 0, nullptr, objfile);
    // Here the lower bound is a byte count: 8 and 0 give an 8-byte float, or, when the range names
    // itself as base, a 16-byte complex with an 8-byte float as target.
    if (n3 == 0 && n2 > 0) {
      if (n2 > MAX_LENGTH) return error_type(pp, objfile);
      type* float_type = init_type(TYPE_CODE_FLT, static_cast<int>(n2), 0, nullptr, objfile);
      if (self_subrange) {
        type* complex_type = init_type(TYPE_CODE_COMPLEX, static_cast<int>(2 * n2), 0, nullptr, objfile);
        TYPE_TARGET_TYPE(complex_type) = float_type;
        return complex_type;
      }
      return float_type;
    }
    if (n2 == 0 && n3 == -1) return new_int(target_int_bytes(), true, objfile);
    if (self_subrange && n2 == 0 && n3 == 127) return init_type(TYPE_CODE_INT, 1, TYPE_FLAG_NOSIGN, nullptr, objfile);
    if (n2 == 0) {
      // A negative upper bound is a byte count: 0 and -8 give an unsigned 8-byte integer. The
      // bounds 0 and -1 were taken earlier as unsigned int.
      if (n3 < 0) return sized_int(-n3, true);
      for (int k = 1; k <= 4; k *= 2)
        if (static_cast<int64_t>(n3) == (int64_t{1} << (8 * k)) - 1) return new_int(k, true, objfile);
    } else if (n3 == 0 && n2 < 0 &&
               (self_subrange || n2 == -(dorvarch_long_long_bit(current_dorvarch) / TARGET_CHAR_BIT))) {
      return sized_int(-n2, false);
    } else if (n2 == -n3 - 1) {
      if (n3 == 127) return new_int(1, false, objfile);
      if (n3 == 32767) return new_int(2, false, objfile);
      if (n3 == 2147483647) return new_int(4, false, objfile);
    }
    // No special form matched, so this is a real subrange. One based on itself has no usable base
    // yet and takes the built-in int.
    if (self_subrange) {
      index_type = builtin_type(current_dorvarch)->builtin_int;
    } else {
      type** slot = dbx_lookup_type(rangenums);
      index_type = slot != nullptr ? *slot : nullptr;
      if (index_type == nullptr) {
        complaint(symfile_complaints, _("base type %d of range type is not defined"), rangenums[1]);
        if (range_index_type == nullptr)
          range_index_type = init_type(TYPE_CODE_INT, target_int_bytes(), 0, "range type index type", nullptr);
        index_type = range_index_type;
      }
    }
  }
  return create_range_type(nullptr, index_type, static_cast<int>(n2), static_cast<int>(n3));
}

// The sign letter, an optional 'c' or 'b', two numbers that are checked but not kept, then the
// width in bits. "s4;0;32;" gives a signed 4-byte integer, and a width of 0 gives void.
type* read_sun_builtin_type(const char** pp, objfile* objfile) {
  bool is_unsigned;
  switch (**pp) {
    case 's': is_unsigned = false; break;
    case 'u': is_unsigned = true; break;
    default: return error_type(pp, objfile);
  }
  (*pp)++;
  bool boolean = false;
  if (**pp == 'c')
    (*pp)++;
  else if (**pp == 'b') {
    boolean = true;
    (*pp)++;
  }
  int nbits;
  read_huge_number(pp, ';', &nbits, 0);
  if (nbits != 0) return error_type(pp, objfile);
  read_huge_number(pp, ';', &nbits, 0);
  if (nbits != 0) return error_type(pp, objfile);
  long type_bits = read_huge_number(pp, 0, &nbits, 0);
  if (nbits != 0 || type_bits < 0) return error_type(pp, objfile);
  if (**pp == ';') (*pp)++;
  if (type_bits == 0) return init_type(TYPE_CODE_VOID, 1, 0, nullptr, objfile);
  return init_type(boolean ? TYPE_CODE_BOOL : TYPE_CODE_INT, static_cast<int>(type_bits / TARGET_CHAR_BIT),
                   is_unsigned ? TYPE_FLAG_UNSIGNED : 0, nullptr, objfile);
}

type* read_sun_floating_type(const char** pp, objfile* objfile) {
  int nbits;
  long details = read_huge_number(pp, ';', &nbits, 0);
  if (nbits != 0) return error_type(pp, objfile);
  long nbytes = read_huge_number(pp, ';', &nbits, 0);
  if (nbits != 0 || nbytes < 0) return error_type(pp, objfile);
  // The byte count covers both halves of a complex type, so a count of 8 gets a 4-byte float as
  // target.
  if (details == 3 || details == 4 || details == 5) {
    type* t = init_type(TYPE_CODE_COMPLEX, static_cast<int>(nbytes), 0, nullptr, objfile);
    TYPE_TARGET_TYPE(t) = init_type(TYPE_CODE_FLT, static_cast<int>(nbytes / 2), 0, nullptr, objfile);
    return t;
  }
  return init_type(TYPE_CODE_FLT, static_cast<int>(nbytes), 0, nullptr, objfile);
}

field* read_args(const char** pp, int end, objfile* objfile, int* nargsp, int* varargsp) {
  constexpr int MAX_ARGS = 1024;
  std::vector<type*> types;
  int n = 0;
  while (**pp != end) {
    if (**pp != ',') return nullptr;
    (*pp)++;
    follow(pp, objfile);
    if (n == MAX_ARGS) return nullptr;
    const char* before = *pp;
    types.push_back(read_type(pp, objfile));
    n++;
    // A pass that consumed no text could repeat without end, so the list is given up as malformed.
    if (*pp == before) return nullptr;
  }
  (*pp)++;
  if (n == 0) return nullptr;
  // A closing void marks a fixed list and is dropped: three types ending in void give two
  // arguments and varargs 0. Without it all three stay and varargs is 1.
  if (TYPE_CODE(types[n - 1]) == TYPE_CODE_VOID) {
    n--;
    *varargsp = 0;
  } else {
    *varargsp = 1;
  }
  // At least one field is allocated, so a list holding just void returns a non-null pointer;
  // callers take null to mean a malformed list.
  auto* fields = static_cast<field*>(xzalloc((n > 0 ? n : 1) * sizeof(field)));
  for (int i = 0; i < n; i++) fields[i].type = types[i];
  *nargsp = n;
  return fields;
}

}  // namespace ixo::stabs

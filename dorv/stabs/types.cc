// The stabs type parser: type numbers and their tables, numbers of any width, and every
// type description but structures (structures.cc) and ranges, enumerations and the Sun
// forms (type_forms.cc).
#include <climits>
#include <cstring>
#include <vector>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/stabs/stabs_internal.h"
#include "dorv/stabs/type_forms.h"
#include "dorv/symtab/buildsym.h"
#include "dorv/symtab/complaints.h"
#include "dorv/symtab/dictionary.h"
#include "dorv/symtab/symtab.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/text/utils.h"

namespace ixo::stabs {

// Slots for type numbers of file 0, indexed by type number. dbx_lookup_type grows the vector with
// xrealloc, which may move it, so a slot address must be used before the next lookup.
struct type** type_vector;
int type_vector_length;

namespace {

constexpr int NUM_PREDEFINED_TYPES = 34;
// Cache indexed by the negated type number: type -1 is at 1, and entry 0 stays unused.
// rs6000_builtin_type fills it on first use.
struct type* negative_types[NUM_PREDEFINED_TYPES + 1];
// Scratch slots: storing into them changes no table.
struct type* temp_type;
// Nesting of descriptions inside one another (pointers to pointers ...), bounded.
int read_type_depth;
constexpr int MAX_TYPE_DEPTH = 400;

// Grows a vector of type slots until INDEX fits (new slots null).
void grow_vector(struct type*** vector, int* length, int index, int first) {
  if (index < *length) return;
  int old = *length;
  // An empty vector starts at FIRST slots and is then doubled as needed: with FIRST 160, index 5
  // gives 160 slots and index 200 gives 320.
  int n = old == 0 ? first : old;
  while (n <= index) n *= 2;
  *vector = static_cast<struct type**>(xrealloc(*vector, n * sizeof(struct type*)));
  // xrealloc leaves the added part uninitialized, while a null slot is what tells dbx_alloc_type
  // that the number has no type yet.
  memset(*vector + old, 0, (n - old) * sizeof(struct type*));
  *length = n;
}

// Negative indexes pass this test because the predefined types use them; dbx_lookup_type sorts
// them out afterwards. The upper limit keeps a damaged number from making the slot vectors grow
// without bound.
bool type_number_in_range(const int typenums[2]) {
  int filenum = typenums[0], index = typenums[1];
  if (filenum < 0 || filenum >= n_this_object_header_files || index >= MAX_TYPE_INDEX || index < -10000) {
    complaint(symfile_complaints, _("Invalid symbol data: type number (%d,%d) out of range at symtab pos %d."),
              filenum, index, symnum);
    return false;
  }
  return true;
}

}  // namespace

char* save_text(const char* text, size_t len) { return savestring(text, len); }

// The owner is saved before and put back after the replacement, so NTYPE stays with its own
// objfile even when T belongs to another one or to none.
void replace_type_keeping_owner(type* ntype, type* t) {
  objfile* owner = TYPE_OBJFILE(ntype);
  replace_type(ntype, t);
  TYPE_OBJFILE(ntype) = owner;
}
int target_int_bytes() { return dorvarch_int_bit(current_dorvarch) / TARGET_CHAR_BIT; }

// Reads a decimal or octal number and returns it only if it fits 32 bits, with *BITS set to 0.
// Otherwise the result is 0 and *BITS tells why: the width in bits for a large octal number, or -1
// for a bad terminator, a decimal overflow or an octal number wider than TWOS_COMPLEMENT_BITS.
// Callers must therefore test *BITS before using the value.
long read_huge_number(const char** pp, int end, int* bits, int twos_complement_bits) {
  const char* p = *pp;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    p++;
  }
  int radix = 10;
  // A leading zero selects octal. All leading zeros are passed over so that the first digit left
  // sets the width; a lone "0" leaves no digits and gives 0.
  if (*p == '0') {
    radix = 8;
    while (*p == '0') p++;
  }
  const char* digits = p;
  int ndigits = 0;
  while (*p >= '0' && *p < '0' + radix && (radix == 8 || *p <= '9')) {
    p++;
    ndigits++;
  }
  // The digits end at the end character (consumed) or at the end of the string.
  if (end != 0) {
    // The end of the string is accepted in place of END but not consumed, so a caller that needs
    // more text has to check for it.
    if (*p != end && *p != '\0') {
      *pp = p;
      if (bits != nullptr) *bits = -1;
      return 0;
    }
    *pp = *p != '\0' ? p + 1 : p;
  } else {
    *pp = p;
  }
  if (radix == 8) {
    int nbits = 0;
    if (ndigits > 0) {
      int top = digits[0] - '0';
      // The top digit adds 1, 2 or 3 bits and each further digit 3. Octal 377 has top digit 3 and
      // two more, which makes 2 + 6 = 8 bits.
      nbits = (top >= 4 ? 3 : top >= 2 ? 2 : 1) + 3 * (ndigits - 1);
    }
    int w = twos_complement_bits;
    if (w > 0 && nbits > w) {
      if (bits != nullptr) *bits = -1;
      return 0;
    }
    bool twos_negative = false;
    // An octal number that fills the given width and has its sign bit set stands for a negative
    // value. For width 16, 0177777 has six digits and the sign is bit 0 of the top digit, giving
    // 65535 - 65536 = -1. For width 32 the sign is bit 1 of the eleventh digit.
    if (!negative && w > 0 && ndigits > 0 && (ndigits > w / 3 || (ndigits == w / 3 && w % 3 == 0))) {
      int top = digits[0] - '0';
      int bit = ((w % 3) + 2) % 3;
      twos_negative = ndigits == (w + 2) / 3 && ((top >> bit) & 1) != 0;
    }
    if (nbits <= 63) {
      uint64_t acc = 0;
      for (int i = 0; i < ndigits; i++) acc = acc * 8 + (digits[i] - '0');
      int64_t value = static_cast<int64_t>(acc);
      // acc - 2^w lies in [-2^w, 0), which fits even for w = 63; the unsigned form keeps
      // the subtraction itself from overflowing.
      if (twos_negative) value = w >= 64 ? static_cast<int64_t>(acc) : static_cast<int64_t>(acc - (uint64_t{1} << w));
      if (negative) value = -value;
      if (value >= INT32_MIN && value <= INT32_MAX) {
        if (bits != nullptr) *bits = 0;
        return static_cast<long>(value);
      }
    } else if (nbits == 64 && twos_negative && w == 64) {
      // -2^63 and below do not fit 32 bits either; the width says what the caller needs.
    }
    // The value does not fit 32 bits, so the caller gets its width, with one more bit for a
    // written minus sign. read_range_type picks integer sizes from this.
    if (bits != nullptr) *bits = nbits + (negative ? 1 : 0);
    return 0;
  }
  int64_t acc = 0;
  bool overflow = false;
  for (int i = 0; i < ndigits && !overflow; i++) {
    acc = acc * 10 + (digits[i] - '0');
    // The loop stops at the first excess, so acc itself cannot overflow however many digits
    // follow. The extra 1 admits -2147483648, while 2147483648 is refused.
    if (acc > int64_t{INT32_MAX} + (negative ? 1 : 0)) overflow = true;
  }
  if (overflow) {
    if (bits != nullptr) *bits = -1;
    return 0;
  }
  if (bits != nullptr) *bits = 0;
  return static_cast<long>(negative ? -acc : acc);
}

// Reads either "(file,index)" or a bare index, which belongs to file 0. It returns 0 on success
// and -1 on failure, when typenums may already be partly written.
int read_type_number(const char** pp, int typenums[2]) {
  int nbits;
  if (**pp == '(') {
    (*pp)++;
    typenums[0] = static_cast<int>(read_huge_number(pp, ',', &nbits, 0));
    if (nbits != 0) return -1;
    typenums[1] = static_cast<int>(read_huge_number(pp, ')', &nbits, 0));
    if (nbits != 0) return -1;
  } else {
    typenums[0] = 0;
    typenums[1] = static_cast<int>(read_huge_number(pp, 0, &nbits, 0));
    if (nbits != 0) return -1;
  }
  return 0;
}

}  // namespace ixo::stabs

using namespace ixo::stabs;

// Returns the address of the slot for a type number, so callers can both read and fill it. Null
// comes back only for file number -1, the mark of an unnumbered type. Numbers that cannot be used
// get the scratch slot, which the next such lookup overwrites.
struct type** dbx_lookup_type(const int typenums[2]) {
  int filenum = typenums[0], index = typenums[1];
  if (filenum == -1) return nullptr;
  if (!type_number_in_range(typenums)) {
    temp_type = nullptr;
    return &temp_type;
  }
  if (filenum == 0) {
    if (index < 0) {
      // Predefined types are handed out through the scratch slot, so a store by the caller does
      // not change the cached type.
      temp_type = rs6000_builtin_type(index);
      return &temp_type;
    }
    grow_vector(&type_vector, &type_vector_length, index, 160);
    return &type_vector[index];
  }
  // A file number is local to the current object; this table maps it to the index of the header
  // file in the objfile, where the slot vector is kept.
  int real_filenum = this_object_header_files[filenum];
  stabs_file_info* info = stabs_objfile != nullptr ? stabs_file_info_of(stabs_objfile) : nullptr;
  if (info == nullptr || real_filenum < 0 || real_filenum >= info->n_header_files) {
    warning(_("DORV internal error: bad real_filenum"));
    temp_type = nullptr;
    return &temp_type;
  }
  stabs_header_file* f = &info->header_files[real_filenum];
  if (index < 0) {
    temp_type = nullptr;
    return &temp_type;
  }
  grow_vector(&f->vector, &f->length, index, 10);
  return &f->vector[index];
}

namespace ixo::stabs {

// Returns the type already in the slot, or puts a new blank one there. A forward reference and a
// later definition that both come through here thus share one object, and pointers taken early
// stay valid.
type* dbx_alloc_type(const int typenums[2], objfile* objfile) {
  if (typenums[0] == -1) return alloc_type(objfile);
  type** slot = dbx_lookup_type(typenums);
  if (*slot == nullptr) *slot = alloc_type(objfile);
  return *slot;
}

// Moves *PP to the end of the description, continuation entries included, and returns the shared
// error type. Since no text is left, the parsers further out come to a stop as well.
type* error_type(const char** pp, objfile* objfile) {
  complaint(symfile_complaints, _("couldn't parse type; debugger out of date?"));
  for (;;) {
    size_t len = strlen(*pp);
    char last = len > 0 ? (*pp)[len - 1] : '\0';
    *pp += len;
    // A string that ends in a backslash or '?' goes on in the next entry.
    if (last != '\\' && last != '?') break;
    *pp = next_symbol_text_func(objfile);
    if (**pp == '\0') break;
  }
  return builtin_type_error;
}

// Makes the type for a number from -1 down to -34 on first use and caches it. These types have no
// owning objfile, and read_type_1 relies on that to tell shared types from ones it may change.
type* rs6000_builtin_type(int typenum) {
  if (typenum >= 0 || typenum < -NUM_PREDEFINED_TYPES) {
    complaint(symfile_complaints, _("Unknown builtin type %d"), typenum);
    return builtin_type_error;
  }
  if (negative_types[-typenum] != nullptr) return negative_types[-typenum];
  struct row {
    type_code code;
    int length;
    int flags;
    const char* name;
  };
  // The position in the table is the negated type number, so rows must keep their order; the empty
  // first row makes -1 land on "int" and -34 on "integer*8".
  static const row rows[NUM_PREDEFINED_TYPES + 1] = {
      {},
      {TYPE_CODE_INT, 4, 0, "int"},
      {TYPE_CODE_INT, 1, 0, "char"},
      {TYPE_CODE_INT, 2, 0, "short"},
      {TYPE_CODE_INT, 4, 0, "long"},
      {TYPE_CODE_INT, 1, TYPE_FLAG_UNSIGNED, "unsigned char"},
      {TYPE_CODE_INT, 1, 0, "signed char"},
      {TYPE_CODE_INT, 2, TYPE_FLAG_UNSIGNED, "unsigned short"},
      {TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED, "unsigned int"},
      {TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED, "unsigned"},
      {TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED, "unsigned long"},
      {TYPE_CODE_VOID, 1, 0, "void"},
      {TYPE_CODE_FLT, 4, 0, "float"},
      {TYPE_CODE_FLT, 8, 0, "double"},
      {TYPE_CODE_FLT, 8, 0, "long double"},
      {TYPE_CODE_INT, 4, 0, "integer"},
      {TYPE_CODE_BOOL, 4, TYPE_FLAG_UNSIGNED, "boolean"},
      {TYPE_CODE_FLT, 4, 0, "short real"},
      {TYPE_CODE_FLT, 8, 0, "real"},
      {TYPE_CODE_ERROR, 0, 0, "stringptr"},
      {TYPE_CODE_CHAR, 1, TYPE_FLAG_UNSIGNED, "character"},
      {TYPE_CODE_BOOL, 1, TYPE_FLAG_UNSIGNED, "logical*1"},
      {TYPE_CODE_BOOL, 2, TYPE_FLAG_UNSIGNED, "logical*2"},
      {TYPE_CODE_BOOL, 4, TYPE_FLAG_UNSIGNED, "logical*4"},
      {TYPE_CODE_BOOL, 4, TYPE_FLAG_UNSIGNED, "logical"},
      {TYPE_CODE_COMPLEX, 8, 0, "complex"},
      {TYPE_CODE_COMPLEX, 16, 0, "double complex"},
      {TYPE_CODE_INT, 1, 0, "integer*1"},
      {TYPE_CODE_INT, 2, 0, "integer*2"},
      {TYPE_CODE_INT, 4, 0, "integer*4"},
      {TYPE_CODE_CHAR, 2, 0, "wchar"},
      {TYPE_CODE_INT, 8, 0, "long long"},
      {TYPE_CODE_INT, 8, TYPE_FLAG_UNSIGNED, "unsigned long long"},
      {TYPE_CODE_INT, 8, TYPE_FLAG_UNSIGNED, "logical*8"},
      {TYPE_CODE_INT, 8, 0, "integer*8"},
  };
  const row& r = rows[-typenum];
  type* t = init_type(r.code, r.length, r.flags, r.name, nullptr);
  // Plain "char" keeps its sign here: the predefined table says signed.
  if (typenum == -2) TYPE_FLAGS(t) &= ~TYPE_FLAG_NOSIGN;
  // A complex type needs the type of its parts as target: 8 bytes are two 4-byte floats, and the
  // 16 bytes of -26 are two doubles.
  if (typenum == -25) TYPE_TARGET_TYPE(t) = init_type(TYPE_CODE_FLT, 4, 0, "float", nullptr);
  if (typenum == -26) TYPE_TARGET_TYPE(t) = init_type(TYPE_CODE_FLT, 8, 0, "double", nullptr);
  negative_types[-typenum] = t;
  return t;
}

// Searches the file-level symbols for a tag of the same name and kind. CODE must match too, so a
// union is not returned for a structure reference. Null when there is none.
type* find_struct_typedef(const char* name, int code) {
  for (pending* p = file_symbols; p != nullptr; p = p->next)
    for (int i = 0; i < p->nsyms; i++) {
      symbol* sym = p->symbol[i];
      if (SYMBOL_CLASS(sym) == LOC_TYPEDEF && SYMBOL_DOMAIN(sym) == STRUCT_DOMAIN && sym->type != nullptr &&
          TYPE_CODE(sym->type) == code && strcmp(SYMBOL_LINKAGE_NAME(sym), name) == 0)
        return sym->type;
    }
  return nullptr;
}

}  // namespace ixo::stabs

namespace {

// Enters TYPE under the number when there is one.
type* enter(const int typenums[2], type* t) {
  // File number -1 means the type has no number. The store replaces whatever the slot held, and T
  // is returned unchanged so that callers can return the call directly.
  if (typenums[0] != -1) {
    type** slot = dbx_lookup_type(typenums);
    if (slot != nullptr) *slot = t;
  }
  return t;
}

// The slot for types made in place, or null when the number's slot cannot take them
// (no number, or a slot holding a type of another owner).
type** slot_for(const int typenums[2], const type* target) {
  if (typenums[0] == -1) return nullptr;
  type** slot = dbx_lookup_type(typenums);
  // The lookup gives null only for file number -1, which is ruled out above, so the slot can be
  // read without a test.
  if (*slot != nullptr && TYPE_OBJFILE(*slot) != TYPE_OBJFILE(target)) {
    // A forward reference of another owner is left to the noname fix-up.
    *slot = nullptr;
  }
  return slot;
}

// 'x': a cross reference to a structure, union or enumeration by its tag name.
type* read_cross_reference(const char** pp, const int typenums[2], objfile* objfile) {
  type_code code;
  switch (**pp) {
    case 's': code = TYPE_CODE_STRUCT; break;
    case 'u': code = TYPE_CODE_UNION; break;
    case 'e': code = TYPE_CODE_ENUM; break;
    default:
      complaint(symfile_complaints, _("Unrecognized cross-reference type `%c'"), **pp);
      code = TYPE_CODE_STRUCT;
      break;
  }
  skip1(pp);
  const char* p = find_in_string(*pp, ':');
  if (p == nullptr) return error_type(pp, objfile);
  const char* q = find_in_string(*pp, '<');
  // The first ':' may belong to a "::" inside template arguments. For "v<a::b>:" the scan counts
  // angle brackets and takes the first ':' outside them, so the name becomes "v<a::b>" and not
  // "v<a".
  if (q != nullptr && q < p && p[1] == ':') {
    int nesting = 0;
    for (q = *pp; *q != '\0'; q++) {
      if (*q == '<')
        nesting++;
      else if (*q == '>')
        nesting--;
      else if (*q == ':' && nesting == 0)
        break;
    }
    if (*q != ':') return error_type(pp, objfile);
    p = q;
  }
  char* name = obsavestring(*pp, static_cast<int>(p - *pp), &objfile->objfile_obstack);
  *pp = p + 1;
  // If the tag is already defined, the number is bound to that type. Otherwise a stub carrying the
  // tag name is made and registered as undefined.
  if (type* found = find_struct_typedef(name, code)) return enter(typenums, found);
  type* t = dbx_alloc_type(typenums, objfile);
  TYPE_CODE(t) = code;
  TYPE_TAG_NAME(t) = name;
  if (code == TYPE_CODE_STRUCT || code == TYPE_CODE_UNION)
    TYPE_CPLUS_SPECIFIC(t) = const_cast<cplus_struct_type*>(&cplus_struct_default);
  TYPE_FLAGS(t) |= TYPE_FLAG_STUB;
  add_undefined_type(t, typenums);
  return t;
}

// '#': a method type.
type* read_method_type(const char** pp, const int typenums[2], objfile* objfile) {
  // A second '#' starts the short form, which has just a return type and so yields a stub method.
  // The full form is domain, return type and arguments up to ';', where read_args takes the ','
  // before each argument and the closing ';'.
  if (**pp == '#') {
    (*pp)++;
    type* return_type = read_type(pp, objfile);
    if (**pp != ';')
      complaint(symfile_complaints, _("invalid (minimal) member type data format at symtab pos %d."), symnum);
    else
      (*pp)++;
    return enter(typenums, allocate_stub_method(return_type));
  }
  type* domain = read_type(pp, objfile);
  if (**pp != ',') return error_type(pp, objfile);
  (*pp)++;
  type* return_type = read_type(pp, objfile);
  int nargs = 0, varargs = 0;
  field* args = read_args(pp, ';', objfile, &nargs, &varargs);
  if (args == nullptr) return error_type(pp, objfile);
  type* t = dbx_alloc_type(typenums, objfile);
  smash_to_method_type(t, domain, return_type, args, nargs, varargs);
  return t;
}

// 'g': a prototyped function with its parameter types up to '#'.
type* read_prototyped_function(const char** pp, const int typenums[2], const char* descriptor_text, objfile* objfile) {
  type* return_type = read_type(pp, objfile);
  // The function type is put in its slot before the parameters are read, so a parameter that
  // refers to this same number finds it.
  type* func = make_function_type(return_type, slot_for(typenums, return_type));
  std::vector<type*> params;
  int n = 0;
  bool ended = false;
  while (**pp != '\0') {
    if (**pp == '#') {
      ended = true;
      (*pp)++;
      break;
    }
    const char* before = *pp;
    type* arg = read_type(pp, objfile);
    // Stops a loop in which no text is consumed and caps the list at 1024 parameters.
    if (*pp == before || n == 1024) return error_type(pp, objfile);
    params.push_back(arg);
    n++;
  }
  if (!ended)
    complaint(symfile_complaints, _("Prototyped function type didn't end arguments with `#':\n%s"), descriptor_text);
  // A single void parameter means that the function takes none; the type is still marked as
  // prototyped.
  if (n == 1 && TYPE_CODE(params[0]) == TYPE_CODE_VOID) n = 0;
  if (n > 0) {
    // The fields come from the owner of the function type, so they last as long as it does. The
    // vector is needed first because the count is known only at the '#'.
    auto* fields = static_cast<field*>(type_owner_zalloc(TYPE_OBJFILE(func), n * sizeof(field)));
    for (int i = 0; i < n; i++) fields[i].type = params[i];
    TYPE_FIELDS(func) = fields;
  }
  TYPE_NFIELDS(func) = static_cast<short>(n);
  TYPE_FLAGS(func) |= TYPE_FLAG_PROTOTYPED;
  return func;
}

// Whether FROM is TO or reaches it through a chain of typedefs.
bool typedefs_lead_to(type* from, type* to) {
  // Every chain the reader makes ends; the bound only keeps a damaged one from looping.
  for (int steps = 0; from != nullptr && steps < 100000; steps++) {
    if (from == to) return true;
    if (TYPE_CODE(from) != TYPE_CODE_TYPEDEF) return false;
    from = TYPE_TARGET_TYPE(from);
  }
  return false;
}

// Reads an optional type number, then either returns the type it refers to or, after '=', parses
// the definition that its first character selects. Attributes starting with '@' are gathered in
// local variables before that character is reached.
type* read_type_1(const char** pp, objfile* objfile) {
  int typenums[2];
  int type_size = -1;
  bool is_string = false, is_vector = false;
  char descriptor;
  if (starts_type_number(**pp)) {
    if (read_type_number(pp, typenums) != 0) return error_type(pp, objfile);
    if (**pp != '=') {
      if (typenums[0] == 0 && typenums[1] < 0) return rs6000_builtin_type(typenums[1]);
      type** slot = dbx_lookup_type(typenums);
      if (slot == &temp_type && temp_type == nullptr) return builtin_type_error;
      type* t = dbx_alloc_type(typenums, objfile);
      // A number used before its definition leaves a blank type in the slot. It is registered here
      // so that it can be dealt with later if no definition follows.
      if (TYPE_CODE(t) == TYPE_CODE_UNDEF) add_undefined_type(t, typenums);
      return t;
    }
    (*pp)++;
    // A definition under a predefined or unusable number defines an unnumbered type.
    if ((typenums[0] == 0 && typenums[1] < 0)) {
      typenums[0] = typenums[1] = -1;
    } else {
      // A number outside the tables gives the error type (its slot is scratch), and so
      // does a new definition of a structure while its body is being read.
      type** slot = dbx_lookup_type(typenums);
      if (slot == &temp_type || struct_in_progress(*slot)) return error_type(pp, objfile);
      // A slot may hold a shared type (a built-in's cached pointer type): a definition
      // makes a type of its own instead of changing the shared one.
      if (*slot != nullptr && TYPE_OBJFILE(*slot) == nullptr) *slot = nullptr;
    }
  } else {
    typenums[0] = typenums[1] = -1;
  }
  const char* descriptor_text = *pp;
again:
  descriptor = **pp;
  if (descriptor == '\0') return error_type(pp, objfile);
  (*pp)++;
  type* t = nullptr;
  switch (descriptor) {
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
    case '(': case '-': {
      (*pp)--;
      // A is placed in its slot before B is read, so "5=5" reads back A itself and is seen as
      // void. Marking it as a typedef first keeps that inner reference from being registered as
      // undefined.
      type* a = dbx_alloc_type(typenums, objfile);
      if (TYPE_CODE(a) == TYPE_CODE_UNDEF) TYPE_CODE(a) = TYPE_CODE_TYPEDEF;
      type* b = read_type(pp, objfile);
      if (typedefs_lead_to(b, a)) {
        // Defined as itself, directly or through typedefs that lead back to it: void, and
        // no longer a typedef that a lookup would follow round the loop.
        TYPE_CODE(a) = TYPE_CODE_VOID;
        TYPE_LENGTH(a) = 1;
        TYPE_TARGET_TYPE(a) = nullptr;
        TYPE_FLAGS(a) &= ~TYPE_FLAG_TARGET_STUB;
      } else if (type_size != -1 || is_string) {
        // A size attribute changes the length at the end of this function. A therefore takes over
        // the contents of B instead of pointing to it, and B keeps its own length.
        if (TYPE_INSTANCE_FLAGS(a) == TYPE_INSTANCE_FLAGS(b)) {
          replace_type_keeping_owner(a, b);
          TYPE_NAME(a) = nullptr;
          TYPE_TAG_NAME(a) = nullptr;
        }
      } else {
        TYPE_CODE(a) = TYPE_CODE_TYPEDEF;
        TYPE_TARGET_TYPE(a) = b;
        TYPE_FLAGS(a) |= TYPE_FLAG_TARGET_STUB;
      }
      t = a;
      break;
    }
    case '*': {
      // The target is read before the slot is looked up, because reading it may grow the slot
      // vector and move it. The reference, function and qualifier cases keep the same order.
      type* target = read_type(pp, objfile);
      t = make_pointer_type(target, slot_for(typenums, target));
      break;
    }
    case '&': {
      type* target = read_type(pp, objfile);
      t = make_reference_type(target, slot_for(typenums, target));
      break;
    }
    case 'f': {
      type* target = read_type(pp, objfile);
      t = make_function_type(target, slot_for(typenums, target));
      break;
    }
    case 'g':
      t = read_prototyped_function(pp, typenums, descriptor_text, objfile);
      break;
    case 'k':
    case 'B': {
      type* target = read_type(pp, objfile);
      // Each qualifier keeps the other one from the target, so "kB1" gives a type that is both
      // const and volatile.
      bool is_const = descriptor == 'k' ? true : TYPE_CONST(target);
      bool is_volatile = descriptor == 'B' ? true : TYPE_VOLATILE(target);
      t = make_cv_type(is_const, is_volatile, target, slot_for(typenums, target));
      break;
    }
    case '@':
      // A type number after '@' means a pointer to member; anything else is an attribute that ends
      // at ';'.
      if (starts_type_number(**pp)) {
        type* domain = read_type(pp, objfile);
        if (**pp != ',') return error_type(pp, objfile);
        (*pp)++;
        type* member = read_type(pp, objfile);
        t = dbx_alloc_type(typenums, objfile);
        smash_to_memberptr_type(t, domain, member);
      } else {
        const char* attr = *pp;
        const char* semi = find_in_string(attr, ';');
        if (semi == nullptr) return error_type(pp, objfile);
        if (*attr == 's') {
          const char* q = attr + 1;
          int bits;
          long n = read_huge_number(&q, ';', &bits, 0);
          // The size is in bits: "@s64;" gives 64. A bad number or one below 1 leaves the size
          // unset, and attributes with other letters are skipped.
          type_size = bits == 0 && n >= 1 ? static_cast<int>(n) : -1;
        } else if (*attr == 'S') {
          is_string = true;
        } else if (*attr == 'V') {
          is_vector = true;
        }
        *pp = semi + 1;
        goto again;
      }
      break;
    case '#':
      t = read_method_type(pp, typenums, objfile);
      break;
    case 'x':
      t = read_cross_reference(pp, typenums, objfile);
      break;
    case 'e':
      t = read_enum_type(pp, dbx_alloc_type(typenums, objfile), objfile);
      if (t == builtin_type_error) return t;
      break;
    case 's':
    case 'u':
      // The type is allocated before its body is read, so members can point back to the structure
      // by number.
      t = read_struct_type(pp, dbx_alloc_type(typenums, objfile), descriptor == 's' ? TYPE_CODE_STRUCT : TYPE_CODE_UNION,
                           objfile);
      break;
    case 'a':
      if (**pp != 'r') return error_type(pp, objfile);
      (*pp)++;
      t = read_array_type(pp, dbx_alloc_type(typenums, objfile), objfile);
      // The error type is shared, so it has to be returned before the string and vector changes
      // below could reach it.
      if (t == builtin_type_error) return t;
      if (is_string) TYPE_CODE(t) = TYPE_CODE_STRING;
      if (is_vector) make_vector_type(t);
      break;
    case 'r':
      t = read_range_type(pp, typenums, type_size, objfile);
      if (t == builtin_type_error) return t;
      // A range may turn out to be an integer, float or void, so its type is made by the reader
      // and bound to the number only afterwards.
      enter(typenums, t);
      break;
    case 'S': {
      type* domain = read_type(pp, objfile);
      t = create_set_type(nullptr, domain);
      if (is_string) TYPE_CODE(t) = TYPE_CODE_BITSTRING;
      enter(typenums, t);
      break;
    }
    case 'b':
      t = read_sun_builtin_type(pp, objfile);
      if (t == builtin_type_error) return t;
      enter(typenums, t);
      break;
    case 'R':
      t = read_sun_floating_type(pp, objfile);
      if (t == builtin_type_error) return t;
      enter(typenums, t);
      break;
    default:
      (*pp)--;
      return error_type(pp, objfile);
  }
  if (t == nullptr) return error_type(pp, objfile);
  // Bits are rounded up to whole bytes: 9 bits give (9 + 7) / 8 = 2. Types without an owner are
  // shared and keep their length.
  if (type_size != -1 && t != builtin_type_error && TYPE_OBJFILE(t) != nullptr)
    TYPE_LENGTH(t) = (type_size + TARGET_CHAR_BIT - 1) / TARGET_CHAR_BIT;
  return t;
}

}  // namespace

// Every nested description comes through here, so one counter bounds the recursion: 400 levels are
// read and the next one gives the error type.
type* read_type(const char** pp, objfile* objfile) {
  if (read_type_depth >= MAX_TYPE_DEPTH) return error_type(pp, objfile);
  read_type_depth++;
  type* t;
  try {
    t = read_type_1(pp, objfile);
  } catch (...) {
    // The counter outlives the call, so a throw has to undo it too; otherwise each failure would
    // leave less depth for later descriptions.
    read_type_depth--;
    throw;
  }
  read_type_depth--;
  return t;
}

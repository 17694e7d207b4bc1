// Types of the full pass: one debugger type per type DIE, made once and kept on the DIE
// and in the unit's table of DIE offsets to types, which outlives the DIE tree.
#include <cstring>
#include <vector>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/dwarf/dwarf2read.h"
#include "dorv/errors/errors.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/symtab/buildsym.h"
#include "dorv/symtab/complaints.h"
#include "dorv/symtab/symtab.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/text/utils.h"
#include "support/hashtab.h"
#include "zel/zel.h"

namespace {

// Turns DWARF type entries into debugger types on demand. read_type_die picks a reader by tag; the
// reader asks die_type for the type it refers to, which follows the reference and comes back
// through tag_type_to_type and read_type_die until it meets a DIE whose type is already set.
// Because that recursion can reach the DIE it started from, many readers test die->type again
// after reading a target. set_die_type records a result on the DIE and in the unit's table, from
// which reset_die_and_siblings_types fills a tree again. Enumerators and common block members are
// handled by separate passes.
struct offset_and_type {
  uint32_t offset;
  struct type* type;
};

// The offset is its own hash. get_die_type and set_die_type pass the offset to the table directly
// as the hash, so a change here must be made in both of them as well.
hashval_t offset_and_type_hash(const void* item) { return static_cast<const offset_and_type*>(item)->offset; }
// Compares offsets alone, which lets get_die_type search with a key whose type is null.
int offset_and_type_eq(const void* a, const void* b) {
  return static_cast<const offset_and_type*>(a)->offset == static_cast<const offset_and_type*>(b)->offset;
}

// How many qualifier, pointer and typedef levels a type read may nest (cycles end here).
constexpr int kMaxTypeDepth = 256;
// Number of tag_type_to_type calls now in progress, shared by all units because a reference may
// lead from one unit into another.
int type_depth;

struct type* builtin_void_type() { return builtin_type(current_dorvarch)->builtin_void; }
struct type* builtin_int32() { return builtin_type_int32; }

// Null means either that the unit has no table yet or that no type was recorded for this offset;
// callers cannot tell the two apart.
struct type* get_die_type(dwarf2_die* die, htab* type_hash) {
  if (type_hash == nullptr) return nullptr;
  offset_and_type key{die->offset, nullptr};
  auto* slot = static_cast<offset_and_type*>(htab_find_with_hash(type_hash, &key, die->offset));
  return slot != nullptr ? slot->type : nullptr;
}

const char* name_or_null(dwarf2_die* die, dwarf2_cu* cu) { return dwarf2_name(die, cu); }

// Maps the encoding to a type code, flags and sometimes a target type, then builds the type in one
// place at the end. An unknown encoding draws a complaint but still yields a signed integer of the
// given size, so types that refer to this DIE can be read.
void read_base_type(dwarf2_die* die, dwarf2_cu* cu) {
  if (die->type != nullptr) return;
  objfile* objfile = cu->objfile;
  dwarf2_attribute* attr = dwarf2_attr(die, DW_AT_encoding, cu);
  // A missing encoding becomes 0, which is no DW_ATE value and so ends in the default case.
  unsigned encoding = attr != nullptr ? DW_UNSND(attr) : 0;
  attr = dwarf2_attr(die, DW_AT_byte_size, cu);
  int size = attr != nullptr ? static_cast<int>(DW_UNSND(attr)) : 0;
  const char* name = name_or_null(die, cu);
  if (name == nullptr) complaint(symfile_complaints, _("DW_AT_name missing from DW_TAG_base_type"));
  type_code code = TYPE_CODE_INT;
  int type_flags = 0;
  struct type* target_type = nullptr;
  switch (encoding) {
    case DW_ATE_address:
      code = TYPE_CODE_PTR;
      type_flags |= TYPE_FLAG_UNSIGNED;
      // A bare address has no pointed-to type in DWARF, so it is made a pointer to an unnamed
      // void.
      target_type = init_type(TYPE_CODE_VOID, 1, 0, nullptr, objfile);
      break;
    case DW_ATE_boolean:
      code = TYPE_CODE_BOOL;
      type_flags |= TYPE_FLAG_UNSIGNED;
      break;
    case DW_ATE_complex_float:
      // The target is the type of one part: a complex of 16 bytes gets an 8-byte float.
      code = TYPE_CODE_COMPLEX;
      target_type = init_type(TYPE_CODE_FLT, size / 2, 0, nullptr, objfile);
      break;
    case DW_ATE_decimal_float:
      code = TYPE_CODE_DECFLOAT;
      break;
    case DW_ATE_float:
      code = TYPE_CODE_FLT;
      break;
    case DW_ATE_signed:
      break;
    case DW_ATE_unsigned:
      type_flags |= TYPE_FLAG_UNSIGNED;
      break;
    // In other languages a char stays a one-byte integer with its signedness; Ada and Modula-2
    // have a character type distinct from the integers.
    case DW_ATE_signed_char:
      if (cu->language == language_ada || cu->language == language_m2) code = TYPE_CODE_CHAR;
      break;
    case DW_ATE_unsigned_char:
      if (cu->language == language_ada || cu->language == language_m2) code = TYPE_CODE_CHAR;
      type_flags |= TYPE_FLAG_UNSIGNED;
      break;
    case DW_ATE_UTF:
      // A Unicode code unit (C++'s char16_t and char32_t): an unsigned number.
      type_flags |= TYPE_FLAG_UNSIGNED;
      break;
    default:
      complaint(symfile_complaints, _("unsupported DW_AT_encoding: '%s'"), dwarf_type_encoding_name(encoding));
      break;
  }
  struct type* t = init_type(code, size, type_flags, name, objfile);
  TYPE_TARGET_TYPE(t) = target_type;
  set_die_type(die, t, cu);
}

// Starts from the shared pointer type for the target and replaces it when the size, address class
// or name calls for another. A missing byte size means the unit's address size, not the length the
// architecture gives pointers.
void read_tag_pointer_type(dwarf2_die* die, dwarf2_cu* cu) {
  if (die->type != nullptr) return;
  struct type* target = die_type(die, cu);
  // Reading the target may have made this very type: for a struct with a member pointing to
  // itself, the struct's members lead back to this pointer DIE. Going on would make a second type
  // for one DIE.
  if (die->type != nullptr) return;
  struct type* type = lookup_pointer_type(target);
  dwarf2_attribute* attr_byte_size = dwarf2_attr(die, DW_AT_byte_size, cu);
  int byte_size = attr_byte_size != nullptr ? static_cast<int>(DW_UNSND(attr_byte_size)) : cu->header.addr_size;
  dwarf2_attribute* attr_address_class = dwarf2_attr(die, DW_AT_address_class, cu);
  int addr_class = attr_address_class != nullptr ? static_cast<int>(DW_UNSND(attr_address_class)) : 0;
  // An address class is applied only if the architecture can translate it into type flags. Without
  // that support the class is ignored, and a differing size draws a complaint before the pointer
  // is built with that size below.
  if (TYPE_LENGTH(type) != byte_size || addr_class != 0) {
    if (current_dorvarch != nullptr && dorvarch_address_class_type_flags_p(current_dorvarch)) {
      int type_flags = dorvarch_address_class_type_flags(current_dorvarch, byte_size, addr_class);
      if ((type_flags & ~TYPE_FLAG_ADDRESS_CLASS_ALL) != 0)
        internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "read_tag_pointer_type",
                       "(type_flags & ~TYPE_FLAG_ADDRESS_CLASS_ALL) == 0");
      type = make_type_with_address_space(type, type_flags);
    } else if (TYPE_LENGTH(type) != byte_size) {
      complaint(symfile_complaints, _("invalid pointer size %d"), byte_size);
    }
  }
  const char* name = dwarf2_name(die, cu);
  // The length is compared again because the address-space variant chosen above may already have
  // the wanted size.
  if (TYPE_LENGTH(type) != byte_size || name != nullptr) {
    // A pointer of another size, or one with a name of its own (the virtual-table entry
    // type "__vtbl_ptr_type"), is a type of its own; the cached one stays as it is.
    type = alloc_type(cu->objfile);
    TYPE_CODE(type) = TYPE_CODE_PTR;
    TYPE_TARGET_TYPE(type) = target;
    TYPE_FLAGS(type) |= TYPE_FLAG_UNSIGNED;
    TYPE_VPTR_FIELDNO(type) = -1;
    TYPE_LENGTH(type) = byte_size;
    if (name != nullptr) TYPE_NAME(type) = const_cast<char*>(name);
  }
  set_die_type(die, type, cu);
}

// Works as for pointers, but without address classes or names. In a unit with 4-byte addresses, a
// reference of byte size 8 gets a type of its own when the shared one is 4 bytes long, and the
// shared one is not changed.
void read_tag_reference_type(dwarf2_die* die, dwarf2_cu* cu) {
  if (die->type != nullptr) return;
  struct type* target = die_type(die, cu);
  if (die->type != nullptr) return;
  struct type* type = lookup_reference_type(target);
  dwarf2_attribute* attr = dwarf2_attr(die, DW_AT_byte_size, cu);
  int byte_size = attr != nullptr ? static_cast<int>(DW_UNSND(attr)) : cu->header.addr_size;
  if (TYPE_LENGTH(type) != byte_size) {
    struct type* own = alloc_type(cu->objfile);
    TYPE_CODE(own) = TYPE_CODE_REF;
    TYPE_TARGET_TYPE(own) = target;
    TYPE_VPTR_FIELDNO(own) = -1;
    TYPE_LENGTH(own) = byte_size;
    type = own;
  }
  set_die_type(die, type, cu);
}

// Chooses between a method pointer and a data member pointer by the target's type with typedefs
// resolved. A missing DW_AT_type reads as void, but a missing DW_AT_containing_type is an error
// raised by die_containing_type.
void read_tag_ptr_to_member_type(dwarf2_die* die, dwarf2_cu* cu) {
  if (die->type != nullptr) return;
  struct type* to_type = die_type(die, cu);
  struct type* domain = die_containing_type(die, cu);
  // One test after both reads is enough: either the member type or the class may have led back to
  // this DIE, and nothing has been built yet.
  if (die->type != nullptr) return;
  struct type* type;
  if (TYPE_CODE(check_typedef(to_type)) == TYPE_CODE_METHOD) {
    type = lookup_methodptr_type(to_type);
  } else if (TYPE_CODE(check_typedef(to_type)) == TYPE_CODE_FUNC) {
    // A pointer to a member function: the function type becomes a method of the class.
    struct type* fn = check_typedef(to_type);
    // The method is a new type because other DIEs may refer to fn as a plain function; turning fn
    // itself into a method would change it for them too.
    struct type* method = alloc_type(cu->objfile);
    smash_to_method_type(method, domain, TYPE_TARGET_TYPE(fn), TYPE_FIELDS(fn), TYPE_NFIELDS(fn), TYPE_VARARGS(fn));
    type = lookup_methodptr_type(method);
  } else {
    type = lookup_memberptr_type(to_type, domain);
  }
  set_die_type(die, type, cu);
}

// Adds its qualifier to those the base already has. For a const DIE over a volatile DIE over int,
// the inner read gives volatile int, and the outer one passes 1 for const and the base's 1 for
// volatile, so both hold. With neither flag set the DIE shares the base's type object.
void read_tag_qualified_type(dwarf2_die* die, dwarf2_cu* cu, bool is_const, bool is_volatile) {
  if (die->type != nullptr) return;
  struct type* base = die_type(die, cu);
  if (die->type != nullptr) return;
  struct type* t = base;
  if (is_const || is_volatile)
    t = make_cv_type(is_const ? 1 : TYPE_CONST(base), is_volatile ? 1 : TYPE_VOLATILE(base), base, nullptr);
  set_die_type(die, t, cu);
}

// Takes the length from a constant DW_AT_string_length, else from DW_AT_byte_size, else uses 1.
// The index range starts at 1, so a byte size of 8 gives the range 1 to 8.
void read_tag_string_type(dwarf2_die* die, dwarf2_cu* cu) {
  if (die->type != nullptr) return;
  unsigned length;
  dwarf2_attribute* attr = dwarf2_attr(die, DW_AT_string_length, cu);
  // A length given as a location (a block) is not a constant: it counts as absent.
  if (attr != nullptr && !attr_form_is_block(attr)) {
    length = DW_UNSND(attr);
  } else {
    attr = dwarf2_attr(die, DW_AT_byte_size, cu);
    length = attr != nullptr ? DW_UNSND(attr) : 1;
  }
  struct type* index_type = builtin_int32();
  struct type* range_type = create_range_type(nullptr, index_type, 1, static_cast<int>(length));
  set_die_type(die, create_string_type(nullptr, range_type), cu);
}

// Needs no second test of die->type, unlike the readers that fetch their target first: the typedef
// is recorded before die_type runs, and a path back to this DIE gets the same type, its target
// still unset.
void read_typedef(dwarf2_die* die, dwarf2_cu* cu) {
  if (die->type != nullptr) return;
  const char* name = dwarf2_name(die, cu);
  // A typedef inside a namespace or class is known by its qualified name, as its symbol is.
  char* prefix = name != nullptr ? determine_prefix(die, cu) : nullptr;
  // At file scope the prefix is empty and the plain name stays. The joined name is built on the
  // objfile's obstack, which is why the prefix can be freed right after.
  if (prefix != nullptr && prefix[0] != '\0') name = typename_concat(&cu->objfile->objfile_obstack, prefix, name, cu);
  xfree(prefix);
  struct type* t = init_type(TYPE_CODE_TYPEDEF, 0, TYPE_FLAG_TARGET_STUB, name, cu->objfile);
  // Recorded before its target is read, so that a target referring back ends here.
  set_die_type(die, t, cu);
  TYPE_TARGET_TYPE(t) = die_type(die, cu);
}

// Works out the bounds first, then makes the range over the base type. Without any bound
// attributes the range is 0 to -1, or 1 to -1 in Fortran, and a high bound of -1 is also what a
// count that is not a constant gives.
void read_subrange_type(dwarf2_die* die, dwarf2_cu* cu) {
  if (die->type != nullptr) return;
  struct type* base_type = die_type(die, cu);
  if (die->type != nullptr) return;
  // die_type returns void when DW_AT_type is absent. A range needs an integer to index with, so a
  // signed one of the unit's address size stands in.
  if (TYPE_CODE(base_type) == TYPE_CODE_VOID) {
    complaint(symfile_complaints, _("DW_AT_type missing from DW_TAG_subrange_type"));
    base_type = init_type(TYPE_CODE_INT, cu->header.addr_size, 0, nullptr, cu->objfile);
  }
  LONGEST low = cu->language == language_fortran ? 1 : 0;
  LONGEST high = -1;
  dwarf2_attribute* attr = dwarf2_attr(die, DW_AT_lower_bound, cu);
  if (attr != nullptr) low = dwarf2_get_attr_constant_value(attr, 0);
  attr = dwarf2_attr(die, DW_AT_upper_bound, cu);
  // An upper bound takes precedence over a count. With a count of 10, a lower bound of 0 gives the
  // range 0 to 9 and a lower bound of 1 gives 1 to 10.
  if (attr != nullptr) {
    // A block holds an expression, not a number, so the bound is not known here. The range is made
    // empty instead: a lower bound of 1 gives 1 to 0.
    if (attr->form == DW_FORM_block1)
      high = low - 1;
    else
      high = dwarf2_get_attr_constant_value(attr, 1);
  } else if ((attr = dwarf2_attr(die, DW_AT_count, cu)) != nullptr) {
    // A count gives the upper bound when it is a constant.
    high = attr_form_is_constant(attr) ? low + dwarf2_get_attr_constant_value(attr, 0) - 1 : -1;
  }
  struct type* range_type = create_range_type(nullptr, base_type, static_cast<int>(low), static_cast<int>(high));
  const char* name = dwarf2_name(die, cu);
  if (name != nullptr) TYPE_NAME(range_type) = const_cast<char*>(name);
  attr = dwarf2_attr(die, DW_AT_byte_size, cu);
  // An explicit size overrides the length the range got when it was created, as for a range packed
  // into fewer bytes than its base type.
  if (attr != nullptr) TYPE_LENGTH(range_type) = static_cast<int>(DW_UNSND(attr));
  set_die_type(die, range_type, cu);
}

// An explicit DW_AT_ordering decides for any language. Without it Fortran is column-major, except
// when the producer string contains "REZ F77", and other languages are row-major.
bool column_major(dwarf2_die* die, dwarf2_cu* cu) {
  dwarf2_attribute* attr = dwarf2_attr(die, DW_AT_ordering, cu);
  if (attr != nullptr) return DW_SND(attr) == DW_ORD_col_major;
  if (cu->language == language_fortran && cu->producer != nullptr && strstr(cu->producer, "REZ F77") != nullptr)
    return false;
  return cu->language == language_fortran;
}

// Reads the element type, collects one range per subrange child, then wraps the element type in
// one array type per dimension. The order of wrapping settles which index varies fastest in
// memory.
void read_array_type(dwarf2_die* die, dwarf2_cu* cu) {
  if (die->type != nullptr) return;
  struct type* element_type = die_type(die, cu);
  if (die->type != nullptr) return;
  struct type* type;
  // No children, or just the null entry that ends a list, means that no bounds are given: the
  // array gets the range 0 to -1.
  if (die->child == nullptr || die->child->tag == 0) {
    struct type* index_type = builtin_int32();
    struct type* range_type = create_range_type(nullptr, index_type, 0, -1);
    set_die_type(die, create_array_type(nullptr, element_type, range_type), cu);
    return;
  }
  std::vector<struct type*> range_types;
  for (dwarf2_die* child = die->child; child != nullptr && child->tag != 0; child = sibling_die(child))
    if (child->tag == DW_TAG_subrange_type) {
      // Called directly rather than through tag_type_to_type, so a dimension does not count
      // towards the nesting limit. A child read earlier keeps its type and is simply collected.
      read_subrange_type(child, cu);
      if (child->type != nullptr) range_types.push_back(child->type);
    }
  type = element_type;
  if (column_major(die, cu)) {
    // Column-major: the first dimension is wrapped first and ends up innermost. A Fortran array
    // (2,3) becomes 3 arrays of 2 elements, so the first index varies fastest.
    for (struct type* r : range_types) type = create_array_type(nullptr, type, r);
  } else {
    // Row-major: the last dimension is wrapped first. For int a[2][3] the ranges are 0 to 1 and 0
    // to 2; the loop makes an array of 3 ints, then an array of 2 of those. The decrement inside
    // the test keeps the unsigned index from running below zero.
    for (size_t i = range_types.size(); i-- > 0;) type = create_array_type(nullptr, type, range_types[i]);
  }
  if (dwarf2_attr(die, DW_AT_REZ_vector, cu) != nullptr) make_vector_type(type);
  const char* name = dwarf2_name(die, cu);
  if (name != nullptr) TYPE_NAME(type) = const_cast<char*>(name);
  set_die_type(die, type, cu);
}

void read_set_type(dwarf2_die* die, dwarf2_cu* cu) {
  if (die->type != nullptr) return;
  struct type* domain = die_type(die, cu);
  if (die->type != nullptr) return;
  die->type = create_set_type(nullptr, domain);
}

// Has the void code but length 0 and keeps its own name, such as the "decltype(nullptr)" that C++
// compilers write.
void read_unspecified_type(dwarf2_die* die, dwarf2_cu* cu) {
  if (die->type != nullptr) return;
  set_die_type(die, init_type(TYPE_CODE_VOID, 0, 0, dwarf2_name(die, cu), cu->objfile), cu);
}

// Builds the type without its enumerators; process_enumeration_scope adds them later, along with
// the unsigned flag. Until then the type has a name and a length but no fields.
void read_enumeration_type(dwarf2_die* die, dwarf2_cu* cu) {
  if (die->type != nullptr) return;
  objfile* objfile = cu->objfile;
  struct type* type = alloc_type(objfile);
  TYPE_CODE(type) = TYPE_CODE_ENUM;
  const char* name = dwarf2_name(die, cu);
  if (name != nullptr) {
    // processing_current_prefix was set by read_type_die for this DIE, so the tag name comes out
    // qualified only when the reader is entered that way. The other branch copies the plain name
    // to the objfile's obstack.
    if (processing_has_namespace_info)
      TYPE_TAG_NAME(type) = typename_concat(&objfile->objfile_obstack, processing_current_prefix, name, cu);
    else
      TYPE_TAG_NAME(type) = obsavestring(name, static_cast<int>(strlen(name)), &objfile->objfile_obstack);
  }
  dwarf2_attribute* attr = dwarf2_attr(die, DW_AT_byte_size, cu);
  TYPE_LENGTH(type) = attr != nullptr ? static_cast<int>(DW_UNSND(attr)) : 0;
  // A declaration has no enumerators or size of its own; the stub flag marks the type as
  // incomplete.
  if (die_is_declaration(die, cu)) TYPE_FLAGS(type) |= TYPE_FLAG_STUB;
  set_die_type(die, type, cu);
}

}  // namespace

// Records the type under the DIE's offset so that it can be found once the DIE is gone. A unit
// without a per_cu has no such table, and its types stay on the DIE alone.
void set_die_type(dwarf2_die* die, struct type* type, dwarf2_cu* cu) {
  die->type = type;
  if (cu->per_cu == nullptr) return;
  // The table is made on first use, with its starting size guessed from the unit's length: 2400
  // bytes give 101 slots. It and its entries live on the objfile's obstack, hence no delete
  // function for entries and a deallocator that does nothing.
  if (cu->per_cu->type_hash == nullptr)
    cu->per_cu->type_hash =
        htab_create_alloc_ex(cu->header.length / 24 + 1, offset_and_type_hash, offset_and_type_eq, nullptr,
                             &cu->objfile->objfile_obstack, hashtab_obstack_allocate, dummy_obstack_deallocate);
  auto* ofs = static_cast<offset_and_type*>(obstack_alloc(&cu->objfile->objfile_obstack, sizeof(offset_and_type)));
  ofs->offset = die->offset;
  ofs->type = type;
  // INSERT also returns the slot of an offset already in the table, so recording a DIE again
  // replaces its earlier type.
  void** slot = htab_find_slot_with_hash(cu->per_cu->type_hash, ofs, ofs->offset, INSERT);
  *slot = ofs;
}

// Walks the siblings in a loop and the children by recursion, looking up each DIE by offset. Here
// cu->per_cu must not be null, unlike in set_die_type.
void reset_die_and_siblings_types(dwarf2_die* start_die, dwarf2_cu* cu) {
  if (cu->per_cu->type_hash == nullptr) return;
  for (dwarf2_die* die = start_die; die != nullptr; die = die->sibling) {
    // A DIE without an entry gets null, which makes tag_type_to_type read it afresh when it is
    // asked for.
    die->type = get_die_type(die, cu->per_cu->type_hash);
    if (die->child != nullptr) reset_die_and_siblings_types(die->child, cu);
  }
}

// Returns the type kept on the DIE or reads it now, and gives an error rather than null when that
// fails. The nesting test comes before the count is raised, so its error leaves nothing to undo.
struct type* tag_type_to_type(dwarf2_die* die, dwarf2_cu* cu) {
  if (die->type != nullptr) return die->type;
  if (type_depth >= kMaxTypeDepth)
    dwarf2_error(_("type of DIE at 0x%lx nests too deeply"), static_cast<unsigned long>(die->offset));
  type_depth++;
  // The destructor lowers the count on return and on an exception alike. Without it, errors caught
  // further up would leave the count raised and in time make shallow types fail.
  struct cleanup_depth {
    ~cleanup_depth() { type_depth--; }
  } restore;
  read_type_die(die, cu);
  // read_type_die merely complains about a tag it does not know and leaves the type null; here
  // that becomes an error.
  if (die->type == nullptr) {
    dump_die(die);
    error(_("Dwarf Error: Cannot find type of die [in module %s]"), dwarf2_module_name());
  }
  return die->type;
}

// No DW_AT_type means void, which is how DWARF describes the result of a void function or the
// target of a void pointer.
struct type* die_type(dwarf2_die* die, dwarf2_cu* cu) {
  dwarf2_cu* type_cu = cu;
  // The attribute may be found on a DIE of another unit, and following it may lead to yet another.
  // The target must be read with its own unit, whose address size, language and type table apply
  // to it.
  dwarf2_attribute* type_attr = dwarf2_attr_in(die, DW_AT_type, &type_cu);
  if (type_attr == nullptr) return builtin_void_type();
  dwarf2_cu* target_cu = type_cu;
  dwarf2_die* type_die = follow_die_ref(die, type_attr, &target_cu);
  struct type* type = tag_type_to_type(type_die, target_cu);
  if (type == nullptr) {
    dump_die(type_die);
    error(_("Dwarf Error: Problem turning type die at offset into dorv type [in module %s]"), dwarf2_module_name());
  }
  return type;
}

// Unlike die_type it has no default: a pointer to member without a class cannot be represented, so
// an absent attribute is an error.
struct type* die_containing_type(dwarf2_die* die, dwarf2_cu* cu) {
  dwarf2_cu* type_cu = cu;
  dwarf2_attribute* type_attr = dwarf2_attr_in(die, DW_AT_containing_type, &type_cu);
  struct type* type = nullptr;
  dwarf2_die* type_die = nullptr;
  if (type_attr != nullptr) {
    dwarf2_cu* target_cu = type_cu;
    type_die = follow_die_ref(die, type_attr, &target_cu);
    type = tag_type_to_type(type_die, target_cu);
  }
  if (type == nullptr) {
    if (type_die != nullptr) dump_die(type_die);
    error(_("Dwarf Error: Problem turning containing type into dorv type [in module %s]"), dwarf2_module_name());
  }
  return type;
}

// Sets the naming prefix for this DIE, then hands it to the reader for its tag. Readers recurse
// through here for their targets, so the prefix in force must be back in place when the nested
// call ends.
void read_type_die(dwarf2_die* die, dwarf2_cu* cu) {
  const char* prev_prefix = processing_current_prefix;
  char* prefix = determine_prefix(die, cu);
  // A null prefix becomes an empty string, so that the readers can use the global without testing
  // it.
  processing_current_prefix = prefix != nullptr ? prefix : "";
  struct restore_prefix {
    const char* prev;
    char* mine;
    ~restore_prefix() {
      // The global is pointed back to the caller's prefix before this call's own string is freed,
      // so it does not refer to freed memory.
      processing_current_prefix = prev;
      xfree(mine);
    }
  } restore{prev_prefix, prefix};
  switch (die->tag) {
    case DW_TAG_class_type:
    case DW_TAG_interface_type:
    case DW_TAG_structure_type:
    case DW_TAG_union_type:
      read_structure_type(die, cu);
      break;
    case DW_TAG_enumeration_type:
      read_enumeration_type(die, cu);
      break;
    case DW_TAG_subprogram:
    case DW_TAG_subroutine_type:
      read_subroutine_type(die, cu);
      break;
    case DW_TAG_array_type:
      read_array_type(die, cu);
      break;
    case DW_TAG_set_type:
      read_set_type(die, cu);
      break;
    case DW_TAG_pointer_type:
      read_tag_pointer_type(die, cu);
      break;
    case DW_TAG_ptr_to_member_type:
      read_tag_ptr_to_member_type(die, cu);
      break;
    case DW_TAG_reference_type:
    // An rvalue reference (C++11, written by clang into DWARF 3 units too) reads as a
    // reference, so that its unit stays readable.
    case DW_TAG_rvalue_reference_type:
      read_tag_reference_type(die, cu);
      break;
    case DW_TAG_const_type:
      read_tag_qualified_type(die, cu, true, false);
      break;
    case DW_TAG_volatile_type:
      read_tag_qualified_type(die, cu, false, true);
      break;
    case DW_TAG_restrict_type:
    case DW_TAG_atomic_type:
      // Reads as the type it qualifies.
      read_tag_qualified_type(die, cu, false, false);
      break;
    case DW_TAG_string_type:
      read_tag_string_type(die, cu);
      break;
    case DW_TAG_typedef:
      read_typedef(die, cu);
      break;
    case DW_TAG_subrange_type:
      read_subrange_type(die, cu);
      break;
    case DW_TAG_base_type:
      read_base_type(die, cu);
      break;
    case DW_TAG_unspecified_type:
      read_unspecified_type(die, cu);
      break;
    default:
      complaint(symfile_complaints, _("unexpected tag in read_type_die: '%s'"), dwarf_tag_name(die->tag));
      break;
  }
}

// Makes the function type from the return type, records it, then fills in the parameters. The
// parameters may come from the abstract instance instead of this DIE, and then they are read with
// that instance's unit.
void read_subroutine_type(dwarf2_die* die, dwarf2_cu* cu) {
  if (die->type != nullptr) return;
  struct type* type = die_type(die, cu);
  if (die->type != nullptr) return;
  // Made in the objfile even for a built-in return type (void), whose derived types
  // would otherwise live on the heap past the objfile.
  struct type* ftype = alloc_type(cu->objfile);
  make_function_type(type, &ftype);
  // Ada has no unprototyped subprograms, but its compiler never says so: a Float argument
  // widened to double would reach the callee as the wrong bits.
  dwarf2_attribute* attr = dwarf2_attr(die, DW_AT_prototyped, cu);
  if ((attr != nullptr && DW_UNSND(attr) != 0) || cu->language == language_cplus || cu->language == language_java ||
      cu->language == language_pascal || cu->language == language_ada)
    TYPE_FLAGS(ftype) |= TYPE_FLAG_PROTOTYPED;
  // The type is known before its parameters are read, so a parameter may refer to it.
  set_die_type(die, ftype, cu);
  // A concrete instance of a function (an out-of-line copy of an inline function, or one
  // the compiler specialised) lists its parameters in an order of its own and may leave
  // out those it replaced by constants: the abstract instance has the declared list.
  dwarf2_die* params_die = die;
  dwarf2_cu* params_cu = cu;
  // An abstract instance without children has no list to offer, so the DIE's own children are used
  // in that case.
  if (dwarf2_attribute* origin = dwarf2_attr(die, DW_AT_abstract_origin, cu); origin != nullptr && die->tag == DW_TAG_subprogram) {
    dwarf2_cu* origin_cu = cu;
    dwarf2_die* abstract = follow_die_ref(die, origin, &origin_cu);
    if (abstract != nullptr && abstract->tag == DW_TAG_subprogram && abstract->child != nullptr) {
      params_die = abstract;
      params_cu = origin_cu;
    }
  }
  if (params_die->child != nullptr) {
    // The first pass counts the parameters so that the array can be allocated once, and notes an
    // ellipsis; the second fills the array. A function with nothing but an ellipsis gets the
    // varargs flag and no fields.
    int nparams = 0;
    for (dwarf2_die* child = params_die->child; child != nullptr && child->tag != 0; child = sibling_die(child)) {
      if (child->tag == DW_TAG_formal_parameter)
        nparams++;
      else if (child->tag == DW_TAG_unspecified_parameters)
        TYPE_FLAGS(ftype) |= TYPE_FLAG_VARARGS;
    }
    if (nparams > 0) {
      // Allocated with the function type's own owner, so the array lives as long as the type. It
      // comes zeroed, and the loop sets just the two members it needs.
      auto* fields = static_cast<field*>(type_owner_zalloc(TYPE_OBJFILE(ftype), nparams * sizeof(field)));
      int iparams = 0;
      for (dwarf2_die* child = params_die->child; child != nullptr && child->tag != 0; child = sibling_die(child)) {
        if (child->tag != DW_TAG_formal_parameter) continue;
        // Artificial parameters are those the compiler adds, such as "this" in a C++ member
        // function.
        attr = dwarf2_attr(child, DW_AT_artificial, params_cu);
        fields[iparams].artificial = attr != nullptr ? (DW_UNSND(attr) & 1) : 0;
        // May lead back to this function type, for example through a parameter that is a pointer
        // to it. Such a reader sees the type with no parameters yet, because the fields are
        // attached after the loop.
        fields[iparams].type = die_type(child, params_cu);
        iparams++;
      }
      TYPE_FIELDS(ftype) = fields;
      TYPE_NFIELDS(ftype) = static_cast<short>(nparams);
    }
  }
}

// Makes a symbol for each named enumerator and a matching field in the type, then a symbol for the
// enumeration itself. The type must have been read beforehand; without one nothing happens.
void process_enumeration_scope(dwarf2_die* die, dwarf2_cu* cu) {
  struct type* this_type = die->type;
  if (this_type == nullptr) return;
  std::vector<field> fields;
  int unsigned_enum = 1;
  if (die->child != nullptr) {
    for (dwarf2_die* child = die->child; child != nullptr && child->tag != 0; child = sibling_die(child)) {
      if (child->tag != DW_TAG_enumerator) {
        // Anything else nested in the enumeration goes through the general pass and adds no field.
        process_die(child, cu);
        continue;
      }
      const char* name = dwarf2_name(child, cu);
      if (name == nullptr) continue;
      symbol* sym = new_symbol(child, this_type, cu);
      if (sym == nullptr) continue;
      // A single negative value makes the whole enumeration signed: values -1, 0 and 1 clear the
      // flag, while 0, 1 and 2 leave it set.
      if (sym->ginfo.value.ivalue < 0) unsigned_enum = 0;
      field f{};
      f.name = const_cast<char*>(SYMBOL_LINKAGE_NAME(sym));
      // An enumerator has no position in memory; its field keeps the constant in bitpos instead.
      f.loc.bitpos = static_cast<int>(sym->ginfo.value.ivalue);
      f.type = nullptr;
      f.bitsize = 0;
      f.static_kind = 0;
      fields.push_back(f);
    }
    if (!fields.empty()) {
      TYPE_NFIELDS(this_type) = static_cast<short>(fields.size());
      TYPE_FIELDS(this_type) =
          static_cast<field*>(type_owner_zalloc(cu->objfile, fields.size() * sizeof(field)));
      // The vector ends with this function, so its fields are copied to memory owned by the
      // objfile.
      memcpy(TYPE_FIELDS(this_type), fields.data(), fields.size() * sizeof(field));
    }
    if (unsigned_enum) TYPE_FLAGS(this_type) |= TYPE_FLAG_UNSIGNED;
  }
  new_symbol(die, this_type, cu);
}

// Gives each member the block's address plus its own offset: a block at 0x5000 with a member at
// offset 8 puts the symbol at 0x5008.
void read_common_block(dwarf2_die* die, dwarf2_cu* cu) {
  CORE_ADDR base = 0;
  dwarf2_attribute* attr = dwarf2_attr(die, DW_AT_location, cu);
  // With no location, or one that is not a block, the base stays 0 and the members get their bare
  // offsets; the second case also draws a complaint.
  if (attr != nullptr) {
    if (attr_form_is_block(attr))
      base = decode_locdesc(DW_BLOCK(attr), cu);
    else if (attr_form_is_section_offset(attr))
      dwarf2_complex_location_expr_complaint();
    else
      dwarf2_invalid_attrib_class_complaint("DW_AT_location", "common block member");
  }
  for (dwarf2_die* child = die->child; child != nullptr && child->tag != 0; child = sibling_die(child)) {
    symbol* sym = new_symbol(child, nullptr, cu);
    attr = dwarf2_attr(child, DW_AT_data_member_location, cu);
    // A child without a member location is not given an address or added to the global list here.
    if (sym != nullptr && attr != nullptr) {
      // A constant member location is taken as it is, as for data members.
      CORE_ADDR off = attr_form_is_block(attr) ? decode_locdesc(DW_BLOCK(attr), cu)
                                               : static_cast<CORE_ADDR>(dwarf2_get_attr_constant_value(attr, 0));
      sym->ginfo.value.address = base + off;
      add_symbol_to_list(sym, &global_symbols);
    }
  }
}

// Structures, classes and unions with their members, base classes, methods and
// virtual-table pointer, namespaces, and the qualified names of C++ and Java scopes.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/cplus/demangle_style.h"
#include "dorv/dwarf/dwarf2read.h"
#include "dorv/errors/errors.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/symtab/complaints.h"
#include "dorv/symtab/symtab.h"
#include "dorv/cplus/cp_namespace.h"
#include "dorv/cplus/cp_support.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/text/utils.h"
#include "support/demangle.h"


namespace {

// Turns debugging entries for records and namespaces into types, and works out the scope names
// those types carry. read_structure_type gathers a record's members into a struct_fields, and the
// two attach functions then copy them into arrays owned by the objfile. process_structure_scope
// works on the type already stored in the entry, descending into nested entries and then making
// the symbol. The functions share processing_current_prefix, the name of the scope being read; one
// that changes it puts the old value back before freeing any string it pointed at.
constexpr int bits_per_byte = 8;

// One data member, static member or base class, held until the number of fields is known.
// Accessibility and virtuality sit beside the field because they end up in bit vectors of the
// type's C++ part, not in the field itself.
struct field_entry {
  int accessibility;
  int virtuality;
  field fld;
};

struct method_entry {
  member_function fnfield;
};

// The overloads that share one name. The name is the pointer dwarf2_name gave; it is copied to the
// obstack when the list is attached to the type.
struct method_list {
  const char* name;
  std::vector<method_entry> methods;
};

// Fields stay in the order their entries were read, bases among them. Later steps take the first
// nbaseclasses fields to be the bases, which relies on inheritance entries coming before the other
// members.
struct struct_fields {
  std::vector<field_entry> fields;
  int nbaseclasses = 0;
  // Set once a field is not public. The attach step allocates the access bit vectors only then, so
  // an entry with private or protected access must never be stored without it.
  bool non_public_fields = false;
  std::vector<method_list> fnfieldlists;
};

// Java tables are recognised by the prefix "vtable", others by "_vptr" followed by a C++ marker
// character. Reading name[5] stays inside the string: the five characters before it have matched,
// so it is at worst the terminating null.
bool is_vtable_name(const char* name, dwarf2_cu* cu) {
  if (cu->language == language_java && strncmp(name, "vtable", 6) == 0) return true;
  return strncmp(name, "_vptr", 5) == 0 && is_cplus_marker(name[5]);
}

// Gives a byte offset from the start of the object, taken from a constant or by evaluating a
// location expression. Any other form is reported and yields 0, so the member is still recorded,
// at the start of the object.
CORE_ADDR member_location(dwarf2_attribute* attr, dwarf2_cu* cu) {
  if (attr_form_is_constant(attr)) return static_cast<CORE_ADDR>(dwarf2_get_attr_constant_value(attr, 0));
  if (attr_form_is_block(attr)) return decode_locdesc(DW_BLOCK(attr), cu);
  dwarf2_complex_location_expr_complaint();
  return 0;
}

// The bytes a record's members reach, those of its variants included: the size of a
// record whose own size is an expression over the object.
int members_extent(dwarf2_die* die, dwarf2_cu* cu) {
  int extent = 0;
  for (dwarf2_die* child = die->child; child != nullptr && child->tag != 0; child = sibling_die(child)) {
    if (child->tag == DW_TAG_variant_part || child->tag == DW_TAG_variant) {
      // Variants share the same storage, so the extent is the largest of them and not their sum.
      extent = std::max(extent, members_extent(child, cu));
      continue;
    }
    // A member that is only a declaration is static and takes no room in the object.
    if (child->tag != DW_TAG_member || die_is_declaration(child, cu)) continue;
    dwarf2_attribute* location = dwarf2_attr(child, DW_AT_data_member_location, cu);
    dwarf2_attribute* size = dwarf2_attr(child, DW_AT_byte_size, cu);
    // A member without a location, as in a union, starts at offset 0.
    LONGEST offset = location != nullptr ? static_cast<LONGEST>(member_location(location, cu)) : 0;
    LONGEST length = size != nullptr && attr_form_is_constant(size) ? static_cast<LONGEST>(DW_UNSND(size))
                                                                    : TYPE_LENGTH(check_typedef(die_type(child, cu)));
    // A member at offset 8 with length 4 raises the extent to 12. Negative values and ends that
    // would not fit an int are left out, which keeps the cast below in range.
    if (offset >= 0 && length >= 0 && offset + length < INT_MAX)
      extent = std::max(extent, static_cast<int>(offset + length));
  }
  return extent;
}

// The accessibility of a member, method or base that has no DW_AT_accessibility. Version 2
// of the format makes a base private and anything else public; version 3 makes what a
// class holds private and what a structure or union holds public. clang leaves out the
// attribute by the later rule at every version it writes.
int default_accessibility(const dwarf2_die* die, const dwarf2_cu* cu) {
  bool later_rule = cu->header.version >= 3 || (cu->producer != nullptr && strstr(cu->producer, "clang version") != nullptr);
  // Under the earlier rule the parent does not matter: a data member of a class without the
  // attribute counts as public.
  if (!later_rule) return die->tag == DW_TAG_inheritance ? DW_ACCESS_private : DW_ACCESS_public;
  // Here the parent's tag decides for bases too: a base of a class is private, a base of a
  // structure public.
  return die->parent != nullptr && die->parent->tag == DW_TAG_class_type ? DW_ACCESS_private : DW_ACCESS_public;
}

// Appends one entry to fip, in one of three shapes: a data member with a bit position, a static
// member found by its linkage or qualified name, or a base class. Offsets arrive in bytes and are
// stored in bits, so a member at byte 4 gets bitpos 32.
void dwarf2_add_field(struct_fields* fip, dwarf2_die* die, dwarf2_cu* cu) {
  field_entry fe{};
  field* fp = &fe.fld;
  dwarf2_attribute* attr = dwarf2_attr(die, DW_AT_accessibility, cu);
  fe.accessibility = attr != nullptr ? static_cast<int>(DW_UNSND(attr)) : default_accessibility(die, cu);
  if (fe.accessibility != DW_ACCESS_public) fip->non_public_fields = true;
  attr = dwarf2_attr(die, DW_AT_virtuality, cu);
  fe.virtuality = attr != nullptr ? static_cast<int>(DW_UNSND(attr)) : DW_VIRTUALITY_none;

  // A member entry that is not a declaration occupies space in the object. A declared one goes to
  // the static branch below, together with DW_TAG_variable children.
  if (die->tag == DW_TAG_member && !die_is_declaration(die, cu)) {
    fp->type = die_type(die, cu);
    attr = dwarf2_attr(die, DW_AT_bit_size, cu);
    // A bitsize of 0 marks an ordinary member that is not a bit field.
    fp->bitsize = attr != nullptr ? (DW_UNSND(attr) & 0x1fffffff) : 0;
    attr = dwarf2_attr(die, DW_AT_data_member_location, cu);
    fp->loc.bitpos = attr != nullptr ? static_cast<int>(member_location(attr, cu) * bits_per_byte) : 0;
    attr = dwarf2_attr(die, DW_AT_bit_offset, cu);
    if (attr != nullptr) {
      // DW_AT_bit_offset counts from the most significant bit of the storage unit. Big-endian bit
      // numbering starts at that same end, so the offset is added unchanged.
      if (current_dorvarch != nullptr && dorvarch_bits_big_endian(current_dorvarch)) {
        fp->loc.bitpos += static_cast<int>(DW_UNSND(attr));
      } else {
        // Little-endian bit numbering counts from the storage unit's other end.
        int anonymous_size;
        dwarf2_attribute* size_attr = dwarf2_attr(die, DW_AT_byte_size, cu);
        // The storage unit may be given by DW_AT_byte_size; failing that, it is as wide as the
        // declared type.
        anonymous_size = size_attr != nullptr ? static_cast<int>(DW_UNSND(size_attr)) : TYPE_LENGTH(fp->type);
        // For a 5-bit field with bit offset 24 in a 4-byte unit this adds 32 - 24 - 5 = 3. If the
        // unit lies at byte 4, the final bitpos is 32 + 3 = 35.
        fp->loc.bitpos += anonymous_size * bits_per_byte - static_cast<int>(DW_UNSND(attr)) -
                          static_cast<int>(fp->bitsize);
      }
    }
    const char* fieldname = dwarf2_name(die, cu);
    // A nameless member, such as an anonymous union, gets an empty name rather than a null one.
    fp->name = obsavestring(fieldname != nullptr ? fieldname : "", fieldname != nullptr ? strlen(fieldname) : 0,
                            &cu->objfile->objfile_obstack);
    // Members the compiler made up are private whatever their attribute says. The flag has to be
    // set again here, because the check above may have seen a public member.
    if (dwarf2_attr(die, DW_AT_artificial, cu) != nullptr) {
      fp->artificial = 1;
      fe.accessibility = DW_ACCESS_private;
      fip->non_public_fields = true;
    }
  } else if (die->tag == DW_TAG_member || die->tag == DW_TAG_variable) {
    const char* fieldname = dwarf2_name(die, cu);
    // A static member without a name could not be looked up, so nothing is appended for it.
    if (fieldname == nullptr) return;
    dwarf2_attribute* linkage = dwarf2_attr(die, DW_AT_MIPS_linkage_name, cu);
    const char* physname = linkage != nullptr ? DW_STRING(linkage) : nullptr;
    fp->static_kind = 1;
    // Without a linkage name the member is found by its qualified name.
    if (physname != nullptr)
      fp->loc.physname = obsavestring(physname, strlen(physname), &cu->objfile->objfile_obstack);
    else
      fp->loc.physname = typename_concat(&cu->objfile->objfile_obstack, processing_current_prefix, fieldname, cu);
    fp->type = die_type(die, cu);
    fp->name = obsavestring(fieldname, strlen(fieldname), &cu->objfile->objfile_obstack);
  } else if (die->tag == DW_TAG_inheritance) {
    attr = dwarf2_attr(die, DW_AT_data_member_location, cu);
    // A base without a location keeps the bitpos of 0 it got from the zeroed entry.
    if (attr != nullptr) fp->loc.bitpos = static_cast<int>(member_location(attr, cu) * bits_per_byte);
    fp->bitsize = 0;
    fp->type = die_type(die, cu);
    // The field shares the name string of the base's own type; no copy is made here.
    fp->name = const_cast<char*>(type_name_no_tag(fp->type));
    fip->nbaseclasses++;
  }
  fip->fields.push_back(fe);
}

// Sizes the type's field array from the collected entries, copies them in, and turns their access
// and virtuality into bits indexed by field number. The caller skips this for a record without
// fields, whose count and array stay as they were allocated.
void dwarf2_attach_fields_to_type(struct_fields* fip, struct type* type, dwarf2_cu* cu) {
  int nfields = static_cast<int>(fip->fields.size());
  TYPE_NFIELDS(type) = static_cast<short>(nfields);
  TYPE_FIELDS(type) = static_cast<field*>(type_owner_zalloc(cu->objfile, nfields * sizeof(field)));
  if (fip->non_public_fields) {
    allocate_cplus_struct_type(type);
    // One bit per field, rounded up with a spare: 7 fields take 1 byte, 8 fields take 2.
    size_t bytes = nfields / 8 + 1;
    TYPE_CPLUS_SPECIFIC(type)->private_field_bits = static_cast<unsigned char*>(type_owner_zalloc(cu->objfile, bytes));
    TYPE_CPLUS_SPECIFIC(type)->protected_field_bits =
        static_cast<unsigned char*>(type_owner_zalloc(cu->objfile, bytes));
    TYPE_CPLUS_SPECIFIC(type)->ignore_field_bits = static_cast<unsigned char*>(type_owner_zalloc(cu->objfile, bytes));
  }
  if (fip->nbaseclasses) {
    // The C++ part starts out as a shared default, so the type needs one of its own before the
    // base count and the virtual bits are written.
    allocate_cplus_struct_type(type);
    TYPE_CPLUS_SPECIFIC(type)->virtual_field_bits =
        static_cast<unsigned char*>(type_owner_zalloc(cu->objfile, fip->nbaseclasses / 8 + 1));
    TYPE_N_BASECLASSES(type) = static_cast<short>(fip->nbaseclasses);
  }
  for (int i = 0; i < nfields; i++) {
    const field_entry& fe = fip->fields[i];
    TYPE_FIELD(type, i) = fe.fld;
    switch (fe.accessibility) {
      case DW_ACCESS_private:
        // Field 10 is bit 2 of byte 1. The vector exists whenever this case is reached, since a
        // private entry has set non_public_fields.
        TYPE_CPLUS_SPECIFIC(type)->private_field_bits[i >> 3] |= 1 << (i & 7);
        break;
      case DW_ACCESS_protected:
        TYPE_CPLUS_SPECIFIC(type)->protected_field_bits[i >> 3] |= 1 << (i & 7);
        break;
      case DW_ACCESS_public:
        break;
      // An unknown access code is reported and sets no bit, which leaves the field looking public.
      default:
        complaint(symfile_complaints, _("unsupported accessibility %d"), fe.accessibility);
        break;
    }
    // virtual_field_bits has room for the bases alone, so the index test must come before any
    // write to it.
    if (i < fip->nbaseclasses &&
        (fe.virtuality == DW_VIRTUALITY_virtual || fe.virtuality == DW_VIRTUALITY_pure_virtual))
      TYPE_CPLUS_SPECIFIC(type)->virtual_field_bits[i >> 3] |= 1 << (i & 7);
  }
}

// Adds one method to the overload list of its name, starting a new list for a name not seen
// before. It reads die->type directly, so the caller must already have run read_type_die on the
// entry.
void dwarf2_add_member_fn(struct_fields* fip, dwarf2_die* die, struct type* type, dwarf2_cu* cu) {
  const char* fieldname = dwarf2_name(die, cu);
  if (fieldname == nullptr) return;
  const char* physname = dwarf2_linkage_name(die, cu);
  method_list* flp = nullptr;
  for (method_list& l : fip->fnfieldlists)
    if (strcmp(l.name, fieldname) == 0) {
      flp = &l;
      break;
    }
  // The pointer is taken after the push, since growing the vector moves its elements. Nothing else
  // is added to the outer vector before flp is last used.
  if (flp == nullptr) {
    fip->fnfieldlists.push_back({fieldname, {}});
    flp = &fip->fnfieldlists.back();
  }
  method_entry me{};
  member_function* fnp = &me.fnfield;
  fnp->physname = obsavestring(physname != nullptr ? physname : "", physname != nullptr ? strlen(physname) : 0,
                               &cu->objfile->objfile_obstack);
  fnp->type = alloc_type(cu->objfile);
  struct type* die_t = die->type;
  if (die_t != nullptr && TYPE_CODE(die_t) == TYPE_CODE_FUNC) {
    int nparams = TYPE_NFIELDS(die_t);
    smash_to_method_type(fnp->type, type, TYPE_TARGET_TYPE(die_t), TYPE_FIELDS(die_t), nparams,
                         TYPE_VARARGS(die_t));
    // A method's first parameter is its artificial `this`. With no parameters, or a first one that
    // is not artificial, the method is static.
    if (nparams == 0 || TYPE_FIELD_ARTIFICIAL(die_t, 0) == 0) fnp->voffset = VOFFSET_STATIC;
  } else {
    complaint(symfile_complaints, _("member function type missing for '%s'"), fnp->physname);
  }
  if (dwarf2_attr(die, DW_AT_containing_type, cu) != nullptr) fnp->fcontext = die_containing_type(die, cu);
  dwarf2_attribute* attr = dwarf2_attr(die, DW_AT_accessibility, cu);
  unsigned accessibility = attr != nullptr ? static_cast<unsigned>(DW_UNSND(attr)) : default_accessibility(die, cu);
  if (accessibility == DW_ACCESS_protected) fnp->is_protected = 1;
  if (accessibility == DW_ACCESS_private) fnp->is_private = 1;
  attr = dwarf2_attr(die, DW_AT_artificial, cu);
  if (attr != nullptr && DW_UNSND(attr) != 0) fnp->is_artificial = 1;
  // The table slot is stored plus 2, so slot 0 becomes 2 and differs from the 0 that a method
  // without a slot keeps. This comes after the static test and overrides its result.
  attr = dwarf2_attr(die, DW_AT_vtable_elem_location, cu);
  if (attr != nullptr) {
    if (attr_form_is_block(attr))
      fnp->voffset = static_cast<unsigned>(decode_locdesc(DW_BLOCK(attr), cu) + 2) & 0xffff;
    else if (attr_form_is_section_offset(attr))
      dwarf2_complex_location_expr_complaint();
    else
      dwarf2_invalid_attrib_class_complaint("DW_AT_vtable_elem_location", fieldname);
  }
  flp->methods.push_back(me);
}

// Copies the overload lists into objfile storage, after which the vectors in fip can go. Two
// counts are kept: three overloads of `f` and one `g` give 2 lists and a total of 4 methods.
void dwarf2_attach_fn_fields_to_type(struct_fields* fip, struct type* type, dwarf2_cu* cu) {
  allocate_cplus_struct_type(type);
  int nlists = static_cast<int>(fip->fnfieldlists.size());
  TYPE_FN_FIELDLISTS(type) = static_cast<fn_fieldlist*>(type_owner_zalloc(cu->objfile, nlists * sizeof(fn_fieldlist)));
  int total = 0;
  for (int i = 0; i < nlists; i++) {
    method_list& l = fip->fnfieldlists[i];
    fn_fieldlist* fn_flp = &TYPE_FN_FIELDLIST(type, i);
    fn_flp->name = obsavestring(l.name, strlen(l.name), &cu->objfile->objfile_obstack);
    fn_flp->length = static_cast<int>(l.methods.size());
    fn_flp->fn_fields =
        static_cast<member_function*>(type_owner_zalloc(cu->objfile, l.methods.size() * sizeof(member_function)));
    for (size_t k = 0; k < l.methods.size(); k++) fn_flp->fn_fields[k] = l.methods[k].fnfield;
    total += fn_flp->length;
  }
  TYPE_NFN_FIELDS(type) = static_cast<short>(nlists);
  TYPE_NFN_FIELDS_TOTAL(type) = static_cast<short>(total);
}

// A nameless structure of exactly "__pfn" and "__delta" is a pointer to member function.
bool quirk_member_function_pointer(dwarf2_die* die, dwarf2_cu* cu) {
  // A structure with a name is left alone, even if its members would match.
  if (die->tag != DW_TAG_structure_type || dwarf2_attr(die, DW_AT_name, cu) != nullptr) return false;
  dwarf2_die* pfn_die = die->child;
  if (pfn_die == nullptr || pfn_die->tag != DW_TAG_member) return false;
  dwarf2_die* delta_die = pfn_die->sibling;
  if (delta_die == nullptr || delta_die->tag != DW_TAG_member) return false;
  // A third child rules the pattern out. The end of the children is either a null sibling or an
  // entry with tag 0.
  if (delta_die->sibling != nullptr && delta_die->sibling->tag != 0) return false;
  const char* n1 = dwarf2_name(pfn_die, cu);
  const char* n2 = dwarf2_name(delta_die, cu);
  if (n1 == nullptr || n2 == nullptr || strcmp(n1, "__pfn") != 0 || strcmp(n2, "__delta") != 0) return false;
  struct type* pfn_type = die_type(pfn_die, cu);
  if (TYPE_CODE(pfn_type) != TYPE_CODE_PTR) return false;
  struct type* fn = TYPE_TARGET_TYPE(pfn_type);
  // The function needs at least one parameter, because the class is read from the pointer type of
  // the first, the `this` argument.
  if (fn == nullptr || TYPE_CODE(fn) != TYPE_CODE_FUNC || TYPE_NFIELDS(fn) < 1) return false;
  struct type* self = TYPE_FIELD_TYPE(fn, 0);
  if (self == nullptr || TYPE_CODE(self) != TYPE_CODE_PTR) return false;
  struct type* domain = TYPE_TARGET_TYPE(self);
  struct type* method = alloc_type(cu->objfile);
  smash_to_method_type(method, domain, TYPE_TARGET_TYPE(fn), TYPE_FIELDS(fn), TYPE_NFIELDS(fn), TYPE_VARARGS(fn));
  // The entry's type becomes the member pointer itself. read_structure_type then returns early,
  // and no structure type is made for the entry.
  set_die_type(die, lookup_methodptr_type(method), cu);
  return true;
}

// Builds the qualified name of a class in the scope given by processing_current_prefix. The result
// is heap memory that the caller frees.
char* determine_class_name(dwarf2_die* die, dwarf2_cu* cu) {
  const char* prev_prefix = processing_current_prefix;
  char* spec_prefix = nullptr;
  dwarf2_cu* spec_cu = cu;
  // A class defined outside its scope points back to its declaration, and the scope of that
  // declaration is the one that counts. It replaces the current prefix until the name is built.
  dwarf2_die* spec_die = die_specification(die, &spec_cu);
  if (spec_die != nullptr) {
    spec_prefix = determine_prefix(spec_die, spec_cu);
    processing_current_prefix = spec_prefix != nullptr ? spec_prefix : "";
  }
  char* new_prefix = nullptr;
  // When no namespace information has been seen, the scope can only be recovered from the linkage
  // names of the methods. The first method that yields a class name settles it.
  if (!processing_has_namespace_info) {
    for (dwarf2_die* child = die->child; child != nullptr && child->tag != 0; child = sibling_die(child))
      if (child->tag == DW_TAG_subprogram) {
        const char* phys = dwarf2_linkage_name(child, cu);
        new_prefix = phys != nullptr ? class_name_from_physname(phys, cu) : nullptr;
        if (new_prefix != nullptr) break;
      }
  }
  if (new_prefix == nullptr) {
    const char* name = dwarf2_name(die, cu);
    new_prefix = typename_concat(nullptr, processing_current_prefix, name != nullptr ? name : "<<anonymous>>", cu);
  }
  processing_current_prefix = prev_prefix;
  xfree(spec_prefix);
  return new_prefix;
}

}  // namespace

// Gives null outside C++ or without a linkage name, and callers then fall back to joining prefix
// and name.
char* class_name_from_physname(const char* physname, dwarf2_cu* cu) {
  if (cu->language != language_cplus || physname == nullptr) return nullptr;
  return cp_class_name_from_physname(physname);
}

// Joins prefix and suffix with "." for Java and "::" otherwise, and with no separator if either is
// empty. The result lives on obs when one is given; with a null obs it is heap memory that the
// caller must free.
char* typename_concat(struct obstack* obs, const char* prefix, const char* suffix, dwarf2_cu* cu) {
  if (prefix == nullptr) prefix = "";
  if (suffix == nullptr) suffix = "";
  const char* sep = (prefix[0] == '\0' || suffix[0] == '\0') ? "" : cu->language == language_java ? "." : "::";
  if (obs != nullptr) return obconcat(obs, prefix, sep, suffix);
  // The 3 covers the longer separator and the terminating null: "N" and "In" need 1 + 2 + 3 = 6
  // bytes for "N::In".
  size_t len = strlen(prefix) + strlen(suffix) + 3;
  auto* retval = static_cast<char*>(xmalloc(len));
  snprintf(retval, len, "%s%s%s", prefix, sep, suffix);
  return retval;
}

// Names the scope around an entry by climbing its parents. The result is null for languages other
// than C++ and Java and an empty string at the top level; otherwise the caller owns a heap string.
// Parents that have been read give their stored tag name, which saves the climb.
char* determine_prefix(dwarf2_die* die, dwarf2_cu* cu) {
  if (!cu_is_cplus_or_java(cu)) return nullptr;
  // Scopes nest as deep as the tree, which the reader bounds.
  dwarf2_die* parent = die->parent;
  if (parent == nullptr) return xstrdup("");
  switch (parent->tag) {
    case DW_TAG_namespace: {
      if (parent->type != nullptr && TYPE_TAG_NAME(parent->type) != nullptr) return xstrdup(TYPE_TAG_NAME(parent->type));
      int dummy;
      char* parent_prefix = determine_prefix(parent, cu);
      char* retval = typename_concat(nullptr, parent_prefix, namespace_name(parent, &dummy, cu), cu);
      xfree(parent_prefix);
      return retval;
    }
    // A union is a class too: a type declared inside one is named by it ("U::In"), as
    // the partial pass and the qualified-type lookup already take it.
    case DW_TAG_class_type:
    case DW_TAG_interface_type:
    case DW_TAG_structure_type:
    case DW_TAG_union_type: {
      if (parent->type != nullptr && TYPE_TAG_NAME(parent->type) != nullptr) return xstrdup(TYPE_TAG_NAME(parent->type));
      // determine_class_name takes its scope from the shared prefix, so the parent's own scope is
      // installed for the call. The old value returns before new_prefix is freed.
      const char* old_prefix = processing_current_prefix;
      char* new_prefix = determine_prefix(parent, cu);
      processing_current_prefix = new_prefix != nullptr ? new_prefix : "";
      char* retval = determine_class_name(parent, cu);
      processing_current_prefix = old_prefix;
      xfree(new_prefix);
      return retval;
    }
    default:
      // Functions, blocks and other parents add nothing to the name; the search goes on above
      // them.
      return determine_prefix(parent, cu);
  }
}

// Builds the type of a record once and stores it in the entry; a second call returns at once. The
// early returns come before the prefix is touched, so they need no restoring.
void read_structure_type(dwarf2_die* die, dwarf2_cu* cu) {
  if (die->type != nullptr) return;
  if (quirk_member_function_pointer(die, cu)) return;
  objfile* objfile = cu->objfile;
  struct type* type = alloc_type(objfile);
  // This default is shared between types and must not be written through.
  TYPE_CPLUS_SPECIFIC(type) = const_cast<cplus_struct_type*>(&cplus_struct_default);
  const char* previous_prefix = processing_current_prefix;
  char* my_prefix = nullptr;
  const char* name = dwarf2_name(die, cu);
  if (name != nullptr) {
    if (cu_is_cplus_or_java(cu)) {
      char* new_prefix = determine_class_name(die, cu);
      TYPE_TAG_NAME(type) = obsavestring(new_prefix, strlen(new_prefix), &objfile->objfile_obstack);
      // The heap string stays alive as the prefix while the members are read, and is freed at the
      // end. The type keeps its own copy on the obstack.
      my_prefix = new_prefix;
      processing_current_prefix = my_prefix;
    } else {
      TYPE_TAG_NAME(type) = obsavestring(name, strlen(name), &objfile->objfile_obstack);
    }
  }
  if (die->tag == DW_TAG_union_type) {
    TYPE_CODE(type) = TYPE_CODE_UNION;
  } else {
    TYPE_CODE(type) = TYPE_CODE_STRUCT;
  }
  dwarf2_attribute* attr = dwarf2_attr(die, DW_AT_byte_size, cu);
  bool size_is_expression = attr != nullptr && attr_form_is_block(attr);
  // For an expression the length stays 0 until the type is recorded, because measuring the members
  // may lead back to this same record.
  TYPE_LENGTH(type) = attr != nullptr && !size_is_expression ? static_cast<int>(DW_UNSND(attr)) : 0;
  TYPE_FLAGS(type) |= TYPE_FLAG_STUB_SUPPORTED;
  if (die_is_declaration(die, cu)) TYPE_FLAGS(type) |= TYPE_FLAG_STUB;
  // Recorded before the members, so that members may refer to the structure.
  set_die_type(die, type, cu);
  // A size given as an expression (GNAT's records with variants) depends on the object;
  // the type takes the extent of its members instead, never the block's address.
  if (size_is_expression) TYPE_LENGTH(type) = members_extent(die, cu);

  // A declaration is left as a stub without members, even if it has children.
  if (die->child != nullptr && !die_is_declaration(die, cu)) {
    struct_fields fi;
    // A C++ class has a C++ part even when all its members are private by default.
    if (die->tag == DW_TAG_class_type) allocate_cplus_struct_type(type);
    for (dwarf2_die* child = die->child; child != nullptr && child->tag != 0; child = sibling_die(child)) {
      if (child->tag == DW_TAG_member || child->tag == DW_TAG_variable || child->tag == DW_TAG_inheritance) {
        dwarf2_add_field(&fi, child, cu);
      } else if (child->tag == DW_TAG_subprogram) {
        // The method's function type has to exist before dwarf2_add_member_fn looks at it.
        read_type_die(child, cu);
        dwarf2_add_member_fn(&fi, child, type, cu);
      }
    }
    // Fields go in before the methods, because the search for the table pointer below walks the
    // type's finished field array.
    if (!fi.fields.empty()) dwarf2_attach_fields_to_type(&fi, type, cu);
    if (!fi.fnfieldlists.empty()) {
      dwarf2_attach_fn_fields_to_type(&fi, type, cu);
      // DW_AT_containing_type names the class that holds the virtual table pointer. It is looked
      // at only for records that have methods.
      if (dwarf2_attr(die, DW_AT_containing_type, cu) != nullptr) {
        struct type* t = die_containing_type(die, cu);
        TYPE_VPTR_BASETYPE(type) = t;
        if (t == type) {
          int i;
          // The class holds the pointer itself. The search runs from the last field down and stops
          // before the bases, so an index below the base count means it was not found.
          for (i = TYPE_NFIELDS(t) - 1; i >= TYPE_N_BASECLASSES(t); --i) {
            const char* fieldname = TYPE_FIELD_NAME(t, i);
            if (fieldname != nullptr && is_vtable_name(fieldname, cu)) {
              TYPE_VPTR_FIELDNO(type) = static_cast<short>(i);
              break;
            }
          }
          if (i < TYPE_N_BASECLASSES(t))
            complaint(symfile_complaints, _("virtual function table pointer not found when defining class '%s'"),
                      TYPE_TAG_NAME(type) != nullptr ? TYPE_TAG_NAME(type) : "");
        } else {
          // The pointer is inherited, so the field number is the one recorded for the base that
          // holds it.
          TYPE_VPTR_FIELDNO(type) = TYPE_VPTR_FIELDNO(t);
        }
      } else if (cu->producer != nullptr &&
                 strncmp(cu->producer, "IBM(R) XL C/C++ Advanced Edition", 32) == 0) {
        // This compiler's units give no containing type here, so the pointer is recognised by its
        // field name, "__vfp".
        for (int i = TYPE_NFIELDS(type) - 1; i >= TYPE_N_BASECLASSES(type); --i)
          if (TYPE_FIELD_NAME(type, i) != nullptr && strcmp(TYPE_FIELD_NAME(type, i), "__vfp") == 0) {
            TYPE_VPTR_FIELDNO(type) = static_cast<short>(i);
            TYPE_VPTR_BASETYPE(type) = type;
            break;
          }
      }
    }
  }
  // Records the keyword: 0 for class, 1 for union, 2 for structures and interfaces. Types without
  // a C++ part of their own are skipped.
  if (HAVE_CPLUS_STRUCT(type))
    TYPE_DECLARED_TYPE(type) = die->tag == DW_TAG_class_type ? 0 : die->tag == DW_TAG_union_type ? 1 : 2;
  processing_current_prefix = previous_prefix;
  xfree(my_prefix);
}

// Processes what is nested in a record, then makes the record's own symbol. It needs the type that
// read_structure_type stored and does nothing without one.
void process_structure_scope(dwarf2_die* die, dwarf2_cu* cu) {
  struct type* type = die->type;
  if (type == nullptr) return;
  const char* previous_prefix = processing_current_prefix;
  // The tag name belongs to the type, so this prefix needs no freeing. A nameless record leaves
  // the enclosing scope in place.
  if (TYPE_TAG_NAME(type) != nullptr) processing_current_prefix = TYPE_TAG_NAME(type);
  for (dwarf2_die* child = die->child; child != nullptr && child->tag != 0; child = sibling_die(child)) {
    if (child->tag == DW_TAG_member || child->tag == DW_TAG_variable || child->tag == DW_TAG_inheritance) continue;
    process_die(child, cu);
  }
  // A bare declaration without a size gets no symbol.
  if (dwarf2_attr(die, DW_AT_byte_size, cu) != nullptr || !die_is_declaration(die, cu)) new_symbol(die, type, cu);
  processing_current_prefix = previous_prefix;
}

// Finds a namespace's name, following its extension links while the entries have none. The depth
// limit ends a chain that loops, which then counts as anonymous.
const char* namespace_name(dwarf2_die* die, int* is_anonymous, dwarf2_cu* cu) {
  dwarf2_cu* ext_cu = cu;
  const char* name = nullptr;
  int depth = 0;
  for (dwarf2_die* current = die; current != nullptr && depth < MAX_REFERENCE_DEPTH; depth++) {
    name = dwarf2_name(current, ext_cu);
    if (name != nullptr) break;
    current = dwarf2_extension(current, &ext_cu);
  }
  *is_anonymous = name == nullptr;
  return name != nullptr ? name : "(anonymous namespace)";
}

void read_namespace(dwarf2_die* die, dwarf2_cu* cu) {
  objfile* objfile = cu->objfile;
  const char* previous_prefix = processing_current_prefix;
  int is_anonymous;
  const char* name = namespace_name(die, &is_anonymous, cu);
  // Both branches give heap memory, so one xfree at the end serves either.
  char* full = previous_prefix[0] == '\0' ? xstrdup(name) : typename_concat(nullptr, previous_prefix, name, cu);
  processing_current_prefix = full;
  dwarf2_cu* ext_cu = cu;
  // An entry that extends an earlier namespace creates no second type or symbol; its children are
  // still read under the same full name.
  if (dwarf2_extension(die, &ext_cu) == nullptr) {
    struct type* type = init_type(TYPE_CODE_NAMESPACE, 0, 0, full, objfile);
    // The type needs a copy that outlasts `full`, which is freed when this function returns.
    TYPE_NAME(type) = obsavestring(full, strlen(full), &objfile->objfile_obstack);
    TYPE_TAG_NAME(type) = TYPE_NAME(type);
    set_die_type(die, type, cu);
    new_symbol(die, type, cu);
    // The two lengths mark the outer and inner scope within one string: for "A::(anonymous
    // namespace)" they are 1 and 24.
    if (is_anonymous)
      cp_add_using_directive(full, static_cast<unsigned>(strlen(previous_prefix)), static_cast<unsigned>(strlen(full)));
  }
  for (dwarf2_die* child = die->child; child != nullptr && child->tag != 0; child = sibling_die(child))
    process_die(child, cu);
  processing_current_prefix = previous_prefix;
  xfree(full);
}

// "using namespace N;": N becomes visible in the namespace being read. Imports of anything
// but a namespace record nothing.
void read_import_statement(dwarf2_die* die, dwarf2_cu* cu) {
  dwarf2_attribute* import = dwarf2_attr(die, DW_AT_import, cu);
  if (import == nullptr) return;
  // Following the reference may end in another unit, so the target's name and prefix are worked
  // out with target_cu.
  dwarf2_cu* target_cu = cu;
  dwarf2_die* target = follow_die_ref(die, import, &target_cu);
  if (target->tag != DW_TAG_namespace) return;
  char* prefix = determine_prefix(target, target_cu);
  int is_anonymous;
  const char* name = namespace_name(target, &is_anonymous, target_cu);
  // The prefix is null when the target's unit is neither C++ nor Java, and empty at the top level;
  // the bare name is complete in both cases.
  char* full = prefix == nullptr || prefix[0] == '\0' ? xstrdup(name) : typename_concat(nullptr, prefix, name, target_cu);
  cp_add_using(processing_current_prefix, full);
  xfree(prefix);
  xfree(full);
}

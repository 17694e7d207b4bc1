// Stabs structure and union bodies: the size, C++ base classes, data members (with the
// abbreviated virtual-table and virtual-base pointers), member functions with their
// overloads, and the virtual-table pointer information.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/cplus/cp_support.h"
#include "dorv/cplus/demangle_style.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/stabs/stabs_internal.h"
#include "dorv/symtab/complaints.h"
#include "dorv/types/cp_abi.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/text/utils.h"
#include "support/demangle.h"

namespace ixo::stabs {

namespace {

// Fields and method groups of one structure beyond this many are refused (the type's
// counts are 16-bit).
constexpr int MAX_FIELDS = 32767;

// The visibility travels beside the field until attach_fields_to_type turns it into the type's bit
// vectors.
struct pending_field {
  char visibility;  // '0' private, '1' protected, '2' public, '9' ignored
  field f;
};

// The name is a heap string that no destructor frees. Whoever drops a group must free it:
// file_method_group for groups it discards, read_struct_type for those it filed.
struct pending_fn_list {
  char* name;
  std::vector<member_function> fields;
};

// Collects the members while their number is still unknown. Base classes are pushed into fields
// before the data members, so the entry at index i below the base-class count is base class i.
struct struct_field_info {
  std::vector<pending_field> fields;
  std::vector<pending_fn_list> fnlists;
};

// The structures whose bodies are being read, innermost last.
std::vector<const type*> in_progress;

// The next character, consumed unless the string has ended.
char take(const char** pp) {
  char c = **pp;
  skip1(pp);
  return c;
}

// The type behind a chain of typedefs, without any symbol lookup.
type* strip_typedefs(type* t) {
  // The depth limit ends the walk on a typedef chain that loops back on itself. A typedef without
  // a target stops it too, so the result can still be a typedef.
  for (int depth = 0; t != nullptr && TYPE_CODE(t) == TYPE_CODE_TYPEDEF && depth < 100; depth++)
    if (TYPE_TARGET_TYPE(t) != nullptr) t = TYPE_TARGET_TYPE(t);
    else break;
  return t;
}

void complain_about_struct_wipeout(type* t) {
  const char* name = "";
  const char* kind = "";
  if (TYPE_TAG_NAME(t) != nullptr) {
    name = TYPE_TAG_NAME(t);
    switch (TYPE_CODE(t)) {
      case TYPE_CODE_STRUCT: kind = "struct "; break;
      case TYPE_CODE_UNION: kind = "union "; break;
      case TYPE_CODE_ENUM: kind = "enum "; break;
      default: kind = ""; break;
    }
  } else if (TYPE_NAME(t) != nullptr) {
    name = TYPE_NAME(t);
  } else {
    name = "<unknown>";
  }
  complaint(symfile_complaints, _("struct/union type gets multiply defined: %s%s"), kind, name);
}

// Reads the optional '!' list into the front of fip->fields. In "!2,020,7;1264,9;" the count is 2.
// The first base is '0' not virtual, '2' public, at bit 0, type 7; the second is '1' virtual, '2'
// public, at bit 64, type 9. A missing '!' means no bases and succeeds; false means the text is
// malformed.
bool read_baseclasses(struct_field_info* fip, const char** pp, type* t, objfile* objfile) {
  if (**pp != '!') return true;
  (*pp)++;
  int nbits;
  long n = read_huge_number(pp, ',', &nbits, 0);
  if (nbits != 0 || n < 0 || n > MAX_FIELDS) return false;
  allocate_cplus_struct_type(t);
  TYPE_N_BASECLASSES(t) = static_cast<short>(n);
  // One bit per base, base i in byte i >> 3 under mask 1 << (i & 7), so base 9 is mask 2 of byte
  // 1. The extra byte keeps the allocation nonempty when n is 0.
  TYPE_CPLUS_SPECIFIC(t)->virtual_field_bits = static_cast<unsigned char*>(type_owner_zalloc(TYPE_OBJFILE(t), n / 8 + 1));
  for (long i = 0; i < n; i++) {
    follow(pp, objfile);
    pending_field pf{};
    switch (take(pp)) {
      case '0': break;
      case '1': TYPE_CPLUS_SPECIFIC(t)->virtual_field_bits[i >> 3] |= static_cast<unsigned char>(1 << (i & 7)); break;
      default:
        complaint(symfile_complaints, _("Unknown virtual character `%c' for baseclass"), (*pp)[-1]);
        break;
    }
    pf.visibility = take(pp);
    if (pf.visibility < '0' || pf.visibility > '2') {
      complaint(symfile_complaints, _("Unknown visibility `%c' for baseclass"), pf.visibility);
      pf.visibility = '2';
    }
    long bitpos = read_huge_number(pp, ',', &nbits, 0);
    if (nbits != 0) return false;
    pf.f.loc.bitpos = static_cast<int>(bitpos);
    pf.f.type = read_type(pp, objfile);
    // The name is borrowed from the base type, not copied, and is null while that type has none.
    // The 't' case of define_symbol fills such gaps later.
    pf.f.name = const_cast<char*>(type_name_no_tag(pf.f.type));
    if (**pp != ';') return false;
    (*pp)++;
    fip->fields.push_back(pf);
  }
  return true;
}

// Reads a compiler-made pointer member, whose name is built here because the string holds only a
// code and a type. If type 20 is named A, "$vf20:21,0;" gives a field "_vptr$A" of type 21 at bit
// 0, and "$vb" would give "_vb$A". The field is filed as private.
bool read_cpp_abbrev(struct_field_info* fip, const char** pp, type* t, objfile* objfile) {
  const char* text = *pp;
  skip1(pp);
  if (**pp != 'v') {
    complaint(symfile_complaints, _("invalid C++ abbreviation `%s'"), text);
    return false;
  }
  (*pp)++;
  char abbrev = take(pp);
  type* context = read_type(pp, objfile);
  pending_field pf{};
  // The built names use '$' whichever marker the string had. read_tilde_fields later looks for
  // "_vptr" followed by a marker character.
  const char* marker = "$";
  switch (abbrev) {
    case 'f': {
      const char* name = type_name_no_tag(context);
      pf.f.name = obconcat(&objfile->objfile_obstack, "_vptr", marker, name != nullptr ? name : "");
      break;
    }
    case 'b': {
      const char* name = type_name_no_tag(context);
      if (name == nullptr) {
        complaint(symfile_complaints, _("C++ abbreviated type name unknown at symtab pos %d"), symnum);
        name = "FOO";
      }
      pf.f.name = obconcat(&objfile->objfile_obstack, "_vb", marker, name);
      break;
    }
    // An unknown code still yields a field, and parsing goes on so that the cursor ends up past
    // this member.
    default:
      complaint(symfile_complaints, _("invalid C++ abbreviation `%s'"), text);
      pf.f.name = obsavestring("INVALID_CPLUSPLUS_ABBREV", 24, &objfile->objfile_obstack);
      break;
  }
  if (**pp != ':') {
    complaint(symfile_complaints, _("invalid C++ abbreviation `%s'"), text);
    return false;
  }
  (*pp)++;
  pf.f.type = read_type(pp, objfile);
  if (**pp != ',') return false;
  (*pp)++;
  int nbits;
  long bitpos = read_huge_number(pp, ';', &nbits, 0);
  if (nbits != 0) return false;
  pf.f.loc.bitpos = static_cast<int>(bitpos);
  pf.f.bitsize = 0;
  pf.visibility = '0';
  (void)t;
  fip->fields.push_back(pf);
  return true;
}

// Reads one named member whose ':' the caller has already found. "x:3,32,8;" is a public member of
// type 3 at bit 32, 8 bits wide; a '/' after the colon introduces an explicit visibility digit. A
// second ':' after the type marks a static member, followed by its linkage name in place of a
// position. A malformed member is filed with what was read so far, after a complaint.
void read_one_struct_field(struct_field_info* fip, const char** pp, const char* colon, objfile* objfile) {
  pending_field pf{};
  pf.f.name = obsavestring(*pp, static_cast<int>(colon - *pp), &objfile->objfile_obstack);
  *pp = colon + 1;
  pf.visibility = '2';
  if (**pp == '/') {
    (*pp)++;
    pf.visibility = take(pp);
  }
  pf.f.type = read_type(pp, objfile);
  if (**pp == ':') {
    (*pp)++;
    const char* end = find_in_string(*pp, ';');
    size_t len = end != nullptr ? static_cast<size_t>(end - *pp) : strlen(*pp);
    pf.f.loc.physname = save_text(*pp, len);
    // Tells users of the field that loc holds a linkage name and not a bit position.
    pf.f.static_kind = 1;
    *pp += len;
    skip1(pp);
    fip->fields.push_back(pf);
    return;
  }
  if (**pp != ',') {
    complaint(symfile_complaints, _("bad structure-type format"));
    fip->fields.push_back(pf);
    return;
  }
  (*pp)++;
  int nbits;
  long bitpos = read_huge_number(pp, ',', &nbits, 0);
  if (nbits != 0) {
    complaint(symfile_complaints, _("bad structure-type format"));
    fip->fields.push_back(pf);
    return;
  }
  pf.f.loc.bitpos = static_cast<int>(bitpos);
  long bitsize = read_huge_number(pp, ';', &nbits, 0);
  if (nbits != 0 || bitsize < 0 || bitsize >= (1L << 28)) {
    complaint(symfile_complaints, _("bad structure-type format"));
    fip->fields.push_back(pf);
    return;
  }
  pf.f.bitsize = static_cast<unsigned>(bitsize);
  // A member at bit 0 with size 0 is marked '9', which attach_fields_to_type records in the ignore
  // bits. Its type is not examined.
  if (bitpos == 0 && bitsize == 0) {
    pf.visibility = '9';
  } else {
    // Typedefs are looked through first, since a bit-field declared with a typedef name would
    // otherwise count as non-integral and lose its size.
    type* field_type = strip_typedefs(pf.f.type);
    int code = field_type != nullptr ? TYPE_CODE(field_type) : TYPE_CODE_UNDEF;
    if (code != TYPE_CODE_INT && code != TYPE_CODE_RANGE && code != TYPE_CODE_BOOL && code != TYPE_CODE_ENUM) {
      // A nonzero bitsize is kept for genuine bit-fields only, so other types are set to 0. An
      // integral member is cleared below as well when it fills its type and starts on a byte: a
      // 4-byte int of 32 bits at bit 32 gets 0, while 3 bits at bit 35 keep 3. An enum as wide as
      // int also counts as full.
      pf.f.bitsize = 0;
    } else if ((bitsize == TARGET_CHAR_BIT * TYPE_LENGTH(field_type) ||
                (code == TYPE_CODE_ENUM && bitsize == dorvarch_int_bit(current_dorvarch))) &&
               bitpos % 8 == 0) {
      pf.f.bitsize = 0;
    }
  }
  fip->fields.push_back(pf);
}

// Reads data members until the closing ';', the end of the string or the first "name::", which is
// left unread for read_member_functions.
bool read_struct_fields(struct_field_info* fip, const char** pp, type* t, objfile* objfile) {
  while (**pp != ';' && **pp != '\0') {
    follow(pp, objfile);
    if (**pp == ';' || **pp == '\0') break;
    // A '$' or '.' followed by '_' begins an ordinary member name, so it takes the normal path and
    // not the abbreviation one.
    if ((**pp == '$' || **pp == '.') && (*pp)[1] != '_') {
      if (!read_cpp_abbrev(fip, pp, t, objfile)) return false;
    } else {
      const char* colon = find_in_string(*pp, ':');
      if (colon == nullptr) return false;
      // Two colons begin the member functions.
      if (colon[1] == ':') break;
      read_one_struct_field(fip, pp, colon, objfile);
    }
    // The base classes count towards this limit too, as they share the vector. It keeps the count
    // within the short that attach_fields_to_type stores.
    if (fip->fields.size() > MAX_FIELDS) return false;
  }
  return true;
}

// Copies the collected fields into storage owned by the type. Visibility vectors are made only if
// some member is not public; otherwise nothing is allocated for them here.
bool attach_fields_to_type(struct_field_info* fip, type* t) {
  int nfields = static_cast<int>(fip->fields.size());
  bool non_public = false;
  for (const pending_field& pf : fip->fields)
    if (pf.visibility != '2') non_public = true;
  TYPE_NFIELDS(t) = static_cast<short>(nfields);
  // At least one slot is allocated, so a type without members still gets a non-null field array.
  TYPE_FIELDS(t) = static_cast<field*>(type_owner_zalloc(TYPE_OBJFILE(t), (nfields > 0 ? nfields : 1) * sizeof(field)));
  for (int i = 0; i < nfields; i++) TYPE_FIELDS(t)[i] = fip->fields[i].f;
  if (!non_public) return true;
  allocate_cplus_struct_type(t);
  cplus_struct_type* cp = TYPE_CPLUS_SPECIFIC(t);
  // One bit per field plus a spare byte when the count is a multiple of 8: 10 fields take 2 bytes,
  // and field 9 is mask 2 of byte 1.
  size_t bytes = nfields / 8 + 1;
  cp->private_field_bits = static_cast<unsigned char*>(type_owner_zalloc(TYPE_OBJFILE(t), bytes));
  cp->protected_field_bits = static_cast<unsigned char*>(type_owner_zalloc(TYPE_OBJFILE(t), bytes));
  cp->ignore_field_bits = static_cast<unsigned char*>(type_owner_zalloc(TYPE_OBJFILE(t), bytes));
  for (int i = 0; i < nfields; i++) {
    auto bit = static_cast<unsigned char>(1 << (i & 7));
    switch (fip->fields[i].visibility) {
      case '0': cp->private_field_bits[i >> 3] |= bit; break;
      case '1': cp->protected_field_bits[i >> 3] |= bit; break;
      case '9': cp->ignore_field_bits[i >> 3] |= bit; break;
      case '2': break;
      default:
        complaint(symfile_complaints, _("Unknown visibility `%c' for field"), fip->fields[i].visibility);
        break;
    }
  }
  return true;
}

// Replaces a heap name with the one derived from the linkage name. Exactly one of the two strings
// survives, and the other is freed; if no name can be derived, the old one stays.
void update_method_name_from_physname(char** name, const char* physname) {
  char* method_name = method_name_from_physname(physname);
  if (method_name == nullptr) {
    complaint(symfile_complaints, _("Method has bad physname %s\n"), physname);
    return;
  }
  if (strcmp(*name, method_name) != 0) {
    xfree(*name);
    *name = method_name;
  } else {
    xfree(method_name);
  }
}

// Settles a group's name and files it (destructors mixed with other methods get a group
// of their own first).
void file_method_group(struct_field_info* fip, pending_fn_list group, objfile* objfile) {
  // This function owns group.name from here on. The groups named below are dropped whole, and only
  // the name needs freeing because the linkage names lie on the objfile's obstack.
  const char* name = group.name;
  if (strcmp(name, "__base_ctor") == 0 || strcmp(name, "__base_dtor") == 0 || strcmp(name, "__deleting_dtor") == 0) {
    xfree(group.name);
    return;
  }
  bool has_destructor = false, has_other = false, has_stub = false, has_v3 = false;
  for (const member_function& f : group.fields) {
    if (is_destructor_name(f.physname))
      has_destructor = true;
    else
      has_other = true;
    if (f.is_stub) has_stub = true;
    if (strncmp(f.physname, "_Z", 2) == 0) has_v3 = true;
  }
  // For a group "A" holding both kinds, the destructors are filed first as "~A" and the rest keep
  // the name "A". The branches are exclusive, so a split group is not renamed any further.
  if (has_destructor && has_other) {
    pending_fn_list dtors;
    std::string tilde = std::string("~") + name;
    dtors.name = xstrdup(tilde.c_str());
    std::vector<member_function> others;
    for (const member_function& f : group.fields) (is_destructor_name(f.physname) ? dtors.fields : others).push_back(f);
    group.fields = std::move(others);
    fip->fnlists.push_back(std::move(dtors));
  } else if (has_v3) {
    // One overload is enough to settle the name for the whole group, and the last one read is
    // used.
    update_method_name_from_physname(&group.name, group.fields.back().physname);
  } else if (has_destructor && name[0] != '~') {
    std::string tilde = std::string("~") + name;
    xfree(group.name);
    group.name = xstrdup(tilde.c_str());
  } else if (!has_stub) {
    std::string text;
    if (cplus_operator_text(name, &text)) {
      xfree(group.name);
      group.name = xstrdup(text.c_str());
    }
  }
  fip->fnlists.push_back(std::move(group));
}

// Reads groups of overloads, each "name::" followed by methods and a ';'. In
// "get::12:get__1A;2A.;;" the method has type 12 and linkage name "get__1A", is public ('2'),
// neither const nor volatile ('A') and not virtual ('.'). The next ';' ends the group and the last
// one ends the list. On false, the groups already filed stay in fip for the caller to free.
bool read_member_functions(struct_field_info* fip, const char** pp, type* t, objfile* objfile) {
  // The operator-name buffer: "op$" and the operator's own text.
  char opname[32] = "op$";
  while (**pp != ';' && **pp != '\0') {
    const char* colon = find_in_string(*pp, ':');
    if (colon == nullptr) return false;
    if (colon[1] != ':') break;
    pending_fn_list group;
    const char* start = *pp;
    bool is_operator = start[0] == 'o' && start[1] == 'p' && (start[2] == '$' || start[2] == '.');
    *pp = colon + 2;
    if (is_operator) {
      const char* dot = find_in_string(*pp, '.');
      // "op$::plus." is stored as "op$plus". The limit is 28 characters: they fill bytes 3 to 30
      // of the 32-byte buffer and leave byte 31 for the NUL.
      if (dot == nullptr || dot - *pp > static_cast<long>(sizeof opname) - 4) return false;
      memcpy(opname + 3, *pp, dot - *pp);
      opname[3 + (dot - *pp)] = '\0';
      group.name = xstrdup(opname);
      *pp = dot + 1;
    } else {
      group.name = savestring(start, colon - start);
    }
    // The group's name is the heap's until filed; a failure below frees it.
    std::unique_ptr<char, void (*)(void*)> name_guard(group.name, xfree);
    // Holds a type already read that proved to belong to the next overload. What follows a virtual
    // method's table index may be its context class or the next method's type, and only the
    // character after that type tells which.
    type* look_ahead_type = nullptr;
    do {
      follow(pp, objfile);
      member_function f{};
      if (look_ahead_type == nullptr) {
        f.type = read_type(pp, objfile);
        if (**pp != ':') return false;
      } else {
        f.type = look_ahead_type;
        look_ahead_type = nullptr;
      }
      skip1(pp);
      const char* semi = find_in_string(*pp, ';');
      if (semi == nullptr) return false;
      // The linkage name is copied at once, before follow can move the cursor to a continuation
      // string.
      f.physname = obsavestring(*pp, static_cast<int>(semi - *pp), &objfile->objfile_obstack);
      *pp = semi + 1;
      if (TYPE_STUB(f.type)) {
        // A stub method type without a class is given this one; a class that is already set is
        // left alone.
        if (TYPE_DOMAIN_TYPE(f.type) == nullptr) TYPE_DOMAIN_TYPE(f.type) = t;
        f.is_stub = 1;
      }
      switch (take(pp)) {
        case '0': f.is_private = 1; break;
        case '1': f.is_protected = 1; break;
        // Any other digit, such as '2', leaves both flags clear, which means public.
        default: break;
      }
      switch (**pp) {
        case 'A': (*pp)++; break;
        case 'B': f.is_const = 1; (*pp)++; break;
        case 'C': f.is_volatile = 1; (*pp)++; break;
        case 'D': f.is_const = f.is_volatile = 1; (*pp)++; break;
        // These letters are the method kind itself, so the indicator was left out. The cursor
        // stays put for the read of kind below.
        case '*': case '?': case '.': break;
        default:
          complaint(symfile_complaints, _("const/volatile indicator missing, got '%c'"), **pp);
          break;
      }
      char kind = take(pp);
      switch (kind) {
        case '*': {
          int nbits;
          long voffset = read_huge_number(pp, ';', &nbits, 0);
          if (nbits != 0) return false;
          // The shift by 2 keeps table index 0 distinct from the 0 that marks a non-virtual
          // method: index 0 is stored as 2, index 3 as 5.
          f.voffset = static_cast<unsigned>(voffset + 2) & 0xffff;
          follow(pp, objfile);
          if (**pp != ';' && **pp != '\0') {
            type* next = read_type(pp, objfile);
            if (**pp == ':') {
              // A ':' after the type means it starts the next overload, which takes it from
              // look_ahead_type without reading again.
              look_ahead_type = next;
            } else {
              f.fcontext = next;
              if (**pp != ';') return false;
              (*pp)++;
            }
          }
          break;
        }
        case '?': {
          f.voffset = VOFFSET_STATIC;
          std::string plain = std::string(group.name) + "__";
          if (strcmp(f.physname, plain.c_str()) != 0) f.is_stub = 1;
          break;
        }
        default:
          complaint(symfile_complaints, _("member function type missing, got '%c'"), kind);
          [[fallthrough]];
        case '.':
          f.voffset = 0;
          f.fcontext = nullptr;
          break;
      }
      group.fields.push_back(f);
      if (group.fields.size() > MAX_FIELDS) return false;
      follow(pp, objfile);
    } while (**pp != ';' && **pp != '\0');
    skip1(pp);
    // Ownership passes to file_method_group, which may free or replace the name. Without the
    // release, the guard would free it a second time.
    name_guard.release();
    file_method_group(fip, std::move(group), objfile);
    if (fip->fnlists.size() > MAX_FIELDS) return false;
  }
  return true;
}

// Moves the filed groups into storage of the type's owner. Group names are copied to the obstack,
// which is what lets read_struct_type free the heap copies afterwards. With no groups the type is
// left untouched.
void attach_fn_fields_to_type(struct_field_info* fip, type* t, objfile* objfile) {
  int ngroups = static_cast<int>(fip->fnlists.size());
  if (ngroups == 0) return;
  allocate_cplus_struct_type(t);
  auto* lists = static_cast<fn_fieldlist*>(type_owner_zalloc(TYPE_OBJFILE(t), ngroups * sizeof(fn_fieldlist)));
  int total = 0;
  for (int i = 0; i < ngroups; i++) {
    pending_fn_list& g = fip->fnlists[i];
    lists[i].name = obsavestring(g.name, static_cast<int>(strlen(g.name)), &objfile->objfile_obstack);
    lists[i].length = static_cast<int>(g.fields.size());
    lists[i].fn_fields =
        static_cast<member_function*>(type_owner_zalloc(TYPE_OBJFILE(t), g.fields.size() * sizeof(member_function) + 1));
    for (size_t j = 0; j < g.fields.size(); j++) lists[i].fn_fields[j] = g.fields[j];
    total += lists[i].length;
  }
  TYPE_FN_FIELDLISTS(t) = lists;
  TYPE_NFN_FIELDS(t) = static_cast<short>(ngroups);
  // Each group is within the limit, but their sum need not be: two groups of 20000 methods make
  // 40000 and are stored as 32767.
  TYPE_NFN_FIELDS_TOTAL(t) = static_cast<short>(total > MAX_FIELDS ? MAX_FIELDS : total);
}

// Reads the optional tail that says which class supplies the virtual-table pointer, as in "~%3;"
// for type 3. A missing '~' or '%' is normal and succeeds.
bool read_tilde_fields(const char** pp, type* t, objfile* objfile) {
  follow(pp, objfile);
  if (**pp == ';') (*pp)++;
  if (**pp != '~') return true;
  (*pp)++;
  if (**pp == '=' || **pp == '+' || **pp == '-') (*pp)++;
  if (**pp != '%') return true;
  (*pp)++;
  type* base = read_type(pp, objfile);
  const char* semi = find_in_string(*pp, ';');
  if (semi == nullptr) return false;
  TYPE_VPTR_BASETYPE(t) = base;
  // The class supplies its own pointer, so its field is searched for from the last one back to the
  // first after the base classes. This needs the fields already attached. Otherwise the field
  // number is taken over from the supplying class.
  if (base == t) {
    int first = HAVE_CPLUS_STRUCT(t) ? TYPE_N_BASECLASSES(t) : 0;
    int i;
    for (i = TYPE_NFIELDS(t) - 1; i >= first; --i) {
      const char* name = TYPE_FIELD_NAME(t, i);
      if (name != nullptr && strncmp(name, "_vptr", 5) == 0 && is_cplus_marker(name[5])) break;
    }
    if (i < first) {
      complaint(symfile_complaints, _("virtual function table pointer not found when defining class `%s'"),
                TYPE_NAME(t) != nullptr ? TYPE_NAME(t) : "");
      return false;
    }
    TYPE_VPTR_FIELDNO(t) = static_cast<short>(i);
  } else {
    TYPE_VPTR_FIELDNO(t) = TYPE_VPTR_FIELDNO(base);
  }
  *pp = semi + 1;
  return true;
}

}  // namespace

// Compares by address, so it answers for exactly this type object. Nested bodies are covered,
// since each enclosing structure stays on the list until its own read ends.
bool struct_in_progress(const type* t) {
  return t != nullptr && std::find(in_progress.begin(), in_progress.end(), t) != in_progress.end();
}

// Fills in t from its description, in the order the string gives: size, base classes, data
// members, methods, then the virtual-table tail. Members gather in a struct_field_info and are
// attached to t once counted. An undefined type, a typedef or a stub may be filled in; a complete
// type is kept as it is.
type* read_struct_type(const char** pp, type* t, int code, objfile* objfile) {
  if (TYPE_CODE(t) != TYPE_CODE_UNDEF && TYPE_CODE(t) != TYPE_CODE_TYPEDEF && !TYPE_STUB(t)) {
    complain_about_struct_wipeout(t);
    // The first definition stays; the rest of this description is skipped.
    *pp += strlen(*pp);
    return t;
  }
  // This default is shared and constant, hence the cast. allocate_cplus_struct_type has to run
  // before anything is written through the pointer, as the readers above do.
  TYPE_CPLUS_SPECIFIC(t) = const_cast<cplus_struct_type*>(&cplus_struct_default);
  TYPE_FLAGS(t) &= ~TYPE_FLAG_STUB;
  TYPE_CODE(t) = code;
  in_progress.push_back(t);
  // Takes t off the list on every return below, the error returns included. Nested reads finish
  // first, so the last element is t again by then.
  struct pop_guard {
    ~pop_guard() { in_progress.pop_back(); }
  } guard;
  int nbits;
  long length = read_huge_number(pp, 0, &nbits, 0);
  if (nbits != 0 || length < 0) return error_type(pp, objfile);
  TYPE_LENGTH(t) = static_cast<int>(length);
  struct_field_info fi;
  if (!read_baseclasses(&fi, pp, t, objfile) || !read_struct_fields(&fi, pp, t, objfile) ||
      !attach_fields_to_type(&fi, t) || !read_member_functions(&fi, pp, t, objfile)) {
    // These names are still heap strings, as attach_fn_fields_to_type has not run on this path.
    for (pending_fn_list& g : fi.fnlists) xfree(g.name);
    return error_type(pp, objfile);
  }
  attach_fn_fields_to_type(&fi, t, objfile);
  for (pending_fn_list& g : fi.fnlists) xfree(g.name);
  if (!read_tilde_fields(pp, t, objfile)) return error_type(pp, objfile);
  return t;
}

}  // namespace ixo::stabs

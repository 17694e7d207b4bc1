// Java classes read from the program's run time: each class object becomes a structure
// type on first use, kept under its name in the symbol table "<java-classes>" of an
// object file without a file, so that later requests find it by ordinary lookup. The
// run time's records are read by member name, so their layouts come from the program's
// own debugging information.
#include <cstring>
#include <string>
#include <vector>

#include "dorv/errors/errors.h"
#include "dorv/expr/expression.h"
#include "dorv/java/jv_lang.h"
#include "dorv/memory/obstack.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/shell/observer.h"
#include "dorv/value/valarith.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/dictionary.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/symtab.h"
#include "dorv/target/memory.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/members.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

namespace {

// Builds debugger structure types from class objects in the running program's memory.
// type_from_class reads a class's name and returns a type already known under it, or else
// allocates one, enters it as a symbol and has java_link_class_type fill in its base, fields and
// methods; that step calls back for the superclass and the field types. Types, names and symbols
// live on the obstack of one private object file and go when it goes. These pointers cache that
// file and what was built in it, and get_dynamics_objfile must run before the others are used,
// since it clears them once the file has left the list.
objfile* dynamics_objfile;
symtab* class_symtab;
type* java_object_type;
// The class block's dictionary, the one part not in the object file's storage.
dictionary* class_dictionary;

// Names longer than this, read from the program, are refused.
constexpr LONGEST kMaxNameLength = 64 * 1024;

// Compares addresses only and never reads through wanted, so it can be asked about an object file
// that has already been freed.
bool still_loaded(const objfile* wanted) {
  for (objfile* o = object_files; o != nullptr; o = o->next)
    if (o == wanted) return true;
  return false;
}

value* member(value* v, const char* name) { return value_struct_elt(&v, nullptr, name, nullptr, "structure"); }

// Enters t in the global block of the class symbol table. The symbol keeps the tag name's pointer,
// not a copy, so the tag must be set first and must live as long as the symbol; type_from_class
// meets this with a name on the same obstack.
void add_class_symbol(type* t, CORE_ADDR addr) {
  objfile* objfile = get_dynamics_objfile();
  auto* sym = static_cast<symbol*>(obstack_alloc(&objfile->objfile_obstack, sizeof(symbol)));
  memset(sym, 0, sizeof *sym);
  sym->ginfo.language = language_java;
  sym->ginfo.name = const_cast<char*>(TYPE_TAG_NAME(t));
  SYMBOL_SET_CLASS(sym, LOC_TYPEDEF);
  SYMBOL_SET_DOMAIN(sym, STRUCT_DOMAIN);
  sym->type = t;
  sym->ginfo.value.address = addr;
  dict_add_symbol(BLOCKVECTOR_BLOCK(get_java_class_symtab()->blockvector, GLOBAL_BLOCK)->dict, sym);
}

// The dictionary is freed through its own pointer, because the block that refers to it may already
// have gone with the obstack. The pointers are cleared together, as one left behind would refer to
// a discarded file's storage.
void forget_classes() {
  if (class_dictionary != nullptr) dict_free(class_dictionary);
  class_dictionary = nullptr;
  dynamics_objfile = nullptr;
  class_symtab = nullptr;
  java_object_type = nullptr;
}

}  // namespace

void java_forget_classes(objfile* objfile) {
  // The symbol tables were cleared: the classes made from the old ones go with them.
  if (objfile != nullptr || dynamics_objfile == nullptr) return;
  struct objfile* dynamics = dynamics_objfile;
  // The answer is taken before the reset and the file freed after it, when no pointer here refers
  // to it any more. A file no longer on the list has been freed elsewhere and must not be freed
  // again.
  bool loaded = still_loaded(dynamics);
  forget_classes();
  if (loaded) free_objfile(dynamics);
}

objfile* get_dynamics_objfile() {
  // The object files may all have been discarded (a new program): the classes go too.
  if (dynamics_objfile != nullptr && !still_loaded(dynamics_objfile)) forget_classes();
  if (dynamics_objfile == nullptr) dynamics_objfile = allocate_objfile(nullptr, 0);
  return dynamics_objfile;
}

symtab* get_java_class_symtab() {
  // This comes before the test of class_symtab, because it may find the object file gone and clear
  // that pointer.
  objfile* objfile = get_dynamics_objfile();
  if (class_symtab == nullptr) {
    class_symtab = allocate_symtab("<java-classes>", objfile);
    class_symtab->language = language_java;
    class_symtab->primary = 1;
    auto* bv = static_cast<blockvector*>(
        obstack_alloc(&objfile->objfile_obstack, sizeof(blockvector) + sizeof(block*)));
    memset(bv, 0, sizeof(blockvector) + sizeof(block*));
    bv->nblocks = 2;
    block* global = allocate_block(&objfile->objfile_obstack);
    // Classes arrive one at a time, so this dictionary has to grow; the static block's is made
    // from no symbols.
    global->dict = class_dictionary = dict_create_hashed_expandable();
    bv->block[GLOBAL_BLOCK] = global;
    block* file_block = allocate_block(&objfile->objfile_obstack);
    file_block->dict = dict_create_linear(&objfile->objfile_obstack, nullptr);
    file_block->superblock = global;
    bv->block[STATIC_BLOCK] = file_block;
    class_symtab->blockvector = bv;
  }
  return class_symtab;
}

// The search starts from the expression's block and is not limited to "<java-classes>", so a class
// described by the program's own debugging information can be returned too. A name that is not
// found gives null.
type* java_lookup_class(const char* name) {
  symbol* sym = lookup_symbol(name, expression_context_block, STRUCT_DOMAIN, nullptr, nullptr);
  return sym != nullptr ? sym->type : nullptr;
}

// The characters directly follow the length member: with a 4-byte length at 0x2000 the text is
// read from 0x2004. A bad length raises an error before anything is allocated, and length 0 gives
// an empty string.
char* get_java_utf8_name(obstack* storage, value* name) {
  value* length_value = member(name, "length");
  LONGEST name_length = value_as_long(length_value);
  if (name_length < 0 || name_length > kMaxNameLength)
    error(_("Java class name of bad length %ld"), static_cast<long>(name_length));
  CORE_ADDR data_addr =
      VALUE_ADDRESS(length_value) + value_offset(length_value) + TYPE_LENGTH(value_type(length_value));
  auto* chrs = static_cast<char*>(obstack_alloc(storage, name_length + 1));
  chrs[name_length] = '\0';
  read_memory(data_addr, reinterpret_cast<unsigned char*>(chrs), static_cast<int>(name_length));
  return chrs;
}

value* java_class_from_object(value* obj_val) {
  type* t = value_type(obj_val);
  // A pointer to a type of length zero offers no members to read, so the object is read again as
  // java.lang.Object to reach its vtable.
  if (TYPE_CODE(t) == TYPE_CODE_PTR && TYPE_LENGTH(TYPE_TARGET_TYPE(t)) == 0)
    obj_val = value_at(get_java_object_type(), value_as_address(obj_val));
  value* vtable = member(obj_val, "vtable");
  return member(vtable, "class");
}

int java_class_is_primitive(value* clas) {
  value* vtable = member(clas, "vtable");
  // A primitive class has a marker in place of a vtable address: its low 31 bits are all ones. The
  // mask drops higher bits, so 0x7fffffff and 0xffffffff both match, while 0x08049000 does not.
  CORE_ADDR i = value_as_address(vtable);
  return (i & 0x7fffffff) == 0x7fffffff;
}

type* type_from_class(value* clas) {
  objfile* objfile = get_dynamics_objfile();
  if (TYPE_CODE(check_typedef(value_type(clas))) == TYPE_CODE_PTR) {
    // A null class pointer gives a null type, which java_link_class_type takes as having no
    // superclass.
    if (value_logical_not(clas)) return nullptr;
    clas = value_ind(clas);
  }
  CORE_ADDR addr = VALUE_ADDRESS(clas) + value_offset(clas);
  if (java_class_is_primitive(clas)) {
    // In a primitive class method_count holds the signature character, not a count: 73, which is
    // 'I', gives java_int_type.
    value* sig = member(clas, "method_count");
    return java_primitive_type(static_cast<int>(value_as_long(sig)));
  }
  char* name = get_java_utf8_name(&objfile->objfile_obstack, member(clas, "name"));
  // Symbols use dots between packages, so this must precede the lookup: java/lang/String is
  // searched for as java.lang.String.
  for (char* p = name; *p != '\0'; p++)
    if (*p == '/') *p = '.';
  if (type* known = java_lookup_class(name)) return known;
  type* t = alloc_type(objfile);
  TYPE_CODE(t) = TYPE_CODE_STRUCT;
  TYPE_CPLUS_SPECIFIC(t) = const_cast<cplus_struct_type*>(&cplus_struct_default);
  if (name[0] == '[') {
    // An array class: named by its element type, which is the class in "methods".
    int len = java_demangled_signature_length(name);
    char* demangled = static_cast<char*>(obstack_alloc(&objfile->objfile_obstack, len + 1));
    java_demangled_signature_copy(demangled, name);
    demangled[len] = '\0';
    name = demangled;
    CORE_ADDR element = value_as_address(member(clas, "methods"));
    TYPE_TARGET_TYPE(t) = type_from_class(value_from_pointer(lookup_pointer_type(value_type(clas)), element));
  }
  allocate_cplus_struct_type(t);
  TYPE_TAG_NAME(t) = name;
  // The symbol is entered before linking so that a class with a field of its own type, such as a
  // list node's next, finds this type by name instead of recursing without end.
  add_class_symbol(t, addr);
  return java_link_class_type(t, clas);
}

namespace {

// Field i is bit i % 8 of byte i / 8: field 10 is bit 2 of byte 1.
void set_bit(unsigned char* bits, int i) { bits[i >> 3] |= static_cast<unsigned char>(1 << (i & 7)); }

// The added byte covers a partial last group and keeps the request above zero: a count of 0 gives
// one byte, 10 gives two.
unsigned char* zeroed_bits(obstack* storage, int count) {
  auto* bits = static_cast<unsigned char*>(obstack_alloc(storage, count / 8 + 1));
  memset(bits, 0, count / 8 + 1);
  return bits;
}

// A count of fields or methods read from the program: one that the type's records cannot
// hold is refused.
int checked_count(value* clas, const char* member_name, int room, const char* class_name) {
  LONGEST n = value_as_long(member(clas, member_name));
  // The range is tested on the wide value, before the cast to int could wrap a huge number into an
  // acceptable one.
  if (n < 0 || n > room) error(_("Java class %s has a bad %s (%ld)"), class_name, member_name, static_cast<long>(n));
  return static_cast<int>(n);
}

// One run of methods with the same name: count entries from index first in the method array they
// share.
struct method_list {
  char* name;
  int count;
  int first;
};

}  // namespace

type* java_link_class_type(type* t, value* clas) {
  const char* name = TYPE_TAG_NAME(t);
  type_assert(name != nullptr, "name != NULL");
  objfile* objfile = get_dynamics_objfile();
  obstack* storage = &objfile->objfile_obstack;
  const char* dot = strrchr(name, '.');
  const char* unqualified_name = dot != nullptr ? dot + 1 : name;

  type* super_type;
  bool is_object = strcmp(name, "java.lang.Object") == 0;
  if (is_object) {
    super_type = get_java_object_type();
    // The cached type may be a pointer, since is_object_type can store one; the base has to be the
    // structure behind it.
    if (super_type != nullptr && TYPE_CODE(super_type) == TYPE_CODE_PTR) super_type = TYPE_TARGET_TYPE(super_type);
  } else {
    super_type = type_from_class(member(clas, "superclass"));
  }
  // A chain of superclasses read from the program that comes back to this class would
  // make every walk over the bases endless.
  for (type* base = super_type; base != nullptr;) {
    if (base == t) error(_("Java class %s is its own superclass"), name);
    type* checked = check_typedef(base);
    base = TYPE_CODE(checked) == TYPE_CODE_STRUCT && HAVE_CPLUS_STRUCT(checked) && TYPE_N_BASECLASSES(checked) > 0
               ? TYPE_BASECLASS(checked, 0)
               : nullptr;
  }
  // Slots run base, own fields, pseudo-field: three declared fields and a superclass make five,
  // with the base in 0, the fields in 1 to 3 and "class" in 4.
  int ninherits = super_type != nullptr ? 1 : 0;
  // nfields is a short: the class's own fields, the base and the pseudo-field must fit.
  int nfields = checked_count(clas, "field_count", 32767 - 2, name) + ninherits + 1;
  TYPE_NFIELDS(t) = static_cast<short>(nfields);
  TYPE_FIELDS(t) = static_cast<field*>(obstack_alloc(storage, sizeof(field) * nfields));
  memset(TYPE_FIELDS(t), 0, sizeof(field) * nfields);
  cplus_struct_type* cplus = TYPE_CPLUS_SPECIFIC(t);
  cplus->private_field_bits = zeroed_bits(storage, nfields);
  cplus->protected_field_bits = zeroed_bits(storage, nfields);
  cplus->ignore_field_bits = zeroed_bits(storage, nfields);
  cplus->virtual_field_bits = zeroed_bits(storage, ninherits);
  if (super_type != nullptr) {
    TYPE_FIELD_TYPE(t, 0) = super_type;
    TYPE_FIELD_NAME(t, 0) = const_cast<char*>(TYPE_TAG_NAME(super_type) != nullptr ? TYPE_TAG_NAME(super_type) : "");
    TYPE_N_BASECLASSES(t) = 1;
  }
  if (is_object) set_bit(cplus->private_field_bits, 0);

  // An array type has its superclass's length plus 4 bytes for the element count that
  // java_subscript reads: a superclass of 8 bytes gives 12. The elements are left out, as their
  // number differs between objects.
  size_t name_len = strlen(name);
  if (name_len > 2 && name[name_len - 1] == ']' && super_type != nullptr)
    t->length = TYPE_LENGTH(super_type) + 4;
  else
    t->length = static_cast<int>(value_as_long(member(clas, "size_in_bytes")));

  // The class object itself, as a private static pseudo-field.
  int last = nfields - 1;
  // java_type_print_base knows this slot by its name and leaves it out of the listing.
  TYPE_FIELD_NAME(t, last) = const_cast<char*>("class");
  TYPE_FIELD(t, last).static_kind = 2;
  TYPE_FIELD_STATIC_PHYSADDR(t, last) = VALUE_ADDRESS(clas) + value_offset(clas);
  TYPE_FIELD_TYPE(t, last) = value_type(clas);
  set_bit(cplus->private_field_bits, last);

  if (nfields > ninherits + 1) {
    value* field = value_ind(member(clas, "fields"));
    CORE_ADDR field_addr = VALUE_ADDRESS(field) + value_offset(field);
    for (int i = ninherits; i < last; i++) {
      // The first record came through the "fields" pointer; later ones are found by record size.
      // With one base, slot 3 is record 2.
      if (i > ninherits)
        field = value_at(value_type(field), field_addr + TYPE_LENGTH(value_type(field)) * (i - ninherits));
      TYPE_FIELD_NAME(t, i) = get_java_utf8_name(storage, member(field, "name"));
      int accflags = static_cast<int>(value_as_long(member(field, "accflags")));
      LONGEST boffset = value_as_long(member(member(field, "info"), "boffset"));
      if (accflags & 0x0002) set_bit(cplus->private_field_bits, i);
      if (accflags & 0x0004) set_bit(cplus->protected_field_bits, i);
      // The same word serves two purposes: an address for a static field, a byte offset for an
      // instance field, where 12 becomes bit position 96.
      if (accflags & 0x0008) {
        TYPE_FIELD(t, i).static_kind = 2;
        TYPE_FIELD_STATIC_PHYSADDR(t, i) = static_cast<CORE_ADDR>(boffset);
      } else {
        TYPE_FIELD_BITPOS(t, i) = static_cast<int>(8 * boffset);
      }
      // With this flag set, the "type" member is not followed as a class and the field gets the
      // object type instead.
      if (accflags & 0x8000) {
        TYPE_FIELD_TYPE(t, i) = get_java_object_type();
      } else {
        type* ftype = type_from_class(member(field, "type"));
        // Java variables of class type hold references, so a structure becomes a pointer to it;
        // primitive types stay as they are.
        if (ftype != nullptr && TYPE_CODE(ftype) == TYPE_CODE_STRUCT) ftype = lookup_pointer_type(ftype);
        TYPE_FIELD_TYPE(t, i) = ftype;
      }
    }
  }

  // Methods: those of one name are adjacent, in the run time's order.
  int method_count = checked_count(clas, "method_count", 32767, name);
  TYPE_NFN_FIELDS_TOTAL(t) = static_cast<short>(method_count);
  auto* fn_fields = static_cast<member_function*>(obstack_alloc(storage, sizeof(member_function) * (method_count + 1)));
  memset(fn_fields, 0, sizeof(member_function) * (method_count + 1));
  std::vector<method_list> lists;
  if (method_count > 0) {
    value* method = value_ind(member(clas, "methods"));
    CORE_ADDR method_addr = VALUE_ADDRESS(method) + value_offset(method);
    int method_length = TYPE_LENGTH(value_type(method));
    for (int i = 0; i < method_count; i++) {
      if (i > 0) method = value_at(value_type(method), method_addr + method_length * i);
      char* mname = get_java_utf8_name(storage, member(method, "name"));
      // Constructors are listed under the class's simple name: <init> in java.lang.String becomes
      // String.
      if (strcmp(mname, "<init>") == 0) mname = const_cast<char*>(unqualified_name);
      int position = i;
      int found = -1;
      for (int j = static_cast<int>(lists.size()) - 1; j >= 0; j--)
        if (strcmp(mname, lists[j].name) == 0) {
          found = j;
          break;
        }
      // A repeated name goes to the end of its run, and the runs after it move up by one. For
      // methods a, b, a the third has i = 2 and later = 1, so position is 1: b moves to index 2,
      // its first becomes 2 and the count of a becomes 2.
      if (found >= 0) {
        int later = 0;
        for (size_t j = found + 1; j < lists.size(); j++) later += lists[j].count;
        position = i - later;
        memmove(&fn_fields[position + 1], &fn_fields[position], sizeof(member_function) * (i - position));
        lists[found].count++;
        for (size_t j = found + 1; j < lists.size(); j++) lists[j].first++;
      } else {
        lists.push_back({mname, 1, i});
      }
      // The method's signature is not read: the entry gets a method type returning void, an empty
      // physname and the stub flag, which makes print_methods ask dorv_mangle_name for a name.
      member_function& fn = fn_fields[position];
      memset(&fn, 0, sizeof fn);
      fn.physname = const_cast<char*>("");
      fn.is_stub = 1;
      type* ftype = make_function_type(java_void_type, nullptr);
      TYPE_CODE(ftype) = TYPE_CODE_METHOD;
      fn.type = ftype;
    }
  }
  TYPE_NFN_FIELDS(t) = static_cast<short>(lists.size());
  // These lists are built last because first can still shift until every method has been placed.
  auto* fieldlists = static_cast<fn_fieldlist*>(obstack_alloc(storage, sizeof(fn_fieldlist) * (lists.size() + 1)));
  for (size_t j = 0; j < lists.size(); j++) {
    fieldlists[j].name = lists[j].name;
    fieldlists[j].length = lists[j].count;
    fieldlists[j].fn_fields = &fn_fields[lists[j].first];
  }
  TYPE_FN_FIELDLISTS(t) = fieldlists;
  return t;
}

type* get_java_object_type() {
  // Called for its effect alone: when the object file has been discarded it clears
  // java_object_type, so a stale type is not returned.
  get_dynamics_objfile();
  if (java_object_type == nullptr) {
    symbol* sym = lookup_symbol("java.lang.Object", nullptr, STRUCT_DOMAIN, nullptr, nullptr);
    if (sym == nullptr) error(_("cannot find java.lang.Object"));
    java_object_type = sym->type;
  }
  return java_object_type;
}

int get_java_object_header_size() { return TYPE_LENGTH(get_java_object_type()); }

// Climbs the first base of each class to the root, which counts as Java's object class if it is
// named java.lang.Object or its first field is "vtable". The depth limit ends the walk if the
// bases form a loop. A type that is not a pointer to a structure gives 0.
int is_object_type(type* t) {
  t = check_typedef(t);
  if (TYPE_CODE(t) != TYPE_CODE_PTR) return 0;
  type* ttype = check_typedef(TYPE_TARGET_TYPE(t));
  if (TYPE_CODE(ttype) != TYPE_CODE_STRUCT) return 0;
  for (int depth = 0; TYPE_N_BASECLASSES(ttype) > 0 && depth < 4096; depth++)
    ttype = check_typedef(TYPE_BASECLASS(ttype, 0));
  const char* name = TYPE_TAG_NAME(ttype);
  if (name != nullptr && strcmp(name, "java.lang.Object") == 0) return 1;
  name = TYPE_NFIELDS(ttype) > 0 ? TYPE_FIELD_NAME(ttype, 0) : nullptr;
  if (name != nullptr && strcmp(name, "vtable") == 0) {
    get_dynamics_objfile();
    if (java_object_type == nullptr) java_object_type = t;
    return 1;
  }
  return 0;
}

// Structure, union and class contents: base classes as their own brace groups (a virtual
// base once per object), static members (each structure-typed one once per walk), bit
// fields, pointers to data members, the vtable entry type, and the settings
// "static-members", "vtbl" and "object".
#include <cstring>
#include <string>
#include <vector>

#include "dorv/output/annotate.h"
#include "dorv/arch/registry.h"
#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/lang/language.h"
#include "dorv/output/pager.h"
#include "dorv/target/memory.h"
#include "dorv/print/c_print.h"
#include "dorv/print/valprint.h"
#include "dorv/print/walk_stack.h"
#include "dorv/types/cp_abi.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/value/value.h"

// Prints the contents of structures, unions and classes between braces. cp_print_value_fields
// drives the walk: it sends base classes to cp_print_value, which calls it back for each base it
// can read, and then prints the class's own fields, with static ones going through
// cp_print_static_field. Two shared stacks, virtual_bases and static_members, record what has been
// printed, and a walk either opens a frame on them or joins its caller's. Pointers to data members
// take a separate route, from a byte offset to a field name.
int static_field_print = 1;
// Off at the start. c_val_print consults it both for pointers to table entries and for showing a
// table's contents.
int vtblprint = 0;
// Off at the start, so c_value_print shows declared types and makes no run-time type lookup until
// it is turned on.
int objectprint = 0;

void c_type_print_base(type* type, ui_file* stream, int show, int level);

namespace {

// Bounds both the recursion in cp_print_value_fields and the descent through base classes in
// cp_find_class_member.
constexpr int kMaxNesting = 1000;

// The virtual bases already printed in the current outermost walk, and the addresses of
// structure-typed static members already printed in the current field walk.
frame_stack<type*> virtual_bases;
// Keyed by address and not by type, so two different static members of the same class are both
// printed.
frame_stack<CORE_ADDR> static_members;
// Handed down as the "already printed" list: the nested walks share the current frame.
type* shared_virtual_bases = nullptr;

// The tag name takes precedence over the type name, and a type with neither matches nothing.
bool is_named(type* t, const char* name) {
  const char* n = TYPE_TAG_NAME(t) != nullptr ? TYPE_TAG_NAME(t) : TYPE_NAME(t);
  return n != nullptr && strcmp(n, name) == 0;
}

// The order of the tests matters: the C++ details may be read only when the type has them, and the
// bit set may be absent even then.
bool ignored_field(type* t, int i) {
  return HAVE_CPLUS_STRUCT(t) && TYPE_CPLUS_SPECIFIC(t)->ignore_field_bits != nullptr &&
         B_TST(TYPE_CPLUS_SPECIFIC(t)->ignore_field_bits, i);
}

// A name inside the quoted forms of "inspect", with backslash and double quote escaped.
void fputs_quoted_name(const char* name, ui_file* stream) { fputs_object_name(inspect_quoted(name).c_str(), stream); }

// A class may have a static member of its own type, which would print itself without end. The
// address is therefore recorded and a second meeting prints a short note. Other types go straight
// to val_print and are not recorded.
void cp_print_static_field(type* t, value* val, ui_file* stream, int format, int recurse, val_prettyprint pretty) {
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT) {
    val_print(t, value_contents_all(val), value_embedded_offset(val), VALUE_ADDRESS(val), stream, format, 0,
              recurse, pretty);
    return;
  }
  CORE_ADDR addr = VALUE_ADDRESS(val);
  if (static_members.contains(addr)) {
    fputs_filtered("<same as static member of an already seen type>", stream);
    return;
  }
  // Recorded before the descent, because the repeat is met while this member's own fields are
  // being printed.
  static_members.items.push_back(addr);
  type* real = check_typedef(t);
  // The final 1 keeps the nested walk in the current static_members frame; a new frame would hide
  // the address just recorded. The null list gives the member its own record of virtual bases.
  cp_print_value_fields(real, real, value_contents_all(val), value_embedded_offset(val), addr, stream, format,
                        recurse, pretty, nullptr, 1);
}

// Each base is written as "<name> = {...}, ". The trailing comma is why the first field, or the
// text for a class without fields, needs no separator before it.
void cp_print_value(type* t, type* real_type, const unsigned char* valaddr, int offset, CORE_ADDR address,
                    ui_file* stream, int format, int recurse, val_prettyprint pretty, type** dont_print_vb) {
  // A null dont_print_vb marks an outermost walk and opens a new frame; nested base walks get a
  // non-null pointer and share it. If B and C both derive virtually from A, and D from B and C,
  // then A is printed within B and skipped within C.
  stack_frame<type*> frame(virtual_bases, dont_print_vb == nullptr);
  int n_baseclasses = TYPE_N_BASECLASSES(t);
  for (int i = 0; i < n_baseclasses; i++) {
    type* baseclass = check_typedef(TYPE_BASECLASS(t, i));
    // A base known only by a declaration (a library's class whose definition this program
    // does not describe) has its tag name alone.
    const char* basename = TYPE_NAME(baseclass) != nullptr ? TYPE_NAME(baseclass) : TYPE_TAG_NAME(baseclass);
    if (BASETYPE_VIA_VIRTUAL(t, i)) {
      if (virtual_bases.contains(baseclass)) continue;
      // Recorded before the base is printed, so that bases nested below it also see it as done.
      // The resolved type is stored, since the lookup compares type pointers.
      virtual_bases.items.push_back(baseclass);
    }
    int boffset = baseclass_offset(t, i, valaddr + offset, address);
    // An offset of -1, or one that would point before the buffer, leaves nothing to read; the base
    // then keeps its name but shows "<invalid address>".
    bool invalid = boffset == -1 || boffset + offset < 0;
    const unsigned char* base_valaddr = valaddr;
    int base_offset = offset + boffset;
    CORE_ADDR base_address = address;
    type* complete = real_type;
    std::vector<unsigned char> relocated;
    // With a 16-byte class at offset 0, a virtual base at 24 is outside and is fetched from
    // address + 24, while one at 8 is printed from the bytes already at hand.
    if (!invalid && BASETYPE_VIA_VIRTUAL(t, i) &&
        (boffset + offset < 0 || boffset + offset >= TYPE_LENGTH(t))) {
      // The virtual base lies outside this object's bytes: read it from the program.
      relocated.resize(static_cast<size_t>(TYPE_LENGTH(baseclass)));
      if (target_read_memory(address + boffset, relocated.data(), TYPE_LENGTH(baseclass)) != 0) invalid = true;
      // From here the base is described relative to its own copy, so the offset restarts at 0 and
      // the address moves along with it. The vector lives until the end of this loop pass, which
      // covers the nested print that reads it.
      base_valaddr = relocated.data();
      base_offset = 0;
      base_address = address + boffset;
      complete = baseclass;
    }
    if (pretty) {
      fprintf_filtered(stream, "\n");
      // recurse is already one higher than in the calling walk, so bases line up with that class's
      // fields: a class at level 0 puts both at 2 spaces.
      print_spaces_filtered(2 * recurse, stream);
    }
    fputs_filtered("<", stream);
    fputs_object_name(basename != nullptr ? basename : "", stream);
    fputs_filtered("> = ", stream);
    if (invalid)
      fprintf_filtered(stream, "<invalid address>");
    else
      cp_print_value_fields(baseclass, complete, base_valaddr, base_offset, base_address, stream, format, recurse,
                            pretty, &shared_virtual_bases, 0);
    fputs_filtered(", ", stream);
  }
}


}  // namespace

// Tells whether the field's last bit falls within the type's length, so that callers do not read
// past the object's bytes. A negative position is rejected at once.
int field_inside(type* t, int i) {
  long bitpos = TYPE_FIELD_BITPOS(t, i);
  if (bitpos < 0) return false;
  long bitsize = TYPE_FIELD_BITSIZE(t, i);
  // A bit size of 0 means an ordinary field, whose own type gives the width. A 5-bit field at bit
  // 37 ends at bit 42, which rounds up to 6 bytes: it fits a length of 8 but not of 4.
  long end_bits = bitsize != 0 ? bitpos + bitsize : bitpos + 8L * TYPE_LENGTH(check_typedef(TYPE_FIELD_TYPE(t, i)));
  return (end_bits + 7) / 8 <= TYPE_LENGTH(t);
}
// Writes what comes before a field's value: separator, line break or wrap point, then the name.
// The caller must pass first as true only for the first field it really prints, as that decides
// between a comma and the "members of" heading.
void print_field_label(type* t, int i, int first, int recurse, int pretty, int equals_when_unnamed,
                       ui_file* stream) {
  const char* name = TYPE_FIELD_NAME(t, i) != nullptr ? TYPE_FIELD_NAME(t, i) : "";
  bool is_static = TYPE_FIELD_STATIC(t, i);
  if (!first) {
    fputs_filtered(", ", stream);
  } else if (TYPE_N_BASECLASSES(t) > 0 && pretty) {
    // The heading separates the class's own fields from the base groups above it, so it appears
    // only in pretty layout and only when there are bases.
    fprintf_filtered(stream, "\n");
    print_spaces_filtered(2 + 2 * recurse, stream);
    fputs_filtered("members of ", stream);
    const char* tname = type_name_no_tag(t);
    fputs_object_name(tname != nullptr ? tname : "", stream);
    fputs_filtered(": ", stream);
  }
  if (pretty) {
    fprintf_filtered(stream, "\n");
    print_spaces_filtered(2 + 2 * recurse, stream);
  } else {
    wrap_here(n_spaces(2 + 2 * recurse));
  }
  type* ftype = TYPE_FIELD_TYPE(t, i);
  if (inspect_it) {
    fputs_filtered(TYPE_CODE(ftype) == TYPE_CODE_PTR ? "\"( ptr \"" : "\"( nodef \"", stream);
    if (is_static) fputs_filtered("static ", stream);
    fputs_quoted_name(name, stream);
    fputs_filtered("\" \"", stream);
    fputs_quoted_name(name, stream);
    fputs_filtered("\") \"", stream);
  } else {
    annotate_field_begin(ftype);
    if (is_static) fputs_filtered("static ", stream);
    fputs_object_name(name, stream);
    annotate_field_name_end();
    // An unnamed field, such as an anonymous union, gets no equals sign unless the caller asks for
    // one.
    if (name[0] != '\0' || equals_when_unnamed) fputs_filtered(" = ", stream);
    annotate_field_value();
  }
}

// The two last parameters choose between opening new frames and sharing the caller's. A null
// dont_print_vb starts a new record of virtual bases, and dont_print_statmem set to 0 starts a new
// record of static members.
void cp_print_value_fields(type* t, type* real_type, const unsigned char* valaddr, int offset, CORE_ADDR address,
                           ui_file* stream, int format, int recurse, val_prettyprint pretty, type** dont_print_vb,
                           int dont_print_statmem) {
  if (recurse > kMaxNesting) error(_("Value nesting exceeds 1000 levels."));
  t = check_typedef(t);
  fprintf_filtered(stream, "{");
  int len = TYPE_NFIELDS(t);
  int n_baseclasses = TYPE_N_BASECLASSES(t);
  if (n_baseclasses > 0)
    cp_print_value(t, real_type, valaddr, offset, address, stream, format, recurse + 1, pretty, dont_print_vb);
  // Base classes occupy the first entries of the field list, so a count equal to n_baseclasses
  // means the class adds no fields itself.
  if (len == 0 || len == n_baseclasses) {
    fprintf_filtered(stream, "<No data fields>");
  } else {
    stack_frame<CORE_ADDR> frame(static_members, dont_print_statmem == 0);
    // Set by fields really printed and not by the index, so that a skipped static member at the
    // front does not leave a stray comma.
    bool fields_seen = false;
    for (int i = n_baseclasses; i < len; i++) {
      bool is_static = TYPE_FIELD_STATIC(t, i);
      if (!static_field_print && is_static) continue;
      print_field_label(t, i, !fields_seen, recurse, pretty, 0, stream);
      fields_seen = true;
      type* ftype = TYPE_FIELD_TYPE(t, i);
      // Tested before the value is touched, since a field marked this way has no contents to
      // fetch.
      if (ignored_field(t, i)) {
        fputs_filtered("<optimized out or zero length>", stream);
      } else if (is_static) {
        // A static member has no place in the object's bytes, so its value is looked up
        // separately; null means it cannot be found.
        value* v = value_static_field(t, i);
        if (v == nullptr)
          fputs_filtered("<optimized out>", stream);
        else
          cp_print_static_field(ftype, v, stream, format, recurse + 1, pretty);
      } else if (!field_inside(t, i)) {
        fputs_filtered("<value optimized out>", stream);
      } else if (TYPE_FIELD_PACKED(t, i)) {
        // A packed field need not start on a byte boundary, so its bits are first extracted into a
        // number, which is then printed as a value of the field's type.
        value* v = value_from_longest(ftype, unpack_field_as_long(t, valaddr + offset, i));
        common_val_print(v, stream, format, 0, recurse + 1, pretty);
      } else {
        // Bit position 96 becomes byte 12, and the buffer offset and the program address advance
        // together by that amount.
        int bytepos = TYPE_FIELD_BITPOS(t, i) / 8;
        val_print(ftype, valaddr, offset + bytepos, address + bytepos, stream, format, 0, recurse + 1, pretty);
      }
      annotate_field_end();
    }
    if (pretty) {
      fprintf_filtered(stream, "\n");
      print_spaces_filtered(2 * recurse, stream);
    }
  }
  fprintf_filtered(stream, "}");
}

int cp_is_vtbl_ptr_type(type* t) { return is_named(t, "__vtbl_ptr_type"); }

// Accepts a pointer to a table entry or to an array of entries; the array layer is removed before
// the name is checked. An entry may be a structure or a pointer, depending on how the table is
// described.
int cp_is_vtbl_member(type* t) {
  if (TYPE_CODE(t) != TYPE_CODE_PTR) return 0;
  type* target = TYPE_TARGET_TYPE(t);
  if (TYPE_CODE(target) == TYPE_CODE_ARRAY) target = TYPE_TARGET_TYPE(target);
  if (TYPE_CODE(target) == TYPE_CODE_STRUCT || TYPE_CODE(target) == TYPE_CODE_PTR)
    return cp_is_vtbl_ptr_type(target);
  return 0;
}

namespace {

// The field of domain at bit offset *offset, searching the bases that hold the offset;
// *offset becomes relative to the class found.
type* cp_find_class_member(type* domain, int* fieldno, LONGEST offset) {
  // Each pass looks at one class: first its own fields, then the base whose bits contain the
  // offset. The loop descends into one base at a time, and the limit makes it end however deep the
  // chain is.
  for (int depth = 0; depth < kMaxNesting; depth++) {
    domain = check_typedef(domain);
    for (int i = TYPE_N_BASECLASSES(domain); i < TYPE_NFIELDS(domain); i++) {
      QUIT;
      // Static members are passed over because they have no position in the object. Only an exact
      // start matches; an offset into the middle of a field finds nothing here.
      if (!TYPE_FIELD_STATIC(domain, i) && TYPE_FIELD_BITPOS(domain, i) == offset) {
        *fieldno = i;
        return domain;
      }
    }
    type* next = nullptr;
    for (int i = 0; i < TYPE_N_BASECLASSES(domain); i++) {
      LONGEST bitpos = TYPE_FIELD_BITPOS(domain, i);
      LONGEST bitsize = 8LL * TYPE_LENGTH(TYPE_FIELD_TYPE(domain, i));
      if (offset >= bitpos && offset < bitpos + bitsize) {
        next = TYPE_FIELD_TYPE(domain, i);
        // The offset is rebased for the next pass: 96 within a base that covers bits 64 to 127
        // becomes 32 inside that base.
        offset -= bitpos;
        break;
      }
    }
    if (next == nullptr) return nullptr;
    domain = next;
  }
  return nullptr;
}

}  // namespace

// Turns the stored byte offset into "Class::field" after the prefix. The class written is the one
// that declares the field, so a member inherited from a base is shown under the base's name.
void cp_print_class_member(const unsigned char* valaddr, type* domain, ui_file* stream, const char* prefix) {
  LONGEST val = unpack_long(builtin_type(current_dorvarch)->builtin_long, valaddr);
  // The null member pointer is -1 and not 0, because 0 is the valid offset of a first field.
  if (val == -1) {
    fprintf_filtered(stream, "NULL");
    return;
  }
  int fieldno = 0;
  // Field positions are kept in bits, so a byte offset of 4 is searched for as 32. With no domain
  // or no matching field, the plain offset is printed instead.
  type* found = domain != nullptr ? cp_find_class_member(domain, &fieldno, val << 3) : nullptr;
  if (found == nullptr) {
    fprintf_filtered(stream, "%ld", static_cast<long>(val));
    return;
  }
  fputs_filtered(prefix, stream);
  const char* name = type_name_no_tag(found);
  if (name != nullptr)
    fputs_object_name(name, stream);
  else
    c_type_print_base(found, stream, 0, 0);
  fputs_filtered("::", stream);
  fputs_object_name(TYPE_FIELD_NAME(found, fieldno), stream);
}

void show_static_field_print(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Printing of C++ static members is %s.\n"), value);
}
void show_vtblprint(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Printing of C++ virtual function tables is %s.\n"), value);
}
void show_objectprint(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Printing of object's derived type based on vtable info is %s.\n"), value);
}

// Ties each setting to the integer the printers read, so a change takes effect at the next value
// printed.
void _initialize_cp_valprint() {
  add_setshow_boolean_cmd("static-members", class_support, &static_field_print,
                          _("Set printing of C++ static members."), _("Show printing of C++ static members."), nullptr,
                          nullptr, show_static_field_print, &setprintlist, &showprintlist);
  add_setshow_boolean_cmd("vtbl", class_support, &vtblprint, _("Set printing of C++ virtual function tables."),
                          _("Show printing of C++ virtual function tables."), nullptr, nullptr, show_vtblprint,
                          &setprintlist, &showprintlist);
  add_setshow_boolean_cmd("object", class_support, &objectprint,
                          _("Set printing of object's derived type based on vtable info."),
                          _("Show printing of object's derived type based on vtable info."), nullptr, nullptr,
                          show_objectprint, &setprintlist, &showprintlist);
}

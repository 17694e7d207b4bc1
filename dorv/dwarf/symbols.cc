// Symbols of the full pass: one `new_symbol` per named DIE with its domain, address
// class, list, constant value or location, and the batons of computed locations.
#include <algorithm>
#include <cstring>

#include "dorv/arch/registry.h"
#include "dorv/dwarf/batons.h"
#include "dorv/dwarf/dwarf2read.h"
#include "dorv/errors/errors.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/symtab/buildsym.h"
#include "dorv/symtab/complaints.h"
#include "dorv/symtab/symtab.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/text/utils.h"
#include "dorv/value/findvar.h"
#include "zel/zel.h"

// Makes a symbol for a named entry and decides how its value is found. new_symbol fills in the
// common parts, then picks class, domain and scope list by tag. Constants go through
// dwarf2_const_value and locations through var_decode_location, which hands whatever is not a
// plain address to the function declared here. Computed symbols carry a baton with their
// expression or location list and the matching function table. Symbols, batons and copied bytes
// live on the objfile's obstack, so nothing is freed one by one.
void dwarf2_symbol_mark_computed(dwarf2_attribute* attr, symbol* sym, dwarf2_cu* cu);

namespace {

// Stores a constant as a number (LOC_CONST) or as raw bytes (LOC_CONST_BYTES), depending on the
// attribute's form. A length that differs from the type's is reported, and the bytes are stored at
// the length the form gave.
void dwarf2_const_value(dwarf2_attribute* attr, symbol* sym, dwarf2_cu* cu) {
  objfile* objfile = cu->objfile;
  const comp_unit_head* cu_header = &cu->header;
  int type_len = sym->type != nullptr ? TYPE_LENGTH(sym->type) : 0;
  auto narrow = [&](int bits) {
    LONGEST v = static_cast<LONGEST>(DW_UNSND64(attr));
    // The one- and two-byte forms do not say whether they are signed, so the symbol's type
    // decides. The byte 0xff becomes 255 for an unsigned type and -1 otherwise, while 0x7f is 127
    // for both.
    if (bits < 32) {
      ULONGEST mask = (ULONGEST{1} << bits) - 1;
      if (sym->type != nullptr && TYPE_UNSIGNED(sym->type))
        v &= static_cast<LONGEST>(mask);
      else if (v & (LONGEST{1} << (bits - 1)))
        v |= ~static_cast<LONGEST>(mask);
      else
        v &= static_cast<LONGEST>(mask);
    }
    sym->ginfo.value.ivalue = v;
    SYMBOL_SET_CLASS(sym, LOC_CONST);
  };
  switch (attr->form) {
    case DW_FORM_addr: {
      if (type_len != cu_header->addr_size)
        complaint(symfile_complaints, _("const value length mismatch for '%s', got %d, expected %d"),
                  SYMBOL_PRINT_NAME(sym), cu_header->addr_size, type_len);
      auto* bytes = static_cast<unsigned char*>(obstack_alloc(&objfile->objfile_obstack, cu_header->addr_size));
      // The address is written out in target byte order, as the bytes would stand in memory.
      store_unsigned_integer(bytes, cu_header->addr_size, DW_ADDR(attr));
      sym->ginfo.value.bytes = bytes;
      SYMBOL_SET_CLASS(sym, LOC_CONST_BYTES);
      break;
    }
    case DW_FORM_block1:
    case DW_FORM_block2:
    case DW_FORM_block4:
    case DW_FORM_block: {
      dwarf2_block* blk = DW_BLOCK(attr);
      if (static_cast<int>(blk->size) != type_len)
        complaint(symfile_complaints, _("const value length mismatch for '%s', got %d, expected %d"),
                  SYMBOL_PRINT_NAME(sym), blk->size, type_len);
      // An empty block still gets one byte, so that the value has storage of its own.
      auto* bytes = static_cast<unsigned char*>(obstack_alloc(&objfile->objfile_obstack, blk->size ? blk->size : 1));
      if (blk->size) memcpy(bytes, blk->data, blk->size);
      sym->ginfo.value.bytes = bytes;
      SYMBOL_SET_CLASS(sym, LOC_CONST_BYTES);
      break;
    }
    case DW_FORM_data1:
      narrow(8);
      break;
    case DW_FORM_data2:
      narrow(16);
      break;
    case DW_FORM_data4:
      narrow(32);
      break;
    case DW_FORM_data8:
      narrow(64);
      break;
    case DW_FORM_sdata:
      // This form carries its own sign, so the type is not consulted.
      sym->ginfo.value.ivalue = DW_SND(attr);
      SYMBOL_SET_CLASS(sym, LOC_CONST);
      break;
    case DW_FORM_udata:
      sym->ginfo.value.ivalue = DW_UNSND(attr);
      SYMBOL_SET_CLASS(sym, LOC_CONST);
      break;
    // An unknown form is reported and the symbol becomes the constant 0.
    default:
      complaint(symfile_complaints, _("unsupported const value attribute form: '%s'"), dwarf_form_name(attr->form));
      sym->ginfo.value.ivalue = 0;
      SYMBOL_SET_CLASS(sym, LOC_CONST);
      break;
  }
}

// Sorts a location into three cases: an empty block means the object was optimised out, a lone
// address makes a static symbol, and the rest is computed when the value is wanted.
void var_decode_location(dwarf2_attribute* attr, symbol* var, dwarf2_cu* cu) {
  objfile* objfile = cu->objfile;
  const comp_unit_head* cu_header = &cu->header;
  if (attr_form_is_block(attr) && DW_BLOCK(attr)->size == 0) {
    SYMBOL_SET_CLASS(var, LOC_OPTIMIZED_OUT);
    return;
  }
  // The block must be exactly the opcode and one address: 9 bytes for 8-byte addresses. A longer
  // expression that merely begins with DW_OP_addr is computed instead.
  if (attr_form_is_block(attr) && DW_BLOCK(attr)->size == 1u + cu_header->addr_size &&
      DW_BLOCK(attr)->data[0] == DW_OP_addr) {
    unsigned dummy;
    const uint8_t* data = DW_BLOCK(attr)->data;
    var->ginfo.value.address = read_address(objfile->ozel, data + 1, data + DW_BLOCK(attr)->size, cu_header, &dummy);
    // The section is looked up while the address is still the one from the file; the load offset
    // is added afterwards and depends on which section was found.
    fixup_symbol_section(var, objfile);
    // If no valid section was found, the offset of the text section is used.
    if (var->ginfo.section < 0 || var->ginfo.section >= objfile->num_sections)
      var->ginfo.value.address += text_offset(objfile);
    else
      var->ginfo.value.address += objfile->section_offsets[var->ginfo.section];
    SYMBOL_SET_CLASS(var, LOC_STATIC);
    return;
  }
  // The class is set here because marking the symbol fills in only its baton and functions.
  // new_symbol changes it to LOC_COMPUTED_ARG for parameters.
  SYMBOL_SET_CLASS(var, LOC_COMPUTED);
  dwarf2_symbol_mark_computed(attr, var, cu);
}

// Gives SYM the computed location DATA of SIZE bytes (none: the object is optimised out)
// and the address class CLASS.
void set_computed_location(symbol* sym, const unsigned char* data, unsigned short size, int address_class,
                           dwarf2_cu* cu) {
  auto* baton = static_cast<locexpr_baton*>(obstack_alloc(&cu->objfile->objfile_obstack, sizeof(locexpr_baton)));
  objfile* objfile = cu->objfile;
  // With separate debugging data, the baton refers to the objfile that the data describes, while
  // its memory comes from the unit's own obstack.
  if (objfile->separate_debug_objfile_backlink != nullptr) objfile = objfile->separate_debug_objfile_backlink;
  baton->objfile = objfile;
  // The bytes are kept by pointer, so they must live as long as the symbol.
  baton->data = data;
  baton->size = size;
  sym->ops = &dwarf2_locexpr_funcs;
  sym->aux_value = baton;
  SYMBOL_SET_CLASS(sym, address_class);
}

// A parameter or local variable the compiler knows the value of (one that every call
// passes the same, one it computed at compile time) is still an argument or local of its
// function: its constant becomes the bytes of a computed location (DW_OP_implicit_value),
// so that frame lines, `info args` and `info locals` show it.
void mark_constant_local(symbol* sym, dwarf2_attribute* attr, int address_class, dwarf2_cu* cu) {
  int c = SYMBOL_CLASS(sym);
  // Anything that dwarf2_const_value has not made a constant is left alone, so that function has
  // to run first.
  if ((c != LOC_CONST && c != LOC_CONST_BYTES) || sym->type == nullptr) return;
  size_t length = static_cast<size_t>(TYPE_LENGTH(check_typedef(sym->type)));
  // 0x3fff is the largest length that two bytes of seven bits can hold. A numeric constant must
  // also fit the integer it is stored in. Outside these limits the symbol stays an ordinary
  // constant.
  if (length == 0 || length > 0x3fff || (c == LOC_CONST && length > sizeof(LONGEST))) return;
  obstack* obstack = &cu->objfile->objfile_obstack;
  // The header is the opcode and a length of one or two bytes. A 4-byte int takes 2 + 4 = 6 bytes
  // in all.
  size_t header = length < 0x80 ? 2 : 3;
  auto* data = static_cast<unsigned char*>(obstack_alloc(obstack, header + length));
  data[0] = DW_OP_implicit_value;
  if (header == 2) {
    data[1] = static_cast<unsigned char>(length);
  } else {
    // The length is in LEB128, low seven bits first with the high bit meaning more follows: 200
    // becomes 0xc8, 0x01.
    data[1] = static_cast<unsigned char>(0x80 | (length & 0x7f));
    data[2] = static_cast<unsigned char>(length >> 7);
  }
  if (c == LOC_CONST) {
    store_signed_integer(data + header, static_cast<int>(length), sym->ginfo.value.ivalue);
  } else {
    // The bytes the constant's form gave, as many as there are.
    size_t given = attr_form_is_block(attr) ? DW_BLOCK(attr)->size : static_cast<size_t>(cu->header.addr_size);
    // If the form gave fewer bytes than the type needs, the rest read as zero; surplus bytes are
    // dropped.
    memset(data + header, 0, length);
    memcpy(data + header, sym->ginfo.value.bytes, std::min(given, length));
  }
  set_computed_location(sym, data, static_cast<unsigned short>(header + length), address_class, cu);
}

// The C++ and Java names of nested types become their qualified names.
bool in_cplus_java(const dwarf2_cu* cu) { return cu_is_cplus_or_java(cu); }

}  // namespace

// Attaches the baton and function table that evaluate the location later. It leaves the address
// class alone, so the caller has to set that.
void dwarf2_symbol_mark_computed(dwarf2_attribute* attr, symbol* sym, dwarf2_cu* cu) {
  objfile* objfile = cu->objfile;
  if (objfile->separate_debug_objfile_backlink != nullptr) objfile = objfile->separate_debug_objfile_backlink;
  // An offset past the end of the section does not pass this test. It falls to the code below, is
  // reported as invalid, and leaves an empty expression.
  if (attr_form_is_section_offset(attr) && DW_UNSND(attr) < dwarf2_per_objfile->loc_size) {
    auto* baton = static_cast<loclist_baton*>(obstack_alloc(&cu->objfile->objfile_obstack, sizeof(loclist_baton)));
    baton->objfile = objfile;
    // The list's own length is not known here, so the baton runs to the end of the section: with
    // 0x400 bytes and an offset of 0x100, the size is 0x300.
    baton->size = dwarf2_per_objfile->loc_size - DW_UNSND(attr);
    baton->data = dwarf2_per_objfile->loc_buffer + DW_UNSND(attr);
    baton->base_address = cu->base_address;
    // Entries of a location list are relative to the unit's base address, so without one the
    // ranges cannot be relied on.
    if (!cu->base_known)
      complaint(symfile_complaints, _("Location list used without specifying the CU base address."));
    sym->ops = &dwarf2_loclist_funcs;
    sym->aux_value = baton;
    return;
  }
  auto* baton = static_cast<locexpr_baton*>(obstack_alloc(&cu->objfile->objfile_obstack, sizeof(locexpr_baton)));
  baton->objfile = objfile;
  if (attr_form_is_block(attr)) {
    // The baton's size is 16 bits wide; a longer expression keeps what fits.
    baton->size = static_cast<unsigned short>(DW_BLOCK(attr)->size > 0xffff ? 0xffff : DW_BLOCK(attr)->size);
    baton->data = DW_BLOCK(attr)->data;
  } else {
    // Neither a list nor an expression: the symbol gets a baton of size 0, so its data pointer is
    // never needed.
    dwarf2_invalid_attrib_class_complaint("location description", SYMBOL_NATURAL_NAME(sym));
    baton->size = 0;
    baton->data = nullptr;
  }
  sym->ops = &dwarf2_locexpr_funcs;
  sym->aux_value = baton;
}

// Returns null for an entry without a name. Otherwise it returns the symbol even when the tag puts
// it in no list, so a result does not mean that lookups will find it.
symbol* new_symbol(dwarf2_die* die, struct type* type, dwarf2_cu* cu) {
  objfile* objfile = cu->objfile;
  CORE_ADDR baseaddr = text_offset(objfile);
  const char* name;
  if (die->tag != DW_TAG_namespace)
    name = dwarf2_linkage_name(die, cu);
  else
    name = die->type != nullptr ? TYPE_NAME(die->type) : nullptr;
  if (name == nullptr) return nullptr;

  auto* sym = static_cast<symbol*>(obstack_alloc(&objfile->objfile_obstack, sizeof(symbol)));
  memset(sym, 0, sizeof *sym);
  objfile->stats.n_syms++;
  sym->ginfo.language = static_cast<unsigned char>(cu->language);
  sym->ginfo.section = -1;
  symbol_set_names(&sym->ginfo, name, static_cast<int>(strlen(name)), objfile);
  SYMBOL_SET_DOMAIN(sym, VAR_DOMAIN);
  // The starting class is also a result: it remains when an entry offers no value, and the
  // parameter case below tests for it.
  SYMBOL_SET_CLASS(sym, LOC_OPTIMIZED_OUT);
  sym->type = type != nullptr ? type : die_type(die, cu);

  dwarf2_attribute* attr = dwarf2_attr(die, DW_AT_decl_line, cu);
  if (attr != nullptr) sym->line = static_cast<short>(DW_UNSND(attr));
  attr = dwarf2_attr(die, DW_AT_decl_file, cu);
  if (attr != nullptr) {
    uint32_t file_index = DW_UNSND(attr);
    // File numbers start at 1, so file 3 is element 2, and the number equal to the table's size is
    // still valid. 0 means no file and leaves symtab null.
    if (cu->line_header == nullptr || file_index > cu->line_header->file_names.size())
      complaint(symfile_complaints, _("file index out of range"));
    else if (file_index > 0)
      sym->symtab = cu->line_header->file_names[file_index - 1].symtab;
  }

  pending** list_to_add = nullptr;
  bool cplus_java = in_cplus_java(cu);
  switch (die->tag) {
    case DW_TAG_label:
      attr = dwarf2_attr(die, DW_AT_low_pc, cu);
      // A label without a low address keeps address 0 but is still listed as a label.
      if (attr != nullptr) sym->ginfo.value.address = DW_ADDR(attr) + baseaddr;
      SYMBOL_SET_CLASS(sym, LOC_LABEL);
      break;
    case DW_TAG_subprogram:
      SYMBOL_SET_CLASS(sym, LOC_BLOCK);
      // External functions are visible everywhere, and Ada functions are treated so without the
      // flag. The rest go to the list of the scope being read.
      attr = dwarf2_attr(die, DW_AT_external, cu);
      if ((attr != nullptr && DW_UNSND(attr)) || cu->language == language_ada)
        add_symbol_to_list(sym, &global_symbols);
      else
        add_symbol_to_list(sym, cu->list_in_scope);
      break;
    case DW_TAG_variable:
      // A variable of type void has no usable type, so it gets the one meant for data without
      // debugging information.
      if (TYPE_CODE(sym->type) == TYPE_CODE_VOID && current_dorvarch != nullptr)
        sym->type = builtin_type(current_dorvarch)->nodebug_data_symbol;
      // A constant wins over a location: this branch leaves the case before DW_AT_location is
      // looked at.
      attr = dwarf2_attr(die, DW_AT_const_value, cu);
      if (attr != nullptr) {
        dwarf2_const_value(attr, sym, cu);
        dwarf2_attribute* ext = dwarf2_attr(die, DW_AT_external, cu);
        // Runs after dwarf2_const_value, whose class and value it reads. Constants outside a
        // function stay plain constants.
        if (cu->list_in_scope == &local_symbols) mark_constant_local(sym, attr, LOC_COMPUTED, cu);
        add_symbol_to_list(sym, ext != nullptr && DW_UNSND(ext) ? &global_symbols : cu->list_in_scope);
        break;
      }
      attr = dwarf2_attr(die, DW_AT_location, cu);
      if (attr != nullptr) {
        var_decode_location(attr, sym, cu);
        dwarf2_attribute* ext = dwarf2_attr(die, DW_AT_external, cu);
        add_symbol_to_list(sym, ext != nullptr && DW_UNSND(ext) ? &global_symbols : cu->list_in_scope);
      } else {
        dwarf2_attribute* ext = dwarf2_attr(die, DW_AT_external, cu);
        // An external variable with a type but no location is defined elsewhere, so its address is
        // left to be resolved later.
        if (ext != nullptr && DW_UNSND(ext) && dwarf2_attr(die, DW_AT_type, cu) != nullptr) {
          SYMBOL_SET_CLASS(sym, LOC_UNRESOLVED);
          add_symbol_to_list(sym, &global_symbols);
        } else if (cu->list_in_scope == &local_symbols && dwarf2_attr(die, DW_AT_declaration, cu) == nullptr) {
          // A local variable the compiler kept nowhere: it is in scope, with no value.
          set_computed_location(sym, nullptr, 0, LOC_COMPUTED, cu);
          add_symbol_to_list(sym, cu->list_in_scope);
        }
      }
      break;
    case DW_TAG_formal_parameter:
      attr = dwarf2_attr(die, DW_AT_location, cu);
      if (attr != nullptr) {
        var_decode_location(attr, sym, cu);
        // A parameter at a fixed address stays LOC_STATIC; only a computed one changes to the
        // argument class.
        if (SYMBOL_CLASS(sym) == LOC_COMPUTED) SYMBOL_SET_CLASS(sym, LOC_COMPUTED_ARG);
      }
      attr = dwarf2_attr(die, DW_AT_const_value, cu);
      // Checked after the location, so a constant replaces whatever the location gave.
      if (attr != nullptr) {
        dwarf2_const_value(attr, sym, cu);
        mark_constant_local(sym, attr, LOC_COMPUTED_ARG, cu);
      }
      // A parameter the compiler kept nowhere (no location, or an empty one) is still an
      // argument of its function, with no value: frame lines and `info args` list it.
      if (SYMBOL_CLASS(sym) == LOC_OPTIMIZED_OUT) set_computed_location(sym, nullptr, 0, LOC_COMPUTED_ARG, cu);
      add_symbol_to_list(sym, cu->list_in_scope);
      break;
    case DW_TAG_unspecified_parameters:
      break;
    case DW_TAG_class_type:
    case DW_TAG_interface_type:
    case DW_TAG_structure_type:
    case DW_TAG_union_type:
    case DW_TAG_set_type:
    case DW_TAG_enumeration_type: {
      SYMBOL_SET_CLASS(sym, LOC_TYPEDEF);
      SYMBOL_SET_DOMAIN(sym, STRUCT_DOMAIN);
      // The symbol first took the entry's own name; the type's tag is the qualified one, such as
      // "N::In".
      if (cplus_java && TYPE_TAG_NAME(sym->type) != nullptr)
        symbol_set_names(&sym->ginfo, TYPE_TAG_NAME(sym->type),
                         static_cast<int>(strlen(TYPE_TAG_NAME(sym->type))), objfile);
      // File-level types of C++ and Java are made global, while those declared inside a function
      // stay in its local list.
      list_to_add = cu->list_in_scope == &file_symbols && cplus_java ? &global_symbols : cu->list_in_scope;
      add_symbol_to_list(sym, list_to_add);
      if (cplus_java || cu->language == language_ada) {
        // The tag acts as a typedef: a copy of the symbol in the variable domain.
        auto* typedef_sym = static_cast<symbol*>(obstack_alloc(&objfile->objfile_obstack, sizeof(symbol)));
        *typedef_sym = *sym;
        SYMBOL_SET_DOMAIN(typedef_sym, VAR_DOMAIN);
        // A type known only by its tag also gets a type name. It shares the symbol's string, which
        // lives on the obstack.
        if (TYPE_NAME(sym->type) == nullptr)
          TYPE_NAME(sym->type) = const_cast<char*>(SYMBOL_SEARCH_NAME(sym));
        add_symbol_to_list(typedef_sym, list_to_add);
      }
      break;
    }
    case DW_TAG_typedef:
      // The name is qualified only if namespace information has been seen and a scope is open: `T`
      // read inside `N` becomes "N::T".
      if (processing_has_namespace_info && processing_current_prefix[0] != '\0') {
        char* qualified = typename_concat(&objfile->objfile_obstack, processing_current_prefix, name, cu);
        symbol_set_names(&sym->ginfo, qualified, static_cast<int>(strlen(qualified)), objfile);
      }
      SYMBOL_SET_CLASS(sym, LOC_TYPEDEF);
      SYMBOL_SET_DOMAIN(sym, VAR_DOMAIN);
      add_symbol_to_list(sym, cu->list_in_scope);
      break;
    case DW_TAG_base_type:
    case DW_TAG_subrange_type:
      SYMBOL_SET_CLASS(sym, LOC_TYPEDEF);
      SYMBOL_SET_DOMAIN(sym, VAR_DOMAIN);
      add_symbol_to_list(sym, cu->list_in_scope);
      break;
    case DW_TAG_enumerator:
      if (processing_has_namespace_info && processing_current_prefix[0] != '\0') {
        char* qualified = typename_concat(&objfile->objfile_obstack, processing_current_prefix, name, cu);
        symbol_set_names(&sym->ginfo, qualified, static_cast<int>(strlen(qualified)), objfile);
      }
      // Without a value the enumerator is still listed, with the class it started with.
      attr = dwarf2_attr(die, DW_AT_const_value, cu);
      if (attr != nullptr) dwarf2_const_value(attr, sym, cu);
      add_symbol_to_list(sym, cu->list_in_scope == &file_symbols && cplus_java ? &global_symbols
                                                                                : cu->list_in_scope);
      break;
    case DW_TAG_namespace:
      SYMBOL_SET_CLASS(sym, LOC_TYPEDEF);
      add_symbol_to_list(sym, &global_symbols);
      break;
    // The tag is reported and the symbol joins no list.
    default:
      complaint(symfile_complaints, _("unsupported tag: '%s'"), dwarf_tag_name(die->tag));
      break;
  }
  return sym;
}

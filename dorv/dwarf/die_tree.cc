// Full DIE trees of a unit, references between DIEs, attribute queries through
// DW_AT_specification and abstract-origin links, simple location descriptions, and the DIE dump.
#include <cstring>

#include "dorv/dwarf/dwarf2read.h"
#include "dorv/errors/errors.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/output/pager.h"
#include "dorv/symtab/complaints.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "zel/zel.h"

namespace {

// How deep child lists may nest before the tree is taken as corrupt.
constexpr int kMaxDieDepth = 4096;

// Zero filling matters: a DIE left as it comes from here has tag 0, which the sibling reader and
// the tree walks take as the end of a child list. free_die_list releases it.
dwarf2_die* dwarf_alloc_die() {
  auto* die = static_cast<dwarf2_die*>(xzalloc(sizeof(dwarf2_die)));
  return die;
}

// The unit's length does not count the length field itself, so that field's size is added. With
// cu_offset 0x100, length 0x4c and a 4-byte length field the unit covers 0x100 up to but not
// including 0x150. The sum is made in 64 bits, so it does not wrap for a unit near the top of the
// 32-bit range.
bool offset_in_cu_p(const comp_unit_head* header, uint32_t cu_offset, uint32_t offset) {
  uint64_t bottom = cu_offset;
  uint64_t top = bottom + header->length + header->initial_length_size;
  return offset >= bottom && offset < top;
}

// Reads one DIE and its attributes, but no children, and returns the position just after it.
// *HAS_CHILDREN tells read_die_and_children whether a child list starts there. The DIE's links to
// parent, child and siblings are left for the callers to set.
const uint8_t* read_full_die(dwarf2_die** diep, zel* file, const uint8_t* info_ptr, dwarf2_cu* cu, int* has_children) {
  // Offsets count from the start of the section, not of the unit, so they compare directly with
  // the reference offsets looked up in find_die_in_cu.
  uint32_t offset = static_cast<uint32_t>(info_ptr - dwarf2_per_objfile->info_buffer);
  unsigned bytes_read;
  unsigned abbrev_number = read_unsigned_leb128(file, info_ptr, cu->end, &bytes_read);
  info_ptr += bytes_read;
  // Abbreviation number 0 is the null entry that closes a child list. It becomes a DIE with tag 0
  // and no attributes, and takes up only the bytes of its number.
  if (abbrev_number == 0) {
    dwarf2_die* die = dwarf_alloc_die();
    *diep = die;
    *has_children = 0;
    return info_ptr;
  }
  abbrev_entry* abbrev = dwarf2_lookup_abbrev(abbrev_number, cu);
  if (abbrev == nullptr)
    error(_("Dwarf Error: could not find abbrev number %d [in module %s]"), abbrev_number, dwarf2_module_name());
  dwarf2_die* die = dwarf_alloc_die();
  die->offset = offset;
  die->tag = abbrev->tag;
  die->abbrev = abbrev_number;
  die->num_attrs = abbrev->num_attrs;
  *diep = die;
  // The extra element keeps the size above zero for an abbreviation without attributes.
  die->attrs = static_cast<dwarf2_attribute*>(xzalloc((die->num_attrs + 1) * sizeof(dwarf2_attribute)));
  for (unsigned i = 0; i < abbrev->num_attrs; i++) {
    info_ptr = read_attribute(&die->attrs[i], &abbrev->attrs[i], file, info_ptr, cu);
    // Units a reference leads into are loaded before the reference is followed.
    if (die->attrs[i].form == DW_FORM_ref_addr &&
        !offset_in_cu_p(&cu->header, cu->offset, DW_ADDR(&die->attrs[i]))) {
      dwarf2_per_cu_data* per_cu = dwarf2_find_containing_comp_unit(DW_ADDR(&die->attrs[i]), cu->objfile);
      dwarf2_add_dependence(cu, per_cu);
      // A unit already queued needs nothing more. One that is in memory only has last_used set
      // back to zero, as follow_die_ref does, and is not queued for a second reading.
      if (!per_cu->queued) {
        if (per_cu->cu != nullptr)
          per_cu->cu->last_used = 0;
        else
          dwarf2_queue_unit(per_cu);
      }
    }
  }
  *has_children = abbrev->has_children;
  return info_ptr;
}

// New DIEs go to the head of their bucket's chain, linked through next_ref inside the DIE, so the
// table owns no memory of its own.
void store_in_ref_table(uint32_t offset, dwarf2_die* die, dwarf2_cu* cu) {
  int h = offset % REF_HASH_SIZE;
  die->next_ref = cu->die_ref_table[h];
  cu->die_ref_table[h] = die;
}

// Declared ahead because the two readers call each other: one per DIE, one per child list.
dwarf2_die* read_die_and_siblings(const uint8_t* info_ptr, zel* file, dwarf2_cu* cu, const uint8_t** new_info_ptr,
                                  dwarf2_die* parent, int depth);

// Reads the DIE at INFO_PTR with everything below it. *NEW_INFO_PTR is set past the whole subtree:
// by the child list's reader when there are children, otherwise to the end of the DIE itself.
dwarf2_die* read_die_and_children(const uint8_t* info_ptr, zel* file, dwarf2_cu* cu, const uint8_t** new_info_ptr,
                                  dwarf2_die* parent, int depth) {
  dwarf2_die* die;
  int has_children;
  const uint8_t* cur_ptr = read_full_die(&die, file, info_ptr, cu, &has_children);
  store_in_ref_table(die->offset, die, cu);
  if (has_children) {
    // The unit's top DIE has depth 0 and each child list adds one, so this limit bounds the
    // recursion here and also that of free_die_list.
    if (depth >= kMaxDieDepth) dwarf2_error(_("DIE at 0x%lx nests too deeply"), static_cast<unsigned long>(die->offset));
    die->child = read_die_and_siblings(cur_ptr, file, cu, new_info_ptr, die, depth + 1);
  } else {
    die->child = nullptr;
    *new_info_ptr = cur_ptr;
  }
  // The link is filled in by read_die_and_siblings once the next DIE of the list has been read;
  // the unit's top DIE keeps null.
  die->sibling = nullptr;
  die->parent = parent;
  return die;
}

// Reads a child list and returns its first DIE. The closing null entry is linked in as the last
// sibling, so an empty list gives a single DIE of tag 0 rather than null. Code that walks children
// must test the tag as well as the pointer.
dwarf2_die* read_die_and_siblings(const uint8_t* info_ptr, zel* file, dwarf2_cu* cu, const uint8_t** new_info_ptr,
                                  dwarf2_die* parent, int depth) {
  dwarf2_die* first_die = nullptr;
  dwarf2_die* last_sibling = nullptr;
  const uint8_t* cur_ptr = info_ptr;
  for (;;) {
    // A child list that reaches the unit's end without its null entry ends there.
    if (cur_ptr >= cu->end) {
      *new_info_ptr = cur_ptr;
      return first_die;
    }
    // cur_ptr is passed by value as the start and by address as the result, so each turn begins
    // where the previous subtree ended.
    dwarf2_die* die = read_die_and_children(cur_ptr, file, cu, &cur_ptr, parent, depth);
    if (first_die == nullptr)
      first_die = die;
    else
      last_sibling->sibling = die;
    // Tested after the linking above, which is why the null entry is part of the list.
    if (die->tag == 0) {
      *new_info_ptr = cur_ptr;
      return first_die;
    }
    last_sibling = die;
  }
}

void dump_attr_value(const dwarf2_attribute* a) {
  switch (a->form) {
    case DW_FORM_ref_addr:
    case DW_FORM_addr:
      fprintf_unfiltered(dorv_stderr, "address: ");
      fputs_filtered(paddress(DW_ADDR(a)), dorv_stderr);
      break;
    case DW_FORM_block2:
    case DW_FORM_block4:
    case DW_FORM_block:
    case DW_FORM_block1:
      fprintf_unfiltered(dorv_stderr, "block: size %d", DW_BLOCK(a)->size);
      break;
    case DW_FORM_ref1:
    case DW_FORM_ref2:
    case DW_FORM_ref4:
      fprintf_unfiltered(dorv_stderr, "constant ref: %ld (adjusted)", static_cast<long>(DW_UNSND(a)));
      break;
    case DW_FORM_data1:
    case DW_FORM_data2:
    case DW_FORM_data4:
    case DW_FORM_data8:
    case DW_FORM_udata:
    case DW_FORM_sdata:
      fprintf_unfiltered(dorv_stderr, "constant: %ld", static_cast<long>(DW_UNSND(a)));
      break;
    case DW_FORM_string:
    case DW_FORM_strp:
      // A null string is printed as an empty one, since %s must not be given a null pointer.
      fprintf_unfiltered(dorv_stderr, "string: \"%s\"", DW_STRING(a) ? DW_STRING(a) : "");
      break;
    case DW_FORM_flag:
      fprintf_unfiltered(dorv_stderr, "flag: %s", DW_UNSND(a) ? "TRUE" : "FALSE");
      break;
    case DW_FORM_indirect:
      fprintf_unfiltered(dorv_stderr, "unexpected attribute form: DW_FORM_indirect");
      break;
    default:
      fprintf_unfiltered(dorv_stderr, "unsupported attribute form: %d.", a->form);
      break;
  }
}

}  // namespace

// INFO_PTR must stand at the unit's first DIE, past its header, and cu->end must already be set,
// since the readers stop by it. Reading also fills cu->die_ref_table. The end position is dropped
// because a unit has one top DIE. The caller frees the tree with free_die_list.
dwarf2_die* read_comp_unit(const uint8_t* info_ptr, zel* file, dwarf2_cu* cu) {
  const uint8_t* ignored;
  return read_die_and_children(info_ptr, file, cu, &ignored, nullptr, 0);
}

// Frees the DIEs without taking them out of the unit's die_ref_table, whose chains run through
// them. That table must not be searched once its tree is gone.
void free_die_list(dwarf2_die* dies) {
  // Siblings by iteration, children by recursion (bounded by the reading depth).
  for (dwarf2_die* die = dies; die != nullptr;) {
    if (die->child != nullptr) free_die_list(die->child);
    // The link has to be read before the DIE that holds it is freed.
    dwarf2_die* next = die->sibling;
    xfree(die->attrs);
    xfree(die);
    die = next;
  }
}

// Only reference forms carry a DIE offset. Any other form is reported as a complaint, not an
// error, and gives 0, so reading goes on.
uint32_t dwarf2_get_ref_die_offset(const dwarf2_attribute* attr) {
  switch (attr->form) {
    case DW_FORM_ref_addr:
    case DW_FORM_ref1:
    case DW_FORM_ref2:
    case DW_FORM_ref4:
    case DW_FORM_ref8:
    case DW_FORM_ref_udata:
      return DW_UNSND(attr);
    default:
      complaint(symfile_complaints, _("unsupported die ref attribute form: '%s'"), dwarf_form_name(attr->form));
      return 0;
  }
}

// Looks in this unit only; null means that no DIE starts exactly at OFFSET. Different offsets can
// share a bucket, hence the comparison along the chain.
dwarf2_die* find_die_in_cu(dwarf2_cu* cu, uint32_t offset) {
  for (dwarf2_die* die = cu->die_ref_table[offset % REF_HASH_SIZE]; die != nullptr; die = die->next_ref)
    if (die->offset == offset) return die;
  return nullptr;
}

// *REF_CU is the unit of SRC_DIE on entry and the unit of the returned DIE afterwards. Callers
// must use the new value when they go on to read that DIE. The result is never null: a reference
// that leads nowhere ends in error().
dwarf2_die* follow_die_ref(dwarf2_die* src_die, const dwarf2_attribute* attr, dwarf2_cu** ref_cu) {
  dwarf2_cu* cu = *ref_cu;
  uint32_t offset = dwarf2_get_ref_die_offset(attr);
  dwarf2_cu* target_cu = cu;
  if (!offset_in_cu_p(&cu->header, cu->offset, offset)) {
    // Checked before the search for a containing unit, so that the search is only made for an
    // offset inside the section.
    if (offset >= dwarf2_per_objfile->info_size)
      error(_("Dwarf Error: Cannot find DIE at 0x%lx referenced from DIE at 0x%lx [in module %s]"),
            static_cast<unsigned long>(offset), static_cast<unsigned long>(src_die->offset),
            dwarf2_module_name());
    dwarf2_per_cu_data* per_cu = dwarf2_find_containing_comp_unit(offset, cu->objfile);
    if (per_cu->cu == nullptr || per_cu->cu->dies == nullptr) {
      // Not loaded (the reference was not seen while the tree was read): load it now.
      if (per_cu->cu != nullptr) free_one_cached_comp_unit(per_cu->cu);
      load_full_comp_unit(per_cu, cu->objfile);
      // The newly loaded unit goes on the front of the read_in_chain list.
      per_cu->cu->read_in_chain = dwarf2_per_objfile->read_in_chain;
      dwarf2_per_objfile->read_in_chain = per_cu;
    }
    // Taken from per_cu again because the load above may have replaced the unit's structure.
    target_cu = per_cu->cu;
    target_cu->last_used = 0;
  }
  *ref_cu = target_cu;
  if (dwarf2_die* die = find_die_in_cu(target_cu, offset)) return die;
  error(_("Dwarf Error: Cannot find DIE at 0x%lx referenced from DIE at 0x%lx [in module %s]"),
        static_cast<unsigned long>(offset), static_cast<unsigned long>(src_die->offset),
        dwarf2_module_name());
}

// DW_FORM_sdata is the one form read as signed; the others here are read as unsigned. A form that
// holds no constant draws a complaint and gives DEFAULT_VALUE.
LONGEST dwarf2_get_attr_constant_value(const dwarf2_attribute* attr, int default_value) {
  switch (attr->form) {
    case DW_FORM_sdata:
      return DW_SND(attr);
    case DW_FORM_udata:
    case DW_FORM_data1:
    case DW_FORM_data2:
    case DW_FORM_data4:
    case DW_FORM_data8:
      return DW_UNSND(attr);
    default:
      complaint(symfile_complaints, _("Attribute value is not a constant (%s)"), dwarf_form_name(attr->form));
      return default_value;
  }
}

// Looks at the DIE's own attributes first, then at those of the DIE its specification or origin
// names, and so on. *CU follows along and ends as the unit of the last DIE reached. The result
// points into that DIE, so it lasts only as long as its tree.
dwarf2_attribute* dwarf2_attr_in(dwarf2_die* die, unsigned name, dwarf2_cu** cu) {
  // DW_AT_specification and origin chains are followed a bounded number of times, so that a
  // cycle ends.
  for (int depth = 0; die != nullptr && depth < MAX_REFERENCE_DEPTH; depth++) {
    dwarf2_attribute* spec = nullptr;
    for (unsigned i = 0; i < die->num_attrs; i++) {
      if (die->attrs[i].name == name) return &die->attrs[i];
      // The link is only remembered here: the scan must finish first, so that an attribute of the
      // DIE itself wins over an inherited one wherever it stands in the list. If both links are
      // present, the later one is followed.
      if (die->attrs[i].name == DW_AT_specification || die->attrs[i].name == DW_AT_abstract_origin)
        spec = &die->attrs[i];
    }
    if (spec == nullptr) return nullptr;
    die = follow_die_ref(die, spec, cu);
  }
  return nullptr;
}

// CU is a copy here, so the caller does not learn in which unit the attribute was found;
// dwarf2_attr_in is for callers that need it.
dwarf2_attribute* dwarf2_attr(dwarf2_die* die, unsigned name, dwarf2_cu* cu) { return dwarf2_attr_in(die, name, &cu); }

// An absent attribute and one present with value 0 both count as false.
int dwarf2_flag_true_p(dwarf2_die* die, unsigned name, dwarf2_cu* cu) {
  dwarf2_attribute* attr = dwarf2_attr(die, name, cu);
  return attr != nullptr && DW_UNSND(attr) != 0;
}

// The flag lookup goes through DW_AT_specification, so a definition that refers to its declaration
// inherits the declaration's flag. The second test keeps such a definition from being taken for a
// declaration.
int die_is_declaration(dwarf2_die* die, dwarf2_cu* cu) {
  return dwarf2_flag_true_p(die, DW_AT_declaration, cu) && dwarf2_attr(die, DW_AT_specification, cu) == nullptr;
}

// *SPEC_CU is updated to the unit of the returned DIE, and is left alone when the result is null.
// As the lookup also passes through abstract origins, the specification may be one that the origin
// carries.
dwarf2_die* die_specification(dwarf2_die* die, dwarf2_cu** spec_cu) {
  dwarf2_attribute* spec_attr = dwarf2_attr(die, DW_AT_specification, *spec_cu);
  if (spec_attr == nullptr) return nullptr;
  return follow_die_ref(die, spec_attr, spec_cu);
}

dwarf2_die* dwarf2_extension(dwarf2_die* die, dwarf2_cu** ext_cu) {
  dwarf2_attribute* attr = dwarf2_attr(die, DW_AT_extension, *ext_cu);
  if (attr == nullptr) return nullptr;
  return follow_die_ref(die, attr, ext_cu);
}

// The name may be inherited: a definition that has only a DW_AT_specification gets the name of its
// declaration. Null when no DIE on the way has one.
const char* dwarf2_name(dwarf2_die* die, dwarf2_cu* cu) {
  dwarf2_attribute* attr = dwarf2_attr(die, DW_AT_name, cu);
  return attr != nullptr && DW_STRING(attr) != nullptr ? DW_STRING(attr) : nullptr;
}

// Falls back to the plain name, so null means that the DIE has neither.
const char* dwarf2_linkage_name(dwarf2_die* die, dwarf2_cu* cu) {
  dwarf2_attribute* attr = dwarf2_attr(die, DW_AT_MIPS_linkage_name, cu);
  if (attr != nullptr && DW_STRING(attr) != nullptr) return DW_STRING(attr);
  return dwarf2_name(die, cu);
}

dwarf2_die* sibling_die(dwarf2_die* die) { return die->sibling; }

// Evaluates a location expression without a running program, on a small stack, and returns the top
// value. DW_OP_addr 0x1000 followed by DW_OP_plus_uconst 16 gives 0x1010. Expressions that cannot
// be worked out this way cause complaints, never errors, so the caller always gets some number.
CORE_ADDR decode_locdesc(const dwarf2_block* blk, dwarf2_cu* cu) {
  zel* file = cu->objfile->ozel;
  constexpr int kStackSize = 64;
  CORE_ADDR stack[kStackSize];
  int stacki = 0;
  int size = static_cast<int>(blk->size);
  const uint8_t* data = blk->data;
  const uint8_t* end = data + size;
  int i = 0;
  unsigned bytes_read;
  // Slot 0 is a zero that no operation pushed. It makes an empty block give 0, and lets a lone
  // DW_OP_plus_uconst 8, a plain offset, give 8.
  stack[stacki] = 0;
  // False when the stack is full. Slot 0 is taken from the start, so 63 pushed values fit.
  auto push = [&](CORE_ADDR v) {
    if (stacki + 1 >= kStackSize) return false;
    stack[++stacki] = v;
    return true;
  };
  // Gives up with 0, dropping whatever had been computed.
  auto too_complex = [&]() {
    dwarf2_complex_location_expr_complaint();
    return CORE_ADDR{0};
  };
  while (i < size) {
    unsigned op = data[i++];
    const uint8_t* p = data + i;
    if (op >= DW_OP_lit0 && op <= DW_OP_lit31) {
      if (!push(op - DW_OP_lit0)) return too_complex();
    } else if (op >= DW_OP_reg0 && op <= DW_OP_reg31) {
      // The value is the register's number, not its contents: DW_OP_reg5 gives 5, and nothing in
      // the result tells it from an address. A register should be the whole expression, so
      // operations after it cause a complaint, though they are still carried out.
      if (!push(op - DW_OP_reg0)) return too_complex();
      if (i < size) dwarf2_complex_location_expr_complaint();
    } else {
      // Operands that run past the block make it too complex to decode.
      switch (op) {
        case DW_OP_regx: {
          if (p >= end) return too_complex();
          unsigned v = read_unsigned_leb128(file, p, end, &bytes_read);
          i += bytes_read;
          if (!push(v)) return too_complex();
          if (i < size) dwarf2_complex_location_expr_complaint();
          break;
        }
        case DW_OP_addr: {
          if (end - p < cu->header.addr_size) return too_complex();
          CORE_ADDR v = read_address(file, p, end, &cu->header, &bytes_read);
          i += bytes_read;
          if (!push(v)) return too_complex();
          break;
        }
        case DW_OP_const1u:
        case DW_OP_const1s:
        case DW_OP_const2u:
        case DW_OP_const2s:
        case DW_OP_const4u:
        case DW_OP_const4s: {
          // Relies on the opcodes being numbered in order of size, with the unsigned and signed
          // forms of each size next to each other.
          int n = op <= DW_OP_const1s ? 1 : op <= DW_OP_const2s ? 2 : 4;
          if (end - p < n) return too_complex();
          bool is_signed = op == DW_OP_const1s || op == DW_OP_const2s || op == DW_OP_const4s;
          CORE_ADDR v;
          if (n == 1)
            v = is_signed ? read_1_signed_byte(file, p, end) : read_1_byte(file, p, end);
          else if (n == 2)
            v = is_signed ? read_2_signed_bytes(file, p, end) : read_2_bytes(file, p, end);
          else
            v = is_signed ? read_4_signed_bytes(file, p, end) : read_4_bytes(file, p, end);
          i += n;
          if (!push(v)) return too_complex();
          break;
        }
        case DW_OP_constu:
        case DW_OP_consts: {
          if (p >= end) return too_complex();
          // A negative DW_OP_consts wraps in the address type, and a later addition wraps back:
          // 0x1000 plus -8 gives 0xff8.
          CORE_ADDR v = op == DW_OP_constu ? read_unsigned_leb128(file, p, end, &bytes_read)
                                           : static_cast<CORE_ADDR>(read_signed_leb128(file, p, end, &bytes_read));
          i += bytes_read;
          if (!push(v)) return too_complex();
          break;
        }
        case DW_OP_dup:
          if (!push(stack[stacki])) return too_complex();
          break;
        case DW_OP_plus:
          // One pushed value is enough, since slot 0 then serves as the other operand.
          if (stacki < 1) return too_complex();
          stack[stacki - 1] += stack[stacki];
          stacki--;
          break;
        case DW_OP_plus_uconst: {
          if (p >= end) return too_complex();
          // Works on the top slot in place, so it needs no pushed value and cannot overflow the
          // stack.
          stack[stacki] += read_unsigned_leb128(file, p, end, &bytes_read);
          i += bytes_read;
          break;
        }
        case DW_OP_minus:
          if (stacki < 1) return too_complex();
          // The top is subtracted from the value below it: 0x20 pushed before 0x8 gives 0x18.
          stack[stacki - 1] -= stack[stacki];
          stacki--;
          break;
        case DW_OP_deref:
        case DW_OP_REZ_push_tls_address:
          // Nothing is loaded from memory or looked up for a thread: the top stays the operand,
          // such as the address of the pointer to be read. As the last operation this passes
          // silently; with more to follow, the result is doubtful and a complaint says so.
          if (i < size) dwarf2_complex_location_expr_complaint();
          break;
        case DW_OP_REZ_uninit:
          break;
        default:
          complaint(symfile_complaints, _("unsupported stack op: '%s'"), dwarf_stack_op_name(op));
          // Unlike too_complex, this keeps the value computed so far, since the operand length of
          // an unknown operation is not known and the rest cannot be decoded.
          return stack[stacki];
      }
    }
  }
  return stack[stacki];
}

// Prints this DIE alone, without its children, to dorv_stderr. Attributes are shown as stored in
// the DIE, with no references followed.
void dump_die(dwarf2_die* die) {
  fprintf_unfiltered(dorv_stderr, "Die: %s (abbrev = %d, offset = %d)\n", dwarf_tag_name(die->tag), die->abbrev,
                     die->offset);
  fprintf_unfiltered(dorv_stderr, "\thas children: %s\n", dwarf_bool_name(die->child != nullptr));
  fprintf_unfiltered(dorv_stderr, "\tattributes:\n");
  for (unsigned i = 0; i < die->num_attrs; i++) {
    fprintf_unfiltered(dorv_stderr, "\t\t%s (%s) ", dwarf_attr_name(die->attrs[i].name),
                       dwarf_form_name(die->attrs[i].form));
    dump_attr_value(&die->attrs[i]);
    fprintf_unfiltered(dorv_stderr, "\n");
  }
}

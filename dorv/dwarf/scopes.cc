// Scopes of the full pass: the DIE dispatch, the unit, functions and lexical blocks with
// their pc bounds and range lists.
#include <algorithm>
#include <cstring>
#include <string>

#include "dorv/dwarf/call_sites.h"
#include "dorv/dwarf/dwarf2read.h"
#include "dorv/errors/errors.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/buildsym.h"
#include "dorv/symtab/complaints.h"
#include "dorv/symtab/symtab.h"
#include "dorv/text/utils.h"
#include "zel/zel.h"

void dwarf2_symbol_mark_computed(dwarf2_attribute* attr, symbol* sym, dwarf2_cu* cu);

namespace {

constexpr CORE_ADDR kNoLow = ~CORE_ADDR{0};

// The base-address marker of a range list: an address whose low addr_size bytes are all ones.
CORE_ADDR base_marker(const dwarf2_cu* cu) {
  unsigned addr_size = cu->header.addr_size;
  return addr_size >= 4 ? ~CORE_ADDR{0} : static_cast<CORE_ADDR>((1u << (addr_size * 8)) - 1);
}

void free_cu_line_header(void* data) {
  auto* cu = static_cast<dwarf2_cu*>(data);
  free_line_header(cu->line_header);
  cu->line_header = nullptr;
}

// The unit's functions with code, in DIE order, so that the line program can move each
// one's first row to its entry address (the line program runs before the functions are read).
void collect_cu_functions(dwarf2_die* die, dwarf2_cu* cu, CORE_ADDR baseaddr, int depth) {
  for (dwarf2_die* child = die->child; child != nullptr && child->tag != 0; child = sibling_die(child)) {
    CORE_ADDR low, high;
    if (child->tag == DW_TAG_subprogram) {
      const char* name = dwarf2_linkage_name(child, cu);
      if (name != nullptr && dwarf2_get_pc_bounds(child, &low, &high, cu))
        add_to_cu_func_list(name, low + baseaddr, high + baseaddr, cu);
    } else if ((child->tag == DW_TAG_namespace || child->tag == DW_TAG_structure_type ||
                child->tag == DW_TAG_class_type) &&
               depth < MAX_REFERENCE_DEPTH) {
      collect_cu_functions(child, cu, baseaddr, depth + 1);
    }
  }
}

void children_process(dwarf2_die* die, dwarf2_cu* cu) {
  for (dwarf2_die* child = die->child; child != nullptr && child->tag != 0; child = sibling_die(child))
    process_die(child, cu);
}

}  // namespace

namespace {

// Walks the range list at an offset of .debug_ranges: base-address entries change the
// base, other pairs go to `range` (begin, end plus the base). False when a pair comes
// before any base is known ("Invalid .debug_ranges data (no base address)").
template <typename Range>
bool walk_ranges(uint32_t offset, dwarf2_cu* cu, Range&& range) {
  zel* output = cu->objfile->ozel;
  const uint8_t* buffer = dwarf2_per_objfile->ranges_buffer + offset;
  const uint8_t* end = dwarf2_per_objfile->ranges_buffer + dwarf2_per_objfile->ranges_size;
  int addr_size = cu->header.addr_size;
  CORE_ADDR marker = base_marker(cu);
  int base_known = cu->base_known;
  CORE_ADDR base = cu->base_address;
  unsigned dummy;
  while (end - buffer >= 2 * addr_size) {
    CORE_ADDR start = read_address(output, buffer, end, &cu->header, &dummy);
    CORE_ADDR stop = read_address(output, buffer + addr_size, end, &cu->header, &dummy);
    buffer += 2 * addr_size;
    if (start == 0 && stop == 0) break;
    if ((start & marker) == marker) {
      base = stop;
      base_known = 1;
      continue;
    }
    if (!base_known) {
      complaint(symfile_complaints, _("Invalid .debug_ranges data (no base address)"));
      return false;
    }
    range(base + start, base + stop);
  }
  return true;
}

}  // namespace

int dwarf2_ranges_read(uint32_t offset, CORE_ADDR* low_return, CORE_ADDR* high_return, dwarf2_cu* cu) {
  if (dwarf2_per_objfile->ranges_buffer == nullptr || offset >= dwarf2_per_objfile->ranges_size) {
    complaint(symfile_complaints, _("Offset %d out of bounds for DW_AT_ranges attribute"), static_cast<int>(offset));
    return 0;
  }
  int low_set = 0;
  CORE_ADDR low = 0, high = 0;
  bool ok = walk_ranges(offset, cu, [&](CORE_ADDR begin, CORE_ADDR end) {
    if (!low_set) {
      low = begin;
      high = end;
      low_set = 1;
    } else {
      low = std::min(low, begin);
      high = std::max(high, end);
    }
  });
  if (!ok || !low_set) return 0;
  if (low_return) *low_return = low;
  if (high_return) *high_return = high;
  return 1;
}

// Where a function whose code is a list of ranges is entered: its DW_AT_entry_pc, else the
// start of the first range, which compilers that split a function into a hot and a cold
// part give as the hot part's. False when the function has one range of addresses.
bool dwarf2_entry_pc(dwarf2_die* die, CORE_ADDR* entry, dwarf2_cu* cu) {
  if (dwarf2_attr(die, DW_AT_high_pc, cu) != nullptr) return false;
  dwarf2_attribute* attr = dwarf2_attr(die, DW_AT_entry_pc, cu);
  if (attr != nullptr && attr->form == DW_FORM_addr) {
    *entry = DW_ADDR(attr);
    return true;
  }
  attr = dwarf2_attr(die, DW_AT_ranges, cu);
  if (attr == nullptr) return false;
  uint32_t offset = DW_UNSND(attr);
  if (dwarf2_per_objfile->ranges_buffer == nullptr || offset >= dwarf2_per_objfile->ranges_size) return false;
  bool found = false;
  walk_ranges(offset, cu, [&](CORE_ADDR begin, CORE_ADDR end) {
    if (!found && end > begin) {
      *entry = begin;
      found = true;
    }
  });
  return found;
}

int dwarf2_get_pc_bounds(dwarf2_die* die, CORE_ADDR* lowpc, CORE_ADDR* highpc, dwarf2_cu* cu) {
  CORE_ADDR low = 0, high = 0;
  int ret = 0;
  dwarf2_attribute* attr = dwarf2_attr(die, DW_AT_high_pc, cu);
  if (attr != nullptr) {
    high = DW_ADDR(attr);
    attr = dwarf2_attr(die, DW_AT_low_pc, cu);
    if (attr == nullptr) return 0;
    low = DW_ADDR(attr);
    ret = 1;
  } else {
    attr = dwarf2_attr(die, DW_AT_ranges, cu);
    if (attr == nullptr) return 0;
    if (!dwarf2_ranges_read(DW_UNSND(attr), &low, &high, cu)) return 0;
    ret = -1;
  }
  if (high < low) return 0;
  if (low == 0 && !dwarf2_per_objfile->has_section_at_zero) return 0;
  *lowpc = low;
  *highpc = high;
  return ret;
}

void get_scope_pc_bounds(dwarf2_die* die, CORE_ADDR* lowpc, CORE_ADDR* highpc, dwarf2_cu* cu) {
  CORE_ADDR best_low = kNoLow, best_high = 0;
  CORE_ADDR current_low, current_high;
  if (dwarf2_get_pc_bounds(die, &current_low, &current_high, cu)) {
    best_low = current_low;
    best_high = current_high;
  } else {
    for (dwarf2_die* child = die->child; child != nullptr && child->tag != 0; child = sibling_die(child)) {
      switch (child->tag) {
        case DW_TAG_subprogram:
          if (dwarf2_get_pc_bounds(child, &current_low, &current_high, cu)) {
            best_low = std::min(best_low, current_low);
            best_high = std::max(best_high, current_high);
          }
          break;
        case DW_TAG_namespace:
          get_scope_pc_bounds(child, &current_low, &current_high, cu);
          if (current_low != kNoLow) {
            best_low = std::min(best_low, current_low);
            best_high = std::max(best_high, current_high);
          }
          break;
        default:
          break;
      }
    }
  }
  *lowpc = best_low;
  *highpc = best_high;
}

void dwarf2_record_block_ranges(dwarf2_die* die, block* block, CORE_ADDR baseaddr, dwarf2_cu* cu) {
  dwarf2_attribute* attr = dwarf2_attr(die, DW_AT_high_pc, cu);
  if (attr != nullptr) {
    CORE_ADDR high = DW_ADDR(attr);
    attr = dwarf2_attr(die, DW_AT_low_pc, cu);
    if (attr != nullptr) {
      CORE_ADDR low = DW_ADDR(attr);
      record_block_range(block, baseaddr + low, baseaddr + high - 1);
    }
  }
  attr = dwarf2_attr(die, DW_AT_ranges, cu);
  if (attr == nullptr) return;
  uint32_t offset = DW_UNSND(attr);
  if (dwarf2_per_objfile->ranges_buffer == nullptr || offset >= dwarf2_per_objfile->ranges_size) {
    complaint(symfile_complaints, _("Offset %lu out of bounds for DW_AT_ranges attribute"),
              static_cast<unsigned long>(offset));
    return;
  }
  walk_ranges(offset, cu, [&](CORE_ADDR start, CORE_ADDR stop) {
    if (stop > start) record_block_range(block, baseaddr + start, baseaddr + stop - 1);
  });
}

void process_die(dwarf2_die* die, dwarf2_cu* cu) {
  switch (die->tag) {
    case 0:
    case DW_TAG_common_inclusion:
      break;
    case DW_TAG_inlined_subroutine:
      // The code of a function inlined here is a scope of the function it is inlined into:
      // its parameters and locals are visible where its code is.
      read_lexical_block_scope(die, cu);
      break;
    case DW_TAG_compile_unit:
      // Only the root is the unit; a unit entry nested in a scope is passed over.
      if (die->parent == nullptr) read_file_scope(die, cu);
      break;
    case DW_TAG_subprogram:
      read_subroutine_type(die, cu);
      read_func_scope(die, cu);
      break;
    case DW_TAG_lexical_block:
    case DW_TAG_try_block:
    case DW_TAG_catch_block:
      read_lexical_block_scope(die, cu);
      break;
    case DW_TAG_class_type:
    case DW_TAG_interface_type:
    case DW_TAG_structure_type:
    case DW_TAG_union_type:
      read_structure_type(die, cu);
      process_structure_scope(die, cu);
      break;
    case DW_TAG_enumeration_type:
      read_type_die(die, cu);
      process_enumeration_scope(die, cu);
      break;
    case DW_TAG_subroutine_type:
    case DW_TAG_array_type:
    case DW_TAG_pointer_type:
    case DW_TAG_ptr_to_member_type:
    case DW_TAG_reference_type:
    case DW_TAG_rvalue_reference_type:
    case DW_TAG_string_type:
    case DW_TAG_set_type:
      read_type_die(die, cu);
      break;
    case DW_TAG_base_type:
    case DW_TAG_subrange_type:
      read_type_die(die, cu);
      new_symbol(die, die->type, cu);
      break;
    case DW_TAG_common_block:
      read_common_block(die, cu);
      break;
    case DW_TAG_namespace:
      processing_has_namespace_info = 1;
      read_namespace(die, cu);
      break;
    case DW_TAG_imported_declaration:
    case DW_TAG_imported_module:
      processing_has_namespace_info = 1;
      // Nothing in the file may make this an internal problem.
      if (die->child != nullptr && die->child->tag != 0)
        dwarf2_error(_("imported declaration at 0x%lx has children"), static_cast<unsigned long>(die->offset));
      if (die->tag == DW_TAG_imported_module) read_import_statement(die, cu);
      break;
    case DW_TAG_call_site:
    case DW_TAG_REZ_call_site:
      // Read with the function whose code holds it (dwarf2_read_call_sites).
      break;
    default:
      new_symbol(die, nullptr, cu);
      break;
  }
}

void read_file_scope(dwarf2_die* die, dwarf2_cu* cu) {
  objfile* objfile = cu->objfile;
  zel* file = objfile->ozel;
  CORE_ADDR baseaddr = text_offset(objfile);
  CORE_ADDR lowpc, highpc;
  get_scope_pc_bounds(die, &lowpc, &highpc, cu);
  if (lowpc == kNoLow) lowpc = highpc;
  lowpc += baseaddr;
  highpc += baseaddr;

  const char* name = nullptr;
  dwarf2_attribute* attr = dwarf2_attr(die, DW_AT_name, cu);
  if (attr != nullptr) name = DW_STRING(attr);
  std::string comp_dir_store;
  const char* comp_dir = nullptr;
  attr = dwarf2_attr(die, DW_AT_comp_dir, cu);
  if (attr != nullptr && DW_STRING(attr) != nullptr) {
    comp_dir = DW_STRING(attr);
  } else if (name != nullptr && name[0] == '/') {
    char* d = ldirname(name);
    if (d != nullptr) {
      comp_dir_store = d;
      xfree(d);
      comp_dir = comp_dir_store.c_str();
    }
  }
  if (comp_dir != nullptr) {
    // "host:/path" names a directory on another machine: keep the path.
    const char* cp = strchr(comp_dir, ':');
    if (cp != nullptr && cp != comp_dir && cp[-1] == '.' && cp[1] == '/') comp_dir = cp + 1;
  }
  if (name == nullptr) name = "<unknown>";

  attr = dwarf2_attr(die, DW_AT_language, cu);
  if (attr != nullptr) set_cu_language(DW_UNSND(attr), cu);
  attr = dwarf2_attr(die, DW_AT_producer, cu);
  if (attr != nullptr) cu->producer = DW_STRING(attr);

  processing_vorc_compilation = 2;
  start_symtab(name, comp_dir, lowpc);
  // A unit with namespace DIEs carries namespace information from its start: a type that an
  // earlier DIE refers to, read before the first namespace DIE, is named from its scope as
  // the partial symbols name it, not from a member's linkage name.
  if (cu->has_namespace_info) processing_has_namespace_info = 1;
  record_debugformat("DWARF 2");
  record_producer(cu->producer);
  cu->first_fn = cu->last_fn = cu->cached_fn = nullptr;

  attr = dwarf2_attr(die, DW_AT_stmt_list, cu);
  if (attr != nullptr) {
    line_header* lh = dwarf_decode_line_header(DW_UNSND(attr), file, cu);
    if (lh != nullptr) {
      cu->line_header = lh;
      make_cleanup(free_cu_line_header, cu);
      collect_cu_functions(die, cu, baseaddr, 0);
      dwarf_decode_lines(lh, comp_dir, file, cu, nullptr);
    }
  }
  children_process(die, cu);
  attr = dwarf2_attr(die, DW_AT_macro_info, cu);
  if (attr != nullptr && cu->line_header != nullptr) {
    dwarf_decode_macros(cu->line_header, DW_UNSND(attr), comp_dir, file, cu);
  } else if (cu->line_header != nullptr) {
    attr = dwarf2_attr(die, DW_AT_macros, cu);
    if (attr == nullptr) attr = dwarf2_attr(die, DW_AT_REZ_macros, cu);
    if (attr != nullptr) dwarf_decode_macro_section(cu->line_header, DW_UNSND(attr), comp_dir, file, cu);
  }
}

void read_func_scope(dwarf2_die* die, dwarf2_cu* cu) {
  objfile* objfile = cu->objfile;
  CORE_ADDR baseaddr = text_offset(objfile);
  const char* name = dwarf2_linkage_name(die, cu);
  CORE_ADDR lowpc, highpc;
  if (name == nullptr) return;
  if (!dwarf2_get_pc_bounds(die, &lowpc, &highpc, cu)) return;
  lowpc += baseaddr;
  highpc += baseaddr;

  const char* previous_prefix = processing_current_prefix;
  char* new_prefix = nullptr;
  if (cu_is_cplus_or_java(cu) && dwarf2_attr(die, DW_AT_specification, cu) != nullptr) {
    dwarf2_cu* spec_cu = cu;
    dwarf2_die* spec_die = die_specification(die, &spec_cu);
    new_prefix = determine_prefix(spec_die, spec_cu);
    processing_current_prefix = new_prefix != nullptr ? new_prefix : "";
  }

  struct context_stack* new_ctx = push_context(0, lowpc);
  new_ctx->name = new_symbol(die, die->type, cu);
  dwarf2_attribute* attr = dwarf2_attr(die, DW_AT_frame_base, cu);
  if (attr != nullptr && new_ctx->name != nullptr) dwarf2_symbol_mark_computed(attr, new_ctx->name, cu);
  cu->list_in_scope = &local_symbols;
  children_process(die, cu);

  new_ctx = pop_context();
  block* b = finish_block(new_ctx->name, &local_symbols, new_ctx->old_blocks, lowpc, highpc, objfile);
  dwarf2_record_block_ranges(die, b, baseaddr, cu);
  if (CORE_ADDR entry; dwarf2_entry_pc(die, &entry, cu) && entry + baseaddr >= lowpc && entry + baseaddr < highpc)
    b->entry_offset = entry + baseaddr - lowpc;
  dwarf2_read_call_sites(die, b, baseaddr, cu);
  local_symbols = new_ctx->locals;
  param_symbols = new_ctx->params;
  if (context_stack_depth == 0) cu->list_in_scope = &file_symbols;
  processing_current_prefix = previous_prefix;
  xfree(new_prefix);
}

void read_lexical_block_scope(dwarf2_die* die, dwarf2_cu* cu) {
  objfile* objfile = cu->objfile;
  CORE_ADDR baseaddr = text_offset(objfile);
  CORE_ADDR lowpc, highpc;
  if (!dwarf2_get_pc_bounds(die, &lowpc, &highpc, cu)) return;
  lowpc += baseaddr;
  highpc += baseaddr;
  push_context(0, lowpc);
  children_process(die, cu);
  struct context_stack* new_ctx = pop_context();
  if (local_symbols != nullptr) {
    block* b = finish_block(nullptr, &local_symbols, new_ctx->old_blocks, new_ctx->start_addr, highpc, objfile);
    dwarf2_record_block_ranges(die, b, baseaddr, cu);
  }
  local_symbols = new_ctx->locals;
}

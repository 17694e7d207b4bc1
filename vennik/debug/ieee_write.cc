// The IEEE-695 writer: variables, functions with their blocks, and line numbers go into
// the unit's BB3 and BB5 blocks; a finished unit joins its types (BB1), variables and
// lines behind a BB10 module header with BB11 blocks for the address ranges it covers.
// At the end the global types (BB2) come first, and a last BB10 covers the parts of the
// output's sections no unit claimed.
#include <cstdio>
#include <cstring>

#include "vennik/debug/ieee.h"
#include "vennik/debug/ieee_write.h"
#include "zel/arch.h"
#include "zel/flags.h"
#include "zel/zel.h"

namespace ieee_write {

namespace {

// A file name's module name: what follows the last slash, up to the last dot.
std::string module_name(const char* filename) {
  std::string name = filename != nullptr ? filename : "";
  // The directory goes first, so that a dot in it is not taken for the suffix: "src.d/main.old.c"
  // gives "main.old", and "src.d/main" gives "main".
  size_t slash = name.rfind('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

bool finish_unit(writer& w);

bool start_compilation_unit(void* p, const char* filename) {
  writer& w = W(p);
  // A new unit closes the one before it. The last unit has no successor and is closed by
  // write_ieee_debug_section.
  if (w.have_unit && !finish_unit(w)) return false;
  w.have_unit = true;
  w.filename = filename != nullptr ? filename : "";
  w.unit_name = module_name(filename);
  w.unit_types = w.vars = w.cxx = w.lines = buflist{};
  w.unit_ranges.clear();
  // The emit functions write to the list chosen last with use(), so the choice has to come before
  // the bytes.
  use(w, &w.unit_types);
  if (!emit_bb(w, 1, w.unit_name.c_str())) return false;
  ++w.next_name_index;
  use(w, &w.vars);
  return emit_bb(w, 3, w.unit_name.c_str());
}

// These three write nothing and have no type to take off the stack. A change of source needs no
// record, because lineno is given the file name with each line.
bool start_source(void*, const char*) { return true; }
bool int_constant(void*, const char*, debug_addr) { return true; }
bool float_constant(void*, const char*, double) { return true; }

// The constant is not written, but its type is on the stack and has to come off, or the next
// callback would take the wrong one.
bool typed_constant(void* p, const char*, debug_addr) {
  drop_type(W(p));
  return true;
}

unsigned convert_register(writer& w, unsigned regno) {
  zel_architecture arch = zel_get_arch(w.file);
  // On m68k 18 becomes 16, while 17 and below stay as they are. On i960 0 becomes 1.
  if (arch == zel_arch_m68k && regno > 17) return regno - 2;
  if (arch == zel_arch_i960) return regno + 1;
  return regno;
}

// An NN, an ATN62 holding a C++ reference record (kind 0 global, 1 file static, 2
// other, 3 a member) and its three records.
bool emit_reference(writer& w, unsigned kind, const char* name) {
  unsigned r = w.next_name_index++;
  return emit_byte(w, 0xf0) && emit_number(w, r) && emit_id(w, "") && emit_two(w, 0xf1ce) &&
         emit_number(w, r) && emit_number(w, 0) && emit_number(w, 62) && emit_number(w, 80) &&
         emit_number(w, 3) && emit_asn(w, r, 'R') && emit_asn(w, r, kind) && emit_atn65(w, r, name);
}

bool variable(void* p, const char* name, debug_var_kind kind, debug_addr val) {
  writer& w = W(p);
  // Size and reference flag are read first, because take_type removes the entry that holds them.
  unsigned size = top(w).size;
  bool is_reference = top(w).is_reference;
  unsigned type = take_type(w);
  unsigned n = w.next_name_index++;
  use(w, &w.vars);
  if (!emit_byte(w, 0xf0) || !emit_number(w, n) || !emit_id(w, name) || !emit_two(w, 0xf1ce) ||
      !emit_number(w, n) || !emit_number(w, type))
    return false;
  bool ok;
  // Variables with a fixed address get it in an ASN and note their range for the BB11 blocks.
  // Locals and registers carry their value in the ATN itself.
  switch (kind) {
    case DEBUG_GLOBAL:
    case DEBUG_STATIC:
    case DEBUG_LOCAL_STATIC:
      ok = emit_number(w, kind == DEBUG_GLOBAL ? 8 : 3);
      note_range(w, false, val, val + size);
      ok = ok && emit_asn(w, n, val);
      break;
    case DEBUG_LOCAL:
      ok = emit_number(w, 1) && emit_number(w, val);
      break;
    case DEBUG_REGISTER:
      ok = emit_number(w, 2) && emit_number(w, convert_register(w, val));
      break;
    default:
      fprintf(stderr, "IEEE writer: unknown variable kind %d\n", static_cast<int>(kind));
      return false;
  }
  if (!ok || !is_reference) return ok;
  // Reference records of globals and file statics are gathered in w.cxx for the __XRYCPP block of
  // finish_unit; the others stay beside their variable in w.vars.
  bool in_cxx = kind == DEBUG_GLOBAL || kind == DEBUG_STATIC;
  use(w, in_cxx ? &w.cxx : &w.vars);
  return emit_reference(w, kind == DEBUG_GLOBAL ? 0 : kind == DEBUG_STATIC ? 1 : 2, name);
}

// Opens the function's type and its block, and leaves both incomplete. The type record stops after
// the return type, because the argument count is known only in end_function. The block header
// stops before the address, which the first start_block supplies.
bool start_function(void* p, const char* name, bool global) {
  writer& w = W(p);
  bool is_reference = top(w).is_reference;
  unsigned rtype = take_type(w);
  if (w.in_function_type) consistency("info->fntype == NULL");
  w.in_function_type = true;
  w.function_type = w.function_args = buflist{};
  if (!begin_type(w, name, -1, 0, false, true, target_list::automatic, &w.function_type) ||
      !emit_number(w, 'x') || !emit_number(w, 0x40) || !emit_number(w, 0) || !emit_number(w, 0) ||
      !emit_number(w, rtype))
    return false;
  unsigned f = take_type(w);
  w.function_name = name;
  w.function_arg_count = 0;
  w.pending_params.clear();
  if (is_reference) {
    use(w, &w.cxx);
    if (!emit_reference(w, global ? 0 : 1, name)) return false;
  }
  use(w, &w.vars);
  ++w.block_depth;
  return emit_bb(w, global ? 4 : 6, name) && emit_number(w, 0) && emit_number(w, f);
}

bool function_parameter(void* p, const char* name, debug_parm_kind kind, debug_addr val) {
  writer& w = W(p);
  if (w.block_depth != 1) consistency("info->block_depth == 1");
  bool is_reference = top(w).is_reference;
  unsigned type = take_type(w);
  // Only the type index goes out now. The parameter's variable record has to wait for start_block,
  // since the header of the function's block still lacks its address.
  w.pending_params.push_back({name, type, is_reference, kind, val});
  use(w, &w.function_args);
  ++w.function_arg_count;
  return emit_number(w, type);
}

bool start_block(void* p, debug_addr addr) {
  writer& w = W(p);
  use(w, &w.vars);
  // Depth 1 means the function's own block: addr completes the header left open by start_function,
  // and the parameters follow it. Deeper blocks get a BB6 of their own with an empty name.
  if (w.block_depth == 1) {
    if (!emit_number(w, addr)) return false;
    std::vector<unsigned> references;
    unsigned position = 0;
    for (const pending_param& pp : w.pending_params) {
      ++position;
      // variable() takes its type from the stack, so the saved index is pushed back for it. Size 0
      // will do, because the two kinds used here note no range.
      stack_type(w, pp.index, 0, false, false);
      top(w).is_reference = pp.is_reference;
      bool reg = pp.kind == DEBUG_PARM_REG || pp.kind == DEBUG_PARM_REF_REG;
      if (!variable(p, pp.name, reg ? DEBUG_REGISTER : DEBUG_LOCAL, pp.value)) return false;
      if (pp.is_reference) references.push_back(position);
    }
    w.pending_params.clear();
    use(w, &w.vars);
    if (!references.empty()) {
      // The count covers 'B', the function's name, a 0 and the positions, which start at 1. With
      // the first and third parameters passed by reference it is 5, and the last two records hold
      // 1 and 3.
      unsigned n = w.next_name_index++;
      if (!emit_byte(w, 0xf0) || !emit_number(w, n) || !emit_id(w, "") || !emit_two(w, 0xf1ce) ||
          !emit_number(w, n) || !emit_number(w, 0) || !emit_number(w, 62) ||
          !emit_number(w, 80) || !emit_number(w, static_cast<uint32_t>(references.size() + 3)) ||
          !emit_asn(w, n, 'B') || !emit_atn65(w, n, w.function_name) || !emit_asn(w, n, 0))
        return false;
      for (unsigned r : references)
        if (!emit_asn(w, n, r)) return false;
    }
  } else if (!emit_bb(w, 6, "") || !emit_number(w, 0) || !emit_number(w, 0) ||
             !emit_number(w, addr)) {
    return false;
  }
  // A stack of start addresses: end_block takes the newest, so blocks must close in the reverse
  // order of their opening.
  w.pending_ranges.push_back(addr);
  ++w.block_depth;
  return true;
}

bool end_block(void* p, debug_addr addr) {
  writer& w = W(p);
  use(w, &w.vars);
  // The record holds the address of the last byte: a block from 0x100 to 0x120 ends with 0x11f.
  // The range noted below keeps the exclusive end, 0x120.
  if (!emit_byte(w, 0xf9) || !emit_number(w, addr - 1)) return false;
  if (w.pending_ranges.empty()) consistency("info->pending_ranges != NULL");
  debug_addr start = w.pending_ranges.back();
  w.pending_ranges.pop_back();
  note_range(w, false, start, addr);
  --w.block_depth;
  if (addr > w.highest_address) w.highest_address = addr;
  return true;
}

bool end_function(void* p) {
  writer& w = W(p);
  if (w.block_depth != 1) consistency("info->block_depth == 1");
  w.block_depth = 0;
  // Puts the type together in the order read_procedure expects: the count ends function_type, then
  // come the argument types, then the level 0.
  use(w, &w.function_type);
  if (!emit_number(w, w.function_arg_count)) return false;
  use(w, &w.function_args);
  if (!emit_number(w, 0) || !emit_unit_header(w)) return false;
  append(&w.unit_types, &w.function_type);
  append(&w.unit_types, &w.function_args);
  w.in_function_type = false;
  // The two function lists have been joined to unit_types, so the next writer must choose a list
  // with use() before it emits.
  w.current = nullptr;
  return true;
}

// The pending line record, in the BB5 block of its file.
bool write_pending_line(writer& w) {
  if (!w.have_pending_line) return true;
  // The first line of a unit opens the BB5 block of the unit's main file, even if that line
  // belongs to another file.
  if (w.lines.empty()) {
    w.line_file_index = w.next_name_index++;
    use(w, &w.lines);
    if (!emit_bb(w, 5, w.filename.c_str()) || !emit_byte(w, 0xf0) ||
        !emit_number(w, w.line_file_index) || !emit_id(w, ""))
      return false;
    w.line_file = w.filename;
  }
  use(w, &w.lines);
  if (w.pending_line_file != w.line_file) {
    // Other files' blocks lie one deep inside the main file's. Going from a.h to b.h closes one
    // block and opens another; going back to the main file only closes. Either way a new NN
    // follows for the lines to refer to.
    if (w.line_file != w.filename && !emit_byte(w, 0xf9)) return false;
    w.line_file_index = w.next_name_index++;
    if (w.pending_line_file != w.filename && !emit_bb(w, 5, w.pending_line_file.c_str()))
      return false;
    if (!emit_byte(w, 0xf0) || !emit_number(w, w.line_file_index) || !emit_id(w, "")) return false;
    w.line_file = w.pending_line_file;
  }
  return emit_two(w, 0xf1ce) && emit_number(w, w.line_file_index) && emit_number(w, 0) &&
         emit_number(w, 7) && emit_number(w, static_cast<uint32_t>(w.pending_line)) &&
         emit_number(w, 0) && emit_asn(w, w.line_file_index, w.pending_line_address);
}

bool lineno(void* p, const char* filename, unsigned long line, debug_addr addr) {
  writer& w = W(p);
  if (!w.have_unit) consistency("info->filename != NULL");
  if (w.have_pending_line && w.pending_line_address != addr && !write_pending_line(w)) return false;
  w.have_pending_line = true;
  w.pending_line_file = filename != nullptr ? filename : "";
  w.pending_line = line;
  w.pending_line_address = addr;
  return true;
}

unsigned section_type(const zel_section* s) {
  // Code is tested first, so a read-only code section is 1 and not 3.
  if (s->flags & SEC_CODE) return 1;
  if (s->flags & SEC_READONLY) return 3;
  return 2;
}

// A BB11 block naming the range of the section, and its BE with the range's length.
bool emit_section_range(writer& w, const zel_section* s, debug_addr low, debug_addr high) {
  // The closing record holds a length, not an end address: 0x1000 to 0x1400 closes with 0x400.
  return emit_bb(w, 11, "") && emit_number(w, section_type(s)) &&
         emit_number(w, static_cast<uint32_t>(s->index) + 1) && emit_number(w, low) &&
         emit_byte(w, 0xf9) && emit_number(w, high - low);
}

bool emit_module_header(writer& w, const char* name) {
  return emit_bb(w, 10, name) && emit_id(w, "") && emit_number(w, 0) && emit_id(w, "Ixo trasko");
}

bool finish_unit(writer& w) {
  if (!w.unit_types.empty()) {
    use(w, &w.unit_types);
    if (!emit_byte(w, 0xf9)) return false;
  }
  if (!w.cxx.empty()) {
    use(w, &w.vars);
    if (!emit_bb(w, 6, "__XRYCPP") || !emit_number(w, 0) || !emit_number(w, 0) ||
        !emit_number(w, w.highest_address - 1))
      return false;
    append(&w.vars, &w.cxx);
    use(w, &w.vars);
    if (!emit_byte(w, 0xf9) || !emit_number(w, w.highest_address - 1)) return false;
  }
  if (!w.vars.empty()) {
    use(w, &w.vars);
    if (!emit_byte(w, 0xf9)) return false;
  }
  // Writes the line lineno still holds back. This must come before the test for an empty list, as
  // it may be the unit's only line.
  if (!write_pending_line(w)) return false;
  w.have_pending_line = false;
  if (!w.lines.empty()) {
    use(w, &w.lines);
    if (!emit_byte(w, 0xf9)) return false;
    // If the last line was in another file, two blocks are open and both need a closing byte.
    if (w.line_file != w.filename && !emit_byte(w, 0xf9)) return false;
  }
  // The unit's three lists go into the output first; the BB10 header and its ranges are written
  // after them.
  append(&w.output, &w.unit_types);
  append(&w.output, &w.vars);
  append(&w.output, &w.lines);
  use(w, &w.output);
  if (!emit_module_header(w, w.unit_name.c_str())) return false;
  const std::vector<range>& ranges = w.unit_ranges;
  for (size_t i = 0; i < ranges.size();) {
    debug_addr low = ranges[i].low, high = ranges[i].high;
    const zel_section* s = w.file->sections;
    // A section must hold the whole range. A range that fits in none is dropped.
    for (; s != nullptr; s = s->next)
      if (low >= s->vma && high <= s->vma + s->size) break;
    ++i;
    if (s == nullptr) continue;
    // Ranges at most 4096 bytes apart are joined within a section: 0x1000-0x1100 and 0x1800-0x1900
    // become 0x1000-0x1900, while one starting at 0x3000 gets its own block. This counts on
    // ascending order.
    while (i < ranges.size() && ranges[i].low <= high + 4096 && ranges[i].high <= s->vma + s->size) {
      high = std::max(high, ranges[i].high);
      ++i;
    }
    if (!emit_section_range(w, s, low, high)) return false;
    note_range(w, true, low, high);
  }
  w.have_unit = false;
  return emit_byte(w, 0xf9);
}

// NN and TY records for the tags referred to and never defined, and the dummy type that
// closes the global types.
bool finish_global_types(writer& w) {
  for (const std::string* name : w.tags.order)
    for (const named_type& nt : w.tags.map[*name]) {
      if (nt.kind == DEBUG_KIND_ILLEGAL) continue;
      // The tag is written with size 0 and no members, under the type index it was given when
      // first referred to.
      unsigned n = w.next_name_index++;
      char code = nt.kind == DEBUG_KIND_UNION || nt.kind == DEBUG_KIND_UNION_CLASS ? 'U'
                  : nt.kind == DEBUG_KIND_ENUM                                     ? 'E'
                                                                                   : 'S';
      if (!emit_global_header(w) || !emit_byte(w, 0xf0) || !emit_number(w, n) ||
          !emit_id(w, name->c_str()) || !emit_byte(w, 0xf2) || !emit_number(w, nt.type.index) ||
          !emit_byte(w, 0xce) || !emit_number(w, n) || !emit_number(w, code) || !emit_number(w, 0))
        return false;
    }
  // Without global types there is no block to close, so the dummy and the closing byte must not be
  // written.
  if (w.global_types.empty()) return true;
  use(w, &w.global_types);
  unsigned n = w.next_name_index++;
  if (!emit_byte(w, 0xf0) || !emit_number(w, n) || !emit_id(w, "") || !emit_byte(w, 0xf2) ||
      !emit_number(w, w.next_type_index++) || !emit_byte(w, 0xce) || !emit_number(w, n) ||
      !emit_number(w, 'P') || !emit_number(w, 33) || !emit_byte(w, 0xf9))
    return false;
  // Joined in this direction to put the global types in front: the output is hung behind them, and
  // the result becomes the new output.
  append(&w.global_types, &w.output);
  w.output = w.global_types;
  w.global_types = buflist{};
  return true;
}

// BB11 blocks for the parts of each section that no unit's range covers.
bool cover_sections(writer& w) {
  // The units' variables are in the output by now, so the list serves as a buffer. While it is
  // empty, block knows that the module header is still to be written.
  w.vars = buflist{};
  std::string name = module_name(w.file->filename);
  auto block = [&](const zel_section* s, debug_addr low, debug_addr high) {
    bool first = w.vars.empty();
    use(w, &w.vars);
    if (first && !emit_module_header(w, name.c_str())) return false;
    return emit_section_range(w, s, low, high);
  };
  for (const zel_section* s = w.file->sections; s != nullptr; s = s->next) {
    debug_addr low = s->vma, high = s->vma + s->size;
    debug_addr at = low;
    for (const range& r : w.all_ranges) {
      if (r.high <= low) continue;
      // Stopping here counts on all_ranges being in ascending order.
      if (r.low >= high) break;
      // Gaps of up to 256 bytes before a range are left out. In a section from 0x1000 to 0x2000
      // with ranges 0x1000-0x1200 and 0x1280-0x1400, the gap of 0x80 gets no block, but the tail
      // 0x1400-0x2000 does, as a tail would at any size.
      if (r.low > at && r.low - at > 256 && !block(s, at, r.low)) return false;
      at = std::max(at, r.high);
    }
    if (at < high && !block(s, at, high)) return false;
  }
  if (w.vars.empty()) return true;
  use(w, &w.vars);
  if (!emit_byte(w, 0xf9)) return false;
  append(&w.output, &w.vars);
  return true;
}

// Filled by position, so the order must match debug_write_ops. Swapping two callbacks of the same
// signature, such as int_constant and typed_constant, would still compile.
const debug_write_ops kOps = {
    start_compilation_unit, start_source,      empty_type,          void_type,
    int_type,               float_type,        complex_type,        bool_type,
    enum_type,              pointer_type,      function_type,       reference_type,
    range_type,             array_type,        set_type,            offset_type,
    method_type,            const_type,        volatile_type,       start_struct_type,
    struct_field,           end_struct_type,   start_class_type,    class_static_member,
    class_baseclass,        class_start_method, class_method_variant, class_static_method_variant,
    class_end_method,       end_class_type,    typedef_type,        tag_type,
    typedef_definition,     tag_definition,    int_constant,        float_constant,
    typed_constant,         variable,          start_function,      function_parameter,
    start_block,            end_block,         end_function,        lineno,
};

bool fail(zel* file, const char* step) {
  fprintf(stderr, "%s: %s: %s\n", file->filename, step, zel_errmsg(zel_get_error()));
  return false;
}

}  // namespace

}  // namespace ieee_write

bool write_ieee_debug_section(zel* file, debug_model* m) {
  using namespace ieee_write;
  writer w;
  w.file = file;
  if (!debug_write_all(m, &kOps, &w)) return false;
  if (w.have_unit && !finish_unit(w)) return false;
  if (!finish_global_types(w) || !cover_sections(w)) return false;
  if (w.output.empty()) return true;
  // Made after cover_sections has walked the file's sections, so .debug gets no BB11 block itself.
  // With no output it is not made at all.
  zel_section* s = zel_make_section(file, ".debug");
  if (s == nullptr) return fail(file, "zel_make_section");
  if (!zel_set_section_flags(file, s, SEC_HAS_CONTENTS | SEC_DEBUGGING))
    return fail(file, "zel_set_section_flags");
  zel_size_type size = 0;
  // The output is a chain of chunks: their counts are added up for the section size, then each
  // chunk is stored at the running offset.
  for (const node* n = w.output.head; n != nullptr; n = n->next) size += n->count;
  if (!zel_set_section_size(file, s, size)) return fail(file, "zel_set_section_size");
  file_ptr offset = 0;
  for (const node* n = w.output.head; n != nullptr; n = n->next) {
    if (!zel_set_section_contents(file, s, n->data, offset, n->count))
      return fail(file, "zel_set_section_contents");
    offset += n->count;
  }
  return true;
}

// Nearest-line lookup from DWARF version 1 information (the ".debug" and ".line"
// sections). Units, their line tables and their function lists are parsed once per file
// and kept in the caller's slot.
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "support/byte_reader.h"
#include "zel/dwarf/dwarf_lines.h"
#include "zel/link/link.h"
#include "zel/zel.h"

namespace {

// Maps an address to a file, line and function by walking the DIEs of .debug only as far as a
// query needs. Each compile unit met on the way is kept, and the next query looks through the kept
// units before the walk resumes at next_die. A unit's line table and function list are parsed when
// an address first falls inside it. All state hangs off the caller's slot, which must be null
// before the first call and is released by the cleanup function. Names handed out point into that
// state, so they must not be used after cleanup.
enum : unsigned {
  FORM_ADDR = 1, FORM_REF = 2, FORM_BLOCK2 = 3, FORM_BLOCK4 = 4, FORM_DATA2 = 5,
  FORM_DATA4 = 6, FORM_DATA8 = 7, FORM_STRING = 8,
};
// The low four bits of each attribute code are its form: AT_name 0x38 ends in 8, FORM_STRING, and
// AT_low_pc 0x111 ends in 1, FORM_ADDR. parse_die relies on this to know the size of a value, even
// for attributes it ignores.
enum : unsigned {
  AT_sibling = 0x12, AT_stmt_list = 0x106, AT_low_pc = 0x111, AT_high_pc = 0x121,
  AT_name = 0x38,
};
enum : unsigned {
  TAG_compile_unit = 0x11, TAG_entry_point = 0x03, TAG_global_subroutine = 0x06,
  TAG_subroutine = 0x14, TAG_inlined_subroutine = 0x1d,
};

// Values gathered from one DIE. Fields whose attribute is absent stay zero or null, so a sibling
// of 0 means there is no link.
struct die_info {
  uint32_t length;
  uint32_t sibling;
  uint32_t low_pc;
  uint32_t high_pc;
  uint32_t stmt_list_offset;
  const char* name;
  // Needed beside the offset because 0 is a valid position in .line.
  bool has_stmt_list;
  uint16_t tag;
};

struct linenumber {
  zel_vma addr;
  uint32_t line;
};

// A function's code range, with high_pc just past its end; name is null when the DIE carries none.
struct dwarf1_func {
  const char* name;
  zel_vma low_pc;
  zel_vma high_pc;
};

struct dwarf1_unit {
  const char* name = nullptr;
  zel_vma low_pc = 0, high_pc = 0;
  bool has_stmt_list = false;
  uint32_t stmt_list_offset = 0;
  size_t first_child = 0;  // offset in .debug, 0 for none
  // Tells a table that was read and found empty from one not yet tried, so a damaged table is not
  // parsed again on each query.
  bool lines_parsed = false;
  std::vector<linenumber> lines;
  bool funcs_parsed = false;
  std::vector<dwarf1_func> funcs;  // in DIE order; the last defined answers first
};

// Owns both section buffers. The names in units point into debug, so the units and the buffer have
// to go together.
struct dwarf1_debug {
  zel* file = nullptr;
  zel_symbol** syms = nullptr;
  uint8_t* debug = nullptr;
  size_t debug_size = 0;
  // Set on the first attempt, whether or not it succeeds, so a missing .line section is looked up
  // just once.
  bool line_loaded = false;
  uint8_t* line = nullptr;
  size_t line_size = 0;
  // Offset in .debug where the walk for further units continues.
  size_t next_die = 0;
  bool exhausted = false;
  bool big_endian = false;
  std::deque<dwarf1_unit> units;  // oldest first
  ~dwarf1_debug() {
    std::free(debug);
    std::free(line);
  }
};

// Parses the DIE at `off` of .debug. A length below 6 is padding (tag 0).
bool parse_die(const dwarf1_debug& st, size_t off, die_info& d) {
  d = die_info{};
  ixo::ByteReader r(st.debug, st.debug_size, st.big_endian);
  if (!r.seek(off) || !r.get_u32(d.length)) return false;
  // A zero length is refused because a walk that steps by length would stay at the same offset.
  if (d.length == 0 || !ixo::range_inside(off, d.length, st.debug_size) ||
      off + d.length >= st.debug_size)
    return false;
  // Six bytes are the least that hold the four-byte length and the two-byte tag. Shorter entries
  // still succeed, so the caller can step over them by d.length.
  if (d.length < 6) return true;
  // This reader ends where the DIE ends, so a damaged attribute cannot take bytes from the next
  // DIE.
  ixo::ByteReader a(st.debug, off + d.length, st.big_endian);
  a.seek(off + 4);
  if (!a.get_u16(d.tag)) return false;
  while (!a.at_end()) {
    uint16_t attr;
    if (!a.get_u16(attr)) break;
    switch (attr & 0xf) {
      case FORM_ADDR:
      case FORM_REF:
      case FORM_DATA4: {
        uint32_t v;
        // A value cut short ends the DIE but still counts as success; the attributes read before
        // it are kept.
        if (!a.get_u32(v)) return true;
        if (attr == AT_sibling) d.sibling = v;
        else if (attr == AT_stmt_list) {
          d.stmt_list_offset = v;
          d.has_stmt_list = true;
        } else if (attr == AT_low_pc) d.low_pc = v;
        else if (attr == AT_high_pc) d.high_pc = v;
        break;
      }
      case FORM_BLOCK2: {
        uint16_t n;
        if (!a.get_u16(n) || !a.skip(n)) return true;
        break;
      }
      case FORM_BLOCK4: {
        uint32_t n;
        if (!a.get_u32(n) || !a.skip(n)) return true;
        break;
      }
      case FORM_DATA2: if (!a.skip(2)) return true; break;
      case FORM_DATA8: if (!a.skip(8)) return true; break;
      case FORM_STRING: {
        const char* s;
        if (!a.get_cstring(s)) return true;
        if (attr == AT_name) d.name = s;
        break;
      }
      default: break;
    }
  }
  return true;
}

// Returns false only when .line cannot be loaded. A bad offset or header leaves the unit with no
// lines and returns true, so the function lookup can still answer.
bool parse_line_table(dwarf1_debug& st, dwarf1_unit& u) {
  if (!st.line_loaded) {
    st.line_loaded = true;
    zel_section* sec = zel_get_section_by_name(st.file, ".line");
    if (!sec) return false;
    st.line_size = zel_section_disk_size(sec);
    st.line = zel_simple_get_relocated_section_contents(st.file, sec, nullptr, st.syms);
    if (!st.line) return false;
  }
  if (!st.line) return false;
  u.lines_parsed = true;
  if (u.stmt_list_offset >= st.line_size) return true;
  ixo::ByteReader r(st.line, st.line_size, st.big_endian);
  r.seek(u.stmt_list_offset);
  uint32_t length, base;
  // The length counts its own eight header bytes, so a smaller value would wrap round in the
  // subtraction below.
  if (!r.get_u32(length) || !r.get_u32(base) || length < 8) return true;
  // A row takes ten bytes: a four-byte line, a two-byte position and a four-byte address offset. A
  // length of 48 gives (48 - 8) / 10 = 4 rows.
  uint32_t count = (length - 8) / 10;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t line, addr;
    uint16_t pos;
    if (!r.get_u32(line) || !r.get_u16(pos) || !r.get_u32(addr)) break;
    // Row addresses are relative to the table's base: base 0x1000 and offset 0x10 give 0x1010.
    u.lines.push_back({base + addr, line});
  }
  return true;
}

bool parse_functions_in_unit(dwarf1_debug& st, dwarf1_unit& u) {
  u.funcs_parsed = true;
  // Zero can stand for no children because a child always follows its unit's DIE and so never sits
  // at offset 0.
  if (u.first_child == 0) return true;
  size_t off = u.first_child;
  // Sibling offsets must move forwards, so a damaged chain cannot loop.
  while (off < st.debug_size) {
    die_info d;
    if (!parse_die(st, off, d)) return false;
    if (d.tag == TAG_entry_point || d.tag == TAG_global_subroutine || d.tag == TAG_subroutine ||
        d.tag == TAG_inlined_subroutine)
      u.funcs.push_back({d.name, d.low_pc, d.high_pc});
    // The DIE ending a chain has no sibling, which stops the walk. Following siblings only also
    // means that functions nested inside another DIE are not collected.
    if (d.sibling == 0 || d.sibling <= off) break;
    off = d.sibling;
  }
  return true;
}

bool dwarf1_unit_find_nearest_line(dwarf1_debug& st, dwarf1_unit& u, zel_vma addr,
                                   const char** filename_ptr, const char** functionname_ptr,
                                   unsigned* linenumber_ptr) {
  // A unit without a line table offset gives no answer at all, not even a function name.
  if (!(u.low_pc <= addr && addr < u.high_pc) || !u.has_stmt_list) return false;
  if (!u.lines_parsed && !parse_line_table(st, u)) return false;
  if (!u.funcs_parsed && !parse_functions_in_unit(st, u)) return false;
  bool line_p = false, func_p = false;
  for (size_t i = 0; i + 1 < u.lines.size(); ++i)
    if (u.lines[i].addr <= addr && addr < u.lines[i + 1].addr) {
      *filename_ptr = u.name;
      *linenumber_ptr = u.lines[i].line;
      line_p = true;
      break;
    }
  for (auto it = u.funcs.rbegin(); it != u.funcs.rend(); ++it)
    if (it->low_pc <= addr && addr < it->high_pc) {
      *functionname_ptr = it->name;
      func_p = true;
      break;
    }
  return line_p || func_p;
}

}  // namespace

bool _zel_dwarf1_find_nearest_line(zel* file, zel_section* section, zel_symbol** symbols,
                                   zel_vma offset, const char** filename_ptr,
                                   const char** functionname_ptr, unsigned int* linenumber_ptr,
                                   void** pinfo) {
  *filename_ptr = nullptr;
  *functionname_ptr = nullptr;
  *linenumber_ptr = 0;
  // DIE ranges hold absolute addresses, so the section-relative offset is converted first.
  zel_vma addr = offset + section->vma;
  auto* st = static_cast<dwarf1_debug*>(*pinfo);
  if (!st) {
    // The state is stored in the slot before anything is loaded, so a file without usable .debug
    // data is remembered and later calls return early.
    st = new dwarf1_debug();
    *pinfo = st;
    st->file = file;
    // Kept from the first call because .line is relocated later, when a unit first needs it.
    st->syms = symbols;
    st->big_endian = file->target->byteorder == ZEL_ENDIAN_BIG;
    zel_section* msec = zel_get_section_by_name(file, ".debug");
    if (!msec) {
      st->exhausted = true;
      return false;
    }
    st->debug_size = zel_section_disk_size(msec);
    st->debug = zel_simple_get_relocated_section_contents(file, msec, nullptr, symbols);
    if (!st->debug) {
      st->exhausted = true;
      return false;
    }
  }
  if (!st->debug) return false;
  // The first kept unit that covers the address settles the query, even when it finds neither line
  // nor function.
  for (auto it = st->units.rbegin(); it != st->units.rend(); ++it)
    if (it->low_pc <= addr && addr < it->high_pc)
      return dwarf1_unit_find_nearest_line(*st, *it, addr, filename_ptr, functionname_ptr,
                                           linenumber_ptr);
  while (!st->exhausted && st->next_die < st->debug_size) {
    size_t off = st->next_die;
    die_info d;
    if (!parse_die(*st, off, d)) {
      // A DIE that cannot be parsed ends the walk for good, as the next one cannot be located;
      // units already kept go on answering.
      st->exhausted = true;
      return false;
    }
    dwarf1_unit* u = nullptr;
    if (d.tag == TAG_compile_unit) {
      st->units.emplace_back();
      u = &st->units.back();
      u->name = d.name;
      u->low_pc = d.low_pc;
      u->high_pc = d.high_pc;
      u->has_stmt_list = d.has_stmt_list;
      u->stmt_list_offset = d.stmt_list_offset;
      // Children, if there are any, start right after the unit's own DIE. For a unit at 0 with
      // length 40, sibling 200 means the first child is at 40, while sibling 40 means there are
      // none.
      size_t child = off + d.length;
      if (d.sibling != 0 && child < st->debug_size && child != d.sibling) u->first_child = child;
    }
    // Move to the sibling only forwards; else past the DIE itself.
    st->next_die = d.sibling > off ? d.sibling : off + d.length;
    // Tested after the unit has been kept, so units passed over here are ready for later queries.
    if (u && u->low_pc <= addr && addr < u->high_pc)
      return dwarf1_unit_find_nearest_line(*st, *u, addr, filename_ptr, functionname_ptr,
                                           linenumber_ptr);
  }
  st->exhausted = true;
  return false;
}

void _zel_dwarf1_cleanup_debug_info(zel*, void** pinfo) {
  delete static_cast<dwarf1_debug*>(*pinfo);
  *pinfo = nullptr;
}

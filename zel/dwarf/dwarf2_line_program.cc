// The DWARF 2 reader's line programs: file names joined with their directories, the
// decoding of a unit's line program into rows sorted by address, and the row lookup.
#include <algorithm>

#include "zel/dwarf/dwarf2_records.h"

namespace ixo::dwarf2 {

// ---------------------------------------------------------------------------------------
// File names.

const char* keep(dwarf2_debug& st, std::string s) {
  // The stash owns the text, so rows can hold plain pointers and outlive the line table's
  // construction. This relies on the container not moving its strings when it grows.
  st.strings.push_back(std::move(s));
  return st.strings.back().c_str();
}

// Numbers count from 1. With the working directory "/src" and the directory "include", "a.h"
// becomes "/src/include/a.h"; with directory number 0 it becomes "/src/a.h". File number 0 gives
// "<unknown>" without an error message.
std::string concat_filename(const line_table* table, const char* comp_dir, uint64_t file) {
  if (table == nullptr || file == 0 || file > table->files.size()) {
    if (file != 0) dwarf_error("Dwarf Error: mangled line number section (bad file number).");
    return "<unknown>";
  }
  const file_entry& f = table->files[file - 1];
  if (f.name[0] == '/') return f.name;
  const char* subdir = nullptr;
  // A directory number past the table is treated like 0, so the name is joined to the working
  // directory alone.
  if (f.dir != 0 && f.dir <= table->dirs.size()) subdir = table->dirs[f.dir - 1];
  const char* dir = nullptr;
  if (!subdir || subdir[0] != '/') dir = comp_dir;
  // Reached with an absolute subdirectory or no working directory. The subdirectory then becomes
  // the front part: "/usr/include" and "a.h" give "/usr/include/a.h".
  if (!dir) {
    dir = subdir;
    subdir = nullptr;
  }
  if (!dir) return f.name;
  std::string out = dir;
  out += '/';
  if (subdir) {
    out += subdir;
    out += '/';
  }
  out += f.name;
  return out;
}

// ---------------------------------------------------------------------------------------
// Line programs.

struct row_less {
  // Ascending address; at equal addresses an end-of-sequence row first, so that a
  // sequence that begins where another ends wins the lookup at that address.
  bool operator()(const line_row& a, const line_row& b) const {
    if (a.address != b.address) return a.address < b.address;
    return a.end_sequence && !b.end_sequence;
  }
};

void add_line_info(line_table& t, size_t& highest, zel_vma address, const char* filename,
                   unsigned line, unsigned column, bool end_sequence) {
  line_row row{address, filename, line, column, end_sequence};
  // Only the last row for an address and end-of-sequence flag at the top is kept.
  if (!t.rows.empty()) {
    // `highest` is the index of the row that sorts last so far, not of the last one added, since a
    // later sequence may lie at lower addresses. A repeat below that row is kept as a row of its
    // own.
    line_row& top = t.rows[highest];
    if (top.address == address && top.end_sequence == end_sequence) {
      top = row;
      return;
    }
  }
  t.rows.push_back(row);
  if (t.rows.size() == 1 || row_less()(t.rows[highest], row)) highest = t.rows.size() - 1;
}

// Builds the table aside and hands it to the unit only on success. Ranges of sequences completed
// before a failure do stay in the unit, but the caller then marks the unit as failed, which hides
// them.
bool decode_line_info(comp_unit& u) {
  dwarf2_debug& st = *u.stash;
  if (!load_section(st, ".debug_line", true, st.line_loaded, st.line, st.line_size))
    return false;
  if (u.line_offset >= st.line_size) {
    dwarf_error("Dwarf Error: Line offset (%lu) greater than or equal to .debug_line size (%lu).",
                static_cast<unsigned long>(u.line_offset), static_cast<unsigned long>(st.line_size));
    return false;
  }
  ixo::ByteReader r = reader_over(st, st.line, st.line_size);
  r.seek(u.line_offset);
  uint32_t len32;
  uint64_t length;
  unsigned offset_size = 4;
  if (!r.get_u32(len32)) return false;
  length = len32;
  if (len32 == 0xffffffffu) {
    if (!r.get_u64(length)) return false;
    offset_size = 8;
  } else if (len32 == 0 && u.addr_size == 8) {
    if (!r.get_u32(len32)) return false;
    length = len32;
    offset_size = 8;
  }
  // The program ends with its unit, or with the section when the length lies.
  size_t end = r.offset() + std::min<uint64_t>(length, r.left());
  ixo::ByteReader p = reader_over(st, st.line, end);
  p.seek(r.offset());
  uint16_t version;
  uint64_t header_length;
  uint8_t min_insn, default_stmt, line_range, opcode_base;
  int8_t line_base;
  uint8_t lb;
  if (!p.get_u16(version) || !p.get_uint(offset_size, header_length) || !p.get_u8(min_insn) ||
      !p.get_u8(default_stmt) || !p.get_u8(lb) || !p.get_u8(line_range) || !p.get_u8(opcode_base))
    return false;
  line_base = static_cast<int8_t>(lb);
  // Entry 0 is a filler, as the header gives lengths from opcode 1 on. The minimum size of 1
  // covers an opcode base of 0.
  std::vector<uint8_t> std_lengths(opcode_base ? opcode_base : 1, 0);
  for (unsigned i = 1; i < opcode_base; ++i)
    if (!p.get_u8(std_lengths[i])) return false;

  auto table = std::make_unique<line_table>();
  for (;;) {
    const char* s;
    if (!p.get_cstring(s)) return false;
    if (!*s) break;
    table->dirs.push_back(s);
  }
  for (;;) {
    const char* s;
    if (!p.get_cstring(s)) return false;
    if (!*s) break;
    uint64_t dir, time, size;
    if (!p.get_uleb(dir) || !p.get_uleb(time) || !p.get_uleb(size)) return false;
    table->files.push_back({s, static_cast<unsigned>(dir)});
  }

  size_t highest = 0;
  auto mangled = [&]() {
    dwarf_error("Dwarf Error: mangled line number section.");
    return false;
  };
  // Each pass decodes one sequence, with all registers back at their starting values. `highest` is
  // kept across passes because the rows of all sequences share one table.
  while (!p.at_end()) {
    zel_vma address = 0;
    const char* filename = nullptr;
    // File 1 is the starting file. If the header names no files, the name stays null until the
    // program sets one.
    if (!table->files.empty()) filename = keep(st, concat_filename(table.get(), u.comp_dir, 1));
    unsigned line = 1, column = 0;
    zel_vma low = 0xffffffffu, high = 0;
    bool end_sequence = false;
    auto append = [&](bool eos) {
      add_line_info(*table, highest, address, filename, line, column, eos);
      if (address < low) low = address;
      if (address > high) high = address;
    };
    while (!end_sequence) {
      uint8_t op;
      if (!p.get_u8(op)) break;  // a program that runs off its end stops there
      // This test comes before the switch, so the header decides which opcodes are special: with a
      // base of 5, opcode 7 is special even though it has a standard meaning. It also keeps the
      // index into std_lengths in range below.
      if (op >= opcode_base) {
        unsigned adj = op - opcode_base;
        if (line_range == 0) return mangled();
        // One byte moves both address and line. With base 10, line range 14, line base -5 and
        // instruction length 1, opcode 75 gives 65: the address grows by 65 / 14 = 4 and the line
        // by -5 + 65 % 14 = 4.
        address += (adj / line_range) * min_insn;
        line += line_base + static_cast<int>(adj % line_range);
        append(false);
        continue;
      }
      switch (op) {
        case DW_LNS_extended_op: {
          uint8_t len, sub;
          if (!p.get_u8(len) || !p.get_u8(sub)) return mangled();
          switch (sub) {
            case DW_LNE_end_sequence:
              end_sequence = true;
              // The closing row is added first so that its address counts towards the range. Rows
              // at 0x100 and 0x108 with an end at 0x110 add 0x100 to 0x110 to the unit.
              append(true);
              if (low <= high) arange_add(&u.ranges, low, high);
              break;
            case DW_LNE_set_address: {
              uint64_t a;
              if (!p.get_uint(u.addr_size, a)) return mangled();
              address = static_cast<zel_vma>(a);
              break;
            }
            case DW_LNE_define_file: {
              const char* s;
              uint64_t dir, time, size;
              if (!p.get_cstring(s) || !p.get_uleb(dir) || !p.get_uleb(time) || !p.get_uleb(size))
                return mangled();
              // The new file takes the next number. The current file name does not change until
              // the program selects it.
              table->files.push_back({s, static_cast<unsigned>(dir)});
              break;
            }
            default: return mangled();
          }
          break;
        }
        case DW_LNS_copy: append(false); break;
        case DW_LNS_advance_pc: {
          uint64_t v;
          if (!p.get_uleb(v)) return mangled();
          address += static_cast<zel_vma>(v) * min_insn;
          break;
        }
        case DW_LNS_advance_line: {
          int64_t v;
          if (!p.get_sleb(v)) return mangled();
          // The step may be negative. Adding it to the unsigned line wraps around, which gives the
          // right subtraction.
          line += static_cast<int>(v);
          break;
        }
        case DW_LNS_set_file: {
          uint64_t v;
          if (!p.get_uleb(v)) return mangled();
          filename = keep(st, concat_filename(table.get(), u.comp_dir, v));
          break;
        }
        case DW_LNS_set_column: {
          uint64_t v;
          if (!p.get_uleb(v)) return mangled();
          column = static_cast<unsigned>(v);
          break;
        }
        // Rows record neither of these states, so there is nothing to update.
        case DW_LNS_negate_stmt:
        case DW_LNS_set_basic_block: break;
        case DW_LNS_const_add_pc:
          if (line_range == 0) return mangled();
          // Advances the address as special opcode 255 would, but leaves the line alone and adds
          // no row. With base 10 and line range 14 that is 245 / 14 = 17 instruction lengths.
          address += ((255 - opcode_base) / line_range) * min_insn;
          break;
        case DW_LNS_fixed_advance_pc: {
          uint16_t v;
          if (!p.get_u16(v)) return mangled();
          // Unlike the other advances, this one is in bytes and is not multiplied by the
          // instruction length.
          address += v;
          break;
        }
        default:
          // An opcode without a case here is skipped by the operand count the header gives for it,
          // so the opcodes after it are still read correctly.
          for (unsigned i = 0; i < std_lengths[op]; ++i) {
            uint64_t v;
            if (!p.get_uleb(v)) return mangled();
          }
          break;
      }
    }
    // The program ran out within a sequence. Its rows are kept, but it adds no range to the unit.
    if (!end_sequence) break;
  }
  // The sort has to be stable: rows with equal address and flag stay in program order, and the
  // lookup takes the last of them, the one the program gave last.
  std::stable_sort(table->rows.begin(), table->rows.end(), row_less());
  u.lines = std::move(table);
  return true;
}

// The row pair around an address: file and line of the answer.
bool lookup_address_in_line_info_table(comp_unit& u, zel_vma addr, const funcinfo* function,
                                       const char** filename_ptr, unsigned* linenumber_ptr) {
  const line_table* t = u.lines.get();
  *filename_ptr = nullptr;
  if (!t || t->rows.empty()) return false;
  const std::vector<line_row>& rows = t->rows;
  size_t n = rows.size();
  // The highest pair whose lower row is at or below the address and whose upper row is
  // above it: k is the first row above the address.
  size_t k = static_cast<size_t>(
      std::upper_bound(rows.begin(), rows.end(), addr,
                       [](zel_vma a, const line_row& r) { return a < r.address; }) -
      rows.begin());
  // With k at 0 the address lies below every row, and with k at n no row lies above it. Neither
  // case has a pair around the address.
  if (k >= 1 && k < n) {
    const line_row& lower = rows[k - 1];
    const line_row& upper = rows[k];
    zel_vma func_low = 0;
    bool has_func = false;
    if (function) {
      has_func = true;
      func_low = function->ranges.low;
      // A function may consist of several pieces, so its start is the lowest bound in the whole
      // list.
      for (const arange* a = &function->ranges; a; a = a->next)
        if (a->low < func_low) func_low = a->low;
    }
    // The function starts between the two rows, so the lower row belongs to the code before it.
    // With rows at 0x100 and 0x108 and a function from 0x104, address 0x106 takes the file and
    // line of the row at 0x108.
    if (has_func && lower.address < func_low && func_low < upper.address && addr >= func_low) {
      *filename_ptr = upper.filename;
      *linenumber_ptr = upper.line;
    } else {
      *filename_ptr = lower.filename;
      *linenumber_ptr = lower.line;
    }
    // After an end-of-sequence row the address lies in a gap between sequences, so the pair is no
    // match. The outputs are already set, though, and comp_unit_find_nearest_line still returns
    // them if it found a function.
    if (!lower.end_sequence) return true;
    return false;
  }
  if (function) {
    // Some compilers emit a function's first row late: the row the walk ended on answers
    // (the highest above every row, else the lowest).
    const line_row& pick = addr > rows[n - 1].address ? rows[n - 1] : rows[0];
    *filename_ptr = pick.filename;
    *linenumber_ptr = pick.line;
    return true;
  }
  return false;
}

}  // namespace ixo::dwarf2

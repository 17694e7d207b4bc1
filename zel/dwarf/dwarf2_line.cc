// Nearest-line lookup from DWARF version 2 information. Everything read is kept in one
// per-file record (the stash) in a slot the caller owns, so that repeated queries parse
// each compilation unit, line program and DIE tree once. Every read is bounded by the
// buffer it comes from: damaged information makes a lookup fail, never read outside it.
#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/byte_reader.h"
#include "zel/dwarf/dwarf2_records.h"
#include "zel/dwarf/dwarf_lines.h"
#include "zel/link/link.h"
#include "zel/zel.h"

using namespace ixo::dwarf2;

namespace {

// ---------------------------------------------------------------------------------------
// Units.

bool parse_comp_unit(dwarf2_debug& st, size_t begin, size_t after_length, uint64_t length,
                     unsigned offset_size, comp_unit& u) {
  // The caller has checked that the length fits in the info buffer, so the end lies inside it. The
  // reader is cut off at that end, which keeps a damaged DIE from running on into the next unit.
  u.stash = &st;
  u.begin = begin;
  u.end = after_length + length;
  u.offset_size = offset_size;
  ixo::ByteReader r = reader_over(st, st.info.data(), u.end);
  r.seek(after_length);
  uint16_t version;
  uint64_t abbrev_offset;
  uint8_t addr_size;
  if (!r.get_u16(version) || !r.get_uint(offset_size, abbrev_offset) || !r.get_u8(addr_size)) {
    zel_set_error(zel_error_bad_value);
    return false;
  }
  if (version != 2) {
    dwarf_error("Dwarf Error: found dwarf version '%u', this reader only handles version 2 information.",
                static_cast<unsigned>(version));
    return false;
  }
  if (addr_size > 4) {
    dwarf_error("Dwarf Error: found address size '%u', this reader can not handle sizes greater than '%u'.",
                static_cast<unsigned>(addr_size), 4u);
    return false;
  }
  if (addr_size != 2 && addr_size != 4 && addr_size != 8) {
    dwarf_error("Dwarf Error: found address size '%u', this reader can only handle address sizes '2', '4' and '8'.",
                static_cast<unsigned>(addr_size));
    return false;
  }
  u.addr_size = addr_size;
  // The table has to be loaded before the first DIE is read, because the DIE holds only an
  // abbreviation number and the attribute names and forms come from the table.
  if (!read_abbrevs(u, abbrev_offset)) return false;
  unsigned number;
  bool bad;
  uint64_t n = 0;
  // The abbreviation number is read once as a probe, to reject a missing or zero number with its
  // own message. The reader then goes back, since read_die_abbrev reads the number again itself.
  size_t die = r.offset();
  if (!r.get_uleb(n) || n == 0) {
    dwarf_error("Dwarf Error: Bad abbrev number: %u.", static_cast<unsigned>(n));
    return false;
  }
  r.seek(die);
  const abbrev_info* a = read_die_abbrev(u, r, number, bad);
  if (!a) return false;
  zel_vma low_pc = 0, high_pc = 0;
  // Each value has to be read even when its attribute is ignored, because only reading it by its
  // form moves the reader to the next one. After the last value the reader stands where the
  // children begin.
  for (const abbrev_attr& at : a->attrs) {
    attribute attr;
    attr.name = at.name;
    if (!read_attribute_value(attr, at.form, u, r)) return false;
    switch (at.name) {
      case DW_AT_stmt_list:
        // The flag is kept apart from the offset because 0 is a valid offset into the line
        // section.
        u.stmtlist = true;
        u.line_offset = attr.val;
        break;
      case DW_AT_name:
        if (attr.is_string) u.name = attr.str;
        break;
      case DW_AT_low_pc:
        low_pc = static_cast<zel_vma>(attr.val);
        u.base_address = low_pc;
        break;
      case DW_AT_high_pc: high_pc = static_cast<zel_vma>(attr.val); break;
      case DW_AT_ranges: read_rangelist(u, &u.ranges, attr.val); break;
      case DW_AT_comp_dir: {
        const char* comp_dir = attr.is_string ? attr.str : nullptr;
        if (comp_dir) {
          // "host.name:/path" names a directory on another machine: keep the path.
          const char* cp = std::strchr(comp_dir, ':');
          // The prefix is dropped only if a dot stands right before the colon and a slash right
          // after it: "host.:/src" becomes "/src", while "host:/src" stays whole. The test against
          // the start of the string protects the look at the character before the colon.
          if (cp && cp != comp_dir && cp[-1] == '.' && cp[1] == '/') comp_dir = cp + 1;
        }
        u.comp_dir = comp_dir;
        break;
      }
    }
  }
  // Added after the loop because the two bounds may come in either order. A high bound of 0 counts
  // as absent, and the ranges then hold only what DW_AT_ranges gave, if anything.
  if (high_pc != 0) arange_add(&u.ranges, low_pc, high_pc);
  u.first_child = r.offset();
  return true;
}

// A unit whose decoding failed contains no address, so later lookups pass over it without trying
// again.
bool comp_unit_contains_address(const comp_unit& u, zel_vma addr) {
  return !u.error && arange_contains(&u.ranges, addr);
}

// Decodes the unit on first need and remembers the outcome: later calls return at once, with true
// after success and false after a failure. A unit without a line program counts as failed, even if
// it has functions.
bool comp_unit_decode(comp_unit& u) {
  if (u.error) return false;
  if (u.decoded) return true;
  u.decoded = true;
  if (!u.stmtlist || !decode_line_info(u)) {
    u.error = true;
    return false;
  }
  // The line table has to exist by now, because decode_line_info also supplies the file table of
  // the unit. A unit whose root DIE ends at the unit's end has no children to scan, which is no
  // error.
  if (u.first_child < u.end && !scan_unit_for_symbols(u)) {
    u.error = true;
    return false;
  }
  build_unit_indexes(u);
  return true;
}

// Succeeds if either a function or a line row is found, so a caller may get a function name
// without a usable line, or a file and line without a function name.
bool comp_unit_find_nearest_line(comp_unit& u, zel_vma addr, const char** filename_ptr,
                                 const char** functionname_ptr, unsigned* linenumber_ptr) {
  if (!comp_unit_decode(u)) return false;
  funcinfo* f = lookup_address_in_function_table(u, addr);
  if (f) {
    *functionname_ptr = f->name;
    // Remembers where _zel_dwarf2_find_inliner_info starts. For a function that is not inlined the
    // chain stays null, as find_line left it.
    if (f->tag == DW_TAG_inlined_subroutine) u.stash->inliner_chain = f;
  }
  bool line_p = lookup_address_in_line_info_table(u, addr, f, filename_ptr, linenumber_ptr);
  return line_p || f != nullptr;
}

// Reports where the symbol is declared, not the line of the code at its address. The symbol's
// section is recorded on the entry that matched.
bool comp_unit_find_line(comp_unit& u, zel_symbol* sym, zel_vma addr, const char** filename_ptr,
                         unsigned* linenumber_ptr) {
  if (!comp_unit_decode(u)) return false;
  if (sym->flags & SYM_FUNCTION) {
    funcinfo* f = lookup_symbol_in_function_table(u, sym, addr);
    if (!f) return false;
    f->section = sym->section;
    *filename_ptr = f->decl_file.c_str();
    *linenumber_ptr = f->decl_line;
    return true;
  }
  varinfo* v = lookup_symbol_in_variable_table(u, sym, addr);
  if (!v) return false;
  v->section = sym->section;
  *filename_ptr = v->file.c_str();
  *linenumber_ptr = v->line;
  return true;
}

// Reads the next unit from the info buffer; null at the end or on damage (then reading
// stops for good).
comp_unit* read_next_unit(dwarf2_debug& st) {
  // Each pass either skips padding, returns a unit or leaves the loop for good. The read position
  // moves past a unit only once its header and root DIE have been parsed.
  while (!st.reading_stopped && st.info_ptr < st.info.size()) {
    ixo::ByteReader r = reader_over(st, st.info.data(), st.info.size());
    r.seek(st.info_ptr);
    size_t begin = st.info_ptr;
    uint32_t len32;
    uint64_t length;
    unsigned offset_size = 4;
    if (!r.get_u32(len32)) break;
    length = len32;
    if (len32 == 0xffffffffu) {
      if (!r.get_u64(length)) break;
      offset_size = 8;
    } else if (len32 == 0) {
      // A zero escape: a 4-byte length with 8-byte offsets follows; a zero length itself
      // is padding, skipped to the next header.
      uint32_t next;
      if (!r.get_u32(next)) break;
      if (next == 0) {
        // Steps back over the second zero word so that it is looked at again as a possible length.
        // With zeros at offset 100, both words are read up to 108 and reading resumes at 104, so
        // padding may be any number of words.
        st.info_ptr = r.offset() - 4;
        continue;
      }
      length = next;
      offset_size = 8;
    }
    if (length == 0) {
      st.info_ptr = r.offset();
      continue;
    }
    if (length > r.left()) break;  // a unit longer than what is left of the buffer
    // The unit is built in place, so that what it stores about itself stays valid. If parsing
    // fails, its ranges are freed before it is removed, and the next unit is not tried.
    st.units.emplace_back();
    comp_unit& u = st.units.back();
    if (!parse_comp_unit(st, begin, r.offset(), length, offset_size, u)) {
      arange_free(&u.ranges);
      st.units.pop_back();
      break;
    }
    st.info_ptr = r.offset() + length;
    return &u;
  }
  st.reading_stopped = true;
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// Entry.

void place_sections(zel* file, dwarf2_debug& st) {
  // The addresses are worked out once and put back on later calls, because unset_sections clears
  // them after each lookup.
  if (st.placed) {
    for (const loadable_section& l : st.loadable) l.section->vma = l.address;
    return;
  }
  st.placed = true;
  zel_vma running = 0;
  bool first = true;
  for (zel_section* s = file->sections; s; s = s->next) {
    zel_size_type size = zel_section_disk_size(s);
    // Sections that already have an address, are not loaded or are empty are left alone. They are
    // not recorded either, so unset_sections resets only sections that had address 0 before.
    if (s->vma != 0 || (s->flags & SEC_LOAD) == 0 || size == 0) continue;
    if (!first) {
      // Rounds up to the section's alignment: with running at 0x25 and a power of 4, the alignment
      // is 16 and the section goes to 0x30. A power of 32 or more gives 0, which skips the
      // rounding. The first section stays at 0.
      zel_vma align = s->alignment_power < 32 ? static_cast<zel_vma>(1) << s->alignment_power : 0;
      if (align > 1) running = (running + align - 1) & ~(align - 1);
      s->vma = running;
    }
    first = false;
    st.loadable.push_back({s, s->vma});
    running += s->vma + size;
  }
}

void unset_sections(dwarf2_debug& st) {
  for (const loadable_section& l : st.loadable) l.section->vma = 0;
}

bool is_info_section(const zel_section* s) {
  return std::strcmp(s->name, ".debug_info") == 0 ||
         std::strncmp(s->name, ".rez.linkonce.wi.", 17) == 0;
}

// Gathers the info sections of the file, or of its separate debug file, into one buffer. Only if
// the file has no info section at all is the debug link followed.
bool load_info(zel* file, dwarf2_debug& st, zel_symbol** symbols) {
  zel* debug_file = file;
  bool any = false;
  for (zel_section* s = file->sections; s; s = s->next) any |= is_info_section(s);
  if (!any) {
    char* name = zel_follow_rez_debuglink(file, "/usr/lib/debug");
    if (!name) return false;
    zel* df = zel_openr(name, nullptr);
    std::free(name);
    if (!df) return false;
    bool ok = zel_check_format(df, zel_object);
    if (ok) {
      ok = false;
      for (zel_section* s = df->sections; s; s = s->next) ok |= is_info_section(s);
    }
    // A debug file that is no object or has no info section is closed here. One that is accepted
    // is handed to the stash and stays open for later section reads.
    if (!ok) {
      zel_close(df);
      return false;
    }
    debug_file = df;
    st.debug_file = df;
    // The caller's symbols belong to the original file and do not describe the sections of the
    // debug file.
    symbols = nullptr;
  }
  st.owner = debug_file;
  st.syms = symbols;
  st.big_endian = debug_file->target->byteorder == ZEL_ENDIAN_BIG;
  uint64_t total = 0;
  for (zel_section* s = debug_file->sections; s; s = s->next)
    if (is_info_section(s)) total += zel_section_disk_size(s);
  // The info sections lie side by side in the file: together they cannot be larger.
  if (!_zel_size_fits_file(debug_file, total)) return false;
  st.info.resize(total);
  size_t filled = 0;
  for (zel_section* s = debug_file->sections; s; s = s->next) {
    if (!is_info_section(s)) continue;
    zel_size_type n = zel_section_disk_size(s);
    if (n == 0) continue;
    // Contents are packed without gaps: a section that fails does not advance the fill mark, so
    // the next one takes its place. The buffer is cut to the filled part afterwards, so no unit is
    // read from the unused tail.
    if (!zel_simple_get_relocated_section_contents(debug_file, s, st.info.data() + filled,
                                                   symbols))
      continue;
    filled += n;
  }
  // A section that could not be read is damage in the file, not a fault of the reader:
  // what was read is still searched.
  if (filled != total) zel_set_error(zel_error_file_truncated);
  st.info.resize(filled);
  return filled > 0;
}

// The slot must be null before the first call. It is filled before anything is loaded, so a file
// whose information can't be loaded is remembered as such, and the load is not repeated.
dwarf2_debug* stash_for(zel* file, zel_symbol** symbols, void** pinfo, bool& fresh) {
  fresh = *pinfo == nullptr;
  if (fresh) {
    auto* st = new dwarf2_debug();
    *pinfo = st;
    st->owner = file;
    st->syms = symbols;
  }
  return static_cast<dwarf2_debug*>(*pinfo);
}

// The shared body of the two lookups; `symbol` null means an address lookup.
bool find_line(zel* file, zel_section* section, zel_vma offset, zel_symbol* symbol,
               zel_symbol** symbols, const char** filename_ptr, const char** functionname_ptr,
               unsigned* linenumber_ptr, unsigned addr_size, void** pinfo) {
  if (addr_size == 0) addr_size = 4;
  if (addr_size != 4 && addr_size != 8) zel_assert(__FILE__, __LINE__);
  bool fresh;
  dwarf2_debug* st = stash_for(file, symbols, pinfo, fresh);
  bool relocatable = (file->flags & (EXEC_P | DYNAMIC)) == 0;
  // This has to come before the address is computed below. In a relocatable file the sections all
  // tend to start at 0, so the same offset in two of them would give the same address.
  if (relocatable) place_sections(file, *st);
  // Puts the section addresses back to 0 on every way out of the function, including an exception,
  // so the caller does not see the temporary layout.
  struct unset_guard {
    dwarf2_debug* st;
    bool on;
    ~unset_guard() {
      if (on) unset_sections(*st);
    }
  } guard{st, relocatable};

  // A lookup is by symbol or by section and offset. Any other mix of arguments is a caller's
  // mistake and aborts.
  bool do_line = symbol != nullptr && section == nullptr && functionname_ptr == nullptr;
  zel_vma addr;
  if (do_line) {
    addr = symbol->value;
    section = symbol->section;
  } else if (section != nullptr && functionname_ptr != nullptr && symbol == nullptr) {
    addr = offset;
  } else {
    zel_abort();
  }
  if (section->output_section)
    addr += section->output_section->vma + section->output_offset;
  else
    addr += section->vma;
  *filename_ptr = nullptr;
  if (!do_line) *functionname_ptr = nullptr;
  *linenumber_ptr = 0;

  // After a failed load the buffer is empty, and the next line ends this and each later lookup
  // with the same stash.
  if (fresh && !load_info(file, *st, symbols)) st->info.clear();
  if (st->info.empty()) return false;
  st->inliner_chain = nullptr;

  if (!do_line) {
    // Units read by earlier lookups are tried first, the newest first. Only then is more of the
    // info buffer parsed.
    for (auto it = st->units.rbegin(); it != st->units.rend(); ++it)
      if (comp_unit_contains_address(*it, addr) &&
          comp_unit_find_nearest_line(*it, addr, filename_ptr, functionname_ptr, linenumber_ptr))
        return true;
  } else {
    for (auto it = st->units.rbegin(); it != st->units.rend(); ++it) {
      // A function has to lie within the unit's ranges, but a variable's address is not covered by
      // code ranges, so for variables each unit is searched.
      if ((symbol->flags & SYM_FUNCTION) && !comp_unit_contains_address(*it, addr)) continue;
      if (comp_unit_find_line(*it, symbol, addr, filename_ptr, linenumber_ptr)) return true;
    }
  }
  while (comp_unit* u = read_next_unit(*st)) {
    // A high bound of 0 means the root DIE gave no range, so the unit can't be ruled out and is
    // decoded. Its line program then adds ranges, by which the loops above can find it in later
    // lookups.
    bool try_it = u->ranges.high == 0 || comp_unit_contains_address(*u, addr);
    if (!do_line) {
      if (try_it && comp_unit_find_nearest_line(*u, addr, filename_ptr, functionname_ptr,
                                                linenumber_ptr))
        return true;
    } else {
      if ((!(symbol->flags & SYM_FUNCTION) || try_it) &&
          comp_unit_find_line(*u, symbol, addr, filename_ptr, linenumber_ptr))
        return true;
    }
  }
  return false;
}

// A table of the stash too large for its container fails the lookup; no exception leaves
// the library. (Exhausted memory ends the program in its allocator.)
template <typename Lookup>
bool without_exceptions(Lookup lookup) {
  try {
    return lookup();
  } catch (const std::length_error&) {
    zel_set_error(zel_error_memory_exhausted);
  }
  return false;
}

}  // namespace

// File names handed back point into the stash, so they are valid only until
// _zel_dwarf2_cleanup_debug_info is called on the same slot.
bool _zel_dwarf2_find_nearest_line(zel* file, zel_section* section, zel_symbol** symbols,
                                   zel_vma offset, const char** filename_ptr,
                                   const char** functionname_ptr, unsigned int* linenumber_ptr,
                                   unsigned int addr_size, void** pinfo) {
  return without_exceptions([&] {
    return find_line(file, section, offset, nullptr, symbols, filename_ptr, functionname_ptr,
                     linenumber_ptr, addr_size, pinfo);
  });
}

bool _zel_dwarf2_find_line(zel* file, zel_symbol** symbols, zel_symbol* symbol,
                           const char** filename_ptr, unsigned int* linenumber_ptr,
                           unsigned int addr_size, void** pinfo) {
  return without_exceptions([&] {
    return find_line(file, nullptr, 0, symbol, symbols, filename_ptr, nullptr, linenumber_ptr,
                     addr_size, pinfo);
  });
}

// Goes one level outward per call, starting from the last address lookup. If g is inlined in f and
// f in main, the first call gives f and the line where it calls g, the second gives main and the
// line where it calls f, and the third returns false.
bool _zel_dwarf2_find_inliner_info(zel*, const char** filename_ptr,
                                   const char** functionname_ptr, unsigned int* linenumber_ptr,
                                   void** pinfo) {
  auto* st = static_cast<dwarf2_debug*>(*pinfo);
  if (!st) return false;
  funcinfo* f = st->inliner_chain;
  if (!f || !f->caller) return false;
  *filename_ptr = f->call_file.c_str();
  *functionname_ptr = f->caller->name;
  *linenumber_ptr = f->call_line;
  st->inliner_chain = f->caller;
  return true;
}

// Range lists are freed by hand before the stash that holds their heads is deleted. Clearing the
// slot makes a second call harmless and lets a later lookup start afresh.
void _zel_dwarf2_cleanup_debug_info(zel*, void** pinfo) {
  auto* st = static_cast<dwarf2_debug*>(*pinfo);
  if (!st) return;
  for (comp_unit& u : st->units) {
    arange_free(&u.ranges);
    for (funcinfo& f : u.functions) arange_free(&f.ranges);
  }
  delete st;
  *pinfo = nullptr;
}

// The .debug_info walk: printing every entry with its attributes, or silently collecting
// the per-unit information (location-list and range-list offsets, base addresses) that
// the line, .debug_loc and .debug_ranges displays use.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vennik/dwarf/display_internal.h"

using ixo::ByteReader;
using namespace ixo::dwarf;

namespace {

// Walks the units of .debug_info and decodes each entry by the attribute list its abbreviation
// number selects. walk_units checks the unit header, parses the abbreviation table when it
// changed, and passes the attributes to show_attribute, which reads a value, prints it, stores it
// through record and explains it through annotate. The same walk serves printing and silent
// collecting; Unit carries which one applies. Two globals hand context from an entry to its
// attributes, so walk_units must set them before reading the attributes. The collected records
// stay in dwarf_unit_infos for later displays.
enum : unsigned long {
  DW_TAG_entry_point = 0x03,
  DW_TAG_compile_unit = 0x11,
  DW_TAG_subprogram = 0x2e,
};

enum : unsigned long {
  DW_AT_location = 0x02, DW_AT_ordering = 0x09, DW_AT_low_pc = 0x11,
  DW_AT_language = 0x13, DW_AT_visibility = 0x17, DW_AT_inline = 0x20,
  DW_AT_lower_bound = 0x22, DW_AT_upper_bound = 0x2f, DW_AT_accessibility = 0x32,
  DW_AT_calling_convention = 0x36, DW_AT_data_member_location = 0x38,
  DW_AT_encoding = 0x3e, DW_AT_frame_base = 0x40, DW_AT_identifier_case = 0x42,
  DW_AT_virtuality = 0x4c, DW_AT_vtable_elem_location = 0x4d, DW_AT_allocated = 0x4e,
  DW_AT_associated = 0x4f, DW_AT_data_location = 0x50, DW_AT_stride = 0x51,
  DW_AT_ranges = 0x55,
};

enum : unsigned long {
  DW_FORM_addr = 0x01, DW_FORM_block2 = 0x03, DW_FORM_block4 = 0x04, DW_FORM_data2 = 0x05,
  DW_FORM_data4 = 0x06, DW_FORM_data8 = 0x07, DW_FORM_string = 0x08, DW_FORM_block = 0x09,
  DW_FORM_block1 = 0x0a, DW_FORM_data1 = 0x0b, DW_FORM_flag = 0x0c, DW_FORM_sdata = 0x0d,
  DW_FORM_strp = 0x0e, DW_FORM_udata = 0x0f, DW_FORM_ref_addr = 0x10, DW_FORM_ref1 = 0x11,
  DW_FORM_ref2 = 0x12, DW_FORM_ref4 = 0x13, DW_FORM_ref8 = 0x14, DW_FORM_ref_udata = 0x15,
  DW_FORM_indirect = 0x16,
};

// Walk state: the compile unit's DW_AT_low_pc is its base address; location lists
// remember whether their subprogram had a frame base.
bool g_need_base_address;
// Cleared at each subprogram or entry point and set by DW_AT_frame_base, so an attribute that
// comes before the frame base in the same entry is treated as having none. The entries that follow
// keep the value until the next subprogram or entry point.
bool g_have_frame_base;

struct Unit {
  unsigned long cu_offset;
  unsigned pointer_size;
  unsigned offset_size;
  unsigned version;
  dwarf_unit_info* record;  // where collected values go, or null
  bool silent;
};

bool is_location_attribute(unsigned long attribute) {
  switch (attribute) {
    case DW_AT_frame_base: case DW_AT_location: case DW_AT_lower_bound:
    case DW_AT_upper_bound: case DW_AT_data_member_location:
    case DW_AT_vtable_elem_location: case DW_AT_allocated: case DW_AT_associated:
    case DW_AT_data_location: case DW_AT_stride:
      return true;
    default:
      return false;
  }
}

// Grows an offset array by 1024 entries when it is full; false when it cannot grow.
template <typename T>
bool make_room(T*& array, unsigned count, unsigned capacity) {
  // Growth changes the caller's array but not its capacity, because record lets two arrays share
  // one capacity and may raise it only when both have grown.
  if (count < capacity) return true;
  void* grown = dwarf_array_xrealloc(array, capacity + 1024u, sizeof(T));
  if (!grown) return false;
  array = static_cast<T*>(grown);
  return true;
}

// Keeps the values that later displays need: the base address, location-list offsets and
// range-list offsets. When an array cannot grow, this one value is dropped and the counts stay as
// they were. u.record must not be null.
void record(Unit& u, unsigned long attribute, unsigned long form, unsigned long value) {
  dwarf_unit_info* rec = u.record;
  if (attribute == DW_AT_low_pc && g_need_base_address) rec->base_address = value;
  // Only these two forms are taken as an offset to a list; a location in a block form holds its
  // expression inline.
  bool list_form = form == DW_FORM_data4 || form == DW_FORM_data8;
  if (is_location_attribute(attribute) && list_form) {
    unsigned n = rec->num_loc_offsets;
    if (!make_room(rec->loc_offsets, n, rec->max_loc_offsets) ||
        !make_room(rec->have_frame_base, n, rec->max_loc_offsets))
      return;
    // Raised only after both arrays have room. If just the first had grown, the old capacity still
    // holds for both, and the next call asks for the same 1024 extra entries again.
    if (n >= rec->max_loc_offsets) rec->max_loc_offsets += 1024;
    rec->loc_offsets[n] = value;
    rec->have_frame_base[n] = g_have_frame_base ? 1 : 0;
    rec->num_loc_offsets = n + 1;
  } else if (attribute == DW_AT_ranges && list_form) {
    unsigned n = rec->num_range_lists;
    if (!make_room(rec->range_lists, n, rec->max_range_lists)) return;
    if (n >= rec->max_range_lists) rec->max_range_lists += 1024;
    rec->range_lists[n] = value;
    rec->num_range_lists = n + 1;
  }
}

const char* pick(unsigned long v, std::initializer_list<const char*> texts) {
  // Values without a text give null, whether they lie past the list or are marked by a null in it,
  // so callers need one test for unknown values.
  return v < texts.size() ? texts.begin()[v] : nullptr;
}

void annotate(unsigned long attribute, unsigned long form, unsigned long value,
              const uint8_t* block, const Unit& u) {
  printf("\t");
  const char* t = nullptr;
  switch (attribute) {
    case DW_AT_inline:
      if ((t = pick(value, {"(not inlined)", "(inlined)", "(declared as inline but ignored)",
                            "(declared as inline and inlined)"})))
        printf("%s", t);
      else
        printf("  (Unknown inline attribute value: %lx)", value);
      return;
    case DW_AT_language:
      t = pick(value, {nullptr, "(ANSI C)", "(non-ANSI C)", "(Ada)", "(C++)", "(Cobol 74)",
                       "(Cobol 85)", "(FORTRAN 77)", "(Fortran 90)", "(ANSI Pascal)",
                       "(Modula 2)", "(Java)", "(ANSI C99)", "(ADA 95)", "(Fortran 95)",
                       "(PLI)", "(Objective C)", "(Objective C++)", "(Unified Parallel C)",
                       "(D)"});
      // These codes lie in the implementation-defined range 0x8000 to 0xffff, far past the end of
      // the list, so they have to be named before the range test below would claim them.
      if (value == 0x8765) t = "(Unified Parallel C)";
      if (value == 0x8001) t = "(MIPS assembler)";
      if (t)
        printf("%s", t);
      else if (value >= 0x8000 && value <= 0xffff)
        printf("(implementation defined: %lx)", value);
      else
        printf("(Unknown: %lx)", value);
      return;
    case DW_AT_encoding:
      t = pick(value, {"(void)", "(machine address)", "(boolean)", "(complex float)",
                       "(float)", "(signed)", "(signed char)", "(unsigned)",
                       "(unsigned char)", "(imaginary float)"});
      if (value == 15) t = "(decimal float)";
      if (!t) t = value >= 128 && value <= 255 ? "(user defined type)" : "(unknown type)";
      printf("%s", t);
      return;
    case DW_AT_accessibility:
      t = pick(value, {nullptr, "(public)", "(protected)", "(private)"});
      printf("%s", t ? t : "(unknown accessibility)");
      return;
    case DW_AT_visibility:
      t = pick(value, {nullptr, "(local)", "(exported)", "(qualified)"});
      printf("%s", t ? t : "(unknown visibility)");
      return;
    case DW_AT_virtuality:
      t = pick(value, {"(none)", "(virtual)", "(pure_virtual)"});
      printf("%s", t ? t : "(unknown virtuality)");
      return;
    case DW_AT_identifier_case:
      t = pick(value, {"(case_sensitive)", "(up_case)", "(down_case)", "(case_insensitive)"});
      printf("%s", t ? t : "(unknown case)");
      return;
    case DW_AT_calling_convention:
      t = pick(value, {nullptr, "(normal)", "(program)", "(nocall)"});
      if (!t) t = value >= 64 && value <= 255 ? "(user defined)" : "(unknown convention)";
      printf("%s", t);
      return;
    case DW_AT_ordering:
      if (value == 0xfffffffful) printf("(undefined)");
      else if (value == 0) printf("(row major)");
      else if (value == 1) printf("(column major)");
      return;
    default:
      break;
  }
  if (!is_location_attribute(attribute)) return;
  if (block) {
    printf("(");
    // For block forms value is the block's length and not its contents, which is why it is passed
    // as the size of the expression.
    bool used_fbreg = dwarf_print_location_ops(block, u.pointer_size, value, u.cu_offset);
    printf(")");
    if (used_fbreg && !g_have_frame_base) printf(" [without DW_AT_frame_base]");
  } else if (form == DW_FORM_data4 || form == DW_FORM_data8) {
    printf("(location list)");
  }
}

void show_strp(unsigned long offset) {
  const dwarf_section_slot& str = dwarf_section_table[DWARF_ROW_STR];
  const char* text;
  if (!str.start) {
    text = "<no .debug_str section>";
  } else {
    bool unterminated;
    // Subtracting the section's address turns the stored value into an index. A value below the
    // address wraps to a huge number, which string_at rejects as outside the section.
    uint64_t at = static_cast<uint64_t>(offset) - str.address;
    text = string_at(str, at, unterminated);
    if (unterminated) {
      warn_unterminated(str, at);
      text = "<unterminated string>";
    } else if (!text) {
      warn("DW_FORM_strp offset too big: %lx\n", offset);
      text = "<offset is too big>";
    }
  }
  printf(" (indirect string, offset: 0x%lx): %s", offset, text);
}

// Reads, shows, records and annotates one attribute value; false when the value runs
// past the unit's end.
bool show_attribute(unsigned long attribute, unsigned long form, ByteReader& r, Unit& u,
                    const dwarf_section_slot& row) {
  unsigned long value = 0;
  const uint8_t* block = nullptr;
  // DW_FORM_indirect names the real form in the data; each level consumes a byte, so
  // the loop ends.
  while (form == DW_FORM_indirect) {
    if (!get_uleb32(r, form)) return false;
    if (!u.silent) printf(" %s", dwarf_form_text(form));
  }
  switch (form) {
    case DW_FORM_addr:
      if (!r.get_uint(u.pointer_size, value)) return false;
      break;
    case DW_FORM_ref_addr: {
      // Version 2 stores this reference with the size of an address, version 3 with the size of a
      // section offset. In a 32-bit-format unit with 8-byte pointers the field is therefore 8
      // bytes in version 2 and 4 bytes in version 3.
      unsigned n = u.version == 2 ? u.pointer_size : u.offset_size;
      if (!r.get_uint(n, value)) return false;
      break;
    }
    case DW_FORM_strp:
      if (!r.get_uint(u.offset_size, value)) return false;
      break;
    case DW_FORM_ref1: case DW_FORM_flag: case DW_FORM_data1:
      if (!r.get_uint(1, value)) return false;
      break;
    case DW_FORM_ref2: case DW_FORM_data2:
      if (!r.get_uint(2, value)) return false;
      break;
    case DW_FORM_ref4: case DW_FORM_data4:
      if (!r.get_uint(4, value)) return false;
      break;
    case DW_FORM_sdata: {
      long s;
      if (!get_sleb32(r, s)) return false;
      value = static_cast<unsigned long>(s);
      break;
    }
    case DW_FORM_ref_udata: case DW_FORM_udata:
      if (!get_uleb32(r, value)) return false;
      break;
    case DW_FORM_data8: case DW_FORM_ref8: {
      uint32_t lo, hi;
      if (!r.get_u32(lo) || !r.get_u32(hi)) return false;
      value = lo;
      if (!u.silent) printf(" %lx %lx", static_cast<unsigned long>(lo),
                            static_cast<unsigned long>(hi));
      if (u.record)
        error("DW_FORM_data8 is unsupported when sizeof (unsigned long) != 8\n");
      break;
    }
    case DW_FORM_string: {
      const char* s;
      if (!r.get_cstring(s)) {
        // The rest of the unit is this string: say so once and end the unit here.
        warn_unterminated(row, static_cast<uint64_t>(r.here() - row.start));
        r.skip(r.left());
        break;
      }
      if (!u.silent) printf(" %s", s);
      break;
    }
    case DW_FORM_block: case DW_FORM_block1: case DW_FORM_block2: case DW_FORM_block4: {
      bool ok = form == DW_FORM_block    ? get_uleb32(r, value)
                : form == DW_FORM_block1 ? r.get_uint(1, value)
                : form == DW_FORM_block2 ? r.get_uint(2, value)
                                         : r.get_uint(4, value);
      // A length that passes the unit's end fails here, before dwarf_show_block and the location
      // printer walk the block by that length.
      if (!ok || !r.get_bytes(value, block)) return false;
      if (!u.silent) dwarf_show_block(block, value);
      break;
    }
    default:
      warn("Unrecognized form: %lu\n", form);
      break;
  }
  if (!u.silent) {
    switch (form) {
      case DW_FORM_ref_addr: printf(" <#%lx>", value); break;
      case DW_FORM_ref1: case DW_FORM_ref2: case DW_FORM_ref4: case DW_FORM_ref_udata:
        // These forms count from the unit's header, so a value of 0x2d in a unit at 0x100 is shown
        // as <12d>, the same number that walk_units prints for the entry at that place.
        printf(" <%lx>", value + u.cu_offset);
        break;
      case DW_FORM_data4: case DW_FORM_addr: printf(" %#lx", value); break;
      case DW_FORM_flag: case DW_FORM_data1: case DW_FORM_data2: case DW_FORM_sdata:
      case DW_FORM_udata:
        printf(" %ld", static_cast<long>(value));
        break;
      case DW_FORM_strp: show_strp(value); break;
      default: break;
    }
  }
  // Set before record and annotate run, so that the frame base's own location is not recorded or
  // marked as lacking one.
  if (attribute == DW_AT_frame_base) g_have_frame_base = true;
  if (u.record) record(u, attribute, form, value);
  if (!u.silent) annotate(attribute, form, value, block, u);
  return true;
}

// Counts the units by their initial lengths, as far as they can be read.
unsigned count_units(const dwarf_section_slot& row) {
  ByteReader r = reader(row);
  unsigned n = 0;
  while (!r.at_end()) {
    InitialLength len;
    // A unit counts before its length proves readable, while walk_units counts it only after the
    // whole header has been read. The array sized from this number may therefore have spare
    // entries.
    ++n;
    if (!get_initial_length(r, len) || !r.skip(len.length)) break;
  }
  return n;
}

}  // namespace

namespace ixo::dwarf {

bool walk_units(dwarf_section_slot* row, void* file, bool silent) {
  // Records are collected on a silent walk, or on the side of a visible one when the loc or ranges
  // flag is set, which lets dwarf_load_unit_info answer later without a second walk. An existing
  // array is left alone, so its records are not replaced or leaked.
  bool collect = (silent || dwarf_flag_loc || dwarf_flag_ranges) && !dwarf_unit_infos;
  unsigned units = 0;
  if (collect) {
    units = count_units(*row);
    if (units == 0) {
      error("No comp units in %s section ?", row->name);
      return false;
    }
    void* array = dwarf_array_malloc(units, sizeof(dwarf_unit_info));
    if (!array) {
      error("Not enough memory for a debug info array of %u entries", units);
      return false;
    }
    // Zeroed records have null arrays with zero counts and capacities, the state that make_room
    // grows from and that free_dwarf_display_state can release, since free accepts null.
    memset(array, 0, units * sizeof(dwarf_unit_info));
    dwarf_unit_infos = static_cast<dwarf_unit_info*>(array);
  }
  if (!silent) {
    printf("The section %s contains:\n\n", row->name);
    // The result is ignored: without the string section show_strp prints a placeholder, whereas
    // without the abbreviations no entry can be decoded.
    load_dwarf_section(DWARF_ROW_STR, file);
  }
  if (!load_dwarf_section(DWARF_ROW_ABBREV, file)) {
    warn("Unable to locate %s section!\n", dwarf_section_table[DWARF_ROW_ABBREV].name);
    return false;
  }
  const dwarf_section_slot& abbrev_row = dwarf_section_table[DWARF_ROW_ABBREV];

  ByteReader r = reader(*row);
  unsigned index = 0;
  bool answer = true;
  uint64_t parsed_table = UINT64_MAX;
  while (!r.at_end()) {
    uint64_t hdr_off = r.offset();
    InitialLength len;
    uint16_t version = 0;
    uint64_t abbrev_offset = 0;
    uint8_t pointer_size = 0;
    if (!get_initial_length(r, len) || !r.get_u16(version) ||
        !r.get_uint(len.offset_size, abbrev_offset) || !r.get_u8(pointer_size)) {
      warn_truncated(*row, hdr_off);
      break;
    }
    bool valid_pointer = pointer_size == 1 || pointer_size == 2 || pointer_size == 4 ||
                         pointer_size == 8;
    Unit u{static_cast<unsigned long>(hdr_off), pointer_size, len.offset_size, version,
           nullptr, silent};
    if (collect && index < units) {
      dwarf_unit_info& rec = dwarf_unit_infos[index];
      // A unit with an unusable pointer size keeps its slot so that array indexes go on matching
      // unit order, but it gets size 0 and a null record, so no attribute values are collected for
      // it.
      rec.pointer_size = valid_pointer ? pointer_size : 0;
      rec.cu_offset = u.cu_offset;
      u.record = valid_pointer ? &rec : nullptr;
    }
    ++index;
    if (!silent) {
      printf("  Compilation Unit @ offset 0x%lx:\n", u.cu_offset);
      printf("   Length:        %ld\n", static_cast<long>(len.length));
      printf("   Version:       %d\n", version);
      printf("   Abbrev Offset: %ld\n", static_cast<long>(abbrev_offset));
      printf("   Pointer Size:  %d\n", pointer_size);
    }
    // Ends the walk, because with a false length the next unit's start is unknown. The header
    // problems tested after this skip only the one unit, since its end is known by then.
    if (!ixo::range_inside(hdr_off + len.field_size, len.length, row->size)) {
      warn("Debug info is corrupted, length is invalid (section is %lu bytes)\n",
           static_cast<unsigned long>(row->size));
      break;
    }
    // The length does not count its own field: a 32-bit header at 0x100 with length 0x2c puts the
    // next unit at 0x100 + 4 + 0x2c = 0x130.
    uint64_t next = hdr_off + len.field_size + len.length;
    if (version != 2 && version != 3) {
      warn("Only version 2 and 3 DWARF debug information is currently supported.\n");
      r.seek(next);
      continue;
    }
    if (!valid_pointer) {
      warn("Invalid pointer size %d in the compilation unit at offset 0x%lx\n", pointer_size,
           u.cu_offset);
      r.seek(next);
      continue;
    }
    if (next < r.offset()) {  // the unit is shorter than its own header
      warn_truncated(*row, hdr_off);
      r.seek(next);
      continue;
    }
    uint64_t table = abbrev_offset - abbrev_row.address;
    // Units that share the previous unit's table (common in linked files) reuse the parsed
    // list rather than parse the same table again.
    if (table != parsed_table || abbrevs().empty()) {
      free_abbrevs();
      parsed_table = table;
      // The list stays empty in this case, so the first entry with a nonzero number is not found
      // by find_abbrev and ends the walk with false.
      if (table >= abbrev_row.size)
        warn("Debug info is corrupted, abbrev offset is invalid (section is %lu bytes)\n",
             static_cast<unsigned long>(abbrev_row.size));
      else
        parse_abbrevs(abbrev_row.start + table, abbrev_row.start + abbrev_row.size);
    }

    // This reader stops at the unit's end, so a damaged entry cannot run on into the next unit.
    // Its offsets count from the first entry, and base turns them back into section offsets.
    ByteReader e = reader(row->start + r.offset(), row->start + next);
    uint64_t base = r.offset();
    int level = 0;
    while (!e.at_end()) {
      uint64_t entry_off = base + e.offset();
      unsigned long number;
      if (!get_uleb32(e, number)) {
        warn_truncated(*row, entry_off);
        break;
      }
      if (number == 0) {
        --level;
        continue;
      }
      if (!silent)
        printf(" <%d><%lx>: Abbrev Number: %lu", level, static_cast<unsigned long>(entry_off),
               number);
      const AbbrevEntry* entry = find_abbrev(number);
      if (!entry) {
        if (!silent) {
          printf("\n");
          fflush(stdout);
        }
        warn("Unable to locate entry %lu in the abbreviation table\n", number);
        // With no attribute list the entry's size is unknown, so the next entry cannot be found.
        // This gives up the whole section, while a truncated attribute gives up only its unit.
        answer = false;
        break;
      }
      if (!silent) printf(" (%s)\n", dwarf_tag_text(entry->tag));
      g_need_base_address = entry->tag == DW_TAG_compile_unit;
      if (entry->tag == DW_TAG_subprogram || entry->tag == DW_TAG_entry_point)
        g_have_frame_base = false;
      bool ok = true;
      for (const AbbrevAttr& a : entry->attrs) {
        uint64_t attr_off = base + e.offset();
        if (!silent) {
          printf("  <%2lx>", static_cast<unsigned long>(attr_off));
          printf("     %-18s:", dwarf_attribute_text(a.attribute));
        }
        if (!show_attribute(a.attribute, a.form, e, u, *row)) {
          if (!silent) printf("\n");
          warn_truncated(*row, attr_off);
          ok = false;
          break;
        }
        if (!silent) printf("\n");
      }
      if (!ok) break;
      // Entries after this one are its children until a null entry, number 0, brings the level
      // back.
      if (entry->children) ++level;
    }
    if (!answer) break;
    r.seek(next);
  }
  // Set before the failure return so that units reached before an error keep their records
  // counted. index can stay below units when the walk stopped early.
  if (collect) dwarf_unit_count = index < units ? index : units;
  if (!answer) return false;
  if (!silent) printf("\n");
  return true;
}

}  // namespace ixo::dwarf

bool dwarf_show_info(dwarf_section_slot* row, void* file) {
  return walk_units(row, file, false);
}

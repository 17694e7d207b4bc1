// The displays of location lists (.debug_loc) and range lists (.debug_ranges). Both walk
// the list offsets that the .debug_info walk recorded per unit, so that each list is read
// with its unit's pointer size and base address.
#include <cstdio>

#include "vennik/dwarf/display_internal.h"

using ixo::ByteReader;
using namespace ixo::dwarf;

namespace {

// Prints the lists of one section by going through the offsets recorded for the units, not by
// scanning the section's bytes. Both public entry points hand show_lists a ListKind, whose loc
// flag picks the offset array, the row layout and the wording, so location and range lists share
// one path. show_lists loads the unit records first, since first_unit and the main loop read
// dwarf_unit_infos. first_unit then reports ordering trouble, and show_list prints a list and
// answers where it stopped. That end is compared with the next list's offset to find holes and
// overlaps.
struct ListKind {
  const char* not_ascending;
  const char* none;
  bool loc;
};

const ListKind kLoc = {"Location lists in .debug_info section aren't in ascending order!\n",
                       "No location lists in .debug_info section!\n",
                       true};
const ListKind kRanges = {"Range lists in .debug_info section aren't in ascending order!\n",
                          "No range lists in .debug_info section!\n",
                          false};

unsigned list_count(const dwarf_unit_info& u, bool loc) {
  return loc ? u.num_loc_offsets : u.num_range_lists;
}
unsigned long list_offset(const dwarf_unit_info& u, bool loc, unsigned j) {
  return loc ? u.loc_offsets[j] : u.range_lists[j];
}

// The order check: the first unit to show (0 when none has lists).
unsigned first_unit(const ListKind& kind, const dwarf_section_slot& row) {
  unsigned first = 0;
  bool seen = false, descending = false;
  unsigned long last = 0;
  for (unsigned i = 0; i < dwarf_unit_count && !descending; ++i) {
    const dwarf_unit_info& u = dwarf_unit_infos[i];
    for (unsigned j = 0; j < list_count(u, kind.loc); ++j) {
      unsigned long off = list_offset(u, kind.loc, j);
      // The first list seen has nothing before it to compare with, so it just fixes the first
      // unit. The test below is strict, so equal offsets pass: 0x0, 0x20, 0x20 counts as
      // ascending, 0x0, 0x20, 0x10 does not.
      if (!seen) {
        seen = true;
        first = i;
      } else if (off < last) {
        descending = true;
        break;
      }
      last = off;
    }
  }
  if (descending) error("%s", kind.not_ascending);
  if (!seen) {
    error("%s", kind.none);
    return 0;
  }
  // A list was seen in this unit, so it has an entry 0 and the index below is valid.
  const dwarf_unit_info& f = dwarf_unit_infos[first];
  if (list_offset(f, kind.loc, 0) != row.address)
    warn("%s lists in %s section start at 0x%lx\n", kind.loc ? "Location" : "Range", row.name,
         list_offset(f, kind.loc, 0));
  return first;
}

// Shows one list that starts at `offset`; answers where it ended.
uint64_t show_list(const dwarf_section_slot& row, const dwarf_unit_info& u, uint64_t offset,
                   bool loc, bool has_frame_base) {
  unsigned ps = u.pointer_size;
  // The largest address of this pointer size, which marks a base address entry: 4 bytes give (1 <<
  // 32) - 1 = 0xffffffff. Eight bytes need their own branch, as shifting a 64-bit value by 64 is
  // undefined.
  uint64_t all_ones = ps >= 8 ? ~uint64_t{0} : (uint64_t{1} << (ps * 8)) - 1;
  unsigned long base = u.base_address;
  unsigned long list = static_cast<unsigned long>(offset);
  ByteReader r = reader(row);
  r.seek(offset);
  for (;;) {
    uint64_t begin, end;
    if (!r.get_uint(ps, begin) || !r.get_uint(ps, end)) {
      warn(loc ? "Location list starting at offset 0x%lx is not terminated.\n"
               : "Range list starting at offset 0x%lx is not terminated.\n",
           list);
      break;
    }
    // The end marker and the base address entry are tested before the expression is read, because
    // neither carries one in a location list.
    if (begin == 0 && end == 0) {
      printf("    %8.8lx <End of list>\n", list);
      break;
    }
    if (begin == all_ones && end != all_ones) {
      printf("    %8.8lx %8.8lx %8.8lx (base address)\n", list,
             static_cast<unsigned long>(begin), static_cast<unsigned long>(end));
      // Later entries of this list are relative to the new base; the next list starts again from
      // the unit's own.
      base = static_cast<unsigned long>(end);
      continue;
    }
    const uint8_t* expr = nullptr;
    uint16_t length = 0;
    if (loc && (!r.get_u16(length) || !r.get_bytes(length, expr))) {
      warn("Location list starting at offset 0x%lx is not terminated.\n", list);
      break;
    }
    printf("    %8.8lx %8.8lx %8.8lx", list, static_cast<unsigned long>(begin) + base,
           static_cast<unsigned long>(end) + base);
    if (loc) {
      printf(" (");
      bool used_fbreg = dwarf_print_location_ops(expr, ps, length, u.cu_offset);
      printf(")");
      if (used_fbreg && !has_frame_base) printf(" [without DW_AT_frame_base]");
    }
    if (begin == end)
      printf(" (start == end)");
    else if (begin > end)
      printf(" (start > end)");
    printf("\n");
  }
  return r.offset();
}

bool show_lists(dwarf_section_slot* row, void* file, const ListKind& kind) {
  if (row->size == 0) {
    printf("\nThe %s section is empty.\n", row->name);
    return false;
  }
  dwarf_load_unit_info(file);
  unsigned first = first_unit(kind, *row);
  printf("Contents of the %s section:\n\n", row->name);
  printf(kind.loc ? "    Offset   Begin    End      Expression\n"
                  : "    Offset   Begin    End\n");
  bool any = false;
  uint64_t last_end = 0;
  for (unsigned i = first; i < dwarf_unit_count; ++i) {
    const dwarf_unit_info& u = dwarf_unit_infos[i];
    for (unsigned j = 0; j < list_count(u, kind.loc); ++j) {
      // An offset below the section address wraps to a huge value here, which the size test
      // further down then rejects.
      uint64_t offset = static_cast<uint64_t>(list_offset(u, kind.loc, j)) - row->address;
      // last_end moves on only after a list is shown: if one ended at 0x20, a next offset of 0x28
      // is a hole [0x20 - 0x28] and 0x10 an overlap [0x20 - 0x10]. The first list shown has no
      // predecessor to compare with.
      if (any && offset != last_end) {
        unsigned long from = static_cast<unsigned long>(last_end);
        unsigned long to = static_cast<unsigned long>(offset);
        const char* section = kind.loc ? ".debug_loc" : row->name;
        if (offset > last_end)
          warn("There is a hole [0x%lx - 0x%lx] in %s section.\n", from, to, section);
        else
          warn("There is an overlap [0x%lx - 0x%lx] in %s section.\n", from, to, section);
      }
      if (offset >= row->size) {
        warn("Offset 0x%lx is bigger than %s section size.\n",
             static_cast<unsigned long>(offset), kind.loc ? ".debug_loc" : row->name);
        continue;
      }
      bool frame_base = kind.loc && u.have_frame_base[j];
      last_end = show_list(*row, u, offset, kind.loc, frame_base);
      any = true;
    }
  }
  if (!kind.loc) printf("\n");
  return true;
}

}  // namespace

bool dwarf_show_loc(dwarf_section_slot* row, void* file) {
  return show_lists(row, file, kLoc);
}

bool dwarf_show_ranges(dwarf_section_slot* row, void* file) {
  return show_lists(row, file, kRanges);
}

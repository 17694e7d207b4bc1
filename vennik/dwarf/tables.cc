// The displays of the table-like sections: address ranges (.debug_aranges), public
// names and types (.debug_pubnames, .debug_pubtypes), macro information
// (.debug_macinfo) and the string table (.debug_str).
#include <cstdio>

#include "vennik/dwarf/display_internal.h"

using ixo::ByteReader;
using namespace ixo::dwarf;

namespace {

// Once per process: units of a pubnames version we cannot show.
bool g_warned_pubnames_version;

// The end of a unit that starts at `start`, clipped (with a warning) to the section.
uint64_t unit_end(const dwarf_section_slot& row, uint64_t start, const InitialLength& len) {
  // The length does not count its own field: a start of 0, a 4-byte field and a length of 0x2c
  // give an end of 0x30.
  if (ixo::range_inside(start + len.field_size, len.length, row.size))
    return start + len.field_size + len.length;
  warn_truncated(row, start);
  // Ending at the section size makes the caller's seek finish its walk, while the bytes that are
  // there can still be shown.
  return row.size;
}

}  // namespace

// Each turn prints one unit's header and then its address and length pairs. A header that is cut
// off, or a version or address size that isn't handled, ends the whole walk, and the answer is
// still true.
bool dwarf_show_aranges(dwarf_section_slot* row, void*) {
  printf("The section %s contains:\n\n", row->name);
  ByteReader sec = reader(*row);
  while (!sec.at_end()) {
    uint64_t start = sec.offset();
    InitialLength len;
    uint16_t version;
    uint64_t info_offset;
    uint8_t pointer_size, segment_size;
    if (!get_initial_length(sec, len) || !sec.get_u16(version)) {
      warn_truncated(*row, start);
      break;
    }
    if (version != 2 && version != 3) {
      warn("Only DWARF 2 and 3 aranges are currently supported.\n");
      break;
    }
    if (!sec.get_uint(len.offset_size, info_offset) || !sec.get_u8(pointer_size) ||
        !sec.get_u8(segment_size)) {
      warn_truncated(*row, start);
      break;
    }
    printf("  Length:                   %ld\n", static_cast<long>(len.length));
    printf("  Version:                  %d\n", version);
    printf("  Offset into .debug_info:  %lx\n", static_cast<unsigned long>(info_offset));
    printf("  Pointer Size:             %d\n", pointer_size);
    printf("  Segment Size:             %d\n", segment_size);
    unsigned address_size = pointer_size + segment_size;
    // A size of 0 is no power of two either: its tuples would never advance.
    if (address_size == 0 || (address_size & (address_size - 1)) != 0) {
      warn("Pointer size + Segment size is not a power of two.\n");
      break;
    }
    // Addresses and lengths are read into 64-bit values: 4 + 4 = 8 fits, while 8 + 8 = 16 passes
    // the power of two test but not this one.
    if (address_size > 8) {
      warn("Pointer size + Segment size of %u is too large to show.\n", address_size);
      break;
    }
    printf(address_size > 4 ? "\n    Address            Length\n" : "\n    Address    Length\n");
    uint64_t end = unit_end(*row, start, len);
    uint64_t tuple = 2 * address_size;
    uint64_t pos = sec.offset();
    // Tuples begin at a multiple of their own size, counted from the unit's start. A header of 4 +
    // 2 + 4 + 1 + 1 = 12 bytes with 8-byte addresses gives a tuple of 16, and (12 + 15) / 16 * 16
    // = 16, so 4 padding bytes are skipped.
    pos = start + (pos - start + tuple - 1) / tuple * tuple;
    // Rounding up can step past the end of a short unit; clipping the start gives an empty reader
    // instead of a range that runs backwards.
    ByteReader t = reader(row->start + (pos < end ? pos : end), row->start + end);
    uint64_t address, length;
    // Reads until the unit's bytes run out. A closing pair of zeros gets no special treatment and
    // shows as a row.
    while (t.get_uint(address_size, address) && t.get_uint(address_size, length)) {
      if (address_size > 4)  // the whole 64-bit address, not its low half
        printf("    0x%16.16llx 0x%llx\n", static_cast<unsigned long long>(address),
               static_cast<unsigned long long>(length));
      else
        printf("    0x%8.8lx 0x%lx\n", static_cast<unsigned long>(address),
               static_cast<unsigned long>(length));
    }
    sec.seek(end);
  }
  printf("\n");
  return true;
}

// sec reads the unit headers and e the entries of one unit, so a damaged entry costs the rest of
// its unit but not the units after it.
bool dwarf_show_pubnames(dwarf_section_slot* row, void*) {
  printf("Contents of the %s section:\n\n", row->name);
  ByteReader sec = reader(*row);
  while (!sec.at_end()) {
    uint64_t start = sec.offset();
    InitialLength len;
    uint16_t version;
    uint64_t info_offset, info_size;
    if (!get_initial_length(sec, len) || !sec.get_u16(version) ||
        !sec.get_uint(len.offset_size, info_offset) ||
        !sec.get_uint(len.offset_size, info_size)) {
      warn_truncated(*row, start);
      break;
    }
    uint64_t end = unit_end(*row, start, len);
    if (version != 2 && version != 3) {
      if (!g_warned_pubnames_version) {
        warn("Only DWARF 2 and 3 pubnames are currently supported\n");
        g_warned_pubnames_version = true;
      }
      // The end is known even for a version that isn't shown, so the walk goes on with the next
      // unit; dwarf_show_aranges stops at that point instead.
      sec.seek(end);
      continue;
    }
    printf("  Length:                              %ld\n", static_cast<long>(len.length));
    printf("  Version:                             %d\n", version);
    printf("  Offset into .debug_info section:     %ld\n", static_cast<long>(info_offset));
    printf("  Size of area in .debug_info section: %ld\n", static_cast<long>(info_size));
    printf("\n    Offset\tName\n");
    // A length too small for its own header puts end before sec: a 4-byte field with a length of 4
    // ends at 8, while the header took 4 + 2 + 4 + 4 = 14 bytes. The start is then clipped to end
    // and e is empty.
    ByteReader e = reader(row->start + (sec.offset() < end ? sec.offset() : end),
                          row->start + end);
    for (;;) {
      uint64_t offset;
      const char* name;
      if (!e.get_uint(len.offset_size, offset)) {
        warn_truncated(*row, start);
        break;
      }
      // A zero offset closes the list and has no name after it, so it must be caught before the
      // string is read.
      if (offset == 0) break;
      if (!e.get_cstring(name)) {
        warn_unterminated(*row, (e.here() - row->start));
        break;
      }
      printf("    %-6ld\t\t%s\n", static_cast<long>(offset), name);
    }
    sec.seek(end);
  }
  printf("\n");
  return true;
}

bool dwarf_show_macinfo(dwarf_section_slot* row, void*) {
  printf("Contents of the %s section:\n\n", row->name);
  ByteReader r = reader(*row);
  while (!r.at_end()) {
    uint64_t at = r.offset();
    uint8_t op;
    r.get_u8(op);
    unsigned long a, b;
    const char* text;
    bool ok = true;
    switch (op) {
      case 1: case 2:  // DW_MACINFO_define, DW_MACINFO_undef
        // A failed operand read leaves ok false and breaks out of the switch alone; the test after
        // the switch then warns and ends the walk.
        if (!(ok = get_uleb32(r, a))) break;
        if (!r.get_cstring(text)) {
          warn_unterminated(*row, r.offset());
          return true;
        }
        printf(op == 1 ? " DW_MACINFO_define - lineno : %d macro : %s\n"
                       : " DW_MACINFO_undef - lineno : %d macro : %s\n",
               static_cast<int>(a), text);
        break;
      case 3:  // DW_MACINFO_start_file
        if (!(ok = get_uleb32(r, a) && get_uleb32(r, b))) break;
        printf(" DW_MACINFO_start_file - lineno: %d filenum: %d\n", static_cast<int>(a),
               static_cast<int>(b));
        break;
      case 4:  // DW_MACINFO_end_file
        printf(" DW_MACINFO_end_file\n");
        break;
      case 0xff:  // DW_MACINFO_vendor_ext
        if (!(ok = get_uleb32(r, a))) break;
        if (!r.get_cstring(text)) {
          warn_unterminated(*row, r.offset());
          return true;
        }
        printf(" DW_MACINFO_vendor_ext - constant : %d string : %s\n", static_cast<int>(a),
               text);
        break;
      // A 0 byte, which closes the entries of one unit, lands here, and the walk goes on with the
      // bytes after it.
      default:
        break;
    }
    if (!ok) {
      warn_truncated(*row, at);
      break;
    }
  }
  return true;
}

bool dwarf_show_str(dwarf_section_slot* row, void*) {
  if (row->size == 0) {
    printf("\nThe %s section is empty.\n", row->name);
    return false;
  }
  printf("Contents of the %s section:\n\n", row->name);
  for (uint64_t off = 0; off < row->size; off += 16) {
    // The last row may be short: of 20 bytes, the row at 16 has n = 4, and 12 blank pairs keep its
    // text column in line with the rows above.
    uint64_t n = row->size - off < 16 ? row->size - off : 16;
    const uint8_t* line = row->start + off;
    printf("  0x%8.8lx ", static_cast<unsigned long>(row->address + off));
    for (unsigned j = 0; j < 16; ++j) {
      if (j < n)
        printf("%2.2x", line[j]);
      else
        printf("  ");
      if ((j & 3) == 3) printf(" ");
    }
    for (unsigned j = 0; j < n; ++j)
      putchar(line[j] >= 0x20 && line[j] <= 0x7f ? line[j] : '.');
    putchar('\n');
  }
  printf("\n");
  return true;
}

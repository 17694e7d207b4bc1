// The display's section table, the host's settings, the diagnostics, the shared readers
// and the release of everything a file's displays built.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/xmalloc.h"
#include "vennik/dwarf/display_internal.h"

// Keeps the state the section displays share and gives them helpers to read, report and allocate.
// dwarf_row_for_section turns a section name into a row of this table, and the row holds the
// loaded bytes and the function that shows them. Other code indexes the table by DWARF_ROW_
// constants, so the order of the rows must match them. Multi-byte reads follow dwarf_byte_get,
// which big_endian also consults, so the byte order has to be set before a section is read.
// free_dwarf_display_state returns the buffers and unit records to empty, ready for another file.
dwarf_section_slot dwarf_section_table[DWARF_ROW_COUNT] = {
    {".debug_abbrev", nullptr, 0, 0, dwarf_show_abbrev, 0, 0},
    {".debug_aranges", nullptr, 0, 0, dwarf_show_aranges, 0, 0},
    {".debug_frame", nullptr, 0, 0, dwarf_show_frames, 1, 0},
    {".debug_info", nullptr, 0, 0, dwarf_show_info, 1, 0},
    {".debug_line", nullptr, 0, 0, dwarf_show_lines, 0, 0},
    {".debug_pubnames", nullptr, 0, 0, dwarf_show_pubnames, 0, 0},
    {".eh_frame", nullptr, 0, 0, dwarf_show_frames, 1, 1},
    {".debug_macinfo", nullptr, 0, 0, dwarf_show_macinfo, 0, 0},
    {".debug_str", nullptr, 0, 0, dwarf_show_str, 0, 0},
    {".debug_loc", nullptr, 0, 0, dwarf_show_loc, 0, 0},
    {".debug_pubtypes", nullptr, 0, 0, dwarf_show_pubnames, 0, 0},
    {".debug_ranges", nullptr, 0, 0, dwarf_show_ranges, 0, 0},
    {".debug_static_func", nullptr, 0, 0, dwarf_show_unsupported, 0, 0},
    {".debug_static_vars", nullptr, 0, 0, dwarf_show_unsupported, 0, 0},
    {".debug_types", nullptr, 0, 0, dwarf_show_unsupported, 0, 0},
    {".debug_weaknames", nullptr, 0, 0, dwarf_show_unsupported, 0, 0},
};

dwarf_byte_reader_fn dwarf_byte_get = dwarf_get_le_bytes;
int dwarf_eh_addr_size = 4;
bool dwarf_is_relocatable = false;
const char* dwarf_program_name = nullptr;

int dwarf_flag_info, dwarf_flag_abbrev, dwarf_flag_lines, dwarf_flag_pubnames,
    dwarf_flag_aranges, dwarf_flag_ranges, dwarf_flag_frames, dwarf_flag_frames_interp,
    dwarf_flag_macinfo, dwarf_flag_str, dwarf_flag_loc;

dwarf_unit_info* dwarf_unit_infos = nullptr;
unsigned dwarf_unit_count = 0;

namespace {

const char* program_name() {
  return dwarf_program_name ? dwarf_program_name : program_invocation_name;
}

void report(const char* kind, const char* format, va_list args) {
  fflush(stdout);
  fprintf(stderr, "%s: %s: ", program_name(), kind);
  vfprintf(stderr, format, args);
}

// The limit is 32 bits even where size_t is wider: 0x40000000 elements of 4 bytes make 0x100000000
// and are refused. The division catches a product that wrapped in 64 bits, and a zero size skips
// it.
bool product_fits(size_t count, size_t size, size_t& bytes) {
  uint64_t p = static_cast<uint64_t>(count) * size;
  if (size != 0 && p / size != count) return false;
  if (p > UINT32_MAX) return false;
  bytes = static_cast<size_t>(p);
  return true;
}

uint64_t get_bytes(const unsigned char* data, int size, bool big) {
  if (size != 1 && size != 2 && size != 4 && size != 8) {
    error("Unhandled data length: %d\n", size);
    abort();
  }
  uint64_t v = 0;
  for (int i = 0; i < size; ++i) v = (v << 8) | data[big ? i : size - 1 - i];
  return v;
}

}  // namespace

void warn(const char* format, ...) {
  va_list args;
  va_start(args, format);
  report("Warning", format, args);
  va_end(args);
}

void error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  report("Error", format, args);
  va_end(args);
}

uint64_t dwarf_get_be_bytes(const unsigned char* data, int size) {
  return get_bytes(data, size, true);
}
uint64_t dwarf_get_le_bytes(const unsigned char* data, int size) {
  return get_bytes(data, size, false);
}

void* dwarf_array_malloc(size_t count, size_t size) {
  size_t bytes;
  if (!product_fits(count, size, bytes)) return nullptr;
  // Asking for one byte when the product is zero keeps null meaning failure alone, whatever malloc
  // does with a zero size.
  return malloc(bytes ? bytes : 1);
}
void* dwarf_array_xmalloc(size_t count, size_t size) {
  size_t bytes;
  if (!product_fits(count, size, bytes)) return nullptr;
  return xmalloc(bytes);
}
// A refused product returns null before old is touched, so the caller still owns the old block and
// must not overwrite its only pointer to it with the result.
void* dwarf_array_xrealloc(void* old, size_t count, size_t size) {
  size_t bytes;
  if (!product_fits(count, size, bytes)) return nullptr;
  return xrealloc(old, bytes);
}

unsigned long dwarf_read_leb128(const unsigned char* data, const unsigned char* end,
                                unsigned* length, bool sign) {
  // 32 bits as the displays use them; stops at `end` when the last byte is missing.
  unsigned long result = 0;
  unsigned shift = 0, n = 0;
  uint8_t byte = 0;
  while (data + n < end) {
    byte = data[n++];
    // Bytes that start at bit 32 or above add nothing to the result but are still consumed, so
    // that length covers the whole encoded number.
    if (shift < 32) result |= static_cast<unsigned long>(byte & 0x7f) << shift;
    shift += 7;
    if (!(byte & 0x80)) break;
  }
  if (length) *length = n;
  // A signed 0x7f ends with shift 7 and bit 0x40 set, so the bits from 7 up are filled and the
  // result reads as -1.
  if (sign && shift < 32 && (byte & 0x40)) result |= ~0ul << shift;
  return result;
}

int64_t dwarf_read_signed(const unsigned char* data, const unsigned char* end, int size) {
  if (size != 1 && size != 2 && size != 4 && size != 8) {
    error("Unhandled data length: %d\n", size);
    abort();
  }
  if (end - data < size) return 0;
  uint64_t v = dwarf_byte_get(data, size);
  if (size < 8) {
    uint64_t sign = uint64_t{1} << (size * 8 - 1);
    // Extends the sign to 64 bits without a branch: for one byte, 0xff becomes 0x7f and then -1,
    // while 0x7f becomes 0xff and then 0x7f again.
    v = (v ^ sign) - sign;
  }
  return static_cast<int64_t>(v);
}

int dwarf_pointer_encoding_size(int encoding) {
  switch (encoding & 7) {
    case 2: return 2;
    case 3: return 4;
    case 4: return 8;
    default: return dwarf_eh_addr_size;
  }
}

uint64_t dwarf_read_encoded_pointer(const unsigned char* data, const unsigned char* end,
                                    int encoding) {
  int size = dwarf_pointer_encoding_size(encoding);
  // The size can come from dwarf_eh_addr_size, so it is checked here, before get_bytes would abort
  // on an odd width. Zero is returned for short data too, and a caller cannot tell it from a
  // stored zero.
  if (end - data < size || (size != 1 && size != 2 && size != 4 && size != 8)) return 0;
  if (encoding & 0x08) return static_cast<uint64_t>(dwarf_read_signed(data, end, size));
  return dwarf_byte_get(data, size);
}

void free_dwarf_section(unsigned row) {
  if (row >= DWARF_ROW_COUNT) return;
  dwarf_section_slot& s = dwarf_section_table[row];
  free(s.start);
  s.start = nullptr;
  s.address = 0;
  s.size = 0;
}

void free_dwarf_display_state() {
  ixo::dwarf::free_abbrevs();
  for (unsigned i = 0; i < DWARF_ROW_COUNT; ++i) free_dwarf_section(i);
  // Each unit's arrays go before the record array that holds their pointers. Clearing the pointer
  // and count makes dwarf_load_unit_info collect afresh rather than hand out freed records.
  if (dwarf_unit_infos) {
    for (unsigned i = 0; i < dwarf_unit_count; ++i) {
      free(dwarf_unit_infos[i].loc_offsets);
      free(dwarf_unit_infos[i].have_frame_base);
      free(dwarf_unit_infos[i].range_lists);
    }
    free(dwarf_unit_infos);
  }
  dwarf_unit_infos = nullptr;
  dwarf_unit_count = 0;
}

int dwarf_row_for_section(const char* section_name) {
  static const char kLinkonceInfo[] = ".rez.linkonce.wi.";
  if (strncmp(section_name, kLinkonceInfo, sizeof kLinkonceInfo - 1) == 0)
    section_name = ".debug_info";
  for (unsigned i = 0; i < DWARF_ROW_COUNT; ++i)
    if (strcmp(dwarf_section_table[i].name, section_name) == 0) return static_cast<int>(i);
  return -1;
}

bool dwarf_show_unsupported(dwarf_section_slot* row, void*) {
  printf("Displaying the debug contents of section %s is not yet supported.\n", row->name);
  return true;
}

const unsigned char* dwarf_show_block(const unsigned char* data, unsigned long length) {
  printf(" %lu byte block: ", length);
  for (unsigned long i = 0; i < length; ++i)
    printf("%lx ", static_cast<unsigned long>(dwarf_byte_get(data + i, 1)));
  return data + length;
}

unsigned dwarf_load_unit_info(void* file) {
  if (dwarf_unit_infos) return dwarf_unit_count;
  if (!load_dwarf_section(DWARF_ROW_INFO, file)) return 0;
  if (!ixo::dwarf::walk_units(&dwarf_section_table[DWARF_ROW_INFO], file, true)) return 0;
  return dwarf_unit_count;
}

namespace ixo::dwarf {

bool big_endian() { return dwarf_byte_get == dwarf_get_be_bytes; }

void warn_truncated(const dwarf_section_slot& row, uint64_t offset) {
  warn("Truncated %s section: the record at offset 0x%lx runs past its end\n", row.name,
       static_cast<unsigned long>(offset));
}

void warn_unterminated(const dwarf_section_slot& row, uint64_t offset) {
  warn("Unterminated string at offset 0x%lx in the %s section\n",
       static_cast<unsigned long>(offset), row.name);
}

bool get_uleb32(ByteReader& r, unsigned long& v) {
  uint64_t x;
  if (!r.get_uleb(x)) return false;
  v = static_cast<unsigned long>(x & 0xffffffffu);
  return true;
}

bool get_sleb32(ByteReader& r, long& v) {
  int64_t x;
  if (!r.get_sleb(x)) return false;
  v = static_cast<long>(static_cast<uint32_t>(x));
  return true;
}

// A first word of 0xffffffff announces a 64-bit length in the next eight bytes, which makes the
// field 4 + 8 = 12 bytes and the unit's offsets 8 bytes wide. If those eight bytes are missing,
// the reader is put back at the start of the field.
bool get_initial_length(ByteReader& r, InitialLength& out) {
  uint32_t len;
  size_t at = r.offset();
  if (!r.get_u32(len)) return false;
  out = InitialLength{};
  out.length = len;
  if (len == 0xffffffffu) {
    if (!r.get_u64(out.length)) {
      r.seek(at);
      return false;
    }
    out.offset_size = 8;
    out.field_size = 12;
  }
  return true;
}

// A null result has two meanings: with unterminated set, no zero byte was found before the
// section's end; otherwise the section is not loaded or the offset lies outside it. A good result
// points into the section's buffer and dies with free_dwarf_section.
const char* string_at(const dwarf_section_slot& row, uint64_t offset, bool& unterminated) {
  unterminated = false;
  if (!row.start || offset >= row.size) return nullptr;
  const void* nul = memchr(row.start + offset, 0, static_cast<size_t>(row.size - offset));
  if (!nul) {
    unterminated = true;
    return nullptr;
  }
  return reinterpret_cast<const char*>(row.start + offset);
}

}  // namespace ixo::dwarf

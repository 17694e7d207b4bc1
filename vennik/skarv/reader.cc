// The reading layer: bounded reads of file data, decoding of the ELF tables of both
// classes and byte orders, address translation and the small printers.
#include "vennik/skarv/reader.h"

#include <cinttypes>
#include <cstring>
#include <ctime>

#include "support/byte_reader.h"
#include "vennik/skarv/elf_defs.h"

namespace skarv {

// Reads the bytes of one object, either a whole file or an archive member, and decodes them into
// tables that the displays share as globals. Offsets are relative to the object:
// archive_member_offset is added when seeking, and lengths are checked against current_file_size.
// Before a table is decoded, select_byte_order must have run and file_is_32bit and elf_header must
// be set, since field widths, entry sizes and positions come from them. The tables stay loaded
// until free_object_tables resets them for the next object.
elf_header_record elf_header;
bool file_is_32bit = true;
bool file_is_big_endian = false;
bool wide_output = false;
uint64_t archive_member_offset = 0, archive_member_size = 0;
uint64_t current_file_size = 0;

std::vector<section_record> section_table;
bool have_section_table = false;
std::vector<segment_record> segment_table;
bool have_segment_table = false;
StringTable section_names;
StringTable dynamic_strings;
std::vector<symbol_record> dynamic_symbols;
bool have_dynamic_symbols = false;
uint64_t dynamic_symbol_count = 0;
const section_record* extended_index_section = nullptr;
uint64_t dynamic_tag_values[24];
uint64_t version_tag_values[16];
unsigned frame_address_size = 4;
const char* program_name = "skarv";

// ---------------------------------------------------------------- byte order

namespace {

bool valid_size(int size) { return size == 1 || size == 2 || size == 4 || size == 8; }

}  // namespace

// The DWARF display reads with the same selector, so one choice serves both.
void select_byte_order(bool big_endian) {
  // Both settings must change together: store_target_value looks at the flag, while
  // read_target_value goes through the function pointer.
  file_is_big_endian = big_endian;
  dwarf_byte_get = big_endian ? dwarf_get_be_bytes : dwarf_get_le_bytes;
}

uint64_t read_target_value(const uint8_t* p, int size) { return dwarf_byte_get(p, size); }

void store_target_value(uint8_t* p, uint64_t value, int size) {
  // An unsupported size ends the program, so callers must pass a constant 1, 2, 4 or 8 and not a
  // size taken from the file.
  if (!valid_size(size)) {
    error("Unhandled data length: %d\n", size);
    abort();
  }
  // i counts from the least significant byte. Storing 0x1234 in two bytes puts 0x34 at position 1
  // and 0x12 at 0 for big endian, and the other way round for little endian.
  for (int i = 0; i < size; ++i) {
    int at = file_is_big_endian ? size - 1 - i : i;
    p[at] = static_cast<uint8_t>(value >> (8 * i));
  }
}

// ---------------------------------------------------------------- reading

bool seek_object(FILE* file, uint64_t offset) {
  // Unsigned addition wraps, and a wrapped sum is smaller than offset, which the next line tests.
  // The second limit keeps the value within a signed 64-bit file position.
  uint64_t abs = archive_member_offset + offset;
  if (abs < offset || abs > INT64_MAX) return false;
  return fseeko(file, static_cast<off_t>(abs), SEEK_SET) == 0;
}

namespace {

// Reads into buf; the read never goes past the object's end (the archive member's, or the
// file's), so a lying size only makes the read come up short.
bool bounded_read(void* buf, FILE* file, uint64_t offset, uint64_t total, const char* reason) {
  uint64_t abs = archive_member_offset + offset;
  if (!seek_object(file, offset)) {
    error("Unable to seek to 0x%" PRIx64 " for %s\n", abs, reason);
    return false;
  }
  // The range is tested before fread because a member's end is not the end of the archive: fread
  // alone would carry on into the bytes of the next member.
  if (!ixo::range_inside(offset, total, current_file_size) ||
      fread(buf, 1, total, file) != total) {
    error("Unable to read in 0x%" PRIx64 " bytes of %s\n", total, reason);
    return false;
  }
  return true;
}

}  // namespace

// Returns size * count bytes, or an empty Data after a failure. A request for no bytes also
// returns empty, but without a message, so callers cannot tell the two apart by the result.
Data read_file_data(FILE* file, uint64_t offset, uint64_t size, uint64_t count,
                    const char* reason) {
  if (size == 0 || count == 0) return {};
  uint64_t abs = archive_member_offset + offset;
  if (!seek_object(file, offset)) {
    error("Unable to seek to 0x%" PRIx64 " for %s\n", abs, reason);
    return {};
  }
  // Dividing avoids an overflow in size * count, and the line above has ruled out a zero divisor.
  // The total stays below 0xfffffffe, so the extra byte allocated below cannot wrap even a 32-bit
  // size.
  if (count >= 0xfffffffeull / size) {
    error("Out of memory allocating 0x%" PRIx64 " bytes for %s\n", size * count, reason);
    return {};
  }
  uint64_t total = size * count;
  // Data the object cannot hold is a short read; we find out before allocating for it.
  if (!ixo::range_inside(offset, total, current_file_size)) {
    error("Unable to read in 0x%" PRIx64 " bytes of %s\n", total, reason);
    return {};
  }
  auto* p = static_cast<uint8_t*>(malloc(total + 1));
  if (!p) {
    error("Out of memory allocating 0x%" PRIx64 " bytes for %s\n", total, reason);
    return {};
  }
  Data d(p, total);
  if (fread(p, 1, total, file) != total) {
    error("Unable to read in 0x%" PRIx64 " bytes of %s\n", total, reason);
    return {};
  }
  // The extra zero lies beyond the size given to Data, so a string table whose last string is not
  // terminated still ends for code that reads it as C text.
  p[total] = 0;
  return d;
}

// The buffer must hold size * count bytes, and a failed read may leave it partly overwritten. An
// empty request is a failure here.
bool read_file_data_into(void* buffer, FILE* file, uint64_t offset, uint64_t size,
                         uint64_t count, const char* reason) {
  if (size == 0 || count == 0) return false;
  if (count >= 0xfffffffeull / size) {
    error("Unable to read in 0x%" PRIx64 " bytes of %s\n", size * count, reason);
    return false;
  }
  return bounded_read(buffer, file, offset, size * count, reason);
}

namespace {

// Reads a table of `count` headers of `entsize` bytes at `offset`. Headers smaller than the
// `stride` that is decoded from each are an error; `title` names them in it.
Data read_header_table(FILE* file, uint64_t offset, unsigned entsize, unsigned count,
                       unsigned stride, const char* title, const char* reason) {
  // Larger entries are accepted: the callers step by entsize and decode just the first stride
  // bytes. This check is what keeps the last decoded field inside its entry.
  if (entsize < stride) {
    error("%s of %u bytes are too small (expected %u)\n", title, entsize, stride);
    return {};
  }
  return read_file_data(file, offset, entsize, count, reason);
}

}  // namespace

// The count is a parameter, so header 0 can be read alone while the real count is still unknown.
// Success replaces the table and invalidates pointers into the old one; failure leaves the old one
// as it was.
bool read_section_headers(FILE* file, unsigned count) {
  // Ten 4-byte fields make 40 bytes. The 64-bit form has four 4-byte and six 8-byte fields, which
  // make 64.
  const unsigned stride = file_is_32bit ? 40 : 64;
  Data raw = read_header_table(file, elf_header.e_shoff, elf_header.e_shentsize, count, stride,
                               "Section headers", "section headers");
  if (!raw) return false;
  section_table.assign(count, section_record{});
  for (unsigned i = 0; i < count; ++i) {
    // Widening i first makes the product a 64-bit one, so it cannot wrap.
    const uint8_t* e = raw.get() + uint64_t{i} * elf_header.e_shentsize;
    section_record& s = section_table[i];
    if (file_is_32bit) {
      s.sh_name = read_target_value(e, 4);
      s.sh_type = read_target_value(e + 4, 4);
      s.sh_flags = read_target_value(e + 8, 4);
      s.sh_addr = read_target_value(e + 12, 4);
      s.sh_offset = read_target_value(e + 16, 4);
      s.sh_size = read_target_value(e + 20, 4);
      s.sh_link = read_target_value(e + 24, 4);
      s.sh_info = read_target_value(e + 28, 4);
      s.sh_addralign = read_target_value(e + 32, 4);
      s.sh_entsize = read_target_value(e + 36, 4);
    } else {
      s.sh_name = read_target_value(e, 4);
      s.sh_type = read_target_value(e + 4, 4);
      s.sh_flags = read_target_value(e + 8, 8);
      s.sh_addr = read_target_value(e + 16, 8);
      s.sh_offset = read_target_value(e + 24, 8);
      s.sh_size = read_target_value(e + 32, 8);
      s.sh_link = read_target_value(e + 40, 4);
      s.sh_info = read_target_value(e + 44, 4);
      s.sh_addralign = static_cast<uint32_t>(read_target_value(e + 48, 8));
      s.sh_entsize = read_target_value(e + 56, 8);
    }
  }
  have_section_table = true;
  return true;
}

// The table is read once per object and later calls return at once, so any code that needs it can
// call this first. A failure is not remembered, so the next call tries again. A file without
// program headers gives false with no message.
bool read_program_headers(FILE* file) {
  if (have_segment_table) return true;
  const unsigned stride = file_is_32bit ? 32 : 56;
  if (elf_header.e_phnum == 0) return false;
  Data raw = read_header_table(file, elf_header.e_phoff, elf_header.e_phentsize,
                               elf_header.e_phnum, stride, "Program headers", "program headers");
  if (!raw) return false;
  segment_table.assign(elf_header.e_phnum, segment_record{});
  for (unsigned i = 0; i < elf_header.e_phnum; ++i) {
    const uint8_t* e = raw.get() + uint64_t{i} * elf_header.e_phentsize;
    segment_record& p = segment_table[i];
    if (file_is_32bit) {
      p.p_type = read_target_value(e, 4);
      p.p_offset = read_target_value(e + 4, 4);
      p.p_vaddr = read_target_value(e + 8, 4);
      p.p_paddr = read_target_value(e + 12, 4);
      p.p_filesz = read_target_value(e + 16, 4);
      p.p_memsz = read_target_value(e + 20, 4);
      p.p_flags = read_target_value(e + 24, 4);
      p.p_align = read_target_value(e + 28, 4);
    } else {
      p.p_type = read_target_value(e, 4);
      // In the 64-bit layout p_flags comes second, which keeps the 8-byte fields after it aligned;
      // in the 32-bit layout it follows p_memsz. The two decoders therefore differ in order as
      // well as in width.
      p.p_flags = read_target_value(e + 4, 4);
      p.p_offset = read_target_value(e + 8, 8);
      p.p_vaddr = read_target_value(e + 16, 8);
      p.p_paddr = read_target_value(e + 24, 8);
      p.p_filesz = read_target_value(e + 32, 8);
      p.p_memsz = read_target_value(e + 40, 8);
      p.p_align = read_target_value(e + 48, 8);
    }
  }
  have_segment_table = true;
  return true;
}

// out is cleared first and resized only after all reads have succeeded, so a false return leaves
// it empty. A section of size 0 also gives false.
bool read_symbols(FILE* file, const section_record& section, std::vector<symbol_record>& out) {
  out.clear();
  const unsigned stride = file_is_32bit ? 16 : 24;
  if (section.sh_entsize == 0) {
    error("Symbol table section has an entry size of 0\n");
    return false;
  }
  Data raw = read_file_data(file, section.sh_offset, 1, section.sh_size, "symbols");
  if (!raw) return false;
  Data shndx;
  // The comparison is by address, so section must be the element of section_table itself; for a
  // copy the extended indexes would not be applied.
  if (extended_index_section &&
      section_by_number(extended_index_section->sh_link) == &section) {
    shndx = read_file_data(file, extended_index_section->sh_offset, 1,
                           extended_index_section->sh_size, "symtab shndx");
    if (!shndx) return false;
  }
  uint64_t count = section.sh_size / section.sh_entsize;
  // The decoder steps at the record's own size; entries the bytes read do not hold are
  // not decoded.
  if (count > section.sh_size / stride) count = section.sh_size / stride;
  out.resize(count);
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* e = raw.get() + i * stride;
    symbol_record& s = out[i];
    if (file_is_32bit) {
      s.st_name = read_target_value(e, 4);
      s.st_value = read_target_value(e + 4, 4);
      s.st_size = read_target_value(e + 8, 4);
      s.st_info = e[12];
      s.st_other = e[13];
      s.st_shndx = read_target_value(e + 14, 2);
    } else {
      s.st_name = read_target_value(e, 4);
      s.st_info = e[4];
      s.st_other = e[5];
      s.st_shndx = read_target_value(e + 6, 2);
      s.st_value = read_target_value(e + 8, 8);
      s.st_size = read_target_value(e + 16, 8);
    }
    // SHN_XINDEX means that the section number did not fit in 16 bits and is in the parallel
    // table, one 4-byte word per symbol: symbol 3 uses bytes 12 to 15. A symbol beyond the end of
    // that table keeps SHN_XINDEX.
    if (s.st_shndx == SHN_XINDEX && shndx && (i + 1) * 4 <= shndx.size())
      s.st_shndx = read_target_value(shndx.get() + i * 4, 4);
  }
  return true;
}

namespace {

// Reads relocations of `words` address-sized words each (offset, info and, with three, the
// addend; with two the addend is 0).
bool read_relocation_words(FILE* file, uint64_t offset, uint64_t size, unsigned words,
                           std::vector<relocation_record>& out) {
  Data raw = read_file_data(file, offset, 1, size, "relocs");
  if (!raw) return false;
  const unsigned w = file_is_32bit ? 4 : 8;
  // The division drops an incomplete last entry: 100 bytes of three 4-byte words each give 8
  // entries, and the last 4 bytes are ignored.
  uint64_t count = size / (words * w);
  out.resize(count);
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* e = raw.get() + i * words * w;
    out[i] = {read_target_value(e, w), read_target_value(e + w, w),
              words == 3 ? read_target_value(e + 2 * w, w) : 0};
  }
  return true;
}

}  // namespace

bool read_relocation_entries(FILE* file, uint64_t offset, uint64_t size,
                             std::vector<relocation_record>& out) {
  return read_relocation_words(file, offset, size, 3, out);
}

// Little-endian 64-bit MIPS stores a 32-bit symbol number followed by four single bytes, so
// reading the field as one 8-byte value puts the symbol in the low half and the bytes in reverse.
// This restores the usual layout with the symbol on top: 0x0403020100000005 becomes
// 0x0000000501020304. Other files pass through unchanged.
uint64_t relocation_info_word(uint64_t info) {
  if (file_is_32bit || elf_header.e_machine != EM_MIPS || file_is_big_endian) return info;
  uint64_t low = info & 0xffffffff;
  return (low << 32) | (((info >> 32) & 0xff) << 24) | (((info >> 40) & 0xff) << 16) |
         (((info >> 48) & 0xff) << 8) | ((info >> 56) & 0xff);
}

bool read_rel_entries(FILE* file, uint64_t offset, uint64_t size,
                      std::vector<relocation_record>& out) {
  return read_relocation_words(file, offset, size, 2, out);
}

// Reads from the current file position, so the caller must seek first. entry_size is a divisor
// below and must not be 0.
bool read_dynamic_values(FILE* file, unsigned entry_size, uint64_t count,
                         std::vector<uint64_t>& out) {
  out.clear();
  if (count >= 0xfffffffeull / entry_size) {
    error("Out of memory\n");
    return false;
  }
  // The values must lie inside the object; a lying count only makes the read short.
  off_t here = ftello(file);
  // ftello gives a position in the whole file, so the end has to include the archive offset too.
  // The test that here is not past the end comes first, because the subtraction after it would
  // otherwise wrap.
  uint64_t end = archive_member_offset + current_file_size;
  if (here < 0 || static_cast<uint64_t>(here) > end ||
      count * entry_size > end - static_cast<uint64_t>(here)) {
    error("Unable to read in dynamic data\n");
    return false;
  }
  std::vector<uint8_t> raw(count * entry_size);
  if (fread(raw.data(), entry_size, count, file) != count) {
    error("Unable to read in dynamic data\n");
    return false;
  }
  out.resize(count);
  for (uint64_t i = 0; i < count; ++i)
    out[i] = read_target_value(raw.data() + i * entry_size, entry_size);
  return true;
}

// Maps a virtual address to an offset in the object through the PT_LOAD segments, reading the
// program headers if needed. If no segment matches, it warns and returns the address unchanged.
uint64_t vaddr_to_file_offset(FILE* file, uint64_t addr, uint64_t size) {
  if (!read_program_headers(file)) {
    warn("Cannot interpret virtual addresses without program headers.\n");
    return addr;
  }
  for (const segment_record& seg : segment_table) {
    if (seg.p_type != PT_LOAD) continue;
    // Negating a power of two gives a mask that rounds down: p_vaddr 0x401234 with alignment
    // 0x1000 starts at 0x401000. Addresses before p_vaddr on that page match too; with p_offset
    // 0x1234, address 0x401000 maps to 0x1000.
    uint64_t start = seg.p_vaddr & -seg.p_align;
    // The whole range must end within p_filesz, because memory beyond that has no bytes in the
    // file.
    if (addr >= start && addr + size <= seg.p_vaddr + seg.p_filesz)
      return addr - seg.p_vaddr + seg.p_offset;
  }
  warn("Virtual address 0x%" PRIx64 " not located in any PT_LOAD segment.\n", addr);
  return addr;
}

// ---------------------------------------------------------------- section numbers

uint64_t section_number_to_index(uint64_t n) {
  // Numbers in the file skip the reserved range, which has no headers, so those above it are 0x100
  // too high: 0xfeff stays as it is and 0x10000 becomes 0xff00. Reserved numbers map to 0.
  if (n < SHN_LORESERVE) return n;
  if (n <= SHN_HIRESERVE) return 0;
  return n - 0x100;
}

// Reserved numbers map to index 0 and so pass whenever there are sections. Callers that must
// refuse them test the range themselves, as process_group_sections does.
bool valid_section_number(uint64_t n) {
  return section_number_to_index(n) < elf_header.e_shnum;
}

// Checks against the loaded table, while valid_section_number uses the header's count, so a valid
// number can still give null when the table is not loaded.
const section_record* section_by_number(uint64_t n) {
  uint64_t i = section_number_to_index(n);
  if (!have_section_table || i >= section_table.size()) return nullptr;
  return &section_table[i];
}

// The inverse of section_number_to_index for real sections: index 0xff00 is shown as 65536.
unsigned section_display_number(size_t index) {
  return index < SHN_LORESERVE ? index : index + 0x100;
}

// A placeholder is returned instead of null, so the result can go straight to printf or strcmp. A
// real name points into section_names and lasts only as long as that table.
const char* section_name_text(const section_record* s) {
  if (!s) return "<none>";
  if (!section_names.data) return "<no-name>";
  if (s->sh_name >= section_names.size) return "<corrupt>";
  return section_names.at(s->sh_name);
}

const section_record* find_section_by_name(const char* name) {
  if (elf_header.e_shnum == 0 || !have_section_table) return nullptr;
  for (const section_record& s : section_table)
    if (strcmp(section_name_text(&s), name) == 0) return &s;
  return nullptr;
}

// ---------------------------------------------------------------- printing

namespace {

int print_hex_digits(uint64_t v) {
  char buf[20];
  int n = snprintf(buf, sizeof buf, "%" PRIx64, v);
  fputs(buf, stdout);
  return n;
}

int print_decimal_digits(uint64_t v, bool is_signed) {
  // Twenty digits, or a sign and nineteen, fit with the terminator.
  char buf[24];
  int n = is_signed ? snprintf(buf, sizeof buf, "%" PRId64, static_cast<int64_t>(v))
                    : snprintf(buf, sizeof buf, "%" PRIu64, v);
  fputs(buf, stdout);
  return n;
}

}  // namespace

// Returns the number of characters written, so that a caller can pad a column. In a 32-bit file
// the upper half of the value is dropped and the signed mode takes bit 31 as the sign: 0xffffffff
// prints as -1.
int print_address_value(uint64_t value, address_print_mode mode) {
  if (file_is_32bit) {
    uint32_t v = static_cast<uint32_t>(value);
    switch (mode) {
      case hex_plain: return printf("%" PRIx32, v);
      case signed_decimal: return printf("%" PRId32, static_cast<int32_t>(v));
      // A number of more than five digits would break the column, so it changes to hex: 99999
      // prints in decimal and 100000 as 0x186a0.
      case decimal_width5:
        return v <= 99999 ? printf("%5" PRId32, static_cast<int32_t>(v))
                          : printf("0x%" PRIx32, v);
      case unsigned_decimal: return printf("%" PRIu32, v);
      case hex_0x: return printf("0x%" PRIx32, v);
      case hex_0x_padded: return printf("0x%8.8" PRIx32, v);
      case hex_padded: return printf("%8.8" PRIx32, v);
    }
    return 0;
  }
  switch (mode) {
    case hex_plain: return print_hex_digits(value);
    case signed_decimal: return print_decimal_digits(value, true);
    case decimal_width5:
      return value <= 99999 ? printf("%5" PRIu64, value) : print_hex_digits(value);
    case unsigned_decimal: return print_decimal_digits(value, false);
    case hex_0x: return printf("0x") + print_hex_digits(value);
    case hex_0x_padded: return printf("0x%016" PRIx64, value);
    case hex_padded: return printf("%016" PRIx64, value);
  }
  return 0;
}

// A negative width pads and cuts, a positive one just cuts: "abc" with -8 gets five trailing
// spaces, and with 8 none. Wide output ignores the width and prints the whole text.
void print_fixed_width_symbol(int width, const char* text) {
  if (wide_output)
    fputs(text, stdout);
  else if (width < 0)
    printf("%-*.*s", -width, -width, text);
  else
    printf("%-.*s", width, text);
}

// Each byte gives seven bits, lowest first, and its top bit says that more follow: 0x90 0x03 is
// 0x10 plus 3 << 7, which is 400, with a length of 2. Reading stops at end, so empty input gives 0
// and length 0.
uint32_t read_uleb128_value(const uint8_t* p, const uint8_t* end, unsigned* length) {
  uint32_t result = 0;
  unsigned n = 0, shift = 0;
  while (p + n < end) {
    uint8_t b = p[n++];
    // Bytes beyond bit 31 are dropped but still consumed, so the length covers the whole number.
    // Shifting a 32-bit value by 32 or more would be undefined.
    if (shift < 32) result |= static_cast<uint32_t>(b & 0x7f) << shift;
    shift += 7;
    if (!(b & 0x80)) break;
  }
  if (length) *length = n;
  return result;
}

const char* utc_time_text(uint64_t seconds) {
  static char buf[64];
  time_t t = static_cast<time_t>(seconds);
  struct tm tm;
  // Casting back finds a value that time_t cannot hold, and gmtime_r fails when the year does not
  // fit. In both cases the plain number is shown.
  if (static_cast<uint64_t>(t) != seconds || !gmtime_r(&t, &tm)) {
    snprintf(buf, sizeof buf, "<time %" PRIu64 ">", seconds);
    return buf;
  }
  // tm_year counts from 1900 and tm_mon from 0, so 0 seconds gives 1970-01-01T00:00:00.
  snprintf(buf, sizeof buf, "%04u-%02u-%02uT%02u:%02u:%02u", tm.tm_year + 1900, tm.tm_mon + 1,
           tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// The flags must be reset along with the vectors: read_program_headers trusts have_segment_table
// and would otherwise report success for the next object without reading its headers.
void free_object_tables() {
  section_table.clear();
  have_section_table = false;
  segment_table.clear();
  have_segment_table = false;
  section_names = {};
  dynamic_strings = {};
  dynamic_symbols.clear();
  have_dynamic_symbols = false;
  dynamic_symbol_count = 0;
  // Left set, this would let read_symbols consult the index section of an object whose table is
  // gone.
  extended_index_section = nullptr;
}

}  // namespace skarv

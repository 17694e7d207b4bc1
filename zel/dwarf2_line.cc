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
#include <string>
#include <vector>

#include "support/byte_reader.h"
#include "zel/dwarf_lines.h"
#include "zel/link.h"
#include "zel/zel.h"

namespace {

// DWARF 2 numbers.
enum : unsigned {
  DW_TAG_entry_point = 0x03, DW_TAG_inlined_subroutine = 0x1d, DW_TAG_subprogram = 0x2e,
  DW_TAG_variable = 0x34,
};
enum : unsigned {
  DW_AT_location = 0x02, DW_AT_name = 0x03, DW_AT_stmt_list = 0x10, DW_AT_low_pc = 0x11,
  DW_AT_high_pc = 0x12, DW_AT_comp_dir = 0x1b, DW_AT_abstract_origin = 0x31,
  DW_AT_decl_file = 0x3a, DW_AT_decl_line = 0x3b, DW_AT_external = 0x3f,
  DW_AT_specification = 0x47, DW_AT_ranges = 0x55, DW_AT_call_file = 0x58,
  DW_AT_call_line = 0x59, DW_AT_MIPS_linkage_name = 0x2007,
};
enum : unsigned {
  DW_FORM_addr = 0x01, DW_FORM_block2 = 0x03, DW_FORM_block4 = 0x04, DW_FORM_data2 = 0x05,
  DW_FORM_data4 = 0x06, DW_FORM_data8 = 0x07, DW_FORM_string = 0x08, DW_FORM_block = 0x09,
  DW_FORM_block1 = 0x0a, DW_FORM_data1 = 0x0b, DW_FORM_flag = 0x0c, DW_FORM_sdata = 0x0d,
  DW_FORM_strp = 0x0e, DW_FORM_udata = 0x0f, DW_FORM_ref_addr = 0x10, DW_FORM_ref1 = 0x11,
  DW_FORM_ref2 = 0x12, DW_FORM_ref4 = 0x13, DW_FORM_ref8 = 0x14, DW_FORM_ref_udata = 0x15,
  DW_FORM_indirect = 0x16,
};
// The DW_LNE_ values restart at 1 because they are read as a second byte after DW_LNS_extended_op,
// so they share numbers with the standard opcodes without clashing.
enum : unsigned {
  DW_LNS_extended_op = 0, DW_LNS_copy = 1, DW_LNS_advance_pc = 2, DW_LNS_advance_line = 3,
  DW_LNS_set_file = 4, DW_LNS_set_column = 5, DW_LNS_negate_stmt = 6,
  DW_LNS_set_basic_block = 7, DW_LNS_const_add_pc = 8, DW_LNS_fixed_advance_pc = 9,
  DW_LNE_end_sequence = 1, DW_LNE_set_address = 2, DW_LNE_define_file = 3,
};
constexpr uint8_t DW_OP_addr = 0x03;
constexpr unsigned kAbbrevBuckets = 121;
// How deep abstract-origin and specification references are followed.
constexpr int kMaxNameDepth = 16;

// Formats the whole message first and hands it on through a "%s" format, so that a percent sign in
// the finished text is not taken as a conversion again. Text beyond 511 characters is cut off. The
// error code is set last, after the handler has run.
void dwarf_error(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  char text[512];
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  _zel_error_handler("%s", text);
  zel_set_error(zel_error_bad_value);
}

// A half-open range, low included and high excluded. The head of a list sits inside its unit or
// function, and high == 0 in the head marks an empty list. Further records are on the heap and
// have no owner that frees them by itself: arange_free must run before the head goes away.
struct arange {
  arange* next;
  zel_vma low;
  zel_vma high;
};

struct abbrev_attr {
  unsigned name;
  unsigned form;
};

// One abbreviation: the tag of a DIE and the ordered names and forms of its attributes. A DIE's
// bytes hold only the values, so they can be read only by walking attrs in this order.
struct abbrev_info {
  unsigned number;
  unsigned tag;
  bool has_children;
  std::vector<abbrev_attr> attrs;
};

struct abbrev_table {
  // Buckets of abbreviation indices (number mod 121), newest first.
  std::vector<abbrev_info> entries;
  // Each bucket holds the index of its newest entry, or -1 when empty, and next_in_bucket runs
  // parallel to entries. Indices rather than pointers are linked because entries moves its
  // elements as it grows.
  std::vector<int> bucket_head;
  std::vector<int> next_in_bucket;
  // Numbers 1 and 122 both fall in bucket 1 (122 mod 121), hence the comparison along the chain.
  // read_abbrevs must have filled bucket_head first, as an unfilled one has no element to index.
  // The pointer returned stays good only while entries no longer grows, which holds once
  // read_abbrevs is done.
  const abbrev_info* find(unsigned number) const {
    for (int i = bucket_head[number % kAbbrevBuckets]; i >= 0; i = next_in_bucket[i])
      if (entries[i].number == number) return &entries[i];
    return nullptr;
  }
};

// One decoded attribute value. Which member counts depends on the form: numbers, addresses and
// references are in val, signed data is in both sval and val, strings are in str and blocks in
// block. is_string may be set while str is null, which stands for an empty or unobtainable string.
struct attribute {
  unsigned name = 0;
  unsigned form = 0;
  const char* str = nullptr;
  uint64_t val = 0;
  int64_t sval = 0;
  const uint8_t* block = nullptr;
  uint64_t block_size = 0;
  bool is_block = false;
  bool is_string = false;
};

// One row of the line matrix. filename is a bare pointer to a string held in the stash's strings,
// or null when the program names no file, so rows must not outlive the stash.
struct line_row {
  zel_vma address;
  const char* filename;
  unsigned line;
  unsigned column;
  bool end_sequence;
};

// dir counts from 1 into line_table::dirs. Zero means that no directory is listed for the file,
// which leaves the unit's compilation directory.
struct file_entry {
  const char* name;
  unsigned dir;
};

struct line_table {
  std::vector<const char*> dirs;
  std::vector<file_entry> files;
  // Rows sorted by address upwards; at equal addresses an end-of-sequence row first.
  std::vector<line_row> rows;
};

// A function or an inlined copy of one. caller is set for inlined copies and points at another
// element of the same unit's deque, which keeps its elements in place as it grows at the end.
// section stays null until a symbol lookup first matches the function.
struct funcinfo {
  funcinfo* caller = nullptr;
  std::string call_file;
  unsigned call_line = 0;
  std::string decl_file;
  unsigned decl_line = 0;
  unsigned tag = 0;
  const char* name = nullptr;
  arange ranges{};
  zel_section* section = nullptr;
};

// stack starts true and is cleared when the DIE is external or its location begins with a fixed
// address. The symbol lookup passes over entries where it is still true, since their addr says
// nothing.
struct varinfo {
  std::string file;
  unsigned line = 0;
  unsigned tag = 0;
  const char* name = nullptr;
  zel_vma addr = 0;
  zel_section* section = nullptr;
  bool stack = true;
};

struct dwarf2_debug;

// A unit is filled in two stages. parse_comp_unit reads the header and the unit's own DIE, which
// is enough to tell whether an address may belong here. comp_unit_decode adds lines, functions and
// variables the first time a query needs them. Once error is set the unit answers no query.
struct comp_unit {
  dwarf2_debug* stash = nullptr;
  arange ranges{};
  const char* name = nullptr;
  abbrev_table abbrevs;
  bool error = false;
  const char* comp_dir = nullptr;
  bool stmtlist = false;
  uint64_t line_offset = 0;
  size_t begin = 0;         // offset of the unit's header in the info buffer
  size_t first_child = 0;   // offset of the DIE after the unit's own
  size_t end = 0;           // offset just past the unit
  bool decoded = false;
  std::unique_ptr<line_table> lines;
  std::deque<funcinfo> functions;  // in DIE order; searched newest first
  std::deque<varinfo> variables;
  unsigned addr_size = 4;
  unsigned offset_size = 4;
  zel_vma base_address = 0;
};

struct loadable_section {
  zel_section* section;
  zel_vma address;
};

// Everything known of one file. Units, rows and names point into the buffers and deques here, so
// info must not be resized after the first unit is parsed, and the whole record is dropped at
// once.
struct dwarf2_debug {
  zel* owner = nullptr;      // the file the information comes from
  zel* debug_file = nullptr; // a separate debug file opened here, closed with the stash
  zel_symbol** syms = nullptr;
  std::vector<uint8_t> info;
  size_t info_ptr = 0;
  bool reading_stopped = false;
  std::deque<comp_unit> units;  // oldest first
  bool abbrev_loaded = false, line_loaded = false, ranges_loaded = false, str_loaded = false;
  uint8_t* abbrev = nullptr;
  zel_size_type abbrev_size = 0;
  uint8_t* line = nullptr;
  zel_size_type line_size = 0;
  uint8_t* ranges = nullptr;
  zel_size_type ranges_size = 0;
  uint8_t* str = nullptr;
  zel_size_type str_size = 0;
  funcinfo* inliner_chain = nullptr;
  bool placed = false;
  std::vector<loadable_section> loadable;
  // Strings made here (joined file names) live as long as the stash.
  std::deque<std::string> strings;
  bool big_endian = false;

  // The section buffers come from malloc-style allocation and go back with free, which accepts the
  // null of a section not loaded. The range lists are not covered here:
  // _zel_dwarf2_cleanup_debug_info releases them before it deletes the stash.
  ~dwarf2_debug() {
    std::free(abbrev);
    std::free(line);
    std::free(ranges);
    std::free(str);
    if (debug_file) zel_close(debug_file);
  }
};

ixo::ByteReader reader_over(const dwarf2_debug& st, const uint8_t* data, size_t size) {
  return ixo::ByteReader(data, size, st.big_endian);
}

// Loads a whole section once: relocated, or plain for .debug_str.
bool load_section(dwarf2_debug& st, const char* name, bool relocate, bool& loaded,
                  uint8_t*& data, zel_size_type& size) {
  // The flag records the attempt, not the success. A missing section is thus reported once, and
  // later calls return false quietly because data is still null.
  if (loaded) return data != nullptr;
  loaded = true;
  zel_section* sec = zel_get_section_by_name(st.owner, name);
  if (sec == nullptr) {
    dwarf_error("Dwarf Error: Can't find %s section.", name);
    return false;
  }
  zel_size_type n = zel_section_disk_size(sec);
  if (relocate) {
    data = zel_simple_get_relocated_section_contents(st.owner, sec, nullptr, st.syms);
  } else {
    // The extra byte holds a NUL, so that a string whose terminator is missing at the end of the
    // section still ends inside the buffer.
    data = static_cast<uint8_t*>(zel_malloc(n + 1));
    if (data && !zel_get_section_contents(st.owner, sec, data, 0, n)) {
      std::free(data);
      data = nullptr;
    }
    if (data) data[n] = 0;
  }
  if (data == nullptr) return false;
  size = n;
  return true;
}

// ---------------------------------------------------------------------------------------
// Address ranges.

void arange_add(arange* first, zel_vma low, zel_vma high) {
  // The first range goes into the embedded head, which costs no allocation.
  if (first->high == 0) {
    first->low = low;
    first->high = high;
    return;
  }
  // A range that touches a known one extends it: with [0x10,0x20) in the list, adding [0x20,0x30)
  // leaves [0x10,0x30). The walk stops at the first touching record, so two records that have come
  // to meet stay separate, which does not change what the list contains.
  for (arange* a = first; a; a = a->next) {
    if (a->high == low) {
      a->high = high;
      return;
    }
    if (a->low == high) {
      a->low = low;
      return;
    }
  }
  // Ranges live as long as the stash; a small heap record per extra range, owned by the
  // unit's allocation list below.
  auto* n = new arange{first->next, low, high};
  // The new record goes right behind the head, so the head stays the first range added.
  // lookup_address_in_function_table relies on the head when it takes the size of a winner.
  first->next = n;
}

// Deletes the heap records only, as the head is part of its owner. The head keeps its own range,
// and clearing next makes a second call harmless.
void arange_free(arange* first) {
  arange* a = first->next;
  while (a) {
    arange* n = a->next;
    delete a;
    a = n;
  }
  first->next = nullptr;
}

bool arange_contains(const arange* first, zel_vma addr) {
  for (const arange* a = first; a; a = a->next)
    if (a->low <= addr && addr < a->high) return true;
  return false;
}

void read_rangelist(comp_unit& u, arange* target, uint64_t offset) {
  dwarf2_debug& st = *u.stash;
  if (!load_section(st, ".debug_ranges", true, st.ranges_loaded, st.ranges, st.ranges_size))
    return;
  if (offset >= st.ranges_size) return;
  ixo::ByteReader r = reader_over(st, st.ranges, st.ranges_size);
  r.seek(offset);
  // Each entry is a pair of values of this size, and a pair of zeros ends the list. A list cut
  // short by the end of the section keeps the ranges read so far.
  unsigned size = u.addr_size == 4 ? 4 : 8;
  uint64_t all_ones = size == 4 ? 0xffffffffu : ~uint64_t{0};
  zel_vma base = u.base_address;
  for (;;) {
    uint64_t low, high;
    if (!r.get_uint(size, low) || !r.get_uint(size, high)) return;
    if (low == 0 && high == 0) return;
    // A low value of all ones is not a range: the second value becomes the base for the entries
    // after it. With base 0x1000 the pair 0x10, 0x20 adds [0x1010,0x1020). After a pair
    // 0xffffffff, 0x2000 the same pair adds [0x2010,0x2020).
    if (low == all_ones && high != all_ones) {
      base = static_cast<zel_vma>(high);
      continue;
    }
    arange_add(target, base + static_cast<zel_vma>(low), base + static_cast<zel_vma>(high));
  }
}

// ---------------------------------------------------------------------------------------
// Abbreviations and attributes.

bool read_abbrevs(comp_unit& u, uint64_t offset) {
  dwarf2_debug& st = *u.stash;
  if (!load_section(st, ".debug_abbrev", true, st.abbrev_loaded, st.abbrev, st.abbrev_size))
    return false;
  if (offset >= st.abbrev_size) {
    dwarf_error("Dwarf Error: Abbrev offset (%lu) greater than or equal to .debug_abbrev size (%lu).",
                static_cast<unsigned long>(offset), static_cast<unsigned long>(st.abbrev_size));
    return false;
  }
  abbrev_table& t = u.abbrevs;
  // The buckets must exist before the loop, because find is called for the first number read.
  t.bucket_head.assign(kAbbrevBuckets, -1);
  ixo::ByteReader r = reader_over(st, st.abbrev, st.abbrev_size);
  r.seek(offset);
  for (;;) {
    uint64_t number;
    if (!r.get_uleb(number) || number == 0) break;
    // A number seen before ends the table and the first definition stands. Numbers beyond 32 bits
    // end it too, since the cast would turn them into other numbers.
    if (number > 0xffffffffu || t.find(static_cast<unsigned>(number))) break;
    abbrev_info a;
    a.number = static_cast<unsigned>(number);
    uint64_t tag;
    uint8_t children;
    if (!r.get_uleb(tag) || !r.get_u8(children)) break;
    a.tag = static_cast<unsigned>(tag);
    a.has_children = children != 0;
    bool complete = false;
    // Attribute pairs run up to a name of zero. If the data ends first, the entry is still stored
    // with the pairs it has, and complete then stops the outer loop.
    for (;;) {
      uint64_t name, form;
      if (!r.get_uleb(name) || !r.get_uleb(form)) break;
      if (name == 0) {
        complete = true;
        break;
      }
      a.attrs.push_back({static_cast<unsigned>(name), static_cast<unsigned>(form)});
    }
    int idx = static_cast<int>(t.entries.size());
    unsigned b = a.number % kAbbrevBuckets;
    t.entries.push_back(std::move(a));
    // Links the entry in front of its bucket: the old head becomes its successor, then the head
    // moves to the new index. entries and next_in_bucket must grow together, as one index serves
    // both.
    t.next_in_bucket.push_back(t.bucket_head[b]);
    t.bucket_head[b] = idx;
    if (!complete) break;
  }
  // A table that broke off still counts as read. A DIE that uses an abbreviation from the lost
  // part fails later, in read_die_abbrev.
  return true;
}

// Reads one value in the given form and leaves the reader just behind it, so values must be read
// in the order of the abbreviation, including those the caller ignores. False means that the
// position of the next value is unknown, and the callers give up on the DIE.
bool read_attribute_value(attribute& attr, unsigned form, comp_unit& u, ixo::ByteReader& r) {
  dwarf2_debug& st = *u.stash;
  attr.form = form;
  size_t start = r.offset();
  bool ok = true;
  // Shared by the four block forms, which differ only in how the length in front is stored. The
  // attribute keeps a pointer and a size, not its own copy of the bytes.
  auto block = [&](uint64_t size) {
    const uint8_t* p;
    if (!r.get_bytes(size, p)) return false;
    attr.is_block = true;
    attr.block = p;
    attr.block_size = size;
    return true;
  };
  switch (form) {
    case DW_FORM_addr:
    case DW_FORM_ref_addr: ok = r.get_uint(u.addr_size, attr.val); break;
    case DW_FORM_block1: { uint8_t n; ok = r.get_u8(n) && block(n); break; }
    case DW_FORM_block2: { uint16_t n; ok = r.get_u16(n) && block(n); break; }
    case DW_FORM_block4: { uint32_t n; ok = r.get_u32(n) && block(n); break; }
    case DW_FORM_block: { uint64_t n; ok = r.get_uleb(n) && block(n); break; }
    case DW_FORM_data1:
    case DW_FORM_flag:
    case DW_FORM_ref1: ok = r.get_uint(1, attr.val); break;
    case DW_FORM_data2:
    case DW_FORM_ref2: ok = r.get_uint(2, attr.val); break;
    case DW_FORM_data4:
    case DW_FORM_ref4: ok = r.get_uint(4, attr.val); break;
    case DW_FORM_data8:
    case DW_FORM_ref8: ok = r.get_uint(8, attr.val); break;
    // The signed value is stored in val as well, because the DIE readers look only at val.
    case DW_FORM_sdata: ok = r.get_sleb(attr.sval); attr.val = static_cast<uint64_t>(attr.sval); break;
    case DW_FORM_udata:
    case DW_FORM_ref_udata: ok = r.get_uleb(attr.val); break;
    case DW_FORM_string: {
      const char* s;
      ok = r.get_cstring(s);
      attr.is_string = true;
      // An empty string is stored as null, so callers test a name for null and need not look at
      // its first character.
      attr.str = ok && *s ? s : nullptr;
      break;
    }
    case DW_FORM_strp: {
      uint64_t off;
      // The offset is as wide as the unit's offset size, 4 or 8 bytes, independent of the size of
      // an address.
      ok = r.get_uint(u.offset_size, off);
      if (!ok) break;
      attr.is_string = true;
      // Once the offset has been read, a missing .debug_str or an offset outside it costs only
      // this string. The value still counts as read, so the rest of the DIE can be used.
      if (!load_section(st, ".debug_str", false, st.str_loaded, st.str, st.str_size)) {
        attr.str = nullptr;
        break;
      }
      if (off >= st.str_size) {
        dwarf_error("Dwarf Error: DW_FORM_strp offset (%lu) greater than or equal to .debug_str size (%lu).",
                    static_cast<unsigned long>(off), static_cast<unsigned long>(st.str_size));
        attr.str = nullptr;
        break;
      }
      // The buffer holds a NUL after the section's bytes, so the string ends inside it.
      const char* s = reinterpret_cast<const char*>(st.str + off);
      attr.str = *s ? s : nullptr;
      break;
    }
    case DW_FORM_indirect: {
      uint64_t f;
      ok = r.get_uleb(f);
      // An indirect form naming itself again is damage, not a value.
      if (ok && f != DW_FORM_indirect) return read_attribute_value(attr, static_cast<unsigned>(f), u, r);
      ok = false;
      break;
    }
    default:
      dwarf_error("Dwarf Error: Invalid or unhandled FORM value: %u.", form);
      r.seek(start);
      return false;
  }
  if (!ok) {
    // The value runs past the end of its unit.
    r.seek(start);
    return false;
  }
  return true;
}

// Reads the abbreviation number of the DIE at the reader's position; null with `number`
// 0 for a null entry, null with `bad` set for an unknown number.
const abbrev_info* read_die_abbrev(comp_unit& u, ixo::ByteReader& r, unsigned& number,
                                   bool& bad) {
  bad = false;
  uint64_t n;
  if (!r.get_uleb(n)) {
    bad = true;
    number = 0;
    return nullptr;
  }
  number = static_cast<unsigned>(n);
  if (n == 0) return nullptr;
  // The full 64-bit number is checked before the lookup. Without that, 0x100000001 would be cut
  // down to 1 and find the wrong abbreviation.
  const abbrev_info* a = n <= 0xffffffffu ? u.abbrevs.find(number) : nullptr;
  if (!a) {
    dwarf_error("Dwarf Error: Could not find abbrev number %u.", number);
    bad = true;
  }
  return a;
}

// The reader spans the buffer from its start to the end of this unit. at_end therefore means the
// end of the unit, and a damaged value cannot run on into the next one.
ixo::ByteReader unit_reader(comp_unit& u) {
  // Positions inside the reader are offsets of the info buffer.
  return reader_over(*u.stash, u.stash->info.data(), u.end);
}

// ---------------------------------------------------------------------------------------
// File names.

const char* keep(dwarf2_debug& st, std::string s) {
  // A deque leaves its elements in place when it grows at the end, so the pointer returned stays
  // valid as long as the stash. In a vector a move would break it, above all for short strings
  // kept inside the string object.
  st.strings.push_back(std::move(s));
  return st.strings.back().c_str();
}

// File numbers count from 1. Zero gives "<unknown>" silently, while a number past the list, or a
// missing table, also reports an error. With comp_dir "/work", directory "src" and file "a.c" the
// result is "/work/src/a.c". With directory "/inc" it is "/inc/a.c", and a file name that starts
// with a slash is returned as it is.
std::string concat_filename(const line_table* table, const char* comp_dir, uint64_t file) {
  if (table == nullptr || file == 0 || file > table->files.size()) {
    if (file != 0) dwarf_error("Dwarf Error: mangled line number section (bad file number).");
    return "<unknown>";
  }
  const file_entry& f = table->files[file - 1];
  if (f.name[0] == '/') return f.name;
  const char* subdir = nullptr;
  if (f.dir != 0 && f.dir <= table->dirs.size()) subdir = table->dirs[f.dir - 1];
  const char* dir = nullptr;
  if (!subdir || subdir[0] != '/') dir = comp_dir;
  // With no compilation directory in play, the listed directory moves into its place, so the
  // joining below serves both cases. If that is missing too, the bare file name is the answer.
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
    line_row& top = t.rows[highest];
    if (top.address == address && top.end_sequence == end_sequence) {
      top = row;
      return;
    }
  }
  t.rows.push_back(row);
  if (t.rows.size() == 1 || row_less()(t.rows[highest], row)) highest = t.rows.size() - 1;
}

// Runs the unit's line program and stores the sorted rows in u.lines. The table is handed over
// only at the very end, so after a failure u.lines stays null. Ranges of sequences finished before
// the failure remain in u.ranges.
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
  // This value in the 4-byte length announces that the true length follows in 8 bytes and that the
  // header's offset is 8 bytes wide as well.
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
  // Operand counts of the standard opcodes, indexed by opcode. Opcode 0 introduces the extended
  // ones and has no count, so slot 0 is unused. The vector has at least one element even when
  // opcode_base is 0.
  std::vector<uint8_t> std_lengths(opcode_base ? opcode_base : 1, 0);
  for (unsigned i = 1; i < opcode_base; ++i)
    if (!p.get_u8(std_lengths[i])) return false;

  auto table = std::make_unique<line_table>();
  // Directory names follow one another until an empty string.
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
    // Modification time and length are read only to get past them, as nothing here uses them.
    uint64_t dir, time, size;
    if (!p.get_uleb(dir) || !p.get_uleb(time) || !p.get_uleb(size)) return false;
    table->files.push_back({s, static_cast<unsigned>(dir)});
  }

  size_t highest = 0;
  auto mangled = [&]() {
    dwarf_error("Dwarf Error: mangled line number section.");
    return false;
  };
  while (!p.at_end()) {
    zel_vma address = 0;
    const char* filename = nullptr;
    if (!table->files.empty()) filename = keep(st, concat_filename(table.get(), u.comp_dir, 1));
    unsigned line = 1, column = 0;
    // Lowest and highest row address of the sequence. The start values are reversed so that the
    // first row appended replaces both.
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
      // A special opcode moves address and line together and appends a row. With opcode_base 10,
      // line_base -5, line_range 14 and min_insn 1, opcode 75 gives adj 65: the address grows by
      // 65 / 14 = 4 and the line by -5 + 65 % 14 = 4.
      if (op >= opcode_base) {
        unsigned adj = op - opcode_base;
        if (line_range == 0) return mangled();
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
              append(true);
              // The address of the end row lies just past the code, which suits the excluded high
              // end. Adding the range to the unit lets comp_unit_contains_address find units whose
              // own DIE gave no addresses.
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
              // The file joins the end of the header's list and takes the next number, so a later
              // DW_LNS_set_file can select it.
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
          // A negative step works although line is unsigned, because the addition wraps: 10 with
          // -3 gives 7.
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
        case DW_LNS_negate_stmt:
        case DW_LNS_set_basic_block: break;
        case DW_LNS_const_add_pc:
          if (line_range == 0) return mangled();
          // Advances the address as special opcode 255 would, but leaves the line alone and
          // appends no row. With opcode_base 10, line_range 14 and min_insn 1 this is 245 / 14 =
          // 17.
          address += ((255 - opcode_base) / line_range) * min_insn;
          break;
        case DW_LNS_fixed_advance_pc: {
          uint16_t v;
          if (!p.get_u16(v)) return mangled();
          // The operand is a plain byte count, so unlike DW_LNS_advance_pc it is not multiplied by
          // min_insn.
          address += v;
          break;
        }
        default:
          // A standard opcode unknown here is skipped by reading as many LEB128 operands as the
          // header declares for it, which keeps the program in step.
          for (unsigned i = 0; i < std_lengths[op]; ++i) {
            uint64_t v;
            if (!p.get_uleb(v)) return mangled();
          }
          break;
      }
    }
    // The program ran out in mid-sequence. Its rows are kept, but no range is added for them,
    // since that happens at the end row.
    if (!end_sequence) break;
  }
  // The sort has to be stable. Rows equal in address and end flag can come from different places
  // in the program, and the lookup takes the last of them, which is then the one emitted last.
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
  if (k >= 1 && k < n) {
    const line_row& lower = rows[k - 1];
    const line_row& upper = rows[k];
    zel_vma func_low = 0;
    bool has_func = false;
    if (function) {
      has_func = true;
      // The lowest start over the function's ranges, as the list is not sorted.
      func_low = function->ranges.low;
      for (const arange* a = &function->ranges; a; a = a->next)
        if (a->low < func_low) func_low = a->low;
    }
    // The function starts between the two rows, so the lower row still describes what comes before
    // it. With rows at 0x10 and 0x20, a function starting at 0x18 and the address 0x1a, the upper
    // row answers.
    if (has_func && lower.address < func_low && func_low < upper.address && addr >= func_low) {
      *filename_ptr = upper.filename;
      *linenumber_ptr = upper.line;
    } else {
      *filename_ptr = lower.filename;
      *linenumber_ptr = lower.line;
    }
    // An end row below the address means that the address falls in a gap between sequences. The
    // outputs have been written by then, so the return value tells whether this row counts as a
    // match.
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

// ---------------------------------------------------------------------------------------
// DIEs.

// The name of the DIE at a unit-relative offset, following specifications.
const char* find_abstract_instance_name(comp_unit& u, uint64_t die_ref, int depth) {
  // Starting from depth 0, up to 17 DIEs are read along a chain of references. The limit also ends
  // a chain that leads back to itself.
  if (depth > kMaxNameDepth) return nullptr;
  // The reference counts from the unit's header, so it must be smaller than the unit's whole size.
  // The check comes before the addition below, which therefore stays inside the unit.
  if (die_ref >= u.end - u.begin) return nullptr;
  ixo::ByteReader r = unit_reader(u);
  r.seek(u.begin + die_ref);
  unsigned number;
  bool bad;
  const abbrev_info* a = read_die_abbrev(u, r, number, bad);
  if (!a) return nullptr;
  const char* name = nullptr;
  for (const abbrev_attr& at : a->attrs) {
    attribute attr;
    attr.name = at.name;
    if (!read_attribute_value(attr, at.form, u, r)) return name;
    switch (at.name) {
      case DW_AT_name:
        if (!name && attr.is_string) name = attr.str;
        break;
      // A linkage name replaces a plain name, while DW_AT_name fills in only when there is no name
      // yet. The linkage name thus wins in whichever order the two come.
      case DW_AT_MIPS_linkage_name:
        if (attr.is_string) name = attr.str;
        break;
      case DW_AT_specification:
        name = find_abstract_instance_name(u, attr.val, depth + 1);
        break;
    }
  }
  return name;
}

// Walks the DIEs below the unit's own in one pass, without recursion, and collects functions and
// variables. The unit's lines must be decoded first, because file numbers in the DIEs are turned
// into names through u.lines.
bool scan_unit_for_symbols(comp_unit& u) {
  dwarf2_debug& st = *u.stash;
  ixo::ByteReader r = unit_reader(u);
  r.seek(u.first_child);
  // nested[level] is the function at that depth on the path to the current DIE, or null if the DIE
  // there is something else. Depth 0 is not filled and stays null.
  std::vector<funcinfo*> nested(32, nullptr);
  unsigned level = 1;
  while (level > 0 && !r.at_end()) {
    unsigned number;
    bool bad;
    const abbrev_info* a = read_die_abbrev(u, r, number, bad);
    if (bad) return false;
    // A null entry ends a list of siblings, so the walk returns to the parent's level. The one
    // that closes the unit's own children brings the level to 0 and ends the loop.
    if (!a) {
      --level;
      continue;
    }
    funcinfo* func = nullptr;
    varinfo* var = nullptr;
    if (a->tag == DW_TAG_subprogram || a->tag == DW_TAG_entry_point ||
        a->tag == DW_TAG_inlined_subroutine) {
      u.functions.emplace_back();
      func = &u.functions.back();
      func->tag = a->tag;
      // The nearest enclosing function is the caller. Levels that hold something else, such as a
      // lexical block, are null and are passed over.
      if (a->tag == DW_TAG_inlined_subroutine)
        for (unsigned i = level; i-- > 0;)
          if (nested[i]) {
            func->caller = nested[i];
            break;
          }
      nested[level] = func;
    } else {
      if (a->tag == DW_TAG_variable) {
        u.variables.emplace_back();
        var = &u.variables.back();
        var->tag = a->tag;
        var->stack = true;
      }
      nested[level] = nullptr;
    }
    // The two bounds are gathered over all the attributes and joined after the loop, as they are
    // separate attributes.
    zel_vma low_pc = 0, high_pc = 0;
    for (const abbrev_attr& at : a->attrs) {
      attribute attr;
      attr.name = at.name;
      if (!read_attribute_value(attr, at.form, u, r)) return false;
      if (func) {
        switch (at.name) {
          case DW_AT_call_file: func->call_file = concat_filename(u.lines.get(), u.comp_dir, attr.val); break;
          case DW_AT_call_line: func->call_line = static_cast<unsigned>(attr.val); break;
          case DW_AT_abstract_origin: func->name = find_abstract_instance_name(u, attr.val, 0); break;
          case DW_AT_name:
            if (!func->name && attr.is_string) func->name = attr.str;
            break;
          case DW_AT_MIPS_linkage_name:
            if (attr.is_string) func->name = attr.str;
            break;
          case DW_AT_low_pc: low_pc = static_cast<zel_vma>(attr.val); break;
          case DW_AT_high_pc: high_pc = static_cast<zel_vma>(attr.val); break;
          case DW_AT_ranges: read_rangelist(u, &func->ranges, attr.val); break;
          case DW_AT_decl_file: func->decl_file = concat_filename(u.lines.get(), u.comp_dir, attr.val); break;
          case DW_AT_decl_line: func->decl_line = static_cast<unsigned>(attr.val); break;
        }
      } else if (var) {
        switch (at.name) {
          case DW_AT_name:
            if (attr.is_string) var->name = attr.str;
            break;
          case DW_AT_decl_file: var->file = concat_filename(u.lines.get(), u.comp_dir, attr.val); break;
          case DW_AT_decl_line: var->line = static_cast<unsigned>(attr.val); break;
          case DW_AT_external:
            if (attr.val != 0) var->stack = false;
            break;
          case DW_AT_location:
            // A location that starts with DW_OP_addr is a fixed address, so the variable is not on
            // the stack. The address is taken only when the operand fills the rest of the block
            // exactly: 5 bytes in all for 4-byte addresses.
            if (attr.is_block && attr.block_size > 0 && attr.block[0] == DW_OP_addr) {
              var->stack = false;
              if (attr.block_size == 1 + u.addr_size) {
                ixo::ByteReader b = reader_over(st, attr.block + 1, u.addr_size);
                uint64_t v = 0;
                b.get_uint(u.addr_size, v);
                var->addr = static_cast<zel_vma>(v);
              }
            }
            break;
        }
      }
    }
    // A function without a high address, such as a mere declaration, gets no range here and so
    // cannot match an address.
    if (func && high_pc != 0) arange_add(&func->ranges, low_pc, high_pc);
    if (a->has_children) {
      ++level;
      // Doubling is enough because the level grows by one at a time: reaching level 32 enlarges
      // the vector to 64.
      if (level >= nested.size()) nested.resize(nested.size() * 2, nullptr);
      nested[level] = nullptr;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Units.

bool parse_comp_unit(dwarf2_debug& st, size_t begin, size_t after_length, uint64_t length,
                     unsigned offset_size, comp_unit& u) {
  // The caller has checked that length fits in the buffer, so u.end lies inside it. On failure the
  // caller drops the unit, including any ranges already added.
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
  // The abbreviations have to be in place before the unit's DIE can be read.
  if (!read_abbrevs(u, abbrev_offset)) return false;
  unsigned number;
  bool bad;
  uint64_t n = 0;
  size_t die = r.offset();
  // The first DIE must be a real one. The number is looked at here only to refuse a null entry,
  // and the reader is then set back so that read_die_abbrev can read it again.
  if (!r.get_uleb(n) || n == 0) {
    dwarf_error("Dwarf Error: Bad abbrev number: %u.", static_cast<unsigned>(n));
    return false;
  }
  r.seek(die);
  const abbrev_info* a = read_die_abbrev(u, r, number, bad);
  if (!a) return false;
  zel_vma low_pc = 0, high_pc = 0;
  for (const abbrev_attr& at : a->attrs) {
    attribute attr;
    attr.name = at.name;
    if (!read_attribute_value(attr, at.form, u, r)) return false;
    switch (at.name) {
      case DW_AT_stmt_list:
        u.stmtlist = true;
        u.line_offset = attr.val;
        break;
      case DW_AT_name:
        if (attr.is_string) u.name = attr.str;
        break;
      case DW_AT_low_pc:
        low_pc = static_cast<zel_vma>(attr.val);
        // This is the base that read_rangelist adds to the entries of a range list, for the unit
        // and for its functions.
        u.base_address = low_pc;
        break;
      case DW_AT_high_pc: high_pc = static_cast<zel_vma>(attr.val); break;
      case DW_AT_ranges: read_rangelist(u, &u.ranges, attr.val); break;
      case DW_AT_comp_dir: {
        const char* comp_dir = attr.is_string ? attr.str : nullptr;
        // The test wants a dot directly before the first colon and a slash directly after it:
        // "host.:/src" becomes "/src", while "host:/src" is kept whole.
        if (comp_dir) {
          // "host.name:/path" names a directory on another machine: keep the path.
          const char* cp = std::strchr(comp_dir, ':');
          if (cp && cp != comp_dir && cp[-1] == '.' && cp[1] == '/') comp_dir = cp + 1;
        }
        u.comp_dir = comp_dir;
        break;
      }
    }
  }
  if (high_pc != 0) arange_add(&u.ranges, low_pc, high_pc);
  // All the attributes of the unit's DIE have been read, so the reader stands at the DIE that
  // follows, where scan_unit_for_symbols starts.
  u.first_child = r.offset();
  return true;
}

bool comp_unit_contains_address(const comp_unit& u, zel_vma addr) {
  return !u.error && arange_contains(&u.ranges, addr);
}

bool comp_unit_decode(comp_unit& u) {
  if (u.error) return false;
  if (u.decoded) return true;
  // Set before the work starts, so that lines and DIEs are read once. If either step fails, error
  // takes over and later calls return false at the top.
  u.decoded = true;
  // Lines come before DIEs, because the scan resolves declaration and call files through the line
  // table. A unit without a line program is treated as failed, and its DIEs are not scanned.
  if (!u.stmtlist || !decode_line_info(u)) {
    u.error = true;
    return false;
  }
  if (u.first_child < u.end && !scan_unit_for_symbols(u)) {
    u.error = true;
    return false;
  }
  return true;
}

// Finds the innermost function, taking the smallest range as the innermost. The search runs from
// the newest DIE and a rival must be strictly smaller, so when an inlined copy covers exactly the
// same range as its caller, the copy, which comes later, wins.
funcinfo* lookup_address_in_function_table(comp_unit& u, zel_vma addr) {
  funcinfo* best = nullptr;
  zel_vma best_size = 0;
  for (auto it = u.functions.rbegin(); it != u.functions.rend(); ++it) {
    for (const arange* a = &it->ranges; a; a = a->next) {
      if (a->low <= addr && addr < a->high) {
        zel_vma size = a->high - a->low;
        if (!best || size < best_size) {
          best = &*it;
          best_size = best->ranges.high - best->ranges.low;
          // The comparison is with the winner's first range.
        }
        break;
      }
    }
  }
  return best;
}

bool comp_unit_find_nearest_line(comp_unit& u, zel_vma addr, const char** filename_ptr,
                                 const char** functionname_ptr, unsigned* linenumber_ptr) {
  if (!comp_unit_decode(u)) return false;
  // The function is looked up first because the line lookup uses its start address to choose
  // between two rows.
  funcinfo* f = lookup_address_in_function_table(u, addr);
  if (f) {
    *functionname_ptr = f->name;
    // Remembers where _zel_dwarf2_find_inliner_info is to start. An ordinary function leaves the
    // chain empty.
    if (f->tag == DW_TAG_inlined_subroutine) u.stash->inliner_chain = f;
  }
  bool line_p = lookup_address_in_line_info_table(u, addr, f, filename_ptr, linenumber_ptr);
  // A function without a line still counts as found, so the caller may get true with a null file
  // name.
  return line_p || f != nullptr;
}

bool comp_unit_find_line(comp_unit& u, zel_symbol* sym, zel_vma addr, const char** filename_ptr,
                         unsigned* linenumber_ptr) {
  if (!comp_unit_decode(u)) return false;
  if (sym->flags & SYM_FUNCTION) {
    funcinfo* best = nullptr;
    zel_vma best_size = 0;
    for (auto it = u.functions.rbegin(); it != u.functions.rend(); ++it) {
      // A function already matched is tied to that symbol's section, so a symbol of the same name
      // in another section passes it by.
      if (it->section && it->section != sym->section) continue;
      if (!it->name || std::strcmp(it->name, sym->name) != 0) continue;
      for (const arange* a = &it->ranges; a; a = a->next)
        if (a->low <= addr && addr < a->high && (!best || a->high - a->low < best_size)) {
          best = &*it;
          best_size = a->high - a->low;
        }
    }
    if (!best) return false;
    best->section = sym->section;
    *filename_ptr = best->decl_file.c_str();
    *linenumber_ptr = best->decl_line;
    return true;
  }
  // A variable has to match the address exactly as well as the name. The newest one that does is
  // the answer.
  for (auto it = u.variables.rbegin(); it != u.variables.rend(); ++it) {
    if (it->stack || it->file.empty() || !it->name) continue;
    if (it->section && it->section != sym->section) continue;
    if (it->addr == addr && std::strcmp(it->name, sym->name) == 0) {
      it->section = sym->section;
      *filename_ptr = it->file.c_str();
      *linenumber_ptr = it->line;
      return true;
    }
  }
  return false;
}

// Reads the next unit from the info buffer; null at the end or on damage (then reading
// stops for good).
comp_unit* read_next_unit(dwarf2_debug& st) {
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
        // Steps one word forward, not two: with zeros at offsets 100 and 104 the next header is
        // tried at 104, since the second zero may itself begin an escape.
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
    // Compared with what is left before anything is added to length, so a huge value cannot
    // overflow the end offset.
    if (length > r.left()) break;  // a unit longer than what is left of the buffer
    st.units.emplace_back();
    comp_unit& u = st.units.back();
    if (!parse_comp_unit(st, begin, r.offset(), length, offset_size, u)) {
      // Destroying a unit does not free its range records, so they are released before the unit is
      // removed.
      arange_free(&u.ranges);
      st.units.pop_back();
      break;
    }
    // parse_comp_unit uses a reader of its own, so r still stands just behind the length field.
    // The position moves on only after success.
    st.info_ptr = r.offset() + length;
    return &u;
  }
  st.reading_stopped = true;
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// Entry.

void place_sections(zel* abfd, dwarf2_debug& st) {
  // The addresses are worked out on the first call and reused later, so a section has the same
  // address in every query. Parsed units stay in the stash and would no longer match if it
  // changed.
  if (st.placed) {
    for (const loadable_section& l : st.loadable) l.section->vma = l.address;
    return;
  }
  st.placed = true;
  zel_vma running = 0;
  bool first = true;
  for (zel_section* s = abfd->sections; s; s = s->next) {
    zel_size_type size = zel_section_disk_size(s);
    if (s->vma != 0 || (s->flags & SEC_LOAD) == 0 || size == 0) continue;
    if (!first) {
      zel_vma align = s->alignment_power < 32 ? static_cast<zel_vma>(1) << s->alignment_power : 0;
      // Rounds up to the section's alignment: with a power of 4, that is 16 bytes, 0x35 becomes
      // 0x40.
      if (align > 1) running = (running + align - 1) & ~(align - 1);
      s->vma = running;
    }
    first = false;
    st.loadable.push_back({s, s->vma});
    running += s->vma + size;
  }
}

void unset_sections(dwarf2_debug& st) {
  // Zero is the right value to restore, because place_sections picks only sections whose address
  // was zero.
  for (const loadable_section& l : st.loadable) l.section->vma = 0;
}

bool is_info_section(const zel_section* s) {
  return std::strcmp(s->name, ".debug_info") == 0 ||
         std::strncmp(s->name, ".rez.linkonce.wi.", 17) == 0;
}

// Joins all the info sections, in section order, into one buffer, so that units can be read one
// after another. If the file has none, a separate debug file is looked for and becomes the owner
// from which the other sections are loaded too.
bool load_info(zel* abfd, dwarf2_debug& st, zel_symbol** symbols) {
  zel* debug_file = abfd;
  bool any = false;
  for (zel_section* s = abfd->sections; s; s = s->next) any |= is_info_section(s);
  if (!any) {
    char* name = zel_follow_rez_debuglink(abfd, "/usr/lib/debug");
    if (!name) return false;
    zel* df = zel_openr(name, nullptr);
    std::free(name);
    if (!df) return false;
    bool ok = zel_check_format(df, zel_object);
    if (ok) {
      ok = false;
      for (zel_section* s = df->sections; s; s = s->next) ok |= is_info_section(s);
    }
    if (!ok) {
      zel_close(df);
      return false;
    }
    debug_file = df;
    // From here on the stash owns the open file, and its destructor closes it even if loading
    // fails further down.
    st.debug_file = df;
    // The caller's symbols belong to the original file and do not fit the separate one.
    symbols = nullptr;
  }
  st.owner = debug_file;
  st.syms = symbols;
  st.big_endian = debug_file->target->byteorder == ZEL_ENDIAN_BIG;
  uint64_t total = 0;
  for (zel_section* s = debug_file->sections; s; s = s->next)
    if (is_info_section(s)) total += zel_section_disk_size(s);
  if (total > 0xffffffffu) return false;
  st.info.resize(total);
  size_t filled = 0;
  for (zel_section* s = debug_file->sections; s; s = s->next) {
    if (!is_info_section(s)) continue;
    zel_size_type n = zel_section_disk_size(s);
    if (n == 0) continue;
    if (!zel_simple_get_relocated_section_contents(debug_file, s, st.info.data() + filled,
                                                   symbols))
      continue;
    // Sections that are empty or cannot be read add nothing, so the buffer has no holes. The final
    // resize trims it to what was really filled.
    filled += n;
  }
  if (filled != total) zel_assert(__FILE__, __LINE__);
  st.info.resize(filled);
  return filled > 0;
}

dwarf2_debug* stash_for(zel* abfd, zel_symbol** symbols, void** pinfo, bool& fresh) {
  // The slot is filled even before anything is loaded. A file without usable information thus
  // keeps an empty stash, and later queries fail quickly instead of searching again.
  fresh = *pinfo == nullptr;
  if (fresh) {
    auto* st = new dwarf2_debug();
    *pinfo = st;
    st->owner = abfd;
    st->syms = symbols;
  }
  return static_cast<dwarf2_debug*>(*pinfo);
}

// The shared body of the two lookups; `symbol` null means an address lookup.
bool find_line(zel* abfd, zel_section* section, zel_vma offset, zel_symbol* symbol,
               zel_symbol** symbols, const char** filename_ptr, const char** functionname_ptr,
               unsigned* linenumber_ptr, unsigned addr_size, void** pinfo) {
  if (addr_size == 0) addr_size = 4;
  if (addr_size != 4 && addr_size != 8) zel_assert(__FILE__, __LINE__);
  bool fresh;
  dwarf2_debug* st = stash_for(abfd, symbols, pinfo, fresh);
  bool relocatable = (abfd->flags & (EXEC_P | DYNAMIC)) == 0;
  if (relocatable) place_sections(abfd, *st);
  // Puts the section addresses back to zero on each return below. It must stay after
  // place_sections and in scope until the search is over.
  struct unset_guard {
    dwarf2_debug* st;
    bool on;
    ~unset_guard() {
      if (on) unset_sections(*st);
    }
  } guard{st, relocatable};

  // Two forms of call are accepted: a symbol without section and function name, or a section and
  // function name without symbol. Other mixes abort.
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
  // During a link the address is that of the section's place in the output. Otherwise it is the
  // section's own address, which place_sections may have assigned just above, so this must come
  // after it.
  if (section->output_section)
    addr += section->output_section->vma + section->output_offset;
  else
    addr += section->vma;
  *filename_ptr = nullptr;
  if (!do_line) *functionname_ptr = nullptr;
  *linenumber_ptr = 0;

  if (fresh && !load_info(abfd, *st, symbols)) st->info.clear();
  if (st->info.empty()) return false;
  // Cleared before the search, so that an inliner query cannot continue a chain from an earlier
  // address.
  st->inliner_chain = nullptr;

  if (!do_line) {
    for (auto it = st->units.rbegin(); it != st->units.rend(); ++it)
      if (comp_unit_contains_address(*it, addr) &&
          comp_unit_find_nearest_line(*it, addr, filename_ptr, functionname_ptr, linenumber_ptr))
        return true;
  } else {
    for (auto it = st->units.rbegin(); it != st->units.rend(); ++it) {
      // The units' ranges cover code, so they can rule out a unit for a function symbol only. For
      // a variable each parsed unit is asked.
      if ((symbol->flags & SYM_FUNCTION) && !comp_unit_contains_address(*it, addr)) continue;
      if (comp_unit_find_line(*it, symbol, addr, filename_ptr, linenumber_ptr)) return true;
    }
  }
  // Units are parsed one at a time until one answers, and the rest wait for later queries. A unit
  // without known ranges (high == 0) is tried as well, and decoding its lines may then supply
  // them.
  while (comp_unit* u = read_next_unit(*st)) {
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

}  // namespace

bool _zel_dwarf2_find_nearest_line(zel* abfd, zel_section* section, zel_symbol** symbols,
                                   zel_vma offset, const char** filename_ptr,
                                   const char** functionname_ptr, unsigned int* linenumber_ptr,
                                   unsigned int addr_size, void** pinfo) {
  return find_line(abfd, section, offset, nullptr, symbols, filename_ptr, functionname_ptr,
                   linenumber_ptr, addr_size, pinfo);
}

bool _zel_dwarf2_find_line(zel* abfd, zel_symbol** symbols, zel_symbol* symbol,
                           const char** filename_ptr, unsigned int* linenumber_ptr,
                           unsigned int addr_size, void** pinfo) {
  return find_line(abfd, nullptr, 0, symbol, symbols, filename_ptr, nullptr, linenumber_ptr,
                   addr_size, pinfo);
}

bool _zel_dwarf2_find_inliner_info(zel*, const char** filename_ptr,
                                   const char** functionname_ptr, unsigned int* linenumber_ptr,
                                   void** pinfo) {
  auto* st = static_cast<dwarf2_debug*>(*pinfo);
  if (!st) return false;
  // Each call moves one level outwards from the last address lookup. If c is inlined in b and b in
  // a, the first call gives b with the place where c was called, the second gives a with the place
  // where b was called, and the third returns false.
  funcinfo* f = st->inliner_chain;
  if (!f || !f->caller) return false;
  *filename_ptr = f->call_file.c_str();
  *functionname_ptr = f->caller->name;
  *linenumber_ptr = f->call_line;
  st->inliner_chain = f->caller;
  return true;
}

void _zel_dwarf2_cleanup_debug_info(zel*, void** pinfo) {
  auto* st = static_cast<dwarf2_debug*>(*pinfo);
  if (!st) return;
  // The range records must go before the stash, as its units hold the only pointers to them. File
  // and function names handed out by earlier lookups point into the stash and are invalid
  // afterwards.
  for (comp_unit& u : st->units) {
    arange_free(&u.ranges);
    for (funcinfo& f : u.functions) arange_free(&f.ranges);
  }
  delete st;
  *pinfo = nullptr;
}

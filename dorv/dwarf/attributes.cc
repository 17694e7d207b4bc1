// Primitive readers, abbreviation tables, attribute values by form, skipping unwanted
// entries, and the unit's language.
#include <algorithm>
#include <cstring>

#include "dorv/dwarf/dwarf2read.h"
#include "dorv/errors/errors.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/symtab/complaints.h"
#include "dorv/text/utils.h"
#include "support/byte_reader.h"
#include "zel/zel.h"

namespace {

// Decodes debugging entries from raw section bytes. The readers at the bottom check every read
// against an end pointer and raise an error when the data falls short. dwarf2_read_abbrevs builds
// a unit's abbreviation table from its header, and peek_die_abbrev then turns the code that starts
// an entry into its abbreviation. With that, read_attribute decodes a value, or skip_one_die and
// skip_children step over an entry and everything below it. The table and the unit's bounds are
// shared through cu, so the header has to be filled in before the table is read.
[[noreturn]] void runs_off_end() { dwarf2_error(_("debugging information runs past the end of its section")); }

uint64_t read_n(zel* file, const uint8_t* buf, const uint8_t* end, unsigned n) {
  // The pointer order is tested before the subtraction, since a negative difference cast to size_t
  // would pass as a huge remaining length.
  if (buf == nullptr || buf > end || static_cast<size_t>(end - buf) < n) runs_off_end();
  // Without a file or a target the value is read with big left false.
  bool big = file != nullptr && file->target != nullptr && file->target->byteorder == ZEL_ENDIAN_BIG;
  ixo::ByteReader r(buf, n, big);
  uint64_t v = 0;
  r.get_uint(n, v);
  return v;
}

uint64_t read_leb(const uint8_t* buf, const uint8_t* end, bool sign, unsigned* bytes_read) {
  if (buf == nullptr || buf > end) runs_off_end();
  ixo::ByteReader r(buf, static_cast<size_t>(end - buf));
  uint64_t v = 0;
  if (sign) {
    int64_t s;
    if (!r.get_sleb(s)) runs_off_end();
    v = static_cast<uint64_t>(s);
  } else if (!r.get_uleb(v)) {
    runs_off_end();
  }
  *bytes_read = static_cast<unsigned>(r.offset());
  return v;
}

// dwarf2_abbrevs doubles as the mark that the obstack is live. Clearing it makes a second call
// harmless, and clearing the number array keeps lookups off freed memory.
void abbrev_obstack_free(dwarf2_cu* cu) {
  if (cu->dwarf2_abbrevs != nullptr) {
    obstack_free(&cu->abbrev_obstack, nullptr);
    cu->dwarf2_abbrevs = nullptr;
    cu->abbrevs_by_number = nullptr;
    cu->abbrevs_by_number_count = 0;
  }
}

}  // namespace

unsigned read_1_byte(zel* file, const uint8_t* buf, const uint8_t* end) {
  return static_cast<unsigned>(read_n(file, buf, end, 1));
}
int read_1_signed_byte(zel* file, const uint8_t* buf, const uint8_t* end) {
  // The narrowing cast restores the sign: the byte 0xff comes back as -1.
  return static_cast<int8_t>(read_n(file, buf, end, 1));
}
unsigned read_2_bytes(zel* file, const uint8_t* buf, const uint8_t* end) {
  return static_cast<unsigned>(read_n(file, buf, end, 2));
}
int read_2_signed_bytes(zel* file, const uint8_t* buf, const uint8_t* end) {
  // The cast to 16 bits does the same here, so 0xfffe comes back as -2.
  return static_cast<int16_t>(read_n(file, buf, end, 2));
}
uint32_t read_4_bytes(zel* file, const uint8_t* buf, const uint8_t* end) {
  return static_cast<uint32_t>(read_n(file, buf, end, 4));
}
int32_t read_4_signed_bytes(zel* file, const uint8_t* buf, const uint8_t* end) {
  return static_cast<int32_t>(read_n(file, buf, end, 4));
}
uint64_t read_8_bytes(zel* file, const uint8_t* buf, const uint8_t* end) { return read_n(file, buf, end, 8); }

// Reads an address of the size the unit's header gives and widens it to 64 bits, extending the
// sign when the header says that addresses are signed.
CORE_ADDR read_address(zel* file, const uint8_t* buf, const uint8_t* end, const comp_unit_head* header,
                       unsigned* bytes_read) {
  unsigned size = header->addr_size;
  // Other sizes are refused before anything is read, so the shifts below work with 16, 32 or 64
  // bits.
  if (size != 2 && size != 4 && size != 8)
    internal_error(__FILE__, __LINE__,
                   header->signed_addr_p ? _("read_address: bad switch, signed [in module %s]")
                                         : _("read_address: bad switch, unsigned [in module %s]"),
                   dwarf2_module_name());
  uint64_t v = read_n(file, buf, end, size);
  // A signed 4-byte 0x80000000 becomes 0xffffffff80000000. Eight-byte values need no extension,
  // and for them the shift by 64 would be undefined.
  if (header->signed_addr_p && size < 8 && (v & (uint64_t{1} << (size * 8 - 1))))
    v |= ~uint64_t{0} << (size * 8);
  *bytes_read = size;
  return static_cast<CORE_ADDR>(v);
}

// Reads the length that opens a unit and works out from its form how wide the offsets in the unit
// are. The header may be null when just the length is wanted.
uint32_t read_initial_length(zel* file, const uint8_t* buf, const uint8_t* end, comp_unit_head* header,
                             unsigned* bytes_read) {
  uint64_t length = read_4_bytes(file, buf, end);
  // The value 0xffffffff is an escape: the real length is in the next 8 bytes, so the field takes
  // 4 + 8 = 12 bytes.
  if (length == 0xffffffff) {
    length = read_8_bytes(file, buf + 4, end);
    *bytes_read = 12;
  } else if (length == 0) {
    // The IRIX form: an 8-byte length with no escape.
    length = read_8_bytes(file, buf, end);
    *bytes_read = 8;
  } else {
    *bytes_read = 4;
  }
  if (header != nullptr) {
    // Zero means that no length has been recorded in this header yet. A different size on a later
    // read draws a complaint, and the newer size then replaces the old one.
    unsigned s = header->initial_length_size;
    dorv_assert(s == 0 || s == 4 || s == 8 || s == 12);
    if (s != 0 && s != *bytes_read) complaint(symfile_complaints, _("intermixed 32-bit and 64-bit DWARF sections"));
    header->initial_length_size = *bytes_read;
    // Both long forms, 8 and 12 bytes, go with 8-byte offsets. read_offset depends on this field
    // and stops with an internal error while it is neither 4 nor 8.
    header->offset_size = *bytes_read == 4 ? 4 : 8;
  }
  // Lengths keep their low 32 bits; a 64-bit one that does not fit is as long as the section allows.
  if (length > 0xffffffffu) length = 0xffffffffu;
  return static_cast<uint32_t>(length);
}

uint32_t read_offset(zel* file, const uint8_t* buf, const uint8_t* end, const comp_unit_head* header,
                     unsigned* bytes_read) {
  switch (header->offset_size) {
    case 4:
      *bytes_read = 4;
      return read_4_bytes(file, buf, end);
    case 8:
      *bytes_read = 8;
      return static_cast<uint32_t>(read_8_bytes(file, buf, end));
    default:
      internal_error(__FILE__, __LINE__, _("read_offset: bad switch [in module %s]"), dwarf2_module_name());
  }
}

// Returns a pointer into the section itself, not a copy, so the string lives as long as the
// buffer. An empty string comes back as null but still counts its terminator: "ab" takes 3 bytes
// and an empty string 1.
const char* read_string(zel*, const uint8_t* buf, const uint8_t* end, unsigned* bytes_read) {
  if (buf == nullptr || buf >= end) runs_off_end();
  // The search for the terminator stops at the end of the section, so the pointer handed out is
  // known to be terminated.
  const void* nul = memchr(buf, 0, static_cast<size_t>(end - buf));
  if (nul == nullptr) runs_off_end();
  *bytes_read = static_cast<unsigned>(static_cast<const uint8_t*>(nul) - buf) + 1;
  return *buf == '\0' ? nullptr : reinterpret_cast<const char*>(buf);
}

namespace {
const char* read_indirect_string(zel* file, const uint8_t* buf, const uint8_t* end, const comp_unit_head* header,
                                 unsigned* bytes_read) {
  // bytes_read covers the offset stored in the entry, not the string, which lies in another
  // section.
  uint32_t str_offset = read_offset(file, buf, end, header, bytes_read);
  if (dwarf2_per_objfile->str_buffer == nullptr)
    error(_("DW_FORM_strp used without .debug_str section [in module %s]"), dwarf2_module_name());
  // This also keeps the subtraction in the terminator search below from wrapping.
  if (str_offset >= dwarf2_per_objfile->str_size)
    error(_("DW_FORM_strp pointing outside of .debug_str section [in module %s]"), dwarf2_module_name());
  const char* s = reinterpret_cast<const char*>(dwarf2_per_objfile->str_buffer + str_offset);
  // A string that runs off the section's end is cut there rather than read past it.
  if (memchr(s, 0, dwarf2_per_objfile->str_size - str_offset) == nullptr)
    error(_("DW_FORM_strp pointing outside of .debug_str section [in module %s]"), dwarf2_module_name());
  // As in read_string, an empty string becomes null, so callers meet one convention for both
  // string forms.
  return *s == '\0' ? nullptr : s;
}
}  // namespace

uint32_t read_unsigned_leb128(zel*, const uint8_t* buf, const uint8_t* end, unsigned* bytes_read) {
  // Keeps the low 32 bits of the decoded value, while bytes_read still covers the full encoding.
  return static_cast<uint32_t>(read_leb(buf, end, false, bytes_read));
}
int32_t read_signed_leb128(zel*, const uint8_t* buf, const uint8_t* end, unsigned* bytes_read) {
  return static_cast<int32_t>(read_leb(buf, end, true, bytes_read));
}
const uint8_t* skip_leb128(zel*, const uint8_t* buf, const uint8_t* end) {
  unsigned n;
  // Serves signed values too: the top bit of a byte says whether another follows, whatever the
  // sign, and the value itself is dropped.
  read_leb(buf, end, false, &n);
  return buf + n;
}

namespace {

// The size of a form whose size the unit's header fixes, or -1.
int fixed_form_size(unsigned form, const comp_unit_head& header) {
  // Variable-length forms, and DW_FORM_indirect whose real form is in the entry's data, end in the
  // default. A new fixed-size form has to be added here and in the switches of read_value and
  // skip_one_die alike.
  switch (form) {
    case DW_FORM_addr:
    case DW_FORM_ref_addr:
      return header.addr_size;
    case DW_FORM_data1:
    case DW_FORM_ref1:
    case DW_FORM_flag:
      return 1;
    case DW_FORM_data2:
    case DW_FORM_ref2:
      return 2;
    case DW_FORM_data4:
    case DW_FORM_ref4:
      return 4;
    case DW_FORM_data8:
    case DW_FORM_ref8:
      return 8;
    case DW_FORM_strp:
      return static_cast<int>(header.offset_size);
    default:
      return -1;
  }
}

// What skip_one_die passes over in an entry of these attributes, when it is fixed.
int fixed_attrs_size(const std::vector<attr_spec>& attrs, const comp_unit_head& header) {
  int total = 0;
  for (const attr_spec& a : attrs) {
    int size = fixed_form_size(a.form, header);
    // A sibling makes skip_one_die jump instead of adding up sizes, so its presence rules out the
    // shortcut. With 4-byte offsets, data4, strp and ref2 give 4 + 4 + 2 = 10; adding a
    // DW_FORM_string gives -1. An empty list gives 0, which is a valid fixed size.
    if (a.name == DW_AT_sibling || size < 0) return -1;
    total += size;
  }
  return total;
}

}  // namespace

// Reads the unit's abbreviations into a hash table on their own obstack, then adds an array by
// number when the numbers are dense enough. The address and offset sizes in cu->header must be set
// already, because the fixed entry sizes are computed from them. The obstack is set up afresh each
// time, so an earlier table of the unit has to be freed first.
void dwarf2_read_abbrevs(zel* file, dwarf2_cu* cu) {
  // Must be null while the table grows: the lookup at the end of the loop prefers the array, and a
  // stale one would hide the entries just added.
  cu->abbrevs_by_number = nullptr;
  cu->abbrevs_by_number_count = 0;
  obstack_init(&cu->abbrev_obstack);
  cu->dwarf2_abbrevs = static_cast<abbrev_entry**>(
      obstack_alloc(&cu->abbrev_obstack, ABBREV_HASH_SIZE * sizeof(abbrev_entry*)));
  memset(cu->dwarf2_abbrevs, 0, ABBREV_HASH_SIZE * sizeof(abbrev_entry*));

  const uint8_t* start = dwarf2_per_objfile->abbrev_buffer;
  const uint8_t* end = start + dwarf2_per_objfile->abbrev_size;
  // An offset beyond the section is caught by the first read, which compares the pointer with end.
  const uint8_t* abbrev_ptr = start + cu->header.abbrev_offset;
  unsigned bytes_read;
  unsigned abbrev_number = read_unsigned_leb128(file, abbrev_ptr, end, &bytes_read);
  abbrev_ptr += bytes_read;
  std::vector<attr_spec> cur_attrs;
  cur_attrs.reserve(4);
  // The code 0 ends the table.
  while (abbrev_number) {
    auto* cur = static_cast<abbrev_entry*>(obstack_alloc(&cu->abbrev_obstack, sizeof(abbrev_entry)));
    memset(cur, 0, sizeof *cur);
    cur->number = abbrev_number;
    cur->tag = read_unsigned_leb128(file, abbrev_ptr, end, &bytes_read);
    abbrev_ptr += bytes_read;
    cur->has_children = read_1_byte(file, abbrev_ptr, end) != 0;
    abbrev_ptr += 1;
    // Set as soon as an abbreviation has the namespace tag, before any entry of the unit is looked
    // at.
    if (cur->tag == DW_TAG_namespace) cu->has_namespace_info = 1;
    cur_attrs.clear();
    for (;;) {
      unsigned name = read_unsigned_leb128(file, abbrev_ptr, end, &bytes_read);
      abbrev_ptr += bytes_read;
      unsigned form = read_unsigned_leb128(file, abbrev_ptr, end, &bytes_read);
      abbrev_ptr += bytes_read;
      // Only a pair of zeros ends the list; a pair with one zero is stored like any other.
      if (name == 0 && form == 0) break;
      // The count is 16 bits wide; a longer list is a corrupt table.
      if (cur_attrs.size() == 0xffff) dwarf2_error(_("abbreviation %u has too many attributes"), abbrev_number);
      cur_attrs.push_back({name, form});
    }
    cur->num_attrs = static_cast<unsigned short>(cur_attrs.size());
    cur->fixed_size = fixed_attrs_size(cur_attrs, cu->header);
    // Room for at least one element is requested even for an empty list, so the allocation is
    // never of size zero.
    cur->attrs = static_cast<attr_spec*>(
        obstack_alloc(&cu->abbrev_obstack, (cur_attrs.empty() ? 1 : cur_attrs.size()) * sizeof(attr_spec)));
    if (!cur_attrs.empty()) memcpy(cur->attrs, cur_attrs.data(), cur_attrs.size() * sizeof(attr_spec));
    unsigned hash = abbrev_number % ABBREV_HASH_SIZE;
    // The new entry goes to the head of its chain. Since a known number ends the loop below, no
    // number is in the table twice.
    cur->next = cu->dwarf2_abbrevs[hash];
    cu->dwarf2_abbrevs[hash] = cur;

    // A table that runs into the next one without its 0 code stops at the first code
    // already known.
    if (abbrev_ptr >= end) break;
    abbrev_number = read_unsigned_leb128(file, abbrev_ptr, end, &bytes_read);
    abbrev_ptr += bytes_read;
    // This also looks up the closing 0, which is never stored; the lookup gives null and the loop
    // condition then ends the table.
    if (dwarf2_lookup_abbrev(abbrev_number, cu) != nullptr) break;
  }

  // Numbers are most often 1 to the count: an array by number finds them at once.
  unsigned count = 0, highest = 0;
  for (unsigned i = 0; i < ABBREV_HASH_SIZE; i++)
    for (abbrev_entry* a = cu->dwarf2_abbrevs[i]; a != nullptr; a = a->next) {
      count++;
      highest = std::max(highest, a->number);
    }
  // The limit keeps a few large numbers from demanding a huge array. Ten abbreviations allow a
  // highest number of 84, while the numbers 1, 2 and 200 exceed their limit of 70 and stay with
  // the hash table.
  if (count != 0 && highest <= 2 * count + 64) {
    auto** by_number = static_cast<abbrev_entry**>(
        obstack_alloc(&cu->abbrev_obstack, (highest + 1) * sizeof(abbrev_entry*)));
    // Gaps in the numbering, and slot 0, have to read as null, which is how the lookup reports an
    // unknown number.
    std::fill(by_number, by_number + highest + 1, nullptr);
    for (unsigned i = 0; i < ABBREV_HASH_SIZE; i++)
      for (abbrev_entry* a = cu->dwarf2_abbrevs[i]; a != nullptr; a = a->next) by_number[a->number] = a;
    cu->abbrevs_by_number = by_number;
    // One more than the highest number, so that the highest itself passes the bounds check in the
    // lookup.
    cu->abbrevs_by_number_count = highest + 1;
  }
}

void dwarf2_free_abbrev_table(void* ptr_to_cu) { abbrev_obstack_free(static_cast<dwarf2_cu*>(ptr_to_cu)); }

// Once the array exists its answer is final, since it holds every entry of the hash table. Null
// means that the number is unknown.
abbrev_entry* dwarf2_lookup_abbrev(unsigned number, dwarf2_cu* cu) {
  if (cu->abbrevs_by_number != nullptr)
    return number < cu->abbrevs_by_number_count ? cu->abbrevs_by_number[number] : nullptr;
  for (abbrev_entry* abbrev = cu->dwarf2_abbrevs[number % ABBREV_HASH_SIZE]; abbrev != nullptr;
       abbrev = abbrev->next)
    if (abbrev->number == number) return abbrev;
  return nullptr;
}

// Reads the code that starts an entry without moving the caller's pointer; the entry's values
// begin bytes_read further on. Null stands for code 0, which ends a list of children, while a code
// missing from the table is an error.
abbrev_entry* peek_die_abbrev(const uint8_t* info_ptr, unsigned* bytes_read, dwarf2_cu* cu) {
  zel* file = cu->objfile->ozel;
  unsigned abbrev_number;
  // Most codes take one byte.
  if (info_ptr != nullptr && info_ptr < cu->end && *info_ptr < 0x80) {
    // Below 0x80 the continuation bit is clear, so the byte is the whole number. A null pointer or
    // one at the end takes the other branch, whose reader does the reporting.
    abbrev_number = *info_ptr;
    *bytes_read = 1;
  } else {
    abbrev_number = read_unsigned_leb128(file, info_ptr, cu->end, bytes_read);
  }
  if (abbrev_number == 0) return nullptr;
  abbrev_entry* abbrev = dwarf2_lookup_abbrev(abbrev_number, cu);
  if (abbrev == nullptr)
    error(_("Dwarf Error: Could not find abbrev number %d [in module %s]"), abbrev_number, dwarf2_module_name());
  return abbrev;
}

namespace {
// How deep DW_FORM_indirect may nest: a form code naming itself ends there.
constexpr int kMaxIndirect = 8;

// Stores one value in attr and returns the position after it. Each form fills a particular member
// of the union, so readers of attr have to go by attr->form.
const uint8_t* read_value(dwarf2_attribute* attr, unsigned form, zel* file, const uint8_t* info_ptr, dwarf2_cu* cu,
                          int depth) {
  const comp_unit_head* h = &cu->header;
  const uint8_t* end = cu->end;
  unsigned bytes_read;
  // For an indirect form the nested call overwrites this, so attr ends up with the real form and
  // never shows the indirection.
  attr->form = form;
  attr->high = 0;
  // Records a block of size bytes at data and returns its end. The descriptor lives on the unit's
  // obstack, but the data stays in the section buffer, so both must outlive the attribute.
  auto new_block = [&](unsigned size, const uint8_t* data) {
    if (data > end || size > static_cast<size_t>(end - data)) runs_off_end();
    auto* blk = static_cast<dwarf2_block*>(obstack_alloc(&cu->comp_unit_obstack, sizeof(dwarf2_block)));
    blk->size = size;
    blk->data = data;
    attr->u.blk = blk;
    return data + size;
  };
  switch (form) {
    case DW_FORM_addr:
    case DW_FORM_ref_addr:
      attr->u.addr = read_address(file, info_ptr, end, h, &bytes_read);
      return info_ptr + bytes_read;
    case DW_FORM_block2:
      return new_block(read_2_bytes(file, info_ptr, end), info_ptr + 2);
    case DW_FORM_block4:
      return new_block(read_4_bytes(file, info_ptr, end), info_ptr + 4);
    case DW_FORM_block: {
      // The size is itself of variable length, so it has to be read first to know where the data
      // begins.
      unsigned size = read_unsigned_leb128(file, info_ptr, end, &bytes_read);
      return new_block(size, info_ptr + bytes_read);
    }
    case DW_FORM_block1:
      return new_block(read_1_byte(file, info_ptr, end), info_ptr + 1);
    case DW_FORM_data1:
    case DW_FORM_flag:
      attr->u.unsnd = read_1_byte(file, info_ptr, end);
      return info_ptr + 1;
    case DW_FORM_data2:
      attr->u.unsnd = read_2_bytes(file, info_ptr, end);
      return info_ptr + 2;
    case DW_FORM_data4:
      attr->u.unsnd = read_4_bytes(file, info_ptr, end);
      return info_ptr + 4;
    case DW_FORM_data8: {
      uint64_t value = read_8_bytes(file, info_ptr, end);
      // Split over two fields: 0x100000002 leaves 2 in unsnd and 1 in high. Code that needs all 64
      // bits has to join them.
      attr->u.unsnd = static_cast<uint32_t>(value);
      attr->high = static_cast<uint32_t>(value >> 32);
      return info_ptr + 8;
    }
    case DW_FORM_sdata:
      attr->u.snd = read_signed_leb128(file, info_ptr, end, &bytes_read);
      return info_ptr + bytes_read;
    case DW_FORM_udata:
      attr->u.unsnd = read_unsigned_leb128(file, info_ptr, end, &bytes_read);
      return info_ptr + bytes_read;
    case DW_FORM_string:
      attr->u.str = read_string(file, info_ptr, end, &bytes_read);
      return info_ptr + bytes_read;
    case DW_FORM_strp:
      attr->u.str = read_indirect_string(file, info_ptr, end, h, &bytes_read);
      return info_ptr + bytes_read;
    case DW_FORM_ref1:
      // These references count from the start of the unit. Adding cu->offset makes them offsets
      // into the whole section, the form skip_one_die relies on for siblings; DW_FORM_ref_addr is
      // stored as read.
      attr->u.unsnd = cu->offset + read_1_byte(file, info_ptr, end);
      return info_ptr + 1;
    case DW_FORM_ref2:
      attr->u.unsnd = cu->offset + read_2_bytes(file, info_ptr, end);
      return info_ptr + 2;
    case DW_FORM_ref4:
      attr->u.unsnd = cu->offset + read_4_bytes(file, info_ptr, end);
      return info_ptr + 4;
    case DW_FORM_ref8:
      attr->u.unsnd = cu->offset + static_cast<uint32_t>(read_8_bytes(file, info_ptr, end));
      return info_ptr + 8;
    case DW_FORM_ref_udata:
      attr->u.unsnd = cu->offset + read_unsigned_leb128(file, info_ptr, end, &bytes_read);
      return info_ptr + bytes_read;
    case DW_FORM_indirect: {
      unsigned real = read_unsigned_leb128(file, info_ptr, end, &bytes_read);
      // Eight indirections in a row are followed and a ninth is refused, the same limit as in
      // skip_one_die.
      if (depth >= kMaxIndirect)
        error(_("Dwarf Error: Cannot handle %s in DWARF reader [in module %s]"), dwarf_form_name(form),
              dwarf2_module_name());
      return read_value(attr, real, file, info_ptr + bytes_read, cu, depth + 1);
    }
    default:
      error(_("Dwarf Error: Cannot handle %s in DWARF reader [in module %s]"), dwarf_form_name(form),
            dwarf2_module_name());
  }
}
}  // namespace

const uint8_t* read_attribute_value(dwarf2_attribute* attr, unsigned form, zel* file, const uint8_t* info_ptr,
                                    dwarf2_cu* cu) {
  return read_value(attr, form, file, info_ptr, cu, 0);
}

const uint8_t* read_attribute(dwarf2_attribute* attr, const attr_spec* abbrev, zel* file, const uint8_t* info_ptr,
                              dwarf2_cu* cu) {
  attr->name = abbrev->name;
  return read_attribute_value(attr, abbrev->form, file, info_ptr, cu);
}

// Returns the position after an entry and all its children. info_ptr must point past the
// abbreviation code, at the first attribute value.
const uint8_t* skip_one_die(const uint8_t* info_ptr, abbrev_entry* abbrev, dwarf2_cu* cu) {
  zel* file = cu->objfile->ozel;
  const uint8_t* end = cu->end;
  unsigned bytes_read;
  // Every fixed step goes through this check, so info_ptr cannot be moved beyond the unit. The
  // count is 64 bits wide so that a block size plus its own prefix does not wrap.
  auto skip = [&](uint64_t n) {
    if (info_ptr > end || n > static_cast<uint64_t>(end - info_ptr)) runs_off_end();
    info_ptr += n;
  };
  // A size of 0 belongs here as well: an entry without attributes has nothing to step over but may
  // have children.
  if (abbrev->fixed_size >= 0) {
    if (abbrev->fixed_size > 0) skip(static_cast<unsigned>(abbrev->fixed_size));
    return abbrev->has_children ? skip_children(info_ptr, cu) : info_ptr;
  }
  for (unsigned i = 0; i < abbrev->num_attrs; i++) {
    if (abbrev->attrs[i].name == DW_AT_sibling) {
      dwarf2_attribute attr;
      // The returned position is dropped on purpose, which leaves info_ptr at the start of this
      // value for the cases below.
      read_attribute(&attr, &abbrev->attrs[i], file, info_ptr, cu);
      if (attr.form == DW_FORM_ref_addr) {
        // After the complaint the value is skipped like any other attribute by the switch below,
        // and the walk goes on entry by entry.
        complaint(symfile_complaints, _("ignoring absolute DW_AT_sibling"));
      } else {
        uint32_t off = DW_UNSND(&attr);
        // A sibling must lie after the entry and inside the unit, or the walk could loop.
        size_t here = static_cast<size_t>(info_ptr - dwarf2_per_objfile->info_buffer);
        size_t unit_end = static_cast<size_t>(end - dwarf2_per_objfile->info_buffer);
        if (off <= here || off > unit_end)
          dwarf2_error(_("DW_AT_sibling 0x%lx lies outside its unit"), static_cast<unsigned long>(off));
        // The sibling comes after the children, so neither the remaining attributes nor
        // skip_children is needed.
        return dwarf2_per_objfile->info_buffer + off;
      }
    }
    unsigned form = abbrev->attrs[i].form;
    // Runs once for an ordinary form. Only DW_FORM_indirect comes round again, with the form just
    // read from the data.
    for (int depth = 0;; depth++) {
      switch (form) {
        case DW_FORM_addr:
        case DW_FORM_ref_addr:
          skip(cu->header.addr_size);
          break;
        case DW_FORM_data1:
        case DW_FORM_ref1:
        case DW_FORM_flag:
          skip(1);
          break;
        case DW_FORM_data2:
        case DW_FORM_ref2:
          skip(2);
          break;
        case DW_FORM_data4:
        case DW_FORM_ref4:
          skip(4);
          break;
        case DW_FORM_data8:
        case DW_FORM_ref8:
          skip(8);
          break;
        case DW_FORM_string:
          // Called for its length alone; the string it returns is not used.
          read_string(file, info_ptr, end, &bytes_read);
          info_ptr += bytes_read;
          break;
        case DW_FORM_strp:
          skip(cu->header.offset_size);
          break;
        case DW_FORM_block:
          skip(read_unsigned_leb128(file, info_ptr, end, &bytes_read) + uint64_t{bytes_read});
          break;
        case DW_FORM_block1:
          skip(read_1_byte(file, info_ptr, end) + uint64_t{1});
          break;
        case DW_FORM_block2:
          skip(read_2_bytes(file, info_ptr, end) + uint64_t{2});
          break;
        case DW_FORM_block4:
          // The sum is done in 64 bits: a size of 0xffffffff gives 0x100000003, which skip
          // rejects, where 32 bits would wrap to 3.
          skip(read_4_bytes(file, info_ptr, end) + uint64_t{4});
          break;
        case DW_FORM_sdata:
        case DW_FORM_udata:
        case DW_FORM_ref_udata:
          info_ptr = skip_leb128(file, info_ptr, end);
          break;
        case DW_FORM_indirect:
          form = read_unsigned_leb128(file, info_ptr, end, &bytes_read);
          info_ptr += bytes_read;
          // The continue belongs to the for loop and raises depth; past the limit the form is
          // reported as one that cannot be handled.
          if (depth < kMaxIndirect) continue;
          [[fallthrough]];
        default:
          error(_("Dwarf Error: Cannot handle %s in DWARF reader [in module %s]"), dwarf_form_name(form),
                dwarf2_module_name());
      }
      // Reached by each case that leaves the switch with break, which means the value has been
      // skipped.
      break;
    }
  }
  return abbrev->has_children ? skip_children(info_ptr, cu) : info_ptr;
}

// Skips a list of children up to and including the 0 code that ends it. It and skip_one_die call
// each other, one level for each level of nesting in the entries.
const uint8_t* skip_children(const uint8_t* info_ptr, dwarf2_cu* cu) {
  for (;;) {
    unsigned bytes_read;
    abbrev_entry* abbrev = peek_die_abbrev(info_ptr, &bytes_read, cu);
    // bytes_read is set for the 0 code as well, so the result points at whatever follows the list.
    if (abbrev == nullptr) return info_ptr + bytes_read;
    info_ptr = skip_one_die(info_ptr + bytes_read, abbrev, cu);
  }
}

// Editions of one language share a value, so later code cannot tell C89 from C11 by cu->language.
void set_cu_language(unsigned lang, dwarf2_cu* cu) {
  switch (lang) {
    case DW_LANG_C89:
    case DW_LANG_C:
    case DW_LANG_C99:
    case DW_LANG_C11:
      cu->language = language_c;
      break;
    case DW_LANG_C_plus_plus:
    case DW_LANG_C_plus_plus_03:
    case DW_LANG_C_plus_plus_11:
    case DW_LANG_C_plus_plus_14:
      cu->language = language_cplus;
      break;
    case DW_LANG_Fortran77:
    case DW_LANG_Fortran90:
    case DW_LANG_Fortran95:
      cu->language = language_fortran;
      break;
    case DW_LANG_Mips_Assembler:
      cu->language = language_asm;
      break;
    case DW_LANG_Java:
      cu->language = language_java;
      break;
    case DW_LANG_Ada83:
    case DW_LANG_Ada95:
      cu->language = language_ada;
      break;
    case DW_LANG_Modula2:
      cu->language = language_m2;
      break;
    case DW_LANG_Pascal83:
      cu->language = language_pascal;
      break;
    case DW_LANG_ObjC:
      cu->language = language_objc;
      break;
    default:
      // Codes not listed above still get a definite language instead of leaving the field as it
      // was.
      cu->language = language_minimal;
      break;
  }
}

// Accepts null, so the result of a failed attribute search can be passed directly; the two tests
// below dereference their argument at once.
bool attr_form_is_block(const dwarf2_attribute* attr) {
  return attr != nullptr && (attr->form == DW_FORM_block1 || attr->form == DW_FORM_block2 ||
                             attr->form == DW_FORM_block4 || attr->form == DW_FORM_block);
}
bool attr_form_is_section_offset(const dwarf2_attribute* attr) {
  // The data4 and data8 forms serve both as section offsets and as plain constants, so the form
  // alone does not settle which is meant.
  return attr->form == DW_FORM_data4 || attr->form == DW_FORM_data8;
}
// Overlaps with the section offset test on data4 and data8. Where an attribute may be either, the
// order in which a caller makes the two tests decides the meaning.
bool attr_form_is_constant(const dwarf2_attribute* attr) {
  switch (attr->form) {
    case DW_FORM_sdata:
    case DW_FORM_udata:
    case DW_FORM_data1:
    case DW_FORM_data2:
    case DW_FORM_data4:
    case DW_FORM_data8:
      return true;
    default:
      return false;
  }
}

void dwarf2_complex_location_expr_complaint() { complaint(symfile_complaints, _("location expression too complex")); }

// arg1 fills the first quoted place, the attribute or its class, and arg2 the place where it was
// found. A complaint returns to the caller, unlike the errors raised elsewhere here.
void dwarf2_invalid_attrib_class_complaint(const char* arg1, const char* arg2) {
  complaint(symfile_complaints, _("invalid attribute class or form for '%s' in '%s'"), arg1, arg2);
}

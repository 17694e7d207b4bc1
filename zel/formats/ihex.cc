// Intel hex ("ihex"): every run of contiguous data records becomes one loadable section;
// writing emits the loadable sections' contents, sorted by address, with segment or
// linear extended-address records where needed, then the start address and the end.
#include <cstdio>
#include <cstring>
#include <vector>

#include "support/hex_value.h"
#include "zel/libzel/archive.h"
#include "zel/libzel/libzel.h"
#include "zel/formats/text_format.h"

using ixo::text_format::add_block;
using ixo::text_format::cached_section_contents;
using ixo::text_format::DataBlock;
using ixo::text_format::get_byte;
using ixo::text_format::hex_byte;
using ixo::text_format::hex_word;
using ixo::text_format::is_hex;
using ixo::text_format::read_signature;
using ixo::text_format::report_bad_byte;
using ixo::text_format::put_hex_byte;

namespace {

// Reads and writes Intel hex text. On reading, ihex_object_p checks the first nine characters,
// then ihex_scan walks the records, verifies their checksums and builds sections that note where
// their first record starts; ihex_read_section decodes the bytes later from that position. On
// writing, ihex_set_section_contents collects blocks in the ihex_data kept in private_data, and
// ihex_write_object_contents turns the list into records at the end. The scan and the section
// reader must agree on what may lie inside a section: data records and line ends.
struct ihex_data {
  DataBlock* blocks_head;
  DataBlock* blocks_tail;
};
// The struct lives in raw zel_zalloc memory and nothing here runs a destructor for it, so a member
// that needs one must not be added.
static_assert(std::is_trivially_destructible_v<ihex_data>);

// The largest number of data bytes put in one record; the buffer in ihex_write_record is sized
// from it.
constexpr unsigned int kChunk = 16;

// Usable once ihex_mkobject has set private_data.
ihex_data* tdata(zel* file) { return static_cast<ihex_data*>(file->private_data); }

bool ihex_mkobject(zel* file) {
  auto* t = static_cast<ihex_data*>(zel_zalloc(file, sizeof(ihex_data)));
  if (t == nullptr) return false;
  file->private_data = t;
  return true;
}

void ihex_bad_byte(zel* file, unsigned int lineno, int c, bool error) {
  report_bad_byte(file, lineno, c, error, ZEL_TEXT("%B:%d: unexpected character `%s' in Intel Hex file"));
}

// Reads `n` characters that must all be hexadecimal digits. False with the error set on a
// short read or a bad character.
bool read_hex_chars(zel* file, uint8_t* buf, unsigned int n, unsigned int lineno,
                    bool error) {
  if (n != 0 && zel_bread(buf, n, file) != n) return false;
  for (unsigned int i = 0; i < n; ++i) {
    if (!is_hex(buf[i])) {
      ihex_bad_byte(file, lineno, buf[i], error);
      return false;
    }
  }
  return true;
}

// Returns false so that a caller can report and fail in one statement. The message must take the
// file first and the line number second.
bool length_error(zel* file, unsigned int lineno, const char* msg) {
  _zel_error_handler(msg, file, lineno);
  zel_set_error(zel_error_bad_value);
  return false;
}

bool ihex_scan(zel* file) {
  if (zel_seek(file, 0, SEEK_SET) != 0) return false;
  zel_vma segbase = 0, extbase = 0;
  zel_section* sec = nullptr;
  unsigned int lineno = 1;
  bool error = false;
  std::vector<uint8_t> buf;
  int c;
  while ((c = get_byte(file, &error)) != EOF) {
    if (c == '\r') continue;
    if (c == '\n') {
      ++lineno;
      continue;
    }
    if (c != ':') {
      ihex_bad_byte(file, lineno, c, error);
      return false;
    }
    // One back, to the colon just read: ihex_read_section seeks here and expects to find it.
    file_ptr pos = zel_tell(file) - 1;
    uint8_t hdr[8];
    // Eight digits follow the colon: two for the length, four for the address and two for the
    // type.
    if (!read_hex_chars(file, hdr, 8, lineno, error)) return false;
    unsigned int len = hex_byte(hdr);
    unsigned int addr = hex_word(hdr + 2);
    unsigned int type = hex_byte(hdr + 6);
    // Two digits for each data byte and two for the checksum, so at most 512 characters for a
    // length of 255.
    buf.resize(len * 2 + 2);
    if (!read_hex_chars(file, buf.data(), len * 2 + 2, lineno, error)) return false;
    const uint8_t* data = buf.data();
    // The low byte of the sum is all that counts, so adding addr and addr >> 8 adds both address
    // bytes. For length 3, address 0x0030, type 0 and data 02 33 7a the low byte is 0xe2, and its
    // negation 0x1e must be the stored checksum.
    unsigned int chksum = len + addr + (addr >> 8) + type;
    for (unsigned int i = 0; i < len; ++i) chksum += hex_byte(data + 2 * i);
    unsigned int stored = hex_byte(data + 2 * len);
    if (((-chksum) & 0xff) != stored) {
      _zel_error_handler(
          ZEL_TEXT("%B:%u: bad checksum in Intel Hex file (expected %u, found %u)"), file,
          lineno, (-chksum) & 0xff, stored);
      zel_set_error(zel_error_bad_value);
      return false;
    }
    switch (type) {
      case 0:
        // A record that starts where the section ends extends it: a section at 0x100 of size 0x10
        // grows when the next address is 0x110. An empty record opens no section.
        if (sec != nullptr && sec->vma + sec->size == extbase + segbase + addr) {
          sec->size += len;
        } else if (len > 0) {
          char secbuf[20];
          snprintf(secbuf, sizeof secbuf, ".sec%u", file->section_count + 1);
          size_t n = strlen(secbuf) + 1;
          auto* name = static_cast<char*>(zel_alloc(file, static_cast<zel_size_type>(n)));
          if (name == nullptr) return false;
          memcpy(name, secbuf, n);
          sec = zel_make_section_anyway_with_flags(file, name,
                                                   SEC_HAS_CONTENTS | SEC_LOAD | SEC_ALLOC);
          if (sec == nullptr) return false;
          sec->vma = extbase + segbase + addr;
          sec->lma = sec->vma;
          sec->size = len;
          sec->contents_position = pos;
        }
        break;
      case 1:
        // The end record's address is used when no earlier record gave a non-zero start. Scanning
        // stops here, so text after this record is ignored.
        if (file->start_address == 0) file->start_address = addr;
        return true;
      case 2:
        if (len != 2)
          return length_error(
              file, lineno,
              ZEL_TEXT("%B:%u: bad extended address record length in Intel Hex file"));
        // The value counts units of 16 bytes: 0x1000 gives the base 0x10000. Clearing sec makes
        // the next data record open a new section even if the addresses run on, because
        // ihex_read_section refuses other record types inside a section.
        segbase = hex_word(data) << 4;
        sec = nullptr;
        break;
      case 3:
        if (len != 4)
          return length_error(
              file, lineno, ZEL_TEXT("%B:%u: bad extended start address length in Intel Hex file"));
        // Segment times 16 plus offset: 0x1000 and 0x2345 give 0x12345.
        file->start_address += (hex_word(data) << 4) + hex_word(data + 4);
        sec = nullptr;
        break;
      case 4:
        if (len != 2)
          return length_error(
              file, lineno,
              ZEL_TEXT("%B:%u: bad extended linear address record length in Intel Hex file"));
        // These are the upper 16 address bits: 0x0800 gives 0x08000000. segbase keeps its value
        // and both bases are added to a record's address, so a writer has to clear the segment
        // base itself.
        extbase = hex_word(data) << 16;
        sec = nullptr;
        break;
      case 5:
        if (len != 2 && len != 4)
          return length_error(
              file, lineno,
              ZEL_TEXT("%B:%u: bad extended linear start address length in Intel Hex file"));
        // Two bytes hold just the upper half and are added to the start address, while four bytes
        // hold all of it and replace it.
        if (len == 2)
          file->start_address += hex_word(data) << 16;
        else
          file->start_address = (hex_word(data) << 16) | hex_word(data + 4);
        sec = nullptr;
        break;
      default:
        _zel_error_handler(ZEL_TEXT("%B:%u: unrecognized ihex type %u in Intel Hex file"), file,
                           lineno, type);
        zel_set_error(zel_error_bad_value);
        return false;
    }
  }
  // Input that ends without an end record is accepted, unless get_byte flagged an error.
  return !error;
}

const zel_target* ihex_object_p(zel* file) {
  hex_init();
  uint8_t b[9];
  if (!read_signature(file, b, 9)) return nullptr;
  if (b[0] != ':') {
    zel_set_error(zel_error_wrong_format);
    return nullptr;
  }
  for (int i = 1; i <= 8; ++i) {
    if (!is_hex(b[i])) {
      zel_set_error(zel_error_wrong_format);
      return nullptr;
    }
  }
  // The type sits in characters 7 and 8. Types above 5 would be refused by ihex_scan anyway, so
  // the file is turned away before any state is saved.
  if (hex_byte(b + 7) > 5) {
    zel_set_error(zel_error_wrong_format);
    return nullptr;
  }
  zel_preserve preserve;
  if (!zel_preserve_save(file, &preserve)) return nullptr;
  // The scan changes the start address, so the old value is put back by hand when it fails, and
  // the next vector finds the file as it was.
  zel_vma start_address = file->start_address;
  if (!ihex_mkobject(file)) {
    zel_preserve_restore(file, &preserve);
    return nullptr;
  }
  preserve.marker = file->private_data;
  // The scan takes zero to mean that no start is known yet, and some records add to the value, so
  // an old one must not remain.
  file->start_address = 0;
  if (!ihex_scan(file)) {
    zel_preserve_restore(file, &preserve);
    file->start_address = start_address;
    return nullptr;
  }
  zel_preserve_finish(file, &preserve);
  return file->target;
}

// Decodes a whole section in one go, starting at the colon ihex_scan noted. Checksums were
// verified by the scan and are stepped over here.
bool ihex_read_section(zel* file, zel_section* section, uint8_t* contents) {
  if (zel_seek(file, section->contents_position, SEEK_SET) != 0) return false;
  zel_size_type sofar = 0;
  bool error = false;
  std::vector<uint8_t> buf;
  int c;
  while ((c = get_byte(file, &error)) != EOF) {
    if (c == '\r' || c == '\n') continue;
    uint8_t hdr[8];
    if (c != ':' || zel_bread(hdr, 8, file) != 8) {
      zel_assert(__FILE__, __LINE__);
      zel_set_error(zel_error_bad_value);
      return false;
    }
    for (uint8_t h : hdr) {
      if (!is_hex(h)) {
        zel_set_error(zel_error_bad_value);
        return false;
      }
    }
    unsigned int len = hex_byte(hdr);
    unsigned int type = hex_byte(hdr + 6);
    // The scan starts a new section after any other record type, so one found here contradicts
    // what it saw.
    if (type != 0) {
      _zel_error_handler(ZEL_TEXT("%B: internal error in ihex_read_section"), file);
      zel_set_error(zel_error_bad_value);
      return false;
    }
    buf.resize(len * 2);
    if (len != 0 && zel_bread(buf.data(), len * 2, file) != len * 2) return false;
    // sofar is below the section size at this point, so the subtraction cannot wrap, and the check
    // keeps the writes inside contents.
    if (len > section->size - sofar) {
      _zel_error_handler(ZEL_TEXT("%B: bad section length in ihex_read_section"), file);
      zel_set_error(zel_error_bad_value);
      return false;
    }
    for (unsigned int i = 0; i < len; ++i) {
      if (!is_hex(buf[2 * i]) || !is_hex(buf[2 * i + 1])) {
        zel_set_error(zel_error_bad_value);
        return false;
      }
      contents[sofar + i] = static_cast<uint8_t>(hex_byte(&buf[2 * i]));
    }
    sofar += len;
    // Returns as soon as the section is full, leaving the last record's checksum unread.
    if (sofar >= section->size) return true;
    uint8_t sum[2];
    if (zel_bread(sum, 2, file) != 2) return false;
  }
  if (error) return false;
  _zel_error_handler(ZEL_TEXT("%B: bad section length in ihex_read_section"), file);
  zel_set_error(zel_error_bad_value);
  return false;
}

bool ihex_get_section_contents(zel* file, zel_section* section, void* location,
                               file_ptr offset, zel_size_type count) {
  return cached_section_contents(file, section, location, offset, count, ihex_read_section);
}

// Sections that are not both allocated and loaded are passed over with success. Blocks are filed
// by load address, which is what the written records will carry.
bool ihex_set_section_contents(zel* file, zel_section* section, const void* location,
                               file_ptr offset, zel_size_type count) {
  if (count == 0 || (section->flags & (SEC_ALLOC | SEC_LOAD)) != (SEC_ALLOC | SEC_LOAD))
    return true;
  ihex_data* t = tdata(file);
  return add_block(file, &t->blocks_head, &t->blocks_tail,
                   section->lma + static_cast<zel_vma>(offset), location, count);
}

// count must not exceed kChunk, or the buffer overflows; data may be null when count is 0.
bool ihex_write_record(zel* file, unsigned int count, unsigned int addr, unsigned int type,
                       const uint8_t* data) {
  char buf[9 + kChunk * 2 + 4];
  buf[0] = ':';
  put_hex_byte(buf + 1, count);
  put_hex_byte(buf + 3, (addr >> 8) & 0xff);
  put_hex_byte(buf + 5, addr & 0xff);
  put_hex_byte(buf + 7, type);
  // The same sum that ihex_scan checks. The end record has count 0, address 0 and type 1, so the
  // sum is 1 and the checksum 0xff.
  unsigned int chksum = count + addr + (addr >> 8) + type;
  char* p = buf + 9;
  for (unsigned int i = 0; i < count; ++i, p += 2) {
    put_hex_byte(p, data[i]);
    chksum += data[i];
  }
  put_hex_byte(p, (-chksum) & 0xff);
  p[2] = '\r';
  p[3] = '\n';
  zel_size_type total = 9 + count * 2 + 4;
  return zel_bwrite(buf, total, file) == total;
}

bool ihex_write_object_contents(zel* file) {
  zel_vma segbase = 0, extbase = 0;
  for (const DataBlock* l = tdata(file)->blocks_head; l != nullptr; l = l->next) {
    zel_vma where = l->address;
    const uint8_t* p = l->data;
    zel_size_type count = l->size;
    while (count > 0) {
      unsigned int now = count > kChunk ? kChunk : count;
      // A record carries a 16-bit address, so a new base is needed once the data lies more than
      // 0xffff past the current one.
      if (where > segbase + extbase + 0xffff) {
        uint8_t addr[2];
        if (where <= 0xfffff) {
          // Addresses are sorted, so a linear base cannot be set yet.
          if (extbase != 0) zel_assert(__FILE__, __LINE__);
          // For address 0x12340 the base is 0x10000, sent as the bytes 10 00, and the data record
          // then carries 0x2340.
          segbase = where & 0xf0000;
          addr[0] = static_cast<uint8_t>((segbase >> 12) & 0xff);
          addr[1] = static_cast<uint8_t>((segbase >> 4) & 0xff);
          if (!ihex_write_record(file, 2, 0, 2, addr)) return false;
        } else {
          // Readers such as ihex_scan add both bases, so an earlier segment base is set to zero
          // before a linear one takes over.
          if (segbase != 0) {
            addr[0] = 0;
            addr[1] = 0;
            if (!ihex_write_record(file, 2, 0, 2, addr)) return false;
            segbase = 0;
          }
          extbase = where & 0xffff0000;
          addr[0] = static_cast<uint8_t>((extbase >> 24) & 0xff);
          addr[1] = static_cast<uint8_t>((extbase >> 16) & 0xff);
          if (!ihex_write_record(file, 2, 0, 4, addr)) return false;
        }
      }
      zel_vma rec_addr = where - (extbase + segbase);
      // Do not cross a 64 KB boundary within one record.
      if (rec_addr + now > 0x10000) now = 0x10000 - rec_addr;
      if (!ihex_write_record(file, now, rec_addr, 0, p)) return false;
      where += now;
      p += now;
      count -= now;
    }
  }
  zel_vma start = file->start_address;
  // A start address of zero means none was set, and no start record is written.
  if (start != 0) {
    uint8_t startbuf[4];
    // Starts up to 0xfffff go out as segment and offset: 0x12345 becomes 10 00 23 45, which
    // ihex_scan adds up to the same value. Larger ones need the 32-bit form.
    if (start <= 0xfffff) {
      startbuf[0] = static_cast<uint8_t>(((start & 0xf0000) >> 12) & 0xff);
      startbuf[1] = 0;
      startbuf[2] = static_cast<uint8_t>((start >> 8) & 0xff);
      startbuf[3] = static_cast<uint8_t>(start & 0xff);
      if (!ihex_write_record(file, 4, 0, 3, startbuf)) return false;
    } else {
      zel_putb32(start, startbuf);
      if (!ihex_write_record(file, 4, 0, 5, startbuf)) return false;
    }
  }
  return ihex_write_record(file, 0, 0, 1, nullptr);
}

// An unknown architecture is accepted even if the default routine refuses it, since the format has
// no field for one.
bool ihex_set_arch_mach(zel* file, zel_architecture arch, unsigned long mach) {
  if (zel_default_set_arch_mach(file, arch, mach)) return true;
  return arch == zel_arch_unknown;
}

// No space is asked for, as ihex_canonicalize_symtab stores nothing in the array, not even a
// closing null.
long ihex_get_symtab_upper_bound(zel*) { return 0; }
long ihex_canonicalize_symtab(zel*, zel_symbol**) { return 0; }
bool ihex_is_local_label_name(zel*, const char*) { return false; }

constexpr zel_target make_ihex_vec() {
  zel_target t = zel_generic_target_template();
  t._zel_final_link = _zel_generic_final_link;
  t.name = "ihex";
  t.flavour = zel_target_ihex_flavour;
  t.object_flags = 0;
  t.section_flags = 0x103;
  t._zel_check_format[zel_object] = ihex_object_p;
  t._zel_set_format[zel_object] = ihex_mkobject;
  t._zel_write_contents[zel_object] = ihex_write_object_contents;
  t._zel_get_section_contents = ihex_get_section_contents;
  t._zel_set_section_contents = ihex_set_section_contents;
  t._zel_get_symtab_upper_bound = ihex_get_symtab_upper_bound;
  t._zel_canonicalize_symtab = ihex_canonicalize_symtab;
  t._zel_is_local_label_name = ihex_is_local_label_name;
  t._zel_set_arch_mach = ihex_set_arch_mach;
  zel_target_set_archive_members_only(t);
  return t;
}

}  // namespace

const zel_target zel_ihex_vec = make_ihex_vec();

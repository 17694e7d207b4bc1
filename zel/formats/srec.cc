// Motorola S-records ("srec") and S-records preceded by a symbol block ("symbolsrec").
// Reading makes one loadable section per run of contiguous data records; writing emits
// the loadable sections' contents, sorted by address, at close.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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
using ixo::text_format::is_hex;
using ixo::text_format::read_signature;
using ixo::text_format::report_bad_byte;
using ixo::text_format::put_hex_byte;

// Reads and writes S-records, with or without a leading symbol block. Both recognisers check the
// first characters and share srec_recognise, whose srec_scan verifies records, opens sections and
// gathers symbols into the srec_data in private_data; srec_read_section decodes a section's bytes
// later. On writing, srec_set_section_contents queues blocks and widens the record type as
// addresses grow, so all contents must be set before internal_srec_write_object_contents writes
// the file with one type throughout. S3Forced and Chunk are global settings that affect all files
// written.
bool S3Forced = false;
// The wanted number of data bytes per record. The writer pulls it into the range a record can hold
// and stores the adjusted value here, so it also applies to later files.
unsigned int Chunk = 16;

namespace {

// One symbol found by the scan. The name pointer is stored as given, so the text must live as long
// as the file; scan_symbols takes it from the file's own memory.
struct srec_symbol {
  srec_symbol* next;
  const char* name;
  zel_vma value;
};

// State for one file: the blocks queued for writing, and the symbols found while reading. It comes
// zeroed from srec_mkobject, so the lists start empty.
struct srec_data {
  DataBlock* blocks_head;
  DataBlock* blocks_tail;
  // The data record type, 1, 2 or 3, for addresses of 2, 3 or 4 bytes. It starts at 1 and does not
  // go down again.
  unsigned int record_type;
  srec_symbol* read_symbols;
  srec_symbol* read_symbols_tail;
  // The table built by the first srec_canonicalize_symtab call; later calls hand out pointers to
  // the same symbols.
  zel_symbol* symbol_records;
};
// Raw zel_zalloc memory is used as this struct and no destructor is run for it here, so its
// members must not need one.
static_assert(std::is_trivially_destructible_v<srec_data>);

srec_data* tdata(zel* file) { return static_cast<srec_data*>(file->private_data); }

bool srec_mkobject(zel* file) {
  hex_init();
  auto* tdata = static_cast<srec_data*>(zel_zalloc(file, sizeof(srec_data)));
  if (tdata == nullptr) return false;
  tdata->record_type = 1;
  file->private_data = tdata;
  return true;
}

void srec_bad_byte(zel* file, unsigned int lineno, int c, bool error) {
  report_bad_byte(file, lineno, c, error, ZEL_TEXT("%B:%d: Unexpected character `%s' in S-record file\n"));
}

// Appends at the tail, which keeps the symbols in file order, and raises file->symbol_count in
// step with the list. srec_canonicalize_symtab sizes its table by that count and fills it from the
// list.
bool srec_new_symbol(zel* file, const char* name, zel_vma val) {
  auto* n = static_cast<srec_symbol*>(zel_alloc(file, sizeof(srec_symbol)));
  if (n == nullptr) return false;
  n->name = name;
  n->value = val;
  n->next = nullptr;
  if (tdata(file)->read_symbols == nullptr)
    tdata(file)->read_symbols = n;
  else
    tdata(file)->read_symbols_tail->next = n;
  tdata(file)->read_symbols_tail = n;
  ++file->symbol_count;
  return true;
}

// Takes the type as the character in the file, not as a number: '2' gives 3 address bytes. Zero
// marks a type that has no known address width.
unsigned int address_bytes_of(int type) {
  switch (type) {
    case '0': case '1': case '5': case '9': return 2;
    case '2': case '8': return 3;
    case '3': case '7': return 4;
    default: return 0;
  }
}

// Reads a symbol line (after its first blank). False on a malformed line.
bool scan_symbols(zel* file, unsigned int* lineno, bool* error) {
  int c;
  while (true) {
    // Each round reads one name and value pair, as a line may hold several. For main $1a0 the
    // digits build up 0x1, 0x1a and 0x1a0; the dollar sign is optional, and a name without digits
    // gets the value 0.
    c = get_byte(file, error);
    while (c == ' ' || c == '\t') c = get_byte(file, error);
    if (c == '\n' || c == '\r') break;
    if (c == EOF) {
      srec_bad_byte(file, *lineno, c, *error);
      return false;
    }
    std::vector<char> name;
    name.reserve(10);
    name.push_back(static_cast<char>(c));
    while ((c = get_byte(file, error)) != EOF && c != ' ' && c != '\t' && c != '\r' &&
           c != '\n')
      name.push_back(static_cast<char>(c));
    if (c == EOF) {
      srec_bad_byte(file, *lineno, c, *error);
      return false;
    }
    auto* symname = static_cast<char*>(zel_alloc(file, static_cast<zel_size_type>(name.size() + 1)));
    if (symname == nullptr) return false;
    memcpy(symname, name.data(), name.size());
    symname[name.size()] = '\0';
    while (c == ' ' || c == '\t') c = get_byte(file, error);
    if (c == '$') c = get_byte(file, error);
    zel_vma symval = 0;
    while (is_hex(c)) {
      symval = (symval << 4) + hex_value(c);
      c = get_byte(file, error);
    }
    if (c == EOF) {
      srec_bad_byte(file, *lineno, c, *error);
      return false;
    }
    if (!srec_new_symbol(file, symname, symval)) return false;
    if (c != ' ' && c != '\t') break;
  }
  // A line feed is consumed here and must be counted here. After a carriage return the line feed
  // is still unread, and srec_scan counts it.
  if (c == '\n') {
    ++*lineno;
  } else if (c != '\r') {
    srec_bad_byte(file, *lineno, c, *error);
    return false;
  }
  return true;
}

bool srec_scan(zel* file) {
  if (zel_seek(file, 0, SEEK_SET) != 0) return false;
  unsigned int lineno = 1;
  bool error = false;
  zel_section* sec = nullptr;
  std::vector<uint8_t> buf;
  int c;
  while ((c = get_byte(file, &error)) != EOF) {
    // Anything but a record or a line end closes the current section, because srec_read_section
    // can step over line ends but not over symbol or module lines.
    if (c != 'S' && c != '\r' && c != '\n') sec = nullptr;
    switch (c) {
      case '\n':
        ++lineno;
        break;
      case '\r':
        break;
      case '$':
        // A module name: skipped to the end of its line.
        while ((c = get_byte(file, &error)) != '\n' && c != EOF) {
        }
        if (c == EOF) {
          srec_bad_byte(file, lineno, c, error);
          return false;
        }
        ++lineno;
        break;
      case ' ':
        if (!scan_symbols(file, &lineno, &error)) return false;
        break;
      case 'S': {
        // Steps back to the S just read, where srec_read_section will start.
        file_ptr pos = zel_tell(file) - 1;
        uint8_t hdr[3];
        if (zel_bread(hdr, 3, file) != 3) return false;
        if (!is_hex(hdr[1]) || !is_hex(hdr[2])) {
          srec_bad_byte(file, lineno, !is_hex(hdr[1]) ? hdr[1] : hdr[2], error);
          return false;
        }
        // This count covers the address, the data and the checksum byte, but not itself.
        unsigned int bytes = hex_byte(hdr + 1);
        buf.resize(bytes * 2);
        if (bytes != 0 && zel_bread(buf.data(), bytes * 2, file) != bytes * 2) return false;
        for (unsigned int i = 0; i < bytes * 2; ++i) {
          if (!is_hex(buf[i])) {
            srec_bad_byte(file, lineno, buf[i], error);
            return false;
          }
        }
        unsigned int check_sum = bytes;
        const uint8_t* data = buf.data();
        int type = hdr[0];
        // Types 0 and 5 carry no section data and are skipped without a checksum test. They also
        // end the current run, as srec_read_section stops at them.
        if (type == '0' || type == '5') {
          sec = nullptr;
          break;
        }
        unsigned int nab = address_bytes_of(type);
        if (nab == 0) break;  // an unknown record type is skipped
        // There must be room for the address and the checksum, or the data length computed below
        // would wrap round.
        if (bytes < nab + 1) {
          _zel_error_handler(ZEL_TEXT("%B:%d: Bad record length in S-record file\n"), file,
                             lineno);
          zel_set_error(zel_error_bad_value);
          return false;
        }
        zel_vma address = 0;
        for (unsigned int i = 0; i < nab; ++i) {
          unsigned int b = hex_byte(data);
          address = (address << 8) | b;
          check_sum += b;
          data += 2;
        }
        // A type 1 record with count 0x13 has 19 - 1 - 2 = 16 data bytes.
        unsigned int data_len = bytes - 1 - nab;
        for (unsigned int i = 0; i < data_len; ++i) check_sum += hex_byte(data + 2 * i);
        unsigned int stored = hex_byte(data + 2 * data_len);
        // The checksum is the ones' complement of the low byte of the sum. An end record with
        // count 3 and address 0 sums to 3, so it must store 0xfc.
        if ((255 - (check_sum & 0xff)) != stored) {
          _zel_error_handler(ZEL_TEXT("%B:%d: Bad checksum in S-record file\n"), file, lineno);
          zel_set_error(zel_error_bad_value);
          return false;
        }
        // Types 7, 8 and 9 end the file and carry the start address; whatever follows them is not
        // read.
        if (type >= '7') {
          file->start_address = address;
          return true;
        }
        // A record that begins exactly where the section ends extends it; a gap or a step back
        // opens a new section with the next number in its name.
        if (sec != nullptr && sec->vma + sec->size == address) {
          sec->size += data_len;
        } else {
          char secbuf[20];
          snprintf(secbuf, sizeof secbuf, ".sec%u", file->section_count + 1);
          size_t len = strlen(secbuf) + 1;
          auto* secname = static_cast<char*>(zel_alloc(file, static_cast<zel_size_type>(len)));
          if (secname == nullptr) return false;
          memcpy(secname, secbuf, len);
          sec = zel_make_section_anyway_with_flags(file, secname,
                                                   SEC_HAS_CONTENTS | SEC_LOAD | SEC_ALLOC);
          if (sec == nullptr) return false;
          sec->vma = address;
          sec->lma = address;
          sec->size = data_len;
          sec->contents_position = pos;
        }
        break;
      }
      default:
        srec_bad_byte(file, lineno, c, error);
        return false;
    }
  }
  // A file without an end record is accepted and keeps the start address it had, provided get_byte
  // flagged no error.
  return !error;
}

// The scan may alter the symbol count and the start address before it fails, so both are saved
// here and put back by hand, which leaves the file fit for the next vector's probe. On success the
// given vector is returned and HAS_SYMS is set if symbols were found.
const zel_target* srec_recognise(zel* file, const zel_target* vec) {
  zel_preserve preserve;
  if (!zel_preserve_save(file, &preserve)) return nullptr;
  uint32_t symbol_count = file->symbol_count;
  zel_vma start_address = file->start_address;
  if (!srec_mkobject(file)) {
    zel_preserve_restore(file, &preserve);
    return nullptr;
  }
  preserve.marker = file->private_data;
  if (!srec_scan(file)) {
    zel_preserve_restore(file, &preserve);
    file->symbol_count = symbol_count;
    file->start_address = start_address;
    return nullptr;
  }
  zel_preserve_finish(file, &preserve);
  if (file->symbol_count > 0) file->flags |= HAS_SYMS;
  return vec;
}

const zel_target* srec_object_p(zel* file) {
  hex_init();
  uint8_t b[4];
  if (!read_signature(file, b, 4)) return nullptr;
  // The type and both count digits must be hexadecimal, which is enough to try the full scan.
  if (b[0] != 'S' || !is_hex(b[1]) || !is_hex(b[2]) || !is_hex(b[3])) {
    zel_set_error(zel_error_wrong_format);
    return nullptr;
  }
  return srec_recognise(file, &zel_srec_vec);
}

const zel_target* symbolsrec_object_p(zel* file) {
  hex_init();
  uint8_t b[2];
  if (!read_signature(file, b, 2)) return nullptr;
  // The opening mark of a symbol block tells the two formats apart. The scan behind both
  // recognisers is the same.
  if (b[0] != '$' || b[1] != '$') {
    zel_set_error(zel_error_wrong_format);
    return nullptr;
  }
  return srec_recognise(file, &zel_symbolsrec_vec);
}

// Reads a section's records into its contents buffer.
bool srec_read_section(zel* file, zel_section* section, uint8_t* contents) {
  if (zel_seek(file, section->contents_position, SEEK_SET) != 0) return false;
  bool error = false;
  zel_size_type sofar = 0;
  std::vector<uint8_t> buf;
  int c;
  while ((c = get_byte(file, &error)) != EOF) {
    if (c == '\r' || c == '\n') continue;
    uint8_t hdr[3];
    if (c != 'S' || zel_bread(hdr, 3, file) != 3 || !is_hex(hdr[1]) || !is_hex(hdr[2])) {
      // The scan accepted these records; anything else means the file changed.
      zel_assert(__FILE__, __LINE__);
      zel_set_error(zel_error_bad_value);
      return false;
    }
    unsigned int bytes = hex_byte(hdr + 1);
    buf.resize(bytes * 2);
    if (bytes != 0 && zel_bread(buf.data(), bytes * 2, file) != bytes * 2) return false;
    unsigned int nab = address_bytes_of(hdr[0]);
    // Types other than 1, 2 and 3 hold no section data. The length test comes before the address
    // is decoded, so the reads from buf stay inside it.
    if ((hdr[0] != '1' && hdr[0] != '2' && hdr[0] != '3') || bytes < nab + 1) break;
    zel_vma address = 0;
    for (unsigned int i = 0; i < nab; ++i) address = (address << 8) | hex_byte(&buf[2 * i]);
    // Records must follow each other without a gap, just as the scan joined them; a different
    // address belongs to another section.
    if (address != section->vma + sofar) break;
    unsigned int data_len = bytes - 1 - nab;
    // sofar does not exceed the section size, so the subtraction cannot wrap, and the test keeps
    // the writes inside contents.
    if (data_len > section->size - sofar) {
      zel_assert(__FILE__, __LINE__);
      zel_set_error(zel_error_bad_value);
      return false;
    }
    for (unsigned int i = 0; i < data_len; ++i)
      contents[sofar + i] = static_cast<uint8_t>(hex_byte(&buf[2 * (nab + i)]));
    sofar += data_len;
    if (sofar == section->size) return true;
  }
  if (error) return false;
  // The loop also ends at a foreign record or at the end of input, and a section that is still
  // incomplete then is an error.
  if (sofar != section->size) {
    zel_assert(__FILE__, __LINE__);
    zel_set_error(zel_error_bad_value);
    return false;
  }
  return true;
}

bool srec_get_section_contents(zel* file, zel_section* section, void* location,
                               file_ptr offset, zel_size_type count) {
  return cached_section_contents(file, section, location, offset, count, srec_read_section);
}

// An unknown architecture resets the file to the default description and succeeds; any other goes
// through the default routine, which may refuse it.
bool srec_set_arch_mach(zel* file, zel_architecture arch, unsigned long mach) {
  if (arch != zel_arch_unknown) return zel_default_set_arch_mach(file, arch, mach);
  file->arch_info = &zel_default_arch_struct;
  return true;
}

bool srec_set_section_contents(zel* file, zel_section* section, const void* location,
                               file_ptr offset, zel_size_type count) {
  if (count == 0 || (section->flags & (SEC_ALLOC | SEC_LOAD)) != (SEC_ALLOC | SEC_LOAD))
    return true;
  srec_data* t = tdata(file);
  zel_vma address = section->lma + static_cast<zel_vma>(offset);
  // The last address written decides the width, not the first: 0x20 bytes at 0xfff0 end at 0x1000f
  // and need type 2. Something ending at 0x1000000 moves the file to type 3, where it stays even
  // if later blocks would fit type 2.
  zel_vma last = address + count - 1;
  if (S3Forced)
    t->record_type = 3;
  else if (last > 0xffff)
    t->record_type = (last <= 0xffffff && t->record_type <= 2) ? 2 : 3;
  return add_block(file, &t->blocks_head, &t->blocks_tail, address, location, count);
}

// Writes one record: S, type, count, address, data, checksum, "\r\n", all at once.
bool srec_write_record(zel* file, unsigned int type, zel_vma address, const uint8_t* data,
                       unsigned int len) {
  // Sized for a 4-byte address and 255 data bytes. The count field has two digits, so callers must
  // keep address, data and checksum within 255 bytes together.
  char buffer[2 + 2 + 8 + 2 * 255 + 2 + 2];
  // The first four characters wait until the end, because the count is worked out after the data.
  char* dst = buffer + 4;
  unsigned int nab;
  switch (type) {
    case 3: case 7: nab = 4; break;
    case 2: case 8: nab = 3; break;
    case 0: case 1: case 9: nab = 2; break;
    default: nab = 0; break;
  }
  unsigned int check_sum = 0;
  for (unsigned int i = nab; i > 0; --i) {
    unsigned int b = (address >> (8 * (i - 1))) & 0xff;
    put_hex_byte(dst, b);
    check_sum += b;
    dst += 2;
  }
  for (unsigned int i = 0; i < len; ++i) {
    put_hex_byte(dst, data[i]);
    check_sum += data[i];
    dst += 2;
  }
  unsigned int count = nab + len + 1;
  // The count byte is part of the sum. Type 1 at address 0x0100 with the one data byte 0x41 has
  // count 4 and sum 4 + 1 + 0x41 = 0x46, so the checksum is 0xb9.
  check_sum += count;
  buffer[0] = 'S';
  buffer[1] = static_cast<char>('0' + type);
  put_hex_byte(buffer + 2, count);
  put_hex_byte(dst, 255 - (check_sum & 0xff));
  dst += 2;
  *dst++ = '\r';
  *dst++ = '\n';
  zel_size_type wrlen = static_cast<zel_size_type>(dst - buffer);
  return zel_bwrite(buffer, wrlen, file) == wrlen;
}

// The type 0 record carries the file name, cut to 40 bytes so that it fits in one record.
bool srec_write_header(zel* file) {
  const char* name = file->filename != nullptr ? file->filename : "";
  unsigned int len = static_cast<unsigned int>(strlen(name));
  if (len > 40) len = 40;
  return srec_write_record(file, 0, 0, reinterpret_cast<const uint8_t*>(name), len);
}

bool srec_write_section(zel* file, srec_data* t, const DataBlock* list) {
  unsigned int octets_written = 0;
  unsigned int octets_per_byte = zel_octets_per_byte(file);
  while (octets_written < list->size) {
    unsigned int octets_this_chunk = list->size - octets_written;
    if (octets_this_chunk > Chunk) octets_this_chunk = Chunk;
    // Addresses count target bytes, which may be wider than an octet. With 2 octets per byte, a
    // 16-octet record moves the address on by 8.
    zel_vma address = list->address + octets_written / octets_per_byte;
    if (!srec_write_record(file, t->record_type, address, list->data + octets_written,
                           octets_this_chunk))
      return false;
    octets_written += octets_this_chunk;
  }
  return true;
}

bool internal_srec_write_object_contents(zel* file, bool symbols) {
  srec_data* t = tdata(file);
  // Without symbols the whole block is left out, and the output begins with the type 0 header.
  if (symbols && file->output_symbols != nullptr && file->symbol_count > 0) {
    std::string block = "$$ ";
    block += file->filename != nullptr ? file->filename : "";
    block += "\r\n";
    for (uint32_t i = 0; i < file->symbol_count; ++i) {
      zel_symbol* s = file->output_symbols[i];
      if (s == nullptr) break;
      if (zel_is_local_label(file, s) || (s->flags & SYM_DEBUGGING)) continue;
      // The value written is the final load address: the symbol's own value, plus its section's
      // offset in the output section, plus that section's load address.
      zel_vma value = s->value;
      if (s->section != nullptr) {
        value += s->section->output_offset;
        if (s->section->output_section != nullptr) value += s->section->output_section->lma;
      }
      char hex[16];
      snprintf(hex, sizeof hex, "%lx", static_cast<unsigned long>(value));
      // The leading blanks matter: srec_scan takes the first as the sign of a symbol line, and
      // scan_symbols skips the second.
      block += "  ";
      block += s->name != nullptr ? s->name : "";
      block += " $";
      block += hex;
      block += "\r\n";
    }
    block += "$$ \r\n";
    if (zel_bwrite(block.data(), static_cast<zel_size_type>(block.size()), file) !=
        block.size())
      return false;
  }
  if (!srec_write_header(file)) return false;
  // A record holds at most 255 counted bytes.
  if (Chunk == 0)
    Chunk = 1;
  else if (Chunk > 253 - t->record_type)
    Chunk = 253 - t->record_type;
  for (const DataBlock* list = t->blocks_head; list != nullptr; list = list->next)
    if (!srec_write_section(file, t, list)) return false;
  // Pairs the end record with the data records' address width: type 1 ends with 9, type 2 with 8
  // and type 3 with 7.
  return srec_write_record(file, 10 - t->record_type, file->start_address, nullptr, 0);
}

bool srec_write_object_contents(zel* file) {
  return internal_srec_write_object_contents(file, false);
}

bool symbolsrec_write_object_contents(zel* file) {
  return internal_srec_write_object_contents(file, true);
}

long srec_get_symtab_upper_bound(zel* file) {
  return static_cast<long>((file->symbol_count + 1) * sizeof(zel_symbol*));
}

// Returns the number of symbols and closes the array with a null, so the caller needs the space
// srec_get_symtab_upper_bound reports. A failed allocation gives -1.
long srec_canonicalize_symtab(zel* file, zel_symbol** alocation) {
  srec_data* t = tdata(file);
  uint32_t symcount = file->symbol_count;
  if (symcount == 0) {
    alocation[0] = nullptr;
    return 0;
  }
  if (t->symbol_records == nullptr) {
    // This memory is not asked for zeroed, so the loop below sets the fields itself, user_data
    // included.
    auto* csymbols = static_cast<zel_symbol*>(zel_alloc2(file, symcount, sizeof(zel_symbol)));
    if (csymbols == nullptr) return -1;
    zel_symbol* c = csymbols;
    for (srec_symbol* s = t->read_symbols; s != nullptr; s = s->next, ++c) {
      c->owner = file;
      c->name = s->name;
      c->value = s->value;
      c->flags = SYM_GLOBAL;
      // The file gives plain addresses with no section names, so the symbols are absolute.
      c->section = &zel_abs_section;
      c->user_data = nullptr;
    }
    t->symbol_records = csymbols;
  }
  for (uint32_t i = 0; i < symcount; ++i) alocation[i] = &t->symbol_records[i];
  alocation[symcount] = nullptr;
  return symcount;
}

void srec_print_symbol(zel* file, void* afile, zel_symbol* symbol, zel_print_symbol_type how) {
  FILE* stream = static_cast<FILE*>(afile);
  if (how == zel_print_symbol_name) {
    fprintf(stream, "%s", symbol->name);
  } else {
    zel_print_symbol_vandf(file, stream, symbol);
    fprintf(stream, " %-5s %s", symbol->section->name, symbol->name);
  }
}

// Builds both vectors from one description; they differ in name, recogniser and content writer,
// and share the remaining hooks.
constexpr zel_target make_srec_vec(const char* name, bool with_symbols) {
  zel_target t = zel_generic_target_template();
  t._zel_final_link = _zel_generic_final_link;
  t.name = name;
  t.flavour = zel_target_srec_flavour;
  t.object_flags = 0x1bf;
  t.section_flags = 0x177;
  t._zel_check_format[zel_object] = with_symbols ? symbolsrec_object_p : srec_object_p;
  t._zel_set_format[zel_object] = srec_mkobject;
  t._zel_write_contents[zel_object] =
      with_symbols ? symbolsrec_write_object_contents : srec_write_object_contents;
  t._zel_get_section_contents = srec_get_section_contents;
  t._zel_set_section_contents = srec_set_section_contents;
  t._zel_get_symtab_upper_bound = srec_get_symtab_upper_bound;
  t._zel_canonicalize_symtab = srec_canonicalize_symtab;
  t._zel_print_symbol = srec_print_symbol;
  t._zel_set_arch_mach = srec_set_arch_mach;
  zel_target_set_archive_members_only(t);
  return t;
}

}  // namespace

const zel_target zel_srec_vec = make_srec_vec("srec", false);
const zel_target zel_symbolsrec_vec = make_srec_vec("symbolsrec", true);

// Tektronix extended hex ("tekhex"). Reading collects every data byte into a sparse image
// of 8192-byte chunks; sections and their contents are then cut out of it by address.
// Writing goes the other way: contents go into the image and are written as data
// records, followed by the section and symbol records and the termination record.
#include <cstdio>
#include <cstring>
#include <string>

#include "zel/libzel/archive.h"
#include "zel/libzel/libzel.h"
#include "zel/formats/text_format.h"

using ixo::text_format::hex_byte;
using ixo::text_format::is_hex;
using ixo::text_format::read_signature;

namespace {

// A power of 2, because masking with kChunkMask splits an address into block base and offset:
// 0x2345 gives base 0x2000 and offset 0x345.
constexpr zel_vma kChunkSize = 8192;
constexpr zel_vma kChunkMask = kChunkSize - 1;

// Holds one block of the image. vma is a multiple of kChunkSize, and chunk_init[i] is nonzero once
// chunk_data[i] has been set, so a stored zero can be told from a byte that was never given.
// Chunks come zeroed from the arena, so they start with no byte set.
struct data_chunk {
  zel_vma vma;
  uint8_t chunk_data[kChunkSize];
  uint8_t chunk_init[kChunkSize];
  data_chunk* next;
};

// Wraps the library's symbol with a link to the one read before it, so the list runs from the last
// symbol back to the first.
struct tekhex_symbol {
  zel_symbol symbol;
  tekhex_symbol* prev;
};

// The chunks are listed newest first (the write order) and also found by base address
// through an open-addressing index in the arena, so that a file with many chunks does not
// cost a list walk per byte.
struct tekhex_data {
  int type;
  tekhex_symbol* symbols;
  data_chunk* data;
  // Slots hold pointers to chunks and a null slot is free. Growing replaces only this array, so
  // chunk pointers held elsewhere stay valid.
  data_chunk** index;
  uint32_t index_size;  // a power of 2
  uint32_t chunk_count;
  // The chunk found or made last. find_chunk tries it first, which spares runs of consecutive
  // addresses the index lookup.
  data_chunk* last;
};
static_assert(std::is_trivially_destructible_v<tekhex_data>);

// Checksum weight of each character. Characters that tekhex_init does not set keep weight 0.
uint8_t sum_block[256];

// Hands out consecutive weights, so the order of these steps is part of the format: digits get 0
// to 9, capitals 10 to 35, then $ 36, % 37, . 38, _ 39, and small letters 40 to 65. It must run
// before out() computes a checksum.
void tekhex_init() {
  static bool inited = false;
  if (inited) return;
  inited = true;
  int val = 0;
  for (int i = '0'; i <= '9'; ++i) sum_block[i] = static_cast<uint8_t>(val++);
  for (int i = 'A'; i <= 'Z'; ++i) sum_block[i] = static_cast<uint8_t>(val++);
  sum_block[static_cast<unsigned char>('$')] = static_cast<uint8_t>(val++);
  sum_block[static_cast<unsigned char>('%')] = static_cast<uint8_t>(val++);
  sum_block[static_cast<unsigned char>('.')] = static_cast<uint8_t>(val++);
  sum_block[static_cast<unsigned char>('_')] = static_cast<uint8_t>(val++);
  for (int i = 'a'; i <= 'z'; ++i) sum_block[i] = static_cast<uint8_t>(val++);
}

tekhex_data* tdata(zel* file) { return static_cast<tekhex_data*>(file->private_data); }

// Serves both reading and writing. The zeroed record is already a valid empty image: no chunks, no
// symbols, and an index of size 0 that the first insertion allocates.
bool tekhex_mkobject(zel* file) {
  tekhex_init();
  auto* t = static_cast<tekhex_data*>(zel_zalloc(file, sizeof(tekhex_data)));
  if (t == nullptr) return false;
  t->type = 1;
  file->private_data = t;
  return true;
}

// Multiplies the block number by an odd constant and keeps the low bits. Since size is a power of
// 2, neighbouring blocks get different slots: with 64 slots, block 1 goes to 49 and block 2 to 34.
uint32_t index_slot(zel_vma base, uint32_t size) {
  return ((base / kChunkSize) * 2654435761u) & (size - 1);
}

// Adds a chunk whose base is not in the index yet; duplicates are not looked for, so find_chunk
// searches first.
bool index_insert(zel* file, tekhex_data* t, data_chunk* d) {
  // Keeps the index at most three quarters full, so there is always a free slot to end a probe.
  // With 64 slots, 48 chunks fit and the 49th doubles the size to 128.
  if (t->index == nullptr || (t->chunk_count + 1) * 4 > t->index_size * 3) {
    uint32_t newsize = t->index_size == 0 ? 64 : t->index_size * 2;
    auto** n = static_cast<data_chunk**>(zel_zalloc2(file, newsize, sizeof(data_chunk*)));
    if (n == nullptr) return false;
    for (uint32_t i = 0; i < t->index_size; ++i) {
      if (t->index[i] == nullptr) continue;
      // Slots depend on the size, so each chunk has to be placed afresh in the larger array.
      uint32_t s = index_slot(t->index[i]->vma, newsize);
      while (n[s] != nullptr) s = (s + 1) & (newsize - 1);
      n[s] = t->index[i];
    }
    t->index = n;
    t->index_size = newsize;
  }
  uint32_t s = index_slot(d->vma, t->index_size);
  while (t->index[s] != nullptr) s = (s + 1) & (t->index_size - 1);
  t->index[s] = d;
  ++t->chunk_count;
  return true;
}

// The chunk of the address's block; made when missing and `create` is set.
data_chunk* find_chunk(zel* file, zel_vma vma, bool create = true) {
  tekhex_data* t = tdata(file);
  vma &= ~kChunkMask;
  // t->last may be null before the first lookup, but its vma is always a block base, so it can be
  // compared with the masked address.
  if (t->last != nullptr && t->last->vma == vma) return t->last;
  if (t->index != nullptr) {
    uint32_t s = index_slot(vma, t->index_size);
    // A free slot proves the block is absent, because insertion takes the first free slot on the
    // same probe path and entries are not removed.
    while (t->index[s] != nullptr) {
      if (t->index[s]->vma == vma) return t->last = t->index[s];
      s = (s + 1) & (t->index_size - 1);
    }
  }
  if (!create) return nullptr;
  auto* d = static_cast<data_chunk*>(zel_zalloc(file, sizeof(data_chunk)));
  if (d == nullptr) return nullptr;
  d->vma = vma;
  // The chunk joins the list only after the index has accepted it, so a failed allocation leaves
  // no chunk that is listed but cannot be found.
  if (!index_insert(file, t, d)) return nullptr;
  d->next = t->data;
  t->data = d;
  return t->last = d;
}

// Marks the byte as set even when its value is 0. A later record for the same address replaces the
// earlier byte.
bool insert_byte(zel* file, int value, zel_vma addr) {
  data_chunk* d = find_chunk(file, addr);
  if (d == nullptr) return false;
  d->chunk_data[addr & kChunkMask] = static_cast<uint8_t>(value);
  d->chunk_init[addr & kChunkMask] = 1;
  return true;
}

// The digit n that starts a value or a name: its length, with 0 standing for 16.
bool get_length(const char** src, unsigned int* len) {
  // The cast matters where plain char is signed: a byte above 0x7f would otherwise become a
  // negative argument.
  if (!is_hex(static_cast<unsigned char>(**src))) return false;
  *len = hex_value(*(*src)++);
  if (*len == 0) *len = 16;
  return true;
}

// A value: one digit n (0 stands for 16), then n digits, most significant first.
bool getvalue(const char** srcp, zel_vma* valuep) {
  // Works on a copy of the cursor, so on failure neither the caller's position nor its value
  // changes. For example, "41000" gives 0x1000 and moves the cursor by five characters.
  const char* src = *srcp;
  unsigned int len;
  if (!get_length(&src, &len)) return false;
  zel_vma value = 0;
  while (len-- > 0) {
    if (!is_hex(static_cast<unsigned char>(*src))) return false;
    value = (value << 4) | hex_value(*src++);
  }
  *srcp = src;
  *valuep = value;
  return true;
}

// A name: one digit n (0 stands for 16), then n characters.
bool getsym(char* dstp, const char** srcp, unsigned int* lenp) {
  // dstp needs room for 17 bytes: up to 16 characters and the terminator. The cursor and length
  // are stored only on success, though dstp may already be partly filled when the record ends too
  // early.
  const char* src = *srcp;
  unsigned int len;
  if (!get_length(&src, &len)) return false;
  unsigned int i = 0;
  for (; i < len; ++i) {
    if (src[i] == '\0') return false;
    dstp[i] = src[i];
  }
  dstp[i] = '\0';
  *srcp = src + len;
  *lenp = len;
  return true;
}

// Copies len characters and the terminator, so s[len] must be the NUL. first_phase needs this
// because its name buffer is overwritten by the next getsym.
char* arena_copy(zel* file, const char* s, unsigned int len) {
  auto* n = static_cast<char*>(zel_alloc(file, len + 1));
  if (n != nullptr) memcpy(n, s, len + 1);
  return n;
}

// Handles one record's text after the header, which must be NUL-terminated. Type 6 fills the
// image, type 3 describes a section and its symbols, and other types, such as the termination
// record, are accepted without effect.
bool first_phase(zel* file, int type, const char* src) {
  char sym[17];
  switch (type) {
    case '6': {
      zel_vma addr;
      if (!getvalue(&src, &addr)) return false;
      // Data runs to the first pair that is not two hex digits. The terminator is no hex digit, so
      // src[1] is read only when src[0] is a real character.
      while (is_hex(static_cast<unsigned char>(src[0])) &&
             is_hex(static_cast<unsigned char>(src[1]))) {
        if (!insert_byte(file, static_cast<int>(hex_byte(reinterpret_cast<const uint8_t*>(src))),
                         addr))
          return false;
        src += 2;
        ++addr;
      }
      return true;
    }
    case '3': {
      unsigned int len;
      if (!getsym(sym, &src, &len)) return false;
      // Several records may name the same section, as the writer does with one record per symbol,
      // so an existing section is reused and only a new name makes one.
      zel_section* section = zel_get_section_by_name(file, sym);
      // Absolute symbols are written under the absolute section's own name.
      if (section == nullptr && strcmp(sym, zel_abs_section.name) == 0)
        section = &zel_abs_section;
      if (section == nullptr) {
        char* n = arena_copy(file, sym, len);
        if (n == nullptr) return false;
        section = zel_make_section(file, n);
        if (section == nullptr) return false;
      }
      // The rest of the record is a run of items, each started by a digit: 1 gives the section's
      // address range, the others define a symbol.
      while (*src != '\0') {
        switch (*src) {
          case '1': {
            ++src;
            if (zel_is_abs_section(section)) return false;  // it has no address range
            zel_vma low, high;
            if (!getvalue(&src, &low) || !getvalue(&src, &high)) return false;
            section->vma = low;
            section->lma = low;
            // The second value is the address just past the section, so 1000 and 1020 hex give a
            // size of 0x20.
            section->size = high - low;
            section->flags = SEC_HAS_CONTENTS | SEC_LOAD | SEC_ALLOC;
            break;
          }
          case '0': case '2': case '3': case '4': case '6': case '7': case '8': {
            int cls = *src++;
            auto* new_sym =
                static_cast<tekhex_symbol*>(zel_zalloc(file, sizeof(tekhex_symbol)));
            if (new_sym == nullptr) return false;
            new_sym->symbol.owner = file;
            new_sym->symbol.section = section;
            // Digits 0, 2, 3 and 4 mean global, and 6, 7 and 8 local. Nothing else of the class is
            // kept.
            new_sym->symbol.flags = cls < '5' ? SYM_GLOBAL : SYM_LOCAL;
            if (!getsym(sym, &src, &len)) return false;
            new_sym->symbol.name = arena_copy(file, sym, len);
            if (new_sym->symbol.name == nullptr) return false;
            zel_vma val;
            if (!getvalue(&src, &val)) return false;
            // The file holds absolute addresses while symbol values are relative to their section.
            // The vma known at this moment is subtracted, so the range item has to come before the
            // symbols; the writer puts all range records first.
            new_sym->symbol.value = val - section->vma;
            new_sym->prev = tdata(file)->symbols;
            tdata(file)->symbols = new_sym;
            ++file->symbol_count;
            file->flags |= HAS_SYMS;
            break;
          }
          default:
            return false;
        }
      }
      return true;
    }
    default:
      return true;
  }
}

// Reads the file from its start and hands each record's type and text to func. Whatever lies
// between records, such as line ends, is skipped up to the next '%'.
bool pass_over(zel* file, bool (*func)(zel*, int, const char*)) {
  if (zel_seek(file, 0, SEEK_SET) != 0) return false;
  char src[256];
  while (true) {
    uint8_t c;
    do {
      // Running out of input while looking for a record is the normal end; any other read error
      // fails the pass.
      if (zel_bread(&c, 1, file) != 1) return zel_get_error() == zel_error_file_truncated;
    } while (c != '%');
    // Two length digits, the type, then two checksum digits.
    uint8_t hdr[5];
    if (zel_bread(hdr, 5, file) != 5) return false;
    if (!is_hex(hdr[0]) || !is_hex(hdr[1])) return true;
    unsigned int len = hex_byte(hdr);
    // The length counts the five header characters too.
    if (len < 5 || len - 5 >= 255) return false;
    len -= 5;
    if (len != 0 && zel_bread(src, len, file) != len) return false;
    src[len] = '\0';
    if (!func(file, hdr[2], src)) return false;
  }
}

const zel_target* tekhex_object_p(zel* file) {
  tekhex_init();
  uint8_t b[4];
  if (!read_signature(file, b, 4)) return nullptr;
  // The shortest test for a record start: '%', two length digits and a type that is itself a
  // digit.
  if (b[0] != '%' || !is_hex(b[1]) || !is_hex(b[2]) || !is_hex(b[3])) {
    zel_set_error(zel_error_wrong_format);
    return nullptr;
  }
  zel_preserve preserve;
  if (!zel_preserve_save(file, &preserve)) return nullptr;
  // first_phase raises the symbol count as it reads, so the old count is kept here and put back by
  // hand if the pass fails.
  uint32_t symbol_count = file->symbol_count;
  if (!tekhex_mkobject(file)) {
    zel_preserve_restore(file, &preserve);
    return nullptr;
  }
  preserve.marker = file->private_data;
  if (!pass_over(file, first_phase)) {
    zel_preserve_restore(file, &preserve);
    file->symbol_count = symbol_count;
    zel_set_error(zel_error_wrong_format);
    return nullptr;
  }
  zel_preserve_finish(file, &preserve);
  return file->target;
}

// Copies between the caller's buffer and the image one byte at a time, in the direction given by
// get. The buffer is written to only when get is set, which is what makes the const_cast below
// permissible for writers.
bool move_section_contents(zel* file, zel_section* section, const void* locationp,
                           file_ptr offset, zel_size_type count, bool get) {
  // The bytes lie at the section's address plus the offset: a link hands each input
  // section over at its place inside the output section.
  zel_vma addr = section->vma + static_cast<zel_vma>(offset);
  auto* location = static_cast<uint8_t*>(const_cast<void*>(locationp));
  for (zel_size_type i = 0; i < count; ++i) {
    zel_vma a = addr + i;
    zel_vma low = a & kChunkMask;
    if (get) {
      // Reading never makes chunks: bytes no record set read as 0.
      data_chunk* d = find_chunk(file, a, false);
      if (d == nullptr) {
        // A whole block without data: zeros up to its end at once.
        zel_size_type run = kChunkSize - low;
        // For a read of 32 bytes at 0x1ff0 with no chunk at 0, low is 0x1ff0 and the run is 16.
        // Adding run - 1 and the loop's own increment then continues at 0x2000, in the next block.
        if (run > count - i) run = count - i;
        memset(location + i, 0, run);
        i += run - 1;
        continue;
      }
      location[i] = d->chunk_init[low] ? d->chunk_data[low] : 0;
      continue;
    }
    data_chunk* d = find_chunk(file, a);
    if (d == nullptr) return false;
    if (location[i] != 0) {
      // Zero bytes stay uninitialised and are not written as data.
      d->chunk_data[low] = location[i];
      d->chunk_init[low] = 1;
    }
  }
  return true;
}

bool tekhex_get_section_contents(zel* file, zel_section* section, void* location,
                                 file_ptr offset, zel_size_type count) {
  if (section->flags & (SEC_LOAD | SEC_ALLOC))
    return move_section_contents(file, section, location, offset, count, true);
  return false;
}

// Contents only go into the image here. Nothing reaches the file until
// tekhex_write_object_contents walks the chunks.
bool tekhex_set_section_contents(zel* file, zel_section* section, const void* location,
                                 file_ptr offset, zel_size_type count) {
  if (!file->output_has_begun) {
    for (zel_section* s = file->sections; s != nullptr; s = s->next) {
      if (!(s->flags & SEC_LOAD)) continue;
      // Added in 64 bits so that a section reaching the top of a 32-bit address space does not
      // wrap to a small end.
      uint64_t end = static_cast<uint64_t>(s->vma) + s->size;
      for (uint64_t vma = s->vma & ~kChunkMask; vma < end; vma += kChunkSize - 1)
        if (find_chunk(file, static_cast<zel_vma>(vma)) == nullptr) return false;
    }
  }
  if (section->flags & (SEC_LOAD | SEC_ALLOC))
    return move_section_contents(file, section, location, offset, count, false);
  return false;
}

// Output records are built in a string and written at once.
void writevalue(std::string& out, zel_vma value) {
  int len = 8;
  // Drops leading zero digits but keeps at least one: 0x1000 becomes "41000" and 0 becomes "10",
  // the form getvalue reads.
  for (int shift = 28; shift > 0 && ((value >> shift) & 0xf) == 0; shift -= 4) --len;
  static const char kDigits[] = "0123456789ABCDEF";
  out += kDigits[len];
  for (int i = len - 1; i >= 0; --i) out += kDigits[(value >> (i * 4)) & 0xf];
}

void writesym(std::string& out, const char* sym) {
  size_t len = sym != nullptr ? strlen(sym) : 0;
  // A length digit of 0 stands for 16, the longest name a record can hold, so longer names are cut
  // to their first 16 characters. Shorter ones carry their length: ".text" becomes "5.text".
  if (len >= 16) {
    out += '0';
    out.append(sym, 16);
  } else if (len == 0) {
    out += "1$";
  } else {
    static const char kDigits[] = "0123456789ABCDEF";
    out += kDigits[len];
    out += sym;
  }
}

// Frames data as one record. The length has two hex digits, so data may hold at most 250
// characters; the longest built here is a data record of 9 + 64 = 73.
bool out(zel* file, int type, const std::string& data) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string rec = "%";
  unsigned int len = static_cast<unsigned int>(data.size() + 5);
  rec += kDigits[(len >> 4) & 0xf];
  rec += kDigits[len & 0xf];
  rec += static_cast<char>(type);
  // The sum covers the length, type and data characters, but neither '%' nor the checksum itself,
  // and only its low 8 bits are written.
  unsigned int sum = sum_block[static_cast<unsigned char>(rec[1])] +
                     sum_block[static_cast<unsigned char>(rec[2])] +
                     sum_block[static_cast<unsigned char>(type)];
  for (unsigned char c : data) sum += sum_block[c];
  rec += kDigits[(sum >> 4) & 0xf];
  rec += kDigits[sum & 0xf];
  rec += data;
  rec += '\n';
  return zel_bwrite(rec.data(), static_cast<zel_size_type>(rec.size()), file) == rec.size();
}

// Maps a symbol class letter, capital for global, to an item digit. The digits agree with
// first_phase, which takes those below 5 as global; 1 is not used because it introduces an address
// range.
char class_digit(int letter) {
  switch (letter) {
    case 'A': return '2';
    case 'a': return '6';
    case 'D': case 'B': case 'O': return '4';
    case 'd': case 'b': case 'o': return '8';
    case 'T': return '3';
    case 't': return '7';
    default:
      // Other classes (weak, read-only, small data...) have no digit of their own:
      // global ones are written with the spare global digit, local ones as local data.
      return (letter >= 'A' && letter <= 'Z') ? '0' : '8';
  }
}

bool tekhex_write_object_contents(zel* file) {
  tekhex_init();
  static const char kDigits[] = "0123456789ABCDEF";
  for (data_chunk* d = tdata(file)->data; d != nullptr; d = d->next) {
    // Each chunk is written as up to 256 lines of 32 bytes. A line with no byte set is left out;
    // in the others, unset bytes appear as 00.
    for (zel_vma addr = 0; addr < kChunkSize; addr += 32) {
      bool any = false;
      for (int low = 0; low < 32; ++low)
        if (d->chunk_init[addr + low]) any = true;
      if (!any) continue;
      std::string rec;
      writevalue(rec, d->vma + addr);
      for (int low = 0; low < 32; ++low) {
        uint8_t v = d->chunk_data[addr + low];
        rec += kDigits[v >> 4];
        rec += kDigits[v & 0xf];
      }
      if (!out(file, '6', rec)) return false;
    }
  }
  for (zel_section* s = file->sections; s != nullptr; s = s->next) {
    std::string rec;
    writesym(rec, s->name);
    rec += '1';
    writevalue(rec, s->vma);
    // Writes the end address, not the size, matching the subtraction in first_phase. A .text at
    // 0x1000 of size 0x20 gives "5.text14100041020".
    writevalue(rec, s->vma + s->size);
    if (!out(file, '3', rec)) return false;
  }
  if (file->output_symbols != nullptr) {
    for (uint32_t i = 0; i < file->symbol_count && file->output_symbols[i] != nullptr; ++i) {
      zel_symbol* sym = file->output_symbols[i];
      int section_code = zel_decode_symclass(sym);
      if (section_code == '?') continue;
      // Common and undefined symbols have no address to write, so they make the whole write fail,
      // whereas a symbol of class '?' is just skipped.
      if (section_code == 'C' || section_code == 'U') {
        zel_set_error(zel_error_wrong_format);
        return false;
      }
      // A linked symbol still names its input section: it is written under the output
      // section that holds it, at its place there.
      zel_section* sec = sym->section;
      zel_vma value = sym->value;
      if (sec->owner != file && sec->output_section != nullptr && sec->output_section != sec) {
        value += sec->output_offset;
        sec = sec->output_section;
      }
      std::string rec;
      writesym(rec, sec->name);
      rec += class_digit(section_code);
      writesym(rec, sym->name);
      // Makes the address absolute again. A value of 0x10 in an input section placed at offset
      // 0x200 of an output section at 0x1000 is written as 0x1210.
      writevalue(rec, value + sec->vma);
      if (!out(file, '3', rec)) return false;
    }
  }
  // Length 07 covers the five header characters and the data "10", which is the value 0. The type
  // is 8, and the checksum is 0 + 7 + 8 + 1 + 0 = 16, or 10 hex.
  static const char kEnd[] = "%0781010\n";
  return zel_bwrite(kEnd, sizeof kEnd - 1, file) == sizeof kEnd - 1;
}

// A size in bytes, with one extra slot for the null that ends the table.
long tekhex_get_symtab_upper_bound(zel* file) {
  return static_cast<long>((file->symbol_count + 1) * sizeof(zel_symbol*));
}

// The table needs symbol_count + 1 slots. Its entries point into the file's own symbol records, so
// they are not separate copies.
long tekhex_canonicalize_symtab(zel* file, zel_symbol** table) {
  uint32_t c = file->symbol_count;
  table[c] = nullptr;
  // The list is newest first, so the array is filled from its end.
  uint32_t i = c;
  for (tekhex_symbol* p = tdata(file) != nullptr ? tdata(file)->symbols : nullptr;
       p != nullptr && i > 0; p = p->prev)
    table[--i] = &p->symbol;
  return c;
}

// The symbol is neither linked into the file's list nor counted; the caller gets a zeroed symbol
// with just its owner set.
zel_symbol* tekhex_make_empty_symbol(zel* file) {
  auto* n = static_cast<tekhex_symbol*>(zel_zalloc(file, sizeof(tekhex_symbol)));
  if (n == nullptr) return nullptr;
  n->symbol.owner = file;
  return &n->symbol;
}

void tekhex_print_symbol(zel* file, void* filep, zel_symbol* symbol,
                         zel_print_symbol_type how) {
  FILE* stream = static_cast<FILE*>(filep);
  switch (how) {
    case zel_print_symbol_name:
      fprintf(stream, "%s", symbol->name);
      break;
    case zel_print_symbol_all: {
      const char* section_name = symbol->section->name;
      zel_print_symbol_vandf(file, stream, symbol);
      fprintf(stream, " %-5s %s", section_name, symbol->name);
      break;
    }
    default:
      break;
  }
}

// Starts from the generic template and replaces the entries this format handles itself; slots not
// assigned here keep the template's values.
constexpr zel_target make_tekhex_vec() {
  zel_target t = zel_generic_target_template();
  t._zel_final_link = _zel_generic_final_link;
  t.name = "tekhex";
  t.flavour = zel_target_tekhex_flavour;
  t.object_flags = 0x1bf;
  t.section_flags = 0x177;
  t._zel_check_format[zel_object] = tekhex_object_p;
  t._zel_set_format[zel_object] = tekhex_mkobject;
  t._zel_write_contents[zel_object] = tekhex_write_object_contents;
  t._zel_get_section_contents = tekhex_get_section_contents;
  t._zel_set_section_contents = tekhex_set_section_contents;
  t._zel_get_symtab_upper_bound = tekhex_get_symtab_upper_bound;
  t._zel_canonicalize_symtab = tekhex_canonicalize_symtab;
  t._zel_make_empty_symbol = tekhex_make_empty_symbol;
  t._zel_print_symbol = tekhex_print_symbol;
  zel_target_set_archive_members_only(t);
  return t;
}

}  // namespace

const zel_target zel_tekhex_vec = make_tekhex_vec();

// The displayer's own ELF reading layer: in-memory records for both classes and byte
// orders, the per-object tables that every display shares, and the bounded readers of
// file data. Every display reads the file only through this.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "vennik/dwarf/dwarf_display.h"

namespace skarv {

// One per process, overwritten for every object.
struct elf_header_record {
  uint8_t e_ident[16];
  uint32_t e_type, e_machine, e_version;
  uint64_t e_entry, e_phoff, e_shoff;
  uint32_t e_flags;
  uint32_t e_ehsize, e_phentsize, e_phnum, e_shentsize, e_shnum, e_shstrndx;
};

struct section_record {
  uint32_t sh_name, sh_type;
  uint64_t sh_flags, sh_addr, sh_size, sh_entsize;
  uint32_t sh_link, sh_info;
  uint64_t sh_offset;
  uint32_t sh_addralign;
};

struct symbol_record {
  uint64_t st_value, st_size;
  uint32_t st_name;
  uint8_t st_info, st_other;
  uint32_t st_shndx;
};

struct relocation_record {
  uint64_t r_offset, r_info, r_addend;
};

struct segment_record {
  uint32_t p_type, p_flags;
  uint64_t p_offset, p_vaddr, p_paddr, p_filesz, p_memsz, p_align;
};

// Bytes read from the file, owned; always followed by one NUL so that string tables end.
class Data {
 public:
  Data() = default;
  Data(uint8_t* p, size_t n) : p_(p), n_(n) {}
  const uint8_t* get() const { return p_.get(); }
  uint8_t* get() { return p_.get(); }
  size_t size() const { return n_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() { p_.reset(); n_ = 0; }
  uint8_t* release() { n_ = 0; return p_.release(); }

 private:
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, Free> p_;
  size_t n_ = 0;
};

// A string table as loaded: the bytes and their count.
struct StringTable {
  Data data;
  uint64_t size = 0;
  bool has(uint64_t off) const { return data && off < size; }
  const char* at(uint64_t off) const { return reinterpret_cast<const char*>(data.get()) + off; }
};

enum address_print_mode {
  hex_plain = 0, signed_decimal, decimal_width5, unsigned_decimal, hex_0x, hex_0x_padded,
  hex_padded
};

// ---- Process-wide state of the object being displayed ----
extern elf_header_record elf_header;
extern bool file_is_32bit;
extern bool file_is_big_endian;
extern bool wide_output;
extern uint64_t archive_member_offset, archive_member_size;
extern uint64_t current_file_size;  // bytes from archive_member_offset to the file's end

extern std::vector<section_record> section_table;
extern bool have_section_table;
extern std::vector<segment_record> segment_table;
extern bool have_segment_table;
extern StringTable section_names;
extern StringTable dynamic_strings;
extern std::vector<symbol_record> dynamic_symbols;
extern bool have_dynamic_symbols;
extern uint64_t dynamic_symbol_count;
extern const section_record* extended_index_section;
extern uint64_t dynamic_tag_values[24];
extern uint64_t version_tag_values[16];
extern unsigned frame_address_size;

// ---- Byte order ----
uint64_t read_target_value(const uint8_t* p, int size);
void store_target_value(uint8_t* p, uint64_t value, int size);
void select_byte_order(bool big_endian);

// ---- Messages: "skarv: Warning: " / "skarv: Error: ", never ending the program ----
// They are the DWARF display's, so that its messages and ours read alike.
using ::error;
using ::warn;
extern const char* program_name;

// ---- Readers ----
// Reads size x count bytes at the object-relative offset; an empty Data after the
// reader's message (none for a zero size or count).
Data read_file_data(FILE* file, uint64_t offset, uint64_t size, uint64_t count,
                    const char* reason);
// The same into a caller's buffer of size x count bytes.
bool read_file_data_into(void* buffer, FILE* file, uint64_t offset, uint64_t size,
                         uint64_t count, const char* reason);

bool read_section_headers(FILE* file, unsigned count);
bool read_program_headers(FILE* file);
// Reads a symbol table section; false after a message.
bool read_symbols(FILE* file, const section_record& section, std::vector<symbol_record>& out);
bool read_relocation_entries(FILE* file, uint64_t offset, uint64_t size,
                             std::vector<relocation_record>& out);
// The info word of an entry as the displays decode it. A little-endian ELF64 MIPS entry
// holds a 32-bit symbol index and then four single bytes; the word is rebuilt with the
// index in its high half and those bytes, first to last, from the most significant down.
uint64_t relocation_info_word(uint64_t r_info);
bool read_rel_entries(FILE* file, uint64_t offset, uint64_t size,
                      std::vector<relocation_record>& out);
// Reads count values of entry_size bytes from the stream's current position.
bool read_dynamic_values(FILE* file, unsigned entry_size, uint64_t count,
                         std::vector<uint64_t>& out);
uint64_t vaddr_to_file_offset(FILE* file, uint64_t addr, uint64_t size);
// Seeks to the object-relative offset; false when the seek fails.
bool seek_object(FILE* file, uint64_t offset);

// ---- Section numbers ----
uint64_t section_number_to_index(uint64_t number);
bool valid_section_number(uint64_t number);
const section_record* section_by_number(uint64_t number);
const char* section_name_text(const section_record* section);
const section_record* find_section_by_name(const char* name);
unsigned section_display_number(size_t index);

// ---- Printing ----
int print_address_value(uint64_t value, address_print_mode mode);
void print_fixed_width_symbol(int width, const char* text);
uint32_t read_uleb128_value(const uint8_t* p, const uint8_t* end, unsigned* length);
// Formats a time stamp as "%04u-%02u-%02uT%02u:%02u:%02u" (UTC).
const char* utc_time_text(uint64_t seconds);

// Resets every per-object table to empty.
void free_object_tables();

}  // namespace skarv

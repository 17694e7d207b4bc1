// The a.out back end: the 32-byte exec header, the per-file data (`aout_file_info`), the
// vector's back-end data (`aout_backend_data`), the converted symbol record and the shared
// a.out operations (names beginning `aout_32_`), written once for any a.out vector; byte
// order comes through the vector's header accessors.
#pragma once

#include <cstdint>
#include <type_traits>

#include "zel/libzel/libzel.h"

constexpr unsigned EXEC_BYTES_SIZE = 32;
constexpr unsigned AOUT_SYMESZ = 12;
constexpr unsigned RELOC_STD_SIZE = 8;
constexpr unsigned RELOC_EXT_SIZE = 12;

constexpr uint32_t OMAGIC = 0407;
constexpr uint32_t NMAGIC = 0410;
constexpr uint32_t ZMAGIC = 0413;
constexpr uint32_t QMAGIC = 0314;
constexpr uint32_t BMAGIC = 0415;

inline uint32_t N_MAGIC(int32_t info) { return static_cast<uint32_t>(info) & 0xffff; }
inline uint32_t N_MACHTYPE(int32_t info) { return (static_cast<uint32_t>(info) >> 16) & 0xff; }

// Symbol types.
enum : uint8_t {
  N_UNDF = 0, N_EXT = 1, N_ABS = 2, N_TEXT = 4, N_DATA = 6, N_BSS = 8, N_INDR = 0x0a,
  N_FN_SEQ = 0x0c, N_WEAKU = 0x0d, N_WEAKA = 0x0e, N_WEAKT = 0x0f, N_WEAKD = 0x10,
  N_WEAKB = 0x11, N_COMM = 0x12, N_SETA = 0x14, N_SETT = 0x16, N_SETD = 0x18, N_SETB = 0x1a,
  N_SETV = 0x1c, N_WARNING = 0x1e, N_FN = 0x1f,
};
constexpr uint8_t N_TYPE = 0x1e;
constexpr uint8_t N_STAB = 0xe0;

struct aout_header {
  int32_t a_info;
  uint32_t a_text, a_data, a_bss, a_syms, a_entry, a_trsize, a_drsize;
};

enum aout_magic_kind { undecided_magic = 0, z_magic = 1, o_magic = 2, n_magic = 3 };

struct aout_file_info {
  aout_header* hdr;
  struct aout_symbol_record* symbols;
  zel_section* textsec;
  zel_section* datasec;
  zel_section* bsssec;
  file_ptr sym_filepos;
  file_ptr str_filepos;
  unsigned reloc_entry_size;
  unsigned symbol_entry_size;
  uint32_t page_size, segment_size, zmagic_disk_block_size, exec_bytes_size;
  // 2: header in text (QMAGIC); 1: a ZMAGIC file read with its header in the text (its
  // entry leaves room for it), whose copies keep that layout.
  unsigned subformat;
  aout_magic_kind magic;
  char* line_buf;
  uint8_t* external_syms;  // malloc'd raw records
  uint32_t external_sym_count;
  char* external_strings;  // malloc'd, size + 1 bytes
  uint32_t external_string_size;
  zel_link_hash_entry** sym_hashes;
  aout_header header;
};
static_assert(std::is_trivially_destructible_v<aout_file_info>);

inline aout_file_info* adata(zel* file) { return static_cast<aout_file_info*>(file->private_data); }
inline aout_header* exec_hdr(zel* file) { return adata(file)->hdr; }

struct aout_backend_data {
  bool zmagic_mapped_contiguous;
  bool text_includes_header;
  bool entry_is_text_address;
  zel_vma default_text_vma;
  bool (*set_sizes)(zel*);
  bool exec_header_not_counted;
  bool (*add_dynamic_symbols)(zel*, zel_link_info*, void*, void*, void*, void*);
  bool (*add_one_symbol)(zel_link_info*, zel*, const char*, uint32_t, zel_section*, zel_vma,
                         const char*, bool, bool, zel_link_hash_entry**);
  bool (*link_dynamic_object)(zel_link_info*, zel*);
  bool (*write_dynamic_symbol)(zel*, zel_link_info*, void*);
  bool (*check_dynamic_reloc)(zel_link_info*, zel*, zel_section*, void*, void*, uint8_t*, bool*, zel_vma*);
  bool (*finish_dynamic_link)(zel*, zel_link_info*);
};

inline const aout_backend_data* aout_backend(const zel* file) {
  return static_cast<const aout_backend_data*>(file->target->backend_data);
}

struct aout_symbol_record {
  zel_symbol symbol;
  int16_t desc;
  int8_t other;
  uint8_t type;
};
static_assert(std::is_trivially_destructible_v<aout_symbol_record>);

// Where the sections lie: the vector's rules of position, applied to the header of a file
// being read (the callback of recognition).
typedef const zel_target* (*aout_position_callback)(zel*);

void aout_32_swap_exec_header_in(zel* file, const uint8_t* raw, aout_header* execp);
void aout_32_swap_exec_header_out(zel* file, const aout_header* execp, uint8_t* raw);
const zel_target* aout_32_some_aout_object_p(zel* file, const aout_header* execp,
                                            aout_position_callback callback);
bool aout_32_mkobject(zel* file);
bool aout_32_make_sections(zel* file);
bool aout_32_new_section_hook(zel* file, zel_section* section);
bool aout_32_set_arch_mach(zel* file, zel_architecture arch, unsigned long machine);
unsigned aout_32_machine_type(zel_architecture arch, unsigned long machine, bool* unknown);
bool aout_32_adjust_sizes_and_vmas(zel* file, zel_size_type* text_size);
bool aout_32_set_section_contents(zel* file, zel_section* section, const void* location,
                                  file_ptr offset, zel_size_type count);
int aout_32_sizeof_headers(zel* file, zel_link_info* info);
bool aout_32_zel_free_cached_info(zel* file);
// True for a section other than the three that is written as part of the text.
bool aout_section_merges_with_text(zel* file, const zel_section* section);

bool aout_get_external_symbols(zel* file);
bool aout_32_translate_symbol_table(zel* file, aout_symbol_record* in, const uint8_t* ext,
                                    uint32_t count, const char* str, uint32_t strsize,
                                    bool dynamic);
bool aout_32_slurp_symbol_table(zel* file);
long aout_32_canonicalize_symtab(zel* file, zel_symbol** location);
long aout_32_get_symtab_upper_bound(zel* file);
zel_symbol* aout_32_make_empty_symbol(zel* file);
bool aout_32_write_syms(zel* file);
void aout_32_get_symbol_info(zel* file, zel_symbol* symbol, struct zel_symbol_info* ret);
void aout_32_print_symbol(zel* file, void* stream, zel_symbol* symbol, zel_print_symbol_type how);
long aout_32_read_minisymbols(zel* file, bool dynamic, void** minisyms, unsigned int* size);
zel_symbol* aout_32_minisymbol_to_symbol(zel* file, bool dynamic, const void* minisym,
                                         zel_symbol* spare);
bool aout_32_find_nearest_line(zel* file, zel_section* section, zel_symbol** symbols,
                               zel_vma offset, const char** filename_ptr,
                               const char** functionname_ptr, unsigned int* line_ptr);
zel_line_entry* aout_32_get_lineno(zel* file, zel_symbol* symbol);

bool aout_32_slurp_reloc_table(zel* file, zel_section* asect, zel_symbol** symbols);
bool aout_32_squirt_out_relocs(zel* file, zel_section* section);
long aout_32_canonicalize_reloc(zel* file, zel_section* section, zel_reloc_entry** relptr,
                                zel_symbol** symbols);
long aout_32_get_reloc_upper_bound(zel* file, zel_section* asect);
const zel_reloc_howto* aout_32_reloc_type_lookup(zel* file, zel_reloc_code code);
const zel_reloc_howto* aout_32_reloc_name_lookup(zel* file, const char* name);
// The howto of a standard record by its flag-bit index, of an extended one by its type;
// null for a hole. The 24-bit symbol index of a record, both ways, by header byte order.
const zel_reloc_howto* aout_std_howto(unsigned index);
const zel_reloc_howto* aout_ext_howto(unsigned type);
uint32_t aout_reloc_index(const zel* file, const uint8_t* record);
void aout_put_reloc_index(const zel* file, uint32_t index, uint8_t* record);

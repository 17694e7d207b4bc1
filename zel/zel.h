// The object-file library's public interface: the open file (`zel`), its sections and
// symbols, the error code and handler, and every operation the programs call. Include
// this header alone; it brings in the flag table, architectures, relocations, hash tables
// and target vectors.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <sys/stat.h>
#include <type_traits>

#include "zel/arch.h"
#include "zel/flags.h"
#include "zel/hash.h"
#include "zel/reloc.h"
#include "zel/target.h"

struct objalloc;
struct zel_iovec;

// ---------------------------------------------------------------------------------------
// The open file.

struct zel_read_block;
struct zel_write_block;

// What a file keeps of its section names before its section table is filled. Sections
// are entered in the table on the first lookup by name, in the order they were made: most
// inputs are never asked for a section by name, or only for names they lack, which the
// bits of `seen` (two for each name made) answer.
struct zel_section_names {
  static constexpr uint32_t kBits = 1024;
  bool filled;
  zel_hash_entry* first_unentered;  // chained through the entries' `next`
  zel_hash_entry* last_unentered;
  uint32_t seen[kBits / 32];
};

struct zel {
  uint32_t id;
  const char* filename;
  const zel_target* target;
  void* stream;
  const zel_iovec* io_ops;
  bool cacheable;
  bool target_defaulted;
  zel* lru_prev;
  zel* lru_next;
  file_ptr position;
  bool opened_once;
  bool mtime_set;
  int32_t mtime;
  // The size of a file opened for reading, asked of the system once (the record that owns
  // the stream keeps it for its archive members too).
  bool size_known;
  file_ptr known_size;
  // The read buffer of an open stream only read (the open-file cache's own).
  zel_read_block* read_block;
  // The write buffer of an open stream written (the open-file cache's own).
  zel_write_block* write_block;
  zel_format format;
  zel_direction direction;
  uint32_t flags;
  ufile_ptr origin;
  bool output_has_begun;
  zel_hash_table section_table;
  zel_section_names section_names;
  zel_section* sections;
  zel_section* section_last;
  uint32_t section_count;
  zel_vma start_address;
  uint32_t symbol_count;
  zel_symbol** output_symbols;
  uint32_t dynamic_symbol_count;
  const zel_arch_info* arch_info;
  bool no_export;
  void* member_data;  // second word: the member's size in bytes
  zel* containing_archive;
  zel* archive_next;
  zel* archive_head;
  bool has_armap;
  zel* link_next;
  int32_t archive_pass;
  void* private_data;
  void* user_data;
  objalloc* arena;
  // A write to the file failed: closing reports failure and removes the output.
  bool output_failed;
  // The bytes the file was read from when its contents were rebuilt in memory from them
  // (an import record turned into an object): what an archive stores for the file. Heap
  // memory, freed with the record, since the arena may go before.
  uint8_t* original_bytes;
  zel_size_type original_size;
  // The sections (by index) whose header warnings were given: recognition reads the
  // section headers once for every vector it tries, and each warning is given once.
  int sections_warned_about;
};

// The stream of an in-memory file (heap memory that closing does not free).
struct zel_in_memory {
  zel_size_type size;
  uint8_t* buffer;
};

// ---------------------------------------------------------------------------------------
// Sections.

struct zel_link_order;
struct zel_symbol;

// A relocation made for a constructor section.
struct relent_chain {
  zel_reloc_entry relent;
  relent_chain* next;
};

// An element of a COFF-style line-number cache: line 0 starts a function's run.
struct zel_line_entry {
  uint32_t line_number;
  union {
    zel_symbol* sym;
    zel_vma offset;
  } u;
};

union zel_section_link_list {
  zel_link_order* link_order;
  zel_section* s;
};

struct zel_section {
  const char* name;
  int id;
  int index;
  zel_section* next;
  zel_section* prev;
  uint32_t flags;
  unsigned int address_set_by_user : 1;
  unsigned int linker_mark : 1;
  unsigned int linker_has_input : 1;
  unsigned int gc_mark : 1;
  unsigned int segment_mark : 1;
  unsigned int sec_info_kind : 3;  // zel_sec_info_kind
  unsigned int use_rela : 1;
  zel_vma vma;
  zel_vma lma;
  zel_size_type size;
  zel_size_type prior_size;
  zel_vma output_offset;
  zel_section* output_section;
  uint32_t alignment_power;
  zel_reloc_entry* relocations;
  zel_reloc_entry** output_relocations;
  uint32_t relocation_count;
  file_ptr contents_position;
  file_ptr relocations_position;
  file_ptr lines_position;
  void* user_data;
  uint8_t* contents;
  zel_line_entry* line_numbers;
  uint32_t line_number_count;
  uint32_t entry_size;
  zel_section* kept_instead;
  file_ptr moving_lines_position;
  int format_index;
  void* backend_section_data;
  relent_chain* constructor_relocs;
  zel* owner;
  zel_symbol* symbol;
  zel_symbol** symbol_pointer;
  zel_section_link_list link_list_head;
  zel_section_link_list link_list_tail;
};
static_assert(std::is_trivially_destructible_v<zel_section>);

// The shared pseudo sections.
extern zel_section zel_com_section;
extern zel_section zel_und_section;
extern zel_section zel_abs_section;
extern zel_section zel_ind_section;

inline bool zel_is_abs_section(const zel_section* s) { return s == &zel_abs_section; }
inline bool zel_is_und_section(const zel_section* s) { return s == &zel_und_section; }
inline bool zel_is_ind_section(const zel_section* s) { return s == &zel_ind_section; }
inline bool zel_is_com_section(const zel_section* s) {
  return s != nullptr && (s->flags & SEC_IS_COMMON) != 0;
}
inline bool zel_is_const_section(const zel_section* s) {
  return s == &zel_com_section || s == &zel_und_section || s == &zel_abs_section ||
         s == &zel_ind_section;
}
// The section's size on disk: `prior_size` when set, else `size`.
inline zel_size_type zel_section_disk_size(const zel_section* s) {
  return s->prior_size != 0 ? s->prior_size : s->size;
}

zel_section* zel_get_section_by_name(zel* file, const char* name);
zel_section* zel_get_section_by_name_if(zel* file, const char* name,
                                        bool (*test)(zel*, zel_section*, void*), void* data);
char* zel_get_unique_section_name(zel* file, const char* templat, int* count);
zel_section* zel_make_section_old_way(zel* file, const char* name);
zel_section* zel_make_section_anyway_with_flags(zel* file, const char* name, uint32_t flags);
zel_section* zel_make_section_anyway(zel* file, const char* name);
zel_section* zel_make_section_with_flags(zel* file, const char* name, uint32_t flags);
zel_section* zel_make_section(zel* file, const char* name);
bool zel_set_section_flags(zel* file, zel_section* section, uint32_t flags);
bool zel_set_section_size(zel* file, zel_section* section, zel_size_type size);
void zel_map_over_sections(zel* file, void (*func)(zel*, zel_section*, void*), void* data);
zel_section* zel_sections_find_if(zel* file, bool (*test)(zel*, zel_section*, void*),
                                  void* data);
void zel_section_list_clear(zel* file);
bool zel_set_section_contents(zel* file, zel_section* section, const void* data,
                              file_ptr offset, zel_size_type count);
bool zel_get_section_contents(zel* file, zel_section* section, void* location,
                              file_ptr offset, zel_size_type count);
bool zel_malloc_and_get_section(zel* file, zel_section* section, uint8_t** buf);
void zel_set_reloc(zel* file, zel_section* section, zel_reloc_entry** relocs,
                   unsigned int count);

// ---------------------------------------------------------------------------------------
// Symbols.

struct zel_symbol {
  zel* owner;
  const char* name;
  zel_vma value;
  uint32_t flags;
  zel_section* section;
  void* user_data;
};
static_assert(std::is_trivially_destructible_v<zel_symbol>);

struct zel_symbol_info {
  zel_vma value;
  char type;
  const char* name;
  // Filled by back ends with stabs symbols.
  unsigned char stab_type;
  char stab_other;
  short stab_desc;
  const char* stab_name;
};
typedef zel_symbol_info symbol_info;

inline const char* zel_asymbol_name(const zel_symbol* s) { return s->name; }
inline zel_vma zel_asymbol_value(const zel_symbol* s) {
  return s->section->vma + s->value;
}

bool zel_is_local_label(zel* file, zel_symbol* symbol);
bool zel_set_symtab(zel* file, zel_symbol** symbols, unsigned int count);
void zel_print_symbol_vandf(zel* file, void* stream, zel_symbol* symbol);
int zel_decode_symclass(zel_symbol* symbol);
bool zel_is_undefined_symclass(int symclass);
void zel_symbol_info(zel_symbol* symbol, struct zel_symbol_info* info);
zel_symbol* zel_make_empty_symbol(zel* file);

// ---------------------------------------------------------------------------------------
// Errors.

enum zel_error_type : int {
  zel_error_none = 0,
  zel_error_system_call = 1,
  zel_error_invalid_target = 2,
  zel_error_wrong_format = 3,
  zel_error_archive_member_wrong_format = 4,
  zel_error_invalid_operation = 5,
  zel_error_memory_exhausted = 6,
  zel_error_no_symbols = 7,
  zel_error_no_archive_index = 8,
  zel_error_no_more_archived_files = 9,
  zel_error_malformed_archive = 10,
  zel_error_format_not_recognized = 11,
  zel_error_ambiguous_format = 12,
  zel_error_no_section_contents = 13,
  zel_error_nonrepresentable_section = 14,
  zel_error_missing_debug_section = 15,
  zel_error_bad_value = 16,
  zel_error_file_truncated = 17,
  zel_error_file_too_big = 18,
  zel_error_reading_input = 19,
  zel_error_invalid_error_code = 20,
};

zel_error_type zel_get_error();
// For zel_error_reading_input, `input_file` and `input_error` name the file and its own
// error (which must be below 19).
void zel_set_error(zel_error_type code, zel* input_file = nullptr,
                   zel_error_type input_error = zel_error_none);
const char* zel_errmsg(zel_error_type code);
void zel_perror(const char* message);

typedef void (*zel_error_handler_type)(const char* format, ...);
zel_error_handler_type zel_set_error_handler(zel_error_handler_type handler);
zel_error_handler_type zel_get_error_handler();
void zel_set_error_program_name(const char* name);
void _zel_default_error_handler(const char* format, ...);
// The current handler; library code reports through it.
extern zel_error_handler_type _zel_error_handler;

void zel_assert(const char* file, int line);
[[noreturn]] void _zel_abort(const char* file, int line, const char* function);
void warn_deprecated(const char* what, const char* file, int line, const char* function);
#define ZEL_ASSERT(x)                       \
  do {                                      \
    if (!(x)) zel_assert(__FILE__, __LINE__); \
  } while (0)
#define zel_abort() _zel_abort(__FILE__, __LINE__, __func__)

// ---------------------------------------------------------------------------------------
// Opening, recognising and closing.

void zel_init();
zel* zel_fopen(const char* filename, const char* target, const char* mode, int fd);
zel* zel_openr(const char* filename, const char* target);
zel* zel_fdopenr(const char* filename, const char* target, int fd);
zel* zel_openstreamr(const char* filename, const char* target, FILE* stream);
zel* zel_openr_iovec(const char* filename, const char* target,
                     void* (*open_func)(zel* file, void* open_closure), void* open_closure,
                     file_ptr (*pread_func)(zel* file, void* stream, void* buf,
                                            file_ptr nbytes, file_ptr offset),
                     int (*close_func)(zel* file, void* stream),
                     int (*stat_func)(zel* file, void* stream, struct stat* sb));
zel* zel_openw(const char* filename, const char* target);
zel* zel_create(const char* filename, zel* templ);
bool zel_make_writable(zel* file);
bool zel_make_readable(zel* file);
bool zel_close(zel* file);
bool zel_close_all_done(zel* file);

void* zel_alloc(zel* file, zel_size_type size);
void* zel_alloc2(zel* file, zel_size_type count, zel_size_type size);
void* zel_zalloc(zel* file, zel_size_type size);
void* zel_zalloc2(zel* file, zel_size_type count, zel_size_type size);
void zel_release(zel* file, void* block);

bool zel_check_format(zel* file, zel_format format);
bool zel_check_format_matches(zel* file, zel_format format, char*** matching);
bool zel_set_format(zel* file, zel_format format);
const char* zel_format_string(zel_format format);
const char* zel_core_file_failing_command(zel* file);
int zel_core_file_failing_signal(zel* file);
bool core_file_matches_executable_p(zel* core_file, zel* exec_file);
bool generic_core_file_matches_executable_p(zel* core_file, zel* exec_file);

// ---------------------------------------------------------------------------------------
// File I/O and the open-file cache.

zel_size_type zel_bread(void* buf, zel_size_type size, zel* file);
// Reads `size` bytes at `offset` of what the file was read from: the bytes a file rebuilt in
// memory (an import record) was made from, else its stream's. Answers as zel_bread does.
zel_size_type zel_bread_original(void* buf, zel_size_type size, file_ptr offset, zel* file);
zel_size_type zel_bwrite(const void* buf, zel_size_type size, zel* file);
file_ptr zel_tell(zel* file);
int zel_seek(zel* file, file_ptr position, int direction);
int zel_flush(zel* file);
int zel_stat(zel* file, struct stat* statbuf);
int32_t zel_get_mtime(zel* file);
file_ptr zel_get_size(zel* file);
bool zel_cache_close(zel* file);
bool zel_cache_close_all();

// ---------------------------------------------------------------------------------------
// File-wide operations.

bool zel_set_file_flags(zel* file, uint32_t flags);
bool zel_set_start_address(zel* file, zel_vma address);
unsigned int zel_get_gp_size(zel* file);
void zel_set_gp_size(zel* file, unsigned int value);
zel_vma _zel_get_gp_value(zel* file);
void _zel_set_gp_value(zel* file, zel_vma value);
zel_vma zel_scan_vma(const char* string, const char** end, int base);
void zel_sprintf_vma(zel* file, char* buf, zel_vma value);
void zel_fprintf_vma(zel* file, void* stream, zel_vma value);
int zel_get_arch_size(zel* file);
int zel_get_sign_extend_vma(zel* file);
bool zel_alt_mach_code(zel* file, int alternative);
bool zel_record_phdr(zel* file, unsigned long type, bool flags_valid, uint32_t flags,
                     bool at_valid, zel_vma at, bool includes_filehdr, bool includes_phdrs,
                     unsigned int count, zel_section** secs);
zel_vma zel_emul_get_maxpagesize(const char* emul);
void zel_emul_set_maxpagesize(const char* emul, zel_vma size);
zel_vma zel_emul_get_commonpagesize(const char* emul);
void zel_emul_set_commonpagesize(const char* emul, zel_vma size);

// The state a recogniser saves before building anything, to put back on failure.
struct zel_preserve {
  void* marker;
  void* private_data;
  uint32_t flags;
  const zel_arch_info* arch_info;
  zel_section* sections;
  zel_section* section_last;
  uint32_t section_count;
  zel_hash_table section_table;
  zel_section_names section_names;
};
bool zel_preserve_save(zel* file, zel_preserve* preserve);
void zel_preserve_restore(zel* file, zel_preserve* preserve);
void zel_preserve_finish(zel* file, zel_preserve* preserve);

char* zel_demangle(zel* file, const char* name, int options);
// The name of a stab type ("SO", "FUN", "SLINE" ...), or null for a code without one.
const char* zel_get_stab_name(int type);
// Applies the relocations of a stab section (plain 32-bit absolute ones) to its `size`
// bytes of `contents`, read against `symbols`, the file's symbol table; false on a failure
// to read them or on another kind of relocation ("Unsupported .stab relocation").
bool zel_relocate_stab_section(zel* file, zel_section* section, uint8_t* contents, zel_size_type size,
                               zel_symbol** symbols);

// ---------------------------------------------------------------------------------------
// Byte order, LEB128 and heap allocation.

zel_vma zel_getb16(const void* p);
zel_vma zel_getl16(const void* p);
zel_signed_vma zel_getb_signed_16(const void* p);
zel_signed_vma zel_getl_signed_16(const void* p);
void zel_putb16(zel_vma data, void* p);
void zel_putl16(zel_vma data, void* p);
zel_vma zel_getb32(const void* p);
zel_vma zel_getl32(const void* p);
zel_signed_vma zel_getb_signed_32(const void* p);
zel_signed_vma zel_getl_signed_32(const void* p);
void zel_putb32(zel_vma data, void* p);
void zel_putl32(zel_vma data, void* p);
uint64_t zel_getb64(const void* p);
uint64_t zel_getl64(const void* p);
int64_t zel_getb_signed_64(const void* p);
int64_t zel_getl_signed_64(const void* p);
void zel_putb64(uint64_t data, void* p);
void zel_putl64(uint64_t data, void* p);
uint64_t zel_get_bits(const void* p, int bits, bool big_p);
void zel_put_bits(uint64_t data, void* p, int bits, bool big_p);
bool zel_write_bigendian_4byte_int(zel* file, unsigned int i);

// Little-endian 16- and 32-bit fields at unaligned addresses, inline: each is a single
// load or store on this host.
inline uint32_t zel_inline_getl16(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return b[0] | static_cast<uint32_t>(b[1]) << 8;
}
inline uint32_t zel_inline_getl32(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return b[0] | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
}
inline void zel_inline_putl16(uint32_t v, void* p) {
  auto* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(v);
  b[1] = static_cast<uint8_t>(v >> 8);
}
inline void zel_inline_putl32(uint32_t v, void* p) {
  auto* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(v);
  b[1] = static_cast<uint8_t>(v >> 8);
  b[2] = static_cast<uint8_t>(v >> 16);
  b[3] = static_cast<uint8_t>(v >> 24);
}

// A vector's 16- and 32-bit accessors, with the little-endian ones done inline: every
// field of every input and every relocated field goes through these, and a call through
// the vector costs more than the access. Other byte orders call the vector's routine.
inline zel_vma zel_read_16_with(zel_vma (*get)(const void*), const void* p) {
  return get == zel_getl16 ? zel_inline_getl16(p) : get(p);
}
inline zel_vma zel_read_32_with(zel_vma (*get)(const void*), const void* p) {
  return get == zel_getl32 ? zel_inline_getl32(p) : get(p);
}
inline void zel_write_16_with(void (*put)(zel_vma, void*), zel_vma v, void* p) {
  if (put == zel_putl16) zel_inline_putl16(static_cast<uint32_t>(v), p);
  else put(v, p);
}
inline void zel_write_32_with(void (*put)(zel_vma, void*), zel_vma v, void* p) {
  if (put == zel_putl32) zel_inline_putl32(static_cast<uint32_t>(v), p);
  else put(v, p);
}

// Reads of a file's data in its vector's byte orders.
#define zel_get_16(file, p) zel_read_16_with((file)->target->zel_getx16, (p))
#define zel_get_32(file, p) zel_read_32_with((file)->target->zel_getx32, (p))
#define zel_get_64(file, p) ((file)->target->zel_getx64(p))
#define zel_put_16(file, v, p) zel_write_16_with((file)->target->zel_putx16, (v), (p))
#define zel_put_32(file, v, p) zel_write_32_with((file)->target->zel_putx32, (v), (p))
#define zel_put_64(file, v, p) ((file)->target->zel_putx64((v), (p)))
#define H_GET_16(file, p) zel_read_16_with((file)->target->zel_h_getx16, (p))
#define H_GET_32(file, p) zel_read_32_with((file)->target->zel_h_getx32, (p))
#define H_PUT_16(file, v, p) zel_write_16_with((file)->target->zel_h_putx16, (v), (p))
#define H_PUT_32(file, v, p) zel_write_32_with((file)->target->zel_h_putx32, (v), (p))

// Unbounded LEB128 decoders: the caller must know that a terminating byte follows. Use
// the bounded forms where the end of the data is known.
zel_vma read_unsigned_leb128(zel* file, const uint8_t* buf, unsigned int* bytes_read);
zel_signed_vma read_signed_leb128(zel* file, const uint8_t* buf, unsigned int* bytes_read);
// Bounded forms: never read at or past `end`; a run that reaches `end` without a
// terminating byte stops there (bytes_read counts what was read).
zel_vma read_unsigned_leb128_bounded(const uint8_t* buf, const uint8_t* end,
                                     unsigned int* bytes_read);
zel_signed_vma read_signed_leb128_bounded(const uint8_t* buf, const uint8_t* end,
                                          unsigned int* bytes_read);

void* zel_malloc(zel_size_type size);
void* zel_malloc2(zel_size_type count, zel_size_type size);
void* zel_zmalloc(zel_size_type size);
void* zel_zmalloc2(zel_size_type count, zel_size_type size);
void* zel_realloc(void* block, zel_size_type size);
void* zel_realloc2(void* block, zel_size_type count, zel_size_type size);
void* zel_realloc_or_free(void* block, zel_size_type size);
unsigned int zel_log2(zel_vma x);

// ---------------------------------------------------------------------------------------
// Separate debug files.

uint32_t zel_calc_rez_debuglink_crc32(uint32_t crc, const uint8_t* buf, zel_size_type len);
char* zel_follow_rez_debuglink(zel* file, const char* dir);
// The base name a file's debug link names (malloc'd) and its CRC; null when the file has
// no usable link. The CRC of a whole file; false when it cannot be read.
char* zel_get_rez_debuglink_info(zel* file, uint32_t* crc);
bool zel_rez_debuglink_file_crc(const char* filename, uint32_t* crc);
zel_section* zel_create_rez_debuglink_section(zel* file, const char* filename);
bool zel_fill_in_rez_debuglink_section(zel* file, zel_section* sect, const char* filename);

// ---------------------------------------------------------------------------------------
// Operations of the file's vector, as public entry points.

long zel_get_symtab_upper_bound(zel* file);
long zel_canonicalize_symtab(zel* file, zel_symbol** location);
void zel_print_symbol(zel* file, void* stream, zel_symbol* symbol, zel_print_symbol_type how);
void zel_get_symbol_info(zel* file, zel_symbol* symbol, struct zel_symbol_info* info);
bool zel_is_local_label_name(zel* file, const char* name);
bool zel_is_target_special_symbol(zel* file, zel_symbol* symbol);
zel_line_entry* zel_get_lineno(zel* file, zel_symbol* symbol);
bool zel_find_nearest_line(zel* file, zel_section* section, zel_symbol** symbols,
                           zel_vma offset, const char** filename, const char** functionname,
                           unsigned int* line);
bool zel_find_line(zel* file, zel_symbol** symbols, zel_symbol* symbol, const char** filename,
                   unsigned int* line);
bool zel_find_inliner_info(zel* file, const char** filename, const char** functionname,
                           unsigned int* line);
zel_symbol* zel_make_debug_symbol(zel* file, void* ptr, unsigned long size);
long zel_read_minisymbols(zel* file, bool dynamic, void** minisyms, unsigned int* size);
zel_symbol* zel_minisymbol_to_symbol(zel* file, bool dynamic, const void* minisym,
                                     zel_symbol* spare);
long zel_get_dynamic_symtab_upper_bound(zel* file);
long zel_canonicalize_dynamic_symtab(zel* file, zel_symbol** location);
long zel_get_synthetic_symtab(zel* file, long symcount, zel_symbol** syms, long dynsymcount,
                              zel_symbol** dynsyms, zel_symbol** ret);
long zel_get_dynamic_reloc_upper_bound(zel* file);
long zel_canonicalize_dynamic_reloc(zel* file, zel_reloc_entry** relocs, zel_symbol** syms);
long zel_get_reloc_upper_bound(zel* file, zel_section* section);
long zel_canonicalize_reloc(zel* file, zel_section* section, zel_reloc_entry** relocs,
                            zel_symbol** symbols);
uint8_t* zel_get_relocated_section_contents(zel* file, zel_link_info* info,
                                           zel_link_order* link_order, uint8_t* data,
                                           bool relocatable, zel_symbol** symbols);
bool zel_copy_private_zel_data(zel* input, zel* output);
bool zel_merge_private_zel_data(zel* input, zel* output);
bool zel_init_private_section_data(zel* input, zel_section* isec, zel* output,
                                   zel_section* osec, zel_link_info* info);
bool zel_copy_private_section_data(zel* input, zel_section* isec, zel* output,
                                   zel_section* osec);
bool zel_copy_private_symbol_data(zel* input, zel_symbol* isym, zel* output, zel_symbol* osym);
bool zel_copy_private_header_data(zel* input, zel* output);
bool zel_set_private_flags(zel* file, uint32_t flags);
bool zel_print_private_zel_data(zel* file, void* stream);
int zel_sizeof_headers(zel* file, zel_link_info* info);
bool zel_relax_section(zel* file, zel_section* section, zel_link_info* info, bool* again);
zel_link_hash_table* zel_link_hash_table_create(zel* file);
void zel_link_hash_table_free(zel* file, zel_link_hash_table* table);
bool zel_link_add_symbols(zel* file, zel_link_info* info);
void zel_link_just_syms(zel* file, zel_section* section, zel_link_info* info);
void zel_copy_link_hash_symbol_type(zel* file, zel_link_hash_entry* dest,
                                    zel_link_hash_entry* src);
bool zel_final_link(zel* file, zel_link_info* info);
bool zel_link_split_section(zel* file, zel_section* section);
bool zel_gc_sections(zel* file, zel_link_info* info);
bool zel_merge_sections(zel* file, zel_link_info* info);
bool zel_is_group_section(zel* file, const zel_section* section);
bool zel_discard_group(zel* file, zel_section* section);
void zel_section_already_linked(zel* file, zel_section* section, zel_link_info* info);
zel* zel_openr_next_archived_file(zel* archive, zel* previous);
int zel_stat_arch_elt(zel* file, struct stat* stat);

// ---------------------------------------------------------------------------------------
// Settings of the simple formats, read as globals.

extern bool S3Forced;         // S-records: always write type-3 records
extern unsigned int Chunk;    // S-records: data bytes per record
extern zel_architecture zel_external_binary_architecture;  // raw images read
extern unsigned long zel_external_machine;

// Vectors other programs name directly (the ELF, a.out and EFI ones are declared by
// their back ends).
extern const zel_target zel_srec_vec;
extern const zel_target zel_symbolsrec_vec;
extern const zel_target zel_tekhex_vec;
extern const zel_target zel_binary_vec;
extern const zel_target zel_ihex_vec;
extern const zel_target zel_trad_core_vec;

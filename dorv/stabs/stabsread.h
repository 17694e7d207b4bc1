// The stabs reader: twelve-byte symbol-table entries with a separate string table, found
// in a.out symbol tables, ELF ".stab"/".stabstr" sections, COFF stab sections or any pair
// of named sections. A first pass builds one partial symtab per compilation unit; the
// full pass reads one unit again on demand through the symbol-table builder. The entry
// points other readers use (ELF, COFF, stabs embedded in ECOFF) are declared here.
#pragma once

#include <cstdint>
#include <type_traits>

#include "dorv/shell/defs.h"

typedef int64_t file_ptr;

struct objfile;
struct partial_symtab;
struct symbol;
struct type;
struct zel;
struct zel_section;

// Stab types of the published format that the readers name.
enum : int {
  N_GSYM = 0x20, N_FNAME = 0x22, N_FUN = 0x24, N_STSYM = 0x26, N_LCSYM = 0x28, N_MAIN = 0x2a,
  N_ROSYM = 0x2c, N_PC = 0x30, N_NSYMS = 0x32, N_NOMAP = 0x34, N_OBJ = 0x38, N_OPT = 0x3c,
  N_RSYM = 0x40, N_M2C = 0x42, N_SLINE = 0x44, N_DSLINE = 0x46, N_BSLINE = 0x48, N_DEFD = 0x4a,
  N_EHDECL = 0x50, N_CATCH = 0x54, N_SSYM = 0x60, N_ENDM = 0x62, N_SO = 0x64, N_ALIAS = 0x6c,
  N_LSYM = 0x80, N_BINCL = 0x82, N_SOL = 0x84, N_PSYM = 0xa0, N_EINCL = 0xa2, N_ENTRY = 0xa4,
  N_LBRAC = 0xc0, N_EXCL = 0xc2, N_SCOPE = 0xc4, N_PATCH = 0xd0, N_RBRAC = 0xe0, N_BCOMM = 0xe2,
  N_ECOMM = 0xe4, N_ECOML = 0xe8, N_NBTEXT = 0xf0, N_NBDATA = 0xf2, N_NBBSS = 0xf4, N_NBSTS = 0xf6,
  N_NBLCS = 0xf8, N_LENG = 0xfe,
  // The a.out linker symbol types (with N_EXT 1 for external ones).
  STAB_N_UNDF = 0, STAB_N_EXT = 1, STAB_N_ABS = 2, STAB_N_TEXT = 4, STAB_N_DATA = 6, STAB_N_BSS = 8,
  STAB_N_INDR = 0x0a, STAB_N_FN_SEQ = 0x0c, STAB_N_SETA = 0x14, STAB_N_SETV = 0x1c, STAB_N_FN = 0x1f,
};
constexpr uint8_t STAB_DEBUG_MASK = 0xe0;
// The segment bits of a linker symbol type.
constexpr uint8_t STAB_N_TYPE_BITS = 0x1e;

// The section addresses of one source file's sections, recorded by the ELF symbol reader:
// slots 0 .. the largest of the bss, data and rodata indices.
struct stab_section_info {
  const char* filename;
  stab_section_info* next;
  int found;
  int num_sections;
  CORE_ADDR sections[1];
};

// One entry of the header-file table through which units share type numbers.
struct stabs_header_file {
  char* name;          // heap copy
  int instance;        // the N_BINCL value
  struct type** vector;
  int length;
};

// A further stab section of a COFF file.
struct stab_section_list {
  stab_section_list* next;
  zel_section* section;
};

// One per object file, on its stab-info slot, zero-filled when made.
struct stabs_file_info {
  CORE_ADDR text_addr;
  int text_size;
  int symcount;
  char* stringtab;  // stringtab_size bytes and a final NUL
  int stringtab_size;
  file_ptr symtab_offset;
  int symbol_size;
  stab_section_info* stab_section_info;
  stabs_header_file* header_files;
  int n_header_files;
  int n_allocated_header_files;
  zel_section* text_section;
  zel_section* data_section;
  zel_section* bss_section;
  zel_section* stab_section;
};
static_assert(std::is_trivially_destructible_v<stabs_file_info>);
typedef stabs_file_info dbx_symfile_info;

// The private data of a stabs partial symtab.
struct stabs_psymtab_loc {
  int ldsymoff;
  int ldsymlen;
  int symbol_size;
  file_ptr symbol_offset;
  int file_string_offset;
};
static_assert(std::is_trivially_destructible_v<stabs_psymtab_loc>);

// Makes the objfile's zero-filled stabs record (the containers' callers do this first).
stabs_file_info* stabs_make_file_info(objfile* objfile);
stabs_file_info* stabs_file_info_of(objfile* objfile);
// Frees the header files (N_BINCL) the full pass recorded for the objfile; every reader
// whose objfile holds stabs calls it when the objfile goes.
void free_stabs_header_files(objfile* objfile);

// Module initialisers and the reset of a new main object file.
void _initialize_dbxread();
void _initialize_stabsread();
void stabsread_new_init();
void stabsread_init();

// Containers.
void elfstab_build_psymtabs(objfile* objfile, zel_section* stabsect, file_ptr stabstroffset,
                            unsigned int stabstrsize);
void coffstab_build_psymtabs(objfile* objfile, CORE_ADDR textaddr, unsigned int textsize,
                             stab_section_list* stabsects, file_ptr stabstroffset, unsigned int stabstrsize);
void stabsect_build_psymtabs(objfile* objfile, const char* stab_name, const char* stabstr_name,
                             const char* text_name);

// The first pass.
void dbx_symfile_read(objfile* objfile, int mainline);
struct partial_symbol;
partial_symtab* start_psymtab(objfile* objfile, const char* filename, CORE_ADDR textlow, int ldsymoff,
                              partial_symbol** global_syms, partial_symbol** static_syms);
partial_symtab* end_psymtab(partial_symtab* pst, const char** include_list, int num_includes,
                            int capping_symbol_offset, CORE_ADDR capping_text,
                            partial_symtab** dependency_list, int number_dependencies, int textlow_not_set);
CORE_ADDR find_stab_function_addr(const char* namestring, const char* filename, objfile* objfile);

// The stream of entries and their strings, shared by both passes.
extern int symnum;
extern int symbol_size;
extern file_ptr symbol_table_offset;
extern int file_string_table_offset;
extern int next_file_string_table_offset;
extern int symfile_relocatable;
extern int block_address_function_relative;
extern const char* last_function_name;
// The next entry's string, for strings continued in the next entry.
extern const char* (*next_symbol_text_func)(objfile*);
const char* dbx_next_symbol_text(objfile* objfile);

// The full pass.
void dbx_psymtab_to_symtab(partial_symtab* pst);
void process_one_symbol(int type, int desc, CORE_ADDR valu, const char* name, const CORE_ADDR* section_offsets,
                        objfile* objfile);
void start_stabs();
void end_stabs();
void init_header_files();
void free_header_files();
void add_new_header_file(const char* name, int instance);
void add_old_header_file(const char* name, int instance);
void stabsread_clear_cache();
extern unsigned char previous_stab_code;

// Symbols and types.
symbol* define_symbol(CORE_ADDR valu, const char* string, int desc, int type, objfile* objfile);
const char* find_name_end(const char* name);
struct type* read_type(const char** pp, objfile* objfile);
struct type** dbx_lookup_type(const int typenums[2]);

// Fix-ups.
void add_undefined_type(struct type* type, const int typenums[2]);
void cleanup_undefined_types();
void common_block_start(const char* name, objfile* objfile);
void common_block_end(objfile* objfile);
void scan_file_globals(objfile* objfile);
void finish_global_stabs(objfile* objfile);

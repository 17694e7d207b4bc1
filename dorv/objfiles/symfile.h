// Symbol-file loading: the registry of symbol readers, section address lists, partial
// symbol tables and their lists, section offsets and segments, and the routines that turn
// a file name into an objfile with symbols.
#pragma once

#include <type_traits>

#include "dorv/objfiles/objfiles.h"
#include "dorv/symtab/symtab.h"

struct zel;
struct zel_section;
struct section_table;

// Load addresses by section name, given when a symbol file is added. A null name ends
// the list early.
struct other_sections {
  CORE_ADDR addr;
  char* name;
  int sectindex;
};
struct section_addr_info {
  unsigned num_sections;
  other_sections other[1];
};

// The loadable segments of a file, and for each section the 1-based segment holding it
// (0: none).
struct symfile_segment_data {
  int num_segments;
  CORE_ADDR* segment_bases;
  CORE_ADDR* segment_sizes;
  int* segment_info;
};

struct sym_fns {
  int sym_flavour;  // zel_flavour
  void (*sym_new_init)(objfile*);
  void (*sym_init)(objfile*);
  void (*sym_read)(objfile*, int mainline);
  void (*sym_finish)(objfile*);
  void (*sym_offsets)(objfile*, section_addr_info*);
  symfile_segment_data* (*sym_segments)(zel*);
  void (*sym_read_linetable)();
  sym_fns* next;
};

// A partial symbol: shared through the objfile's byte cache, never changed once made.
struct partial_symbol {
  general_symbol_info ginfo;
  unsigned short domain_class;  // domain in bits 0-5, address class in bits 6-11
};
static_assert(std::is_trivially_destructible_v<partial_symbol>);
inline domain_enum PSYMBOL_DOMAIN(const partial_symbol* p) { return static_cast<domain_enum>(p->domain_class & 0x3f); }
inline address_class PSYMBOL_CLASS(const partial_symbol* p) {
  return static_cast<address_class>((p->domain_class >> 6) & 0x3f);
}

struct partial_symtab {
  partial_symtab* next;
  char* filename;
  char* fullname;
  char* dirname;
  struct objfile* objfile;
  CORE_ADDR* section_offsets;
  CORE_ADDR textlow;
  CORE_ADDR texthigh;
  partial_symtab** dependencies;
  int number_of_dependencies;
  int globals_offset;
  int n_global_syms;
  int statics_offset;
  int n_static_syms;
  struct symtab* symtab;
  void (*read_symtab)(partial_symtab*);
  void* read_symtab_private;
  unsigned char readin;
};
static_assert(std::is_trivially_destructible_v<partial_symtab>);

extern sym_fns* symtab_fns;
extern int currently_reading_symtab;
extern int symbol_reloading;

void add_symtab_fns(sym_fns* sf);
const sym_fns* find_sym_fns(zel* file);

section_addr_info* alloc_section_addr_info(size_t num_sections);
section_addr_info* copy_section_addr_info(const section_addr_info* addrs);
void free_section_addr_info(section_addr_info* addrs);
// One entry (address, section name, section index) for each allocated or loaded section
// of the table [START, END).
section_addr_info* build_section_addr_info_from_section_table(const section_table* start,
                                                              const section_table* end);

zel* symfile_zel_open(const char* name);
objfile* symbol_file_add(const char* name, int from_tty, section_addr_info* addrs, int mainline, int flags);
objfile* symbol_file_add_from_zel(zel* file, int from_tty, section_addr_info* addrs, int mainline, int flags);
objfile* symbol_file_add_with_addrs_or_offsets(zel* file, int from_tty, section_addr_info* addrs,
                                               const CORE_ADDR* offsets, int num_offsets,
                                               int mainline, int flags);
void symbol_file_add_main(char* args, int from_tty);
void symbol_file_clear(int from_tty);
void syms_from_objfile(objfile* objfile, section_addr_info* addrs, const CORE_ADDR* offsets,
                       int num_offsets, int mainline, int verbo);
void new_symfile_objfile(objfile* objfile, int mainline, int verbo);
void clear_symtab_users();
cleanup* make_cleanup_clear_symtab_users();
void reread_symbols();

// Section offsets and segments.
void default_symfile_offsets(objfile* objfile, section_addr_info* addrs);
void init_objfile_sect_indices(objfile* objfile);
symfile_segment_data* default_symfile_segments(zel* file);
symfile_segment_data* get_symfile_segment_data(zel* file);
void free_symfile_segment_data(symfile_segment_data* data);
int symfile_map_offsets_to_segments(zel* file, symfile_segment_data* data, CORE_ADDR* offsets,
                                    int num_segment_bases, const CORE_ADDR* segment_bases);
int get_section_index(objfile* objfile, const char* section_name);
uint8_t* symfile_relocate_debug_section(zel* file, zel_section* sectp, uint8_t* buf);
// Whether SECTION's contents lie inside FILE (true when the file's size is not known): a
// damaged header can claim more than the file holds, and such a claim must not size a
// buffer.
bool section_lies_in_file(zel* file, zel_section* section);

// Partial symbol tables.
partial_symtab* allocate_psymtab(const char* filename, objfile* objfile);
partial_symtab* start_psymtab_common(objfile* objfile, CORE_ADDR* section_offsets,
                                     const char* filename, CORE_ADDR textlow,
                                     partial_symbol** global_syms, partial_symbol** static_syms);
void discard_psymtab(partial_symtab* pst);
symtab* psymtab_to_symtab(partial_symtab* pst);
// Under "set verbose", the " and FILE..." of a dependency read along with a psymtab.
void announce_psymtab_dependency(const partial_symtab* dependency);
void sort_pst_symbols(partial_symtab* pst);
const partial_symbol* add_psymbol_to_list(const char* name, int namelength, domain_enum domain,
                                          address_class theclass, psymbol_allocation_list* list,
                                          long val, CORE_ADDR coreaddr, enum language language,
                                          objfile* objfile);
void init_psymbol_list(objfile* objfile, int total_symbols);
void extend_psymbol_list(psymbol_allocation_list* listp, objfile* objfile);
symtab* allocate_symtab(const char* filename, objfile* objfile);
int free_named_symtabs(const char* name);

// Languages by file name.
enum language deduce_language_from_filename(const char* filename);
void add_filename_language(const char* ext, enum language lang);
// The built-in extensions, once.
void init_filename_language_table();
void set_initial_language();

// Object files: the debugger's record of one loaded file (its open zel file, the arena that
// holds every symbol read from it, its minimal, partial and full symbols, its section
// offsets and its table of allocated sections), the list of all of them in load order,
// relocation by new section offsets, and the per-objfile data slots of other modules.
#pragma once

#include "dorv/memory/obstack.h"

#include "dorv/shell/defs.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/text/utils.h"

struct zel;
struct zel_section;
struct bcache;
struct htab;
struct symtab;
struct partial_symtab;
struct partial_symbol;
struct sym_fns;
struct cleanup;

// The number of chains of each minimal-symbol name hash.
constexpr int MINIMAL_SYMBOL_HASH_SIZE = 2039;

// Objfile flags.
constexpr unsigned OBJF_REORDERED = 0x4;
constexpr unsigned OBJF_SHARED = 0x8;
constexpr unsigned OBJF_READNOW = 0x10;
constexpr unsigned OBJF_USERLOADED = 0x20;

// A growing array of partial-symbol pointers; a psymtab's symbols are one range of it.
struct psymbol_allocation_list {
  partial_symbol** list;
  partial_symbol** next;
  int size;
};

struct obj_section {
  CORE_ADDR addr;
  CORE_ADDR endaddr;
  CORE_ADDR offset;
  zel_section* the_zel_section;
  struct objfile* objfile;
  int ovly_mapped;
};

struct objfile_data_slot;

struct objstats {
  int n_minsyms;
  int n_psyms;
  int n_syms;
  int n_stabs;
  int n_types;
  int sz_strtab;
};

struct objfile {
  objfile* next;
  char* name;
  unsigned short flags;
  symtab* symtabs;
  partial_symtab* psymtabs;
  partial_symtab* free_psymtabs;
  zel* ozel;
  int32_t mtime;
  struct obstack objfile_obstack;
  struct bcache* psymbol_cache;
  struct bcache* macro_cache;
  htab* demangled_names_hash;
  psymbol_allocation_list global_psymbols;
  psymbol_allocation_list static_psymbols;
  minimal_symbol* msymbols;
  int minimal_symbol_count;
  minimal_symbol* msymbol_hash[MINIMAL_SYMBOL_HASH_SIZE];
  minimal_symbol* msymbol_demangled_hash[MINIMAL_SYMBOL_HASH_SIZE];
  const sym_fns* sf;
  CORE_ADDR entry_point;
  void* deprecated_sym_stab_info;
  void* deprecated_sym_private;
  void** data;
  unsigned num_data;
  CORE_ADDR* section_offsets;
  int num_sections;
  int sect_index_text;
  int sect_index_data;
  int sect_index_bss;
  int sect_index_rodata;
  obj_section* sections;
  obj_section* sections_end;
  objfile* separate_debug_objfile;
  objfile* separate_debug_objfile_backlink;
  objstats stats;
  symtab* cp_namespace_symtab;
};

// All objfiles, in load order; the main program's.
extern objfile* object_files;
extern objfile* symfile_objfile;

#define ALL_OBJFILES(obj) for ((obj) = object_files; (obj) != nullptr; (obj) = (obj)->next)
#define ALL_OBJFILE_OSECTIONS(objfile, osect) \
  for ((osect) = (objfile)->sections; (osect) < (objfile)->sections_end; (osect)++)
#define ALL_OBJFILE_MSYMBOLS(objfile, m) \
  for ((m) = (objfile)->msymbols; (m)->ginfo.name != nullptr; (m)++)
#define ALL_OBJFILE_SYMTABS(objfile, s) for ((s) = (objfile)->symtabs; (s) != nullptr; (s) = (s)->next)
#define ALL_OBJFILE_PSYMTABS(objfile, p) for ((p) = (objfile)->psymtabs; (p) != nullptr; (p) = (p)->next)
#define ALL_SYMTABS(objfile, s) ALL_OBJFILES(objfile) ALL_OBJFILE_SYMTABS(objfile, s)
#define ALL_PSYMTABS(objfile, p) ALL_OBJFILES(objfile) ALL_OBJFILE_PSYMTABS(objfile, p)
#define ALL_MSYMBOLS(objfile, m) ALL_OBJFILES(objfile) ALL_OBJFILE_MSYMBOLS(objfile, m)
#define ALL_OBJSECTIONS(objfile, osect) ALL_OBJFILES(objfile) ALL_OBJFILE_OSECTIONS(objfile, osect)

// The section offset of a section index, and of the text, data and bss indices: an index
// never set is an internal error.
CORE_ADDR objfile_section_offset(const objfile* objfile, int index);
int SECT_OFF_TEXT(const objfile* objfile);
int SECT_OFF_DATA(const objfile* objfile);
int SECT_OFF_BSS(const objfile* objfile);
inline CORE_ADDR ANOFFSET(const CORE_ADDR* offsets, int index) { return offsets[index]; }

objfile* allocate_objfile(zel* file, int flags);
int build_objfile_section_table(objfile* objfile);
void terminate_minimal_symbol_table(objfile* objfile);
void free_objfile(objfile* objfile);
cleanup* make_cleanup_free_objfile(objfile* objfile);
void free_all_objfiles();
void unlink_objfile(objfile* objfile);
void put_objfile_before(struct objfile* objfile, struct objfile* before);
void objfile_relocate(objfile* objfile, const CORE_ADDR* new_offsets);
void objfile_purge_solibs();
void init_entry_point_info(objfile* objfile);
CORE_ADDR entry_point_address();

obj_section* find_pc_sect_section(CORE_ADDR pc, zel_section* section);
obj_section* find_pc_section(CORE_ADDR pc);
int in_plt_section(CORE_ADDR pc);

int have_minimal_symbols();
int have_partial_symbols();
int have_full_symbols();

// Per-objfile data: a key is an index into every later objfile's slot array.
struct objfile_data {
  unsigned index;
};
const struct objfile_data* register_objfile_data();
void set_objfile_data(objfile* objfile, const struct objfile_data* key, void* value);
void* objfile_data(objfile* objfile, const struct objfile_data* key);
void clear_objfile_data(objfile* objfile);
void objfile_alloc_data(objfile* objfile);
void objfile_free_data(objfile* objfile);

// Copies on an obstack: the first len bytes with a terminating zero; three strings joined.
char* obsavestring(const char* text, int len, struct obstack* obstack);
char* obconcat(struct obstack* obstack, const char* s1, const char* s2, const char* s3);

// The debugger's list of the shared libraries loaded in the program: each library's
// names, open file, run-time section table and objfile, the back-end table that reads the
// program's own list, and the routines that bring the two lists in step.
#pragma once

#include "dorv/shell/defs.h"

struct zel;
struct objfile;
struct symbol;
struct symtab;
struct target_ops;
struct dorvarch;
struct section_table;

constexpr int SO_NAME_MAX_PATH_SIZE = 512;

struct lm_info;

struct so_list {
  so_list* next;
  lm_info* lm_info;
  char so_original_name[SO_NAME_MAX_PATH_SIZE];
  char so_name[SO_NAME_MAX_PATH_SIZE];
  zel* azel;
  char symbols_loaded;
  char from_tty;
  objfile* objfile;
  section_table* sections;
  section_table* sections_end;
  CORE_ADDR addr_low, addr_high;
};

struct target_so_ops {
  void (*relocate_section_addresses)(so_list* so, section_table* entry);
  void (*free_so)(so_list* so);
  void (*clear_solib)();
  void (*solib_create_inferior_hook)();
  void (*special_symbol_handling)();
  so_list* (*current_sos)();
  int (*open_symbol_file_object)(void* from_ttyp);
  int (*in_dynsym_resolve_code)(CORE_ADDR pc);
  int (*find_and_open_solib)(const char* soname, unsigned o_flags, char** temp_pathname);
  symbol* (*lookup_lib_global_symbol)(objfile* objfile, const char* name, const char* linkage_name,
                                      int domain, symtab** symtab);
  int (*same)(so_list* a, so_list* b);
};

extern const target_so_ops* current_target_so_ops;
extern target_so_ops null_so_ops;

// Settings: whether libraries' symbols are read as they appear, the system root, and
// the search path of relative library names.
extern int auto_solib_add;
extern char* dorv_sysroot;
extern char* solib_search_path;

const target_so_ops* solib_ops(dorvarch* arch);
void set_solib_ops(dorvarch* arch, const target_so_ops* ops);

// A descriptor of the library file found (or -1, errno set) and, through PATH, its name
// (heap, null when nothing was opened).
int solib_open(const char* in_pathname, char** found_pathname);
int solib_map_sections(void* arg);
// The library file PATH opened on descriptor FD for reading, or null.
zel* solib_zel_fopen(const char* path, int fd);
void free_so(so_list* so);
so_list* master_so_list();
void update_solib_list(int from_tty, target_ops* target);
void solib_add(char* pattern, int from_tty, target_ops* target, int readsyms);
int solib_read_symbols(so_list* so, int from_tty);
char* solib_address(CORE_ADDR address);
// Whether ADDRESS lies in a loaded library, or in SOLIB; the name of SOLIB.
bool address_in_loaded_library(CORE_ADDR address);
bool address_in_library(CORE_ADDR address, so_list* solib);
const char* library_name(so_list* solib);
void clear_solib();
void no_shared_libraries(char* ignored, int from_tty);
void solib_create_inferior_hook();
// Moves the main executable's symbols to where the running program has it loaded.
void solib_relocate_main_executable();
// Moves it back to its file's addresses when the program is gone.
void solib_unrelocate_main_executable();
int in_solib_dynsym_resolve_code(CORE_ADDR pc);
symbol* solib_global_lookup(objfile* objfile, const char* name, const char* linkage_name, int domain,
                            symtab** symtab);

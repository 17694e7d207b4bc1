// The shared-library list: finding and opening a library's file, mapping its sections to
// their run-time addresses, bringing the debugger's list in step with the program's,
// reading the libraries' symbols and forgetting them all.
#include "dorv/objfiles/solib.h"
#include "dorv/objfiles/solib_svr4.h"

#include <fcntl.h>
#define _REGEX_RE_COMP
#include <regex.h>
#include <readline/tilde.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "dorv/arch/registry.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/frame/frame.h"
#include "dorv/infrun/environ.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/shell/observer.h"
#include "dorv/output/pager.h"
#include "dorv/target/core.h"
#include "dorv/symtab/source.h"
#include "dorv/target/exec.h"
#include "dorv/target/target.h"
#include "dorv/output/ui_file.h"
#include "support/paths.h"
#include "zel/zel.h"

// Keeps the debugger's list of shared libraries in step with the program's and reads their
// symbols. solib_add is the main path: it updates the list, which opens and maps each new library,
// then reads symbols for the libraries that match. What depends on the system goes through the
// back-end table of the current architecture. Mapping and symbol reading run under catch_errors,
// so one bad library does not stop the rest. Mapping must come before symbol reading, which needs
// the open file and the relocated sections it leaves in the record.
int auto_solib_add = 1;
// Null means that there is no search path; open_on_path then reports failure without looking.
char* solib_search_path;

namespace {

// The list owns its records. A record leaves it either in update_solib_list or in clear_solib, and
// both end in free_so.
so_list* so_list_head;

// Null until _initialize_solib_list has run; solib_ops allows for that.
dorvarch_data_key* solib_data;

// The architecture's back end, set by its OS ABI; the default table until then.
struct solib_arch_data {
  const target_so_ops* ops;
};

void* solib_init(objalloc*) {
  auto* data = static_cast<solib_arch_data*>(xcalloc(1, sizeof(solib_arch_data)));
  // This copies the default as it stands when the data is made. It may still be null, in which
  // case solib_ops looks at the default again.
  data->ops = current_target_so_ops;
  return data;
}

// The table is looked up at each call, so a change of architecture takes effect at once.
const target_so_ops* ops() { return solib_ops(current_dorvarch); }

// Tries one file name; a descriptor and its name on success.
int try_open(const std::string& name, char** found) {
  int fd = open(name.c_str(), O_RDONLY, 0);
  // *found is written only on success, and the string then belongs to the caller.
  if (fd >= 0 && found != nullptr) *found = xstrdup(name.c_str());
  return fd;
}

int open_on_path(const char* path, const char* name, char** found) {
  if (path == nullptr) return -1;
  return openp(path, OPF_TRY_CWD_FIRST, name, O_RDONLY, 0, found);
}

bool same_library(so_list* a, so_list* b) {
  // Without a hook from the back end, the original names decide. so_name would not do, because
  // solib_map_sections replaces it with the path of the file found.
  if (ops()->same != nullptr) return ops()->same(a, b) != 0;
  return strcmp(a->so_original_name, b->so_original_name) == 0;
}

// Adds the library's sections to TARGET's table.
void add_target_sections(target_ops* target, so_list* so) {
  int count = static_cast<int>(so->sections_end - so->sections);
  // A library that could not be mapped has an empty section table and adds nothing.
  if (target == nullptr || count == 0) return;
  // The result is the index of the first new slot. to_sections is read only after this call, as
  // growing the table can move it.
  int space = target_resize_to_sections(target, count);
  memcpy(target->to_sections + space, so->sections, sizeof(section_table) * count);
}

// Forgets one library of the debugger's list: its objfile (unless the user added it),
// its sections in every target and its record.
void drop_library(so_list* so) {
  // The objfile and the target's sections go first, since free_so closes the file they refer to
  // and releases the record.
  if (so->objfile != nullptr && (so->objfile->flags & OBJF_USERLOADED) == 0) free_objfile(so->objfile);
  if (so->azel != nullptr) remove_target_sections(so->azel);
  free_so(so);
}

// Runs under catch_errors, which returns 0 after an error; the 1 returned here therefore means
// success.
int read_symbols_1(void* arg) {
  auto* so = static_cast<so_list*>(arg);
  objfile* existing;
  ALL_OBJFILES(existing) {
    // An objfile of the same name is reused instead of reading the file twice. It may be one the
    // user added, which is why drop_library checks OBJF_USERLOADED.
    if (strcmp(existing->name, so->so_name) == 0) {
      so->objfile = existing;
      return 1;
    }
  }
  // The section table already holds run-time addresses, so the symbols are placed where the
  // library is loaded.
  section_addr_info* addrs = build_section_addr_info_from_section_table(so->sections, so->sections_end);
  cleanup* chain = make_cleanup_free_section_addr_info(addrs);
  so->objfile = symbol_file_add(so->so_name, so->from_tty, addrs, 0, OBJF_SHARED);
  do_cleanups(chain);
  return 1;
}

}  // namespace

const target_so_ops* current_target_so_ops;

void solib_relocate_main_executable() {
  if (solib_ops(current_dorvarch) == &svr4_so_ops) svr4::relocate_main_executable();
}

void solib_unrelocate_main_executable() {
  if (solib_ops(current_dorvarch) == &svr4_so_ops) svr4::unrelocate_main_executable();
}

// Tries the architecture's own table, then the default, then null_so_ops, so the result is never
// null and callers need to test only the optional hooks.
const target_so_ops* solib_ops(dorvarch* arch) {
  const target_so_ops* result = nullptr;
  if (arch != nullptr && solib_data != nullptr) result = static_cast<solib_arch_data*>(dorvarch_data(arch, solib_data))->ops;
  if (result == nullptr) result = current_target_so_ops;
  return result != nullptr ? result : &null_so_ops;
}

// Needs solib_data to be registered; unlike solib_ops, it does not test for that.
void set_solib_ops(dorvarch* arch, const target_so_ops* new_ops) {
  static_cast<solib_arch_data*>(dorvarch_data(arch, solib_data))->ops = new_ops;
}

// Tries the name itself (under the system root if it is absolute), then the search path with the
// whole name, then with its last part, then the back end, and last the program's own environment.
int solib_open(const char* in_pathname, char** found_pathname) {
  char* found = nullptr;
  int fd;
  bool no_root = dorv_sysroot == nullptr || *dorv_sysroot == '\0';
  if (no_root || in_pathname[0] != '/') {
    fd = try_open(in_pathname, &found);
  } else {
    // Trailing slashes are dropped so that the joint has one: root "/sr/" and "/lib/libc.so" give
    // "/sr/lib/libc.so".
    std::string root = dorv_sysroot;
    while (!root.empty() && root.back() == '/') root.pop_back();
    fd = try_open(root + in_pathname, &found);
  }
  while (*in_pathname == '/') in_pathname++;
  // The leading slashes are gone by now, so "/lib/libc.so" is looked up as "lib/libc.so" below
  // each directory of the path, and after that as "libc.so".
  if (fd < 0) fd = open_on_path(solib_search_path, in_pathname, &found);
  if (fd < 0) fd = open_on_path(solib_search_path, lbasename(in_pathname), &found);
  if (fd < 0 && ops()->find_and_open_solib != nullptr) fd = ops()->find_and_open_solib(in_pathname, O_RDONLY, &found);
  // With a system root set, the directories of PATH and LD_LIBRARY_PATH are not consulted, so a
  // library from outside the root is not picked up through them.
  if (fd < 0 && no_root) {
    fd = open_on_path(get_in_environ(inferior_environ, "PATH"), in_pathname, &found);
    if (fd < 0) fd = open_on_path(get_in_environ(inferior_environ, "LD_LIBRARY_PATH"), in_pathname, &found);
  }
  if (fd < 0) {
    xfree(found);
    found = nullptr;
  }
  if (found_pathname != nullptr)
    *found_pathname = found;
  else
    xfree(found);
  return fd;
}

// On null the descriptor is still the caller's to close, as solib_map_sections does.
zel* solib_zel_fopen(const char* path, int fd) {
  zel* file = zel_fopen(path, ixotarget_for_open(), "rb", fd);
  if (file == nullptr) return nullptr;
  // The library keeps the name pointer: give it a copy that lives as long as the file.
  size_t len = strlen(path) + 1;
  if (auto* copy = static_cast<char*>(zel_alloc(file, len))) {
    memcpy(copy, path, len);
    file->filename = copy;
  }
  return file;
}

// Opens the library's file and fills in its sections and text range. Takes a void pointer because
// catch_errors calls it; failures leave through error, with so->azel still unset.
int solib_map_sections(void* arg) {
  auto* so = static_cast<so_list*>(arg);
  char* filename = tilde_expand(so->so_name);
  cleanup* chain = make_cleanup(xfree, filename);
  char* found = nullptr;
  int fd = solib_open(filename, &found);
  if (fd < 0) perror_with_name(filename);
  make_cleanup(xfree, found);
  zel* file = solib_zel_fopen(found, fd);
  if (file == nullptr) {
    close(fd);
    error(_("Could not open `%s' as an executable file: %s"), found, zel_errmsg(zel_get_error()));
  }
  file->cacheable = true;
  // A file that fails a check below is closed again and the library stays without one, so
  // that no symbols are read for it from another file or at unrelocated addresses.
  cleanup* keep_file = make_cleanup_zel_close(file);
  // The limit counts the terminating null: a path of 511 characters fits, one of 512 is refused
  // before the strcpy below.
  if (strlen(found) >= SO_NAME_MAX_PATH_SIZE)
    error(_("Full path name length of shared library exceeds SO_NAME_MAX_PATH_SIZE in so_list structure."));
  strcpy(so->so_name, found);
  if (!zel_check_format(file, zel_object))
    error(_("\"%s\": not in executable format: %s."), found, zel_errmsg(zel_get_error()));
  if (build_section_table(file, &so->sections, &so->sections_end) != 0)
    error(_("Can't find the file sections in `%s': %s"), file->filename, zel_errmsg(zel_get_error()));
  // All checks have passed, so the file must no longer be closed on the way out. From the next
  // line on the record owns it, and free_so closes it.
  discard_cleanups(keep_file);
  so->azel = file;
  for (section_table* p = so->sections; p < so->sections_end; p++) {
    // Relocation comes before the range is recorded, so addr_low and addr_high are run-time
    // addresses. They are taken from .text only while both are still 0, so a range set earlier is
    // kept.
    ops()->relocate_section_addresses(so, p);
    if (so->addr_low == 0 && so->addr_high == 0 && strcmp(p->the_zel_section->name, ".text") == 0) {
      so->addr_low = p->addr;
      so->addr_high = p->endaddr;
    }
  }
  do_cleanups(chain);
  return 1;
}

// Also handles a record that was never mapped. It does not touch the objfile or the target's
// section tables; callers deal with those first.
void free_so(so_list* so) {
  xfree(so->sections);
  if (so->azel != nullptr) {
    // The file name can live in memory that closing the file releases, so the warning needs its
    // own copy.
    char* name = xstrdup(so->azel->filename);
    if (!zel_close(so->azel)) warning(_("cannot close \"%s\": %s"), name, zel_errmsg(zel_get_error()));
    xfree(name);
  }
  // The back end frees its private part while the record still exists.
  ops()->free_so(so);
  xfree(so);
}

so_list* master_so_list() { return so_list_head; }

// Compares the list with a fresh one from the program. If the debugger has A, B, C and the program
// A, C, D, then A and C keep their records, B is dropped, and D is mapped and added at the end.
void update_solib_list(int from_tty, target_ops* target) {
  so_list* inferior = ops()->current_sos();
  if (attach_flag && symfile_objfile == nullptr)
    catch_errors(ops()->open_symbol_file_object, &from_tty, "Error reading attached process's symbol file.\n",
                 RETURN_MASK_ALL);

  // link points at the pointer that leads to the current record, so the head and later records are
  // unlinked in the same way.
  so_list** link = &so_list_head;
  while (so_list* mine = *link) {
    so_list** ilink = &inferior;
    while (*ilink != nullptr && !same_library(mine, *ilink)) ilink = &(*ilink)->next;
    if (*ilink != nullptr) {
      so_list* dup = *ilink;
      *ilink = dup->next;
      // The old record stays because it holds the open file and the symbols; its fresh twin is
      // taken out of the program's list and freed. What remains in that list at the end is new.
      free_so(dup);
      link = &mine->next;
      continue;
    }
    // Observers are told while the record is still linked and complete.
    observer_notify_solib_unloaded(mine);
    *link = mine->next;
    drop_library(mine);
  }

  // If nothing is left over, link already points at the null that ends the list.
  if (inferior == nullptr) return;
  *link = inferior;
  for (so_list* i = inferior; i != nullptr; i = i->next) {
    i->from_tty = static_cast<char>(from_tty);
    // A library that fails to map stays in the list without a file, so later updates match it and
    // do not try it again.
    catch_errors(solib_map_sections, i, "Error while mapping shared library sections:\n", RETURN_MASK_ALL);
    add_target_sections(target, i);
    observer_notify_solib_loaded(i);
  }
}

// Updates the list, then reads symbols for libraries whose name matches PATTERN; a null pattern
// matches each one.
void solib_add(char* pattern, int from_tty, target_ops* target, int readsyms) {
  if (pattern != nullptr) {
    // The pattern is compiled before the list is touched, so a bad one changes nothing. re_exec
    // below uses the expression that re_comp stored.
    if (const char* re_err = re_comp(pattern)) error(_("Invalid regexp: %s"), re_err);
  }
  update_solib_list(from_tty, target);
  bool any_matches = false, loaded_any = false;
  for (so_list* so = so_list_head; so != nullptr; so = so->next) {
    if (pattern != nullptr && !re_exec(so->so_name)) continue;
    any_matches = true;
    // The thread library's symbols are read even when READSYMS is 0.
    if ((readsyms || strstr(so->so_name, "/libpthread") != nullptr) && solib_read_symbols(so, from_tty))
      loaded_any = true;
  }
  if (from_tty && pattern != nullptr && !any_matches)
    printf_unfiltered(_("No loaded shared libraries match the pattern `%s'.\n"), pattern);
  if (loaded_any) {
    // Frames worked out without the new symbols may be wrong, so they are discarded.
    reinit_frame_cache();
    ops()->special_symbol_handling();
  }
}

// Returns 1 only when symbols were read by this call. After a failure symbols_loaded stays 0, so a
// later call tries again.
int solib_read_symbols(so_list* so, int from_tty) {
  if (so->symbols_loaded) {
    if (from_tty) printf_unfiltered(_("Symbols already loaded for %s\n"), so->so_name);
    return 0;
  }
  if (so->azel == nullptr) {
    if (from_tty) printf_unfiltered(_("Symbol file not found for %s\n"), so->so_name);
    return 0;
  }
  if (!catch_errors(read_symbols_1, so, "Error while reading shared library symbols:\n", RETURN_MASK_ALL)) return 0;
  if (from_tty) printf_unfiltered(_("Loaded symbols for %s\n"), so->so_name);
  so->symbols_loaded = 1;
  return 1;
}

// The end of a section is exclusive: 0x1000 to 0x2000 contains 0x1fff but not 0x2000. The result
// points into the record and lasts only as long as it does.
char* solib_address(CORE_ADDR address) {
  for (so_list* so = so_list_head; so != nullptr; so = so->next)
    for (section_table* p = so->sections; p < so->sections_end; p++)
      if (p->addr <= address && address < p->endaddr) return so->so_name;
  return nullptr;
}

void clear_solib() {
  // Breakpoints in libraries are disabled first, while the list can still tell which addresses
  // belong to a library.
  if (exec_zel != nullptr && exec_zel->target->flavour != zel_target_aout_flavour) disable_breakpoints_in_shlibs();
  while (so_list* so = so_list_head) {
    // The head moves on before the record is freed, so the list never leads to freed memory.
    so_list_head = so->next;
    if (so->azel != nullptr) remove_target_sections(so->azel);
    free_so(so);
  }
  // The back end resets its own state last, because free_so above still calls into it for each
  // record.
  ops()->clear_solib();
}

void no_shared_libraries(char*, int) {
  // clear_solib frees records but not objfiles, so the objfiles are purged first, before the files
  // behind them are closed.
  objfile_purge_solibs();
  clear_solib();
}

void solib_create_inferior_hook() { ops()->solib_create_inferior_hook(); }

int in_solib_dynsym_resolve_code(CORE_ADDR pc) { return ops()->in_dynsym_resolve_code(pc); }

symbol* solib_global_lookup(objfile* objfile, const char* name, const char* linkage_name, int domain,
                            symtab** symtab) {
  // The hook is optional; null tells the caller that the back end has no special lookup or found
  // nothing.
  if (ops()->lookup_lib_global_symbol != nullptr)
    return ops()->lookup_lib_global_symbol(objfile, name, linkage_name, domain, symtab);
  return nullptr;
}

// What breakpoints ask of the list.
bool address_in_loaded_library(CORE_ADDR address) { return solib_address(address) != nullptr; }

// The same half-open test as solib_address, for one library. A library that was never mapped has
// no sections and contains no address.
bool address_in_library(CORE_ADDR address, so_list* so) {
  for (section_table* p = so->sections; p < so->sections_end; p++)
    if (p->addr <= address && address < p->endaddr) return true;
  return false;
}

// Points into the record, so it must not be freed or kept after the library is dropped.
const char* library_name(so_list* so) { return so->so_name; }

// Until this registration solib_ops falls back to the default or null table; set_solib_ops must
// not be called before it.
void _initialize_solib_list() { solib_data = dorvarch_data_register_pre_init(solib_init); }

// The shared-library commands and settings, the library table of "info sharedlibrary",
// and the back end that knows of no libraries.
#include <cstring>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/objfiles/solib.h"
#include "dorv/output/pager.h"
#include "dorv/shell/top.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

// Registers the user's shared-library commands and settings, and supplies an operation table that
// finds no libraries. The commands do no list work of their own: they hand over to solib_add,
// no_shared_libraries and update_solib_list, and the table printer then walks master_so_list.
// Changing either path setting runs reload_shared_libraries, so libraries are looked up again
// under the new paths. _initialize_solib ties this together, putting the fallback table in place
// before it registers the commands.
void _initialize_solib_list();

namespace {

void sharedlibrary_command(char* args, int from_tty) {
  dont_repeat();
  // The last argument is 1 where reload_shared_libraries passes auto_solib_add, so an explicit
  // request does not depend on the autoload setting.
  solib_add(args, from_tty, nullptr, 1);
}

void nosharedlibrary_command(char* args, int from_tty) {
  dont_repeat();
  no_shared_libraries(args, from_tty);
}

// An address as "0x" and as many digits as the pointer width has nibbles.
void print_address_column(CORE_ADDR address, int digits, int width) {
  // The longest text is "0x", 16 digits and the terminator for a 64-bit address, 19 bytes, so 32
  // is enough.
  char text[32];
  snprintf(text, sizeof text, "0x%0*llx", digits, static_cast<unsigned long long>(address));
  printf_filtered("%-*s", width, text);
}

void info_sharedlibrary_command(char*, int from_tty) {
  int ptr_bit = current_dorvarch != nullptr ? dorvarch_ptr_bit(current_dorvarch) : 32;
  // One hex digit covers four bits. A 32-bit pointer gives 8 digits and a column of 12: "0x", the
  // digits and two spaces before the next column. A 64-bit pointer gives 16 and 20.
  int digits = ptr_bit / 4;
  int width = 4 + digits;
  // The list must be brought up to date before the walk, or the table would show the libraries of
  // an earlier stop.
  update_solib_list(from_tty, nullptr);
  bool header_done = false;
  for (so_list* so = master_so_list(); so != nullptr; so = so->next) {
    // Unnamed entries are passed over before the header is considered, so the header appears just
    // ahead of the first row printed.
    if (so->so_name[0] == '\0') continue;
    if (!header_done) {
      printf_filtered("%-*s%-*s%-12s%s\n", width, "From", width, "To", "Syms Read", "Shared Object Library");
      header_done = true;
    }
    // A zero addr_high marks an entry without a known range; two blank columns keep the later
    // fields aligned.
    if (so->addr_high != 0) {
      print_address_column(so->addr_low, digits, width);
      print_address_column(so->addr_high, digits, width);
    } else {
      printf_filtered("%-*s%-*s", width, "", width, "");
    }
    printf_filtered("%-12s", so->symbols_loaded ? "Yes" : "No");
    printf_filtered("%s\n", so->so_name);
  }
  if (master_so_list() == nullptr) printf_unfiltered(_("No shared libraries loaded at this time.\n"));
}

void reload_shared_libraries(char*, int from_tty, cmd_list_element*) {
  // Unloading comes first so that no entry found under the old paths survives; the reload then
  // respects the autoload setting.
  no_shared_libraries(nullptr, from_tty);
  solib_add(nullptr, from_tty, nullptr, auto_solib_add);
}

void show_auto_solib_add(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Autoloading of shared library symbols is %s.\n"), value);
}

void show_solib_search_path(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("The search path for loading non-absolute shared library symbol files is %s.\n"), value);
}

void null_relocate_section_addresses(so_list*, section_table*) {}
void null_free_so(so_list* so) { xfree(so->lm_info); }
void null_do_nothing() {}
// An empty list is a valid answer here, so callers can walk it without a special case.
so_list* null_current_sos() { return nullptr; }
int null_open_symbol_file_object(void*) { return 0; }
int null_in_dynsym_resolve_code(CORE_ADDR) { return 0; }

}  // namespace

// Entries are matched to target_so_ops by position, so the order must follow that struct. The last
// three operations are left null.
target_so_ops null_so_ops = {
    null_relocate_section_addresses, null_free_so,        null_do_nothing,
    null_do_nothing,                 null_do_nothing,     null_current_sos,
    null_open_symbol_file_object,    null_in_dynsym_resolve_code,
    nullptr,                         nullptr,             nullptr,
};

void _initialize_null_solib() {
  // A back end that is already current is kept; the null table fills an empty slot.
  if (current_target_so_ops == nullptr) current_target_so_ops = &null_so_ops;
}

void _initialize_solib() {
  _initialize_null_solib();
  _initialize_solib_list();

  add_com("sharedlibrary", class_files, sharedlibrary_command,
          _("Load shared object library symbols for files matching REGEXP."));
  add_info("sharedlibrary", info_sharedlibrary_command, _("Status of loaded shared object libraries."));
  add_com("nosharedlibrary", class_files, nosharedlibrary_command, _("Unload all shared object library symbols."));

  add_setshow_boolean_cmd(
      "auto-solib-add", class_support, &auto_solib_add, _("Set autoloading of shared library symbols."),
      _("Show autoloading of shared library symbols."),
      _("If \"on\", symbols from all shared object libraries will be loaded\nautomatically when the inferior begins "
        "execution, when the dynamic linker\ninforms dorv that a new library has been loaded, or when attaching to "
        "the\ninferior.  Otherwise, symbols must be loaded manually, using `sharedlibrary'."),
      nullptr, show_auto_solib_add, &setlist, &showlist);

  add_setshow_filename_cmd("sysroot", class_support, &dorv_sysroot, _("Set an alternate system root."),
                           _("Show the current system root."),
                           _("The system root is used to load absolute shared library symbol files.\nFor other "
                             "(relative) files, you can add directories using\n`set solib-search-path'."),
                           reload_shared_libraries, nullptr, &setlist, &showlist);
  // The older spelling needs an alias in both lists, since "set" and "show" are looked up
  // separately.
  add_alias_cmd("solib-absolute-prefix", "sysroot", class_support, 0, &setlist);
  add_alias_cmd("solib-absolute-prefix", "sysroot", class_support, 0, &showlist);

  add_setshow_optional_filename_cmd(
      "solib-search-path", class_support, &solib_search_path,
      _("Set the search path for loading non-absolute shared library symbol files."),
      _("Show the search path for loading non-absolute shared library symbol files."),
      _("This takes precedence over the environment variables PATH and LD_LIBRARY_PATH."), reload_shared_libraries,
      show_solib_search_path, &setlist, &showlist);
}

// The executable file target (stratum 1).
#include "dorv/target/exec.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "dorv/arch/registry.h"
#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/shell/completer.h"
#include "dorv/shell/observer.h"
#include "dorv/output/pager.h"
#include "dorv/expr/parse.h"
#include "dorv/target/core.h"
#include "dorv/symtab/source.h"
#include "dorv/target/memory.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "zel/flags.h"
#include "zel/zel.h"

zel* exec_zel;
target_ops exec_ops;


void symbol_file_command(char* args, int from_tty);

namespace {

char* exec_filename;
// The modification time of the file when it was attached.
int32_t exec_mtime;
std::vector<void (*)(char*)> exec_file_hooks;

void exec_close(int) {
  if (exec_zel != nullptr) {
    if (!zel_close(exec_zel))
      warning(_("cannot close \"%s\": %s"), exec_filename != nullptr ? exec_filename : "",
              zel_errmsg(zel_get_error()));
    exec_zel = nullptr;
    xfree(exec_filename);
    exec_filename = nullptr;
  }
  if (exec_ops.to_sections != nullptr) {
    xfree(exec_ops.to_sections);
    exec_ops.to_sections = nullptr;
    exec_ops.to_sections_end = nullptr;
  }
}

void exec_open(char* args, int from_tty) {
  target_preopen(from_tty);
  exec_file_attach(args, from_tty);
}

int ignore_breakpoint(bp_target_info*) { return 0; }

[[noreturn]] char* exec_make_note_section(zel*, int*) { error(_("Can't create a corefile")); }

void exec_files_info(target_ops* t) { print_section_info(t, exec_zel); }

void add_to_section_table(zel* file, zel_section* asect, void* data) {
  auto** table_pp = static_cast<section_table**>(data);
  if ((asect->flags & SEC_ALLOC) == 0) return;
  section_table* entry = *table_pp;
  entry->zel = file;
  entry->the_zel_section = asect;
  entry->addr = asect->vma;
  entry->endaddr = asect->vma + asect->size;
  (*table_pp)++;
}

// "~" or "~/..." against $HOME; other words unchanged.
std::string tilde_expand_word(const char* word) {
  if (word[0] == '~' && (word[1] == '\0' || word[1] == '/')) {
    const char* home = getenv("HOME");
    if (home != nullptr) return std::string(home) + (word + 1);
  }
  return word;
}

void set_section_command(char* args, int from_tty) {
  if (args == nullptr) error(_("Must specify section name and its virtual address"));
  char* secname = args;
  while (*args != '\0' && *args != ' ') args++;
  size_t seclen = static_cast<size_t>(args - secname);
  CORE_ADDR secaddr = parse_and_eval_address(args);
  for (section_table* p = exec_ops.to_sections; p < exec_ops.to_sections_end; p++)
    if (std::strlen(p->the_zel_section->name) == seclen &&
        std::strncmp(p->the_zel_section->name, secname, seclen) == 0) {
      CORE_ADDR offset = secaddr - p->addr;
      p->addr += offset;
      p->endaddr += offset;
      if (from_tty) exec_files_info(&exec_ops);
      return;
    }
  if (seclen >= 100) seclen = 99;
  std::string name(secname, seclen);
  error(_("Section %s not found"), name.c_str());
}

void show_write_files(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Writing into executable and core files is %s.\n"), value);
}

void init_exec_ops() {
  exec_ops.to_shortname = "exec";
  exec_ops.to_longname = "Local exec file";
  exec_ops.to_doc = "Use an executable file as a target.\nSpecify the filename of the executable file.";
  exec_ops.to_open = exec_open;
  exec_ops.to_close = exec_close;
  exec_ops.to_attach = find_default_attach;
  exec_ops.deprecated_xfer_memory = xfer_memory;
  exec_ops.to_files_info = exec_files_info;
  exec_ops.to_insert_breakpoint = ignore_breakpoint;
  exec_ops.to_remove_breakpoint = ignore_breakpoint;
  exec_ops.to_create_inferior = find_default_create_inferior;
  exec_ops.to_stratum = file_stratum;
  exec_ops.to_has_memory = 1;
  exec_ops.to_make_corefile_notes = exec_make_note_section;
  exec_ops.to_magic = OPS_MAGIC;
}

}  // namespace

int build_section_table(zel* some_zel, section_table** start, section_table** end) {
  xfree(*start);
  unsigned count = some_zel->section_count;
  *start = static_cast<section_table*>(xmalloc(sizeof(section_table) * (count > 0 ? count : 1)));
  *end = *start;
  zel_map_over_sections(some_zel, add_to_section_table, end);
  if (*end > *start + count) internal_error(__FILE__, __LINE__, _("failed internal consistency check"));
  return 0;
}

void exec_file_attach(char* filename, int from_tty) {
  unpush_target(&exec_ops);
  if (filename == nullptr) {
    if (from_tty) printf_unfiltered(_("No executable file now.\n"));
    set_dorvarch_from_file(nullptr);
  } else {
    char* scratch_pathname = nullptr;
    int scratch_chan = openp(getenv("PATH"), OPF_TRY_CWD_FIRST, filename, write_files ? O_RDWR : O_RDONLY, 0,
                             &scratch_pathname);
    if (scratch_chan < 0) perror_with_name(filename);
    exec_zel = zel_fopen(scratch_pathname, ixotarget_for_open(), write_files ? "r+b" : "rb", scratch_chan);
    if (exec_zel == nullptr) {
      std::string path = scratch_pathname;
      xfree(scratch_pathname);
      error(_("\"%s\": could not open as an executable file: %s"), path.c_str(), zel_errmsg(zel_get_error()));
    }
    exec_filename = scratch_pathname;
    if (!zel_check_format(exec_zel, zel_object)) {
      std::string path = exec_filename;
      std::string msg = zel_errmsg(zel_get_error());
      exec_close(0);
      error(_("\"%s\": not in executable format: %s"), path.c_str(), msg.c_str());
    }
    if (build_section_table(exec_zel, &exec_ops.to_sections, &exec_ops.to_sections_end) != 0) {
      std::string path = exec_filename;
      std::string msg = zel_errmsg(zel_get_error());
      exec_close(0);
      error(_("\"%s\": can't find the file sections: %s"), path.c_str(), msg.c_str());
    }
    struct stat st;
    exec_mtime = stat(exec_filename, &st) == 0 ? static_cast<int32_t>(st.st_mtime) : 0;
    set_dorvarch_from_file(exec_zel);
    push_target(&exec_ops);
    for (auto hook : exec_file_hooks) hook(filename);
  }
  zel_cache_close_all();
  observer_notify_executable_changed(nullptr);
}

void exec_file_clear(int from_tty) {
  unpush_target(&exec_ops);
  if (from_tty) printf_unfiltered(_("No executable file now.\n"));
}

void exec_file_command(char* args, int from_tty) {
  if (from_tty && target_has_execution() &&
      !query(_("A program is being debugged already.\nAre you sure you want to change the file? ")))
    error(_("File not changed."));
  if (args == nullptr) {
    exec_file_attach(nullptr, from_tty);
    return;
  }
  char** argv = buildargv(args);
  if (argv == nullptr) nomem(0);
  cleanup* back = make_cleanup_freeargv(argv);
  char** word = argv;
  while (*word != nullptr && **word == '-') word++;
  if (*word == nullptr) error(_("No executable file name was specified"));
  std::string name = tilde_expand_word(*word);
  exec_file_attach(const_cast<char*>(name.c_str()), from_tty);
  do_cleanups(back);
}

void file_command(char* arg, int from_tty) {
  exec_file_command(arg, from_tty);
  symbol_file_command(arg, from_tty);
}

void print_section_info(target_ops* t, zel* file) {
  int wid = zel_arch_bits_per_address(file) <= 32 ? 8 : 16;
  printf_filtered("\t`%s', ", file->filename);
  wrap_here("        ");
  printf_filtered(_("file type %s.\n"), file->target->name);
  if (file == exec_zel) {
    printf_filtered(_("\tEntry point: "));
    fputs_filtered(paddress(file->start_address), dorv_stdout);
  }
  for (section_table* p = t->to_sections; p < t->to_sections_end; p++) {
    printf_filtered("\t%s", hex_string_custom(p->addr, wid));
    printf_filtered(" - %s", hex_string_custom(p->endaddr, wid));
    if (info_verbose) printf_filtered(" @ %s", hex_string_custom(p->the_zel_section->contents_position, 8));
    printf_filtered(" is %s", p->the_zel_section->name);
    if (p->zel != file) printf_filtered(" in %s", p->zel->filename);
    printf_filtered("\n");
  }
}

void exec_set_section_address(const char* filename, int index, CORE_ADDR address) {
  for (section_table* p = exec_ops.to_sections; p < exec_ops.to_sections_end; p++)
    if (std::strcmp(filename, p->zel->filename) == 0 && index == p->the_zel_section->index && p->addr == 0) {
      p->addr = address;
      p->endaddr += address;
    }
}

void exec_relocate_sections(CORE_ADDR displacement) {
  if (exec_zel == nullptr || (exec_zel->flags & DYNAMIC) == 0) return;
  for (section_table* p = exec_ops.to_sections; p < exec_ops.to_sections_end; p++) {
    if (p->zel != exec_zel) continue;
    p->addr = p->the_zel_section->vma + displacement;
    p->endaddr = p->addr + p->the_zel_section->size;
  }
}

void exec_set_find_memory_regions(int (*func)(find_memory_region_ftype*, void*)) {
  exec_ops.to_find_memory_regions = func;
}

char* get_exec_file(int err) {
  if (exec_filename != nullptr) return exec_filename;
  if (!err) return nullptr;
  error(_("No executable file specified.\nUse the \"file\" or \"exec-file\" command."));
}

void reopen_exec_file() {
  if (exec_zel == nullptr) return;
  struct stat st;
  if (exec_filename == nullptr || stat(exec_filename, &st) != 0) return;
  if (exec_mtime != 0 && exec_mtime != static_cast<int32_t>(st.st_mtime)) {
    std::string name = exec_filename;
    exec_file_attach(const_cast<char*>(name.c_str()), 0);
  }
}

void close_exec_file() {}

void specify_exec_file_hook(void (*hook)(char*)) { exec_file_hooks.push_back(hook); }

void _initialize_exec() {
  init_exec_ops();
  cmd_list_element* c;
  if (!dbx_commands) {
    c = add_cmd("file", class_files, file_command,
                _("Use FILE as program to be debugged.\n"
                  "It is read for its symbols, for getting the contents of pure memory,\n"
                  "and it is the program executed when you use the `run' command.\n"
                  "If FILE cannot be found as specified, your execution directory path\n"
                  "($PATH) is searched for a command of that name.\n"
                  "No arg means to have no executable file and no symbols."),
                &cmdlist);
    set_cmd_completer(c, filename_completer);
  }
  c = add_cmd("exec-file", class_files, exec_file_command,
              _("Use FILE as program for getting contents of pure memory.\n"
                "If FILE cannot be found as specified, your execution directory path\n"
                "is searched for a command of that name.\n"
                "No arg means have no executable file."),
              &cmdlist);
  set_cmd_completer(c, filename_completer);
  add_com("section", class_files, set_section_command,
          _("Change the base address of section SECTION of the exec file to ADDR.\n"
            "This can be used if the exec file does not contain section addresses,\n"
            "(such as in the a.out format), or when the addresses specified in the\n"
            "file itself are wrong.  Each section must be changed separately.  The\n"
            "``info files'' command lists all the sections and their addresses."));
  add_setshow_boolean_cmd("write", class_support, &write_files, _("Set writing into executable and core files."),
                          _("Show writing into executable and core files."), nullptr, nullptr, show_write_files,
                          &setlist, &showlist);
  add_target(&exec_ops);
}

// The core file target: opening and closing a core, its threads, registers, memory and
// auxiliary vector.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <string>
#include <vector>

#include <readline/tilde.h>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/reggroups.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/frame/frame.h"
#include "dorv/infrun/infrun.h"
#include "dorv/infrun/stack.h"
#include "dorv/infrun/thread.h"
#include "dorv/output/pager.h"
#include "dorv/objfiles/solib.h"
#include "dorv/target/target.h"
#include "dorv/target/core.h"
#include "dorv/target/exec.h"
#include "dorv/target/memory.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/value/regcache.h"
#include "zel/flags.h"

zel* core_zel;
target_ops core_ops;

namespace {

dorvarch* core_dorvarch;
core_fns* core_vec;
// The open core's name, which the object-file library refers to while the file is open.
char* core_filename;

// The section named NAME, or NAME/PID for the inferior's process when it has one.
zel_section* core_register_section(const char* name) {
  if (ptid_get_pid(inferior_ptid) == 0) return zel_get_section_by_name(core_zel, name);
  std::string full = std::string(name) + "/" + std::to_string(ptid_get_pid(inferior_ptid));
  return zel_get_section_by_name(core_zel, full.c_str());
}

void get_core_register_section(regcache* regcache, const char* name, int which, const char* human_name,
                               bool required) {
  zel_section* section = core_register_section(name);
  if (section == nullptr) {
    if (required) warning(_("Couldn't find %s registers in core file."), human_name);
    return;
  }
  zel_size_type size = section->size;
  std::vector<char> contents(size > 0 ? size : 1);
  if (!zel_get_section_contents(core_zel, section, contents.data(), 0, size)) {
    warning(_("Couldn't read %s registers from `%s' section in core file."), human_name, name);
    return;
  }
  if (core_dorvarch != nullptr && dorvarch_regset_from_core_section_p(core_dorvarch)) {
    const regset* set = dorvarch_regset_from_core_section(core_dorvarch, name, size);
    if (set == nullptr) {
      if (required) warning(_("Couldn't recognize %s registers in core file."), human_name);
      return;
    }
    set->supply_regset(set, regcache, -1, contents.data(), size);
    return;
  }
  dorv_assert(core_vec);
  core_vec->core_read_registers(regcache, contents.data(), size, which,
                                static_cast<CORE_ADDR>(section->vma));
}

void get_core_registers(regcache* regcache, int) {
  bool have_regsets = core_dorvarch != nullptr && dorvarch_regset_from_core_section_p(core_dorvarch);
  if (!have_regsets && (core_vec == nullptr || core_vec->core_read_registers == nullptr)) {
    fprintf_filtered(dorv_stderr, "Can't fetch registers from this type of core file\n");
    return;
  }
  get_core_register_section(regcache, ".reg", 0, "general-purpose", true);
  get_core_register_section(regcache, ".reg2", 2, "floating-point", false);
  get_core_register_section(regcache, ".reg-xfp", 3, "extended floating-point", false);
  get_core_register_section(regcache, ".reg-ppc-vmx", 3, "ppc Altivec", false);
  // What the core does not hold reads as unavailable.
  dorvarch* arch = get_regcache_arch(regcache);
  for (int i = 0; i < dorvarch_num_regs(arch); i++)
    if (!regcache_valid_p(regcache, i)) regcache_raw_supply(regcache, i, nullptr);
}

// Bytes of a note section such as ".auxv": -1 without it, 0 past its end.
LONGEST read_note_section(const char* name, const char* failure, unsigned char* readbuf, ULONGEST offset,
                          LONGEST len) {
  zel_section* section = zel_get_section_by_name(core_zel, name);
  if (section == nullptr) return -1;
  ULONGEST size = section->size;
  if (offset >= 0x100000000ULL || offset >= size) return 0;
  ULONGEST left = size - offset;
  if (static_cast<ULONGEST>(len) < left) left = static_cast<ULONGEST>(len);
  if (left > 0 && !zel_get_section_contents(core_zel, section, readbuf, static_cast<file_ptr>(offset),
                                            static_cast<zel_size_type>(left))) {
    warning("%s", failure);
    return -1;
  }
  return static_cast<LONGEST>(left);
}

LONGEST core_xfer_partial(target_ops* ops, target_object object, const char* annex, unsigned char* readbuf,
                          const unsigned char* writebuf, ULONGEST offset, LONGEST len) {
  switch (static_cast<int>(object)) {
    case TARGET_OBJECT_MEMORY: {
      if (len > INT_MAX) len = INT_MAX;
      int done;
      if (readbuf != nullptr)
        done = ops->deprecated_xfer_memory(static_cast<CORE_ADDR>(offset), readbuf, static_cast<int>(len), 0,
                                           nullptr, ops);
      else if (writebuf != nullptr)
        done = ops->deprecated_xfer_memory(static_cast<CORE_ADDR>(offset), const_cast<unsigned char*>(writebuf),
                                           static_cast<int>(len), 1, nullptr, ops);
      else
        return -1;
      return done;
    }
    case TARGET_OBJECT_AUXV:
      if (readbuf == nullptr) return -1;
      return read_note_section(".auxv", _("Couldn't read NT_AUXV note in core file."), readbuf, offset, len);
    case 6:
      if (readbuf == nullptr) return -1;
      return read_note_section(".wcookie", _("Couldn't read StackGhost cookie in core file."), readbuf, offset,
                               len);
    case TARGET_OBJECT_LIBRARIES:
      if (core_dorvarch != nullptr && dorvarch_core_xfer_shared_libraries_p(core_dorvarch)) {
        if (writebuf != nullptr) return -1;
        return dorvarch_core_xfer_shared_libraries(core_dorvarch, readbuf, writebuf, offset, len);
      }
      [[fallthrough]];
    default:
      if (ops->beneath != nullptr)
        return ops->beneath->to_xfer_partial(ops->beneath, object, annex, readbuf, writebuf, offset, len);
      return -1;
  }
}

void core_close(int) {
  if (core_zel != nullptr) {
    inferior_ptid = null_ptid;
    no_shared_libraries(nullptr, 0);
    if (!zel_close(core_zel)) warning(_("cannot close \"%s\": %s"), core_filename, zel_errmsg(zel_get_error()));
    core_zel = nullptr;
    xfree(core_filename);
    core_filename = nullptr;
    xfree(core_ops.to_sections);
    core_ops.to_sections = nullptr;
    core_ops.to_sections_end = nullptr;
  }
  core_vec = nullptr;
  core_dorvarch = nullptr;
}

void core_close_cleanup(void*) { core_close(0); }

void core_detach(char* args, int from_tty) {
  if (args != nullptr) error(_("Too many arguments"));
  unpush_target(&core_ops);
  reinit_frame_cache();
  if (from_tty) printf_filtered(_("No core file now.\n"));
}

// The thread list from the ".reg/N" sections; the one that ".reg" aliases is current.
void rebuild_core_threads() {
  init_thread_list();
  zel_section* reg = zel_get_section_by_name(core_zel, ".reg");
  for (zel_section* s = core_zel->sections; s != nullptr; s = s->next) {
    if (std::strncmp(s->name, ".reg/", 5) != 0) continue;
    char* end;
    long n = std::strtol(s->name + 5, &end, 10);
    if (end == s->name + 5 || *end != '\0' || n <= 0 || n > INT_MAX) continue;
    ptid_t ptid = ptid_build(static_cast<int>(n), 0, 0);
    add_thread_silent(ptid);
    if (reg != nullptr && s->contents_position == reg->contents_position) inferior_ptid = ptid;
  }
}

void core_open(char* filename, int from_tty) {
  target_preopen(from_tty);
  if (filename == nullptr) {
    if (core_zel != nullptr)
      error(_("No core file specified.  (Use `detach' to stop debugging a core file.)"));
    error(_("No core file specified."));
  }
  char* expanded = tilde_expand(filename);
  std::string path = expanded;
  std::free(expanded);
  if (path[0] != '/') path = std::string(current_directory) + "/" + path;

  int flags = (write_files ? O_RDWR : O_RDONLY) | O_LARGEFILE;
  int fd = open(path.c_str(), flags, 0);
  if (fd < 0) perror_with_name(path.c_str());
  char* name = xstrdup(path.c_str());
  zel* temp = zel_fopen(name, ixotarget, write_files ? "r+b" : "rb", fd);
  if (temp == nullptr) {
    zel_error_type failure = zel_get_error();
    int saved_errno = errno;
    close(fd);
    xfree(name);
    if (failure != zel_error_system_call) error("\"%s\": %s", path.c_str(), zel_errmsg(failure));
    errno = saved_errno;
    perror_with_name(path.c_str());
  }
  if (!zel_check_format(temp, zel_core) && !dorv_check_format(temp)) {
    std::string msg = zel_errmsg(zel_get_error());
    zel_close(temp);
    xfree(name);
    error(_("\"%s\" is not a core dump: %s"), path.c_str(), msg.c_str());
  }

  unpush_target(&core_ops);
  core_zel = temp;
  core_filename = name;
  cleanup* old_chain = make_cleanup(core_close_cleanup, nullptr);
  core_dorvarch = dorvarch_from_zel(core_zel);
  core_vec = sniff_core_zel(core_zel);
  validate_files();
  build_section_table(core_zel, &core_ops.to_sections, &core_ops.to_sections_end);
  if (exec_zel == nullptr) set_dorvarch_from_file(core_zel);

  push_target(&core_ops);
  discard_cleanups(old_chain);
  bool ontop = target_stack == &core_ops;
  post_create_inferior(&core_ops, from_tty);

  const char* command = zel_core_file_failing_command(core_zel);
  if (command != nullptr) printf_filtered(_("Core was generated by `%s'.\n"), command);
  int siggy = zel_core_file_failing_signal(core_zel);
  if (siggy > 0)
    printf_filtered(_("Program terminated with signal %d, %s.\n"), siggy,
                    target_signal_to_string(target_signal_from_host(siggy)));

  rebuild_core_threads();
  if (ontop) {
    registers_changed();
    target_fetch_registers(get_current_regcache(), -1);
    reinit_frame_cache();
    print_stack_frame(get_selected_frame(nullptr), 1, SRC_AND_LOC);
  } else {
    warning(_("you won't be able to access this core file until you terminate\n"
              "your %s; do ``info files''"),
            current_target.to_longname);
  }
}

void core_files_info(target_ops* t) { print_section_info(t, core_zel); }

int ignore_breakpoint(bp_target_info*) { return 0; }

int core_thread_alive(ptid_t) { return 1; }

const target_desc* core_read_description(target_ops* target) {
  if (current_dorvarch != nullptr && dorvarch_core_read_description_p(current_dorvarch))
    return dorvarch_core_read_description(current_dorvarch, target, core_zel);
  return nullptr;
}

}  // namespace

void _initialize_corelow() {
  core_ops.to_shortname = "core";
  core_ops.to_longname = "Local core dump file";
  core_ops.to_doc = "Use a core file as a target.  Specify the filename of the core file.";
  core_ops.to_open = core_open;
  core_ops.to_close = core_close;
  core_ops.to_attach = find_default_attach;
  core_ops.to_detach = core_detach;
  core_ops.to_fetch_registers = get_core_registers;
  core_ops.to_xfer_partial = core_xfer_partial;
  core_ops.deprecated_xfer_memory = xfer_memory;
  core_ops.to_files_info = core_files_info;
  core_ops.to_insert_breakpoint = ignore_breakpoint;
  core_ops.to_remove_breakpoint = ignore_breakpoint;
  core_ops.to_create_inferior = find_default_create_inferior;
  core_ops.to_thread_alive = core_thread_alive;
  core_ops.to_read_description = core_read_description;
  core_ops.to_stratum = core_stratum;
  core_ops.to_has_memory = 1;
  core_ops.to_has_stack = 1;
  core_ops.to_has_registers = 1;
  core_ops.to_magic = OPS_MAGIC;
  add_target(&core_ops);
}

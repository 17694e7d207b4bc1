// Symbol files read out of the program's memory: an ELF image that exists only there,
// such as the kernel's system-supplied shared object (the vsyscall page), whose symbols
// and call-frame information let stack walks pass through it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/frame/frame.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/shell/observer.h"
#include "dorv/expr/parse.h"
#include "dorv/target/auxv.h"
#include "dorv/target/core.h"
#include "dorv/target/exec.h"
#include "dorv/target/memory.h"
#include "dorv/target/target.h"
#include "dorv/output/ui_out.h"
#include "dorv/text/utils.h"
#include "zel/elf/elf.h"
#include "zel/target.h"
#include "zel/zel.h"

namespace {

// Turns an ELF image that exists only in target memory into a registered objfile. The typed
// command and the inferior-created observer both end in symbol_file_add_from_memory, which needs
// an already open file as a template, reads the image through read_target_memory, moves its
// storage into the new file and registers its sections at their loaded addresses. The command
// takes the address from an expression, while the observer takes it from the auxiliary vector and
// catches errors itself.
constexpr CORE_ADDR AT_SYSINFO_EHDR = 33;

int read_target_memory(zel_vma addr, uint8_t* buf, int len) {
  return target_read_memory(static_cast<CORE_ADDR>(addr), buf, len);
}

// The image and the name move into the file's own memory, which its close frees (the
// image read from memory is otherwise left to the caller, and the name is not copied).
bool own_image_and_name(zel* nzel, const char* name) {
  auto* image = static_cast<zel_in_memory*>(nzel->stream);
  auto* kept = static_cast<zel_in_memory*>(zel_alloc(nzel, sizeof(zel_in_memory)));
  auto* bytes = static_cast<uint8_t*>(zel_alloc(nzel, image->size));
  auto* copy = static_cast<char*>(zel_alloc(nzel, std::strlen(name) + 1));
  // All three allocations are checked before anything is copied or freed, so on false the file
  // still has its original stream and name.
  if (kept == nullptr || bytes == nullptr || copy == nullptr) return false;
  std::memcpy(bytes, image->buffer, image->size);
  kept->size = image->size;
  kept->buffer = bytes;
  // The originals may go only after size and bytes are copied. The stream must then be switched at
  // once, as it would otherwise point at freed memory.
  std::free(image->buffer);
  std::free(image);
  nzel->stream = kept;
  std::strcpy(copy, name);
  nzel->filename = copy;
  return true;
}

}  // namespace

objfile* symbol_file_add_from_memory(zel* templ, CORE_ADDR addr, const char* name, int from_tty) {
  // The reader below understands ELF only, so other flavours are turned away before target memory
  // is touched.
  if (templ->target->flavour != zel_target_elf_flavour)
    error(_("add-symbol-file-from-memory not supported for this target"));
  zel_vma loadbase = 0;
  zel* nzel = zel_elf_zel_from_remote_memory(templ, addr, &loadbase, read_target_memory);
  if (nzel == nullptr) error(_("Failed to read a valid object file image from memory."));
  if (!own_image_and_name(nzel, name != nullptr ? name : "shared object read from target memory")) {
    zel_close(nzel);
    error(_("Failed to read a valid object file image from memory."));
  }
  if (!zel_check_format(nzel, zel_object)) {
    // The library keeps the text of the failure: it is read before the file goes.
    std::string why = zel_errmsg(zel_get_error());
    zel_close(nzel);
    error(_("Got object file from memory but can't read symbols: %s."), why.c_str());
  }

  // The first pass sizes the table that the second fills, so both must apply the same test; a
  // looser second test would write past the end. Either flag is enough: sections flagged
  // ALLOC|LOAD, ALLOC and neither give a count of 2 and fill entries 0 and 1.
  unsigned count = 0;
  for (zel_section* s = nzel->sections; s != nullptr; s = s->next)
    if ((s->flags & (SEC_ALLOC | SEC_LOAD)) != 0) count++;
  section_addr_info* addrs = alloc_section_addr_info(count);
  // Frees the table even if adding the symbols ends in an error.
  cleanup* chain = make_cleanup_free_section_addr_info(addrs);
  unsigned i = 0;
  for (zel_section* s = nzel->sections; s != nullptr; s = s->next) {
    if ((s->flags & (SEC_ALLOC | SEC_LOAD)) == 0) continue;
    // Section addresses in the image are relative to its own layout. A section at 0x400 with a
    // load base of 0x7fff0000 is registered at 0x7fff0400.
    addrs->other[i].addr = static_cast<CORE_ADDR>(s->vma + loadbase);
    addrs->other[i].name = xstrdup(s->name);
    addrs->other[i].sectindex = s->index;
    i++;
  }
  objfile* objf = symbol_file_add_from_zel(nzel, from_tty, addrs, 0, OBJF_SHARED);
  do_cleanups(chain);
  // Frames cached so far were worked out without this file's symbols and call-frame information,
  // so they are dropped and rebuilt on demand.
  reinit_frame_cache();
  return objf;
}

namespace {

void add_symbol_file_from_memory_command(char* args, int from_tty) {
  if (args == nullptr) error(_("add-symbol-file-from-memory requires an expression argument"));
  CORE_ADDR addr = parse_and_eval_address(args);
  // The main symbol file is preferred as the template, with the executable as the fallback.
  zel* templ = symfile_objfile != nullptr ? symfile_objfile->ozel : exec_zel;
  if (templ == nullptr) error(_("Must use symbol-file or exec-file before add-symbol-file-from-memory."));
  symbol_file_add_from_memory(templ, addr, nullptr, from_tty);
}

// Carries the arguments through the single untyped pointer of catch_exceptions. The name is
// borrowed from a string in the caller's frame, which outlives the call.
struct vsyscall_args {
  zel* templ;
  CORE_ADDR addr;
  const char* name;
};

int add_vsyscall_page_1(ui_out*, void* untyped) {
  auto* args = static_cast<vsyscall_args*>(untyped);
  symbol_file_add_from_memory(args->templ, args->addr, args->name, 0);
  return 0;
}

void add_vsyscall_page(target_ops* target, int from_tty) {
  CORE_ADDR sysinfo_ehdr;
  // A missing entry, a failed search and a zero address all mean there is no such page, which is
  // normal and passes silently.
  if (target_auxv_search(target, AT_SYSINFO_EHDR, &sysinfo_ehdr) <= 0 || sysinfo_ehdr == 0) return;
  // A core file can serve as the template too, so the page can be loaded without an executable.
  zel* templ = core_zel != nullptr ? core_zel : exec_zel;
  if (templ == nullptr) {
    warning(_("Could not load vsyscall page because no executable was specified\n"
              "try using the \"file\" command first."));
    return;
  }
  std::string name = std::string("system-supplied DSO at 0x") + paddr_nz(sysinfo_ehdr);
  vsyscall_args args{templ, sysinfo_ehdr, name.c_str()};
  // Errors stop here, so an unreadable page does not unwind into the code that announced the new
  // inferior.
  catch_exceptions(uiout, add_vsyscall_page_1, &args, RETURN_MASK_ALL);
  (void)from_tty;
}

}  // namespace

void _initialize_symfile_mem() {
  add_cmd("add-symbol-file-from-memory", class_files, add_symbol_file_from_memory_command,
          _("Load the symbols out of memory from a dynamically loaded object file.\n"
            "Give an expression for the address of the file's shared object file header."),
          &cmdlist);
  observer_attach_inferior_created(add_vsyscall_page);
}

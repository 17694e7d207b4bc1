// What the core writer asks of the native Linux layer: the process's memory regions from
// /proc/PID/maps, and the notes (process information, the registers of every LWP, the
// auxiliary vector).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/reggroups.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/infrun/environ.h"
#include "dorv/infrun/infrun.h"
#include "dorv/linux/linux_nat.h"
#include "dorv/linux/linux_proc.h"
#include "dorv/linux/proc_maps.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/target/exec.h"
#include "dorv/target/memory.h"
#include "dorv/text/utils.h"
#include "dorv/value/regcache.h"
#include "zel/elf/elf_core_notes_write.h"

namespace {

constexpr int kAuxvNoteType = 6;

// The register notes of one LWP: general registers with the status, then the
// floating-point and extended floating-point sets.
char* linux_nat_do_thread_registers(zel* output, ptid_t ptid, char* note_data, int* note_size) {
  dorvarch* arch = current_dorvarch;
  regcache* cache = regcache_xmalloc_live(arch);
  ptid_t saved = inferior_ptid;
  inferior_ptid = ptid;
  try {
    target_fetch_registers(cache, -1);
  } catch (...) {
    inferior_ptid = saved;
    regcache_xfree(cache);
    throw;
  }
  inferior_ptid = saved;

  auto collect = [&](const char* name, size_t size, void* buf) {
    if (!dorvarch_regset_from_core_section_p(arch)) return false;
    const regset* set = dorvarch_regset_from_core_section(arch, name, size);
    if (set == nullptr || set->collect_regset == nullptr) return false;
    set->collect_regset(set, cache, -1, buf, size);
    return true;
  };
  long lwp = ptid_get_lwp(ptid) != 0 ? ptid_get_lwp(ptid) : ptid_get_pid(ptid);
  unsigned char gregs[68] = {};
  collect(".reg", sizeof gregs, gregs);
  int signo = target_signal_to_host(stop_signal);
  char* out = elfcore_write_prstatus(output, note_data, note_size, lwp, signo, gregs);
  unsigned char fpregs[108] = {};
  if (out != nullptr && collect(".reg2", sizeof fpregs, fpregs))
    out = elfcore_write_prfpreg(output, out, note_size, fpregs, sizeof fpregs);
  unsigned char fpxregs[512] = {};
  if (out != nullptr && collect(".reg-xfp", sizeof fpxregs, fpxregs))
    out = elfcore_write_prxfpreg(output, out, note_size, fpxregs, sizeof fpxregs);
  regcache_xfree(cache);
  if (out == nullptr) {
    std::free(note_data);
    error(_("Not enough memory to create corefile."));
  }
  return out;
}

// The process information note's name (the executable's base name, 16 bytes at most)
// and argument text (its path and the program arguments, cut at 80 bytes).
void prpsinfo_texts(std::string* fname, std::string* psargs) {
  const char* exec = get_exec_file(0);
  if (exec == nullptr) return;
  const char* slash = std::strrchr(exec, '/');
  *fname = std::string(slash != nullptr ? slash + 1 : exec).substr(0, 16);
  *psargs = std::string(exec).substr(0, 80);
  const char* args = get_inferior_args();
  if (args != nullptr && *args != '\0' && psargs->size() < 80) {
    *psargs += ' ';
    *psargs += args;
    if (psargs->size() > 80) psargs->resize(80);
  }
}

}  // namespace

int linux_nat_find_memory_regions(find_memory_region_ftype* func, void* output) {
  std::string name = "/proc/" + std::to_string(ptid_get_pid(inferior_ptid)) + "/maps";
  FILE* mapsfile = std::fopen(name.c_str(), "r");
  if (mapsfile == nullptr) error(_("Could not open %s."), name.c_str());
  if (info_verbose) fprintf_filtered(dorv_stdout, "Reading memory regions from %s\n", name.c_str());
  proc_mapping m;
  while (read_mapping(mapsfile, &m)) {
    int read = m.permissions.find('r') != std::string::npos;
    int write = m.permissions.find('w') != std::string::npos;
    int exec = m.permissions.find('x') != std::string::npos;
    unsigned long size = static_cast<unsigned long>(m.end - m.start);
    // The kernel's time data pages ([vvar], [vvar_vclock]) cannot be read through the
    // process's memory and are left out of the kernel's own cores too.
    if (m.filename.rfind("[vvar", 0) == 0) continue;
    if (info_verbose) {
      fprintf_filtered(dorv_stdout, "Save segment, %lld bytes at 0x%s (%c%c%c)", static_cast<long long>(size),
                       paddr_nz(static_cast<CORE_ADDR>(m.start)), read ? 'r' : ' ', write ? 'w' : ' ',
                       exec ? 'x' : ' ');
      if (!m.filename.empty()) fprintf_filtered(dorv_stdout, " for %s", m.filename.c_str());
      fprintf_filtered(dorv_stdout, "\n");
    }
    func(static_cast<CORE_ADDR>(m.start), size, read, write, exec, output);
  }
  std::fclose(mapsfile);
  return 0;
}

char* linux_nat_make_corefile_notes(zel* output, int* note_size) {
  char* note_data = nullptr;
  std::string fname, psargs;
  prpsinfo_texts(&fname, &psargs);
  if (get_exec_file(0) != nullptr) {
    note_data = elfcore_write_prpsinfo(output, note_data, note_size, fname.c_str(), psargs.c_str());
    if (note_data == nullptr) error(_("Not enough memory to create corefile."));
  }
  if (lwp_list == nullptr) {
    int pid = ptid_get_pid(inferior_ptid);
    note_data = linux_nat_do_thread_registers(output, ptid_build(pid, pid, 0), note_data, note_size);
  } else {
    // The list is kept newest first, the order the notes are written in.
    for (lwp_info* lp = lwp_list; lp != nullptr; lp = lp->next)
      note_data = linux_nat_do_thread_registers(output, lp->ptid, note_data, note_size);
  }
  unsigned char* auxv = nullptr;
  LONGEST auxv_len = target_read_alloc(&current_target, TARGET_OBJECT_AUXV, nullptr, &auxv);
  if (auxv_len > 0) {
    char* out = elfcore_write_note(output, note_data, note_size, "CORE", kAuxvNoteType, auxv,
                                   static_cast<int>(auxv_len));
    xfree(auxv);
    if (out == nullptr) {
      std::free(note_data);
      error(_("Not enough memory to create corefile."));
    }
    note_data = out;
  } else {
    xfree(auxv);
  }
  return note_data;
}

// "generate-core-file" ("gcore"): the live program's memory regions and state saved as an
// ELF core file: one "load" section (a PT_LOAD segment) per region and one "note0"
// section (the PT_NOTE segment) with the process and thread notes. The file is created
// with mode 0600 (the default name exclusively) and removed when the command fails.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/frame/frame.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/output/pager.h"
#include "dorv/target/target.h"
#include "dorv/infrun/infrun.h"
#include "dorv/target/exec.h"
#include "dorv/target/memory.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"
#include "zel/elf/elf_constants.h"
#include "zel/flags.h"
#include "zel/zel.h"

namespace {

// Saves the live program in stages on one output file. gcore_command opens the file and sizes the
// note section, then gcore_memory_sections has the target report each region to
// gcore_create_callback, which makes a section for it. Program headers for the sections come next,
// and memory is copied after that, so the full set of sections exists before any contents are
// written. objfile_find_memory_regions is the region finder registered for the exec target, built
// from object file sections, stack and heap. Until the final close, pending_core undoes the work
// on an error.
constexpr zel_size_type kMaxCopyChunk = 1024 * 1024;

// The name is null when there is no executable, and zel_fopen is then left without a named format.
const char* default_gcore_target() {
  return exec_zel != nullptr ? exec_zel->target->name : nullptr;
}

// The current architecture decides, and the executable is asked when that has no zel description.
// With neither, the error reaches gcore_command after the file is open, and pending_core removes
// it.
zel_architecture default_gcore_arch() {
  const zel_arch_info* info = dorvarch_zel_arch_info(current_dorvarch);
  if (info != nullptr) return info->arch;
  if (exec_zel == nullptr) error(_("Can't find zel architecture for corefile (need execfile)."));
  return zel_get_arch(exec_zel);
}

// Whether the read-only region START..START+SIZE lies in (or holds) a section of a loaded
// object file read from disk, whose contents the file already has.
bool region_backed_by_file(CORE_ADDR start, unsigned long size) {
  objfile* objfile;
  obj_section* osec;
  ALL_OBJSECTIONS(objfile, osec) {
    zel* file = objfile->ozel;
    // A file that is absent or exists just in memory cannot give the contents back later, so it
    // does not count as backing.
    if (file == nullptr || (file->flags & ZEL_IN_MEMORY) != 0) continue;
    zel_section* asec = osec->the_zel_section;
    // Mappings are wider than the sections in them, so the bounds are rounded out to the section's
    // alignment. With power 4, a section at 0x401020 to 0x4015f3 becomes 0x401020 to 0x401600,
    // which a mapping 0x401000 to 0x402000 holds. A power of 32 or more leaves the bounds as they
    // are.
    CORE_ADDR align = asec->alignment_power < 32 ? CORE_ADDR(1) << asec->alignment_power : 0;
    CORE_ADDR sec_start = osec->addr;
    CORE_ADDR sec_end = osec->endaddr;
    if (align > 1) {
      sec_start &= ~(align - 1);
      sec_end = (sec_end + align - 1) & ~(align - 1);
    }
    CORE_ADDR end = start + size;
    // A region that merely overlaps one end of a section does not count, so its contents get
    // saved.
    if ((start >= sec_start && end <= sec_end) || (start <= sec_start && end >= sec_end)) return true;
  }
  return false;
}

// Called once for each region found; DATA is the output file. A return of 0 goes on to the next
// region, and 1 ends the search and makes the command fail. A region without any access cannot be
// read and is passed over.
int gcore_create_callback(CORE_ADDR vaddr, unsigned long size, int read, int write, int exec, void* data) {
  zel* output = static_cast<zel*>(data);
  if (!read && !write && !exec) {
    if (info_verbose)
      fprintf_filtered(dorv_stdout, "Ignore segment, %s bytes at 0x%s\n", paddr_d(static_cast<LONGEST>(size)),
                       paddr_nz(vaddr));
    return 0;
  }
  // SEC_LOAD marks the sections whose contents gcore_copy_callback will copy. A writable data
  // region keeps it; file-backed code swaps it for SEC_NEVER_LOAD and gets a program header
  // without copied bytes.
  uint32_t flags = SEC_ALLOC | SEC_HAS_CONTENTS | SEC_LOAD;
  if (!write) {
    flags |= SEC_READONLY;
    // Only code stays as its file has it. Other read-only mappings may hold what the
    // loader wrote before it made them read-only (relocated pointers, the dynamic
    // section with the loader's list of libraries), and a core reader falls back to the
    // executable's sections alone: their contents are saved, as the kernel saves them.
    if (exec && region_backed_by_file(vaddr, size)) flags = (flags & ~SEC_LOAD) | SEC_NEVER_LOAD;
  }
  flags |= exec ? SEC_CODE : SEC_DATA;
  // The regions share the name "load", which the later steps test for, so this must make a new
  // section even when one of that name exists.
  zel_section* osec = zel_make_section_anyway_with_flags(output, "load", flags);
  if (osec == nullptr) {
    warning(_("Couldn't make gcore segment: %s"), zel_errmsg(zel_get_error()));
    return 1;
  }
  if (info_verbose)
    fprintf_filtered(dorv_stdout, "Save segment, %s bytes at 0x%s\n", paddr_d(static_cast<LONGEST>(size)),
                     paddr_nz(vaddr));
  zel_set_section_size(output, osec, static_cast<zel_size_type>(size));
  osec->vma = static_cast<zel_vma>(vaddr);
  osec->lma = 0;
  return 0;
}

// Gives the section a segment of its own. Readable is always set, and the rest follows from the
// section flags: read-only code becomes R and X, a writable data region R and W. A name that does
// not start with "load" makes it the note segment.
void make_output_phdrs(zel* output, zel_section* osec) {
  uint32_t p_flags = PF_R;
  if ((osec->flags & SEC_READONLY) == 0) p_flags |= PF_W;
  if ((osec->flags & SEC_CODE) != 0) p_flags |= PF_X;
  uint32_t p_type = std::strncmp(osec->name, "load", 4) == 0 ? PT_LOAD : PT_NOTE;
  zel_record_phdr(output, p_type, true, p_flags, false, 0, false, false, 1, &osec);
}

void gcore_copy_callback(zel* output, zel_section* osec) {
  if ((osec->flags & SEC_LOAD) == 0 || std::strncmp("load", osec->name, 4) != 0) return;
  zel_size_type total = osec->size;
  if (total == 0) return;
  // Bounds the buffer however large the region is: a region of 2.5 MiB is copied as 1 MiB, 1 MiB
  // and 0.5 MiB through the same buffer.
  zel_size_type chunk = total < kMaxCopyChunk ? total : kMaxCopyChunk;
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[chunk]);
  if (!buffer) error(_("Not enough memory to create corefile."));
  file_ptr offset = 0;
  while (total > 0) {
    zel_size_type size = total < chunk ? total : chunk;
    if (target_read_memory(osec->vma + static_cast<CORE_ADDR>(offset), buffer.get(), static_cast<int>(size)) !=
        0) {
      // An unreadable piece ends the copy of this section with a warning, and the command carries
      // on with the remaining sections.
      warning(_("Memory read failed for corefile section, %s bytes at 0x%s."), paddr_d(static_cast<LONGEST>(size)),
              paddr(osec->vma));
      return;
    }
    if (!zel_set_section_contents(output, osec, buffer.get(), offset, size)) {
      warning(_("Failed to write corefile contents (%s)."), zel_errmsg(zel_get_error()));
      return;
    }
    total -= size;
    offset += size;
  }
}

// Returns 0 when the target's region search fails or a callback stopped it, and 1 otherwise. The
// note section is already in the list, so the first loop gives it a header too, while the copy
// step passes it by.
int gcore_memory_sections(zel* output) {
  if (target_find_memory_regions(gcore_create_callback, output) != 0) return 0;
  for (zel_section* s = output->sections; s != nullptr; s = s->next) make_output_phdrs(output, s);
  for (zel_section* s = output->sections; s != nullptr; s = s->next) gcore_copy_callback(output, s);
  return 1;
}

// The output file while the command runs: a failure drops the file unwritten.
struct pending_core {
  std::string name;
  // Owned while it is not null. gcore_command clears it just before the real close, which turns
  // the removal in the destructor off.
  zel* output = nullptr;
  // Released with free, so the notes must come from malloc.
  char* notes = nullptr;
  ~pending_core() {
    std::free(notes);
    if (output != nullptr) {
      zel_close_all_done(output);
      unlink(name.c_str());
    }
  }
};

void gcore_command(char* args, int from_tty) {
  if (!target_has_execution()) noprocess();
  pending_core out;
  bool default_name = args == nullptr || *args == '\0';
  // Process 4321 gives "core.4321" when no name is typed.
  out.name = default_name ? "core." + std::to_string(ptid_get_pid(inferior_ptid)) : std::string(args);
  if (info_verbose) fprintf_filtered(dorv_stdout, "Opening corefile '%s' for output.\n", out.name.c_str());
  // The default name is never an existing file or a link followed to one.
  int oflags = O_WRONLY | O_CREAT | O_CLOEXEC | (default_name ? O_EXCL | O_NOFOLLOW : O_TRUNC);
  int fd = open(out.name.c_str(), oflags, 0600);
  if (fd < 0) error(_("Failed to open '%s' for output."), out.name.c_str());
  out.output = zel_fopen(out.name.c_str(), default_gcore_target(), "wb", fd);
  if (out.output == nullptr) {
    close(fd);
    unlink(out.name.c_str());
    error(_("Failed to open '%s' for output."), out.name.c_str());
  }
  zel_set_format(out.output, zel_core);
  zel_set_arch_mach(out.output, default_gcore_arch(), 0);

  int note_size = 0;
  out.notes = target_make_corefile_notes(out.output, &note_size);
  zel_section* note_sec = nullptr;
  if (out.notes != nullptr && note_size != 0) {
    // Without SEC_LOAD the section is skipped by gcore_copy_callback; its contents are written
    // separately below, once the memory sections exist.
    note_sec = zel_make_section_anyway_with_flags(out.output, "note0", SEC_HAS_CONTENTS | SEC_READONLY | SEC_ALLOC);
    if (note_sec == nullptr)
      error(_("Failed to create 'note' section for corefile: %s"), zel_errmsg(zel_get_error()));
    note_sec->vma = 0;
    note_sec->address_set_by_user = 1;
    note_sec->alignment_power = 0;
    zel_set_section_size(out.output, note_sec, static_cast<zel_size_type>(note_size));
  }
  if (gcore_memory_sections(out.output) == 0) error(_("gcore: failed to get corefile memory sections from target."));
  if (note_sec != nullptr &&
      !zel_set_section_contents(out.output, note_sec, out.notes, 0, static_cast<zel_size_type>(note_size)))
    warning(_("writing note section (%s)"), zel_errmsg(zel_get_error()));

  zel* output = out.output;
  // Ownership is given up first, or a failed close would be followed by a second one in the
  // destructor. From here on a failure has to unlink the file itself.
  out.output = nullptr;
  if (!zel_close(output)) {
    std::string msg = zel_errmsg(zel_get_error());
    unlink(out.name.c_str());
    error(_("Failed to write corefile '%s': %s"), out.name.c_str(), msg.c_str());
  }
  fprintf_filtered(dorv_stdout, "Saved corefile %s\n", out.name.c_str());
}

// The stack from the current frame's base (or stack pointer, when that is inner) to the
// base of the outermost frame.
int derive_stack_segment(zel_vma* bottom, zel_vma* top) {
  if (!target_has_stack() || !target_has_registers()) return 0;
  frame_info* fi = get_current_frame();
  if (fi == nullptr) return 0;
  *top = get_frame_base(fi);
  // The stack pointer can lie beyond the frame's base, and the bytes between them belong to the
  // segment as well.
  if (dorvarch_inner_than(current_dorvarch, get_frame_sp(fi), *top)) *top = get_frame_sp(fi);
  frame_info* tmp_fi;
  while ((tmp_fi = get_prev_frame(fi)) != nullptr) fi = tmp_fi;
  *bottom = get_frame_base(fi);
  // Puts the bounds in address order for either direction of growth. On a stack growing down, a
  // stack pointer of 0x7ffe0f80 and an outermost base of 0x7ffe2000 arrive as top and bottom, and
  // are swapped.
  if (*top < *bottom) std::swap(*top, *bottom);
  return 1;
}

// The heap from the end of the executable's data to the program's break, as its sbrk (0)
// answers.
int derive_heap_segment(zel* file, zel_vma* bottom, zel_vma* top) {
  if (!target_has_execution() || file == nullptr) return 0;
  zel_vma top_of_data = 0;
  // Finds the highest end among the data sections. .bss is matched by name because it need not
  // carry SEC_DATA: .data ending at 0x404040 and a .bss of 0x20 bytes after it give 0x404060.
  for (zel_section* sec = file->sections; sec != nullptr; sec = sec->next)
    if ((sec->flags & SEC_DATA) != 0 || std::strcmp(".bss", sec->name) == 0) {
      zel_vma end = sec->vma + sec->size;
      if (end > top_of_data) top_of_data = end;
    }
  value* sbrk;
  if (lookup_minimal_symbol("sbrk", nullptr, nullptr) != nullptr)
    sbrk = find_function_in_inferior("sbrk");
  else if (lookup_minimal_symbol("_sbrk", nullptr, nullptr) != nullptr)
    sbrk = find_function_in_inferior("_sbrk");
  else
    return 0;
  value* zero = value_from_longest(builtin_type(current_dorvarch)->builtin_int, 0);
  value* result = nullptr;
  // This runs code in the program being saved. An error there is caught and means no heap region,
  // so the rest of the core is still written.
  dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] { result = call_function_by_hand(sbrk, 1, &zero); });
  if (e.reason != 0 || result == nullptr) return 0;
  zel_vma top_of_heap = static_cast<zel_vma>(value_as_long(result));
  // A break at or below the end of the data means that there is no heap to save; a break of
  // 0x425000 over data ending at 0x404060 gives that whole range.
  if (top_of_heap <= top_of_data) return 0;
  *bottom = top_of_data;
  *top = top_of_heap;
  return 1;
}

// Reports sections first, then stack, then heap, and hands back the first nonzero answer from FUNC
// at once. A stack or heap that cannot be worked out is left out without failing the search.
int objfile_find_memory_regions(find_memory_region_ftype* func, void* output) {
  objfile* objfile;
  obj_section* objsec;
  ALL_OBJSECTIONS(objfile, objsec) {
    zel_section* isec = objsec->the_zel_section;
    // Sections that take no memory in the program, such as debug information, have neither flag.
    if ((isec->flags & (SEC_ALLOC | SEC_LOAD)) == 0) continue;
    int ret = func(objsec->addr, isec->size, 1, (isec->flags & SEC_READONLY) == 0, (isec->flags & SEC_CODE) != 0,
                   output);
    if (ret != 0) return ret;
  }
  zel_vma temp_bottom, temp_top;
  if (derive_stack_segment(&temp_bottom, &temp_top)) {
    int ret = func(temp_bottom, temp_top - temp_bottom, 1, 1, 0, output);
    if (ret != 0) return ret;
  }
  if (derive_heap_segment(exec_zel, &temp_bottom, &temp_top)) {
    int ret = func(temp_bottom, temp_top - temp_bottom, 1, 1, 0, output);
    if (ret != 0) return ret;
  }
  return 0;
}

}  // namespace

void _initialize_gcore() {
  add_com("generate-core-file", class_files, gcore_command,
          _("Save a core file with the current state of the debugged process.\n"
            "Argument is optional filename.  Default filename is 'core.<process_id>'."));
  add_com_alias("gcore", "generate-core-file", class_files, 1);
  // Registered at startup, so the exec target can list regions without this code being called
  // directly.
  exec_set_find_memory_regions(objfile_find_memory_regions);
}

// Recognition of ELF32 object files and core files for a target vector, and the queries
// of a recognised core file. A failed probe restores the file's state, so that format
// recognition can go on with the next vector.
#include <cstring>

#include "zel/elf/elf_backend.h"
#include "zel/elf/elf_external.h"
#include "zel/elf/elf_internal.h"

namespace {

// Why a probe failed: the file is of another format, or a read or allocation failed
// (whose error code stays as set).
enum class Probe { ok, wrong, fail };

// Only the four magic bytes are compared. Class, version and byte order are left to the callers,
// which test them separately.
bool identification_ok(const uint8_t* ident) {
  return ident[EI_MAG0] == ELFMAG0 && ident[EI_MAG1] == ELFMAG1 && ident[EI_MAG2] == ELFMAG2 &&
         ident[EI_MAG3] == ELFMAG3;
}

// Reads the 52-byte file header at the current position.
Probe read_ehdr(zel* file, elf32_external_ehdr* x) {
  // A short read means the file cannot hold an ELF32 header, so it counts as another format. Only
  // a system call error is a real failure, and its error code must survive.
  if (zel_bread(x, sizeof *x, file) != sizeof *x)
    return zel_get_error() == zel_error_system_call ? Probe::fail : Probe::wrong;
  return Probe::ok;
}

// A vector whose byte order is neither little nor big matches nothing, and neither does a data
// byte other than the two ELF encodings.
bool byte_order_matches(uint8_t data, zel_endian order) {
  return (data == ELFDATA2LSB && order == ZEL_ENDIAN_LITTLE) ||
         (data == ELFDATA2MSB && order == ZEL_ENDIAN_BIG);
}

// A zero machine code in the back end marks an unused slot, so each is tested before it is
// compared. Without that, a file with machine 0 would match every back end with a free alternative
// slot.
bool machine_served(const elf_backend_data* bed, unsigned machine) {
  return (bed->machine != 0 && machine == static_cast<unsigned>(bed->machine)) ||
         (bed->machine_alt1 != 0 && machine == static_cast<unsigned>(bed->machine_alt1)) ||
         (bed->machine_alt2 != 0 && machine == static_cast<unsigned>(bed->machine_alt2));
}

// The machine check: a specific back end takes its own machines only; the generic back
// end takes a machine only when no offered ELF vector serves it.
bool machine_ok(const elf_backend_data* ebd, unsigned machine) {
  if (machine_served(ebd, machine)) return true;
  // A nonzero main code marks a specific back end, which has just failed its own match. Only a
  // back end with code 0 goes on to search the other vectors.
  if (ebd->machine != 0) return false;
  for (const zel_target* const* t = zel_target_vector; *t; ++t) {
    if ((*t)->flavour != zel_target_elf_flavour) continue;
    const auto* back = static_cast<const elf_backend_data*>((*t)->backend_data);
    if (!back) continue;
    if (back->machine == static_cast<int>(machine) ||
        (back->machine_alt1 != 0 && back->machine_alt1 == static_cast<int>(machine)) ||
        (back->machine_alt2 != 0 && back->machine_alt2 == static_cast<int>(machine)))
      return false;
  }
  return true;
}

// A link, info or string-table index is valid below the number of numbered sections, or
// in the processor- and OS-specific part of the reserved range.
bool valid_index(unsigned idx, unsigned numbered) {
  // The reserved range is decided first, whatever the table's size. With the standard ELF values
  // 0xff00 to 0xff3f pass and 0xff40 to 0xffff are refused, even in a table with slots beyond
  // them.
  if (idx >= SHN_LORESERVE && idx <= SHN_HIRESERVE) return idx <= SHN_HIOS;
  return idx < numbered;
}

// Offered vectors more specific about the OS ABI than a back end with OS ABI 0.
bool osabi_taken_elsewhere(const zel* file, const elf_ehdr* h) {
  const zel_target* target = file->target;
  for (const zel_target* const* t = zel_target_vector; *t; ++t) {
    const zel_target* other = *t;
    if (other == target || other->flavour != zel_target_elf_flavour) continue;
    // A vector of another byte order could not recognise this file, so its claim on the OS ABI
    // must not count.
    if (other->byteorder != target->byteorder ||
        other->header_byteorder != target->header_byteorder)
      continue;
    const auto* back = static_cast<const elf_backend_data*>(other->backend_data);
    if (!back) continue;
    if (back->osabi == h->e_ident[EI_OSABI] && machine_served(back, h->e_machine)) return true;
  }
  return false;
}

// Fills the section header table from the file. Header 0 comes first because it may hold the true
// counts, then the last header is probed, and only then is memory taken. The table is attached to
// the file data before its entries are read, so after any result but ok the caller has to discard
// the state, as finish_probe does.
Probe read_section_headers(zel* file, elf_object_data* t, const elf_backend_data* ebd) {
  elf_ehdr* h = &t->elf_header;
  elf32_external_shdr x;
  elf_shdr first{};
  if (h->e_shoff != 0) {
    if (zel_seek(file, h->e_shoff, SEEK_SET) != 0) return Probe::fail;
    if (zel_bread(&x, sizeof x, file) != sizeof x) return Probe::fail;
    elf_swap_shdr_in(file, &x, &first);
    // A count of 0 with a table present is the ELF escape for large counts: the real number is in
    // sh_size of header 0. If that is 0 too, the table is meaningless.
    if (h->e_shnum == SHN_UNDEF) {
      h->e_shnum = first.sh_size;
      if (h->e_shnum == 0) return Probe::wrong;
    }
    // The same escape for the string table index, whose real value is in sh_link of header 0. The
    // mask brings the constant to the 16 bits that the file header field holds.
    if (h->e_shstrndx == (SHN_XINDEX & 0xffff)) h->e_shstrndx = first.sh_link;
    if (h->e_shnum != 1) {
      // The largest count whose count * 52 still fits 32 bits.
      if (h->e_shnum > 0x4EC4EC4u) return Probe::wrong;
      // The offset of the last 40-byte header: a table of 5 at 0x1000 ends with the one at 0x10a0.
      // The cap above keeps the product within 32 bits, so a wrapped sum shows as a value not
      // above e_shoff. Two headers at 0xfffffff0 give 0x18 and are refused.
      uint32_t last = h->e_shoff + (h->e_shnum - 1) * 40u;
      if (last <= h->e_shoff) return Probe::wrong;
      // Reading the last header now catches a truncated table before anything is made.
      if (zel_seek(file, last, SEEK_SET) != 0) return Probe::fail;
      if (zel_bread(&x, sizeof x, file) != sizeof x) return Probe::fail;
      // Back to header 1, since header 0 is already in hand and the loop below may read on from
      // the current position.
      if (zel_seek(file, static_cast<int64_t>(h->e_shoff) + 40, SEEK_SET) != 0) return Probe::fail;
    }
  }
  // Reached only when e_shoff is 0, because an empty table with an offset was refused above.
  // Without sections there can be no string table index either.
  if (h->e_shnum == 0) {
    if (h->e_shstrndx != 0) return Probe::wrong;
    return Probe::ok;
  }
  unsigned count = h->e_shnum;
  auto* shdrs = static_cast<elf_shdr*>(zel_alloc2(file, count, sizeof(elf_shdr)));
  if (!shdrs) return Probe::fail;
  // Section numbers skip the reserved range, so a table that reaches it needs that many more
  // slots. A count of 0xff01 gives 0x10001 slots, and header 0xff00 lands in slot 0x10000. A count
  // of exactly 0xff00 ends just below the range and needs no gap.
  unsigned numbered = count + (count > SHN_LORESERVE ? SHN_HIRESERVE + 1 - SHN_LORESERVE : 0);
  auto** table = static_cast<elf_shdr**>(zel_alloc2(file, numbered, sizeof(elf_shdr*)));
  if (!table) return Probe::fail;
  t->section_header_count = numbered;
  t->section_headers = table;
  shdrs[0] = first;
  table[0] = &shdrs[0];
  // The reserved slots share header 0, so that a lookup with a reserved index finds a valid
  // pointer rather than uninitialised memory.
  for (unsigned i = SHN_LORESERVE; i <= SHN_HIRESERVE && i < numbered; ++i) table[i] = &shdrs[0];
  // The headers after the first are read where they lie in the file's mapping when it
  // has them all, else one at a time.
  zel_file_view view;
  const uint8_t* viewed = elf_view_at(file, static_cast<int64_t>(h->e_shoff) + sizeof x,
                                      uint64_t{count - 1} * sizeof x, &view);
  for (unsigned k = 1; k < count; ++k) {
    const elf32_external_shdr* ext = &x;
    if (viewed)
      ext = reinterpret_cast<const elf32_external_shdr*>(viewed) + (k - 1);
    else if (zel_bread(&x, sizeof x, file) != sizeof x)
      return Probe::fail;
    elf_shdr* s = &shdrs[k];
    elf_swap_shdr_in(file, ext, s);
    table[k >= SHN_LORESERVE ? k + (SHN_HIRESERVE + 1 - SHN_LORESERVE) : k] = s;
    s->sh_link = elf_file_section_number(count, s->sh_link);
    // sh_info is a section index only for relocation sections and those flagged SHF_INFO_LINK.
    // Elsewhere it has other meanings and must be neither renumbered nor checked.
    if ((s->sh_flags & SHF_INFO_LINK) || s->sh_type == SHT_RELA || s->sh_type == SHT_REL)
      s->sh_info = elf_file_section_number(count, s->sh_info);
    if (!valid_index(s->sh_link, numbered)) return Probe::wrong;
    if (((s->sh_flags & SHF_INFO_LINK) || s->sh_type == SHT_RELA || s->sh_type == SHT_REL) &&
        !valid_index(s->sh_info, numbered))
      return Probe::wrong;
    if (s->sh_size != 0 && (s->sh_flags & SHF_ALLOC) && s->sh_type != SHT_NOBITS) {
      // Demand paging needs address and file offset to agree modulo the page size. With a page of
      // 0x1000, address 0x8048100 at offset 0x100 fits; at offset 0x180 the remainder is 0xf80 and
      // D_PAGED is cleared. Empty, unallocated and NOBITS sections occupy no mapped file bytes and
      // are skipped.
      int64_t delta = static_cast<int64_t>(s->sh_addr) - s->sh_offset;
      int64_t page = static_cast<int64_t>(ebd->min_page_size);
      if (page != 0 && delta % page != 0) file->flags &= ~D_PAGED;
    }
  }
  if (viewed) {
    // Pages lost while they were read came as zeros: the table reads as truncated.
    if (!elf_view_intact(view)) return Probe::fail;
    // Where reading them one at a time leaves the file.
    int64_t end = static_cast<int64_t>(h->e_shoff) + int64_t{count} * int64_t{sizeof x};
    if (zel_seek(file, end, SEEK_SET) != 0) return Probe::fail;
  }
  h->e_shstrndx = elf_file_section_number(count, h->e_shstrndx);
  if (!valid_index(h->e_shstrndx, numbered)) {
    _zel_error_handler("warning: %s has a corrupt string table index - ignoring",
                       file->filename);
    // Index 0 makes object_probe skip the creation of sections, so the file is still recognised,
    // only without them.
    h->e_shstrndx = SHN_UNDEF;
  }
  return Probe::ok;
}

// Used by both probes. The array is attached before it is filled, and a truncated table gives
// fail, so the caller must then drop the file data.
Probe read_program_headers(zel* file, elf_object_data* t) {
  elf_ehdr* h = &t->elf_header;
  if (h->e_phnum == 0) {
    t->program_headers = nullptr;
    return Probe::ok;
  }
  auto* phdrs = static_cast<elf_phdr*>(zel_alloc2(file, h->e_phnum, sizeof(elf_phdr)));
  if (!phdrs) return Probe::fail;
  t->program_headers = phdrs;
  if (zel_seek(file, h->e_phoff, SEEK_SET) != 0) return Probe::fail;
  for (unsigned i = 0; i < h->e_phnum; ++i) {
    elf32_external_phdr x;
    if (zel_bread(&x, sizeof x, file) != sizeof x) return Probe::fail;
    zel_elf32_swap_phdr_in(file, &x, &phdrs[i]);
  }
  return Probe::ok;
}

// Does the object probe after the caller has checked the identification bytes. Cheap header checks
// come first, then flags and architecture, then the tables, and last the sections made from them.
// It changes the file as it goes and undoes nothing itself.
Probe object_probe(zel* file, const elf32_external_ehdr& x) {
  const zel_target* target = file->target;
  const elf_backend_data* ebd = get_elf_backend_data(file);
  if (!target->_zel_set_format[zel_object](file)) return Probe::fail;
  elf_object_data* t = elf_tdata(file);
  elf_ehdr* h = &t->elf_header;
  elf_swap_ehdr_in(file, &x, h);

  if (h->e_type == ET_CORE) return Probe::wrong;
  // A relocatable file is useless without sections, whereas an executable or shared object may
  // have been stripped of its section table.
  if (h->e_shoff == 0 && h->e_type == ET_REL) return Probe::wrong;
  if (h->e_shentsize != sizeof(elf32_external_shdr) && h->e_shnum != 0) return Probe::wrong;
  if (h->e_shoff == 0 && h->e_shnum != 0) return Probe::wrong;
  if (!machine_ok(ebd, h->e_machine)) return Probe::wrong;

  // These flags matter beyond recognition: the relocation reader uses them to tell whether record
  // offsets are addresses.
  if (h->e_type == ET_EXEC) file->flags |= EXEC_P;
  else if (h->e_type == ET_DYN) file->flags |= DYNAMIC;
  // Has to precede read_section_headers, which clears D_PAGED again when a section does not fit
  // the paging rule.
  if (h->e_phnum > 0) file->flags |= D_PAGED;

  if (!zel_default_set_arch_mach(file, static_cast<zel_architecture>(ebd->arch), 0)) {
    // Only a specific back end must have its architecture accepted; the generic one goes on
    // without it.
    if (ebd->machine != 0) return Probe::fail;
  } else if (ebd->machine != 0 && ebd->osabi != h->e_ident[EI_OSABI]) {
    // A back end with a nonzero OS ABI insists on it. One with 0 accepts foreign values, unless
    // another offered vector names exactly this ABI and serves the machine.
    if (ebd->osabi != 0) return Probe::wrong;
    if (osabi_taken_elsewhere(file, h)) return Probe::wrong;
  }

  if (Probe p = read_section_headers(file, t, ebd); p != Probe::ok) return p;
  if (Probe p = read_program_headers(file, t); p != Probe::ok) return p;

  if (h->e_shstrndx != 0 && h->e_shoff != 0) {
    // Starts at 1 because header 0 describes no section, and steps with elf_next_section_index
    // because the numbering has a gap.
    for (unsigned i = 1; i < t->section_header_count; i = elf_next_section_index(i))
      if (!zel_section_from_shdr(file, i)) return Probe::fail;
    if (!_zel_elf_setup_sections(file)) return Probe::wrong;
  }
  if (ebd->object_p && !ebd->object_p(file)) return Probe::wrong;
  zel_set_start_address(file, h->e_entry);

  // Relocations of debugging sections count as debugging information.
  for (zel_section* s = file->sections; s; s = s->next) {
    elf_section_data* d = elf_section_data_of(s);
    if (!d) continue;
    const elf_shdr& hdr = d->this_header;
    // sh_info of a relocation section names the section it applies to; 0 means it belongs to no
    // single section.
    if ((hdr.sh_type != SHT_REL && hdr.sh_type != SHT_RELA) || hdr.sh_info == 0) continue;
    zel_section* target_sec = zel_section_from_elf_index(file, hdr.sh_info);
    if (target_sec && (target_sec->flags & SEC_DEBUGGING)) s->flags |= SEC_DEBUGGING;
  }
  return Probe::ok;
}

// Does the core file probe. Segments take the place of sections here, so the section header table
// is not read at all.
Probe core_probe(zel* file, const elf32_external_ehdr& x) {
  const zel_target* target = file->target;
  const elf_backend_data* ebd = get_elf_backend_data(file);
  if (!target->_zel_set_format[zel_core](file)) return Probe::fail;
  elfcore_start_file();
  elf_object_data* t = elf_tdata(file);
  elf_ehdr* h = &t->elf_header;
  elf_swap_ehdr_in(file, &x, h);
  if (!machine_ok(ebd, h->e_machine)) return Probe::wrong;
  if (h->e_phoff == 0 || h->e_type != ET_CORE || h->e_phentsize != sizeof(elf32_external_phdr))
    return Probe::wrong;
  // A bad table offset is judged here as a wrong format. The same seek inside read_program_headers
  // would report it as a failure.
  if (zel_seek(file, h->e_phoff, SEEK_SET) != 0) return Probe::wrong;
  if (Probe p = read_program_headers(file, t); p != Probe::ok) return p;
  if (!zel_default_set_arch_mach(file, static_cast<zel_architecture>(ebd->arch), 0) &&
      ebd->machine != 0)
    return Probe::fail;
  // Before the segments become sections, so that a back end can refine the machine
  // before its note readers run.
  if (ebd->object_p && !ebd->object_p(file)) return Probe::wrong;
  for (unsigned i = 0; i < h->e_phnum; ++i)
    if (!zel_section_from_phdr(file, &t->program_headers[i], static_cast<int>(i)))
      return Probe::fail;
  zel_set_start_address(file, h->e_entry);
  return Probe::ok;
}

// Ends a probe and uses up the saved state exactly once: dropped on success, put back otherwise.
// For fail the error code is left alone, so the caller sees the original cause.
const zel_target* finish_probe(zel* file, Probe p, zel_preserve* preserve) {
  if (p == Probe::ok) {
    zel_preserve_finish(file, preserve);
    return file->target;
  }
  if (p == Probe::wrong) zel_set_error(zel_error_wrong_format);
  zel_preserve_restore(file, preserve);
  return nullptr;
}

}  // namespace

const zel_target* zel_elf32_object_p(zel* file) {
  elf32_external_ehdr x;
  Probe p = read_ehdr(file, &x);
  if (p != Probe::ok) {
    if (p == Probe::wrong) zel_set_error(zel_error_wrong_format);
    return nullptr;
  }
  const zel_target* target = file->target;
  if (!identification_ok(x.e_ident) || x.e_ident[EI_VERSION] != EV_CURRENT ||
      x.e_ident[EI_CLASS] != ELFCLASS32 ||
      !byte_order_matches(x.e_ident[EI_DATA], target->header_byteorder)) {
    zel_set_error(zel_error_wrong_format);
    return nullptr;
  }
  zel_preserve preserve;
  // The state is saved only once the identification fits. The earlier returns have not touched the
  // file's data and need no restore.
  if (!zel_preserve_save(file, &preserve)) return nullptr;
  return finish_probe(file, object_probe(file, x), &preserve);
}

const zel_target* zel_elf32_core_file_p(zel* file) {
  elf32_external_ehdr x;
  Probe p = read_ehdr(file, &x);
  if (p != Probe::ok) {
    if (p == Probe::wrong) zel_set_error(zel_error_wrong_format);
    return nullptr;
  }
  if (!identification_ok(x.e_ident) || x.e_ident[EI_CLASS] != ELFCLASS32 ||
      !byte_order_matches(x.e_ident[EI_DATA], file->target->byteorder)) {
    zel_set_error(zel_error_wrong_format);
    return nullptr;
  }
  zel_preserve preserve;
  if (!zel_preserve_save(file, &preserve)) return nullptr;
  return finish_probe(file, core_probe(file, x), &preserve);
}

// Hands out the stored pointer, not a copy. Like the signal query, it relies on the ELF data of a
// file already recognised as a core file.
char* zel_elf32_core_file_failing_command(zel* file) { return elf_tdata(file)->core_command; }

int zel_elf32_core_file_failing_signal(zel* file) { return elf_tdata(file)->core_signal; }

bool zel_elf32_core_file_matches_executable_p(zel* core, zel* exec) {
  if (core->target != exec->target) {
    zel_set_error(zel_error_system_call);
    return false;
  }
  const char* program = elf_tdata(core)->core_program;
  // A core file that records no program name cannot contradict the executable, so it counts as a
  // match.
  if (!program) return true;
  const char* name = exec->filename;
  // Only the last path component is compared: /usr/bin/cat matches a recorded name of cat.
  if (const char* slash = std::strrchr(name, '/')) name = slash + 1;
  return std::strcmp(name, program) == 0;
}

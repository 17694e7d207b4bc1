// The SVR4 back end's reading of the program's library list: finding `r_debug` through
// the dynamic section, walking the `link_map` chains, each library's load offset (with
// the prelink check), and the back end's operation table.
#include "dorv/objfiles/solib_svr4.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/objfiles/solib.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/symtab/lookup.h"
#include "dorv/target/exec.h"
#include "dorv/target/memory.h"
#include "dorv/text/utils.h"
#include "zel/elf/elf.h"
#include "zel/elf/elf_constants.h"
#include "zel/zel.h"

namespace {

// Finds the dynamic linker's r_debug record in the program and turns the link_map chains it heads
// into so_list entries. svr4_current_sos drops the cached state.debug_base, lets locate_base
// search again, and has read_chain append each chain; default_sos stands in when nothing is found.
// Entries carry a raw copy of their link_map, and lm_addr_check derives the load offset from it
// later, once the library's file is open. Record layouts come from a per-architecture provider,
// which must be set before svr4_fetch_link_map_offsets is called. The event-breakpoint code shares
// svr4::state.
constexpr uint32_t DT_MIPS_RLD_MAP = 0x70000016;

// Names in a link_map that stand for the main program rather than a library. The null entry ends
// the loop in main_name_p.
const char* const main_name_list[] = {"main_$main", nullptr};

// Set by _initialize_svr4_solib, which must run before arch_data is used.
dorvarch_data_key* svr4_data;

struct svr4_arch_data {
  link_map_offsets* (*fetch_link_map_offsets)();
};

// Zeroed memory leaves the provider null, which is how svr4_have_link_map_offsets recognizes an
// architecture that never set one.
void* svr4_init(objalloc*) { return xcalloc(1, sizeof(svr4_arch_data)); }

svr4_arch_data* arch_data(dorvarch* arch) { return static_cast<svr4_arch_data*>(dorvarch_data(arch, svr4_data)); }

CORE_ADDR lm_field(const unsigned char* lm, int offset) {
  // Width and byte order come from the current architecture, so the bytes must have been read
  // under that same architecture.
  return extract_link_map_pointer(lm + offset, svr4::pointer_size(), svr4::little_endian());
}

// Makes a private copy of the link_map bytes, released by svr4_free_so. Null BYTES leaves lm null,
// and the caller must then supply l_addr itself.
lm_info* new_lm_info(const unsigned char* bytes, int size) {
  auto* info = static_cast<lm_info*>(xcalloc(1, sizeof(lm_info)));
  if (bytes != nullptr) {
    info->lm = static_cast<unsigned char*>(xmalloc(size));
    memcpy(info->lm, bytes, size);
  }
  // All ones means "not worked out yet"; lm_addr_check replaces it on first use.
  info->l_addr = static_cast<CORE_ADDR>(-1);
  return info;
}

void set_names(so_list* so, const char* name) {
  strncpy(so->so_name, name, SO_NAME_MAX_PATH_SIZE - 1);
  // strncpy writes no terminator when the name fills the buffer, and the strcpy below depends on
  // one.
  so->so_name[SO_NAME_MAX_PATH_SIZE - 1] = '\0';
  strcpy(so->so_original_name, so->so_name);
}

// A one-entry list for the dynamic linker itself, used while the program's own list cannot be
// read. break_in_interpreter records the name and offset it needs.
so_list* default_sos() {
  if (!svr4::state.debug_loader_offset_p) return nullptr;
  auto* so = static_cast<so_list*>(xcalloc(1, sizeof(so_list)));
  so->lm_info = new_lm_info(nullptr, 0);
  // With no link_map bytes to derive it from, the offset is stored directly, so lm_addr_check
  // returns it at once.
  so->lm_info->l_addr = svr4::state.debug_loader_offset;
  set_names(so, svr4::state.debug_loader_name);
  return so;
}

bool main_name_p(const char* name) {
  for (const char* const* p = main_name_list; *p != nullptr; p++)
    if (strcmp(name, *p) == 0) return true;
  return false;
}

// The kernel's virtual library (the vDSO) is in the dynamic linker's list under its own
// name but has no file: the range of its image in the program, from its ELF header and
// program headers in memory ([0, 0) when the program has none).
void vdso_range(CORE_ADDR* low, CORE_ADDR* high) {
  constexpr CORE_ADDR AT_SYSINFO_EHDR = 33;
  *low = *high = 0;
  CORE_ADDR base;
  // On failure the range stays [0, 0), which contains no address, so read_chain then skips nothing
  // on its account.
  if (!svr4::auxv_value(AT_SYSINFO_EHDR, &base) || base == 0) return;
  unsigned char ehdr[52];
  // Class byte 1 is 32-bit ELF. The 52-byte header, the 32-byte program headers and the field
  // offsets below hold for that class alone.
  if (target_read_memory(base, ehdr, sizeof ehdr) != 0 || memcmp(ehdr, "\177ELF", 4) != 0 || ehdr[4] != 1) return;
  bool le = ehdr[5] != 2;
  CORE_ADDR phoff = extract_link_map_pointer(ehdr + 28, 4, le);
  CORE_ADDR phnum = extract_link_map_pointer(ehdr + 44, 2, le);
  // These starting values are inverted on purpose: if no PT_LOAD segment is met, first stays above
  // last and the range remains empty.
  CORE_ADDR first = static_cast<CORE_ADDR>(-1), last = 0;
  // The bound of 64 limits the reads when the header count is garbage.
  for (CORE_ADDR i = 0; i < phnum && i < 64; i++) {
    unsigned char ph[32];
    if (target_read_memory(base + phoff + i * 32, ph, sizeof ph) != 0) return;
    if (extract_link_map_pointer(ph, 4, le) != PT_LOAD) continue;
    CORE_ADDR vaddr = extract_link_map_pointer(ph + 8, 4, le);
    CORE_ADDR memsz = extract_link_map_pointer(ph + 20, 4, le);
    first = std::min(first, vaddr);
    last = std::max(last, vaddr + memsz);
  }
  // The span is measured from the lowest segment address, not from zero. With base 0xb7fff000 and
  // one segment at 0xffffe000 of size 0x1000, the range is [0xb7fff000, 0xb8000000).
  if (first > last) return;
  *low = base;
  *high = base + (last - first);
}

// The records of one chain appended at *TAIL.
void read_chain(CORE_ADDR first, bool is_main_chain, so_list*** tail) {
  const char* chain = is_main_chain ? "r_map" : "r_ldsomap";
  // Each chain has its own record of reported damage, so trouble in one does not hide trouble in
  // the other.
  std::string* reported = is_main_chain ? &svr4::state.r_map_damage : &svr4::state.r_ldsomap_damage;
  const link_map_offsets* lmo = svr4_fetch_link_map_offsets();
  CORE_ADDR vdso_low, vdso_high;
  vdso_range(&vdso_low, &vdso_high);
  std::vector<link_map_record> records =
      walk_link_map(first, chain, *lmo, svr4::pointer_size(), svr4::little_endian(), svr4::target_reader(), reported);
  for (size_t i = 0; i < records.size(); i++) {
    const unsigned char* lm = records[i].bytes.data();
    // The first record of the main chain, with no predecessor, is the program itself when the
    // executable has a dynamic section. Without such a section the record is kept for the checks
    // below.
    if (is_main_chain && i == 0 && lm_field(lm, lmo->l_prev_offset) == 0 && exec_zel != nullptr &&
        zel_get_section_by_name(exec_zel, ".dynamic") != nullptr)
      continue;
    if (lmo->l_ld_offset >= 0) {
      CORE_ADDR l_ld = lm_field(lm, lmo->l_ld_offset);
      // The vDSO is recognized by where its dynamic section lies, because its name gives no file
      // to open.
      if (vdso_low <= l_ld && l_ld < vdso_high) continue;
    }
    std::string name;
    int errnum = 0;
    // An unreadable name costs just this entry; the walk already holds the remaining records.
    if (!read_link_map_string(lm_field(lm, lmo->l_name_offset), SO_NAME_MAX_PATH_SIZE - 1, svr4::target_reader(),
                              &name, &errnum)) {
      warning(_("Can't read pathname for load map: %s."), safe_strerror(errnum));
      continue;
    }
    if (name.empty() || main_name_p(name.c_str())) continue;
    // TAIL points at the caller's link slot, so a second call for another chain continues the same
    // list in order.
    auto* so = static_cast<so_list*>(xcalloc(1, sizeof(so_list)));
    so->lm_info = new_lm_info(lm, lmo->link_map_size);
    set_names(so, name.c_str());
    **tail = so;
    *tail = &so->next;
  }
}

so_list* svr4_current_sos() {
  // Forces a new search, since the cached address may date from before the dynamic linker filled
  // in its record.
  svr4::state.debug_base = 0;
  svr4::locate_base();
  if (svr4::state.debug_base == 0) return default_sos();
  const link_map_offsets* lmo = svr4_fetch_link_map_offsets();
  so_list* head = nullptr;
  so_list** tail = &head;
  CORE_ADDR r_map = 0;
  if (svr4::read_pointer(svr4::state.debug_base + lmo->r_map_offset, &r_map)) read_chain(r_map, true, &tail);
  // A negative offset means the layout has no separate chain for the dynamic linker's own
  // libraries. The version is checked before the field is read, because records below version 2
  // lack it.
  if (lmo->r_ldsomap_offset >= 0) {
    unsigned char version[8] = {};
    CORE_ADDR ldsomap = 0;
    if (target_read_memory(svr4::state.debug_base + lmo->r_version_offset, version, lmo->r_version_size) == 0 &&
        extract_link_map_pointer(version, lmo->r_version_size, svr4::little_endian()) >= 2 &&
        svr4::read_pointer(svr4::state.debug_base + lmo->r_ldsomap_offset, &ldsomap) && ldsomap != 0)
      read_chain(ldsomap, false, &tail);
  }
  // An empty result also falls back, so a known dynamic linker stays listed before the program has
  // built its chain.
  return head != nullptr ? head : default_sos();
}

void svr4_relocate_section_addresses(so_list* so, section_table* sec) {
  // The section's own file is passed so that the prelink check can compare its .dynamic address.
  // With an offset of 0x40000000, a section at [0x1000, 0x2000) becomes [0x40001000, 0x40002000).
  CORE_ADDR offset = svr4::lm_addr_check(so, sec->zel);
  sec->addr += offset;
  sec->endaddr += offset;
}

void svr4_free_so(so_list* so) {
  // The copied bytes go first, as they are reachable only through lm_info.
  if (so->lm_info != nullptr) xfree(so->lm_info->lm);
  xfree(so->lm_info);
}

void svr4_clear_solib() {
  svr4::state.debug_base = 0;
  svr4::state.debug_loader_offset_p = 0;
  svr4::state.debug_loader_offset = 0;
  xfree(svr4::state.debug_loader_name);
  svr4::state.debug_loader_name = nullptr;
  // Forgetting the reported damage lets the same trouble be reported again for the next program.
  svr4::state.r_map_damage.clear();
  svr4::state.r_ldsomap_damage.clear();
}

void svr4_special_symbol_handling() {}

int svr4_in_dynsym_resolve_code(CORE_ADDR pc) {
  const svr4::loader_state& s = svr4::state;
  // The ranges are half-open, so a pair left at 0 and 0 matches no pc.
  return (s.interp_text_low <= pc && pc < s.interp_text_high) || (s.interp_plt_low <= pc && pc < s.interp_plt_high) ||
         in_plt_section(pc);
}

int svr4_same(so_list* a, so_list* b) {
  if (strcmp(a->so_original_name, b->so_original_name) == 0) return 1;
  // The two spellings of the linker's path count as one library in this order of arguments only;
  // swapped, they compare as different.
  return strcmp(a->so_original_name, "/usr/lib/ld.so.1") == 0 && strcmp(b->so_original_name, "/lib/ld.so.1") == 0;
}

// Reads the main program's file name from the first link_map and loads its symbols. Returns 0 when
// the user declines or the name cannot be reached, and 1 after symbol_file_add_main returns.
int open_symbol_file_object(void* from_ttyp) {
  int from_tty = *static_cast<int*>(from_ttyp);
  if (symfile_objfile != nullptr && !query(_("Attempt to reload symbols from process? "))) return 0;
  svr4::state.debug_base = 0;
  if (svr4::locate_base() == 0) return 0;
  const link_map_offsets* lmo = svr4_fetch_link_map_offsets();
  CORE_ADDR lm = 0, l_name = 0;
  if (!svr4::read_pointer(svr4::state.debug_base + lmo->r_map_offset, &lm) || lm == 0) return 0;
  if (!svr4::read_pointer(lm + lmo->l_name_offset, &l_name) || l_name == 0) return 0;
  std::string name;
  int errnum = 0;
  if (!read_link_map_string(l_name, SO_NAME_MAX_PATH_SIZE - 1, svr4::target_reader(), &name, &errnum)) {
    warning(_("failed to read exec filename from attached file: %s"), safe_strerror(errnum));
    return 0;
  }
  symbol_file_add_main(const_cast<char*>(name.c_str()), from_tty);
  return 1;
}

symbol* elf_lookup_lib_symbol(objfile* objfile, const char* name, const char* linkage_name, int domain,
                              symtab** symtab) {
  // A null value pointer asks just whether the tag is present, so the displacement of 0 is unused
  // and no program memory is read.
  if (objfile == nullptr || objfile->ozel == nullptr || !svr4::scan_dyntag(DT_SYMBOLIC, objfile->ozel, 0, nullptr))
    return nullptr;
  return lookup_global_symbol_from_objfile(objfile, name, linkage_name, static_cast<domain_enum>(domain), symtab);
}

// The largest alignment of FILE's loadable segments (at least 1); 0x1000 for other files.
CORE_ADDR segment_alignment(zel* file) {
  long size = zel_get_elf_phdr_upper_bound(file);
  if (size <= 0) return 0x1000;
  // The extra element covers the rounding of the division, so data() always has room behind it.
  std::vector<elf_phdr> phdrs(static_cast<size_t>(size) / sizeof(elf_phdr) + 1);
  int count = zel_get_elf_phdrs(file, phdrs.data());
  // Starting at 1 makes the mask in lm_addr_check zero for a file without aligned segments, so any
  // two offsets then agree.
  CORE_ADDR align = 1;
  for (int i = 0; i < count; i++)
    if (phdrs[i].p_type == PT_LOAD && phdrs[i].p_align > align) align = phdrs[i].p_align;
  return align;
}

}  // namespace

namespace svr4 {

loader_state state;

memory_reader target_reader() {
  return [](CORE_ADDR addr, unsigned char* buf, int len) { return target_read_memory(addr, buf, len); };
}

// Without an architecture, pointers are taken as 32 bits, giving 4 bytes.
int pointer_size() { return (current_dorvarch != nullptr ? dorvarch_ptr_bit(current_dorvarch) : 32) / 8; }

bool little_endian() {
  return current_dorvarch == nullptr || dorvarch_byte_order(current_dorvarch) != ZEL_ENDIAN_BIG;
}

bool read_pointer(CORE_ADDR addr, CORE_ADDR* value) {
  // Eight bytes hold the widest pointer expected. *VALUE is untouched when the read fails.
  unsigned char buf[8];
  if (target_read_memory(addr, buf, pointer_size()) != 0) return false;
  *value = extract_link_map_pointer(buf, pointer_size(), little_endian());
  return true;
}

bool scan_dyntag(uint32_t tag, zel* file, CORE_ADDR displacement, CORE_ADDR* value) {
  if (file == nullptr) return false;
  int arch_size = zel_get_arch_size(file);
  if (arch_size == -1) return false;
  zel_section* sect = zel_get_section_by_name(file, ".dynamic");
  if (sect == nullptr || sect->size == 0) return false;
  std::vector<unsigned char> buf(sect->size);
  if (!zel_get_section_contents(file, sect, buf.data(), 0, sect->size)) return false;
  size_t word = static_cast<size_t>(arch_size / 8);
  size_t step = 2 * word;
  // Each entry is a tag word and a value word: 8 bytes in a 32-bit file, 16 in a 64-bit one. A
  // partial entry at the end is ignored.
  for (size_t off = 0; off + step <= buf.size(); off += step) {
    uint64_t d_tag = word == 4 ? file->target->zel_getx32(&buf[off]) : file->target->zel_getx64(&buf[off]);
    if (d_tag == DT_NULL) return false;
    if (d_tag != static_cast<uint64_t>(tag)) continue;
    // The dynamic linker fills some values in at run time, DT_DEBUG among them, so memory is
    // preferred over the file. For a 32-bit entry at offset 0x40 of a section at 0x2000, displaced
    // by 0x56555000, the value is read from 0x56557044.
    if (value != nullptr) {
      uint64_t file_value =
          word == 4 ? file->target->zel_getx32(&buf[off + word]) : file->target->zel_getx64(&buf[off + word]);
      CORE_ADDR live;
      *value = read_pointer(sect->vma + displacement + static_cast<CORE_ADDR>(off + word), &live)
                   ? live
                   : static_cast<CORE_ADDR>(file_value);
    }
    return true;
  }
  return false;
}

CORE_ADDR main_displacement() {
  if (symfile_objfile == nullptr || exec_zel == nullptr || (exec_zel->flags & DYNAMIC) == 0 ||
      symfile_objfile->num_sections == 0 || symfile_objfile->sect_index_text < 0)
    return 0;
  // The offset of the text section stands for the whole program, which fits move_main_executable
  // giving every section the same displacement.
  return symfile_objfile->section_offsets[symfile_objfile->sect_index_text];
}

CORE_ADDR locate_base() {
  // A nonzero cached address is returned without a search, so callers that need a current one
  // clear it first. Without a layout provider the answer is 0, which keeps those callers from
  // reaching svr4_fetch_link_map_offsets.
  if (state.debug_base != 0 || !svr4_have_link_map_offsets()) return state.debug_base;
  if (exec_zel == nullptr || exec_zel->target->flavour != zel_target_elf_flavour) return 0;
  CORE_ADDR dyn_ptr;
  // This tag's value is the address of a pointer to r_debug, hence the extra read; DT_DEBUG below
  // holds the address of r_debug itself.
  if (scan_dyntag(DT_MIPS_RLD_MAP, exec_zel, main_displacement(), &dyn_ptr)) {
    CORE_ADDR base;
    state.debug_base = read_pointer(dyn_ptr, &base) ? base : 0;
  } else if (scan_dyntag(DT_DEBUG, exec_zel, main_displacement(), &dyn_ptr)) {
    // May still be 0 if the dynamic linker has not run yet; callers treat that as not found, and
    // the symbol lookup is not tried.
    state.debug_base = dyn_ptr;
  } else if (minimal_symbol* msym = lookup_minimal_symbol("_r_debug", nullptr, symfile_objfile)) {
    state.debug_base = SYMBOL_VALUE_ADDRESS(msym);
  }
  return state.debug_base;
}

CORE_ADDR lm_addr_check(so_list* so, zel* file) {
  lm_info* info = so->lm_info;
  // Reached on later calls and for default_sos entries, so the comparison and its warnings happen
  // once per library.
  if (info->l_addr != static_cast<CORE_ADDR>(-1)) return info->l_addr;
  const link_map_offsets* lmo = svr4_fetch_link_map_offsets();
  CORE_ADDR l_addr = info->lm != nullptr ? lm_field(info->lm, lmo->l_addr_offset) : 0;
  zel_section* dyn = file != nullptr ? zel_get_section_by_name(file, ".dynamic") : nullptr;
  if (info->lm != nullptr && lmo->l_ld_offset >= 0 && dyn != nullptr) {
    CORE_ADDR l_ld = lm_field(info->lm, lmo->l_ld_offset);
    CORE_ADDR dynaddr = dyn->vma;
    // The record's l_ld should equal the file's .dynamic address plus l_addr. A difference means
    // that the file and the loaded image disagree about addresses.
    if (l_ld != dynaddr + l_addr) {
      CORE_ADDR align = file->target->flavour == zel_target_elf_flavour ? segment_alignment(file) : 0x1000;
      CORE_ADDR moved = l_ld - dynaddr;
      // Prelink moves a library by whole segment alignments, so both offsets must agree in the low
      // bits; the mask needs a power of two. With l_addr 0, .dynamic at 0x1f00 and l_ld
      // 0x41001f00, moved is 0x41000000 and is accepted for alignment 0x1000. An l_ld of
      // 0x41002340 gives 0x41000440, whose low bits differ, so l_addr stays 0.
      if ((l_addr & (align - 1)) == (moved & (align - 1))) {
        warning(_(".dynamic section for \"%s\" is not at the expected address"), so->so_name);
        warning(_("difference appears to be caused by prelink, adjusting expectations"));
        l_addr = moved;
      } else {
        warning(_(".dynamic section for \"%s\" is not at the expected address (wrong library or version mismatch?)"),
                so->so_name);
      }
    }
  }
  info->l_addr = l_addr;
  return l_addr;
}

}  // namespace svr4

// Filled by position, so the order must follow target_so_ops.
target_so_ops svr4_so_ops = {
    svr4_relocate_section_addresses,
    svr4_free_so,
    svr4_clear_solib,
    svr4::solib_create_inferior_hook,
    svr4_special_symbol_handling,
    svr4_current_sos,
    open_symbol_file_object,
    svr4_in_dynsym_resolve_code,
    nullptr,
    elf_lookup_lib_symbol,
    svr4_same,
};

// Stores the layout provider and selects this back end together, so an architecture set up here
// has both.
void set_solib_svr4_fetch_link_map_offsets(dorvarch* arch, link_map_offsets* (*provider)()) {
  arch_data(arch)->fetch_link_map_offsets = provider;
  set_solib_ops(arch, &svr4_so_ops);
}

link_map_offsets* svr4_fetch_link_map_offsets() {
  svr4_arch_data* data = current_dorvarch != nullptr ? arch_data(current_dorvarch) : nullptr;
  // Having no provider is an internal error, not a normal answer; code that may run without one
  // asks svr4_have_link_map_offsets first.
  if (data == nullptr || data->fetch_link_map_offsets == nullptr)
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "svr4_fetch_link_map_offsets",
                   "ops->fetch_link_map_offsets");
  return data->fetch_link_map_offsets();
}

bool svr4_have_link_map_offsets() {
  svr4_arch_data* data = current_dorvarch != nullptr ? arch_data(current_dorvarch) : nullptr;
  return data != nullptr && data->fetch_link_map_offsets != nullptr;
}

// Returns the address in the program of OBJFILE's link_map, or 0 when the list cannot be read or
// no name matches.
CORE_ADDR svr4_fetch_objfile_link_map(objfile* objfile) {
  svr4::state.debug_base = 0;
  if (svr4::locate_base() == 0) return 0;
  const link_map_offsets* lmo = svr4_fetch_link_map_offsets();
  CORE_ADDR r_map = 0;
  if (!svr4::read_pointer(svr4::state.debug_base + lmo->r_map_offset, &r_map)) return 0;
  for (const link_map_record& record : walk_link_map(r_map, "r_map", *lmo, svr4::pointer_size(),
                                                     svr4::little_endian(), svr4::target_reader(),
                                                     &svr4::state.r_map_damage)) {
    std::string name;
    int errnum = 0;
    if (!read_link_map_string(lm_field(record.bytes.data(), lmo->l_name_offset), SO_NAME_MAX_PATH_SIZE - 1,
                              svr4::target_reader(), &name, &errnum)) {
      warning(_("Can't read pathname for load map: %s."), safe_strerror(errnum));
      continue;
    }
    // The main program's record usually has an empty name, so an empty name matches an objfile not
    // marked as shared.
    if (name == objfile->name || ((objfile->flags & OBJF_SHARED) == 0 && name.empty())) return record.address;
  }
  return 0;
}

void _initialize_svr4_solib() { svr4_data = dorvarch_data_register_pre_init(svr4_init); }

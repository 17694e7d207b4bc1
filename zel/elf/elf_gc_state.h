// The state of one garbage collection: the inputs' local symbols, the FDE lists of the
// code sections, the relocations that unused virtual-table slots no longer count, and the
// work list of marked sections whose references are still to be followed.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "zel/elf/elf_gc.h"

namespace ixo::elf_gc {

// A run of relocations of a parsed ".eh_frame": those of one FDE or one CIE.
struct reloc_span {
  uint32_t begin, end;
};

struct eh_frame_data {
  std::vector<elf_rela> relocs;  // sorted by offset
  std::vector<reloc_span> cies;
  std::vector<bool> cie_marked;
};

struct fde_ref {
  zel_section* eh_frame;
  reloc_span relocs;
  uint32_t cie;  // index into the section's `cies`
};

struct gc_state {
  struct file_symbols {
    std::vector<elf_sym> locals;
    uint32_t local_count = 0;
    elf_link_file_data* hashes = nullptr;
    bool ok = false;
  };

  zel_link_info* info = nullptr;
  elf_gc_mark_hook_fn hook = nullptr;
  std::unordered_map<zel*, file_symbols> symbols;
  std::unordered_map<zel*, zel_section*> eh_frame_of;
  std::unordered_map<zel_section*, eh_frame_data> eh_frames;
  std::unordered_map<zel_section*, std::vector<fde_ref>> fdes;  // by code section
  std::unordered_map<std::string, std::vector<zel_section*>> by_name;
  bool by_name_built = false;
  std::vector<zel_section*> work;

  // The local symbols and global entries of an input (null when they cannot be read).
  file_symbols* symbols_of(zel* file);
  bool read_relocs(zel_section* sec, std::vector<elf_rela>* out);
  // The section a relocation of `sec` keeps alive, through the back end's hook; *h is the
  // global entry the relocation names, when it names one.
  zel_section* reloc_section(zel_section* sec, elf_rela* rel, elf_link_hash_entry** h);
  void mark(zel_section* sec);
  void mark_reloc(zel_section* sec, elf_rela* rel);
  void mark_start_stop(const char* name);
  // Follows the references of every section on the work list.
  bool drain();

  // elf_gc_fdes.cc: parses each input's ".eh_frame" into FDE lists of its code sections.
  void collect_fdes();
  bool mark_fdes(zel_section* code);

  // elf_gc_vtables.cc: shares used flags along the table hierarchy and clears the
  // relocations of unused slots (offset, type, symbol and addend 0), which then keep
  // nothing alive and relocate nothing.
  bool smash_unused_vtable_entries();
};

}  // namespace ixo::elf_gc

// The ELF symbol reader: the regular, dynamic and synthetic symbol tables become minimal
// symbols, then the debugging readers run in a fixed order (ECOFF .mdebug, stabs, DWARF,
// call-frame information). Also the segment layout from the program headers, and the
// per-source-file section addresses that special local symbols announce for stabs.
#include <algorithm>
#include <cstring>
#include <vector>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/elfread.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/symtab/complaints.h"
#include "dorv/ecoff/mdebugread.h"
#include "dorv/dwarf/dwarf2read.h"
#include "dorv/dwarf/frame_cfi.h"
#include "dorv/symtab/buildsym.h"
#include "dorv/stabs/stabsread.h"
#include "zel/ecoff.h"
#include "zel/elf/elf.h"
#include "zel/elf/elf_backend.h"
#include "zel/elf/elf_constants.h"
#include "zel/elf/elf_data.h"
#include "zel/zel.h"

namespace {

// Tells elf_symtab_read which table it is given. From a dynamic table, undefined functions become
// trampolines and the rest counts only if the regular table is empty. Synthetic symbols have no
// ELF symbol behind them.
enum symtab_kind { ST_REGULAR = 0, ST_DYNAMIC = 1, ST_SYNTHETIC = 2 };

stabs_file_info* stab_info(objfile* objfile) { return stabs_file_info_of(objfile); }

// Frees the chain of per-source-file section records but not their filenames, which live on the
// objfile's obstack. It takes a void pointer so that it can serve as a cleanup as well as be
// called from elf_symfile_finish. Clearing the head lets a second call find nothing left to free.
void free_elfinfo(void* objp) {
  auto* objfile = static_cast<struct objfile*>(objp);
  stabs_file_info* info = stab_info(objfile);
  if (info == nullptr) return;
  stab_section_info* ssi = info->stab_section_info;
  while (ssi != nullptr) {
    stab_section_info* next = ssi->next;
    xfree(ssi);
    ssi = next;
  }
  info->stab_section_info = nullptr;
}

// Hands one symbol to the minimal symbol collection. The result in *out may be null, so callers
// test it before filling in further fields.
void record_minimal_symbol_elf(const char* name, CORE_ADDR address, minimal_symbol_type ms_type,
                               zel_section* zsect, objfile* objfile, minimal_symbol** out) {
  // Only the two text kinds go through the architecture's address adjustment. Trampolines, data,
  // bss and absolute symbols keep the address as computed.
  if ((ms_type == mst_text || ms_type == mst_file_text) && current_dorvarch != nullptr)
    address = dorvarch_smash_text_address(current_dorvarch, address);
  *out = prim_record_minimal_symbol_and_info(name, address, ms_type, nullptr, zsect->index, zsect, objfile);
}

// The ELF symbol behind a library symbol of an ELF file, or null for synthetic ones.
const elf_sym* elf_symbol_of(zel_symbol* sym, symtab_kind kind) {
  // Synthetic symbols come as a flat array of plain zel_symbol, so the cast below would read past
  // the element into its neighbour.
  if (kind == ST_SYNTHETIC) return nullptr;
  return &reinterpret_cast<elf_symbol*>(sym)->internal_elf_sym;
}

// "stripped": the file's regular symbol table is empty.
void elf_symtab_read(objfile* objfile, symtab_kind kind, long number_of_symbols, zel_symbol** symbol_table,
                     bool stripped) {
  zel* file = objfile->ozel;
  // An empty name means that no file symbol has been seen yet; the test for a missing file symbol
  // further down relies on it.
  const char* filesymname = obsavestring("", 0, &objfile->objfile_obstack);
  stabs_file_info* dbx = stab_info(objfile);
  // The section record of the current source file, created by its first special symbol and null
  // until then.
  stab_section_info* sectinfo = nullptr;

  // Pushes the finished record on the front of the list, so the list runs in reverse symbol order.
  // It does nothing if the current file had no special symbols.
  auto chain_sectinfo = [&]() {
    if (sectinfo != nullptr) {
      sectinfo->next = dbx->stab_section_info;
      dbx->stab_section_info = sectinfo;
      sectinfo = nullptr;
    }
  };

  for (long i = 0; i < number_of_symbols; i++) {
    zel_symbol* sym = symbol_table[i];
    if (sym->name == nullptr || *sym->name == '\0') continue;
    if (zel_is_target_special_symbol(file, sym)) continue;

    CORE_ADDR offset = objfile_section_offset(objfile, sym->section->index);
    if (kind == ST_DYNAMIC && zel_is_und_section(sym->section) && (sym->flags & SYM_FUNCTION) != 0) {
      // A function of another library, reached through this file's PLT.
      CORE_ADDR symaddr = sym->value;
      // Without a value there is no PLT address to record.
      if (symaddr == 0) continue;
      zel_section* sect = nullptr;
      // The symbol's own section is the undefined one, so the section that really holds the PLT
      // entry is found by address. The end is exclusive: with a vma of 0x1000 and a size of 0x100,
      // 0x10ff matches and 0x1100 does not.
      for (zel_section* s = file->sections; s != nullptr; s = s->next) {
        if ((s->flags & SEC_ALLOC) != 0 && s->vma <= symaddr && symaddr < s->vma + s->size) {
          sect = s;
          break;
        }
      }
      if (sect == nullptr) continue;
      // The load offset must be that of the section just found, not the one computed above for the
      // undefined section.
      symaddr += objfile_section_offset(objfile, sect->index);
      minimal_symbol* msym;
      record_minimal_symbol_elf(sym->name, symaddr, mst_solib_trampoline, sect, objfile, &msym);
      if (msym != nullptr) msym->filename = const_cast<char*>(filesymname);
      continue;
    }
    // With a regular symbol table present, the dynamic one is used only for the trampolines above.
    if (kind == ST_DYNAMIC && !stripped) continue;

    // A file symbol precedes the symbols of its source file, so it closes the previous file's
    // record. The name is copied to the obstack because minimal symbols and section records go on
    // pointing at it after reading ends.
    if ((sym->flags & SYM_FILE) != 0) {
      chain_sectinfo();
      filesymname = obsavestring(sym->name, static_cast<int>(strlen(sym->name)), &objfile->objfile_obstack);
      continue;
    }
    if ((sym->flags & SYM_SECTION_SYM) != 0) continue;
    if ((sym->flags & (SYM_LOCAL | SYM_GLOBAL | SYM_WEAK)) == 0) continue;

    // Symbol values are relative to their section. A value of 0x10 in a section at 0x400000 loaded
    // with an offset of 0x1000 gives 0x401010. Absolute symbols do not move with the file and get
    // no offset here.
    CORE_ADDR symaddr = sym->value + sym->section->vma;
    if (!zel_is_abs_section(sym->section)) symaddr += offset;

    const elf_sym* esym = elf_symbol_of(sym, kind);
    minimal_symbol_type ms_type;
    // A library keeps older interfaces of a function under hidden versions (name@VERSION
    // beside the default name@@VERSION). Only the default one is what a program linked today
    // calls, so the others are recorded as local to the file: a lookup by name finds the
    // default, while their own addresses keep a name.
    bool hidden_version = kind == ST_DYNAMIC && (reinterpret_cast<elf_symbol*>(sym)->version & 0x8000) != 0;
    bool global = (sym->flags & (SYM_GLOBAL | SYM_WEAK)) != 0 && !hidden_version;
    if (zel_is_abs_section(sym->section)) {
      // Symbols with a processor-specific section index also arrive in the absolute section; only
      // the raw st_shndx tells them apart. Synthetic symbols have none, so 0 sends them to the
      // default case, mst_abs.
      unsigned shndx = esym != nullptr ? esym->st_shndx : 0;
      switch (shndx) {
        case SHN_LORESERVE:  // a processor-specific bss
          ms_type = mst_bss;
          symaddr += offset;
          break;
        case SHN_LORESERVE + 1:
          ms_type = mst_text;
          symaddr += offset;
          break;
        case SHN_LORESERVE + 2:
          ms_type = mst_data;
          symaddr += offset;
          break;
        default:
          ms_type = mst_abs;
          break;
      }
      // Names with a leading dot are dropped for the processor-specific sections only; true
      // absolute symbols keep theirs.
      if (ms_type != mst_abs && sym->name[0] == '.') continue;
    } else if ((sym->section->flags & SEC_CODE) != 0) {
      // Binding is tested before the name, so a global symbol is kept even if it looks like a
      // compiler label. Reading name[1] is within bounds because empty names were skipped above.
      if (global) {
        ms_type = mst_text;
      } else if ((sym->name[0] == '.' && sym->name[1] == 'L') || (sym->name[0] == '$' && sym->name[1] == 'L')) {
        continue;  // compiler-generated labels
      } else {
        ms_type = mst_file_text;
      }
    } else if ((sym->section->flags & SEC_ALLOC) != 0) {
      // An allocated section with nothing to load from the file is bss; otherwise it is data.
      bool loaded = (sym->section->flags & SEC_LOAD) != 0;
      if (global) {
        ms_type = loaded ? mst_data : mst_bss;
      } else {
        // Special names carry a source file's section addresses for stabs.
        int special_local_sect = -1;
        if (sym->name[0] == 'B' && strcmp(sym->name, "Bbss.bss") == 0) {
          special_local_sect = objfile->sect_index_bss;
        } else if (sym->name[0] == 'D' && strcmp(sym->name, "Ddata.data") == 0) {
          special_local_sect = SECT_OFF_DATA(objfile);
        } else if (sym->name[0] == 'D' && strcmp(sym->name, "Drodata.rodata") == 0) {
          if (objfile->sect_index_rodata == -1)
            internal_error(__FILE__, __LINE__, _("sect_index_rodata not initialized"));
          special_local_sect = objfile->sect_index_rodata;
        }
        // If the section index is negative, the special name is treated as an ordinary local
        // symbol and recorded below.
        if (special_local_sect >= 0) {
          if (sectinfo == nullptr) {
            // num_sections holds the highest usable index, not a count. With bss at 5, data at 4
            // and rodata at 2 it is 5, and slots 0 to 5 are needed: five are added here to the one
            // that the struct itself must declare. The zeroed memory marks each slot as not yet
            // set.
            int max_index = std::max({objfile->sect_index_bss, objfile->sect_index_data, objfile->sect_index_rodata});
            size_t size = sizeof(stab_section_info) + sizeof(CORE_ADDR) * max_index;
            sectinfo = static_cast<stab_section_info*>(xzalloc(size));
            sectinfo->num_sections = max_index;
            // The filename then stays null, and elfstab_offset_sections passes over such a record.
            if (filesymname[0] == '\0')
              complaint(symfile_complaints, _("elf/stab section information %s without a preceding file symbol"),
                        sym->name);
            else
              sectinfo->filename = filesymname;
          }
          // A nonzero slot was filled by an earlier symbol. The repeat is only complained about,
          // and the later address wins.
          if (sectinfo->sections[special_local_sect] != 0)
            complaint(symfile_complaints, _("duplicated elf/stab section information for %s"),
                      sectinfo->filename != nullptr ? sectinfo->filename : "");
          sectinfo->sections[special_local_sect] = symaddr;
          // Special symbols are consumed here and do not become minimal symbols.
          continue;
        }
        ms_type = loaded ? mst_file_data : mst_file_bss;
      }
    } else {
      // Symbols in sections that take no memory at run time have no address to look up.
      continue;
    }

    minimal_symbol* msym;
    record_minimal_symbol_elf(sym->name, symaddr, ms_type, sym->section, objfile, &msym);
    if (msym != nullptr) {
      // The size and the indirect-function mark come from the ELF symbol, so synthetic symbols get
      // neither.
      if (esym != nullptr) {
        msym->size = esym->st_size;
        if (ELF_ST_TYPE(esym->st_info) == STT_REZ_IFUNC) msym->indirect = 1;
      }
      msym->filename = const_cast<char*>(filesymname);
      if (current_dorvarch != nullptr) dorvarch_elf_make_msymbol_special(current_dorvarch, sym, msym);
    }
  }
  // No file symbol follows the last source file, so its record has to be chained here or it would
  // be lost.
  chain_sectinfo();
}

[[noreturn]] void cannot_read_symbols(objfile* objfile) {
  error(_("Can't read symbols from %s: %s"), objfile->name, zel_errmsg(zel_get_error()));
}

void free_cleanup(void* p) { xfree(p); }

// Collects minimal symbols from the three tables, installs them, then runs the debugging readers.
// The cleanups release the temporary tables and discard the collected symbols if an error is
// raised on the way.
void elf_symfile_read(objfile* objfile, int mainline) {
  zel* file = objfile->ozel;
  init_minimal_symbol_collection();
  cleanup* back_to = make_cleanup_discard_minimal_symbols();

  // Must come before the first elf_symtab_read, which chains its section records onto this
  // structure.
  stabs_make_file_info(objfile);
  make_cleanup(free_elfinfo, objfile);

  zel_symbol** symbol_table = nullptr;
  long symcount = 0;
  long storage_needed = zel_get_symtab_upper_bound(file);
  if (storage_needed < 0) cannot_read_symbols(objfile);
  if (storage_needed > 0) {
    symbol_table = static_cast<zel_symbol**>(xmalloc(storage_needed));
    make_cleanup(free_cleanup, symbol_table);
    symcount = zel_canonicalize_symtab(file, symbol_table);
    if (symcount < 0) cannot_read_symbols(objfile);
    elf_symtab_read(objfile, ST_REGULAR, symcount, symbol_table, symcount == 0);
  }

  zel_symbol** dyn_symbol_table = nullptr;
  long dynsymcount = 0;
  // Unlike for the regular table, a negative bound is not an error here: the file is simply
  // treated as having no dynamic symbols. A failure while reading the table itself is still fatal.
  storage_needed = zel_get_dynamic_symtab_upper_bound(file);
  if (storage_needed > 0) {
    dyn_symbol_table = static_cast<zel_symbol**>(xmalloc(storage_needed));
    make_cleanup(free_cleanup, dyn_symbol_table);
    dynsymcount = zel_canonicalize_dynamic_symtab(file, dyn_symbol_table);
    if (dynsymcount < 0) cannot_read_symbols(objfile);
    elf_symtab_read(objfile, ST_DYNAMIC, dynsymcount, dyn_symbol_table, symcount == 0);
  }

  zel_symbol* synthsyms = nullptr;
  // Comes last because it is given both earlier tables and their counts. The result is one block,
  // freed as a whole; the vector only supplies the array of pointers that elf_symtab_read expects.
  long synthcount = zel_get_synthetic_symtab(file, symcount, symbol_table, dynsymcount, dyn_symbol_table, &synthsyms);
  if (synthcount > 0) {
    make_cleanup(free_cleanup, synthsyms);
    std::vector<zel_symbol*> synth_symbol_table(synthcount);
    for (long i = 0; i < synthcount; i++) synth_symbol_table[i] = &synthsyms[i];
    elf_symtab_read(objfile, ST_SYNTHETIC, synthcount, synth_symbol_table.data(), symcount == 0);
  }

  // Has to precede do_cleanups, since the oldest cleanup discards the collection. The symbol
  // tables are released by that call too and must not be used below it.
  install_minimal_symbols(objfile);
  do_cleanups(back_to);

  if (mainline) init_psymbol_list(objfile, 0);
  // The debugging readers add partial symtabs newest first, so the later readers here
  // are searched first: DWARF before stabs before ECOFF.
  zel_section* str_sect;
  // The ECOFF reader reads an ".mdebug" section only through a swap record of the back end.
  const auto* ecoff_swap = static_cast<const ecoff_swap_ops*>(get_elf_backend_data(file)->ecoff_debug_swap);
  zel_section* mdebug = zel_get_section_by_name(file, ".mdebug");
  if (mdebug != nullptr && ecoff_swap != nullptr) elfmdebug_build_psymtabs(objfile, ecoff_swap, mdebug);
  zel_section* stab = zel_get_section_by_name(file, ".stab");
  // Stabs keep their strings in a separate section, so .stab without .stabstr is passed over.
  if (stab != nullptr && (str_sect = zel_get_section_by_name(file, ".stabstr")) != nullptr)
    elfstab_build_psymtabs(objfile, stab, str_sect->contents_position, zel_section_disk_size(str_sect));
  if (dwarf2_has_info(objfile)) dwarf2_build_psymtabs(objfile, 0);
  // Not tied to dwarf2_has_info: call-frame information is looked for even in a file without DWARF
  // debugging information.
  dwarf2_build_frame_info(objfile);
}

void elf_new_init(objfile*) {
  stabsread_new_init();
  buildsym_new_init();
}

void elf_symfile_init(objfile* objfile) { objfile->flags |= OBJF_REORDERED; }

// The section records are freed first, while the stabs information they hang from is still
// attached to the objfile.
void elf_symfile_finish(objfile* objfile) {
  if (objfile->deprecated_sym_stab_info != nullptr) {
    free_elfinfo(objfile);
    free_stabs_header_files(objfile);
    objfile->deprecated_sym_stab_info = nullptr;
  }
  dwarf2_free_objfile(objfile);
}

// Describes the PT_LOAD segments and says which one each section lies in. Returns null if there
// are no program headers or none of that type. The result and its arrays are heap blocks handed to
// the caller.
symfile_segment_data* elf_symfile_segments(zel* file) {
  long phdrs_size = zel_get_elf_phdr_upper_bound(file);
  if (phdrs_size <= 0) return nullptr;
  // The extra element covers a size that is not an exact multiple of elf_phdr. The vector is not
  // resized afterwards, so the pointers kept in segments stay valid.
  std::vector<elf_phdr> phdrs(phdrs_size / sizeof(elf_phdr) + 1);
  int num_phdrs = zel_get_elf_phdrs(file, phdrs.data());
  if (num_phdrs <= 0) return nullptr;
  std::vector<const elf_phdr*> segments;
  for (int i = 0; i < num_phdrs; i++)
    if (phdrs[i].p_type == PT_LOAD) segments.push_back(&phdrs[i]);
  if (segments.empty()) return nullptr;

  auto* data = static_cast<symfile_segment_data*>(xzalloc(sizeof(symfile_segment_data)));
  data->num_segments = static_cast<int>(segments.size());
  data->segment_bases = static_cast<CORE_ADDR*>(xcalloc(segments.size(), sizeof(CORE_ADDR)));
  data->segment_sizes = static_cast<CORE_ADDR*>(xcalloc(segments.size(), sizeof(CORE_ADDR)));
  for (size_t j = 0; j < segments.size(); j++) {
    data->segment_bases[j] = segments[j]->p_vaddr;
    data->segment_sizes[j] = segments[j]->p_memsz;
  }
  // Indexed by the section's position in the list. Entries are segment numbers counted from 1, and
  // the zero fill means "in no segment". At least one element is allocated even without sections.
  data->segment_info = static_cast<int*>(xcalloc(file->section_count == 0 ? 1 : file->section_count, sizeof(int)));
  int i = 0;
  // The index advances in the loop header, so it stays in step with the list when unallocated
  // sections are skipped.
  for (zel_section* sect = file->sections; sect != nullptr; sect = sect->next, i++) {
    if ((sect->flags & SEC_ALLOC) == 0) continue;
    CORE_ADDR vma = sect->vma;
    size_t j;
    for (j = 0; j < segments.size(); j++) {
      // Subtracting after the lower-bound test avoids an overflow in p_vaddr + p_memsz. For a
      // segment at 0x1000 of size 0x200, 0x11ff is inside and 0x1200 is not.
      if (segments[j]->p_memsz > 0 && vma >= segments[j]->p_vaddr && vma - segments[j]->p_vaddr < segments[j]->p_memsz) {
        data->segment_info[i] = static_cast<int>(j) + 1;
        break;
      }
    }
    // Thread-local bss has no place in the image: its address only orders the TLS
    // template, and linkers put it past the end of the last segment.
    bool tls_bss = (sect->flags & SEC_THREAD_LOCAL) != 0 && (sect->flags & SEC_LOAD) == 0;
    // j reaches the segment count only if no segment matched. Empty sections are not worth a
    // warning.
    if (j == segments.size() && sect->size > 0 && !tls_bss)
      warning(_("Loadable segment \"%s\" outside of ELF segments"), sect->name);
  }
  return data;
}

// The initializers are positional and must follow the field order of sym_fns.
sym_fns elf_sym_fns = {
    zel_target_elf_flavour, elf_new_init, elf_symfile_init, elf_symfile_read, elf_symfile_finish,
    default_symfile_offsets, elf_symfile_segments, nullptr, nullptr,
};

}  // namespace

// Gives a partial symtab the section addresses gathered by elf_symtab_read for its source file.
// Records are matched by base name alone, so files of the same name in different directories share
// matches, and the found counter hands the records out one by one.
void elfstab_offset_sections(objfile* objfile, partial_symtab* pst) {
  const char* filename = pst->filename;
  if (const char* p = strrchr(filename, '/')) filename = p + 1;
  stabs_file_info* dbx = stab_info(objfile);
  if (dbx == nullptr) return;
  stab_section_info* questionable = nullptr;
  stab_section_info* maybe = dbx->stab_section_info;
  for (; maybe != nullptr; maybe = maybe->next) {
    if (maybe->filename == nullptr || filename[0] != maybe->filename[0] || strcmp(filename, maybe->filename) != 0)
      continue;
    // An unused record is claimed and ends the search. A used one gets its count back and is
    // remembered as a fallback. With two records for util.c, the first two calls take one each; a
    // third finds both used, complains and reuses the last one in the list.
    if (maybe->found++ == 0) break;
    maybe->found--;
    questionable = maybe;
  }
  if (maybe == nullptr && questionable != nullptr) {
    complaint(symfile_complaints, _("elf/stab section information questionable for %s"), filename);
    maybe = questionable;
    maybe->found++;
  }
  if (maybe == nullptr) {
    // If no record exists for any file, the special symbols are simply absent and there is nothing
    // to complain about. In both cases the symtab keeps the offsets it had.
    if (dbx->stab_section_info != nullptr)
      complaint(symfile_complaints, _("elf/stab section information missing for %s"), filename);
    return;
  }
  size_t bytes = sizeof(CORE_ADDR) * (objfile->num_sections == 0 ? 1 : objfile->num_sections);
  pst->section_offsets = static_cast<CORE_ADDR*>(obstack_alloc(&objfile->objfile_obstack, bytes));
  // Obstack memory is not cleared, and the loop below may set only part of the array.
  memset(pst->section_offsets, 0, bytes);
  // The first bound is inclusive because num_sections is the highest index; the second keeps the
  // writes inside the array just allocated.
  for (int i = 0; i <= maybe->num_sections && i < objfile->num_sections; i++) pst->section_offsets[i] = maybe->sections[i];
}

// Registers the table by address, which is valid for the whole run because elf_sym_fns is a static
// object.
void _initialize_elfread() { add_symtab_fns(&elf_sym_fns); }

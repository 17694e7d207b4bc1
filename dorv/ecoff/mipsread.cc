// The symbol-file reader for ECOFF-flavour object files: the read hook reads the file's
// symbolic information through its back end's swap record and hands it to the partial
// pass; Alpha executables also give minimal symbols from their dynamic symbol table (the
// undefined functions as trampolines, and everything when the file is stripped).
#include <cstring>
#include <vector>

#include "dorv/ecoff/mdebugread.h"
#include "dorv/stabs/stabsread.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/symtab/buildsym.h"
#include "dorv/symtab/complaints.h"
#include "zel/arch.h"
#include "zel/zel.h"

namespace {

// Registers the ECOFF reader's hooks and turns a file's symbolic information into partial symtabs
// and minimal symbols. The read hook opens a minimal symbol collection, reads the debugging
// information through the back end, runs the partial pass, adds what the Alpha dynamic tables
// give, and installs the collection. The dynamic pass finds four sections by name, reads them
// whole, takes two GOT numbers from the dynamic table, and then classifies each dynamic symbol by
// its section index. Missing or unreadable dynamic sections end that pass quietly, while
// unreadable debugging information is an error.
void mipscoff_new_init(objfile*) {
  stabsread_new_init();
  buildsym_new_init();
}

// Nothing is allocated per file by this reader's hooks, so the init and finish entries have no
// work.
void mipscoff_symfile_init(objfile*) {}
void mipscoff_symfile_finish(objfile*) {}

struct alphacoff_dynamic_sections {
  zel_section* dynsym = nullptr;
  zel_section* dynstr = nullptr;
  zel_section* dynamic = nullptr;
  zel_section* got = nullptr;
};

}  // namespace

// Section-walk callback; sip is the alphacoff_dynamic_sections in the caller's frame. If a name
// occurs twice, the section visited last is the one kept.
void alphacoff_locate_sections(zel*, zel_section* sectp, void* sip) {
  auto* si = static_cast<alphacoff_dynamic_sections*>(sip);
  if (strcmp(sectp->name, ".dynsym") == 0) si->dynsym = sectp;
  else if (strcmp(sectp->name, ".dynstr") == 0) si->dynstr = sectp;
  else if (strcmp(sectp->name, ".dynamic") == 0) si->dynamic = sectp;
  else if (strcmp(sectp->name, ".got") == 0) si->got = sectp;
}

void read_alphacoff_dynamic_symtab(const CORE_ADDR* section_offsets, objfile* objfile) {
  zel* file = objfile->ozel;
  if (zel_get_arch(file) != zel_arch_alpha) return;
  alphacoff_dynamic_sections si;
  zel_map_over_sections(file, alphacoff_locate_sections, &si);
  if (si.dynsym == nullptr || si.dynstr == nullptr || si.dynamic == nullptr || si.got == nullptr) return;

  // An empty section counts as read and leaves an empty buffer, so the bounds checks further down
  // must hold for a size of zero too.
  auto read_whole = [file](zel_section* sect, std::vector<uint8_t>& out) {
    out.resize(sect->size);
    return sect->size == 0 || zel_get_section_contents(file, sect, out.data(), 0, sect->size);
  };
  std::vector<uint8_t> sym_secptr, str_secptr, dyninfo_secptr, got_secptr;
  if (!read_whole(si.dynsym, sym_secptr) || !read_whole(si.dynstr, str_secptr) ||
      !read_whole(si.dynamic, dyninfo_secptr) || !read_whole(si.got, got_secptr))
    return;

  const zel_target* tv = file->target;
  long dt_mips_local_gotno = -1, dt_mips_gotsym = -1;
  // Entries are 16 bytes, with the tag at 0 and the value at 8; a trailing partial entry is
  // ignored and a zero tag ends the table. The first value found for each of the two tags wins, -1
  // standing for not seen.
  for (size_t p = 0; p + 16 <= dyninfo_secptr.size(); p += 16) {
    long tag = static_cast<long>(tv->zel_h_getx32(&dyninfo_secptr[p]));
    if (tag == 0) break;
    long value = static_cast<long>(tv->zel_h_getx32(&dyninfo_secptr[p + 8]));
    if (tag == 0x7000000a && dt_mips_local_gotno < 0) dt_mips_local_gotno = value;
    else if (tag == 0x70000013 && dt_mips_gotsym < 0) dt_mips_gotsym = value;
  }
  // Both numbers are needed to work out a symbol's GOT slot, so without either one no dynamic
  // symbol is recorded, not even for a stripped file.
  if (dt_mips_local_gotno < 0 || dt_mips_gotsym < 0) return;

  const bool stripped = file->symbol_count == 0;
  auto offset_at = [&](int index, CORE_ADDR* out) {
    if (index < 0 || index >= objfile->num_sections) {
      complaint(symfile_complaints, "%s", _("Section index is uninitialized"));
      return false;
    }
    *out = section_offsets[index];
    return true;
  };
  // Records are 24 bytes: name offset at 0, value at 8, info at 20, section index at 22. This is
  // not the field order of a standard ELF64 symbol, so that structure cannot be laid over them.
  // Entry 0 is the reserved null symbol.
  const size_t nsyms = sym_secptr.size() / 24;
  for (size_t i = 1; i < nsyms; i++) {
    const uint8_t* x = &sym_secptr[i * 24];
    uint32_t name_index = tv->zel_h_getx32(x);
    if (name_index >= str_secptr.size()) continue;
    const char* name = reinterpret_cast<const char*>(&str_secptr[name_index]);
    // The terminator must lie inside the string table, otherwise later string calls would run past
    // the buffer.
    if (memchr(name, '\0', str_secptr.size() - name_index) == nullptr || name[0] == '\0' || name[0] == '.') continue;
    CORE_ADDR sym_value = static_cast<CORE_ADDR>(tv->zel_h_getx64(x + 8));
    unsigned info = x[20];
    unsigned shndx = tv->zel_h_getx16(x + 22);
    const bool global = (info >> 4) == 1;
    minimal_symbol_type ms_type;
    CORE_ADDR off;
    switch (shndx) {
      case 0: {
        if (!global || (info & 0xf) != 2) continue;
        ms_type = mst_solib_trampoline;
        if (sym_value == 0) {
          // Global symbols from dt_mips_gotsym on have GOT slots in the same order, after the
          // local ones. With gotsym 10 and local_gotno 4, symbol 12 is at (12 - 10 + 4) * 8 = 48,
          // while symbol 3 gives -24 and is skipped.
          long got_entry_offset = (static_cast<long>(i) - dt_mips_gotsym + dt_mips_local_gotno) * 8;
          if (got_entry_offset < 0 || static_cast<size_t>(got_entry_offset) + 8 > got_secptr.size()) continue;
          sym_value = static_cast<CORE_ADDR>(tv->zel_h_getx64(&got_secptr[got_entry_offset]));
          if (sym_value == 0) continue;
        }
        break;
      }
      case 0xff01:
        // The stripped test comes first, so a file with its own symbols does not raise complaints
        // about section offsets it will not use.
        if (!stripped || !offset_at(objfile->sect_index_text, &off)) continue;
        ms_type = global ? mst_text : mst_file_text;
        sym_value += off;
        break;
      case 0xff02:
        if (!stripped || !offset_at(objfile->sect_index_data, &off)) continue;
        ms_type = global ? mst_data : mst_file_data;
        sym_value += off;
        break;
      case 0xff00:
        if (!stripped || !offset_at(objfile->sect_index_bss, &off)) continue;
        ms_type = global ? mst_bss : mst_file_bss;
        sym_value += off;
        break;
      case 0xfff1:
        if (!stripped) continue;
        ms_type = mst_abs;
        break;
      default: continue;
    }
    prim_record_minimal_symbol(name, sym_value, ms_type, objfile);
  }
}

namespace {

void mipscoff_symfile_read(objfile* objfile, int) {
  zel* file = objfile->ozel;
  init_minimal_symbol_collection();
  // Registered before the steps that can raise an error, so a half-built collection is discarded
  // on that path as well. On success it runs only after the symbols are installed.
  cleanup* back_to = make_cleanup_discard_minimal_symbols();
  const auto* backend = static_cast<const ecoff_backend_data*>(file->target->backend_data);
  auto* tdata = static_cast<ecoff_tdata*>(file->private_data);
  if (backend == nullptr || backend->debug_swap == nullptr || tdata == nullptr ||
      !backend->debug_swap->read_debug_info(file, nullptr, &tdata->debug_info))
    error(_("Error reading symbol table: %s"), zel_errmsg(zel_get_error()));
  mdebug_build_psymtabs(objfile, backend->debug_swap, &tdata->debug_info);
  read_alphacoff_dynamic_symtab(objfile->section_offsets, objfile);
  install_minimal_symbols(objfile);
  do_cleanups(back_to);
}

// The initializers are positional, so their order has to follow the members of sym_fns.
sym_fns ecoff_sym_fns = {
    zel_target_ecoff_flavour, mipscoff_new_init,      mipscoff_symfile_init, mipscoff_symfile_read,
    mipscoff_symfile_finish,  default_symfile_offsets, default_symfile_segments, nullptr, nullptr,
};

}  // namespace

void _initialize_mipsread() { add_symtab_fns(&ecoff_sym_fns); }

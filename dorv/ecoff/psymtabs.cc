// The first pass of the ECOFF reader: minimal symbols from the external symbols, one
// partial symtab per file descriptor from its native local symbols (or, for a file of
// stabs wrapped in ECOFF records, from its stabs: stabs_scan.cc), the file's externals,
// and the dependencies named by the relative-file tables.
#include <cstring>
#include <vector>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/ecoff/mdebug_internal.h"
#include "dorv/ecoff/psymtab_scan.h"
#include "dorv/stabs/stabsread.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/symtab/buildsym.h"
#include "dorv/symtab/complaints.h"
#include "zel/flags.h"
#include "zel/zel.h"

namespace {

// Builds the partial symtabs and minimal symbols of an ECOFF symbol table.
// elfmdebug_build_psymtabs reads the tables and hands them to mdebug_build_psymtabs, which resets
// the shared reader state, swaps in the file descriptors and starts parse_partial_symbols. That
// groups the externals by file, scans each file's locals, adds its externals, and links
// dependencies once the psymtabs exist. The helpers take the current file, language and tables
// from mdebug_state, so these must be set before a helper is called.
struct fdr_psymtab_entry {
  partial_symtab* psymtab;
  // First the number of externals the file owns, then, after a reset to 0, the number already
  // placed in its slice.
  int n_globals;
  int globals_offset;
};

// A file descriptor's counts and offsets must lie inside the header's tables; a
// descriptor that leaves one keeps none of that table.
void check_fdr(int fd, FDR* fh, const HDRR& h) {
  // Comparing count with max - base avoids the overflow that base + count could cause. Base 8,
  // count 5 and max 10 fail, since 5 is more than 2.
  auto fits = [](long base, long count, long max) { return base >= 0 && count >= 0 && base <= max && count <= max - base; };
  bool ok = true;
  // Only the count is cleared; the base keeps its bad value, so it must not be used without
  // checking the count.
  if (!fits(fh->isymBase, fh->csym, h.isymMax)) ok = false, fh->csym = 0;
  if (!fits(fh->issBase, fh->cbSs, h.issMax)) ok = false, fh->cbSs = 0;
  if (!fits(fh->iauxBase, fh->caux, h.iauxMax)) ok = false, fh->caux = 0;
  if (!fits(fh->ipdFirst, fh->cpd, h.ipdMax)) ok = false, fh->cpd = 0;
  if (!fits(fh->rfdBase, fh->crfd, h.crfd)) ok = false, fh->crfd = 0;
  if (fh->cbLineOffset < 0 || fh->cbLine < 0 || fh->cbLineOffset > h.cbLine || fh->cbLine > h.cbLine - fh->cbLineOffset)
    ok = false, fh->cbLine = 0;
  if (!ok) complaint(symfile_complaints, _("file descriptor %d lies partly outside the symbol tables"), fd);
}

void swap_in_fdrs(objfile* objfile, ecoff_symbolic_info* info, const ecoff_swap_ops* swap) {
  int n = info->symbolic_header.ifdMax > 0 ? info->symbolic_header.ifdMax : 0;
  // Room for at least one descriptor is taken even when there are none. The array lives on the
  // objfile's obstack because info keeps pointing to it.
  auto* fdrs = static_cast<FDR*>(obstack_alloc(&objfile->objfile_obstack, (n == 0 ? 1 : n) * sizeof(FDR)));
  const char* raw = static_cast<const char*>(info->external_fdr);
  for (int i = 0; i < n; i++) {
    swap->swap_fdr_in(objfile->ozel, raw + static_cast<size_t>(i) * swap->external_fdr_size, &fdrs[i]);
    check_fdr(i, &fdrs[i], info->symbolic_header);
  }
  info->fdr = fdrs;
}

}  // namespace

// The language comes from mdebug_state, so psymtab_language has to be right for the file before
// its first symbol is added.
void mdebug_add_psymbol(const char* name, int len, domain_enum domain, address_class cls, bool global, CORE_ADDR value,
                        objfile* objfile) {
  add_psymbol_to_list(name, len, domain, cls, global ? &objfile->global_psymbols : &objfile->static_psymbols, 0, value,
                      mdebug_state.psymtab_language, objfile);
}

// Fetches the continuation of a symbol's text by moving the shared cursor, so the scan that asked
// for it resumes after the symbol consumed here. Past the last local symbol it returns an empty
// string.
const char* mdebug_next_symbol_text(objfile*) {
  mdebug_state.cur_sdx++;
  SYMR sh;
  if (!mdebug_local_symbol(mdebug_state.cur_fdr, mdebug_state.cur_sdx, &sh)) return "";
  return mdebug_local_string(mdebug_state.cur_fdr, sh.iss);
}

namespace {

// Records what the later full read needs, together with the function that performs it. The fields
// not set here stay zero until the caller fills them, and pending_types is whatever list exists at
// the time of the call.
ecoff_psymtab_private* attach_private(partial_symtab* pst, objfile* objfile) {
  auto* priv = static_cast<ecoff_psymtab_private*>(obstack_alloc(&objfile->objfile_obstack, sizeof(ecoff_psymtab_private)));
  memset(priv, 0, sizeof *priv);
  priv->zel_file = mdebug_state.cur_zel;
  priv->swap_ops = mdebug_state.debug_swap;
  priv->symbolic_info = mdebug_state.debug_info;
  priv->pending_types = mdebug_state.pending_list;
  pst->read_symtab_private = priv;
  pst->read_symtab = mdebug_psymtab_to_symtab;
  return priv;
}

}  // namespace

partial_symtab* mdebug_new_psymtab(const char* name, objfile* objfile) {
  partial_symtab* pst = allocate_psymtab(name, objfile);
  pst->section_offsets = objfile->section_offsets;
  attach_private(pst, objfile);
  return pst;
}

void record_minimal_symbol(const char* name, CORE_ADDR address, minimal_symbol_type ms_type, unsigned storage_class,
                           objfile* objfile) {
  const char* section_name = nullptr;
  int section = -1;
  switch (storage_class) {
    case scText:
      section_name = ".text";
      section = objfile->sect_index_text;
      // A text symbol without a section index is dropped with a complaint, and so is a data
      // symbol. A .bss symbol in the same position is still recorded, with index -1.
      if (section == -1) {
        complaint(symfile_complaints, _("sect_index_text not initialized"));
        return;
      }
      break;
    case scData:
      section_name = ".data";
      section = objfile->sect_index_data;
      if (section == -1) {
        complaint(symfile_complaints, _("sect_index_data not initialized"));
        return;
      }
      break;
    case scBss: section_name = ".bss"; section = objfile->sect_index_bss; break;
    case scSData: section_name = ".sdata"; break;
    case scSBss: section_name = ".sbss"; break;
    case scRData: section_name = ".rdata"; break;
    case scInit: section_name = ".init"; break;
    case scXData: section_name = ".xdata"; break;
    case scPData: section_name = ".pdata"; break;
    case scFini: section_name = ".fini"; break;
    case scRConst: section_name = ".rconst"; break;
    default: break;
  }
  zel_section* sect = nullptr;
  if (section_name != nullptr) {
    // Sections without a cached index are looked up by name. Classes that match no case above keep
    // index -1 and a null section.
    if (section == -1 && storage_class != scBss) section = get_section_index(objfile, section_name);
    sect = zel_get_section_by_name(objfile->ozel, section_name);
  }
  prim_record_minimal_symbol_and_info(name, address, ms_type, nullptr, section, sect, objfile);
}

namespace {

// The minimal symbol of one external (Algorithms 3): false when it gets none.
bool external_minimal_symbol(const EXTR& ext, CORE_ADDR* value, minimal_symbol_type* kind, const char* name) {
  // The value starts as the raw symbol value and gains the offset of its section. On a false
  // return kind may be unset, so the caller must not use either result.
  const SYMR& s = ext.asym;
  CORE_ADDR off = 0;
  *value = s.value;
  switch (s.st) {
    case stProc:
    case stStaticProc:
      if (!mdebug_text_offset(&off)) return false;
      *value += off;
      *kind = s.st == stProc ? mst_text : mst_file_text;
      return true;
    case stGlobal:
      // Commons have no address yet, so they get no minimal symbol.
      if (sc_is_common(s.sc)) return false;
      if (sc_is_data(s.sc)) {
        if (!mdebug_data_offset(&off)) return false;
        *kind = mst_data;
      } else if (s.sc == scBss) {
        if (!mdebug_bss_offset(&off)) return false;
        *kind = mst_bss;
      } else if (s.sc == scSBss) {
        if (!mdebug_sbss_offset(&off)) return false;
        *kind = mst_bss;
      } else {
        *kind = mst_abs;
      }
      *value += off;
      return true;
    case stLocal:
    case stNil:
      // The dot test applies to stLocal and stNil only; an stLabel enters below it and keeps such
      // a name.
      if (name[0] == '.') return false;
      [[fallthrough]];
    case stLabel:
      if (sc_is_text(s.sc) || s.sc == scInit || s.sc == scFini) {
        // Labels need a known section index as well as an offset, unlike the globals above, and
        // they get the file-local kinds.
        if (mdebug_state.objfile->sect_index_text == -1 || !mdebug_text_offset(&off)) return false;
        *kind = mst_file_text;
      } else if (sc_is_data(s.sc)) {
        if (mdebug_state.objfile->sect_index_data == -1 || !mdebug_data_offset(&off)) return false;
        *kind = mst_file_data;
      } else if (s.sc == scBss) {
        if (mdebug_state.objfile->sect_index_bss == -1 || !mdebug_bss_offset(&off)) return false;
        *kind = mst_file_bss;
      } else if (s.sc == scSBss) {
        if (get_section_index(mdebug_state.objfile, ".sbss") < 0 || !mdebug_sbss_offset(&off)) return false;
        *kind = mst_file_bss;
      } else {
        *kind = mst_abs;
      }
      *value += off;
      return true;
    default:
      // An unknown type draws a complaint but still yields a minimal symbol, with no offset added.
      unknown_ext_complaint(name);
      *kind = mst_unknown;
      return true;
  }
}

// A psymtab whose text range overlaps another's without nesting in it means the
// objfile's functions are not in address order.
void note_reordering(partial_symtab* pst, objfile* objfile) {
  // A textlow of 0 means there is no range to compare. Once the flag is set, further searching
  // can't change the answer.
  if (pst->textlow == 0 || (objfile->flags & OBJF_REORDERED) != 0) return;
  for (partial_symtab* p = objfile->psymtabs; p != nullptr; p = p->next) {
    if (p == pst) continue;
    // Ranges 0x100-0x200 for p and 0x180-0x280 for pst set the flag. With p at 0x100-0x300, pst is
    // nested and nothing happens.
    if (p->textlow <= pst->textlow && p->texthigh > pst->textlow && p->texthigh < pst->texthigh) {
      objfile->flags |= OBJF_REORDERED;
      return;
    }
  }
}

void file_externals(int f, ecoff_psymtab_private* priv, objfile* objfile) {
  for (int i = 0; i < priv->extern_count; i++) {
    const EXTR& ext = priv->extern_table[i];
    // The slice was filled by ifd, so another file's entry means that the grouping itself is
    // broken.
    if (ext.ifd != f) internal_error(__FILE__, __LINE__, _("failed internal consistency check"));
    const SYMR& s = ext.asym;
    if (sc_is_undefined(s.sc) || s.sc == scNil) continue;
    CORE_ADDR off;
    if (!mdebug_class_offset(s.sc, false, &off)) continue;
    CORE_ADDR value = s.value + off;
    const char* name = mdebug_external_string(s.iss);
    address_class cls;
    switch (s.st) {
      case stNil:
      case stProc:
      // scan_native_locals enters procedures from the local symbols, so adding them here would
      // file them twice.
      case stStaticProc: continue;
      case stLabel: cls = LOC_CODE_LABEL; break;
      default:
        // An unexpected type is reported, yet it is still filed as a static-storage variable
        // unless it is common.
        if (s.st != stGlobal) unknown_ext_complaint(name);
        if (sc_is_common(s.sc)) continue;
        cls = LOC_STATIC;
        break;
    }
    mdebug_add_psymbol(name, static_cast<int>(strlen(name)), VARIABLE_DOMAIN, cls, true, value, objfile);
  }
}

}  // namespace

void parse_partial_symbols(objfile* objfile) {
  const ecoff_swap_ops* swap = mdebug_state.debug_swap;
  ecoff_symbolic_info* info = mdebug_state.debug_info;
  const HDRR& hdr = info->symbolic_header;
  const int ifdMax = hdr.ifdMax > 0 ? hdr.ifdMax : 0;
  const int iextMax = hdr.iextMax > 0 ? hdr.iextMax : 0;

  zel_section* text_sect = zel_get_section_by_name(objfile->ozel, ".text");
  const bool relocatable = text_sect != nullptr && (text_sect->flags & SEC_RELOC) != 0;

  // This table stays on the obstack because each psymtab's extern_table points into it after the
  // function returns. The externals vector below is only a working copy.
  auto* ext_table = static_cast<EXTR*>(obstack_alloc(&objfile->objfile_obstack, (iextMax == 0 ? 1 : iextMax) * sizeof(EXTR)));
  std::vector<const char*> include_list;
  include_list.reserve(30);
  next_symbol_text_func = mdebug_next_symbol_text;
  last_source_file = nullptr;

  // Entry -1 belongs to the placeholder.
  std::vector<fdr_psymtab_entry> map_storage(ifdMax + 1);
  // Shifting the pointer by one makes index -1 valid, so an external with ifd -1 needs no special
  // case.
  fdr_psymtab_entry* fdr_to_pst = map_storage.data() + 1;
  fdr_to_pst[-1].psymtab = mdebug_new_psymtab("", objfile);
  PST_PRIVATE(fdr_to_pst[-1].psymtab)->fdr_index = -1;

  mdebug_state.pending_list =
      static_cast<pending_type**>(obstack_alloc(&objfile->objfile_obstack, (ifdMax == 0 ? 1 : ifdMax) * sizeof(pending_type*)));
  memset(mdebug_state.pending_list, 0, (ifdMax == 0 ? 1 : ifdMax) * sizeof(pending_type*));
  // The placeholder was made before the list was allocated, so its pending_types must be set
  // again. Psymtabs attached later pick up the right pointer themselves.
  PST_PRIVATE(fdr_to_pst[-1].psymtab)->pending_types = mdebug_state.pending_list;

  std::vector<EXTR> externals(iextMax);
  const char* raw_ext = static_cast<const char*>(info->external_ext);
  for (int i = 0; i < iextMax; i++)
    swap->swap_ext_in(objfile->ozel, raw_ext + static_cast<size_t>(i) * swap->external_ext_size, &externals[i]);

  auto valid_ifd = [&](long ifd) { return ifd >= -1 && ifd < ifdMax; };
  auto valid_iss = [&](long iss) { return iss >= 0 && iss < hdr.issExtMax; };
  // Counting and placing must use the same two tests. An external placed without having been
  // counted would run into the next file's slice.
  for (const EXTR& e : externals)
    if (valid_ifd(e.ifd) && valid_iss(e.asym.iss)) fdr_to_pst[e.ifd].n_globals++;
  int running = 0;
  for (int f = -1; f < ifdMax; f++) {
    // Offsets are running sums of the counts: counts 1, 2 and 3 for files -1, 0 and 1 give offsets
    // 0, 1 and 3.
    fdr_to_pst[f].globals_offset = running;
    running += fdr_to_pst[f].n_globals;
    fdr_to_pst[f].n_globals = 0;
  }

  const bool elf_with_mdebug = objfile->ozel->target->flavour == zel_target_elf_flavour &&
                               zel_get_section_by_name(objfile->ozel, ".mdebug") != nullptr;
  for (const EXTR& e : externals) {
    if (!valid_ifd(e.ifd)) {
      complaint(symfile_complaints, _("bad ifd for external symbol: %d (max %ld)"), e.ifd, static_cast<long>(ifdMax));
      continue;
    }
    if (!valid_iss(e.asym.iss)) {
      complaint(symfile_complaints, _("bad iss for external symbol: %ld (max %ld)"), static_cast<long>(e.asym.iss),
                static_cast<long>(hdr.issExtMax));
      continue;
    }
    // Placement comes before the undefined test, so a file's slice also holds its undefined
    // externals, though they get no minimal symbol.
    ext_table[fdr_to_pst[e.ifd].globals_offset + fdr_to_pst[e.ifd].n_globals++] = e;
    if (sc_is_undefined(e.asym.sc) || e.asym.sc == scNil) continue;
    const char* name = mdebug_external_string(e.asym.iss);
    CORE_ADDR value;
    minimal_symbol_type kind;
    if (!external_minimal_symbol(e, &value, &kind, name)) continue;
    // For an ELF file with an .mdebug section the externals are only grouped; no minimal symbols
    // are recorded from them here.
    if (!elf_with_mdebug) record_minimal_symbol(name, value, kind, e.asym.sc, objfile);
  }

  int textlow_not_set = 1;
  for (int f = 0; f < ifdMax; f++) {
    FDR* fh = info->fdr + f;
    mdebug_state.cur_fdr = fh;
    mdebug_state.cur_fd = f;
    // A file without local symbols gets no psymtab, and its externals are not filed as partial
    // symbols either.
    if (fh->csym == 0) {
      fdr_to_pst[f].psymtab = nullptr;
      continue;
    }
    CORE_ADDR textlow = 0;
    if (fh->cpd != 0) {
      textlow = fh->adr;
      CORE_ADDR off;
      // In a file that is not relocatable, an address of 0 stays 0, which the native scan reads as
      // not yet set. Adding the offset would turn it into a false low bound.
      if ((relocatable || fh->adr != 0) && mdebug_text_offset(&off)) textlow += off;
    }
    // The current ends of both symbol lists are passed in, marking where this file's partial
    // symbols begin.
    partial_symtab* pst = start_psymtab_common(objfile, objfile->section_offsets, fdr_name(fh), textlow,
                                               objfile->global_psymbols.next, objfile->static_psymbols.next);
    ecoff_psymtab_private* priv = attach_private(pst, objfile);
    priv->fdr_index = f;

    if (fh->lang == langCplusplusV2) {
      mdebug_state.psymtab_language = language_cplus;
    } else {
      enum language lang = deduce_language_from_filename(fdr_name(fh));
      // When the file name gives no language, the one from the preceding file stays in force.
      if (lang != language_unknown) mdebug_state.psymtab_language = lang;
    }
    priv->language = mdebug_state.psymtab_language;
    // The text range starts out empty; the scan raises the high end as it meets procedures.
    pst->texthigh = pst->textlow;

    // This is cleared for each file because the preceding one may have been stabs. The value 2 set
    // below also decides which text-low flag end_psymtab receives.
    processing_vorc_compilation = 0;
    SYMR marker;
    if (fh->csym >= 2 && mdebug_local_symbol(fh, 1, &marker) &&
        strcmp(mdebug_local_string(fh, marker.iss), stabs_symbol) == 0) {
      processing_vorc_compilation = 2;
      scan_stabs_locals(fh, pst, relocatable, include_list, &textlow_not_set, objfile);
    } else {
      scan_native_locals(fh, pst, relocatable, objfile);
    }

    priv->extern_table = ext_table + fdr_to_pst[f].globals_offset;
    priv->extern_count = fdr_to_pst[f].n_globals;
    // The externals must go in before end_psymtab closes the psymtab, and after extern_table and
    // extern_count are set, since file_externals reads both.
    file_externals(f, priv, objfile);

    // Only a stabs scan leaves the text low unknown; a native file's procedures set it,
    // and an architecture whose stabs may lack function addresses must not move it.
    partial_symtab* result = end_psymtab(pst, include_list.data(), static_cast<int>(include_list.size()), -1,
                                         pst->texthigh, nullptr, 0,
                                         processing_vorc_compilation == 2 ? textlow_not_set : 0);
    // The list is reused for the next file, which must not inherit these includes.
    include_list.clear();
    fdr_to_pst[f].psymtab = result;
    // end_psymtab can return null, and such a file is then left out of both this check and the
    // dependencies.
    if (result != nullptr) note_reordering(result, objfile);
  }

  // Dependencies need a loop of their own because a file may refer to one with a higher number,
  // whose psymtab did not exist during the first loop.
  for (int f = 0; f < ifdMax; f++) {
    partial_symtab* pst = fdr_to_pst[f].psymtab;
    FDR* fh = info->fdr + f;
    if (pst == nullptr || fh->crfd < 2) continue;
    pst->dependencies = static_cast<partial_symtab**>(
        obstack_alloc(&objfile->objfile_obstack, (fh->crfd - 1) * sizeof(partial_symtab*)));
    pst->number_of_dependencies = 0;
    // Entry 0 is passed over, which is why room for crfd - 1 pointers is enough.
    for (int s = 1; s < fh->crfd; s++) {
      RFDT rh;
      if (!mdebug_rfd(fh->rfdBase + s, &rh)) continue;
      if (rh < 0 || rh >= ifdMax) {
        complaint(symfile_complaints, _("bad file number %ld"), static_cast<long>(rh));
        continue;
      }
      // References to the file itself or to a file without a psymtab are dropped, so
      // number_of_dependencies may be lower than the room allotted.
      if (rh == f || fdr_to_pst[rh].psymtab == nullptr) continue;
      pst->dependencies[pst->number_of_dependencies++] = fdr_to_pst[rh].psymtab;
    }
  }

  partial_symtab* newest = objfile->psymtabs;
  // If the list holds just one psymtab with no symbols and no dependencies, such as the
  // placeholder, it is emptied so that the objfile shows no partial symtabs.
  if (newest != nullptr && newest->next == nullptr && newest->number_of_dependencies == 0 &&
      newest->n_global_syms == 0 && newest->n_static_syms == 0)
    objfile->psymtabs = nullptr;
}

void mdebug_build_psymtabs(objfile* objfile, const ecoff_swap_ops* swap, ecoff_symbolic_info* info) {
  // This must come first, because parse_partial_symbols takes the swap routines and the tables
  // from mdebug_state.
  mdebug_set_current(objfile, objfile->ozel, swap, info, nullptr);
  stabsread_new_init();
  buildsym_new_init();
  free_header_files();
  init_header_files();
  // Descriptors that are already in memory are kept; a null fdr means they still have to be
  // converted.
  if (info->fdr == nullptr) swap_in_fdrs(objfile, info, swap);
  parse_partial_symbols(objfile);
}

void elfmdebug_build_psymtabs(objfile* objfile, const ecoff_swap_ops* swap, zel_section* sec) {
  init_minimal_symbol_collection();
  // From here on, an error that unwinds the call discards the minimal symbols collected so far.
  cleanup* back_to = make_cleanup_discard_minimal_symbols();
  // The info must outlive this call, since each psymtab's private data keeps a pointer to it.
  auto* info = static_cast<ecoff_symbolic_info*>(obstack_alloc(&objfile->objfile_obstack, sizeof(ecoff_symbolic_info)));
  memset(info, 0, sizeof *info);
  if (!swap->read_debug_info(objfile->ozel, sec, info))
    error(_("Error reading ECOFF debugging information: %s"), zel_errmsg(zel_get_error()));
  mdebug_build_psymtabs(objfile, swap, info);
  // Installing has to come before do_cleanups, which discards the collection.
  install_minimal_symbols(objfile);
  do_cleanups(back_to);
}

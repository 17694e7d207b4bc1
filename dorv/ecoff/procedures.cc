// The full pass's pieces around the symbol walk: procedure descriptors attached to their
// functions, the file's externals, the packed line numbers and the block order.
#include <algorithm>
#include <cstring>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/ecoff/mdebug_internal.h"
#include "dorv/stabs/stabsread.h"
#include "dorv/ecoff/symtabs_internal.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/output/pager.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/buildsym.h"
#include "dorv/symtab/complaints.h"
#include "dorv/types/dorvtypes.h"

// Ties procedure, external, line and block data to symbols that have already been entered. A
// procedure descriptor is matched by name to its function symbol, an external is counted as
// undefined or passed to parse_symbol, and packed line bytes become linetable entries.
// parse_procedure and parse_external share mdebug_state: the first needs cur_fdr set beforehand,
// the second sets it from the external's own ifd. sort_blocks relies on the local blocks' address
// ranges being final, because it derives the two outer ranges from them.
void parse_procedure(PDR* pr, symtab* search_symtab, partial_symtab*) {
  const FDR* fh = mdebug_state.cur_fdr;
  const char* name = "";
  // With rss at -1 isym indexes the external table; otherwise it is relative to the file's own
  // local symbols.
  if (fh->rss == -1) {
    if (pr->isym == -1) {
      complaint(symfile_complaints, _("can't handle PDR for static proc at 0x%lx"), static_cast<unsigned long>(pr->adr));
      return;
    }
    const HDRR& h = mdebug_state.debug_info->symbolic_header;
    if (pr->isym >= 0 && pr->isym < h.iextMax) {
      const ecoff_swap_ops* swap = mdebug_state.debug_swap;
      EXTR she;
      swap->swap_ext_in(mdebug_state.cur_zel,
                        static_cast<const char*>(mdebug_state.debug_info->external_ext) +
                            static_cast<size_t>(pr->isym) * swap->external_ext_size,
                        &she);
      name = mdebug_external_string(she.asym.iss);
    }
  } else {
    SYMR sh;
    if (mdebug_local_symbol(fh, pr->isym, &sh)) name = mdebug_local_string(fh, sh.iss);
  }
  const block* start = search_symtab != nullptr ? search_symtab->blockvector->block[STATIC_BLOCK] : top_stack->cur_block;
  symbol* s = mylookup_symbol(name, start, VAR_DOMAIN, LOC_BLOCK);
  if (s == nullptr) {
    complaint(symfile_complaints, _("PDR for %s, but no symbol"), name);
    return;
  }
  block* b = s->ginfo.value.block;
  if (symbol* i = mylookup_symbol(MDEBUG_EFI_SYMBOL_NAME, b, LABEL_DOMAIN, LOC_CONST)) {
    auto* e = reinterpret_cast<ecoff_procedure_info*>(i->ginfo.value.bytes);
    // The descriptor is copied by value, so the symbol does not depend on pr afterwards. The
    // copy's adr then takes the block's start address in place of the table's value.
    e->pdr = *pr;
    e->pdr.isym = static_cast<int32_t>(reinterpret_cast<intptr_t>(s));
    e->pdr.adr = b->startaddr;
  }
  type* ret = s->type != nullptr ? TYPE_TARGET_TYPE(s->type) : nullptr;
  // A void return type is replaced only when neither stabs nor ECOFF debugging information
  // described the file, since void then says nothing about the function.
  if (processing_vorc_compilation == 0 && mdebug_state.found_ecoff_debugging_info == 0 && ret != nullptr &&
      TYPE_CODE(ret) == TYPE_CODE_VOID)
    s->type = builtin_type(current_dorvarch)->nodebug_text_symbol;
}

void parse_external(EXTR* es, int bigend, const CORE_ADDR* section_offsets, objfile* objfile) {
  mdebug_state.cur_fd = es->ifd;
  mdebug_state.cur_fdr = mdebug_fdr(es->ifd);
  const FDR* fh = mdebug_state.cur_fdr;
  if (fh == nullptr) return;
  if (sc_is_undefined(es->asym.sc) || es->asym.sc == scNil) {
    if (es->asym.st == stNil) return;
    const char* what = "symbol";
    switch (es->asym.st) {
      case stProc:
      case stStaticProc: what = "procedure"; mdebug_state.n_undef_procs++; break;
      case stGlobal: what = "variable"; mdebug_state.n_undef_vars++; break;
      case stLabel: what = "label"; mdebug_state.n_undef_labels++; break;
      default: break;
    }
    mdebug_state.n_undef_symbols++;
    if (info_verbose)
      printf_filtered(_("Warning: %s `%s' is undefined (in %s)\n"), what, mdebug_external_string(es->asym.iss),
                      fdr_name(fh));
    return;
  }
  // Procedures are not entered here. Commons are left out because their value is a size, not an
  // address.
  if ((es->asym.st == stGlobal || es->asym.st == stLabel) && !sc_is_common(es->asym.sc)) {
    SYMR sh = es->asym;
    parse_symbol(&sh, fh->iauxBase, nullptr, bigend, section_offsets, objfile);
  }
}

namespace {

int add_line(linetable* lt, int lineno, CORE_ADDR adr, int last) {
  if (lineno == 0) lineno = 1;
  if (last == lineno) return lineno;
  lt->item[lt->nitems].line = lineno;
  lt->item[lt->nitems++].pc = adr << 2;
  return lineno;
}

}  // namespace

void parse_lines(const FDR* fh, const PDR* pr, int npdrs, linetable* lt, int maxlines, partial_symtab* pst,
                 CORE_ADDR lowest_pdr_addr) {
  if (fh->cbLine == 0 || mdebug_state.debug_info->line == nullptr) return;
  const uint8_t* base = mdebug_state.debug_info->line + fh->cbLineOffset;
  const int64_t size = fh->cbLine;
  int last = 0;
  for (int j = 0; j < npdrs; j++) {
    // A -1 in any of these fields marks a procedure without line numbers.
    if (pr[j].iline == -1 || pr[j].lnLow == -1 || pr[j].lnHigh == -1) continue;
    int64_t p = pr[j].cbLineOffset;
    int64_t end = j + 1 < npdrs ? pr[j + 1].cbLineOffset : size;
    // This test must precede the clamp, which needs its lower bound p to be no greater than size.
    if (p < 0 || p > size) continue;
    end = std::clamp<int64_t>(end, p, size);
    // Addresses are counted in 4-byte instructions here, and add_line shifts them back. Textlow
    // 0x1000, adr 0x420 and lowest 0x400 give 0x1020 >> 2 = 0x408.
    CORE_ADDR adr = (pst->textlow + pr[j].adr - lowest_pdr_addr) >> 2;
    int lineno = pr[j].lnLow;
    while (p < end) {
      uint8_t b = base[p++];
      // The high nibble is a signed line step, the low one the instruction count less one: 0x23
      // moves two lines on and covers four instructions. A step of -8 is an escape, so 0x81 0x01
      // 0x2c means +300 lines for two instructions.
      int delta = (b >> 4) >= 8 ? (b >> 4) - 16 : (b >> 4);
      int count = b & 0x0f;
      if (delta == -8) {
        if (end - p < 2) break;
        delta = static_cast<int16_t>((base[p] << 8) | base[p + 1]);
        p += 2;
      }
      lineno += delta;
      if (lt->nitems >= maxlines) {
        complaint(symfile_complaints, _("guessed size of linetable for %s incorrectly"), fdr_name(fh));
        break;
      }
      // Passing last back lets add_line drop a repeated line, while adr still advances.
      last = add_line(lt, lineno, adr, last);
      adr += count + 1;
    }
  }
}

void sort_blocks(symtab* s) {
  blockvector* bv = s->blockvector;
  if (bv->nblocks <= FIRST_LOCAL_BLOCK) {
    for (int i : {GLOBAL_BLOCK, STATIC_BLOCK})
      if (bv->block[i]->endaddr == 0) bv->block[i]->startaddr = 0;
    return;
  }
  if (bv->nblocks > FIRST_LOCAL_BLOCK + 1)
    std::stable_sort(bv->block + FIRST_LOCAL_BLOCK, bv->block + bv->nblocks, [](const block* a, const block* b) {
      if (a->startaddr != b->startaddr) return a->startaddr < b->startaddr;
      // On equal starts the longer block comes first, so an enclosing block precedes those nested
      // in it.
      return a->endaddr > b->endaddr;
    });
  // The last block to start need not end last: 0x100-0x200 followed by 0x120-0x140 must give
  // 0x200.
  CORE_ADDR high = 0;
  for (int i = FIRST_LOCAL_BLOCK; i < bv->nblocks; i++) high = std::max(high, bv->block[i]->endaddr);
  for (int i : {GLOBAL_BLOCK, STATIC_BLOCK}) {
    bv->block[i]->startaddr = bv->block[FIRST_LOCAL_BLOCK]->startaddr;
    bv->block[i]->endaddr = high;
  }
}

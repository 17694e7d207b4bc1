// Printing a COFF symbol: its name, a short form, or the full native entry with its
// auxiliary entries and the line numbers of a function.
#include <cstdio>

#include "zel/coff/coff_backend.h"

namespace {

// A linked tag or end index as the table index it stands for.
long table_index(zel* file, const coff_table_entry* aux, uint8_t flag, uintptr_t value) {
  if (!(aux->fix_flags & flag)) return static_cast<long>(static_cast<int32_t>(value));
  return static_cast<long>(reinterpret_cast<const coff_table_entry*>(value) -
                           coff_data(file)->raw_syments);
}

void print_aux(zel* file, FILE* stream, coff_table_entry* native, coff_table_entry* aux,
               unsigned index) {
  const coff_symbol_entry& se = native->u.syment;
  const coff_aux_entry& a = aux->u.auxent;
  std::fputc('\n', stream);
  if (coff_backend(file)->_zel_coff_print_aux(file, stream, coff_data(file)->raw_syments, native,
                                              aux, index))
    return;
  if (se.n_sclass == C_FILE) {
    std::fprintf(stream, "File ");
    return;
  }
  if (se.n_sclass == C_STAT && se.n_type == 0) {
    std::fprintf(stream, "AUX scnlen 0x%lx nreloc %d nlnno %d",
                 static_cast<unsigned long>(a.x_scn.x_scnlen), a.x_scn.x_nreloc, a.x_scn.x_nlinno);
    if (a.x_scn.x_checksum != 0 || a.x_scn.x_associated != 0 || a.x_scn.x_comdat != 0)
      std::fprintf(stream, " checksum 0x%lx assoc %d comdat %d",
                   static_cast<unsigned long>(a.x_scn.x_checksum), a.x_scn.x_associated,
                   a.x_scn.x_comdat);
    return;
  }
  long tagndx = table_index(file, aux, COFF_FIX_TAG, a.x_sym.x_tagndx);
  if ((se.n_sclass == C_EXT || se.n_sclass == C_STAT) && coff_isfcn(se.n_type)) {
    long next = table_index(file, aux, COFF_FIX_END, a.x_sym.x_fcnary.x_fcn.x_endndx);
    std::fprintf(stream, "AUX tagndx %ld ttlsiz 0x%lx lnnos %ld next %ld", tagndx,
                 static_cast<unsigned long>(a.x_sym.x_misc.x_fsize),
                 static_cast<long>(a.x_sym.x_fcnary.x_fcn.x_lnnoptr), next);
    return;
  }
  std::fprintf(stream, "AUX lnno %d size 0x%x tagndx %ld", a.x_sym.x_misc.x_lnsz.x_lnno,
               a.x_sym.x_misc.x_lnsz.x_size, tagndx);
  if (aux->fix_flags & COFF_FIX_END)
    std::fprintf(stream, " endndx %ld",
                 table_index(file, aux, COFF_FIX_END, a.x_sym.x_fcnary.x_fcn.x_endndx));
}

}  // namespace

void coff_print_symbol(zel* file, void* arg, zel_symbol* symbol, zel_print_symbol_type how) {
  FILE* stream = static_cast<FILE*>(arg);
  coff_symbol_record* csym = coff_symbol_from(file, symbol);
  switch (how) {
    case zel_print_symbol_name:
      std::fputs(symbol->name, stream);
      return;
    case zel_print_symbol_more:
      std::fprintf(stream, "coff %s %s", csym != nullptr && csym->native != nullptr ? "n" : "g",
                   csym != nullptr && csym->lineno != nullptr ? "l" : " ");
      return;
    case zel_print_symbol_all:
      break;
  }
  if (csym == nullptr || csym->native == nullptr) {
    zel_print_symbol_vandf(file, stream, symbol);
    std::fprintf(stream, " %-5s %s %s %s", symbol->section->name,
                 csym != nullptr && csym->native != nullptr ? "n" : "g",
                 csym != nullptr && csym->lineno != nullptr ? "l" : " ", symbol->name);
    return;
  }
  coff_table_entry* native = csym->native;
  zel* owner = symbol->owner;
  coff_table_entry* root = coff_data(owner)->raw_syments;
  long index = root != nullptr ? static_cast<long>(native - root) : 0;
  const coff_symbol_entry& se = native->u.syment;
  std::fprintf(stream, "[%3ld]", index);
  std::fprintf(stream, "(sec %2d)(fl 0x%02x)(ty %3x)(scl %3d) (nx %d) 0x", se.n_scnum, se.n_flags,
               se.n_type, se.n_sclass, se.n_numaux);
  std::fprintf(stream, "%08lx", static_cast<unsigned long>(se.n_value));
  std::fprintf(stream, " %s", symbol->name);
  for (unsigned aux = 0; aux < se.n_numaux; ++aux) print_aux(owner, stream, native, native + aux + 1, aux);
  zel_line_entry* l = csym->lineno;
  if (l != nullptr) {
    std::fprintf(stream, "\n%s :", l->u.sym->name);
    for (++l; l->line_number != 0; ++l)
      std::fprintf(stream, "\n%4d : %08lx", l->line_number,
                   static_cast<unsigned long>(l->u.offset + symbol->section->vma));
  }
}

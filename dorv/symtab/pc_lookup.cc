// Lookups by pc and by line: the partial symtab, symtab and source line of a pc, the
// best line-table item for a line, the start of a function past its prologue, and every
// code location of a line.
#include "dorv/symtab/pc_lookup.h"

#include <cstring>
#include <string>
#include <vector>

#include "dorv/errors/errors.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/dictionary.h"
#include "dorv/symtab/overlay.h"
#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/text/utils.h"

// Turns a pc into its partial symtab, symtab and source line, and a line back into pcs. Partial
// symtabs give the first, cheap answer, and psymtab_to_symtab supplies the full symtab when blocks
// or line tables are needed. The pc lookups without "sect" in their names choose an overlay
// section and pass it to the "sect" forms. Function starts, prologue tests and line ranges all
// rest on find_pc_sect_line. Searches by line read in the partial symtabs of the same file before
// they walk the symtabs, because the line tables hang on the latter.
void fixup_psymbol_section_info(general_symbol_info* ginfo, objfile* objfile);

namespace {

// A data-like minimal symbol at or before pc: pc is not in code.
bool pc_in_data(minimal_symbol* msymbol) {
  // Without a minimal symbol nothing speaks against code, so the lookup goes on.
  if (msymbol == nullptr) return false;
  switch (msymbol->type) {
    case mst_data:
    case mst_bss:
    case mst_abs:
    case mst_file_data:
    case mst_file_bss:
      return true;
    default:
      return false;
  }
}

bool psymtab_holds(const partial_symtab* pst, CORE_ADDR pc) { return pc >= pst->textlow && pc < pst->texthigh; }


}  // namespace

CORE_ADDR arch_skip_prologue(CORE_ADDR pc) {
  // With no architecture or no method, pc comes back unchanged, which callers see as an empty
  // prologue.
  if (current_dorvarch == nullptr || current_dorvarch->skip_prologue == nullptr) return pc;
  return dorvarch_skip_prologue(current_dorvarch, pc);
}

CORE_ADDR arch_function_start_offset() {
  return current_dorvarch != nullptr ? dorvarch_deprecated_function_start_offset(current_dorvarch) : 0;
}

partial_symbol* find_pc_sect_psymbol(partial_symtab* psymtab, CORE_ADDR pc, zel_section* section) {
  // This call and the one in find_pc_sect_psymtab do not recurse endlessly: that function always
  // passes a psymtab that is not null.
  if (psymtab == nullptr) psymtab = find_pc_sect_psymtab(pc, section);
  if (psymtab == nullptr) return nullptr;
  partial_symbol* best = nullptr;
  // Starting one below textlow lets a function exactly at textlow pass the strict comparison:
  // textlow 0x1000 gives 0xfff. A textlow of 0 has no address below it, hence the extra condition
  // in the scan.
  CORE_ADDR best_pc = psymtab->textlow != 0 ? psymtab->textlow - 1 : 0;
  objfile* objfile = psymtab->objfile;
  auto scan = [&](partial_symbol** start, int count) {
    for (partial_symbol** p = start; p < start + count; p++) {
      partial_symbol* psym = *p;
      CORE_ADDR addr = psym->ginfo.value.address;
      if (PSYMBOL_DOMAIN(psym) != VAR_DOMAIN || PSYMBOL_CLASS(psym) != LOC_BLOCK || pc < addr) continue;
      // Keeps the highest function address not above pc. Apart from address 0, equal addresses
      // keep the first one seen, so a global wins over a static.
      if (!(addr > best_pc || (psymtab->textlow == 0 && best_pc == 0 && addr == 0))) continue;
      if (section != nullptr) {
        // The fixup has to precede the comparison of zsection; it runs only for candidates that
        // already beat the best address.
        fixup_psymbol_section_info(&psym->ginfo, objfile);
        if (!matching_zel_sections(psym->ginfo.zsection, section)) continue;
      }
      best_pc = addr;
      best = psym;
    }
  };
  scan(objfile->global_psymbols.list + psymtab->globals_offset, psymtab->n_global_syms);
  scan(objfile->static_psymbols.list + psymtab->statics_offset, psymtab->n_static_syms);
  return best;
}

partial_symbol* find_pc_psymbol(partial_symtab* psymtab, CORE_ADDR pc) {
  return find_pc_sect_psymbol(psymtab, pc, find_pc_mapped_section(pc));
}

partial_symtab* find_pc_sect_psymtab(CORE_ADDR pc, zel_section* section) {
  minimal_symbol* msymbol = lookup_minimal_symbol_by_pc_section(pc, section);
  // A pc in data has no unit, even when some psymtab's text range happens to cover it.
  if (pc_in_data(msymbol)) return nullptr;
  objfile* objfile;
  partial_symtab* pst;
  ALL_PSYMTABS(objfile, pst) {
    if (!psymtab_holds(pst, pc)) continue;
    // The first unit that holds pc is enough when the objfile is not reordered and no section was
    // asked for. Without a minimal symbol there is nothing to choose by.
    if (((objfile->flags & OBJF_REORDERED) == 0 && section == nullptr) || msymbol == nullptr) return pst;
    // Ranges of reordered units overlap: the unit whose function starts at the minimal
    // symbol, else the one whose nearest function is closest below pc.
    partial_symtab* best_pst = pst;
    CORE_ADDR best_addr = pst->textlow;
    // The walk can begin at pst, since the psymtabs before it have already failed the range test.
    for (partial_symtab* tpst = pst; tpst != nullptr; tpst = tpst->next) {
      if (!psymtab_holds(tpst, pc)) continue;
      partial_symbol* p = find_pc_sect_psymbol(tpst, pc, section);
      if (p != nullptr && p->ginfo.value.address == msymbol->ginfo.value.address) return tpst;
      CORE_ADDR this_addr = p != nullptr ? p->ginfo.value.address : tpst->textlow;
      // For pc 0x1500, a unit whose nearest function is at 0x1100 loses to one with a function at
      // 0x1400. A unit without a matching function competes with its textlow.
      if (this_addr > best_addr) {
        best_addr = this_addr;
        best_pst = tpst;
      }
    }
    return best_pst;
  }
  return nullptr;
}

partial_symtab* find_pc_psymtab(CORE_ADDR pc) { return find_pc_sect_psymtab(pc, find_pc_mapped_section(pc)); }

symtab* find_pc_sect_symtab(CORE_ADDR pc, zel_section* section) {
  if (pc_in_data(lookup_minimal_symbol_by_pc_section(pc, section))) return nullptr;
  symtab* best_s = nullptr;
  CORE_ADDR distance = 0;
  objfile* objfile;
  symtab* s;
  ALL_SYMTABS(objfile, s) {
    // The symtabs of a unit share one blockvector, so testing the primary one covers them all.
    if (!s->primary || s->blockvector == nullptr) continue;
    const block* b = BLOCKVECTOR_BLOCK(s->blockvector, GLOBAL_BLOCK);
    if (!(b->startaddr <= pc && pc < b->endaddr)) continue;
    // The narrowest global block wins: for pc 0x2500, 0x2000-0x3000 replaces 0x1000-0x9000. Equal
    // sizes keep the first.
    if (best_s != nullptr && b->endaddr - b->startaddr >= distance) continue;
    if ((objfile->flags & OBJF_REORDERED) != 0 && objfile->psymtabs != nullptr) {
      // In a reordered objfile the block's range may span code of other units, so the psymtab
      // search, which compares functions, decides if it finds anything.
      if (partial_symtab* ps = find_pc_sect_psymtab(pc, section)) return psymtab_to_symtab(ps);
    }
    if (section != nullptr) {
      // One symbol of the global block in the wanted section is enough to accept the unit.
      bool qualifies = false;
      dict_iterator iter;
      for (symbol* sym = dict_iterator_first(b->dict, &iter); sym != nullptr; sym = dict_iterator_next(&iter)) {
        fixup_symbol_section(sym, objfile);
        if (matching_zel_sections(sym->ginfo.zsection, section)) {
          qualifies = true;
          break;
        }
      }
      if (!qualifies) continue;
    }
    distance = b->endaddr - b->startaddr;
    best_s = s;
  }
  if (best_s != nullptr) return best_s;
  partial_symtab* ps = find_pc_sect_psymtab(pc, section);
  if (ps == nullptr) return nullptr;
  // A psymtab already read in should have had its symtab found by the walk above, so this reports
  // an inconsistency but still returns the symtab.
  if (ps->readin) warning(_("(Internal error: pc 0x%s in read in psymtab, but not in symtab.)\n"), paddr_nz(pc));
  return psymtab_to_symtab(ps);
}

symtab* find_pc_symtab(CORE_ADDR pc) { return find_pc_sect_symtab(pc, find_pc_mapped_section(pc)); }

symtab_and_line find_pc_sect_line(CORE_ADDR pc, zel_section* section, int notcurrent) {
  symtab_and_line val{};
  // A return address may already belong to the line after the call; one byte less falls inside the
  // call instruction.
  if (notcurrent) pc -= 1;

  // A PLT stub reports the line of the function it leads to.
  minimal_symbol* msymbol = lookup_minimal_symbol_by_pc(pc);
  if (msymbol != nullptr && msymbol->type == mst_solib_trampoline) {
    minimal_symbol* mfunsym = lookup_minimal_symbol_text(msymbol->ginfo.name, nullptr);
    // The addresses must differ, or find_pc_line would come back here with the same stub without
    // end.
    if (mfunsym != nullptr && mfunsym->ginfo.value.address != msymbol->ginfo.value.address)
      return find_pc_line(mfunsym->ginfo.value.address, 0);
  }

  symtab* s = find_pc_sect_symtab(pc, section);
  if (s == nullptr) {
    // Undoes the decrement, so the caller gets its own pc back.
    val.pc = notcurrent ? pc + 1 : pc;
    return val;
  }

  blockvector* bv = s->blockvector;
  const linetable_entry* best = nullptr;
  symtab* best_symtab = nullptr;
  CORE_ADDR best_end = 0;
  const linetable_entry* alt = nullptr;
  // Visits the unit's symtabs, such as a source file and its headers, and relies on their being
  // adjacent in the list.
  for (; s != nullptr && s->blockvector == bv; s = s->next) {
    linetable* l = s->linetable;
    if (l == nullptr || l->nitems <= 0) continue;
    const linetable_entry* first = &l->item[0];
    const linetable_entry* last = &l->item[l->nitems];
    // The lowest start of a table that begins after pc; it limits the range when no closer end is
    // found.
    if (first->pc > pc && (alt == nullptr || first->pc < alt->pc)) alt = first;
    const linetable_entry* prev = nullptr;
    const linetable_entry* item = first;
    // Relies on items sorted by pc; prev ends as the last item at or before pc, and item as the
    // one after it.
    for (; item < last && item->pc <= pc; item++) prev = item;
    if (prev != nullptr && prev->line != 0 && (best == nullptr || prev->pc > best->pc)) {
      best = prev;
      best_symtab = s;
      // An end taken from an earlier table is useless once it is not above the new start.
      if (best_end != 0 && best_end <= best->pc) best_end = 0;
    }
    if (best != nullptr && item < last && item->pc > best->pc && (best_end == 0 || best_end > item->pc))
      best_end = item->pc;
  }

  if (best == nullptr || best->line == 0) {
    // With no line known, symtab, line and end stay zero; callers test line or symtab for this.
    val.pc = pc;
  } else {
    val.symtab = best_symtab;
    val.line = best->line;
    val.pc = best->pc;
    // The end is the next item's pc, or the start of a later table if that comes first, or failing
    // both the end of the unit's global block.
    if (best_end != 0 && (alt == nullptr || best_end < alt->pc))
      val.end = best_end;
    else if (alt != nullptr)
      val.end = alt->pc;
    else
      val.end = BLOCKVECTOR_BLOCK(bv, GLOBAL_BLOCK)->endaddr;
  }
  val.section = section;
  return val;
}

symtab_and_line find_pc_line(CORE_ADDR pc, int notcurrent) {
  zel_section* section = find_pc_overlay(pc);
  // Lookups work on run addresses, so a pc in an overlay's load range is translated first.
  if (pc_in_unmapped_range(pc, section)) pc = overlay_mapped_address(pc, section);
  return find_pc_sect_line(pc, section, notcurrent);
}

namespace {

// The index of the best item of one table for a line: the first exact one, else the
// first with the smallest greater line; -1 when none.
int find_line_common(const linetable* l, int lineno, int* exact_match) {
  *exact_match = 0;
  if (lineno <= 0 || l == nullptr) return -1;
  int best_index = -1;
  int best = 0;
  for (int i = 0; i < l->nitems; i++) {
    const linetable_entry& item = l->item[i];
    if (item.line == lineno) {
      *exact_match = 1;
      return i;
    }
    // The strict comparison keeps the first item among several with the same line, and the table
    // need not be sorted by line.
    if (item.line > lineno && (best == 0 || item.line < best)) {
      best = item.line;
      best_index = i;
    }
  }
  return best_index;
}

// Whether two symbol tables' names are one file: the same name, or one file named by its
// full path in one unit and relative to the compilation directory in another.
bool same_file(const char* filename, const char* dirname, const char* other, const char* other_dirname) {
  return strcmp(filename, other) == 0 ||
         path_in_directory(filename, dirname) == path_in_directory(other, other_dirname);
}

}  // namespace

symtab* find_line_symtab(symtab* s, int line, int* index, int* exact_match) {
  int exact = 0;
  int best_index = find_line_common(s->linetable, line, &exact);
  symtab* best_symtab = s;
  if (best_index < 0 || !exact) {
    // Here 0 stands for no candidate yet.
    int best = best_index >= 0 ? s->linetable->item[best_index].line : 0;
    objfile* objfile;
    partial_symtab* p;
    ALL_PSYMTABS(objfile, p) {
      // Units of this file not read in yet may hold an exact match, so they are read before the
      // symtabs are walked.
      if (!p->readin && same_file(s->filename, s->dirname, p->filename, p->dirname)) psymtab_to_symtab(p);
    }
    symtab* st;
    ALL_SYMTABS(objfile, st) {
      if (!same_file(s->filename, s->dirname, st->filename, st->dirname)) continue;
      int e;
      int ind = find_line_common(st->linetable, line, &e);
      if (ind < 0) continue;
      if (e) {
        best_index = ind;
        best_symtab = st;
        exact = 1;
        goto done;
      }
      if (best == 0 || st->linetable->item[ind].line < best) {
        best = st->linetable->item[ind].line;
        best_index = ind;
        best_symtab = st;
      }
    }
  }
done:
  if (best_index < 0) return nullptr;
  if (index != nullptr) *index = best_index;
  if (exact_match != nullptr) *exact_match = exact;
  return best_symtab;
}

// On failure the result is 0 and the address is left at 0. A line without code yields the address
// of the next greater line that has some.
int find_line_pc(symtab* s, int line, CORE_ADDR* pc) {
  *pc = 0;
  if (s == nullptr) return 0;
  int ind;
  s = find_line_symtab(s, line, &ind, nullptr);
  if (s == nullptr) return 0;
  *pc = s->linetable->item[ind].pc;
  return 1;
}

int find_line_pc_range(symtab_and_line sal, CORE_ADDR* startptr, CORE_ADDR* endptr) {
  CORE_ADDR startaddr = sal.pc;
  // A pc of 0 in sal means not set, so the address is then looked up from the line.
  if (startaddr == 0 && !find_line_pc(sal.symtab, sal.line, &startaddr)) return 0;
  symtab_and_line found_sal = find_pc_sect_line(startaddr, sal.section, 0);
  *startptr = found_sal.pc;
  *endptr = found_sal.line != sal.line ? found_sal.pc : found_sal.end;
  return 1;
}

// Both addresses are stored even when the result is 0, where the end is 0 as well.
int find_pc_line_pc_range(CORE_ADDR pc, CORE_ADDR* startptr, CORE_ADDR* endptr) {
  symtab_and_line sal = find_pc_line(pc, 0);
  *startptr = sal.pc;
  *endptr = sal.end;
  return sal.symtab != nullptr;
}

symtab_and_line find_function_start_sal(symbol* sym, int funfirstline) {
  const block* b = sym->ginfo.value.block;
  CORE_ADDR pc = block_entry_pc(b);
  fixup_symbol_section(sym, sym->symtab != nullptr ? sym->symtab->objfile : nullptr);
  zel_section* section = sym->ginfo.zsection;
  if (funfirstline) {
    // An unmapped overlay's code lies at its load address, so the prologue is skipped there;
    // afterwards pc is moved back to the run range for the line lookup.
    if (section_is_overlay(section) && !section_is_mapped(section)) pc = overlay_unmapped_address(pc, section);
    pc += arch_function_start_offset();
    pc = arch_skip_prologue(pc);
    pc = overlay_mapped_address(pc, section);
  }
  symtab_and_line sal = find_pc_sect_line(pc, section, 0);
  // A prologue that ends inside a line: start at the next line.
  if (sal.end != 0 && sal.pc != pc && b->startaddr <= sal.end && sal.end < b->endaddr) {
    pc = sal.end;
    sal = find_pc_sect_line(pc, section, 0);
  }
  // The lookup set sal.pc to the start of the line's range; the caller needs the chosen address
  // itself.
  sal.pc = pc;
  return sal;
}

int in_prologue(CORE_ADDR pc, CORE_ADDR func_start) {
  CORE_ADDR func_addr, func_end;
  if (!find_pc_partial_function(pc, nullptr, &func_addr, &func_end)) {
    // Knowing neither the function nor a start, it answers yes.
    if (func_start == 0) return 1;
    CORE_ADDR prologue_end = arch_skip_prologue(func_start);
    return func_start <= pc && pc < prologue_end;
  }
  symtab_and_line sal = find_pc_line(func_addr, 0);
  // The range of the function's first line is taken as the prologue, provided it ends inside the
  // function. Otherwise, as with a function on one line, the architecture's method decides.
  if (sal.line != 0 && func_addr < sal.end && sal.end < func_end) return func_addr <= pc && pc < sal.end;
  CORE_ADDR prologue_end = arch_skip_prologue(func_addr);
  return func_addr <= pc && pc < prologue_end;
}

CORE_ADDR skip_prologue_using_sal(CORE_ADDR func_addr) {
  CORE_ADDR start_pc, end_pc;
  find_pc_partial_function(func_addr, nullptr, &start_pc, &end_pc);
  start_pc += arch_function_start_offset();
  symtab_and_line prologue_sal = find_pc_line(start_pc, 0);
  if (prologue_sal.line == 0) return prologue_sal.end;
  // One line covering the whole function shows no boundary, so 0 reports that none was found.
  if (prologue_sal.end >= end_pc) return 0;
  while (prologue_sal.end < end_pc) {
    symtab_and_line sal = find_pc_line(prologue_sal.end, 0);
    if (sal.line == 0 || sal.line >= prologue_sal.line) break;
    prologue_sal = sal;
  }
  return prologue_sal.end;
}

symtabs_and_lines expand_line_sal(symtab_and_line sal) {
  symtabs_and_lines ret{};
  // A location that already has a pc, or lacks a symtab or line, is passed through as the single
  // result.
  if (sal.symtab == nullptr || sal.line == 0 || sal.pc != 0) {
    ret.sals = static_cast<symtab_and_line*>(xmalloc(sizeof(symtab_and_line)));
    ret.sals[0] = sal;
    ret.nelts = 1;
    return ret;
  }
  std::vector<symtab_and_line> found;
  objfile* objfile;
  partial_symtab* p;
  ALL_PSYMTABS(objfile, p) {
    // Each unit that includes the file may hold its own copy of the line's code, so all are read
    // in before the search.
    if (!p->readin && strcmp(sal.symtab->filename, p->filename) == 0) psymtab_to_symtab(p);
  }
  bool exact = false;
  symtab* best_symtab = nullptr;
  const linetable_entry* best_item = nullptr;
  symtab* s;
  ALL_SYMTABS(objfile, s) {
    if (strcmp(sal.symtab->filename, s->filename) != 0 || s->linetable == nullptr) continue;
    for (int i = 0; i < s->linetable->nitems; i++) {
      const linetable_entry& item = s->linetable->item[i];
      // Each exact item adds a location, and from the first one on the nearest greater line no
      // longer counts.
      if (item.line == sal.line) {
        exact = true;
        symtab_and_line loc{};
        loc.symtab = s;
        loc.line = sal.line;
        loc.pc = item.pc;
        found.push_back(loc);
      } else if (!exact && item.line > sal.line && (best_item == nullptr || item.line < best_item->line)) {
        best_item = &item;
        best_symtab = s;
      }
    }
  }
  if (!exact && best_item != nullptr) {
    symtab_and_line loc{};
    loc.symtab = best_symtab;
    // Keeps the requested line, although the pc belongs to the nearest greater line with code.
    loc.line = sal.line;
    loc.pc = best_item->pc;
    found.push_back(loc);
  }
  // One location per innermost block.
  std::vector<block*> blocks;
  for (const symtab_and_line& loc : found) blocks.push_back(block_for_pc(loc.pc));
  std::vector<bool> dropped(found.size(), false);
  for (size_t i = 0; i < found.size(); i++) {
    if (blocks[i] == nullptr) continue;
    for (size_t j = i + 1; j < found.size(); j++) {
      // Each pass drops just the next location in the same block, and dropped ones still get their
      // own pass. Of three in one block, 0 drops 1 and 1 drops 2, leaving the first. Skipping
      // dropped entries in the outer loop would let the third survive.
      if (blocks[j] == blocks[i]) {
        dropped[j] = true;
        break;
      }
    }
  }
  // Room for at least one element is allocated even when nothing was found; nelts then stays 0.
  // The array comes from xmalloc and passes to the caller.
  ret.sals = static_cast<symtab_and_line*>(xmalloc(sizeof(symtab_and_line) * (found.empty() ? 1 : found.size())));
  for (size_t i = 0; i < found.size(); i++)
    if (!dropped[i]) ret.sals[ret.nelts++] = found[i];
  return ret;
}

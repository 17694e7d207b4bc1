// The second pass of the ECOFF reader: one partial symtab expanded into a full symtab.
// Stabs wrapped in ECOFF records go through the stabs reader's full pass and the
// symbol-table builder; native symbols are walked here with a stack of parse levels that
// builds the blocks, symbols and line table directly. Either way the procedure
// descriptors are then attached to their functions.
#include <algorithm>
#include <cstring>
#include <vector>

#include "dorv/ecoff/mdebug_internal.h"
#include "dorv/stabs/stabsread.h"
#include "dorv/ecoff/symtabs_internal.h"
#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/output/pager.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/buildsym.h"
#include "dorv/symtab/complaints.h"
#include "dorv/symtab/dictionary.h"
#include "dorv/output/ui_file.h"

// Expands a partial symtab after its dependencies. mdebug_psymtab_to_symtab saves the global
// state, runs psymtab_to_symtab_1 under a catch, and restores the state before it passes an error
// on. In between, the file's second symbol decides between expand_stabs, which feeds the symtab
// builder, and expand_native, which lets parse_symbol walk the symbols. The native walk keeps its
// current symtab, block and type in the level at top_stack, a doubly linked stack whose popped
// levels are kept for reuse.
parse_stack_entry* top_stack;

void push_parse_stack() {
  parse_stack_entry* n;
  // prev leads to a level popped earlier, which is used again instead of allocating one.
  if (top_stack != nullptr && top_stack->prev != nullptr) {
    n = top_stack->prev;
  } else {
    n = static_cast<parse_stack_entry*>(xzalloc(sizeof(parse_stack_entry)));
  }
  if (top_stack != nullptr) {
    // The copy makes the new level inherit symtab, block and type, but would also overwrite its
    // link to further spare levels, so that link is put back.
    parse_stack_entry* spare_prev = n->prev;
    *n = *top_stack;
    n->prev = spare_prev;
    top_stack->prev = n;
  }
  n->next = top_stack;
  top_stack = n;
}

// The level popped stays reachable through prev of the one outside it. The outermost level is not
// popped.
void pop_parse_stack() {
  if (top_stack != nullptr && top_stack->next != nullptr) top_stack = top_stack->next;
}

block* new_block(bool function_block) {
  auto* b = static_cast<block*>(xzalloc(sizeof(block)));
  // A linear dictionary keeps the order in which symbols were added, which matters for a
  // function's parameters. A hashed one does not.
  b->dict = function_block ? dict_create_linear_expandable() : dict_create_hashed_expandable();
  return b;
}

void add_block(block* b, symtab* s) {
  blockvector* bv = s->blockvector;
  bv = static_cast<blockvector*>(xrealloc(bv, sizeof(blockvector) + bv->nblocks * sizeof(block*)));
  bv->block[bv->nblocks++] = b;
  // Growing may move the vector, so the pointer is stored again, and copies of it taken earlier
  // are stale.
  s->blockvector = bv;
}

// Allocates on the objfile's obstack, so the symbol lives as long as the objfile and is not freed
// singly. current_objfile must be set.
symbol* mdebug_new_symbol(const char* name) {
  objfile* objfile = current_objfile;
  auto* s = static_cast<symbol*>(obstack_alloc(&objfile->objfile_obstack, sizeof(symbol)));
  memset(s, 0, sizeof *s);
  symbol_init_language_specific(&s->ginfo, mdebug_state.psymtab_language);
  symbol_set_names(&s->ginfo, name, static_cast<int>(strlen(name)), objfile);
  return s;
}

void mdebug_add_symbol(symbol* s, block* b) { dict_add_symbol(b->dict, s); }

block* mdebug_current_block() { return top_stack->cur_block; }

// Searches from b outward through the superblocks, so the innermost match wins. Name, domain and
// class must all agree; comparing the first letter spares most calls of strcmp.
symbol* mylookup_symbol(const char* name, const block* b, int domain, int cls) {
  for (; b != nullptr; b = b->superblock) {
    dict_iterator it;
    symbol* s;
    ALL_DICT_SYMBOLS(b->dict, it, s) {
      if (SYMBOL_LINKAGE_NAME(s)[0] == name[0] && SYMBOL_DOMAIN(s) == domain && SYMBOL_CLASS(s) == cls &&
          strcmp(SYMBOL_LINKAGE_NAME(s), name) == 0)
        return s;
    }
  }
  return nullptr;
}

// Makes a symbol that carries a procedure's ECOFF data rather than a program name. It has a fixed
// name and its own domain, so it can be found in a function's block.
symbol* new_procedure_info_symbol(int num_args) {
  symbol* s = mdebug_new_symbol(MDEBUG_EFI_SYMBOL_NAME);
  SYMBOL_SET_DOMAIN(s, CODE_LABEL_DOMAIN);
  SYMBOL_SET_CLASS(s, LOC_CONST_INT);
  s->type = mdebug_type_void;
  auto* e = static_cast<ecoff_procedure_info*>(obstack_alloc(&current_objfile->objfile_obstack, sizeof(ecoff_procedure_info)));
  memset(e, 0, sizeof *e);
  e->num_args = num_args;
  // Zero could be a register number, so -1 is the value used until a procedure descriptor is
  // filled in.
  e->pdr.framereg = -1;
  s->ginfo.value.bytes = reinterpret_cast<unsigned char*>(e);
  return s;
}

namespace {

symtab* new_symtab(const char* name, int maxlines, objfile* objfile) {
  symtab* s = allocate_symtab(name, objfile);
  // A maxlines of 0 or less still gives a valid, empty line table.
  s->linetable = static_cast<linetable*>(xzalloc(sizeof(linetable) + (maxlines > 0 ? maxlines : 0) * sizeof(linetable_entry)));
  auto* bv = static_cast<blockvector*>(xzalloc(sizeof(blockvector) + sizeof(block*)));
  // The global and static blocks always exist, with the static one nested in the global one, so a
  // lookup goes from file scope to global scope.
  bv->nblocks = 2;
  bv->block[GLOBAL_BLOCK] = new_block(false);
  bv->block[STATIC_BLOCK] = new_block(false);
  bv->block[STATIC_BLOCK]->superblock = bv->block[GLOBAL_BLOCK];
  s->blockvector = bv;
  s->debugformat = obsavestring("ECOFF", 5, &objfile->objfile_obstack);
  s->free_code = 0;
  return s;
}

// Step 7 of the expansion: the PDRs of the current file, given to parse_procedure.
void attach_pdrs(const FDR* fh, partial_symtab* pst, symtab* search, std::vector<PDR>* out) {
  std::vector<PDR> pdrs;
  for (int i = 0; i < fh->cpd; i++) {
    PDR pr;
    if (mdebug_pdr(fh->ipdFirst + i, &pr)) pdrs.push_back(pr);
  }
  // With out given, the descriptors are just collected; the native pass needs them for the line
  // table before it parses them.
  if (out != nullptr) {
    *out = pdrs;
    return;
  }
  for (PDR& pr : pdrs) parse_procedure(&pr, search, pst);
}

void expand_stabs(partial_symtab* pst, FDR* fh, objfile* objfile) {
  // The two leading symbols alone hold no stabs, so no symtab is made.
  if (fh->csym < 3) {
    current_objfile = nullptr;
    return;
  }
  const CORE_ADDR* offsets = pst->section_offsets;
  CORE_ADDR text_off = 0;
  if (objfile->sect_index_text >= 0 && objfile->sect_index_text < objfile->num_sections)
    text_off = offsets[objfile->sect_index_text];
  symtab* st = nullptr;
  bool ended = false;
  // sdx is the shared cur_sdx itself, so a callee that moves it moves this loop too.
  for (int& sdx = mdebug_state.cur_sdx = 2; sdx < fh->csym; sdx++) {
    SYMR sh;
    mdebug_local_symbol(fh, sdx, &sh);
    const char* name = mdebug_local_string(fh, sh.iss);
    CORE_ADDR value = sh.value;
    if (ECOFF_IS_STAB(&sh) || name[0] == '#') {
      unsigned type_code = ECOFF_UNMARK_STAB(sh.index);
      // Tests the upper three bits: 0x24 & 0xe0 is 0x20 and goes on as its own type, while 0x04 &
      // 0xe0 is 0 and is passed on as 0x44.
      if ((type_code & 0xe0) != 0) {
        // A source stab with an empty name ends the open symtab. The test of previous_stab_code
        // keeps a second one in a row from ending it again.
        if (type_code == 0x64 && name[0] == '\0' && last_source_file != nullptr && previous_stab_code != 0x64) {
          value += text_off;
          previous_stab_code = 0x64;
          st = end_symtab(value, objfile, objfile->sect_index_text);
          end_stabs();
          ended = true;
        } else {
          process_one_symbol(static_cast<int>(type_code), 0, value, name, offsets, objfile);
          ended = false;
        }
      } else {
        process_one_symbol(0x44, 0, value, name, offsets, objfile);
      }
      // Each function stab gets an empty info symbol in its local scope, to be filled from its
      // procedure descriptor.
      if (type_code == 0x24) add_symbol_to_list(new_procedure_info_symbol(0), &local_symbols);
    } else if (sh.st == stLabel) {
      // A label's index is its line number; indexNil means it has none.
      if (sh.index != indexNil && current_subfile != nullptr)
        record_line(current_subfile, static_cast<int>(sh.index), value + text_off);
    } else if (sh.st == stStatic || sh.st == stProc || sh.st == stStaticProc || sh.st == stEnd) {
    } else {
      // The native procedures and statics let through above were already handled by the first
      // pass.
      complaint(symfile_complaints, _("unknown stabs symbol %s"), name);
    }
  }
  // If the last source was not closed by an empty source stab, it is closed here at the end of the
  // text range.
  if (!ended) {
    st = end_symtab(pst->texthigh, objfile, objfile->sect_index_text);
    end_stabs();
  }
  if (st != nullptr) attach_pdrs(fh, pst, st, nullptr);
  pst->symtab = st;
}

void expand_native(partial_symtab* pst, FDR* fh, objfile* objfile) {
  ecoff_psymtab_private* priv = PST_PRIVATE(pst);
  // Room for twice the file's line count; every entry takes at least one line byte, so
  // a count from the file never sizes the table beyond its bytes.
  int maxlines = 0;
  // With cline 100, a cbLine of 150 gives 150 entries and one of 500 gives 200. The doubling is
  // done in 64 bits so that it cannot overflow.
  if (fh != nullptr) maxlines = static_cast<int>(std::clamp<int64_t>(2 * static_cast<int64_t>(fh->cline), 0, fh->cbLine));
  symtab* st = fh == nullptr ? new_symtab("unknown", 0, objfile) : new_symtab(pst->filename, maxlines, objfile);
  st->language = static_cast<unsigned char>(priv->language);
  mdebug_state.psymtab_language = static_cast<enum language>(st->language);

  // Corrupt data can leave levels open; the walk's own levels end with it.
  parse_stack_entry* outer_level = top_stack;
  push_parse_stack();
  parse_stack_entry* file_level = top_stack;
  top_stack->cur_symtab = st;
  // Symbols at file level land in the static block unless parse_symbol chooses another one.
  top_stack->cur_block = st->blockvector->block[STATIC_BLOCK];
  top_stack->cur_block->startaddr = pst->textlow;
  top_stack->cur_block->endaddr = 0;
  top_stack->block_kind = stFile;
  top_stack->cur_type = nullptr;
  top_stack->proc_address = 0;
  top_stack->num_args = 0;
  mdebug_state.found_ecoff_debugging_info = 0;

  if (fh != nullptr) {
    for (int& sdx = mdebug_state.cur_sdx = 0; sdx < fh->csym;) {
      SYMR sh;
      const void* raw;
      mdebug_local_symbol(fh, sdx, &sh, &raw);
      // parse_symbol returns the number of symbols it used, so the loop has no step of its own; a
      // result of 0 would keep it on the same symbol.
      sdx += parse_symbol(&sh, fh->iauxBase, raw, fh->fBigendian, pst->section_offsets, objfile);
    }
    if (fh->cpd > 0) {
      std::vector<PDR> pdrs;
      attach_pdrs(fh, pst, nullptr, &pdrs);
      // The lowest address is searched for because the descriptors need not be in address order.
      CORE_ADDR lowest = pdrs.empty() ? 0 : pdrs[0].adr;
      for (const PDR& p : pdrs)
        if (p.adr < lowest) lowest = p.adr;
      parse_lines(fh, pdrs.data(), static_cast<int>(pdrs.size()), st->linetable, maxlines, pst, lowest);
      // Gives back the unused room. The table may move, so the pointer is stored again.
      if (st->linetable->nitems < fh->cline)
        st->linetable = static_cast<linetable*>(
            xrealloc(st->linetable, sizeof(linetable) + st->linetable->nitems * sizeof(linetable_entry)));
      for (PDR& pr : pdrs) parse_procedure(&pr, nullptr, pst);
    }
  }

  top_stack = file_level;
  top_stack->cur_symtab = st;
  // The externals are parsed last, with the global block as the current one.
  top_stack->cur_block = st->blockvector->block[GLOBAL_BLOCK];
  top_stack->block_kind = stFile;
  const int bigend = fh != nullptr ? fh->fBigendian : 0;
  for (int i = 0; i < priv->extern_count; i++)
    parse_external(&priv->extern_table[i], bigend, pst->section_offsets, objfile);

  if (info_verbose && mdebug_state.n_undef_symbols != 0) {
    printf_filtered(_("File %s contains %d unresolved references:"), st->filename, mdebug_state.n_undef_symbols);
    printf_filtered(_("\n\t%4d variables\n\t%4d procedures\n\t%4d labels\n"), mdebug_state.n_undef_vars,
                    mdebug_state.n_undef_procs, mdebug_state.n_undef_labels);
  }
  // Cleared even when nothing was printed, so the next file counts from zero.
  mdebug_state.n_undef_symbols = mdebug_state.n_undef_vars = mdebug_state.n_undef_procs =
      mdebug_state.n_undef_labels = 0;

  pop_parse_stack();
  // The pop cannot remove the outermost level, so an enclosing expansion gets its own level back
  // explicitly.
  if (outer_level != nullptr) top_stack = outer_level;
  st->primary = 1;
  // add_block appends blocks in the order they are met, so they are put in order once all are
  // there.
  sort_blocks(st);
  pst->symtab = st;
}

void psymtab_to_symtab_1(partial_symtab* pst, const char* filename) {
  if (pst->readin) return;
  // Marked before the dependencies are read, so that two partial symtabs depending on each other
  // do not recurse without end.
  pst->readin = 1;
  for (int i = 0; i < pst->number_of_dependencies; i++) {
    partial_symtab* dep = pst->dependencies[i];
    if (dep->readin) continue;
    announce_psymtab_dependency(dep);
    // A dependency of this reader is expanded with this reader's state.
    if (dep->read_symtab == mdebug_psymtab_to_symtab) psymtab_to_symtab_1(dep, filename);
    else if (dep->read_symtab != nullptr) dep->read_symtab(dep);
  }
  // A partial symtab without symbols or text existed for its dependencies alone and gets no
  // symtab.
  if (pst->n_global_syms == 0 && pst->n_static_syms == 0 && pst->textlow == 0 && pst->texthigh == 0) return;

  ecoff_psymtab_private* priv = PST_PRIVATE(pst);
  // Comes after the loop because expanding a dependency sets the same globals. It also clears
  // cur_fdr and cur_fd, so those are set after it.
  mdebug_set_current(pst->objfile, priv->zel_file, priv->swap_ops, priv->symbolic_info, priv->pending_types);
  current_objfile = pst->objfile;
  FDR* fh = priv->fdr_index == -1 ? nullptr : mdebug_fdr(priv->fdr_index);
  mdebug_state.cur_fdr = fh;
  mdebug_state.cur_fd = priv->fdr_index;

  processing_vorc_compilation = 0;
  SYMR marker;
  // A file with stabs is known by its symbol 1 being named "@stabs".
  bool stabs = fh != nullptr && fh->csym >= 2 && mdebug_local_symbol(fh, 1, &marker) &&
               strcmp(mdebug_local_string(fh, marker.iss), "@stabs") == 0;
  if (stabs) {
    processing_vorc_compilation = 2;
    expand_stabs(pst, fh, pst->objfile);
  } else {
    expand_native(pst, fh, pst->objfile);
  }
  current_objfile = nullptr;
}

}  // namespace

void mdebug_psymtab_to_symtab(partial_symtab* pst) {
  if (pst == nullptr) return;
  if (info_verbose) {
    printf_filtered(_("Reading in symbols for %s..."), pst->filename);
    dorv_flush(dorv_stdout);
  }
  next_symbol_text_func = mdebug_next_symbol_text;
  // An expansion started from inside another (a type lookup while a unit is read) leaves
  // the outer one's state as it was.
  mdebug_reader_state outer = mdebug_state;
  parse_stack_entry* outer_stack = top_stack;
  objfile* outer_objfile = current_objfile;
  // The symtab builder has global state too, so it is set aside along with the reader's.
  buildsym_saved_state* builder = buildsym_save_state();
  // Everything is caught, so the restoring below also happens when the expansion fails halfway.
  dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { psymtab_to_symtab_1(pst, pst->filename); });
  buildsym_restore_state(builder);
  mdebug_state = outer;
  top_stack = outer_stack;
  current_objfile = outer_objfile;
  // Thrown again after the restore, so an outer expansion meets the error with its own state in
  // place.
  if (e.reason < 0) throw_exception(e);
  scan_file_globals(pst->objfile);
  if (info_verbose) printf_filtered(_("done.\n"));
}

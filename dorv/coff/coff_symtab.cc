// The main pass over a COFF symbol table: ".file" entries open and close symtabs, function
// symbols become text minimal symbols and, through the ".bf"/".ef" pair that follows them,
// function blocks with their line numbers; ".bb"/".eb" pairs make lexical blocks; external
// and static symbols become minimal symbols of the kind their section says, and full
// symbols when they carry SDB types.
#include <cstring>
#include <string>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/coff/coff_pe_read.h"
#include "dorv/coff/coffread.h"
#include "dorv/errors/errors.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/symtab/complaints.h"
#include "dorv/symtab/buildsym.h"
#include "dorv/symtab/symtab.h"
#include "dorv/target/target.h"
#include "zel/coff/coff_backend.h"
#include "zel/zel.h"

namespace coffread {

namespace {

// What the pass remembers between symbols.
struct pass_state {
  // Set by each ".file" and cleared by the first ".text" static after it, so later ".text" entries
  // of the same file leave the symtab's range alone.
  bool in_source_file = false;
  // Symbol index at which the next ".file" entry is due, taken from the value of the last one. The
  // initial -1 matches no symbol.
  int next_file_symnum = -1;
  std::string filestring;
  // The last function symbol, for the ".bf" after it.
  uint32_t fcn_line_ptr = 0;
  // Already includes the text offset, unlike the value kept in fcn_cs_saved.
  CORE_ADDR fcn_start_addr = 0;
  // Copies, not pointers: the main loop's symbol and aux entry are gone by the time ".bf" and
  // ".ef" need them.
  coff_read_symbol fcn_cs_saved{};
  coff_aux_entry fcn_aux_saved{};
  int fcn_first_line = 0;
  CORE_ADDR fcn_first_line_addr = 0;
  // Lexical blocks now open. The outermost ".bb" gets depth 1, since function contexts are pushed
  // with depth 0.
  int depth = 0;
};

CORE_ADDR text_offset(objfile* objfile) { return objfile_section_offset(objfile, SECT_OFF_TEXT(objfile)); }

// The start address of 0 is a placeholder; complete_symtab supplies the real range once it is
// known.
void coff_start_symtab(const char* name) {
  start_symtab(name, nullptr, 0);
  record_debugformat("COFF");
}

// Names the open symtab and notes its range in the reader state, where coff_end_symtab picks it
// up. A non-null last_source_file is what tells the pass that there is a symtab to close.
void complete_symtab(const char* name, CORE_ADDR start_addr, unsigned int size) {
  xfree(last_source_file);
  last_source_file = xstrdup(name);
  state->current_source_start_addr = start_addr;
  state->current_source_end_addr = start_addr + size;
}

// Hands the range kept by complete_symtab to end_symtab, so complete_symtab has to run first.
// Clearing last_source_file keeps the same symtab from being closed twice.
void coff_end_symtab(objfile* objfile) {
  last_source_start_addr = state->current_source_start_addr;
  end_symtab(state->current_source_end_addr, objfile, SECT_OFF_TEXT(objfile));
  last_source_file = nullptr;
}

minimal_symbol* record_minimal_symbol(const coff_read_symbol* cs, CORE_ADDR address, minimal_symbol_type type,
                                      int section, objfile* objfile) {
  return prim_record_minimal_symbol_and_info(cs->name.c_str(), address, type, nullptr, section,
                                             cs_to_zel_section(cs), objfile);
}

// The line numbers of one function: the entries after its symbol-index entry, up to the
// first one that is zero or above LAST_LINE, never past the table's zeroed last entry.
void enter_linenos(long file_offset, int first_line, int last_line, objfile* objfile) {
  if (state->linetab.empty()) return;
  // A pointer below the table's file offset is retried as an offset relative to the table. With a
  // table at 1000 of size 60, pointer 12 becomes 1012, while pointer 70 is dropped.
  if (file_offset < state->linetab_offset) {
    complaint(symfile_complaints, _("Line number pointer %ld lower than start of line numbers"), file_offset);
    if (file_offset > state->linetab_size) return;
    file_offset += state->linetab_offset;
  }
  const coff_backend_record* be = coff_backend(state->file);
  // Skips the function's symbol-index entry, whose line number of zero would end the loop at once.
  // For pointer 1012, table offset 1000 and 6-byte entries, reading starts at byte 18.
  int64_t at = file_offset - state->linetab_offset + state->linesz;
  first_line--;
  while (at >= 0 && at + state->linesz <= static_cast<int64_t>(state->linetab.size())) {
    coff_line_record lptr;
    be->_zel_coff_swap_lineno_in(state->file, state->linetab.data() + at, &lptr);
    at += state->linesz;
    if (lptr.l_lnno == 0 || lptr.l_lnno > last_line) break;
    if (current_subfile != nullptr)
      record_line(current_subfile, first_line + lptr.l_lnno, lptr.l_addr.l_paddr + text_offset(objfile));
  }
}

// Classes 130 and 150 count as external next to C_EXT. For data and bss symbols
// record_external_or_static uses a narrower test that leaves 150 out.
bool is_external_class(int sclass) { return sclass == C_EXT || sclass == 130 || sclass == 150; }

// Compiler-made labels that a static without SDB type may carry.
bool internal_label(const std::string& name) {
  for (const char* prefix : {"LI%", "LF%", "LC%", "LP%", "LPB%", "LBB%", "LBE%", "LPBX%"})
    if (name.compare(0, strlen(prefix), prefix) == 0) return true;
  return false;
}

// The minimal symbol of an external or static, and its full symbol when it has a type.
void record_external_or_static(coff_read_symbol* cs, const coff_aux_entry* aux, objfile* objfile) {
  CORE_ADDR tmpaddr;
  minimal_symbol_type ms_type;
  int sec;
  bool ext = is_external_class(cs->sclass);
  // A nonzero answer from the target lookup means that no address is known, and then neither a
  // minimal nor a full symbol is made.
  if (cs->secnum == N_UNDEF) {
    // A common symbol: where the target put it, if it knows.
    CORE_ADDR reladdr;
    std::string name = cs->name;
    if (target_lookup_symbol(name.data(), &reladdr) != 0) return;
    tmpaddr = reladdr;
    ms_type = cs->sclass == C_EXT || cs->sclass == 130 ? mst_bss : mst_file_bss;
    sec = -2;
  } else if (cs->secnum == N_ABS) {
    // An absolute value is used as it stands, with no section offset added.
    ms_type = mst_abs;
    sec = cs_to_section(cs, objfile);
    tmpaddr = cs->value;
  } else {
    zel_section* zsec = cs_to_zel_section(cs);
    sec = cs_to_section(cs, objfile);
    tmpaddr = cs->value;
    // Externals are moved by the offset of their own section, not by the text offset. Among the
    // non-external classes only C_STAT in a PE file is moved here.
    if (ext || (state->pe_file && cs->sclass == C_STAT)) tmpaddr += objfile_section_offset(objfile, sec);
    // A symbol whose section number matches no section has flags of 0 and falls through to
    // mst_unknown.
    uint32_t flags = zsec != nullptr ? zsec->flags : 0;
    bool data_ext = cs->sclass == C_EXT || cs->sclass == 130;
    // Code is tested first because a code section is normally allocated and loaded too and would
    // otherwise count as data. What remains is data when it is loaded and bss when it only takes
    // up space.
    if (flags & SEC_CODE) {
      ms_type = ext ? mst_text : mst_file_text;
      if (current_dorvarch != nullptr) tmpaddr = dorvarch_smash_text_address(current_dorvarch, tmpaddr);
    } else if ((flags & SEC_ALLOC) && (flags & SEC_LOAD)) {
      ms_type = data_ext ? mst_data : mst_file_data;
    } else if (flags & SEC_ALLOC) {
      ms_type = data_ext ? mst_bss : mst_file_bss;
    } else {
      ms_type = mst_unknown;
    }
  }
  // A name that starts with '@' gets no minimal symbol but can still get a full one below.
  if (cs->name[0] != '@') {
    minimal_symbol* msym = record_minimal_symbol(cs, tmpaddr, ms_type, sec, objfile);
    if (msym != nullptr && current_dorvarch != nullptr)
      dorvarch_coff_make_msymbol_special(current_dorvarch, cs->sclass, msym);
  }
  // The full symbol takes the address and section worked out above, replacing what
  // process_coff_symbol stored, so that it agrees with what was recorded for the minimal symbol.
  if (cs->type != 0) {
    symbol* sym = process_coff_symbol(cs, aux, objfile);
    sym->ginfo.value.address = tmpaddr;
    sym->ginfo.section = static_cast<short>(sec);
  }
}

// Opens the function's context at the address saved from its function symbol, and only now makes
// the full symbol, from the saved copies. The function symbol must therefore come before its
// ".bf".
void function_begin(pass_state& ps, const coff_read_symbol* cs, const coff_aux_entry* aux, objfile* objfile) {
  within_function = 1;
  // The complaint does not stop the work: without an aux entry the structure is all zero, and the
  // first line becomes 0.
  if (cs->naux != 1)
    complaint(symfile_complaints, _("`.bf' symbol %d has no aux entry"), cs->symnum);
  ps.fcn_first_line = aux->x_sym.x_misc.x_lnsz.x_lnno;
  ps.fcn_first_line_addr = cs->value;
  struct context_stack* ctx = push_context(0, ps.fcn_start_addr);
  ctx->name = process_coff_symbol(&ps.fcn_cs_saved, &ps.fcn_aux_saved, objfile);
}

// Closes what function_begin opened: pops the context, records the lines, then finishes the block.
// An ".ef" outside a function is an error that ends the read, while a badly nested one is only
// complained about and its block dropped.
void function_end(pass_state& ps, const coff_read_symbol* cs, const coff_aux_entry* aux, objfile* objfile) {
  if (!within_function) error(_("Bad coff function information."));
  if (context_stack_depth <= 0) {
    complaint(symfile_complaints, _("`.ef' symbol without matching `.bf' symbol ignored starting at symnum %d"),
              cs->symnum);
    within_function = 0;
    return;
  }
  struct context_stack* ctx = pop_context();
  // After the pop the stack must be empty. For ".bf", ".bb", ".ef" the pop yields the ".bb"
  // context and leaves one behind, so the function is given up.
  if (context_stack_depth > 0 || ctx == nullptr) {
    complaint(symfile_complaints, _("Unmatched .ef symbol(s) ignored starting at symnum %d"), cs->symnum);
    within_function = 0;
    return;
  }
  int fcn_last_line;
  if (cs->naux != 1) {
    complaint(symfile_complaints, _("`.ef' symbol %d has no aux entry"), cs->symnum);
    // With no last line to go by, the largest int lets enter_linenos run until a zero entry or the
    // end of the table.
    fcn_last_line = 0x7fffffff;
  } else {
    fcn_last_line = aux->x_sym.x_misc.x_lnsz.x_lnno;
  }
  // The last line is relative to the function, so 1 means that it ends on the line it starts on.
  // That one line comes from ".bf" and the table is not read.
  if (fcn_last_line == 1) {
    if (current_subfile != nullptr) record_line(current_subfile, ps.fcn_first_line, ps.fcn_first_line_addr);
  } else {
    enter_linenos(static_cast<long>(ps.fcn_line_ptr), ps.fcn_first_line, fcn_last_line, objfile);
  }
  // The end is the raw symbol value plus the size in the function's aux entry plus the text
  // offset: 0x1000, 0x40 and 0x400000 give 0x401040. The start address in the context already has
  // the offset.
  finish_block(ctx->name, &local_symbols, ctx->old_blocks, ctx->start_addr,
               ps.fcn_cs_saved.value + ps.fcn_aux_saved.x_sym.x_misc.x_fsize + text_offset(objfile), objfile);
  within_function = 0;
}

void block_begin(pass_state& ps, const coff_read_symbol* cs, objfile* objfile) {
  ps.depth++;
  push_context(ps.depth, cs->value + text_offset(objfile));
}

void block_end(pass_state& ps, const coff_read_symbol* cs, objfile* objfile) {
  if (context_stack_depth <= 0) {
    complaint(symfile_complaints, _("`.eb' symbol without matching `.bb' symbol ignored starting at symnum %d"),
              cs->symnum);
    return;
  }
  struct context_stack* ctx = pop_context();
  // The depth goes down whether or not it matches, because the context has been popped either way.
  if (ps.depth-- != ctx->depth) {
    complaint(symfile_complaints, _("Mismatched .eb symbol ignored starting at symnum %d"), state->symnum);
    return;
  }
  // A block without symbols of its own gets no block. The enclosing scope's symbol list, set aside
  // by the push, then becomes current again.
  if (local_symbols != nullptr && context_stack_depth > 0)
    finish_block(nullptr, &local_symbols, ctx->old_blocks, ctx->start_addr, cs->value + text_offset(objfile), objfile);
  local_symbols = ctx->locals;
}

}  // namespace

// Needs the reader state filled in first: masks, entry sizes, raw symbols, strings and line
// numbers. The file offset goes unused because the symbols are already in memory.
void coff_symtab_read(int64_t, int nsyms, objfile* objfile) {
  // The pass builds its units with a builder state of its own, which also releases what
  // a unit left half-built when an error ends the pass.
  struct builder_state {
    buildsym_saved_state* outer = buildsym_save_state();
    ~builder_state() { buildsym_restore_state(outer); }
  } builder;
  pass_state ps;
  memset(state->opaque_type_chain, 0, sizeof state->opaque_type_chain);
  state->nsyms = nsyms;
  state->type_vector.assign(160, nullptr);
  coff_start_symtab("");

  // read_one_sym moves this index past each symbol and its aux entries, so the loop has no
  // increment of its own.
  state->symnum = 0;
  while (state->symnum < nsyms) {
    QUIT;
    coff_read_symbol cs;
    coff_symbol_entry main_sym;
    coff_aux_entry main_aux;
    read_one_sym(&cs, &main_sym, &main_aux);

    // If the last ".file" gives 40 and symbol 40 is not a ".file", the chain of source files has
    // ended. What follows is collected in a symtab of its own with an empty range.
    if (cs.symnum == ps.next_file_symnum && cs.sclass != C_FILE) {
      if (last_source_file != nullptr) coff_end_symtab(objfile);
      coff_start_symtab("_globals_");
      complete_symtab("_globals_", 0, 0);
    }
    // A file of type declarations only, without text.
    if (last_source_file == nullptr && cs.type != 0 && cs.secnum == N_DEBUG)
      complete_symtab(ps.filestring.c_str(), 0, 0);

    // A function: its minimal symbol now, the rest with the ".bf" that follows.
    if (isfcn(cs.type) && cs.sclass != C_TPDEF) {
      // Functions leave the loop body early and so never reach record_external_or_static. Static
      // ones are recorded as mst_text as well.
      int section = cs_to_section(&cs, objfile);
      CORE_ADDR tmpaddr = cs.value + text_offset(objfile);
      record_minimal_symbol(&cs, tmpaddr, mst_text, section, objfile);
      ps.fcn_line_ptr = main_aux.x_sym.x_fcnary.x_fcn.x_lnnoptr;
      ps.fcn_start_addr = tmpaddr;
      ps.fcn_cs_saved = cs;
      ps.fcn_aux_saved = main_aux;
      continue;
    }

    switch (cs.sclass) {
      case C_EFCN: case C_EXTDEF: case C_ULABEL: case C_USTATIC: case 104: case 105: case 106:
        complaint(symfile_complaints, _("Bad n_sclass for symbol %s"), cs.name.c_str());
        break;

      case C_FILE:
        ps.next_file_symnum = static_cast<int>(cs.value);
        // The file name lives in the aux entry, so a ".file" without one gets an empty name.
        ps.filestring = cs.naux > 0 ? coff_getfilename(&main_aux) : std::string();
        if (last_source_file != nullptr) {
          coff_end_symtab(objfile);
          coff_start_symtab(ps.filestring.c_str());
        }
        ps.in_source_file = true;
        break;

      case C_LABEL:
        // A label outside a function is handled like a static.
        if (within_function) break;
        [[fallthrough]];
      case C_STAT: case 131: case 134: case 151:
        // Names with a leading dot get no symbols. The first ".text" after a ".file" supplies the
        // range: value 0x100 and length 0x80 give 0x100 to 0x180 before the offset.
        if (cs.name[0] == '.') {
          if (cs.name == ".text" && ps.in_source_file) {
            complete_symtab(ps.filestring.c_str(), cs.value + text_offset(objfile), main_aux.x_scn.x_scnlen);
            ps.in_source_file = false;
          }
          break;
        }
        // Only untyped labels are dropped; a static with an SDB type is kept whatever its name.
        if (cs.type == 0 && internal_label(cs.name)) break;
        [[fallthrough]];
      case C_EXT: case 130: case 150:
        record_external_or_static(&cs, &main_aux, objfile);
        break;

      case C_FCN:
        if (cs.name == ".bf")
          function_begin(ps, &cs, &main_aux, objfile);
        else if (cs.name == ".ef")
          function_end(ps, &cs, &main_aux, objfile);
        break;

      case C_BLOCK:
        if (cs.name == ".bb")
          block_begin(ps, &cs, objfile);
        else if (cs.name == ".eb")
          block_end(ps, &cs, objfile);
        break;

      // A typedef of a function type also arrives here, since the function test above excludes
      // C_TPDEF.
      default:
        process_coff_symbol(&cs, &main_aux, objfile);
        break;
    }
  }

  // With no symbols the loop has done nothing, and a PE file's export table is used instead. This
  // runs while the caller's minimal symbol collection is still open.
  if (state->pe_file && nsyms == 0) read_pe_exported_syms(objfile);
  if (last_source_file != nullptr) coff_end_symtab(objfile);
  // Runs after the last symtab is closed, because an opaque type in one unit may be defined in a
  // later one.
  symtab* s;
  ALL_OBJFILE_SYMTABS(objfile, s) patch_opaque_types(s);
}

}  // namespace coffread

// The first pass over one file's native local symbols: procedures and their text range,
// statics, typedefs, constants, and the tags of structures, unions and enumerations with
// their enumerators.
#include <cstring>

#include "dorv/ecoff/mdebug_internal.h"
#include "dorv/ecoff/psymtab_scan.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/symtab/complaints.h"

// Turns one file's local symbols into partial symbols without recording what lies inside procedure
// bodies. scan_native_locals steps mdebug_state.cur_sdx through the table, and
// handle_psymbol_enumerators reads that same cursor to find the members after a tag, so it must
// run before the cursor leaves the tag. Each procedure also widens the psymtab's text range
// through its end symbol.
void handle_psymbol_enumerators(objfile* objfile, FDR* fh, int stype, CORE_ADDR svalue) {
  int sdx = mdebug_state.cur_sdx;
  SYMR sh;
  if (stype == stBlock) {
    if (!mdebug_local_symbol(fh, sdx + 1, &sh) || !member_marks_enum(fh, &sh, static_cast<zel_vma>(svalue))) return;
  } else if (stype != stEnum) {
    return;
  }
  // The first symbol that is not a member, or the end of the table, stops the walk. Enumerators
  // are filed with value 0 rather than their real one.
  for (long i = sdx + 1; mdebug_local_symbol(fh, i, &sh) && sh.st == stMember; i++) {
    const char* name = mdebug_local_string(fh, sh.iss);
    mdebug_add_psymbol(name, static_cast<int>(strlen(name)), VARIABLE_DOMAIN, LOC_CONST_INT, false, 0, objfile);
  }
}

namespace {

// Widens the psymtab's text range by the procedure at address whose stEnd is at end - 1.
void widen_text_range(FDR* fh, partial_symtab* pst, bool relocatable, long end, CORE_ADDR address) {
  SYMR last;
  if (!mdebug_local_symbol(fh, end - 1, &last) || last.st != stEnd) return;
  // The end symbol's value is added as the procedure's length: address 0x1000 with value 0x40
  // gives a high of 0x1040.
  CORE_ADDR high = address + last.value;
  // A textlow of 0 counts as not yet set. In a relocatable file it is left alone.
  if (!relocatable && (pst->textlow == 0 || pst->textlow > address)) pst->textlow = address;
  if (high > pst->texthigh) pst->texthigh = high;
}

}  // namespace

void scan_native_locals(FDR* fh, partial_symtab* pst, bool relocatable, objfile* objfile) {
  int& cur_sdx = mdebug_state.cur_sdx;
  // The cursor is shared state, so every path through the body must move it forward or the loop
  // would not end.
  for (cur_sdx = 0; cur_sdx < fh->csym;) {
    SYMR sh;
    mdebug_local_symbol(fh, cur_sdx, &sh);
    if (ECOFF_IS_STAB(&sh) || sc_is_undefined(sh.sc) || sh.sc == scNil ||
        (sh.index == indexNil && (sh.st != stStatic || sh.sc == scAbs))) {
      cur_sdx++;
      continue;
    }
    const char* name = mdebug_local_string(fh, sh.iss);
    CORE_ADDR off;
    if (!mdebug_class_offset(sh.sc, sh.st == stEnd, &off)) {
      cur_sdx++;
      continue;
    }
    CORE_ADDR value = sh.value + off;
    const int len = static_cast<int>(strlen(name));
    switch (sh.st) {
      case stStaticProc:
        prim_record_minimal_symbol_and_info(name, value, mst_file_text, nullptr, objfile->sect_index_text, nullptr,
                                            objfile);
        [[fallthrough]];
      case stProc: {
        uint32_t word;
        long end;
        // The aux word holds the index just past the procedure's end symbol. If it can't be read,
        // the scan goes on at the next symbol.
        if (!mdebug_aux_word(mdebug_aux_index(fh, sh.index), fh->fBigendian, &word)) {
          index_complaint(name);
          end = cur_sdx + 1;
        } else {
          end = static_cast<int32_t>(word);
        }
        if (end <= cur_sdx) {
          complaint(symfile_complaints, _("bad proc end in aux found from symbol %s"), name);
          end = cur_sdx + 1;
        }
        // Such a procedure is stepped over by one symbol only, so the symbols of its body are then
        // visited one by one.
        if (sh.st == stProc && sh.sc != scText) {
          cur_sdx++;
          continue;
        }
        mdebug_add_psymbol(name, len, VARIABLE_DOMAIN, LOC_FUNCTION_BLOCK, sh.st == stProc, value, objfile);
        // Jumping to end keeps parameters and locals out of the partial symbols; the bound stops a
        // bad index from passing the table.
        cur_sdx = end > fh->csym ? fh->csym : static_cast<int>(end);
        widen_text_range(fh, pst, relocatable, end, value);
        continue;
      }
      case stStatic:
        if (sc_is_data(sh.sc))
          prim_record_minimal_symbol_and_info(name, value, mst_file_data, nullptr, objfile->sect_index_data, nullptr,
                                              objfile);
        else
          prim_record_minimal_symbol_and_info(name, value, mst_file_bss, nullptr, objfile->sect_index_bss, nullptr,
                                              objfile);
        mdebug_add_psymbol(name, len, VARIABLE_DOMAIN, LOC_STATIC, false, value, objfile);
        break;
      case stIndirect:
      case stFile:
      case stLabel:
      case stEnd:
      case stLocal: break;
      case stTypedef:
        if (sh.iss != 0 && !has_opaque_xref(fh, &sh))
          mdebug_add_psymbol(name, len, VARIABLE_DOMAIN, LOC_TYPE_NAME, false, value, objfile);
        break;
      case stConstant: mdebug_add_psymbol(name, len, VARIABLE_DOMAIN, LOC_CONST_INT, false, value, objfile); break;
      case stStruct:
      case stUnion:
      case stEnum:
      case stBlock: {
        // The index points past the block's end symbol. A tag at 10 with index 12 has only its end
        // at 11, so it is empty and its name is not recorded.
        if ((sh.sc == scInfo || sc_is_common(sh.sc)) && sh.iss != 0 && static_cast<long>(sh.index) != cur_sdx + 2)
          mdebug_add_psymbol(name, len, STRUCTURE_DOMAIN, LOC_TYPE_NAME, false, 0, objfile);
        handle_psymbol_enumerators(objfile, fh, sh.st, value);
        long next = sh.index;
        // An index that does not lead forward would repeat the same symbols for ever.
        if (next <= cur_sdx) {
          complaint(symfile_complaints, _("bad aux index at block symbol %s"), name);
          next = cur_sdx + 1;
        }
        cur_sdx = next > fh->csym ? fh->csym : static_cast<int>(next);
        continue;
      }
      default:
        complaint(symfile_complaints, _("unknown local symbol %s"), name);
        complaint(symfile_complaints, _("with type %d"), static_cast<int>(sh.st));
        break;
    }
    cur_sdx++;
  }
}

// Structures, unions and enumerations described by their own symbol blocks, and typedefs,
// in the full pass. The kind of a plain stBlock of type information is guessed from its
// members; the members of a structure or union are filled one by one as the walk meets
// them, those of an enumeration at once.
#include <cstring>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/ecoff/mdebug_internal.h"
#include "dorv/stabs/stabsread.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/complaints.h"
#include "dorv/types/dorvtypes.h"

namespace {

// Builds the types of structures, unions, enumerations and typedefs from native symbols.
// parse_structured_type first lets count_members run ahead over the block to settle its kind and
// field count, then allocates the fields and leaves a parse level open with the type in it. The
// pending list ties a type to its raw symbol, so one that was referred to before its definition is
// completed in place. New symbols go into the block at the top of the parse stack, which must
// therefore exist, as must current_objfile.
struct member_count {
  int nfields = 0;
  int type_code;
};

// Counts the members of the block at cur_sdx, deciding an unknown kind on the way.
member_count count_members(const FDR* fh, const SYMR* sh, const char* name, int type_code) {
  member_count c{0, type_code};
  zel_vma max_value = 0;
  SYMR tsym;
  for (long i = mdebug_state.cur_sdx + 1; mdebug_local_symbol(fh, i, &tsym);) {
    switch (tsym.st) {
      case stEnd:
        // An end without a name, or with the block's own name, closes the block. Another end is
        // stepped over.
        if (tsym.iss == 0 || strcmp(mdebug_local_string(fh, tsym.iss), name) == 0) goto decided;
        i++;
        break;
      case stMember:
        // Only the first member is asked, and only while the symbol type has left the kind open.
        if (c.nfields == 0 && c.type_code == TYPE_CODE_UNDEF && member_marks_enum(fh, &tsym, sh->value))
          c.type_code = TYPE_CODE_ENUM;
        c.nfields++;
        if (tsym.value > max_value) max_value = tsym.value;
        i++;
        break;
      case stBlock:
      case stUnion:
      case stEnum:
      case stStruct:
        // Without a link to its end, a nested block is entered one symbol at a time.
        if (tsym.index == 0) {
          i++;
          break;
        }
        // A nested block's index names the symbol after its end; one that points back
        // (or past the file) would make the count go round.
        if (static_cast<long>(tsym.index) <= i || static_cast<long>(tsym.index) > fh->csym) {
          complaint(symfile_complaints, _("bad aux index at block symbol %s"), name);
          goto decided;
        }
        // Jumps over the nested block, so its members are not counted as the outer one's.
        i = tsym.index;
        break;
      case stTypedef:
      case stIndirect: i++; break;
      default:
        complaint(symfile_complaints, _("declaration block contains unhandled symbol type %d"),
                  static_cast<int>(tsym.st));
        i++;
        break;
    }
  }
decided:
  // Several members that all lie at offset 0 make a union. A lone member at 0 says nothing, so it
  // counts as a structure.
  if (c.type_code == TYPE_CODE_UNDEF)
    c.type_code = c.nfields > 1 && max_value == 0 ? TYPE_CODE_UNION : TYPE_CODE_STRUCT;
  return c;
}

const char* copy_name(const char* s) {
  return obsavestring(s, static_cast<int>(strlen(s)), &current_objfile->objfile_obstack);
}

}  // namespace

// Returns how many symbols were used up, which the walk adds to its index. A structure uses 1, as
// its members are met later; an enumeration of 5 members uses 6, leaving the end symbol to the
// walk.
int parse_structured_type(SYMR* sh, const char* name, long, const void* ext_sh, int, objfile* objfile) {
  const FDR* fh = mdebug_state.cur_fdr;
  mdebug_state.found_ecoff_debugging_info = 1;
  // The new level inherits the enclosing block and is still open on return, so that the members
  // that follow find cur_type and cur_field.
  push_parse_stack();
  top_stack->block_kind = stBlock;
  int type_code = sh->st == stStruct  ? TYPE_CODE_STRUCT
                  : sh->st == stUnion ? TYPE_CODE_UNION
                  : sh->st == stEnum  ? TYPE_CODE_ENUM
                                      : TYPE_CODE_UNDEF;
  member_count c = count_members(fh, sh, name, type_code);

  type* t;
  // Earlier references may already hold this type object, so it is filled in rather than replaced.
  if (pending_type* pend = is_pending_symbol(fh, ext_sh)) {
    t = pend->type;
  } else {
    t = new_type(nullptr);
    add_pending(fh, ext_sh, t);
  }
  // A missing name, or one that begins with a dot, leaves the type without a tag.
  TYPE_TAG_NAME(t) = sh->iss == 0 || name[0] == '\0' || name[0] == '.' ? nullptr : const_cast<char*>(copy_name(name));
  TYPE_CODE(t) = c.type_code;
  TYPE_LENGTH(t) = static_cast<int>(sh->value);
  TYPE_NFIELDS(t) = static_cast<short>(c.nfields);
  // At least one field is allocated, so the pointer is valid for an empty type too.
  size_t size = (c.nfields == 0 ? 1 : c.nfields) * sizeof(field);
  TYPE_FIELDS(t) = static_cast<field*>(obstack_alloc(&objfile->objfile_obstack, size));
  memset(TYPE_FIELDS(t), 0, size);

  int count = 1;
  if (c.type_code == TYPE_CODE_ENUM) {
    // A size equal to the member count, or 0, is not taken as a byte size; the target's int size
    // is used, 4 for a 32-bit int.
    if (TYPE_LENGTH(t) == c.nfields || TYPE_LENGTH(t) == 0) TYPE_LENGTH(t) = dorvarch_int_bit(current_dorvarch) / 8;
    bool unsigned_enum = true;
    SYMR tsym;
    int f = 0;
    for (long i = mdebug_state.cur_sdx + 1; f < c.nfields && mdebug_local_symbol(fh, i, &tsym) && tsym.st == stMember;
         i++, f++) {
      const char* mname = copy_name(mdebug_local_string(fh, tsym.iss));
      field& fld = TYPE_FIELD(t, f);
      // For an enumerator, bitpos holds its value and not a position.
      fld.loc.bitpos = static_cast<int>(tsym.value);
      fld.type = t;
      fld.name = const_cast<char*>(mname);
      fld.bitsize = 0;
      fld.static_kind = 0;
      auto* e = static_cast<symbol*>(obstack_alloc(&objfile->objfile_obstack, sizeof(symbol)));
      memset(e, 0, sizeof *e);
      e->ginfo.name = const_cast<char*>(mname);
      SYMBOL_SET_DOMAIN(e, VAR_DOMAIN);
      SYMBOL_SET_CLASS(e, LOC_CONST);
      e->type = t;
      // Narrowed to 32 bits so that the sign shows: 0xffffffff becomes -1, and the enumeration is
      // then not flagged unsigned.
      e->ginfo.value.ivalue = static_cast<int32_t>(tsym.value);
      mdebug_add_symbol(e, top_stack->cur_block);
      if (static_cast<int32_t>(tsym.value) < 0) unsigned_enum = false;
      count++;
    }
    if (unsigned_enum) TYPE_FLAGS(t) |= TYPE_FLAG_UNSIGNED;
  }
  top_stack->cur_type = t;
  top_stack->cur_field = 0;

  if (sh->iss == 0) return count;
  // A tag without members is a mere declaration: it is flagged as a stub and gets no symbol.
  if (TYPE_NFIELDS(t) == 0) {
    TYPE_FLAGS(t) |= TYPE_FLAG_STUB;
    return count;
  }
  symbol* s = mdebug_new_symbol(name);
  SYMBOL_SET_DOMAIN(s, STRUCT_DOMAIN);
  SYMBOL_SET_CLASS(s, LOC_TYPEDEF);
  s->ginfo.value.ivalue = 0;
  s->type = t;
  mdebug_add_symbol(s, top_stack->cur_block);
  return count;
}

void parse_typedef(SYMR* sh, const char* name, long aux_base, const void* ext_sh, int bigend) {
  mdebug_state.found_ecoff_debugging_info = 1;
  if (sh->iss == 0) return;
  const FDR* fh = mdebug_state.cur_fdr;
  type* t;
  if (pending_type* pend = is_pending_symbol(fh, ext_sh)) {
    t = pend->type;
  } else {
    // The type is parsed once and then recorded under the raw symbol, so later references share
    // it.
    t = parse_type(mdebug_state.cur_fd, aux_base, sh->index, nullptr, bigend, name);
    add_pending(fh, ext_sh, t);
  }
  // A typedef of an opaque type gets no symbol here, but its type stays on the pending list.
  if (has_opaque_xref(fh, sh)) return;
  symbol* s = mdebug_new_symbol(name);
  SYMBOL_SET_DOMAIN(s, VAR_DOMAIN);
  SYMBOL_SET_CLASS(s, LOC_TYPEDEF);
  s->ginfo.value.block = top_stack->cur_block;
  s->type = t;
  mdebug_add_symbol(s, top_stack->cur_block);
  const int code = TYPE_CODE(t);
  // The typedef lends its name to a type that has none. Pointers, functions, and structures or
  // unions without fields stay unnamed.
  if (TYPE_NAME(t) == nullptr && (TYPE_NFIELDS(t) != 0 || (code != TYPE_CODE_STRUCT && code != TYPE_CODE_UNION)) &&
      code != TYPE_CODE_PTR && code != TYPE_CODE_FUNC)
    TYPE_NAME(t) = const_cast<char*>(SYMBOL_LINKAGE_NAME(s));
}

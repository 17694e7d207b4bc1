// One native local (or external) symbol of the full pass: data symbols, parameters,
// labels, procedures with their function blocks, lexical blocks, the ends that close
// them, and the members of the structure being read.
#include <cstring>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/cplus/demangle_style.h"
#include "dorv/ecoff/mdebug_internal.h"
#include "dorv/stabs/stabsread.h"
#include "dorv/ecoff/symtabs_internal.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/buildsym.h"
#include "dorv/symtab/complaints.h"
#include "dorv/symtab/dictionary.h"
#include "dorv/types/dorvtypes.h"

namespace {

// Turns one symbol record into symbols, blocks and types, using the reader's module state and the
// parse stack to know where it is. Procedures, lexical blocks and files push a level, and the
// matching stEnd closes its block and pops it; parameters, locals and members act on the top level
// in between. A procedure's function type is made at its start and gets its parameter fields only
// at its end, once the parameters are in its block. The current objfile, file descriptor and parse
// stack must therefore be set up before parse_symbol is called, and records must come in file
// order.
const char* copy_name(const char* s) {
  return obsavestring(s, static_cast<int>(strlen(s)), &current_objfile->objfile_obstack);
}

type* data_type(const SYMR* sh, long aux_base, int bigend, const char* name) {
  if (sc_is_undefined(sh->sc) || sh->sc == scNil || sh->index == indexNil)
    return builtin_type(current_dorvarch)->nodebug_data_symbol;
  return parse_type(mdebug_state.cur_fd, aux_base, sh->index, nullptr, bigend, name);
}

symbol* data_symbol(const SYMR* sh, const char* name, address_class cls, block* b, long aux_base, int bigend) {
  symbol* s = mdebug_new_symbol(name);
  SYMBOL_SET_DOMAIN(s, VAR_DOMAIN);
  SYMBOL_SET_CLASS(s, cls);
  mdebug_add_symbol(s, b);
  s->type = data_type(sh, aux_base, bigend, name);
  return s;
}

bool is_param_class(int c) { return c == LOC_ARG || c == LOC_REF_ARG || c == LOC_REGPARM || c == LOC_REGPARM_ADDR; }

// An stProc of a class other than scText and everything up to its stEnd.
int discard_procedure() {
  const FDR* fh = mdebug_state.cur_fdr;
  int count = 1;
  SYMR tsym;
  for (long i = mdebug_state.cur_sdx + 1; mdebug_local_symbol(fh, i, &tsym); i++) {
    count++;
    if (tsym.st == stEnd) break;
    if (tsym.st != stParam) complaint(symfile_complaints, _("unknown symbol type 0x%x"), static_cast<unsigned>(tsym.st));
  }
  return count;
}

int parse_procedure_symbol(SYMR* sh, const char* name, long aux_base, const void* ext_sh, int bigend) {
  // An external record (null ext_sh) has no body following it, so only the record itself is used
  // up.
  if (sh->st == stProc && sh->sc != scText) return ext_sh != nullptr ? discard_procedure() : 1;
  symbol* s = mdebug_new_symbol(name);
  SYMBOL_SET_DOMAIN(s, VAR_DOMAIN);
  SYMBOL_SET_CLASS(s, LOC_BLOCK);
  const bool undefined = sc_is_undefined(sh->sc) || sh->sc == scNil;
  type* ret = mdebug_type_int_32;
  if (!undefined) {
    // The return type starts one auxiliary entry after the symbol's index, not at the index
    // itself.
    ret = parse_type(mdebug_state.cur_fd, aux_base, sh->index + 1, nullptr, bigend, name);
    // A malloc described as returning void is given a void pointer, so that the result of calling
    // it is usable as an address.
    if (strcmp(name, "malloc") == 0 && TYPE_CODE(ret) == TYPE_CODE_VOID) ret = make_pointer_type(ret, nullptr);
  }
  symtab* st = top_stack->cur_symtab;
  block* b = top_stack->cur_block;
  // A non-static procedure met at file level goes into the global block. So does one that starts
  // at the address of the procedure being read: it is a second name for that code, not a nested
  // function. Other nested procedures stay in the enclosing block.
  if (sh->st == stProc &&
      (b == st->blockvector->block[STATIC_BLOCK] || sh->value == top_stack->proc_address))
    b = st->blockvector->block[GLOBAL_BLOCK];
  mdebug_add_symbol(s, b);
  // The function type is the procedure's own: its parameter fields are filled from its
  // parameters when it ends.
  type* ft = lookup_function_type(ret);
  if (s->ginfo.language == language_cplus) TYPE_FLAGS(ft) |= TYPE_FLAG_PROTOTYPED;
  s->type = ft;

  block* fb = new_block(true);
  fb->function = s;
  fb->startaddr = fb->endaddr = sh->value;
  // The enclosing block is the one being read, even when the procedure's symbol was put in the
  // global block. It must be taken before the push below replaces the current block.
  fb->superblock = top_stack->cur_block;
  add_block(fb, st);
  s->ginfo.value.block = fb;

  // An undefined procedure opens no level, so it must not be followed by parameters or an stEnd of
  // its own.
  if (!undefined) {
    push_parse_stack();
    top_stack->cur_block = fb;
    top_stack->block_kind = static_cast<int>(sh->st);
    top_stack->cur_type = ft;
    // No structure is being filled, and the negative index makes member() drop a stray stMember
    // instead of writing into the function type.
    top_stack->cur_field = -1;
    top_stack->proc_address = sh->value;
    top_stack->num_args = 0;
  }
  return 1;
}

void lexical_block(const SYMR* sh) {
  mdebug_state.found_ecoff_debugging_info = 1;
  push_parse_stack();
  // The kind is read from the level below, because the push has already made a new top. The code
  // after it relies on the new level starting with the enclosing block and procedure address.
  int outer = top_stack->next != nullptr ? top_stack->next->block_kind : stNil;
  // The outermost block of a procedure covers the same code as the function block, so no block is
  // made and its locals land in the function's. The stNil kind lets its stEnd pop the level
  // without changing an address. A block nested inside it sees stNil here and does get its own.
  if (outer == stProc || outer == stStaticProc) {
    top_stack->block_kind = stNil;
    return;
  }
  top_stack->block_kind = stBlock;
  block* b = new_block(false);
  b->startaddr = top_stack->proc_address + sh->value;
  b->superblock = top_stack->cur_block;
  top_stack->cur_block = b;
  add_block(b, top_stack->cur_symtab);
}

void end_procedure(const SYMR* sh) {
  block* b = top_stack->cur_block;
  // The end symbol's value is the procedure's length, and endaddr still equals the start: a start
  // of 0x1000 and a value of 0x40 give 0x1040.
  b->endaddr += sh->value;
  mdebug_add_symbol(new_procedure_info_symbol(top_stack->num_args), b);
  blockvector* bv = top_stack->cur_symtab->blockvector;
  for (int i = FIRST_LOCAL_BLOCK; i < bv->nblocks; i++) {
    block* bi = bv->block[i];
    // A direct inner block whose start and end values were both 0 has an empty range at the
    // procedure's start. It is widened to the whole function so that address lookups can reach its
    // symbols.
    if (bi->superblock == b && bi->startaddr == top_stack->proc_address && bi->endaddr == top_stack->proc_address) {
      bi->startaddr = b->startaddr;
      bi->endaddr = b->endaddr;
    }
  }
  type* ft = top_stack->cur_type;
  int nparams = top_stack->num_args;
  // Existing fields are left alone, and a procedure without parameters keeps an empty list.
  if (ft == nullptr || TYPE_NFIELDS(ft) != 0 || nparams <= 0) return;
  size_t size = nparams * sizeof(field);
  // The fields are allocated with the type's objfile, so both go away together; a type owned by no
  // objfile gets heap memory.
  auto* fields = static_cast<field*>(TYPE_OBJFILE(ft) != nullptr ? obstack_alloc(&TYPE_OBJFILE(ft)->objfile_obstack, size)
                                                                 : xmalloc(size));
  memset(fields, 0, size);
  int taken = 0;
  dict_iterator it;
  symbol* s;
  // Fields follow the dictionary's iteration order, locals are skipped, and the walk stops when
  // the array is full. The field count is what was found, so no zeroed entry is exposed.
  ALL_DICT_SYMBOLS(b->dict, it, s) {
    if (taken == nparams) break;
    if (!is_param_class(SYMBOL_CLASS(s))) continue;
    fields[taken].type = s->type;
    fields[taken].artificial = 0;
    taken++;
  }
  TYPE_FIELDS(ft) = fields;
  TYPE_NFIELDS(ft) = static_cast<short>(taken);
}

void end_symbol(const SYMR* sh) {
  const int kind = top_stack->block_kind;
  if (sh->sc == scInfo || sc_is_common(sh->sc)) {
    top_stack->cur_type = nullptr;
  } else if (sh->sc == scText && (kind == stProc || kind == stStaticProc)) {
    end_procedure(sh);
  } else if (sh->sc == scText && kind == stBlock) {
    // Unlike a procedure's end, a block's end value is measured from the procedure's start: 0x1000
    // with a value of 0x30 ends at 0x1030, wherever the block began.
    top_stack->cur_block->endaddr = top_stack->proc_address + sh->value;
  } else if (!(sh->sc == scText && (kind == stNil || kind == stFile))) {
    complaint(symfile_complaints, _("stEnd with storage class %d not handled"), static_cast<int>(sh->sc));
  }
  // Popped in every case, even after a complaint, so that one odd end symbol does not leave later
  // ones closing the wrong level.
  pop_parse_stack();
}

void member(const SYMR* sh, const char* name, long aux_base, int bigend) {
  type* t = top_stack->cur_type;
  // Advanced even when the member is dropped, so the members after it still go to their own slots.
  int n = top_stack->cur_field++;
  if (t == nullptr || n < 0 || n >= TYPE_NFIELDS(t)) return;
  field& f = TYPE_FIELD(t, n);
  f.name = const_cast<char*>(copy_name(name));
  f.loc.bitpos = static_cast<int>(sh->value);
  int bitsize = 0;
  f.type = parse_type(mdebug_state.cur_fd, aux_base, sh->index, &bitsize, bigend, name);
  f.bitsize = static_cast<unsigned>(bitsize) & 0x1fffffff;
  f.static_kind = 0;
}

}  // namespace

// Returns the number of records used up: 1 for a simple symbol, more when a discarded procedure or
// a structured type takes its followers along.
int parse_symbol(SYMR* sh, long aux_base, const void* ext_sh, int bigend, const CORE_ADDR*, objfile*) {
  // A null ext_sh means an external symbol, whose name is in the external string table; the others
  // use the current file's local strings.
  const char* name =
      ext_sh == nullptr ? mdebug_external_string(sh->iss) : mdebug_local_string(mdebug_state.cur_fdr, sh->iss);
  CORE_ADDR off;
  // Ends and blocks are flagged because their text values are distances within a procedure, not
  // addresses. If the needed section is missing, the symbol is skipped and counted as one record.
  if (!mdebug_class_offset(sh->sc, sh->st == stEnd || sh->st == stBlock, &off)) return 1;
  // Changes the caller's record, so passing the same one again would add the offset twice.
  sh->value += off;
  block* cur = top_stack->cur_block;
  switch (sh->st) {
    case stNil: break;
    case stGlobal: {
      symbol* s = data_symbol(sh, name, LOC_STATIC, top_stack->cur_symtab->blockvector->block[GLOBAL_BLOCK], aux_base, bigend);
      s->ginfo.value.address = sh->value;
      break;
    }
    case stStatic: {
      symbol* s = data_symbol(sh, name, LOC_STATIC, cur, aux_base, bigend);
      // A common symbol has no address yet: its value holds the link of a hash chain keyed by
      // linkage name, and the newest entry goes to the front.
      if (sc_is_common(sh->sc)) {
        int h = hashname(SYMBOL_LINKAGE_NAME(s));
        s->ginfo.value.chain = global_sym_chain[h];
        global_sym_chain[h] = s;
      } else {
        s->ginfo.value.address = sh->value;
      }
      break;
    }
    case stLocal: {
      if (sh->sc == scRegister) {
        symbol* s = data_symbol(sh, name, LOC_REGISTER, cur, aux_base, bigend);
        s->ginfo.value.ivalue = dorvarch_ecoff_reg_to_regnum(current_dorvarch, static_cast<int>(sh->value));
      } else {
        symbol* s = data_symbol(sh, name, LOC_LOCAL, cur, aux_base, bigend);
        // The cast brings back the sign of a frame offset: 0xfffffff0 becomes -16.
        s->ginfo.value.ivalue = static_cast<int32_t>(sh->value);
      }
      break;
    }
    case stParam: {
      mdebug_state.found_ecoff_debugging_info = 1;
      // Counted on the procedure's level; end_procedure sizes the parameter fields and the
      // procedure-information symbol from this.
      top_stack->num_args++;
      // A compiler marker character followed by "t" is the mangled name of the C++ object pointer.
      if (strlen(name) == 2 && is_cplus_marker(name[0]) && name[1] == 't') name = "this";
      symbol* s = mdebug_new_symbol(name);
      SYMBOL_SET_DOMAIN(s, VAR_DOMAIN);
      switch (sh->sc) {
        case scRegister:
          SYMBOL_SET_CLASS(s, LOC_REGPARM);
          s->ginfo.value.ivalue = dorvarch_ecoff_reg_to_regnum(current_dorvarch, static_cast<int>(sh->value));
          break;
        case scVar:
          SYMBOL_SET_CLASS(s, LOC_REF_ARG);
          s->ginfo.value.ivalue = static_cast<int32_t>(sh->value);
          break;
        case scVarRegister:
          SYMBOL_SET_CLASS(s, LOC_REGPARM_ADDR);
          s->ginfo.value.ivalue = dorvarch_ecoff_reg_to_regnum(current_dorvarch, static_cast<int>(sh->value));
          break;
        default:
          SYMBOL_SET_CLASS(s, LOC_ARG);
          s->ginfo.value.ivalue = static_cast<int32_t>(sh->value);
          break;
      }
      s->type = parse_type(mdebug_state.cur_fd, aux_base, sh->index, nullptr, bigend, name);
      mdebug_add_symbol(s, cur);
      break;
    }
    case stLabel: {
      symbol* s = mdebug_new_symbol(name);
      SYMBOL_SET_DOMAIN(s, VAR_DOMAIN);
      SYMBOL_SET_CLASS(s, LOC_LABEL);
      s->ginfo.value.address = sh->value;
      s->type = mdebug_type_int_32;
      mdebug_add_symbol(s, cur);
      break;
    }
    case stProc:
    case stStaticProc: return parse_procedure_symbol(sh, name, aux_base, ext_sh, bigend);
    case stBlock:
      if (sh->sc == scInfo || sc_is_common(sh->sc))
        return parse_structured_type(sh, name, aux_base, ext_sh, bigend, current_objfile);
      lexical_block(sh);
      break;
    case stStruct:
    case stUnion:
    case stEnum: return parse_structured_type(sh, name, aux_base, ext_sh, bigend, current_objfile);
    case stEnd: end_symbol(sh); break;
    case stMember: member(sh, name, aux_base, bigend); break;
    case stTypedef: parse_typedef(sh, name, aux_base, ext_sh, bigend); break;
    // The file level adds no block; its stEnd just pops it.
    case stFile:
      push_parse_stack();
      top_stack->block_kind = stFile;
      break;
    case stRegReloc:
    case stForward:
    case stConstant:
    case stIndirect: break;
    default: complaint(symfile_complaints, _("unknown symbol type 0x%x"), static_cast<unsigned>(sh->st)); break;
  }
  return 1;
}

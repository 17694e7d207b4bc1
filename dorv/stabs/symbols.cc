// Stabs symbol descriptors: one symbol stab's string (name, ':', descriptor letter, type)
// becomes a full symbol filed in one of the builder's lists.
#include <cstdlib>
#include <cstring>

#include "dorv/arch/doublest.h"
#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/cplus/demangle_style.h"
#include "dorv/errors/errors.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/stabs/stabs_internal.h"
#include "dorv/symtab/buildsym.h"
#include "dorv/symtab/complaints.h"
#include "dorv/symtab/dictionary.h"
#include "dorv/symtab/symtab.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/text/utils.h"
#include "zel/zel.h"

using namespace ixo::stabs;

// The symbol define_symbol allocated last. It is set before the type is read and not reset
// afterwards, even when that symbol ends up in no list.
symbol* current_symbol;

namespace {

// Both types are created together by the first 'p' symbol that needs them and then reused, so
// testing this one for null covers the pair.
type* pcc_promotion_type;
type* pcc_unsigned_promotion_type;

enum language subfile_language() {
  return current_subfile != nullptr ? current_subfile->language : language_c;
}

// Turns a stab register number into the architecture's own. With 70 registers, pseudo ones
// included, 0 to 69 are accepted; anything else draws a complaint and becomes the stack pointer,
// so the symbol holds a usable number. The complaint prints the symbol's name, which must be set
// by then.
int register_number(symbol* sym, CORE_ADDR valu) {
  dorvarch* arch = current_dorvarch;
  int regno = dorvarch_stab_reg_to_regnum(arch, static_cast<int>(valu));
  int count = dorvarch_num_regs(arch) + dorvarch_num_pseudo_regs(arch);
  if (regno < 0 || regno >= count) {
    complaint(symfile_complaints, _("register number %d too large (max %d) in symbol %s"), regno, count - 1,
              SYMBOL_PRINT_NAME(sym));
    regno = dorvarch_sp_regnum(arch);
  }
  return regno;
}

// 'f' and 'F': a function type, with the prototype's parameter types when they follow.
void read_function_type(symbol* sym, const char** pp, objfile* objfile) {
  type* t = read_type(pp, objfile);
  // The string may give only the return type, in which case a function type is built around it.
  if (TYPE_CODE(t) != TYPE_CODE_FUNC) t = lookup_function_type(t);
  // The error type is one shared object, so it must not be marked or given parameters.
  if (t != builtin_type_error) TYPE_FLAGS(t) |= TYPE_FLAG_PROTOTYPED;
  sym->type = t;
  if (**pp != ';' || t == builtin_type_error) return;
  // The semicolons give an upper bound for the parameters: ";3;4" has two of each. A parameter
  // type may contain semicolons of its own, which only leaves slots unused. The loop tests the
  // bound again, since reading a type may move the cursor to a string that was not counted.
  int nsemi = 0;
  for (const char* q = *pp; *q != '\0'; q++)
    if (*q == ';') nsemi++;
  auto* fields = static_cast<field*>(type_owner_zalloc(TYPE_OBJFILE(t), nsemi * sizeof(field)));
  int nparams = 0;
  // A final ";0" ends the list, so a string with nothing else there records a prototype with no
  // parameters.
  while (**pp == ';' && nparams < nsemi && !((*pp)[1] == '0' && (*pp)[2] == '\0')) {
    (*pp)++;
    type* ptype = read_type(pp, objfile);
    if (TYPE_CODE(ptype) == TYPE_CODE_VOID) ptype = builtin_type(current_dorvarch)->builtin_int;
    fields[nparams].type = ptype;
    fields[nparams].artificial = 0;
    nparams++;
  }
  TYPE_FIELDS(t) = fields;
  TYPE_NFIELDS(t) = static_cast<short>(nparams);
  TYPE_FLAGS(t) |= TYPE_FLAG_PROTOTYPED;
}

// 'S' and 'V' on an architecture that transforms static names.
void static_name_rule(symbol* sym, objfile* objfile) {
  dorvarch* arch = current_dorvarch;
  if (!dorvarch_static_transform_name_p(arch)) return;
  char* linkage = sym->ginfo.name;
  char* new_name = dorvarch_static_transform_name(arch, linkage);
  if (new_name == nullptr || strcmp(new_name, linkage) == 0) return;
  // The lookup uses the old name. Without a minimal symbol, both name and address stay as they
  // were, so the two change together or not at all.
  minimal_symbol* msym = lookup_minimal_symbol(linkage, nullptr, objfile);
  if (msym == nullptr) return;
  sym->ginfo.name = obsavestring(new_name, static_cast<int>(strlen(new_name)), &objfile->objfile_obstack);
  sym->ginfo.value.address = SYMBOL_VALUE_ADDRESS(msym);
}

// Such types belong to no single object file. Callers must not give them a name, because names lie
// on an objfile's obstack and would dangle in the type once that is freed.
bool shared_type(const type* t) { return t == builtin_type_error || TYPE_OBJFILE(t) == nullptr; }

// The copy is shallow and shares name and type with the original. It exists because one symbol has
// one domain, and a name found both as a tag and as a typedef needs two.
symbol* copy_symbol(const symbol* sym, objfile* objfile) {
  auto* copy = static_cast<symbol*>(obstack_alloc(&objfile->objfile_obstack, sizeof(symbol)));
  *copy = *sym;
  return copy;
}

// Handles what follows 'c': "=i42" is the long 42, "=r1.5" a double, and "=e5,2" the value 2 of
// type 5. Text that does not fit gets the error type, but the symbol is filed in each case.
void file_constant(symbol* sym, const char** pp, objfile* objfile) {
  const char* p = *pp;
  dorvarch* arch = current_dorvarch;
  SYMBOL_SET_CLASS(sym, LOC_CONST);
  if (*p != '=') {
    sym->type = error_type(pp, objfile);
  } else {
    p++;
    char kind = *p;
    // At the end of the string the cursor stays on the NUL, and the default case below reports the
    // error.
    if (kind != '\0') p++;
    switch (kind) {
      case 'r': {
        long double ld = strtold(p, nullptr);
        double d = static_cast<double>(ld);
        type* dbl_type = builtin_type(arch)->builtin_double;
        auto* bytes = static_cast<unsigned char*>(obstack_alloc(&objfile->objfile_obstack, TYPE_LENGTH(dbl_type)));
        // The value is stored in the layout of the target's double, as LOC_CONST_BYTES symbols
        // hold target bytes and not a host number.
        store_typed_floating(bytes, dbl_type, d);
        sym->type = dbl_type;
        sym->ginfo.value.bytes = bytes;
        SYMBOL_SET_CLASS(sym, LOC_CONST_BYTES);
        *pp = p + strlen(p);
        break;
      }
      case 'i':
        sym->type = builtin_type(arch)->builtin_long;
        sym->ginfo.value.ivalue = strtol(p, nullptr, 10);
        *pp = p + strlen(p);
        break;
      case 'e': {
        *pp = p;
        sym->type = read_type(pp, objfile);
        if (**pp != ',') {
          sym->type = error_type(pp, objfile);
        } else {
          (*pp)++;
          sym->ginfo.value.ivalue = strtol(*pp, nullptr, 10);
        }
        break;
      }
      default:
        *pp = p;
        sym->type = error_type(pp, objfile);
        break;
    }
  }
  SYMBOL_SET_DOMAIN(sym, VAR_DOMAIN);
  add_symbol_to_list(sym, &file_symbols);
}

}  // namespace

// Returns the ':' after the name, or null if there is none. A name starting with '-' or '+' has to
// be a bracketed method name, which may contain colons itself: in "-[Box set:to:]:F1" the search
// starts at ']' and finds the colon before 'F'. Without the brackets it ends in an error.
const char* find_name_end(const char* name) {
  if (name[0] == '-' || name[0] == '+') {
    const char* s = name[1] == '[' ? strchr(name, ']') : nullptr;
    if (s == nullptr) error(_("invalid symbol name \"%s\""), name);
    return strchr(s, ':');
  }
  return strchr(name, ':');
}

// Builds a symbol from "name:descriptor type" in three steps: section and name, then a switch on
// the descriptor that reads the type and files the symbol, then a correction for arguments passed
// by address. Null is returned for an empty string, one without a name end, and a type without a
// name. A non-null result is not always in a list, as a prototype shows.
symbol* define_symbol(CORE_ADDR valu, const char* string, int desc, int type, objfile* objfile) {
  if (string == nullptr || string[0] == '\0') return nullptr;
  const char* p = find_name_end(string);
  if (p == nullptr) return nullptr;
  // Steps over the "::" of qualified names: in "A::b:G1" the first colon is followed by another,
  // so the search goes on to the one before 'G'.
  while (p[1] == ':') {
    p = strchr(p + 2, ':');
    if (p == nullptr) return nullptr;
  }
  bool nameless = p == string || (string[0] == ' ' && string[1] == ':');
  dorvarch* arch = current_dorvarch;

  auto* sym = static_cast<symbol*>(obstack_alloc(&objfile->objfile_obstack, sizeof(symbol)));
  memset(sym, 0, sizeof *sym);
  current_symbol = sym;
  // The mask drops the external bit and the debugging bits, so STAB_N_TEXT and STAB_N_TEXT with
  // STAB_N_EXT both match. Debugging stabs fall into place as well: N_FUN 0x24 gives 4 for text,
  // N_STSYM 0x26 gives 6 for data and N_LCSYM 0x28 gives 8 for bss.
  switch (type & STAB_N_TYPE_BITS) {
    case STAB_N_TEXT:
      if (objfile->sect_index_text >= 0) sym->ginfo.section = static_cast<short>(objfile->sect_index_text);
      break;
    case STAB_N_DATA:
      if (objfile->sect_index_data >= 0) sym->ginfo.section = static_cast<short>(objfile->sect_index_data);
      break;
    case STAB_N_BSS:
      if (objfile->sect_index_bss >= 0) sym->ginfo.section = static_cast<short>(objfile->sect_index_bss);
      break;
    default: break;
  }
  sym->line = processing_vorc_compilation ? static_cast<short>(desc) : 0;

  bool ordinary = true;
  // Names starting with a marker character are compiler-made. Two of them are given fixed readable
  // names; the others keep their own text, with a complaint if the form is unknown.
  if (is_cplus_marker(string[0])) {
    switch (string[1]) {
      case 't':
        sym->ginfo.name = obsavestring("this", 4, &objfile->objfile_obstack);
        ordinary = false;
        break;
      case 'e':
        sym->ginfo.name = obsavestring("eh_throw", 8, &objfile->objfile_obstack);
        ordinary = false;
        break;
      case 'v':
      case '_':
        break;
      case 'X':
        if (dorvarch_static_transform_name_p(arch)) break;
        [[fallthrough]];
      default:
        complaint(symfile_complaints, _("Unknown C++ symbol name `%s'"), string);
        break;
    }
  }
  if (ordinary) {
    sym->ginfo.language = static_cast<unsigned char>(subfile_language());
    symbol_set_names(&sym->ginfo, string, static_cast<int>(p - string), objfile);
  }

  p++;
  char deftype;
  // With no descriptor letter the symbol is a local variable: "x:1" reads like "x:l1". The
  // character is not consumed, because it is the start of the type.
  if (starts_type_number(*p)) {
    deftype = 'l';
  } else {
    deftype = *p;
    if (*p != '\0') p++;
  }
  const char** pp = &p;

  switch (deftype) {
    case 'c':
      file_constant(sym, pp, objfile);
      return sym;
    case 'C':
      sym->type = read_type(pp, objfile);
      SYMBOL_SET_CLASS(sym, LOC_LABEL);
      SYMBOL_SET_DOMAIN(sym, VAR_DOMAIN);
      sym->ginfo.value.address = valu;
      add_symbol_to_list(sym, &local_symbols);
      break;
    case 'f':
    case 'F':
      read_function_type(sym, pp, objfile);
      SYMBOL_SET_CLASS(sym, LOC_BLOCK);
      SYMBOL_SET_DOMAIN(sym, VAR_DOMAIN);
      add_symbol_to_list(sym, deftype == 'f' ? &file_symbols : &global_symbols);
      break;
    case 'G': {
      sym->type = read_type(pp, objfile);
      SYMBOL_SET_CLASS(sym, LOC_STATIC);
      SYMBOL_SET_DOMAIN(sym, VAR_DOMAIN);
      // The address comes from the minimal symbols once the psymtab is read.
      const char* name = SYMBOL_LINKAGE_NAME(sym);
      if (name != nullptr && name[0] != '#') {
        int i = hashname(name);
        // Until the address is known, the symbol's value serves as its link in the hash chain. The
        // old head must be saved in it before the symbol becomes the new head.
        sym->ginfo.value.chain = global_sym_chain[i];
        global_sym_chain[i] = sym;
      }
      add_symbol_to_list(sym, &global_symbols);
      break;
    }
    case 'S':
    case 'V':
      sym->type = read_type(pp, objfile);
      SYMBOL_SET_CLASS(sym, LOC_STATIC);
      SYMBOL_SET_DOMAIN(sym, VAR_DOMAIN);
      // The address is stored before static_name_rule runs, as that function may replace it with
      // the minimal symbol's.
      sym->ginfo.value.address = valu;
      if (sym->ginfo.name != nullptr) static_name_rule(sym, objfile);
      add_symbol_to_list(sym, deftype == 'S' ? &file_symbols : &local_symbols);
      break;
    case 'l':
    case 's':
    case 'X':
      sym->type = read_type(pp, objfile);
      SYMBOL_SET_CLASS(sym, LOC_LOCAL);
      SYMBOL_SET_DOMAIN(sym, VAR_DOMAIN);
      // The 32-bit cast restores the sign of a frame offset: 0xfffffff8 becomes -8.
      sym->ginfo.value.ivalue = static_cast<int32_t>(valu);
      add_symbol_to_list(sym, &local_symbols);
      break;
    case 'p': {
      // "pF" followed by a type stands for a pointer to a function returning that type.
      if (**pp == 'F') {
        (*pp)++;
        sym->type = lookup_pointer_type(lookup_function_type(read_type(pp, objfile)));
      } else {
        sym->type = read_type(pp, objfile);
      }
      SYMBOL_SET_CLASS(sym, LOC_ARG);
      SYMBOL_SET_DOMAIN(sym, VAR_DOMAIN);
      sym->ginfo.value.ivalue = static_cast<int32_t>(valu);
      add_symbol_to_list(sym, &local_symbols);
      // A narrow integer argument may have been passed widened to int. On a big-endian target its
      // low byte then lies at the far end of the slot: 65 in four bytes is 00 00 00 41, and
      // reading one byte at the start gives 0. Giving the symbol the int type makes the whole slot
      // be read.
      if (dorvarch_byte_order(arch) == ZEL_ENDIAN_BIG && !processing_vorc_compilation &&
          !dorvarch_believe_pcc_promotion(arch)) {
        if (pcc_promotion_type == nullptr) {
          int bytes = dorvarch_int_bit(arch) / TARGET_CHAR_BIT;
          pcc_promotion_type = init_type(TYPE_CODE_INT, bytes, 0, "int", nullptr);
          pcc_unsigned_promotion_type = init_type(TYPE_CODE_INT, bytes, TYPE_FLAG_UNSIGNED, "unsigned int", nullptr);
        }
        if (TYPE_LENGTH(sym->type) < TYPE_LENGTH(pcc_promotion_type) && TYPE_CODE(sym->type) == TYPE_CODE_INT)
          sym->type = TYPE_UNSIGNED(sym->type) ? pcc_unsigned_promotion_type : pcc_promotion_type;
      }
      break;
    }
    case 'v':
      sym->type = read_type(pp, objfile);
      SYMBOL_SET_CLASS(sym, LOC_REF_ARG);
      SYMBOL_SET_DOMAIN(sym, VAR_DOMAIN);
      sym->ginfo.value.ivalue = static_cast<int32_t>(valu);
      add_symbol_to_list(sym, &local_symbols);
      break;
    case 'P':
      if (type == N_FUN) {
        // A prototype: only its parameter types are read, into the function type.
        read_function_type(sym, pp, objfile);
        return sym;
      }
      [[fallthrough]];
    case 'R':
      sym->type = read_type(pp, objfile);
      SYMBOL_SET_CLASS(sym, LOC_REGPARM);
      SYMBOL_SET_DOMAIN(sym, VAR_DOMAIN);
      sym->ginfo.value.ivalue = register_number(sym, valu);
      add_symbol_to_list(sym, &local_symbols);
      break;
    case 'a':
      sym->type = read_type(pp, objfile);
      SYMBOL_SET_CLASS(sym, LOC_REGPARM_ADDR);
      SYMBOL_SET_DOMAIN(sym, VAR_DOMAIN);
      sym->ginfo.value.ivalue = register_number(sym, valu);
      add_symbol_to_list(sym, &local_symbols);
      break;
    case 'r':
      sym->type = read_type(pp, objfile);
      SYMBOL_SET_CLASS(sym, LOC_REGISTER);
      SYMBOL_SET_DOMAIN(sym, VAR_DOMAIN);
      sym->ginfo.value.ivalue = register_number(sym, valu);
      if (within_function) {
        // A parameter passed by address and then kept in a register is one symbol.
        if (local_symbols != nullptr && local_symbols->nsyms > 0 &&
            dorvarch_stabs_argument_has_addr(arch, sym->type)) {
          symbol* prev = local_symbols->symbol[local_symbols->nsyms - 1];
          if ((SYMBOL_CLASS(prev) == LOC_REF_ARG || SYMBOL_CLASS(prev) == LOC_ARG) &&
              strcmp(SYMBOL_LINKAGE_NAME(prev), SYMBOL_LINKAGE_NAME(sym)) == 0) {
            // The parameter already filed is turned into the register version and the new symbol
            // is left out of the lists. With sym pointing at it, the check after the switch
            // changes its class on to LOC_REGPARM_ADDR.
            SYMBOL_SET_CLASS(prev, LOC_REGPARM);
            prev->type = sym->type;
            prev->ginfo.value.ivalue = sym->ginfo.value.ivalue;
            sym = prev;
            break;
          }
        }
        add_symbol_to_list(sym, &local_symbols);
      } else {
        add_symbol_to_list(sym, &file_symbols);
      }
      break;
    case 'T': {
      bool synonym = **pp == 't';
      if (synonym) (*pp)++;
      sym->type = read_type(pp, objfile);
      // Tested only after read_type, so that a type without a name is still read, although no
      // symbol is filed for it.
      if (nameless) return nullptr;
      SYMBOL_SET_CLASS(sym, LOC_TYPEDEF);
      SYMBOL_SET_DOMAIN(sym, STRUCT_DOMAIN);
      sym->ginfo.value.address = valu;
      const char* name = SYMBOL_LINKAGE_NAME(sym);
      if (!shared_type(sym->type) && TYPE_TAG_NAME(sym->type) == nullptr && name != nullptr)
        TYPE_TAG_NAME(sym->type) = obsavestring(name, static_cast<int>(strlen(name)), &objfile->objfile_obstack);
      add_symbol_to_list(sym, &file_symbols);
      if (synonym) {
        // "Tt" defines a tag and a typedef at once, so a second symbol goes into the ordinary name
        // space.
        symbol* typedef_sym = copy_symbol(sym, objfile);
        SYMBOL_SET_DOMAIN(typedef_sym, VAR_DOMAIN);
        if (!shared_type(sym->type) && TYPE_NAME(sym->type) == nullptr && name != nullptr)
          TYPE_NAME(sym->type) = sym->ginfo.name;
        add_symbol_to_list(typedef_sym, &file_symbols);
      }
      break;
    }
    case 't': {
      // For Ada each named type is also filed as a tag, through the copy made below.
      bool synonym = subfile_language() == language_ada;
      sym->type = read_type(pp, objfile);
      if (nameless) return nullptr;
      SYMBOL_SET_CLASS(sym, LOC_TYPEDEF);
      SYMBOL_SET_DOMAIN(sym, VAR_DOMAIN);
      sym->ginfo.value.address = valu;
      struct type* t = sym->type;
      if (!shared_type(t)) {
        if (TYPE_NAME(t) != nullptr) {
          // The type already has a name, so only base classes that had none when the body was read
          // are completed here.
          if ((TYPE_CODE(t) == TYPE_CODE_STRUCT || TYPE_CODE(t) == TYPE_CODE_UNION) && HAVE_CPLUS_STRUCT(t))
            for (int i = 0; i < TYPE_N_BASECLASSES(t) && i < TYPE_NFIELDS(t); i++)
              if (TYPE_FIELD_NAME(t, i) == nullptr)
                TYPE_FIELD_NAME(t, i) = const_cast<char*>(type_name_no_tag(TYPE_BASECLASS(t, i)));
        } else if ((TYPE_CODE(t) == TYPE_CODE_PTR && strcmp(SYMBOL_LINKAGE_NAME(sym), "__vtbl_ptr_type") != 0) ||
                   TYPE_CODE(t) == TYPE_CODE_FUNC) {
          if (subfile_language() == language_pascal) TYPE_NAME(t) = sym->ginfo.name;
        } else {
          TYPE_NAME(t) = sym->ginfo.name;
        }
      }
      add_symbol_to_list(sym, &file_symbols);
      if (synonym) {
        symbol* struct_sym = copy_symbol(sym, objfile);
        SYMBOL_SET_DOMAIN(struct_sym, STRUCT_DOMAIN);
        if (!shared_type(t) && TYPE_TAG_NAME(t) == nullptr) TYPE_TAG_NAME(t) = sym->ginfo.name;
        add_symbol_to_list(struct_sym, &file_symbols);
      }
      break;
    }
    // An unknown descriptor still leaves a symbol that can be looked up, a constant 0 of the error
    // type.
    default:
      sym->type = error_type(pp, objfile);
      SYMBOL_SET_CLASS(sym, LOC_CONST);
      SYMBOL_SET_DOMAIN(sym, VAR_DOMAIN);
      sym->ginfo.value.ivalue = 0;
      add_symbol_to_list(sym, &file_symbols);
      break;
  }
  // For types the architecture passes by address, the stack slot or register holds a pointer to
  // the argument, so the class gains one level of indirection. This runs after the switch because
  // it needs the final type, and the early returns above bypass it.
  if (sym->type != nullptr && dorvarch_stabs_argument_has_addr(arch, sym->type)) {
    if (SYMBOL_CLASS(sym) == LOC_REGPARM)
      SYMBOL_SET_CLASS(sym, LOC_REGPARM_ADDR);
    else if (SYMBOL_CLASS(sym) == LOC_ARG)
      SYMBOL_SET_CLASS(sym, LOC_REF_ARG);
  }
  return sym;
}

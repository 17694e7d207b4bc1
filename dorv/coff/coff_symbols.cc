// COFF symbols and their SDB types: a symbol's storage class says which list it joins and
// how its value is read; its type word is a base type under up to six derived levels
// (pointer, function, array), and a tag index names the structure, union or enumeration
// whose members follow its tag symbol. Types are kept by symbol index, so a tag used before
// it is defined is the same type once it is. Typedefs of pointers to structures a file
// leaves incomplete are completed afterwards from another file's complete one.
#include <cstring>
#include <string>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/coff/coffread.h"
#include "dorv/errors/errors.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/symtab/complaints.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/buildsym.h"
#include "dorv/symtab/dictionary.h"
#include "dorv/symtab/symtab.h"
#include "dorv/types/dorvtypes.h"
#include "zel/zel.h"

namespace coffread {

namespace {

enum : unsigned {
  T_NULL = 0, T_VOID = 1, T_CHAR = 2, T_SHORT = 3, T_INT = 4, T_LONG = 5, T_FLOAT = 6, T_DOUBLE = 7,
  T_STRUCT = 8, T_UNION = 9, T_ENUM = 10, T_MOE = 11, T_UCHAR = 12, T_USHORT = 13, T_UINT = 14,
  T_ULONG = 15, T_LNGDBL = 16,
};
enum : unsigned { DT_PTR = 1, DT_FCN = 2, DT_ARY = 3 };

type* decode_type(coff_read_symbol* cs, unsigned int c_type, coff_aux_entry* aux, objfile* objfile);

const builtin_type_set* builtins() { return builtin_type(current_dorvarch); }

// Function and array types live on the object file even over the architecture's
// built-in types, so that they go with it.
type* function_type(type* target, objfile* objfile) {
  type* storage = alloc_type(objfile);
  return make_function_type(target, &storage);
}
type* array_type(type* element, int n, objfile* objfile) {
  type* range = create_range_type(alloc_type(objfile), builtin_type_int32, 0, n - 1);
  return create_array_type(alloc_type(objfile), element, range);
}

// Where a type word gives no type, the symbol or member is taken to be void.
type* decode_type_or_void(coff_read_symbol* cs, unsigned int c_type, coff_aux_entry* aux, objfile* objfile) {
  type* t = decode_type(cs, c_type, aux, objfile);
  return t != nullptr ? t : builtins()->builtin_void;
}

// The slot of a symbol index, growing the table as the index needs (never past the
// symbols the file holds).
type** coff_lookup_type(int index) {
  std::vector<type*>& v = state->type_vector;
  if (static_cast<size_t>(index) >= v.size()) {
    size_t length = v.size() * 2;
    if (length <= static_cast<size_t>(index)) length = static_cast<size_t>(index) * 2;
    v.resize(length, nullptr);
  }
  return &v[index];
}

// The type of a symbol index, made empty on first reference.
type* coff_alloc_type(int index, objfile* objfile) {
  type** slot = coff_lookup_type(index);
  if (*slot == nullptr) *slot = alloc_type(objfile);
  return *slot;
}

// The highest symbol index a tag may name: the entries the file holds.
int tag_ceiling() {
  int present = static_cast<int>(state->symtab.size() / state->symesz);
  return present < state->nsyms ? present : state->nsyms;
}

char* obstack_name(const std::string& name, objfile* objfile) {
  return obsavestring(name.data(), static_cast<int>(name.size()), &objfile->objfile_obstack);
}

// Reads the member symbols after a tag, up to the end index, the table's end or a C_EOS.
template <typename Member>
void for_each_member(int lastsym, Member member) {
  while (state->symnum < lastsym && state->symnum < state->nsyms) {
    coff_read_symbol ms;
    coff_symbol_entry sub_sym;
    coff_aux_entry sub_aux;
    read_one_sym(&ms, &sub_sym, &sub_aux);
    if (ms.sclass == C_EOS) break;
    member(ms, sub_aux);
  }
}

type* coff_read_struct_type(int index, int length, int lastsym, objfile* objfile) {
  type* t = coff_alloc_type(index, objfile);
  TYPE_CODE(t) = TYPE_CODE_STRUCT;
  TYPE_CPLUS_SPECIFIC(t) = const_cast<cplus_struct_type*>(&cplus_struct_default);
  TYPE_LENGTH(t) = length;

  std::vector<field> fields;
  for_each_member(lastsym, [&](coff_read_symbol& ms, coff_aux_entry& sub_aux) {
    if (ms.sclass != C_MOS && ms.sclass != C_MOU && ms.sclass != C_FIELD) return;
    field f{};
    f.name = obstack_name(ms.name, objfile);
    f.type = decode_type_or_void(&ms, ms.type, &sub_aux, objfile);
    if (ms.sclass == C_FIELD) {
      f.loc.bitpos = static_cast<int>(ms.value);
      f.bitsize = sub_aux.x_sym.x_misc.x_lnsz.x_size;
    } else {
      f.loc.bitpos = static_cast<int>(8 * ms.value);
    }
    fields.push_back(f);
  });
  TYPE_NFIELDS(t) = static_cast<short>(fields.size());
  size_t bytes = sizeof(field) * fields.size();
  TYPE_FIELDS(t) = static_cast<field*>(type_owner_zalloc(TYPE_OBJFILE(t), bytes == 0 ? 1 : bytes));
  if (bytes != 0) memcpy(TYPE_FIELDS(t), fields.data(), bytes);
  return t;
}

type* coff_read_enum_type(int index, int length, int lastsym, objfile* objfile) {
  type* t = coff_alloc_type(index, objfile);
  pending** symlist = within_function ? &local_symbols : &file_symbols;
  pending* osyms = *symlist;
  int o_nsyms = osyms != nullptr ? osyms->nsyms : 0;
  int nsyms = 0;
  for_each_member(lastsym, [&](coff_read_symbol& ms, coff_aux_entry&) {
    if (ms.sclass != C_MOE) return;
    auto* sym = static_cast<symbol*>(obstack_alloc(&objfile->objfile_obstack, sizeof(symbol)));
    memset(sym, 0, sizeof *sym);
    sym->ginfo.name = obstack_name(ms.name, objfile);
    SYMBOL_SET_CLASS(sym, LOC_CONST);
    SYMBOL_SET_DOMAIN(sym, VAR_DOMAIN);
    sym->ginfo.value.ivalue = static_cast<int32_t>(ms.value);
    add_symbol_to_list(sym, symlist);
    nsyms++;
  });

  TYPE_LENGTH(t) = length > 0 ? length : TYPE_LENGTH(builtins()->builtin_int);
  TYPE_CODE(t) = TYPE_CODE_ENUM;
  TYPE_NFIELDS(t) = static_cast<short>(nsyms);
  TYPE_FIELDS(t) = static_cast<field*>(type_owner_zalloc(TYPE_OBJFILE(t), sizeof(field) * (nsyms == 0 ? 1 : nsyms)));
  // The newest record first, each record in the order of addition, down to what the list
  // held before.
  bool unsigned_enum = true;
  int n = 0;
  for (pending* syms = *symlist; syms != nullptr && n < nsyms; syms = syms->next) {
    int j = syms == osyms ? o_nsyms : 0;
    for (; j < syms->nsyms && n < nsyms; j++, n++) {
      symbol* xsym = syms->symbol[j];
      xsym->type = t;
      TYPE_FIELD_NAME(t, n) = xsym->ginfo.name;
      TYPE_FIELD_BITPOS(t, n) = static_cast<int>(xsym->ginfo.value.ivalue);
      if (xsym->ginfo.value.ivalue < 0) unsigned_enum = false;
      TYPE_FIELD_BITSIZE(t, n) = 0;
    }
    if (syms == osyms) break;
  }
  if (unsigned_enum) TYPE_FLAGS(t) |= TYPE_FLAG_UNSIGNED;
  return t;
}

type* empty_tagged_type(coff_read_symbol* cs, type_code code, objfile* objfile) {
  type* t = coff_alloc_type(cs->symnum, objfile);
  TYPE_CODE(t) = code;
  TYPE_NAME(t) = nullptr;
  TYPE_TAG_NAME(t) = nullptr;
  if (code != TYPE_CODE_ENUM) TYPE_CPLUS_SPECIFIC(t) = const_cast<cplus_struct_type*>(&cplus_struct_default);
  TYPE_LENGTH(t) = 0;
  TYPE_FIELDS(t) = nullptr;
  TYPE_NFIELDS(t) = 0;
  return t;
}

type* decode_base_type(coff_read_symbol* cs, unsigned int c_type, coff_aux_entry* aux, objfile* objfile) {
  const builtin_type_set* bt = builtins();
  bool long_field = cs->sclass == C_FIELD && aux->x_sym.x_misc.x_lnsz.x_size > dorvarch_long_bit(current_dorvarch);
  switch (c_type) {
    case T_NULL: case T_VOID: return bt->builtin_void;
    case T_CHAR: return bt->builtin_char;
    case T_SHORT: return bt->builtin_short;
    case T_INT: return bt->builtin_int;
    case T_LONG: return long_field ? bt->builtin_long_long : bt->builtin_long;
    case T_FLOAT: return bt->builtin_float;
    case T_DOUBLE: return bt->builtin_double;
    case T_LNGDBL: return bt->builtin_long_double;
    case T_STRUCT: case T_UNION: {
      type* t;
      if (cs->naux != 1) {
        t = empty_tagged_type(cs, c_type == T_STRUCT ? TYPE_CODE_STRUCT : TYPE_CODE_UNION, objfile);
      } else {
        t = coff_read_struct_type(cs->symnum, aux->x_sym.x_misc.x_lnsz.x_size,
                                  static_cast<int>(aux->x_sym.x_fcnary.x_fcn.x_endndx), objfile);
        if (c_type == T_UNION) TYPE_CODE(t) = TYPE_CODE_UNION;
      }
      return t;
    }
    case T_ENUM:
      if (cs->naux != 1) return empty_tagged_type(cs, TYPE_CODE_ENUM, objfile);
      return coff_read_enum_type(cs->symnum, aux->x_sym.x_misc.x_lnsz.x_size,
                                 static_cast<int>(aux->x_sym.x_fcnary.x_fcn.x_endndx), objfile);
    case T_UCHAR: return bt->builtin_unsigned_char;
    case T_USHORT: return bt->builtin_unsigned_short;
    case T_UINT: return bt->builtin_unsigned_int;
    case T_ULONG: return long_field ? bt->builtin_unsigned_long_long : bt->builtin_unsigned_long;
    default:
      complaint(symfile_complaints, _("Unexpected type for symbol %s"), cs->name.c_str());
      return bt->builtin_void;
  }
}

coff_aux_entry no_aux() { return coff_aux_entry{}; }

type* decode_type(coff_read_symbol* cs, unsigned int c_type, coff_aux_entry* aux, objfile* objfile) {
  if ((c_type & ~state->btmask) != 0) {
    unsigned int rest = decref(c_type);
    switch (derived_level(c_type)) {
      case DT_PTR: {
        type* target = decode_type(cs, rest, aux, objfile);
        return target != nullptr ? lookup_pointer_type(target) : nullptr;
      }
      case DT_FCN: {
        type* target = decode_type(cs, rest, aux, objfile);
        return target != nullptr ? function_type(target, objfile) : nullptr;
      }
      case DT_ARY: {
        coff_aux_entry absent = no_aux();
        coff_aux_entry* rest_aux = aux->x_sym.x_tagndx == 0 ? &absent : aux;
        uint16_t* dim = aux->x_sym.x_fcnary.x_dimen;
        int n = dim[0];
        memmove(dim, dim + 1, 3 * sizeof *dim);
        dim[3] = 0;
        type* base = decode_type(cs, rest, rest_aux, objfile);
        if (base == nullptr) return nullptr;
        return array_type(base, n, objfile);
      }
      default:
        return nullptr;  // a word whose first level is empty: no type
    }
  }

  // A reference through the tag index to a structure, union or enumeration.
  if (aux->x_sym.x_tagndx != 0) {
    bool tag_class = cs->sclass == C_STRTAG || cs->sclass == C_UNTAG || cs->sclass == C_ENTAG;
    uintptr_t index = aux->x_sym.x_tagndx;
    if (!tag_class && index < static_cast<uintptr_t>(tag_ceiling()))
      return coff_alloc_type(static_cast<int>(index), objfile);
    complaint(symfile_complaints, _("Symbol table entry for %s has bad tagndx value"), cs->name.c_str());
  }
  return decode_base_type(cs, c_type & state->btmask, aux, objfile);
}

// A function's return type: its type word without the function level.
type* decode_function_type(coff_read_symbol* cs, unsigned int c_type, coff_aux_entry* aux, objfile* objfile) {
  coff_aux_entry absent = no_aux();
  return decode_type_or_void(cs, decref(c_type), aux->x_sym.x_tagndx == 0 ? &absent : aux, objfile);
}

const char* external_name(const std::string& name, zel* file) {
  const char* p = name.c_str();
  if (p[0] != '\0' && p[0] == file->target->symbol_leading_char) p++;
  return p;
}

// Completes the target of an incomplete typedef'd pointer from a complete one.
void patch_type(type* t, type* real_type) {
  type* target = TYPE_TARGET_TYPE(t);
  type* real_target = TYPE_TARGET_TYPE(real_type);
  TYPE_LENGTH(target) = TYPE_LENGTH(real_target);
  TYPE_NFIELDS(target) = TYPE_NFIELDS(real_target);
  size_t bytes = sizeof(field) * TYPE_NFIELDS(real_target);
  TYPE_FIELDS(target) = static_cast<field*>(type_owner_zalloc(TYPE_OBJFILE(target), bytes == 0 ? 1 : bytes));
  if (bytes != 0) memcpy(TYPE_FIELDS(target), TYPE_FIELDS(real_target), bytes);
  if (TYPE_NAME(real_target) != nullptr) TYPE_NAME(target) = type_owner_strdup(TYPE_OBJFILE(target), TYPE_NAME(real_target));
}

}  // namespace

symbol* process_coff_symbol(coff_read_symbol* cs, const coff_aux_entry* aux_in, objfile* objfile) {
  coff_aux_entry aux = *aux_in;
  auto* sym = static_cast<symbol*>(obstack_alloc(&objfile->objfile_obstack, sizeof(symbol)));
  memset(sym, 0, sizeof *sym);
  objfile->stats.n_syms++;
  const char* name = external_name(cs->name, objfile->ozel);
  sym->ginfo.language = language_auto;
  symbol_set_names(&sym->ginfo, name, static_cast<int>(strlen(name)), objfile);
  sym->ginfo.value.ivalue = cs->value;
  SYMBOL_SET_DOMAIN(sym, VAR_DOMAIN);
  sym->ginfo.section = static_cast<short>(cs_to_section(cs, objfile));
  CORE_ADDR text = objfile_section_offset(objfile, SECT_OFF_TEXT(objfile));

  if (isfcn(cs->type)) {
    sym->ginfo.value.address = cs->value + text;
    sym->type = function_type(decode_function_type(cs, cs->type, &aux, objfile), objfile);
    SYMBOL_SET_CLASS(sym, LOC_BLOCK);
    if (cs->sclass == C_EXT || cs->sclass == 130 || cs->sclass == 150)
      add_symbol_to_list(sym, &global_symbols);
    else if (cs->sclass == C_STAT || cs->sclass == 131 || cs->sclass == 151)
      add_symbol_to_list(sym, &file_symbols);
    return sym;
  }

  sym->type = decode_type_or_void(cs, cs->type, &aux, objfile);
  switch (cs->sclass) {
    case C_AUTO:
      SYMBOL_SET_CLASS(sym, LOC_LOCAL);
      add_symbol_to_list(sym, &local_symbols);
      break;
    case C_EXT: case 130: case 150:
      SYMBOL_SET_CLASS(sym, LOC_STATIC);
      sym->ginfo.value.address = cs->value + text;
      add_symbol_to_list(sym, &global_symbols);
      break;
    case C_STAT: case 131: case 151:
      SYMBOL_SET_CLASS(sym, LOC_STATIC);
      sym->ginfo.value.address = cs->value + text;
      add_symbol_to_list(sym, within_function ? &local_symbols : &file_symbols);
      break;
    case C_REG:
      SYMBOL_SET_CLASS(sym, LOC_REGISTER);
      sym->ginfo.value.ivalue = dorvarch_sdb_reg_to_regnum(current_dorvarch, static_cast<int>(cs->value));
      add_symbol_to_list(sym, &local_symbols);
      break;
    case C_ARG:
      SYMBOL_SET_CLASS(sym, LOC_ARG);
      add_symbol_to_list(sym, &local_symbols);
      break;
    case C_REGPARM:
      SYMBOL_SET_CLASS(sym, LOC_REGPARM);
      sym->ginfo.value.ivalue = dorvarch_sdb_reg_to_regnum(current_dorvarch, static_cast<int>(cs->value));
      add_symbol_to_list(sym, &local_symbols);
      break;
    case C_TPDEF: {
      SYMBOL_SET_CLASS(sym, LOC_TYPEDEF);
      SYMBOL_SET_DOMAIN(sym, VAR_DOMAIN);
      type* t = sym->type;
      // Pointer and function types keep no name of their own.
      if (TYPE_NAME(t) == nullptr && TYPE_CODE(t) != TYPE_CODE_PTR && TYPE_CODE(t) != TYPE_CODE_FUNC)
        TYPE_NAME(t) = type_owner_strdup(TYPE_OBJFILE(t), sym->ginfo.name);
      // A pointer to a structure that is still empty: another file may complete it.
      if (TYPE_CODE(t) == TYPE_CODE_PTR && TYPE_LENGTH(TYPE_TARGET_TYPE(t)) == 0 &&
          TYPE_CODE(TYPE_TARGET_TYPE(t)) != TYPE_CODE_UNDEF) {
        int i = hashname(sym->ginfo.name);
        sym->ginfo.value.chain = state->opaque_type_chain[i];
        state->opaque_type_chain[i] = sym;
      }
      add_symbol_to_list(sym, &file_symbols);
      break;
    }
    case C_STRTAG: case C_UNTAG: case C_ENTAG: {
      SYMBOL_SET_CLASS(sym, LOC_TYPEDEF);
      SYMBOL_SET_DOMAIN(sym, STRUCT_DOMAIN);
      type* t = sym->type;
      const char* n = sym->ginfo.name;
      // Names some compilers invent for anonymous tags ("~0fake", ".0fake") are not kept.
      if (TYPE_TAG_NAME(t) == nullptr && n != nullptr && n[0] != '~' && n[0] != '.')
        TYPE_TAG_NAME(t) = type_owner_strdup(TYPE_OBJFILE(t), n);
      add_symbol_to_list(sym, &file_symbols);
      break;
    }
    default:
      break;
  }
  return sym;
}

void patch_opaque_types(symtab* s) {
  if (s->blockvector == nullptr) return;
  block* b = BLOCKVECTOR_BLOCK(s->blockvector, STATIC_BLOCK);
  dict_iterator iter;
  symbol* real_sym;
  ALL_DICT_SYMBOLS(b->dict, iter, real_sym) {
    if (SYMBOL_CLASS(real_sym) != LOC_TYPEDEF || SYMBOL_DOMAIN(real_sym) != VAR_DOMAIN) continue;
    type* rt = real_sym->type;
    if (rt == nullptr || TYPE_CODE(rt) != TYPE_CODE_PTR || TYPE_LENGTH(TYPE_TARGET_TYPE(rt)) == 0) continue;
    const char* name = real_sym->ginfo.name;
    int hash = hashname(name);
    // The whole chain: several files may hold a typedef of that name.
    symbol* prev = nullptr;
    for (symbol* sym = state->opaque_type_chain[hash]; sym != nullptr;) {
      auto* next = static_cast<symbol*>(sym->ginfo.value.chain);
      const char* sname = sym->ginfo.name;
      if (name[0] == sname[0] && strcmp(name + 1, sname + 1) == 0) {
        if (prev != nullptr)
          prev->ginfo.value.chain = next;
        else
          state->opaque_type_chain[hash] = next;
        patch_type(sym->type, rt);
      } else {
        prev = sym;
      }
      sym = next;
    }
  }
}

}  // namespace coffread

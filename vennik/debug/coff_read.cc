// The COFF debugging reader: storage classes tell variables, parameters, tags and typedefs
// apart; a type word holds a base type and its derivations (pointer, function, array);
// ".bf"/".ef" and ".bb"/".eb" bracket functions and blocks; struct, union and enum bodies
// are the member symbols that follow their tag.
#include "vennik/debug/coff_read.h"

#include <cstring>
#include <memory>
#include <string>

#include "vennik/common/common.h"
#include "zel/coff/coff_backend.h"
#include "zel/zel.h"

namespace {

// The storage classes come from zel/coff/coff_records.h; these two of the published set
// have other names in the PE window there.
constexpr int C_LINE = 104, C_ALIAS = 105;

// The T_ values are base types, held in the low bits of a type word; the DERIV_ values are what
// each derivation field above them can hold. A field of 0 means no derivation.
enum : unsigned { T_STRUCT = 8, T_UNION = 9, T_ENUM = 10, DERIV_PTR = 1, DERIV_FCN = 2,
                  DERIV_ARY = 3 };

constexpr int SLOTS = 16;
constexpr unsigned BASIC_TYPES = 17;  // the base-type codes 0 to 16 (long double)

// Blocks of slots by raw symbol index; indirect types hold slot addresses, so a block
// never moves once made. `blocks` indexes them for direct access.
struct slot_block {
  debug_type* slots[SLOTS];
};

// State of one pass over the symbols. `next` and `raw` must move together: a symbol with one
// auxiliary entry advances `next` by 1 and `raw` by 2. Tag and end indexes in the records count
// raw entries, so they are compared with `raw`, never with `next`. `syms` is a reference and must
// outlive the reader.
struct coff_reader {
  debug_model* m;
  const std::vector<coff_debug_symbol>& syms;
  size_t next = 0;  // the next symbol of the array
  long raw = 0;     // its index in the raw table (symbols and their auxiliary entries)
  long raw_count = 0;
  std::vector<slot_block*> blocks;
  debug_type* basic[BASIC_TYPES] = {};
};

// Index 35 falls in block 2, slot 3. Growing `blocks` moves only the pointers to the blocks, so
// slot addresses handed out earlier stay valid. A null slot means that the tag's type hasn't been
// read yet.
debug_type** coff_get_slot(coff_reader& c, long index) {
  size_t b = static_cast<size_t>(index) / SLOTS;
  if (b >= c.blocks.size()) c.blocks.resize(b + 1, nullptr);
  if (c.blocks[b] == nullptr) c.blocks[b] = c.m->arena.make<slot_block>();
  return &c.blocks[b]->slots[index % SLOTS];
}

// Declared early because the two recurse into each other: a member's type may itself be a struct
// whose body has to be read.
debug_type* parse_coff_type(coff_reader& c, long index, unsigned type, coff_aux_entry* aux,
                            bool use_aux);

// Struct and union members, up to the end index, a C_EOS, or the end of the table.
debug_type* parse_coff_struct_type(coff_reader& c, bool structp, const coff_aux_entry* aux) {
  // The raw index of the first symbol after the body. An end at or below the current position
  // gives a struct without fields.
  long end = static_cast<long>(aux->x_sym.x_fcnary.x_fcn.x_endndx);
  std::vector<debug_field*> fields;
  while (c.next < c.syms.size() && c.raw < end) {
    const coff_debug_symbol& s = c.syms[c.next];
    long index = c.raw;
    ++c.next;
    c.raw += 1 + s.syment.n_numaux;
    // A copy, because reading an array type shifts the dimensions inside the entry and the symbol
    // array is const.
    coff_aux_entry member_aux = s.aux;
    debug_saddr bitpos = 0, bitsize = 0;
    switch (s.syment.n_sclass) {
      case C_MOS: case C_MOU:
        // Member values are byte offsets and fields want bits, so 4 becomes 32. Bit-fields below
        // already hold a bit position and take their width from the auxiliary entry.
        bitpos = static_cast<debug_saddr>(8 * static_cast<debug_addr>(s.value));  // wraps
        break;
      case C_FIELD:
        bitpos = static_cast<debug_saddr>(s.value);
        bitsize = s.has_aux ? s.aux.x_sym.x_misc.x_lnsz.x_size : 0;
        break;
      // A plain break would leave only the switch. The end marker has already been stepped over,
      // so the caller resumes after the body.
      case C_EOS: goto done;
      default: break;
    }
    {
      debug_type* t = parse_coff_type(c, index, s.syment.n_type,
                                      s.has_aux ? &member_aux : nullptr, true);
      if (t == nullptr) return nullptr;
      fields.push_back(debug_make_field(c.m, s.name, t, bitpos, bitsize,
                                        DEBUG_VISIBILITY_PUBLIC));
    }
  }
done:
  // The list moves from the local vector to the model's arena, with one extra element for its end.
  auto** a = c.m->arena.array<debug_field*>(fields.size() + 1);
  for (size_t i = 0; i < fields.size(); ++i) a[i] = fields[i];
  return debug_make_struct_type(c.m, structp, aux->x_sym.x_misc.x_lnsz.x_size, a);
}

debug_type* parse_coff_enum_type(coff_reader& c, const coff_aux_entry* aux) {
  long end = static_cast<long>(aux->x_sym.x_fcnary.x_fcn.x_endndx);
  std::vector<const char*> names;
  std::vector<debug_saddr> values;
  while (c.next < c.syms.size() && c.raw < end) {
    const coff_debug_symbol& s = c.syms[c.next];
    ++c.next;
    c.raw += 1 + s.syment.n_numaux;
    if (s.syment.n_sclass == C_EOS) break;
    if (s.syment.n_sclass != C_MOE) continue;
    names.push_back(s.name);
    // Read as signed 32 bits, so a stored 0xffffffff becomes -1.
    values.push_back(static_cast<int32_t>(s.value));
  }
  auto** n = c.m->arena.array<const char*>(names.size() + 1);
  auto* v = c.m->arena.array<debug_saddr>(values.size() + 1);
  for (size_t i = 0; i < names.size(); ++i) {
    n[i] = names[i];
    v[i] = values[i];
  }
  return debug_make_enum_type(c.m, n, v);
}

debug_type* parse_coff_base_type(coff_reader& c, long index, unsigned base, coff_aux_entry* aux) {
  // Basic types are made and named once and then shared. Structs, unions and enums never enter
  // this cache, because they return early below: each tag is a type of its own.
  if (base < BASIC_TYPES && c.basic[base] != nullptr) return c.basic[base];
  debug_model* m = c.m;
  debug_type* t = nullptr;
  const char* name = nullptr;
  switch (base) {
    case 0: case 1: t = debug_make_void_type(m); name = "void"; break;
    case 2: t = debug_make_int_type(m, 1, false); name = "char"; break;
    case 3: t = debug_make_int_type(m, 2, false); name = "short"; break;
    case 4: t = debug_make_int_type(m, 4, false); name = "int"; break;
    case 5: t = debug_make_int_type(m, 4, false); name = "long"; break;
    case 6: t = debug_make_float_type(m, 4); name = "float"; break;
    case 7: t = debug_make_float_type(m, 8); name = "double"; break;
    case T_STRUCT: case T_UNION: case T_ENUM: {
      // Without an auxiliary entry there is no body to find, so the type is made without fields or
      // values.
      if (aux == nullptr) {
        t = base == T_ENUM ? debug_make_enum_type(m, nullptr, nullptr)
                           : debug_make_struct_type(m, base == T_STRUCT, 0, nullptr);
      } else {
        t = base == T_ENUM ? parse_coff_enum_type(c, aux)
                           : parse_coff_struct_type(c, base == T_STRUCT, aux);
      }
      // Filed under the symbol's own raw index, where references by tag look it up. It is set only
      // after the body is read, so a member pointing back to its own struct finds the slot empty
      // and gets an indirect type.
      if (t != nullptr) *coff_get_slot(c, index) = t;
      return t;
    }
    case 11: t = debug_make_void_type(m); break;
    case 12: t = debug_make_int_type(m, 1, true); name = "unsigned char"; break;
    case 13: t = debug_make_int_type(m, 2, true); name = "unsigned short"; break;
    case 14: t = debug_make_int_type(m, 4, true); name = "unsigned int"; break;
    case 15: t = debug_make_int_type(m, 4, true); name = "unsigned long"; break;
    case 16: t = debug_make_float_type(m, 12); name = "long double"; break;
    // An unknown code becomes an unnamed void and is not cached.
    default: return debug_make_void_type(m);
  }
  if (name != nullptr) t = debug_name_type(m, name, t);
  c.basic[base] = t;
  return t;
}

// Unwraps the outermost derivation, parses what remains and wraps the result, so the recursion
// ends at the base type. A null from any level is passed up as failure. `use_aux` says whether the
// auxiliary entry may describe a struct or enum body; its tag index is followed either way.
debug_type* parse_coff_type(coff_reader& c, long index, unsigned type, coff_aux_entry* aux,
                            bool use_aux) {
  if ((type & ~N_BTMASK) != 0) {
    unsigned deriv = (type >> N_BTSHFT) & (N_TMASK >> N_BTSHFT);
    // Drops the lowest derivation field and keeps the base type. In the usual COFF layout (four
    // base bits, two per derivation) 0x64 has derivation 2, a function, and leaves 0x14, a pointer
    // to int: a function returning int*.
    unsigned rest = ((type >> N_TSHIFT) & ~N_BTMASK) | (type & N_BTMASK);
    switch (deriv) {
      case DERIV_PTR: {
        debug_type* t = parse_coff_type(c, index, rest, aux, use_aux);
        return t ? debug_make_pointer_type(c.m, t) : nullptr;
      }
      case DERIV_FCN: {
        // The type word says nothing about parameters, so none are given here; they arrive later
        // as symbols of their own.
        debug_type* t = parse_coff_type(c, index, rest, aux, use_aux);
        return t ? debug_make_function_type(c.m, t, nullptr, false) : nullptr;
      }
      case DERIV_ARY: {
        unsigned dim = 0;
        if (aux != nullptr) {
          // Each array level takes the first dimension and shifts the rest down for the next. For
          // int a[3][5], {3, 5, 0, 0} gives 3 and leaves {5, 0, 0, 0} for the element type. This
          // changes the caller's entry, which is why callers pass a copy.
          uint16_t* d = aux->x_sym.x_fcnary.x_dimen;
          dim = d[0];
          memmove(d, d + 1, 3 * sizeof *d);
          d[3] = 0;
        }
        // The entry holds dimensions here, so a struct element must not read it as its body.
        debug_type* element = parse_coff_type(c, index, rest, aux, false);
        if (element == nullptr) return nullptr;
        debug_type* index_type = parse_coff_base_type(c, index, 4, nullptr);
        // Bounds are inclusive: 3 elements run from 0 to 2.
        return debug_make_array_type(c.m, element, index_type, 0,
                                     static_cast<debug_saddr>(dim) - 1, false);
      }
      // Reached when a derivation field is 0 although higher bits are still set.
      default:
        warn_message("parse_coff_type: Bad type code 0x%x", type);
        return nullptr;
    }
  }
  // A tag index outside the table (only a damaged file has one) is not followed.
  long tag = aux != nullptr ? static_cast<long>(aux->x_sym.x_tagndx) : 0;
  if (tag > 0 && tag < c.raw_count) {
    debug_type** slot = coff_get_slot(c, tag);
    // A tag not read yet gets an indirect type that holds the slot's address and can be resolved
    // once the slot is filled. This is how forward and self references work.
    return *slot != nullptr ? *slot : debug_make_indirect_type(c.m, slot, nullptr);
  }
  return parse_coff_base_type(c, index, type & N_BTMASK, use_aux ? aux : nullptr);
}

// Records one symbol whose type is already parsed; the storage class chooses the kind. Classes not
// listed are accepted without recording anything, and false means that the model refused the
// record.
bool parse_coff_symbol(coff_reader& c, const coff_debug_symbol& s, long index, debug_type* type,
                       bool within_function) {
  switch (s.syment.n_sclass) {
    case C_AUTO: return debug_record_variable(c.m, s.name, type, DEBUG_LOCAL, s.value);
    case C_EXT: case C_WEAKEXT:
      return debug_record_variable(c.m, s.name, type, DEBUG_GLOBAL, s.value);
    case C_STAT:
      // The same class covers statics at file level and inside a function; only the position
      // between .bf and .ef tells them apart.
      return debug_record_variable(c.m, s.name, type,
                                   within_function ? DEBUG_LOCAL_STATIC : DEBUG_STATIC, s.value);
    case C_REG: return debug_record_variable(c.m, s.name, type, DEBUG_REGISTER, s.value);
    case C_ARG: return debug_record_parameter(c.m, s.name, type, DEBUG_PARM_STACK, s.value);
    case C_REGPARM: return debug_record_parameter(c.m, s.name, type, DEBUG_PARM_REG, s.value);
    case C_TPDEF: return debug_name_type(c.m, s.name, type) != nullptr;
    case C_STRTAG: case C_UNTAG: case C_ENTAG: {
      // Replaces the nameless type that the base-type parser put in this slot, so later references
      // by tag get the named one.
      debug_type* tagged = debug_tag_type(c.m, s.name, type);
      if (tagged == nullptr) return false;
      *coff_get_slot(c, index) = tagged;
      return true;
    }
    default: return true;
  }
}

// A function symbol comes before its .bf, and recording needs both, so its details wait here. The
// other members hold values only while `known` is true, and a second function symbol before any
// .bf replaces the first.
struct pending_function {
  bool known = false;
  const char* name;
  int sclass;
  unsigned type;
  debug_addr end;
  const zel_line_entry* lines;
};

}  // namespace

// Walks the symbols once, in table order, and feeds the model. Parsing a tag also consumes the
// member symbols after it, so the loop resumes behind the body. The first failure ends the walk
// with false, and what was recorded up to then stays in the model.
bool read_coff_debug_records(debug_model* m, const std::vector<coff_debug_symbol>& syms) {
  coff_reader c{m, syms};
  // The total is needed before parsing starts, since tag indexes are checked against it.
  for (const coff_debug_symbol& s : syms) c.raw_count += 1 + s.syment.n_numaux;
  long next_file = -1;
  pending_function fn;
  bool within_function = false;
  debug_addr fn_end = 0;
  while (c.next < syms.size()) {
    const coff_debug_symbol& s = syms[c.next];
    long index = c.raw;
    ++c.next;
    c.raw += 1 + s.syment.n_numaux;
    coff_aux_entry aux = s.aux;
    coff_aux_entry* paux = s.has_aux ? &aux : nullptr;
    int sclass = s.syment.n_sclass;
    // A file symbol's value is the raw index of the next file symbol. If something else stands
    // there, the files have ended and the remaining symbols are globals. The initial -1 matches no
    // index.
    if (index == next_file && sclass != C_FILE && !debug_set_filename(m, "*globals*"))
      return false;
    switch (sclass) {
      case C_EFCN: case C_EXTDEF: case C_ULABEL: case C_USTATIC: case C_LINE: case C_ALIAS:
      case C_HIDDEN:
        break;
      case C_FILE:
        next_file = static_cast<long>(s.syment.n_value);
        if (!debug_set_filename(m, s.name)) return false;
        break;
      case C_STAT: case C_EXT: case C_WEAKEXT: {
        // Statics without a type, such as section symbols, describe no variable.
        if (sclass == C_STAT && s.syment.n_type == 0) break;
        if (coff_isfcn(s.syment.n_type)) {
          // Nothing is recorded yet. The end address is the start plus the size from the auxiliary
          // entry, or the start itself without one.
          fn = {true, s.name, sclass, s.syment.n_type,
                s.value + (paux ? paux->x_sym.x_misc.x_fsize : 0), s.lines};
          break;
        }
        debug_type* t = parse_coff_type(c, index, s.syment.n_type, paux, true);
        if (t == nullptr || !parse_coff_symbol(c, s, index, t, within_function)) return false;
        break;
      }
      case C_FCN:
        if (strcmp(s.name, ".bf") == 0) {
          if (!fn.known) {
            warn_message("%ld: .bf without preceding function", index);
            return false;
          }
          // Removes the function derivation to leave the return type: 0x24, function returning
          // int, becomes 4.
          unsigned rtype = ((fn.type >> N_TSHIFT) & ~N_BTMASK) | (fn.type & N_BTMASK);
          debug_type* ret = parse_coff_type(c, index, rtype, paux, false);
          if (ret == nullptr ||
              !debug_record_function(m, fn.name, ret, fn.sclass == C_EXT || fn.sclass == C_WEAKEXT,
                                     s.value))
            return false;
          unsigned base = paux && paux->x_sym.x_misc.x_lnsz.x_lnno > 0
                              ? paux->x_sym.x_misc.x_lnsz.x_lnno - 1 : 0;
          if (fn.lines != nullptr) {
            // The first entry stands for the function itself, so the walk starts at the second; a
            // line number of 0 ends the list.
            for (const zel_line_entry* l = fn.lines + 1; l->line_number != 0; ++l)
              if (!debug_record_line(m, l->line_number + base, l->u.offset + s.section_vma))
                return false;
          }
          fn_end = fn.end;
          // Cleared so that a further .bf without its own function symbol is reported and not
          // matched to this one.
          fn.known = false;
          within_function = true;
        } else if (strcmp(s.name, ".ef") == 0) {
          if (!within_function) {
            warn_message("%ld: unexpected .ef\n", index);
            return false;
          }
          // The later of the two known ends is used: the value of .ef or the end computed from the
          // function's size.
          if (!debug_end_function(m, s.value > fn_end ? s.value : fn_end)) return false;
          fn_end = 0;
          within_function = false;
        }
        break;
      case C_BLOCK:
        if (strcmp(s.name, ".bb") == 0) {
          if (!debug_start_block(m, s.value)) return false;
        } else if (strcmp(s.name, ".eb") == 0) {
          if (!debug_end_block(m, s.value)) return false;
        }
        break;
      default: {
        // Tags, typedefs, locals and parameters come here. `index` was taken before parsing
        // because c.raw may move past a whole body.
        debug_type* t = parse_coff_type(c, index, s.syment.n_type, paux, true);
        if (t == nullptr || !parse_coff_symbol(c, s, index, t, within_function)) return false;
        break;
      }
    }
  }
  return true;
}

// Stops at the first sign of debugging: a non-zero base type or a class that only debugging uses.
// A function symbol of type 0x20 has base type 0, so with an external class it doesn't count.
bool coff_symbols_hold_debugging(zel* file, zel_symbol** syms, long symcount) {
  for (long i = 0; i < symcount; ++i) {
    coff_symbol_entry syment;
    // A symbol that cannot be decoded is the reader's to report.
    if (!zel_coff_get_syment(file, syms[i], &syment) || (syment.n_type & N_BTMASK) != 0)
      return true;
    switch (syment.n_sclass) {
      case C_AUTO: case C_REG: case C_MOS: case C_ARG: case C_STRTAG: case C_MOU: case C_UNTAG:
      case C_TPDEF: case C_ENTAG: case C_MOE: case C_REGPARM: case C_FIELD: case C_BLOCK:
      case C_FCN: case C_EOS:
        return true;
      default:
        break;
    }
  }
  return false;
}

// Decodes all symbols first and parses them afterwards, because parsing looks ahead into struct
// bodies. Raw indexes are found by adding up the entries, so `syms` must hold the whole table in
// its original order.
bool read_coff_debug_symbols(zel* file, zel_symbol** syms, long symcount, debug_model* m) {
  std::vector<coff_debug_symbol> records;
  records.reserve(symcount);
  for (long i = 0; i < symcount; ++i) {
    coff_debug_symbol r;
    zel_symbol* sym = syms[i];
    if (!zel_coff_get_syment(file, sym, &r.syment)) {
      warn_message("zel_coff_get_syment failed: %s", zel_errmsg(zel_get_error()));
      return false;
    }
    if (r.syment.n_numaux > 0) {
      // Only the first auxiliary entry is fetched, but n_numaux still counts them all, which keeps
      // the raw indexes right.
      if (!zel_coff_get_auxent(file, sym, 0, &r.aux)) {
        warn_message("zel_coff_get_auxent failed: %s", zel_errmsg(zel_get_error()));
        return false;
      }
      r.has_aux = true;
    }
    // A missing name becomes an empty string, so the strcmp calls in the parser never get a null.
    r.name = sym->name ? sym->name : "";
    r.section_vma = sym->section ? sym->section->vma : 0;
    r.value = zel_asymbol_value(sym);
    r.lines = zel_get_lineno(file, sym);
    records.push_back(r);
  }
  return read_coff_debug_records(m, records);
}

// ECOFF type decoding: the permanent basic types, the chains of auxiliary entries that
// describe a type (a TIR with its qualifiers, bit widths, relative indexes and array
// bounds), and the cross references to the symbols that define structures, unions,
// enumerations and typedefs, remembered per file so that each defining symbol has one
// type. Cross references can form cycles in corrupt data, so the decoding stops at a
// fixed depth.
#include <cstdlib>
#include <cstring>

#include "dorv/ecoff/mdebug_internal.h"
#include "dorv/stabs/stabsread.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/symtab/complaints.h"
#include "dorv/types/dorvtypes.h"

// Turns auxiliary entries into type objects. parse_type reads a TIR, takes a basic type from
// map_bt or asks cross_ref for the type of the defining symbol, then wraps the result with
// upgrade_type, one qualifier at a time. These three call one another: an array's index type and a
// typedef's target are parsed the same way, and xref_depth counts the nesting. cross_ref looks in
// the pending list before it makes a type and adds what it makes, so later references share it.
// _initialize_mdebugread has to run first, because the basic types below are null until then.
type* mdebug_type_void;
type* mdebug_type_char;
type* mdebug_type_unsigned_char;
type* mdebug_type_short;
type* mdebug_type_unsigned_short;
type* mdebug_type_int_32;
type* mdebug_type_unsigned_int_32;
type* mdebug_type_int_64;
type* mdebug_type_unsigned_int_64;
type* mdebug_type_long_32;
type* mdebug_type_unsigned_long_32;
type* mdebug_type_long_64;
type* mdebug_type_unsigned_long_64;
type* mdebug_type_long_long_64;
type* mdebug_type_unsigned_long_long_64;
type* mdebug_type_adr_32;
type* mdebug_type_adr_64;
type* mdebug_type_float;
type* mdebug_type_double;
type* mdebug_type_complex;
type* mdebug_type_double_complex;
type* mdebug_type_string;
type* mdebug_type_fixed_dec;
type* mdebug_type_float_dec;

namespace {

// The basic type of each bt, or null where a type is made from the cross reference.
type** const map_bt[37] = {
    &mdebug_type_void, &mdebug_type_adr_32, &mdebug_type_char, &mdebug_type_unsigned_char, &mdebug_type_short,
    &mdebug_type_unsigned_short, &mdebug_type_int_32, &mdebug_type_unsigned_int_32, &mdebug_type_long_32,
    &mdebug_type_unsigned_long_32, &mdebug_type_float, &mdebug_type_double, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, &mdebug_type_complex, &mdebug_type_double_complex, nullptr, &mdebug_type_fixed_dec,
    &mdebug_type_float_dec, &mdebug_type_string, nullptr, nullptr, &mdebug_type_void, nullptr, nullptr, nullptr,
    &mdebug_type_long_64, &mdebug_type_unsigned_long_64, &mdebug_type_long_long_64,
    &mdebug_type_unsigned_long_long_64, &mdebug_type_adr_64, &mdebug_type_int_64, &mdebug_type_unsigned_int_64,
};

// Nesting of parse_type and cross_ref through relative indexes and forward typedefs.
constexpr int max_xref_depth = 64;
// Number of depth_guard objects alive now, shared by parse_type and cross_ref, so a loop that
// alternates between the two is counted as well.
int xref_depth;
// Counts one level for as long as it lives. The constructor increments even when the limit is
// passed and the destructor undoes it on each return path, so the count stays balanced. The 64th
// nested guard has ok true, the 65th has it false.
struct depth_guard {
  bool ok;
  depth_guard() : ok(++xref_depth <= max_xref_depth) {}
  ~depth_guard() { --xref_depth; }
};

// Names handed out by cross_ref are not owned by the type, so parse_type stores copies made here.
// With a current objfile the copy lives on its obstack and goes away with it; without one it is a
// separate heap string.
const char* objfile_copy(const char* s) {
  objfile* o = current_objfile;
  return o != nullptr ? obsavestring(s, static_cast<int>(strlen(s)), &o->objfile_obstack) : xstrdup(s);
}

// Takes memory from where the type itself belongs, going by the type's own objfile rather than
// current_objfile, so the two have the same lifetime. The block is cleared, so members the caller
// does not set are zero.
void* type_alloc(type* t, size_t size) {
  void* p = TYPE_OBJFILE(t) != nullptr ? obstack_alloc(&TYPE_OBJFILE(t)->objfile_obstack, size) : xmalloc(size);
  memset(p, 0, size);
  return p;
}

// Reads one entry as a signed word. The sign matters: 0xffffffff comes back as -1, which the
// callers compare against to recognise a reference to no file. The word starts at 0, the result
// when the read stores nothing.
int32_t word_at(long ax, int bigend) {
  uint32_t w = 0;
  mdebug_aux_word(ax, bigend != 0, &w);
  return static_cast<int32_t>(w);
}

// The file index of a relative index at ax (with the escape word) and the entries used.
int rndx_file(long ax, int bigend, const RNDXR& rn, long* rf) {
  // The rfd member holds an escape mark instead of an index, so the index is in the word that
  // follows. Returning 2 lets the caller step over both entries; forgetting the second would shift
  // every later read of the chain.
  if (rn.rfd == ST_RFDESCAPE) {
    *rf = word_at(ax + 1, bigend);
    return 2;
  }
  *rf = rn.rfd;
  return 1;
}

// The type codes that carry a tag name; parse_type checks this before it writes one.
bool is_aggregate(type* t) {
  int c = TYPE_CODE(t);
  return c == TYPE_CODE_STRUCT || c == TYPE_CODE_UNION || c == TYPE_CODE_ENUM;
}

}  // namespace

void _initialize_mdebugread() {
  // Sizes from the start-up architecture: int and float 32 bits, double 64.
  struct basic {
    // The global that receives the new type.
    type** var;
    enum type_code code;
    int length;
    bool is_unsigned;
    const char* name;
    // The global holding the type pointed to, or the type of a complex number's parts; null where
    // there is none.
    type** target;
  };
  // Order matters: a row with a target must come after the row that creates it, since the loop
  // reads the target variable at once. Void precedes the adr types, float precedes complex and
  // double precedes double complex. Complex lengths are two parts, so 2 * 4 = 8 and 2 * 8 = 16.
  static const basic table[] = {
      {&mdebug_type_void, TYPE_CODE_VOID, 1, false, "void", nullptr},
      {&mdebug_type_char, TYPE_CODE_INT, 1, false, "char", nullptr},
      {&mdebug_type_unsigned_char, TYPE_CODE_INT, 1, true, "unsigned char", nullptr},
      {&mdebug_type_short, TYPE_CODE_INT, 2, false, "short", nullptr},
      {&mdebug_type_unsigned_short, TYPE_CODE_INT, 2, true, "unsigned short", nullptr},
      {&mdebug_type_int_32, TYPE_CODE_INT, 4, false, "int", nullptr},
      {&mdebug_type_unsigned_int_32, TYPE_CODE_INT, 4, true, "unsigned int", nullptr},
      {&mdebug_type_int_64, TYPE_CODE_INT, 8, false, "int", nullptr},
      {&mdebug_type_unsigned_int_64, TYPE_CODE_INT, 8, true, "unsigned int", nullptr},
      {&mdebug_type_long_32, TYPE_CODE_INT, 4, false, "long", nullptr},
      {&mdebug_type_unsigned_long_32, TYPE_CODE_INT, 4, true, "unsigned long", nullptr},
      {&mdebug_type_long_64, TYPE_CODE_INT, 8, false, "long", nullptr},
      {&mdebug_type_unsigned_long_64, TYPE_CODE_INT, 8, true, "unsigned long", nullptr},
      {&mdebug_type_long_long_64, TYPE_CODE_INT, 8, false, "long long", nullptr},
      {&mdebug_type_unsigned_long_long_64, TYPE_CODE_INT, 8, true, "unsigned long long", nullptr},
      {&mdebug_type_adr_32, TYPE_CODE_PTR, 4, true, "adr_32", &mdebug_type_void},
      {&mdebug_type_adr_64, TYPE_CODE_PTR, 8, true, "adr_64", &mdebug_type_void},
      {&mdebug_type_float, TYPE_CODE_FLT, 4, false, "float", nullptr},
      {&mdebug_type_double, TYPE_CODE_FLT, 8, false, "double", nullptr},
      {&mdebug_type_complex, TYPE_CODE_COMPLEX, 8, false, "complex", &mdebug_type_float},
      {&mdebug_type_double_complex, TYPE_CODE_COMPLEX, 16, false, "double complex", &mdebug_type_double},
      {&mdebug_type_string, TYPE_CODE_STRING, 1, false, "string", nullptr},
      {&mdebug_type_fixed_dec, TYPE_CODE_INT, 4, false, "fixed decimal", nullptr},
      {&mdebug_type_float_dec, TYPE_CODE_ERROR, 8, false, "floating decimal", nullptr},
  };
  // The types are made with no objfile, so they belong to none and can be shared by the types of
  // any symbol file.
  for (const basic& b : table) {
    *b.var = init_type(b.code, b.length, b.is_unsigned ? TYPE_FLAG_UNSIGNED : 0, b.name, nullptr);
    if (b.target != nullptr) TYPE_TARGET_TYPE(*b.var) = *b.target;
  }
}

// Makes an empty type owned by the current objfile. The name pointer is stored without a copy, so
// the string must live as long as the type. The C++ part points at one shared default record,
// which must be replaced, not written through, when a type needs its own.
type* new_type(const char* name) {
  type* t = alloc_type(current_objfile);
  TYPE_NAME(t) = const_cast<char*>(name);
  TYPE_CPLUS_SPECIFIC(t) = const_cast<cplus_struct_type*>(&cplus_struct_default);
  return t;
}

// Finds the type already made for a defining symbol. The key is the address of the symbol record,
// not its name or number, so callers must pass the same record pointer that was given to
// add_pending. An unknown file or a list not yet set up gives null, the same as not found.
pending_type* is_pending_symbol(const FDR* fh, const void* sh) {
  int f = mdebug_fdr_index(fh);
  if (f < 0 || mdebug_state.pending_list == nullptr) return nullptr;
  for (pending_type* p = mdebug_state.pending_list[f]; p != nullptr; p = p->next)
    if (p->symbol_record == sh) return p;
  return nullptr;
}

// Remembers the type of a defining symbol. The first entry for a record wins and a second call for
// it changes nothing, so types already handed out stay the current ones. Nodes come from the
// objfile's obstack and are not freed singly, so current_objfile must be set when a node is added.
void add_pending(const FDR* fh, const void* sh, type* t) {
  int f = mdebug_fdr_index(fh);
  if (f < 0 || mdebug_state.pending_list == nullptr || is_pending_symbol(fh, sh) != nullptr) return;
  auto* p = static_cast<pending_type*>(obstack_alloc(&current_objfile->objfile_obstack, sizeof(pending_type)));
  p->symbol_record = sh;
  p->type = t;
  p->next = mdebug_state.pending_list[f];
  mdebug_state.pending_list[f] = p;
}

// Tells whether a symbol refers to a structure, union or enumeration whose definition is in no
// known file. The TIR is at ax, the relative index at ax + 1 and, when that holds the escape, the
// file word at ax + 2, where -1 means no file.
bool has_opaque_xref(const FDR* fh, const SYMR* sh) {
  if (sh->index == indexNil) return false;
  long ax = mdebug_aux_index(fh, sh->index);
  TIR tir;
  if (!mdebug_aux_tir(ax, fh->fBigendian, &tir)) return false;
  if (tir.bt != btStruct && tir.bt != btUnion && tir.bt != btEnum) return false;
  RNDXR rn;
  if (!mdebug_aux_rndx(ax + 1, fh->fBigendian, &rn)) return false;
  return rn.rfd == ST_RFDESCAPE && word_at(ax + 2, fh->fBigendian) == -1;
}

// Applies one qualifier to *tpp and returns how many entries after ax it used, which the caller
// must add to ax before the next qualifier. Only an array uses entries; the other kinds return 0.
int upgrade_type(int fd, type** tpp, int tq, long ax, int bigend, const char* sym_name) {
  switch (tq) {
    case tqPtr: *tpp = lookup_pointer_type(*tpp); return 0;
    case tqProc: *tpp = lookup_function_type(*tpp); return 0;
    case tqArray: {
      RNDXR rn{};
      mdebug_aux_rndx(ax, bigend, &rn);
      long rf;
      // Becomes 1 when an escape word is present and 0 otherwise, and shifts the positions of the
      // bounds below.
      int off = rndx_file(ax, bigend, rn, &rf) - 1;
      type* indx = mdebug_type_int_32;
      int id = get_rfd(fd, rf);
      if (id < 0) {
        bad_rfd_entry_complaint(sym_name, fd, rn.index);
      } else {
        const FDR* fh = mdebug_fdr(id);
        indx = parse_type(id, fh->iauxBase, rn.index, nullptr, bigend, sym_name);
      }
      // parse_type answers int for entries it cannot decode, so this catches index types that
      // decode well but are not plain integers, such as an enumeration; the bounds are kept and
      // the index is taken as int.
      if (TYPE_CODE(indx) != TYPE_CODE_INT) {
        complaint(symfile_complaints, _("illegal array index type for %s, assuming int"), sym_name);
        indx = mdebug_type_int_32;
      }
      // Without an escape the bounds are at ax + 1 and ax + 2 and the array uses 4 entries; with
      // one they are at ax + 2 and ax + 3 and it uses 5. The last entry is stepped over without
      // being read.
      int lower = word_at(ax + 1 + off, bigend);
      int upper = word_at(ax + 2 + off, bigend);
      type* range = create_range_type(nullptr, indx, lower, upper);
      type* t = create_array_type(nullptr, *tpp, range);
      // An element made from a forward reference has length 0 until its definition is read, so the
      // array length worked out now is provisional; the flag marks it as such.
      if (TYPE_LENGTH(*tpp) == 0) TYPE_FLAGS(t) |= TYPE_FLAG_TARGET_STUB;
      *tpp = t;
      return 4 + off;
    }
    // Const and volatile leave no trace in the type: the unqualified type goes on to the next
    // qualifier.
    case tqVol:
    case tqConst: return 0;
    default: complaint(symfile_complaints, _("unknown type qualifier 0x%x"), tq); return 0;
  }
}

// Finds the type of the symbol that the relative index at ax names, and returns the number of
// entries that index takes, 1 or 2. The count is right on failure too, so the caller can go on
// along its chain. A null *tpp means no type was found and the caller must choose a substitute.
// *pname is set on each path and may point into the string table, so it has to be copied to be
// kept.
int cross_ref(int fd, long ax, type** tpp, int type_code, const char** pname, int bigend, const char* sym_name) {
  *tpp = nullptr;
  RNDXR rn{};
  mdebug_aux_rndx(ax, bigend, &rn);
  long rf;
  const int result = rndx_file(ax, bigend, rn, &rf);
  depth_guard depth;
  if (!depth.ok) {
    *pname = "<illegal>";
    bad_rfd_entry_complaint(sym_name, fd, rn.index);
    return result;
  }
  // The definition is in no known file. A stub with the expected code stands for it, and is not
  // put on the pending list because there is no symbol record to use as its key.
  if (rf == -1) {
    *pname = "<undefined>";
    *tpp = init_type(static_cast<enum type_code>(type_code), 0, TYPE_FLAG_STUB, nullptr, current_objfile);
    return result;
  }
  if (rn.rfd == ST_RFDESCAPE && rn.index == 0) {
    *pname = "<undefined>";
    return result;
  }
  int xref_fd = get_rfd(fd, rf);
  const FDR* fh = mdebug_fdr(xref_fd);
  SYMR sh;
  const void* esh = nullptr;
  // The file must exist and the index must name one of its symbols. esh receives the address of
  // the symbol's record, the key for the pending list.
  if (fh == nullptr || !mdebug_local_symbol(fh, rn.index, &sh, &esh)) {
    *pname = "<illegal>";
    bad_rfd_entry_complaint(sym_name, fh != nullptr ? xref_fd : static_cast<int>(rf), rn.index);
    return result;
  }
  // Symbols that can define a type. A block with a common storage class is let through by the next
  // test as well.
  bool info_kind = sh.sc == scInfo && (sh.st == stBlock || sh.st == stTypedef || sh.st == stIndirect ||
                                       sh.st == stStruct || sh.st == stUnion || sh.st == stEnum);
  if (!info_kind && !(sh.st == stBlock && sc_is_common(sh.sc))) {
    *pname = "<illegal>";
    bad_rfd_entry_complaint(sym_name, xref_fd, rn.index);
    return result;
  }
  *pname = mdebug_local_string(fh, sh.iss);
  // Looked up before anything is made, so references to one symbol share one type. A symbol is
  // added only after its type is complete, so a typedef that leads back to itself while being
  // parsed is not found here; the depth limit ends that loop.
  if (pending_type* pend = is_pending_symbol(fh, esh)) {
    *tpp = pend->type;
    return result;
  }
  // An empty type of length 0 with the code the reference asked for, standing for a definition
  // whose contents are not read here.
  auto fresh = [&] { return init_type(static_cast<enum type_code>(type_code), 0, 0, nullptr, current_objfile); };
  // A typedef without a name, or an indirect symbol, defines nothing itself: its own auxiliary
  // entry says where to look next.
  if ((sh.st == stTypedef && sh.iss == 0) || sh.st == stIndirect) {
    TIR tir{};
    long tax = mdebug_aux_index(fh, sh.index);
    if (!mdebug_aux_tir(tax, bigend, &tir)) {
      index_complaint(sym_name);
      *tpp = fresh();
      return result;
    }
    if (tir.tq0 != tqNil) complaint(symfile_complaints, _("illegal tq0 in forward typedef for %s"), sym_name);
    switch (tir.bt) {
      case btVoid:
        *tpp = fresh();
        *pname = "<undefined>";
        return result;
      case btStruct:
      case btUnion:
      // Follow the forward reference in its own file, starting at the relative index after the
      // TIR. The inner call enters the type under the symbol it ends at. Its return value is
      // dropped because it counts entries at tax, while this caller needs those at ax.
      case btEnum: cross_ref(xref_fd, tax + 1, tpp, type_code, pname, fh->fBigendian, sym_name); return result;
      case btTypedef: *tpp = parse_type(xref_fd, fh->iauxBase, sh.index, nullptr, fh->fBigendian, *pname); break;
      default:
        complaint(symfile_complaints, _("illegal bt %d in forward typedef for %s"), static_cast<int>(tir.bt), sym_name);
        *tpp = fresh();
        return result;
    }
  } else if (sh.st == stTypedef) {
    *tpp = parse_type(xref_fd, fh->iauxBase, sh.index, nullptr, fh->fBigendian, *pname);
  } else {
    *tpp = fresh();
  }
  // Reached by a named typedef, a forward typedef to another typedef and a plain definition; the
  // paths that returned earlier add nothing for this symbol.
  add_pending(fh, esh, *tpp);
  return result;
}

// Decodes the chain that starts at aux_base + aux_index and returns its type, never null: what
// cannot be decoded becomes int, after a complaint. A bit width goes to *bs; pass null when the
// caller has no use for one.
type* parse_type(int fd, long aux_base, unsigned aux_index, int* bs, int bigend, const char* sym_name) {
  if (aux_index == indexNil) return mdebug_type_int_32;
  const FDR* fh = mdebug_fdr(fd);
  depth_guard depth;
  TIR t;
  long ax = -1;
  // The checks run in this order because each later one needs the earlier: the file gives the
  // bound for the index, and the sum must not overflow before it is used to read. With base 100
  // and index 3 the TIR is read at 103.
  if (fh == nullptr || aux_index >= static_cast<unsigned long>(fh->caux) ||
      __builtin_add_overflow(aux_base, static_cast<long>(aux_index), &ax) || !depth.ok ||
      !mdebug_aux_tir(ax, bigend, &t)) {
    index_complaint(sym_name);
    return mdebug_type_int_32;
  }
  // Must come before the table lookup: the table has 37 slots, so 36 is the last bt it can be
  // indexed with.
  if (t.bt >= sizeof map_bt / sizeof map_bt[0]) {
    basic_type_complaint(t.bt, sym_name);
    return mdebug_type_int_32;
  }
  // The table holds addresses of the globals, not their values, so it can be constant while the
  // types are created at start-up.
  type* tp = map_bt[t.bt] != nullptr ? *map_bt[t.bt] : nullptr;
  int type_code = TYPE_CODE_UNDEF;
  if (tp == nullptr) {
    switch (t.bt) {
      case btStruct: type_code = TYPE_CODE_STRUCT; break;
      case btUnion: type_code = TYPE_CODE_UNION; break;
      case btEnum: type_code = TYPE_CODE_ENUM; break;
      case btRange: type_code = TYPE_CODE_RANGE; break;
      case btSet: type_code = TYPE_CODE_SET; break;
      // The real code is not known until the reference is followed, so this only fills the place.
      case btIndirect:
      case btTypedef: type_code = TYPE_CODE_ERROR; break;
      default: basic_type_complaint(t.bt, sym_name); return mdebug_type_int_32;
    }
  }
  ax++;

  // The width word sits between the TIR and any cross reference, so it is consumed even when
  // nobody wants it. Without bs, a short or unsigned short of width 8 becomes the matching char
  // type; an enumeration keeps its type without a complaint.
  if (t.fBitfield) {
    int width = word_at(ax++, bigend);
    if (bs != nullptr) {
      *bs = width;
    } else if (t.bt == btShort && width == 8) {
      tp = mdebug_type_char;
    } else if (t.bt == btUShort && width == 8) {
      tp = mdebug_type_unsigned_char;
    } else if (t.bt != btEnum) {
      complaint(symfile_complaints, _("can't handle TIR fBitfield for %s"), sym_name);
    }
  }

  // Here the relative index names another auxiliary entry, not a symbol, so the chain is parsed
  // directly without cross_ref, with the byte order of the file it is in.
  if (t.bt == btIndirect) {
    RNDXR rn{};
    mdebug_aux_rndx(ax, bigend, &rn);
    long rf;
    ax += rndx_file(ax, bigend, rn, &rf);
    if (rf == -1) {
      complaint(symfile_complaints, _("unable to cross ref btIndirect for %s"), sym_name);
      tp = mdebug_type_int_32;
    } else {
      int xref_fd = get_rfd(fd, rf);
      const FDR* xh = mdebug_fdr(xref_fd);
      if (xh == nullptr) {
        bad_rfd_entry_complaint(sym_name, fd, rn.index);
        tp = mdebug_type_int_32;
      } else {
        tp = parse_type(xref_fd, xh->iauxBase, rn.index, nullptr, xh->fBigendian, sym_name);
      }
    }
  }

  if (t.bt == btStruct || t.bt == btUnion || t.bt == btEnum || t.bt == btSet) {
    const char* name = "";
    ax += cross_ref(fd, ax, &tp, type_code, &name, bigend, sym_name);
    if (tp == nullptr) tp = init_type(static_cast<enum type_code>(type_code), 0, 0, nullptr, current_objfile);
    // A forward typedef may have put pointers or arrays around the aggregate, and the tag belongs
    // to the innermost type. The step limit ends the walk if the targets form a ring.
    type* target = tp;
    for (int n = 0; n < max_xref_depth && (TYPE_CODE(target) == TYPE_CODE_PTR || TYPE_CODE(target) == TYPE_CODE_ARRAY) &&
                    TYPE_TARGET_TYPE(target) != nullptr;
         n++)
      target = TYPE_TARGET_TYPE(target);
    if (!is_aggregate(target)) {
      unexpected_type_code_complaint(sym_name);
    } else {
      // Mixing an enumeration with a structure or union brings a complaint, while structure
      // against union is corrected silently. The type is shared, so the new code is seen through
      // every reference to it.
      if ((TYPE_CODE(target) == TYPE_CODE_ENUM) != (type_code == TYPE_CODE_ENUM)) bad_tag_guess_complaint(sym_name);
      if (TYPE_CODE(target) != type_code) TYPE_CODE(target) = type_code;
      // An empty name or one that begins with a dot counts as no tag. Otherwise the comparison
      // avoids a fresh copy of the same name for each reference.
      if (name[0] == '\0' || name[0] == '.')
        TYPE_TAG_NAME(target) = nullptr;
      else if (TYPE_TAG_NAME(target) == nullptr || strcmp(TYPE_TAG_NAME(target), name) != 0)
        TYPE_TAG_NAME(target) = const_cast<char*>(objfile_copy(name));
    }
  }

  if (t.bt == btRange) {
    const char* name = "";
    ax += cross_ref(fd, ax, &tp, type_code, &name, bigend, sym_name);
    if (tp == nullptr) tp = init_type(TYPE_CODE_RANGE, 0, 0, nullptr, current_objfile);
    if (TYPE_CODE(tp) != TYPE_CODE_RANGE)
      unexpected_type_code_complaint(sym_name);
    else if (TYPE_NAME(tp) == nullptr || strcmp(TYPE_NAME(tp), name) != 0)
      TYPE_NAME(tp) = const_cast<char*>(objfile_copy(name));
  }

  // No empty type can be made here as for a structure, since a typedef does not say what kind of
  // type it names; int takes its place.
  if (t.bt == btTypedef) {
    const char* name = "";
    ax += cross_ref(fd, ax, &tp, type_code, &name, bigend, sym_name);
    if (tp == nullptr) {
      complaint(symfile_complaints, _("unable to cross ref btTypedef for %s"), sym_name);
      tp = mdebug_type_int_32;
    }
  }

  // The two bounds follow the cross reference and are kept in the bit positions of two fields, the
  // low one first. Each read moves ax on, so the order of these lines is the order of the entries.
  if (t.bt == btRange && TYPE_CODE(tp) == TYPE_CODE_RANGE) {
    TYPE_NFIELDS(tp) = 2;
    TYPE_FIELDS(tp) = static_cast<field*>(type_alloc(tp, 2 * sizeof(field)));
    TYPE_FIELD_NAME(tp, 0) = const_cast<char*>(objfile_copy("Low"));
    TYPE_FIELD_BITPOS(tp, 0) = word_at(ax++, bigend);
    TYPE_FIELD_NAME(tp, 1) = const_cast<char*>(objfile_copy("High"));
    TYPE_FIELD_BITPOS(tp, 1) = word_at(ax++, bigend);
  }

  // The qualifiers, six to a TIR, in continuation TIRs while the continued bit says so.
  for (;;) {
    const unsigned tq[6] = {t.tq0, t.tq1, t.tq2, t.tq3, t.tq4, t.tq5};
    int i = 0;
    // Each qualifier wraps the result of the one before: for int with tqPtr then tqArray, tp
    // becomes pointer to int, then array of pointers to int. ax moves past the entries each array
    // used.
    for (; i < 6 && tq[i] != tqNil; i++) ax += upgrade_type(fd, &tp, static_cast<int>(tq[i]), ax, bigend, sym_name);
    // A further TIR is read only when all six places were taken. It lies after the entries of the
    // arrays just handled, and just its qualifiers and continued bit are used. If it cannot be
    // read, the type built so far is returned.
    if (i == 6 && t.continued) {
      if (!mdebug_aux_tir(ax++, bigend, &t)) break;
      continue;
    }
    if (t.continued) complaint(symfile_complaints, _("illegal TIR continued for %s"), sym_name);
    break;
  }
  return tp;
}

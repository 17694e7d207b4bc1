// C++ overload resolution: the candidate methods of a class hierarchy and the candidate
// functions of the enclosing namespaces ranked against the argument types, the
// "overload-resolution" setting, and the calls of a class's operator functions.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/cplus/cp_support.h"
#include "dorv/errors/errors.h"
#include "dorv/output/pager.h"
#include "dorv/infrun/infrun.h"
#include "dorv/symtab/symtab.h"
#include "dorv/types/cp_abi.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/types/type_rank.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/value/members.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

// Picks one callable function for a set of argument types and hands it back as a value or a
// symbol. find_overload_match is the entry: for a method it collects the methods of one class, for
// a function it walks the namespaces in the symbol's demangled name. Both paths rank candidates
// into badness vectors, keep one in find_oload_champ, and let classify_oload_match decide between
// silence, a warning and an error. value_x_binop and value_x_unop take another way: they build an
// operator name and an argument array, and call_operator looks the name up in the first operand
// and calls what it finds.
int overload_resolution = 1;

namespace {

// Ordered from best to worst; classify_oload_match starts at the first and only ever moves to a
// worse one.
enum oload_classification { STANDARD, NON_STANDARD, INCOMPATIBLE };

// A badness vector that frees itself.
struct badness {
  // Owned, together with its rank array. Null means that no candidate has been ranked into this
  // object yet, so readers must check for a champion before they look inside.
  badness_vector* bv = nullptr;
  badness() = default;
  explicit badness(badness_vector* v) : bv(v) {}
  badness(const badness&) = delete;
  // The swap hands the old vector to the source object, whose destructor frees it. In
  // find_oload_champ the source is the loop's own bv, so the vector of a replaced champion goes
  // away at the end of that iteration.
  badness& operator=(badness&& o) noexcept {
    std::swap(bv, o.bv);
    return *this;
  }
  ~badness() {
    if (bv != nullptr) {
      // The rank array has to go first, because its pointer is stored in the block freed next.
      xfree(bv->rank);
      xfree(bv);
    }
  }
};

// The method list of name in the hierarchy of t at offset: the first class, searched from
// the class itself through its bases from the last, that has methods of that name.
member_function* find_method_list(value** argp, const char* method, int offset, type* t, int* num_fns,
                                  type** basetype, int* boffset, int depth) {
  // Bounds the recursion, so a hierarchy that leads back into itself ends in an error instead of
  // exhausting the stack.
  if (depth > 1000) error(_("Value nesting exceeds 1000 levels."));
  t = check_typedef(t);
  *num_fns = 0;
  // Stopping at the first class that has the name gives C++ name hiding: if D declares f(int) and
  // its base B declares f(char*), a search from D yields D's list alone, and B's f never becomes a
  // candidate.
  for (int i = TYPE_NFN_FIELDS(t) - 1; i >= 0; i--) {
    const char* fn_field_name = TYPE_FN_FIELDLIST_NAME(t, i);
    if (fn_field_name != nullptr && strcmp_iw(fn_field_name, method) == 0) {
      *num_fns = TYPE_FN_FIELDLIST_LENGTH(t, i);
      *basetype = t;
      *boffset = offset;
      check_stub_method_group(t, i);
      return TYPE_FN_FIELDLIST1(t, i);
    }
  }
  for (int i = TYPE_N_BASECLASSES(t) - 1; i >= 0; i--) {
    int base_offset;
    // The place of a virtual base depends on the object and not just on its static type, so it is
    // worked out from the object's contents and address. This is why the search needs a value and
    // not only a type.
    if (BASETYPE_VIA_VIRTUAL(t, i)) {
      value* v = *argp;
      base_offset = baseclass_offset(t, i, value_contents(v) + value_offset(v) + offset,
                                     VALUE_ADDRESS(v) + value_offset(v) + offset);
      if (base_offset == -1) error(_("virtual baseclass botch"));
    } else {
      // An ordinary base sits at a fixed bit position: 64 bits gives 8 bytes, and if the class
      // holding it is itself at offset 16, the recursive call gets 24.
      base_offset = TYPE_FIELD_BITPOS(t, i) / 8;
    }
    member_function* f =
        find_method_list(argp, method, base_offset + offset, TYPE_BASECLASS(t, i), num_fns, basetype, boffset,
                         depth + 1);
    // The call that found the list has already set num_fns, basetype and boffset, with boffset
    // counted from the outermost object, so they pass up unchanged.
    if (f != nullptr) return f;
  }
  return nullptr;
}

// Follows pointers and references until an object is reached and leaves that object in *argp, so
// the caller's value changes even when no method is found. The offset reported in boffset is
// relative to this final object.
member_function* value_find_oload_method_list(value** argp, const char* method, int* num_fns, type** basetype,
                                              int* boffset) {
  type* t = check_typedef(value_type(*argp));
  for (int depth = 0; TYPE_CODE(t) == TYPE_CODE_PTR || TYPE_CODE(t) == TYPE_CODE_REF; depth++) {
    if (depth > 1000) error(_("Value nesting exceeds 1000 levels."));
    *argp = value_ind(*argp);
    if (TYPE_CODE(value_type(*argp)) != TYPE_CODE_FUNC) *argp = coerce_array(*argp);
    t = check_typedef(value_type(*argp));
  }
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION)
    error(_("Attempt to extract a component of a value that is not a struct or union"));
  return find_method_list(argp, method, 0, t, num_fns, basetype, boffset, 0);
}

// The result is used as a number: a static method takes no object argument, so ranking skips that
// many leading entries of arg_types. An index of -1, meaning no champion, is turned away before
// fns is indexed.
int oload_method_static(bool method, member_function* fns, int index) {
  return method && fns != nullptr && index >= 0 && TYPE_FN_FIELD_STATIC_P(fns, index) ? 1 : 0;
}

// Argument ranks start at rank[1], since rank[0] holds the comparison of argument and parameter
// counts. With nargs 3 and a static method, only rank[1] and rank[2] are examined.
oload_classification classify_oload_match(const badness_vector* bv, int nargs, int static_offset) {
  oload_classification worst = STANDARD;
  for (int ix = 1; ix <= nargs - static_offset; ix++) {
    if (bv->rank[ix] >= INCOMPATIBLE_TYPE_BADNESS) return INCOMPATIBLE;
    // The loop goes on after a non-standard rank, because a later argument may still be
    // incompatible and that outweighs it.
    if (bv->rank[ix] >= NS_POINTER_CONVERSION_BADNESS) worst = NON_STANDARD;
  }
  return worst;
}

// The index of the best candidate (-1 for none); champion receives its badness.
int find_oload_champ(type** arg_types, int nargs, bool method, int num_fns, member_function* fns, symbol** syms,
                     badness* champion) {
  int champ = -1;
  int ambiguous = 0;
  for (int ix = 0; ix < num_fns; ix++) {
    // Worked out for each candidate, since static and non-static methods may share a name and then
    // see argument lists of different lengths.
    int static_offset = oload_method_static(method, fns, ix);
    type* fn_type = method ? TYPE_FN_FIELD_TYPE(fns, ix) : syms[ix]->type;
    int nparms = TYPE_NFIELDS(fn_type);
    std::vector<type*> parms(nparms);
    for (int jj = 0; jj < nparms; jj++) parms[jj] = TYPE_FIELD_TYPE(fn_type, jj);
    badness bv(rank_function(parms.data(), nparms, arg_types + static_offset, nargs - static_offset));
    // The ranks must be printed before the comparison below, which may move the vector out of bv.
    if (overload_debug) {
      if (method)
        fprintf_filtered(dorv_stderr, "Overloaded method instance %s, # of parms %d\n", TYPE_FN_FIELD_PHYSNAME(fns, ix),
                         nparms);
      else
        fprintf_filtered(dorv_stderr, "Overloaded function instance %s # of parms %d\n",
                         SYMBOL_DEMANGLED_NAME(syms[ix]) != nullptr ? SYMBOL_DEMANGLED_NAME(syms[ix])
                                                                    : SYMBOL_LINKAGE_NAME(syms[ix]),
                         nparms);
      for (int jj = 0; jj < nargs - static_offset; jj++)
        fprintf_filtered(dorv_stderr, "...Badness @ %d : %d\n", jj, bv.bv->rank[jj]);
    }
    if (champ < 0) {
      champ = ix;
      *champion = std::move(bv);
    } else {
      // The result describes bv against the champion: 0 is a tie, 1 means neither is better
      // throughout, 2 means bv is better, and anything else leaves the champion in place. On a tie
      // the earlier candidate stays, so the order of the list matters. The ambiguous flag feeds
      // only the debug output.
      switch (compare_badness(bv.bv, champion->bv)) {
        case 0: ambiguous = 1; break;
        case 1:
          // Of two incomparable candidates, one that takes as many arguments as are given
          // beats one that does not, which could not be called at all.
          if (bv.bv->rank[0] == 0 && champion->bv->rank[0] != 0) {
            champ = ix;
            ambiguous = 0;
            *champion = std::move(bv);
          } else {
            ambiguous = 2;
          }
          break;
        case 2:
          champ = ix;
          ambiguous = 0;
          *champion = std::move(bv);
          break;
        default: break;
      }
    }
    if (overload_debug)
      fprintf_filtered(dorv_stderr, "Overload resolution champion is %d, ambiguous? %d\n", champ, ambiguous);
  }
  return champ;
}

// Keeps a symbol list, the index of the chosen entry in it and that entry's badness. The three
// belong together and are replaced together; champ means nothing with another list. The list is
// owned and freed here.
struct function_candidates {
  symbol** syms = nullptr;
  int champ = -1;
  badness bv;
  ~function_candidates() { xfree(syms); }
};

// The candidates in the namespace qualified_name[0..namespace_len), deeper ones first;
// true when a standard match was found.
bool find_oload_champ_namespace_loop(type** arg_types, int nargs, const char* func_name, const char* qualified_name,
                                     int namespace_len, function_candidates* result) {
  // namespace_len is the length of the prefix already accepted. For A::B::f the calls arrive with
  // 0, 1 and 4, standing for the global namespace, A and A::B. The deepest call finds no colon
  // after f and searches first, then the outer ones follow as the recursion returns.
  int next_namespace_len = namespace_len;
  if (next_namespace_len != 0) {
    if (qualified_name[next_namespace_len] != ':')
      internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "find_oload_champ_namespace_loop",
                     "qualified_name[next_namespace_len] == ':'");
    // Steps over the two colons, so that the next component is measured from its first letter.
    next_namespace_len += 2;
  }
  next_namespace_len += cp_find_first_component(qualified_name + next_namespace_len);
  bool searched_deeper = false;
  if (qualified_name[next_namespace_len] == ':') {
    searched_deeper = true;
    if (find_oload_champ_namespace_loop(arg_types, nargs, func_name, qualified_name, next_namespace_len, result))
      return true;
  }
  std::string the_namespace(qualified_name, namespace_len);
  // The list ends with a null entry and belongs to this function until it is either stored in
  // result or freed.
  symbol** syms = make_symbol_overload_list(func_name, the_namespace.c_str());
  int num_fns = 0;
  while (syms[num_fns] != nullptr) num_fns++;
  badness bv;
  int champ = find_oload_champ(arg_types, nargs, false, num_fns, nullptr, syms, &bv);
  // A standard match ends the whole search, and the true result stops the outer levels from
  // looking. Any weaker candidate kept from a deeper level is released first.
  if (champ != -1 && classify_oload_match(bv.bv, nargs, 0) == STANDARD) {
    xfree(result->syms);
    result->syms = syms;
    result->champ = champ;
    result->bv = std::move(bv);
    return true;
  }
  // A non-standard candidate is kept only at the deepest level. Outer levels can replace it with a
  // standard match, but not with another weak one.
  if (searched_deeper || champ == -1) {
    xfree(syms);
    return false;
  }
  xfree(result->syms);
  result->syms = syms;
  result->champ = champ;
  result->bv = std::move(bv);
  return false;
}

void show_overload_resolution(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Overload resolution in evaluating C++ functions is %s.\n"), value);
}

}  // namespace

// Returns 0 for a standard match and 10 for one that needed a non-standard conversion; with no
// usable candidate it leaves through error. A method comes back in *valp and a function in *symp.
// For a method *objp is also updated to the object the search arrived at.
int find_overload_match(type** arg_types, int nargs, const char* name, int method, value** objp, symbol* fsym,
                        value** valp, symbol** symp, int* staticp) {
  value* temp = nullptr;
  member_function* fns = nullptr;
  int num_fns = 0;
  type* basetype = nullptr;
  int boffset = 0;
  int champ = -1;
  badness champion;
  function_candidates functions;
  std::string obj_type_name;
  const char* func_name = nullptr;
  char* func_name_storage = nullptr;

  if (method) {
    if (objp == nullptr || *objp == nullptr) internal_error(__FILE__, __LINE__, _("failed internal consistency check"));
    temp = *objp;
    type* obj_type = value_type(temp);
    const char* tname = TYPE_NAME(obj_type);
    // A pointer type often has no name of its own, so the messages use the name of the type it
    // points to.
    if ((tname == nullptr || tname[0] == '\0') && TYPE_CODE(obj_type) == TYPE_CODE_PTR)
      tname = TYPE_NAME(TYPE_TARGET_TYPE(obj_type));
    obj_type_name = tname != nullptr ? tname : "";
    // Works on temp, so *objp still shows whether the caller passed a pointer; the end of the
    // function depends on that.
    fns = value_find_oload_method_list(&temp, name, &num_fns, &basetype, &boffset);
    const char* sep = obj_type_name.empty() ? "" : "::";
    if (fns == nullptr || num_fns == 0) error(_("Couldn't find method %s%s%s"), obj_type_name.c_str(), sep, name);
    if (TYPE_DOMAIN_TYPE(TYPE_FN_FIELD_TYPE(fns, 0)) == nullptr)
      internal_error(__FILE__, __LINE__, _("failed internal consistency check"));
    champ = find_oload_champ(arg_types, nargs, true, num_fns, fns, nullptr, &champion);
  } else {
    const char* qualified_name = fsym != nullptr ? SYMBOL_DEMANGLED_NAME(fsym) : nullptr;
    if (qualified_name != nullptr) func_name_storage = cp_func_name(qualified_name);
    // Without a demangled name, or a function name taken from it, there is nothing to overload on,
    // so the given symbol is returned as it is.
    if (qualified_name == nullptr || func_name_storage == nullptr) {
      *symp = fsym;
      return 0;
    }
    func_name = func_name_storage;
    // The returned flag is not needed: functions.champ stays -1 when nothing was found, and
    // otherwise the quality is classified again below.
    find_oload_champ_namespace_loop(arg_types, nargs, func_name, qualified_name, 0, &functions);
    champ = functions.champ;
  }

  int static_offset = oload_method_static(method, fns, champ);
  // champ is tested first because without a champion the badness vector is null.
  oload_classification quality =
      champ < 0 ? INCOMPATIBLE : classify_oload_match(method ? champion.bv : functions.bv.bv, nargs, static_offset);
  // A copy is taken so that the storage can be freed before any error call, which does not come
  // back here.
  std::string shown_name = func_name != nullptr ? func_name : name;
  xfree(func_name_storage);
  const char* sep = obj_type_name.empty() ? "" : "::";
  if (quality == INCOMPATIBLE) {
    if (method) error(_("Cannot resolve method %s%s%s to any overloaded instance"), obj_type_name.c_str(), sep, name);
    error(_("Cannot resolve function %s to any overloaded instance"), shown_name.c_str());
  }
  if (quality == NON_STANDARD) {
    if (method)
      warning(_("Using non-standard conversion to match method %s%s%s to supplied arguments"), obj_type_name.c_str(),
              sep, name);
    else
      warning(_("Using non-standard conversion to match function %s to supplied arguments"), shown_name.c_str());
  }

  if (method) {
    if (staticp != nullptr) *staticp = static_offset;
    // A voffset of 0 or 1 does not stand for a virtual table slot, so only larger values go
    // through the virtual lookup.
    if (TYPE_FN_FIELD(fns, champ).voffset > 1)
      *valp = value_virtual_fn_field(&temp, fns, champ, basetype, boffset);
    else
      *valp = value_fn_field(&temp, fns, champ, basetype, boffset);
  } else {
    *symp = functions.syms[champ];
  }
  // The search dereferenced the object. If the caller gave a pointer, it gets an address back and
  // not the object itself.
  if (objp != nullptr && temp != nullptr) {
    if (TYPE_CODE(value_type(temp)) != TYPE_CODE_PTR && TYPE_CODE(value_type(*objp)) == TYPE_CODE_PTR)
      temp = value_addr(temp);
    *objp = temp;
  }
  return quality == STANDARD ? 0 : 10;
}

namespace {

// otherop matters only for BINOP_ASSIGN_MODIFY: with BINOP_ADD it gives "+=". Whatever has no text
// leaves the switches and reaches the error at the end.
const char* binop_text(exp_opcode op, exp_opcode otherop) {
  switch (op) {
    case BINOP_ADD: return "+";
    case BINOP_SUB: return "-";
    case BINOP_MUL: return "*";
    case BINOP_DIV: return "/";
    case BINOP_REM: return "%";
    case BINOP_LSH: return "<<";
    case BINOP_RSH: return ">>";
    case BINOP_LOGICAL_AND: return "&&";
    case BINOP_LOGICAL_OR: return "||";
    case BINOP_BITWISE_AND: return "&";
    case BINOP_BITWISE_IOR: return "|";
    case BINOP_BITWISE_XOR: return "^";
    case BINOP_EQUAL: return "==";
    case BINOP_NOTEQUAL: return "!=";
    case BINOP_LESS: return "<";
    case BINOP_GTR: return ">";
    case BINOP_LEQ: return "<=";
    case BINOP_GEQ: return ">=";
    case BINOP_ASSIGN: return "=";
    case BINOP_SUBSCRIPT: return "[]";
    case BINOP_MIN: return "<?";
    case BINOP_MAX: return ">?";
    case BINOP_ASSIGN_MODIFY:
      switch (otherop) {
        case BINOP_ADD: return "+=";
        case BINOP_SUB: return "-=";
        case BINOP_MUL: return "*=";
        case BINOP_DIV: return "/=";
        case BINOP_REM: return "%=";
        case BINOP_BITWISE_AND: return "&=";
        case BINOP_BITWISE_IOR: return "|=";
        case BINOP_BITWISE_XOR: return "^=";
        default: break;
      }
      break;
    default: break;
  }
  error(_("Invalid binary operation specified."));
}

const char* unop_text(exp_opcode op) {
  switch (op) {
    case UNOP_NEG: return "-";
    case UNOP_LOGICAL_NOT: return "!";
    case UNOP_COMPLEMENT: return "~";
    case UNOP_IND: return "*";
    case UNOP_PLUS: return "+";
    // Prefix and postfix forms share one name; value_x_unop tells them apart by the argument
    // count.
    case UNOP_PREINCREMENT:
    case UNOP_POSTINCREMENT: return "++";
    case UNOP_PREDECREMENT:
    case UNOP_POSTDECREMENT: return "--";
    default: break;
  }
  error(_("Invalid unary operation specified."));
}

// What V became (its reference followed, its address taken), marked optimized out when V is:
// an optimized-out reference leads to an object at address 0, which the call refuses.
value* marked_as(value* v, value* became) {
  if (value_optimized_out(v)) set_value_optimized_out(became, 1);
  return became;
}

// Calls the operator function found by name on arg1 with the arguments from argv[1].
value* call_operator(value* arg1, value** argv, int nargs, const std::string& name, enum noside noside) {
  int static_memfuncp = 0;
  argv[0] = value_struct_elt(&arg1, argv + 1, name.c_str(), &static_memfuncp, "structure");
  if (argv[0] == nullptr) error(_("member function %s not found"), name.c_str());
  // A static function takes no object. The function value overwrites the address slot and argv
  // moves up by one, so with two arguments the call passes just the right operand and nargs drops
  // to 1.
  if (static_memfuncp) {
    argv[1] = argv[0];
    argv++;
    nargs--;
  }
  // Only the type of the result is wanted here, so a zero value of the return type is made and
  // nothing runs in the program.
  if (noside == EVAL_AVOID_SIDE_EFFECTS) {
    type* return_type = TYPE_TARGET_TYPE(check_typedef(value_type(argv[0])));
    return value_zero(return_type, VALUE_LVAL(arg1));
  }
  return call_function_by_hand(argv[0], nargs, argv + 1);
}

}  // namespace

value* value_x_binop(value* arg1, value* arg2, exp_opcode op, exp_opcode otherop, enum noside noside) {
  // The original is kept because both the coerced object and its address must inherit its
  // optimized-out mark.
  value* given = arg1;
  arg1 = marked_as(given, coerce_enum(coerce_ref(arg1)));
  arg2 = marked_as(arg2, coerce_enum(coerce_ref(arg2)));
  // Only the left operand must be a structure, since the operator is looked up among its members.
  if (TYPE_CODE(check_typedef(value_type(arg1))) != TYPE_CODE_STRUCT)
    error(_("Can't do that binary op on that type"));
  std::string name = std::string("operator") + binop_text(op, otherop);
  value* argv[4] = {nullptr, marked_as(given, value_addr(arg1)), arg2, nullptr};
  return call_operator(arg1, argv, 2, name, noside);
}

value* value_x_unop(value* arg1, exp_opcode op, enum noside noside) {
  value* given = arg1;
  arg1 = marked_as(given, coerce_enum(coerce_ref(arg1)));
  if (TYPE_CODE(check_typedef(value_type(arg1))) != TYPE_CODE_STRUCT) error(_("Can't do that unary op on that type"));
  std::string name = std::string("operator") + unop_text(op);
  value* argv[4] = {nullptr, marked_as(given, value_addr(arg1)), nullptr, nullptr};
  int nargs = 1;
  if (op == UNOP_POSTINCREMENT || op == UNOP_POSTDECREMENT) {
    // C++ tells x++ from ++x by an extra int parameter, so the postfix form passes a dummy 0 and
    // looks for operator++(int), while the prefix form passes the object alone.
    argv[2] = value_from_longest(builtin_type_int32, 0);
    nargs = 2;
  }
  return call_operator(arg1, argv, nargs, name, noside);
}

void _initialize_valops() {
  // The command is bound to the variable's address, so setting it takes effect without a callback.
  add_setshow_boolean_cmd("overload-resolution", class_support, &overload_resolution,
                          _("Set overload resolution in evaluating C++ functions."),
                          _("Show overload resolution in evaluating C++ functions."), nullptr, nullptr,
                          show_overload_resolution, &setlist, &showlist);
  overload_resolution = 1;
}

// Overload ranking: how well an argument type fits a parameter type, and the comparison of
// the badness vectors of two candidates.
#include "dorv/types/type_rank.h"

#include <cstring>
#include <initializer_list>

#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

namespace {

// Scores how far each argument is from its parameter, 0 being an exact match and larger numbers
// worse, so that overload candidates can be compared. rank_function builds one vector per
// candidate by calling rank_one_type for each pair, and compare_badness then sets two such vectors
// side by side. rank_one_type peels references, pointers, arrays and sets in a loop until it can
// decide by type code, with small helpers settling integers and characters of equal length.
bool name_has(const char* name, const char* word) { return name != nullptr && strstr(name, word) != nullptr; }

// A plain char, an unsigned or a signed integer, matched against another of equal length.
int rank_same_length_integers(type* parm, type* arg) {
  if (TYPE_NOSIGN(parm)) return TYPE_NOSIGN(arg) ? 0 : INTEGER_CONVERSION_BADNESS;
  if (TYPE_UNSIGNED(parm)) {
    if (!TYPE_UNSIGNED(arg)) return INTEGER_CONVERSION_BADNESS;
    if (integer_types_same_name_p(TYPE_NAME(parm), TYPE_NAME(arg))) return 0;
    // Comparing a name with "int" holds when it contains none of short, long or char. At equal
    // length, int to long is thus a promotion (1), while long to int falls through to a conversion
    // (2).
    if (integer_types_same_name_p(TYPE_NAME(arg), "int") && integer_types_same_name_p(TYPE_NAME(parm), "long"))
      return INTEGER_PROMOTION_BADNESS;
    return INTEGER_CONVERSION_BADNESS;
  }
  if (TYPE_UNSIGNED(arg) || TYPE_NOSIGN(arg)) return INTEGER_CONVERSION_BADNESS;
  if (integer_types_same_name_p(TYPE_NAME(parm), TYPE_NAME(arg))) return 0;
  if (integer_types_same_name_p(TYPE_NAME(arg), "int") && integer_types_same_name_p(TYPE_NAME(parm), "long"))
    return INTEGER_PROMOTION_BADNESS;
  return INTEGER_CONVERSION_BADNESS;
}

// Not symmetric: a signed argument for an unsigned parameter costs 1, an unsigned or plain one for
// a signed parameter costs 2. A plain char parameter matches only a plain char exactly.
int rank_chars(type* parm, type* arg) {
  if (TYPE_NOSIGN(parm)) return TYPE_NOSIGN(arg) ? 0 : INTEGER_CONVERSION_BADNESS;
  if (TYPE_UNSIGNED(parm)) return TYPE_UNSIGNED(arg) ? 0 : INTEGER_PROMOTION_BADNESS;
  return TYPE_UNSIGNED(arg) || TYPE_NOSIGN(arg) ? INTEGER_CONVERSION_BADNESS : 0;
}

bool one_of(int code, std::initializer_list<int> codes) {
  for (int c : codes)
    if (c == code) return true;
  return false;
}

}  // namespace

// The first of the three words found in either name decides, and it must be in both. "long" and
// "unsigned long" agree, "short" and "int" do not, and "int" and "unsigned" agree because neither
// holds any of the words. A null name counts as holding none.
int integer_types_same_name_p(const char* first, const char* second) {
  for (const char* word : {"short", "long", "char"}) {
    bool a = name_has(first, word), b = name_has(second, word);
    if (a || b) return a && b;
  }
  return 1;
}

// Both types are narrowed step by step, and extra carries the cost of the references removed so
// far, so every return must add it. For a parameter that is a reference to an 8-byte long and a
// 4-byte int argument, the reference adds 2 and the widening 1, giving 3.
int rank_one_type(type* parm, type* arg) {
  int extra = 0;
  for (;;) {
    if (parm == arg) return extra;
    if (TYPE_CODE(parm) == TYPE_CODE_TYPEDEF) parm = check_typedef(parm);
    if (TYPE_CODE(arg) == TYPE_CODE_TYPEDEF) arg = check_typedef(arg);
    // Equal names match before the codes are looked at, which lets separate nodes for one type
    // rank as exact.
    if (TYPE_NAME(parm) != nullptr && TYPE_NAME(arg) != nullptr && strcmp(TYPE_NAME(parm), TYPE_NAME(arg)) == 0)
      return extra;
    // Tested again because resolving the typedefs may have brought both sides to the same unnamed
    // node.
    if (parm == arg) return extra;
    if (TYPE_CODE(arg) == TYPE_CODE_REF) {
      arg = TYPE_TARGET_TYPE(arg);
      extra += REFERENCE_CONVERSION_BADNESS;
      continue;
    }
    if (TYPE_CODE(parm) == TYPE_CODE_REF) {
      parm = TYPE_TARGET_TYPE(parm);
      extra += REFERENCE_CONVERSION_BADNESS;
      continue;
    }
    if (overload_debug)
      fprintf_filtered(dorv_stderr, "------ Arg is %s [%d], parm is %s [%d]\n", TYPE_NAME(arg),
                       static_cast<int>(TYPE_CODE(arg)), TYPE_NAME(parm), static_cast<int>(TYPE_CODE(parm)));
    int a = TYPE_CODE(arg);
    switch (TYPE_CODE(parm)) {
      case TYPE_CODE_PTR:
        if (a == TYPE_CODE_PTR) {
          // A void pointer parameter takes a pointer to anything at one fixed cost, so the pointee
          // is not examined.
          if (TYPE_CODE(TYPE_TARGET_TYPE(parm)) == TYPE_CODE_VOID) return extra + VOID_PTR_CONVERSION_BADNESS;
          // Pointers are ranked by what they point to: an int pointer given for a pointer to a
          // longer integer scores 1, as the integers themselves would.
          parm = TYPE_TARGET_TYPE(parm);
          arg = TYPE_TARGET_TYPE(arg);
          continue;
        }
        if (a == TYPE_CODE_ARRAY) {
          parm = TYPE_TARGET_TYPE(parm);
          arg = TYPE_TARGET_TYPE(arg);
          continue;
        }
        // A function given where a pointer is expected is compared with the pointer's target, so
        // only the parameter is unwrapped. The function parameter case below does the reverse.
        if (a == TYPE_CODE_FUNC) {
          parm = TYPE_TARGET_TYPE(parm);
          continue;
        }
        if (one_of(a, {TYPE_CODE_INT, TYPE_CODE_ENUM, TYPE_CODE_FLAGS, TYPE_CODE_RANGE, TYPE_CODE_CHAR, TYPE_CODE_BOOL}))
          return extra + POINTER_CONVERSION_BADNESS;
        return extra + INCOMPATIBLE_TYPE_BADNESS;
      case TYPE_CODE_ARRAY:
        if (a == TYPE_CODE_PTR || a == TYPE_CODE_ARRAY) {
          parm = TYPE_TARGET_TYPE(parm);
          arg = TYPE_TARGET_TYPE(arg);
          continue;
        }
        return extra + INCOMPATIBLE_TYPE_BADNESS;
      case TYPE_CODE_STRUCT:
        // Identical classes have normally returned already, so this is the derived-to-base case.
        // The cost is the same however many levels lie between the two.
        if (a == TYPE_CODE_STRUCT)
          return extra + (is_ancestor(parm, arg) ? BASE_CONVERSION_BADNESS : INCOMPATIBLE_TYPE_BADNESS);
        return extra + INCOMPATIBLE_TYPE_BADNESS;
      case TYPE_CODE_ENUM:
      case TYPE_CODE_RANGE:
        if (one_of(a, {TYPE_CODE_ENUM, TYPE_CODE_INT, TYPE_CODE_FLT, TYPE_CODE_RANGE, TYPE_CODE_CHAR, TYPE_CODE_BOOL}))
          return extra + INTEGER_CONVERSION_BADNESS;
        return extra + INCOMPATIBLE_TYPE_BADNESS;
      case TYPE_CODE_FUNC:
        if (a == TYPE_CODE_PTR) {
          arg = TYPE_TARGET_TYPE(arg);
          continue;
        }
        return extra + INCOMPATIBLE_TYPE_BADNESS;
      case TYPE_CODE_INT:
        if (a == TYPE_CODE_PTR) return extra + NS_POINTER_CONVERSION_BADNESS;
        if (one_of(a, {TYPE_CODE_ENUM, TYPE_CODE_FLAGS, TYPE_CODE_RANGE, TYPE_CODE_CHAR, TYPE_CODE_BOOL}))
          return extra + INTEGER_PROMOTION_BADNESS;
        if (a == TYPE_CODE_FLT) return extra + INT_FLOAT_CONVERSION_BADNESS;
        if (a == TYPE_CODE_INT) {
          // Length is compared before sign and name: a 2-byte signed argument for a 4-byte
          // unsigned parameter is simply a promotion.
          if (TYPE_LENGTH(arg) < TYPE_LENGTH(parm)) return extra + INTEGER_PROMOTION_BADNESS;
          if (TYPE_LENGTH(arg) > TYPE_LENGTH(parm)) return extra + INTEGER_CONVERSION_BADNESS;
          return extra + rank_same_length_integers(parm, arg);
        }
        return extra + INCOMPATIBLE_TYPE_BADNESS;
      case TYPE_CODE_FLT:
        if (one_of(a, {TYPE_CODE_ENUM, TYPE_CODE_INT, TYPE_CODE_RANGE, TYPE_CODE_CHAR, TYPE_CODE_BOOL}))
          return extra + INT_FLOAT_CONVERSION_BADNESS;
        if (a == TYPE_CODE_FLT) {
          if (TYPE_LENGTH(arg) < TYPE_LENGTH(parm)) return extra + FLOAT_PROMOTION_BADNESS;
          if (TYPE_LENGTH(arg) == TYPE_LENGTH(parm)) return extra;
          return extra + FLOAT_CONVERSION_BADNESS;
        }
        return extra + INCOMPATIBLE_TYPE_BADNESS;
      case TYPE_CODE_SET:
        if (a == TYPE_CODE_SET) {
          // Field 0 of a set holds its element type, so two sets rank as their elements do.
          parm = TYPE_FIELD_TYPE(parm, 0);
          arg = TYPE_FIELD_TYPE(arg, 0);
          continue;
        }
        return extra + INCOMPATIBLE_TYPE_BADNESS;
      case TYPE_CODE_CHAR:
        if (one_of(a, {TYPE_CODE_ENUM, TYPE_CODE_FLT, TYPE_CODE_RANGE, TYPE_CODE_BOOL}))
          return extra + INTEGER_CONVERSION_BADNESS;
        if (a == TYPE_CODE_INT) {
          if (TYPE_LENGTH(arg) > TYPE_LENGTH(parm)) return extra + INTEGER_CONVERSION_BADNESS;
          if (TYPE_LENGTH(arg) < TYPE_LENGTH(parm)) return extra + INTEGER_PROMOTION_BADNESS;
          return extra + rank_chars(parm, arg);
        }
        if (a == TYPE_CODE_CHAR) return extra + rank_chars(parm, arg);
        return extra + INCOMPATIBLE_TYPE_BADNESS;
      case TYPE_CODE_BOOL:
        if (one_of(a, {TYPE_CODE_PTR, TYPE_CODE_ENUM, TYPE_CODE_INT, TYPE_CODE_FLT, TYPE_CODE_RANGE, TYPE_CODE_CHAR}))
          return extra + INTEGER_CONVERSION_BADNESS;
        if (a == TYPE_CODE_BOOL) return extra;
        return extra + INCOMPATIBLE_TYPE_BADNESS;
      case TYPE_CODE_COMPLEX:
        if (a == TYPE_CODE_FLT) return extra + FLOAT_PROMOTION_BADNESS;
        if (a == TYPE_CODE_COMPLEX) return extra;
        return extra + INCOMPATIBLE_TYPE_BADNESS;
      default:
        return extra + INCOMPATIBLE_TYPE_BADNESS;
    }
  }
}

// The vector has one entry per argument plus entry 0 for the count check, so its length does not
// depend on the candidate. One parameter and three arguments give 100, the first pair's rank, 100,
// 100; three parameters and one argument give 100 and that rank. The caller owns both allocated
// blocks.
badness_vector* rank_function(type** parms, int nparms, type** args, int nargs) {
  auto* bv = static_cast<badness_vector*>(xmalloc(sizeof(badness_vector)));
  bv->length = nargs + 1;
  bv->rank = static_cast<int*>(xmalloc(bv->length * sizeof(int)));
  bv->rank[0] = nargs == nparms ? 0 : LENGTH_MISMATCH_BADNESS;
  int common = nargs < nparms ? nargs : nparms;
  for (int i = 1; i <= common; i++) bv->rank[i] = rank_one_type(parms[i - 1], args[i - 1]);
  for (int i = common + 1; i <= nargs; i++) bv->rank[i] = TOO_FEW_PARAMS_BADNESS;
  return bv;
}

// Returns 0 when the vectors are equal, 1 when they cannot be ordered, 2 when a is better and 3
// when b is better. Being better takes a lower entry somewhere and a higher one nowhere: 0 1 2
// against 0 2 2 gives 2, while 0 1 2 against 0 2 1 gives 1.
int compare_badness(const badness_vector* a, const badness_vector* b) {
  if (a->length != b->length) return 1;
  bool found_pos = false, found_neg = false;
  for (int i = 0; i < a->length; i++) {
    int d = a->rank[i] - b->rank[i];
    if (d > 0) found_pos = true;
    if (d < 0) found_neg = true;
  }
  if (found_pos) return found_neg ? 1 : 3;
  return found_neg ? 2 : 0;
}

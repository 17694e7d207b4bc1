// Overload ranking of argument types against parameter types, and deep copies of types.
#pragma once

#include "dorv/types/dorvtypes.h"

// Holds the scores used to rank overloads and the vector that carries them: length counts entry 0,
// the argument count check, as well as one entry per argument.
struct badness_vector {
  int length;
  int* rank;
};

constexpr int LENGTH_MISMATCH_BADNESS = 100;
constexpr int TOO_FEW_PARAMS_BADNESS = 100;
// Far above the ordinary conversions, so added reference costs do not blur the line between a poor
// fit and none.
constexpr int INCOMPATIBLE_TYPE_BADNESS = 100;
constexpr int INTEGER_PROMOTION_BADNESS = 1;
constexpr int FLOAT_PROMOTION_BADNESS = 1;
constexpr int INTEGER_CONVERSION_BADNESS = 2;
constexpr int FLOAT_CONVERSION_BADNESS = 2;
constexpr int INT_FLOAT_CONVERSION_BADNESS = 2;
constexpr int VOID_PTR_CONVERSION_BADNESS = 2;
constexpr int BASE_CONVERSION_BADNESS = 2;
constexpr int POINTER_CONVERSION_BADNESS = 2;
constexpr int REFERENCE_CONVERSION_BADNESS = 2;
// Worse than any other single conversion, yet still well below incompatible.
constexpr int NS_POINTER_CONVERSION_BADNESS = 10;

int rank_one_type(type* parm, type* arg);
badness_vector* rank_function(type** parms, int nparms, type** args, int nargs);
int compare_badness(const badness_vector* a, const badness_vector* b);
int integer_types_same_name_p(const char* first, const char* second);

htab* create_copied_types_hash(objfile* objfile);
type* copy_type_recursive(objfile* objfile, type* type, htab* copied_types);
// Start with spaces at 0.
void recursive_dump_type(type* type, int spaces);

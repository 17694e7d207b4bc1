// The catching forms of the expression and value operations.
#include "dorv/varobj/wrapper.h"

#include "dorv/errors/exceptions.h"
#include "dorv/expr/eval.h"
#include "dorv/expr/expression.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/members.h"
#include "dorv/value/valarith.h"
#include "dorv/value/valops.h"

namespace {

// Runs the body under a catcher of errors only; whether it returned normally.
template <typename Body>
bool returned(Body&& body, ui_out* uiout = nullptr) {
  // Only errors are masked, so a quit passes through this catcher.
  return try_catch(RETURN_MASK_ERROR, body, uiout).reason == REASON_NONE;
}

// Runs the operation and stores its result through out only when it returned.
template <typename T, typename Operation>
int store_on_success(T* out, Operation&& operation) {
  // The result is collected in a local first, so on an error the caller's variable keeps its old
  // content.
  T result{};
  if (!returned([&] { result = operation(); })) return 0;
  *out = result;
  return 1;
}

}  // namespace

// Only the parsed expression is held back on failure. The parser works on stringptr directly, so
// any move it made before an error stays.
int dorv_parse_exp_1(char** stringptr, const block* block, int comma, expression** expression) {
  return store_on_success(expression, [&] { return parse_exp_1(stringptr, block, comma); });
}

int dorv_evaluate_expression(expression* exp, value** value) {
  return store_on_success(value, [&] { return evaluate_expression(exp); });
}

// Nothing is handed back, because the value object itself is filled in place.
int dorv_value_fetch_lazy(value* value) {
  return returned([&] { value_fetch_lazy(value); }) ? 1 : 0;
}

// A return of 0 means that the comparison failed, not that the values differ; equality is in
// *result, which is set only when 1 is returned.
int dorv_value_equal(value* val1, value* val2, int* result) {
  return store_on_success(result, [&] { return value_equal(val1, val2); });
}

int dorv_value_assign(value* val1, value* val2, value** result) {
  return store_on_success(result, [&] { return value_assign(val1, val2); });
}

int dorv_value_subscript(value* val1, value* val2, value** result) {
  return store_on_success(result, [&] { return value_subscript(val1, val2); });
}

int dorv_value_ind(value* val1, value** result) {
  return store_on_success(result, [&] { return value_ind(val1); });
}

int dorv_parse_and_eval_type(const char* p, int length, type** result) {
  return store_on_success(result, [&] { return parse_and_eval_type(p, length); });
}

int dorv_value_struct_elt(ui_out* uiout, value** result, value** argp, value** args, const char* name,
                          int* static_memfuncp, const char* err) {
  // Written out by hand because this one passes an output object to the catcher and answers 2. As
  // above, *result changes only on success, but static_memfuncp goes straight to the operation.
  value* found = nullptr;
  if (!returned([&] { found = value_struct_elt(argp, args, name, static_memfuncp, err); }, uiout)) return 0;
  *result = found;
  return 2;
}

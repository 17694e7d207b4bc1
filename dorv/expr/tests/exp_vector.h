// An expression vector in prefix order, written element by element, for the operators that
// no grammar writes yet.
#pragma once

#include <string>
#include <vector>

#include "dorv/expr/eval.h"
#include "dorv/expr/expression.h"
#include "dorv/lang/language.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/text/utils.h"
#include "dorv/value/tests/value_env.h"

namespace ixo::dorv::test {

class Vector {
 public:
  Vector& op(exp_opcode code) {
    exp_element e{};
    e.opcode = code;
    elts_.push_back(e);
    return *this;
  }
  Vector& num(LONGEST n) {
    exp_element e{};
    e.longconst = n;
    elts_.push_back(e);
    return *this;
  }
  // One element of inline data as it stands.
  Vector& raw(const exp_element& e) {
    elts_.push_back(e);
    return *this;
  }
  Vector& sym(symbol* s) {
    exp_element e{};
    e.symbol = s;
    elts_.push_back(e);
    return *this;
  }
  // A variable: the block (none) and the symbol.
  Vector& variable(symbol* s) { return op(OP_VAR_VALUE).sym(nullptr).sym(s).op(OP_VAR_VALUE); }
  Vector& of(type* ty) {
    exp_element e{};
    e.type = ty;
    elts_.push_back(e);
    return *this;
  }
  Vector& integer(LONGEST n) { return op(OP_LONG).of(builtins()->builtin_int).num(n).op(OP_LONG); }
  // {array_type} address: the array in memory, not read.
  Vector& array_at(type* array_type, CORE_ADDR address) {
    return op(UNOP_MEMVAL).of(array_type).op(UNOP_MEMVAL).integer(static_cast<LONGEST>(address));
  }
  // An inline text group: len, the characters 16 to an element, len.
  Vector& text_group(exp_opcode code, const std::string& text) {
    op(code).num(static_cast<LONGEST>(text.size()));
    for (size_t at = 0; at <= text.size(); at += sizeof(exp_element)) {
      exp_element e{};
      text.copy(e.string, sizeof(exp_element), at);
      elts_.push_back(e);
    }
    return num(static_cast<LONGEST>(text.size())).op(code);
  }
  // Objective-C's self: the opcode and one element more.
  Vector& objc_self() { return op(OP_OBJC_SELF).op(OP_OBJC_SELF); }
  Vector& call_or_subscript(int n) { return op(OP_F77_CALL_OR_SUBSCRIPT).num(n).op(OP_F77_CALL_OR_SUBSCRIPT); }

  // Evaluates the whole vector; pos receives where the walk ended.
  value* evaluate(enum noside noside, int* pos) {
    expression* exp = build();
    *pos = 0;
    return evaluate_subexp(nullptr, exp, pos, noside);
  }
  // The vector as an expression of the current language, owned by the vector.
  expression* build() {
    xfree(exp_);
    exp_ = static_cast<expression*>(xmalloc(sizeof(expression) + EXP_ELEM_TO_BYTES(elts_.size())));
    exp_->language_defn = current_language;
    exp_->nelts = static_cast<int>(elts_.size());
    for (size_t i = 0; i < elts_.size(); i++) exp_->elts[i] = elts_[i];
    return exp_;
  }
  int size() const { return static_cast<int>(elts_.size()); }
  Vector() = default;
  Vector(const Vector&) = delete;
  Vector& operator=(const Vector&) = delete;
  ~Vector() { xfree(exp_); }

 private:
  std::vector<exp_element> elts_;
  expression* exp_ = nullptr;
};

}  // namespace ixo::dorv::test

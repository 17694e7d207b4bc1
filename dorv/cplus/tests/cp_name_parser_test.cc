// The C++ name parser over a table of demangled names printed back, the tree shapes the
// name support relies on, and the failures with their messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "dorv/cplus/cp_name_parser.h"

namespace {

// Parses demangled names into trees, prints them back and compares the text, then checks tree
// shapes and failure messages directly. round_trip joins the parser and the printer and returns a
// failure as text in angle brackets, so a row that fails to parse shows its message in the
// comparison. The printed string is copied before it is freed, since the caller owns it. The other
// tests call the parser themselves because they need the tree or the message.
std::string round_trip(const char* text, std::string* error = nullptr) {
  std::string message;
  auto info = cp_demangled_name_to_comp(text, &message);
  if (info == nullptr) {
    if (error != nullptr) *error = message;
    return "<fail: " + message + ">";
  }
  char* printed = cp_comp_to_string(info->tree, 100);
  if (printed == nullptr) return "<unprintable>";
  std::string result = printed;
  free(printed);
  return result;
}

TEST(CpNameParser, PrintsNamesBackInTheDemanglersForm) {
  struct Case {
    const char* text;
    const char* printed;
  };
  // The second text differs where the printer has its own spelling: const follows the type it
  // qualifies, a leading :: and a lone void disappear, and nested template lists close with "> >".
  // Expressions gain parentheses that show the grouping, so 1+2*3 comes back as (1) + ((2) * (3)),
  // with the product bound first.
  const Case cases[] = {
      {"foo", "foo"},
      {"A::B::c", "A::B::c"},
      {"::A::b", "A::b"},
      {"f(int, char const*) const", "f(int, char const*) const"},
      {"f(int, const char *) const volatile", "f(int, char const*) const volatile"},
      {"f(void)", "f()"},
      {"f(int, ...)", "f(int, ...)"},
      {"std::vector<int, std::allocator<int> >::size", "std::vector<int, std::allocator<int> >::size"},
      {"A<B<int>>::f()", "A<B<int> >::f()"},
      {"A<(1>>2)>", "A<(1) >> (2)>"},
      {"S<1+2*3>", "S<(1) + ((2) * (3))>"},
      {"S<(1>2)>", "S<((1) > (2))>"},
      {"S<-1, true, 'a', 2u, 3l, 1.5f>", "S<-1, true, (char)'a', 2u, 3l, (float)[1.5]>"},
      {"S<(char)65>", "S<(char)65>"},
      {"S<&g>", "S<&(g)>"},
      {"A::operator new[]()", "A::operator new[]()"},
      {"A::operator<<(int)", "A::operator<<(int)"},
      {"A::operator()(int) const", "A::operator()(int) const"},
      {"operator<(A const&, A const&)", "operator<(A const&, A const&)"},
      {"A::operator->*()", "A::operator->*()"},
      {"A::operator+=(int)", "A::operator+=(int)"},
      {"A::operator int()", "A::operator int()"},
      {"A::operator char const*() const", "A::operator char const*() const"},
      {"A::~A()", "A::~A()"},
      {"(anonymous namespace)::f()", "(anonymous namespace)::f()"},
      {"N::(anonymous namespace)::x", "N::(anonymous namespace)::x"},
      {"int (*f)(char)", "int (*f)(char)"},
      {"void (A::*)(int)", "void (A::*)(int)"},
      {"int A::*", "int A::*"},
      {"char *const *", "char* const*"},
      {"int (*)[4]", "int (*) [4]"},
      {"f()::x", "f()::x"},
      {"int f<int>(int)", "int f<int>(int)"},
      {"unsigned", "unsigned int"},
      {"signed", "int"},
      {"unsigned long long int", "unsigned long long"},
      {"long double", "long double"},
      {"signed char", "signed char"},
      {"typeinfo for A", "typeinfo for A"},
      {"vtable for N::A", "vtable for N::A"},
      {"construction vtable for A-in-B", "construction vtable for A-in-B"},
      {"non-virtual thunk to A::f()", "non-virtual thunk to A::f()"},
      {"guard variable for f()::x", "guard variable for f()::x"},
      {"global constructors keyed to foo.c", "global constructors keyed to foo.c"},
      {"global destructors keyed to _x$y", "global destructors keyed to _x$y"},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the input text
  // names the row.
  for (const Case& c : cases) EXPECT_EQ(round_trip(c.text), c.printed) << c.text;
}

TEST(CpNameParser, TreeShapes) {
  // Qualified names nest to the left, as the demangler builds them.
  auto q = cp_demangled_name_to_comp("A::B::c", nullptr);
  ASSERT_NE(q, nullptr);
  // The type is asserted before the children are read, because u.sub is meaningful only for node
  // types that have children.
  ASSERT_EQ(q->tree->type, DCOMP_QUAL_NAME);
  EXPECT_EQ(q->tree->u.sub.right->type, DCOMP_NAME);
  // A::B::c is (A::B)::c, so the right child is the plain name c and the left is itself qualified.
  // Nesting to the right would put the plain name A on the left.
  EXPECT_EQ(q->tree->u.sub.left->type, DCOMP_QUAL_NAME);

  // A const method: a typed name whose function type carries the method-const wrapper.
  auto f = cp_demangled_name_to_comp("f(int) const", nullptr);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->tree->type, DCOMP_TYPED_NAME);
  ASSERT_EQ(f->tree->u.sub.right->type, DCOMP_CONST_THIS);
  // The wrapper stands outside the function type, so code looking for the parameters has to step
  // through it first.
  EXPECT_EQ(f->tree->u.sub.right->u.sub.left->type, DCOMP_FUNCTION_TYPE);

  // The operators found by text and operand count.
  auto op = cp_demangled_name_to_comp("A::operator new[]()", nullptr);
  ASSERT_NE(op, nullptr);
  // The typed name's left child is the qualified name A::operator new[], and the right child of
  // that is the operator.
  const demangle_component* name = op->tree->u.sub.left->u.sub.right;
  ASSERT_EQ(name->type, DCOMP_OPERATOR);
  // The operator's entry holds the text without the word "operator" and the space after it.
  EXPECT_STREQ(name->u.op->name, "new[]");

  auto special = cp_demangled_name_to_comp("construction vtable for A-in-B", nullptr);
  ASSERT_NE(special, nullptr);
  // The kind of special symbol is the type of the root node, not a name inside the tree.
  EXPECT_EQ(special->tree->type, DCOMP_CONSTRUCTION_VTABLE);
  auto keyed = cp_demangled_name_to_comp("global constructors keyed to foo.c", nullptr);
  ASSERT_NE(keyed, nullptr);
  EXPECT_EQ(keyed->tree->type, DCOMP_GLOBAL_CONSTRUCTORS);

  // Trees are independent objects: a second parse leaves the first intact.
  auto first = cp_demangled_name_to_comp("first::name", nullptr);
  auto second = cp_demangled_name_to_comp("second(int)", nullptr);
  // Printed only after the second parse, so storage shared between parses would show up here as
  // wrong text.
  char* printed = cp_comp_to_string(first->tree, 10);
  EXPECT_STREQ(printed, "first::name");
  free(printed);
}

TEST(CpNameParser, FailuresReturnAMessage) {
  struct Case {
    const char* text;
    const char* message;
  };
  // The quoted part starts at the token that stopped the parser and runs to the end of the input.
  // In S<1>2> the first > closes the argument list, so the error is near 2>. Input that ends too
  // early, like A::, quotes nothing.
  const Case cases[] = {
      {"f(...)", "syntax error, near `...)'"},
      {"f(\"x\")", "unexpected string literal, near `\"x\")'"},
      {"a#b", "invalid character, near `#b'"},
      {"S<1.5q>", "invalid number, near `1.5q>'"},
      {"S<''>", "empty character constant, near `''>'"},
      {"S<'ab'>", "invalid character constant, near `'ab'>'"},
      {"struct A", "syntax error, near `struct A'"},
      {"S<a.b>", "syntax error, near `.b>'"},
      {"S<sizeof(int)>", "syntax error, near `sizeof(int)>'"},
      {"A::", "syntax error, near `'"},
      {"", "syntax error, near `'"},
      {"S<1>2>", "syntax error, near `2>'"},
      // Cut to 57 characters before the closing quote.
      {"f(...) aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
       "syntax error, near `...) aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'"},
  };
  for (const Case& c : cases) {
    std::string message;
    EXPECT_EQ(cp_demangled_name_to_comp(c.text, &message), nullptr) << c.text;
    EXPECT_EQ(message, c.message) << c.text;
  }
  // The message pointer is optional on failure too.
  EXPECT_EQ(cp_demangled_name_to_comp("f(...)", nullptr), nullptr);
}

TEST(CpNameParser, DeepNestingEndsInAMessage) {
  std::string deep;
  // 20000 open lists make 40000 characters with none closed, and the expected message is about the
  // stack, not about syntax.
  for (int i = 0; i < 20000; i++) deep += "A<";
  std::string message;
  EXPECT_EQ(cp_demangled_name_to_comp(deep.c_str(), &message), nullptr);
  // rfind with position 0 tests for a prefix; the quoted remainder is left unchecked.
  EXPECT_EQ(message.rfind("parser stack overflow, near `", 0), 0u) << message;
}

}  // namespace

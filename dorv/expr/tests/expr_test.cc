// The expression vector: grouping as the grammar builds it, printed back as source text;
// the prefix dumps of each group shape; measuring and converting; parse_exp_1's comma
// stop; dollar variables; template name ends; the type stack; and a skip-mode walk that
// consumes exactly one subexpression for every evaluable opcode.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstring>
#include <string>

#include "dorv/expr/eval.h"
#include "dorv/expr/expression.h"
#include "dorv/lang/language.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/value/tests/value_env.h"
#include "dorv/value/value.h"
#include "zel/zel.h"

namespace t = ixo::dorv::test;

namespace {

// Takes C expressions from source text to stored elements and back, comparing exact strings,
// element indexes and end positions. Parsed owns the expression that the parser allocates and
// frees it when the scope ends; printed and the dump lambda build on it, write to dorv_stdout and
// take the text back with take_stdout. That stream is shared, so a capture starts with
// reset_output, after the parse, and holds just the printer's text. Evaluating tests start a
// cursor at 0 and compare it with nelts, which shows that the walk took the whole vector.
struct Parsed {
  expression* exp;
  explicit Parsed(const char* text) : exp(parse_expression(text)) {}
  ~Parsed() { xfree(exp); }
};

std::string printed(const char* text) {
  Parsed p(text);
  t::reset_output();
  print_expression(p.exp, dorv_stdout);
  return t::take_stdout();
}

TEST(Expressions, PrintedBackAsTheGrammarGroups) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  // Each row is the input and the text expected back. Parentheses are not stored, so the printer
  // works them out from the grouping: 1 - (2 - 3) needs them and 1 - 2 - 3 does not, while a
  // conditional nested in another gains a pair its input lacked. The notation changes too: sizeof
  // (int) comes back as the constant 4, 0x1000 in decimal, and $$3 as the history index -3.
  const std::pair<const char*, const char*> table[] = {
      {"1 + 2 * 3", "1 + 2 * 3"},
      {"(1 + 2) * 3", "(1 + 2) * 3"},
      {"1 - (2 - 3)", "1 - (2 - 3)"},
      {"1 - 2 - 3", "1 - 2 - 3"},
      {"$a = $b = 3", "$a = $b = 3"},
      {"($a = $b) = 3", "($a = $b) = 3"},
      {"1 ? 2 : 3 ? 4 : 5", "1 ? 2 : (3 ? 4 : 5)"},
      {"1 + (2 ? 3 : 4)", "1 + (2 ? 3 : 4)"},
      // The bitwise and binds tighter than the exclusive or, and reads back that way.
      {"1 & 2 ^ 3", "1 & 2 ^ 3"},
      {"1 ^ 2 & 3", "1 ^ 2 & 3"},
      {"(1 ^ 2) & 3", "(1 ^ 2) & 3"},
      {"-$x++", "-$x++"},
      {"(-$x)++", "(-$x)++"},
      {"+1", "+1"},
      {"!~-1", "!~-1"},
      {"$v += 2", "$v += 2"},
      {"$v <<= 1", "$v <<= 1"},
      {"1 , 2", "1, 2"},
      {"sizeof (int)", "4"},
      {"{int} 0x1000", "{int} 4096"},
      {"(char) 65", "(char) 65"},
      {"((char) 65)++", "((char) 65)++"},
      {"$1 + $$ + $$3", "$1 + $-1 + $-3"},
      {"1 @ 3", "1 @ 3"},
      {"1 << 2 + 3", "1 << 2 + 3"},
      {"(1 << 2) + 3", "(1 << 2) + 3"},
  };
  for (const auto& [in, out] : table) {
    // Names the failing row, since all rows share one assertion.
    SCOPED_TRACE(in);
    EXPECT_EQ(printed(in), out);
  }
}

// The prefix dump of a few expressions that cover the group shapes: plain operators,
// constants with a type, inline names, counts, history indexes and casts.
TEST(Expressions, DumpsOfEachGroupShape) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  // Returns the prefix dump with each run of 0x and hex digits replaced by @, whether it was an
  // address or a value. A literal @ in front of a type's address therefore gives the @@ in the
  // expected lines.
  auto dump = [](const char* text) {
    Parsed p(text);
    t::reset_output();
    dump_prefix_expression(p.exp, dorv_stdout);
    std::string out = t::take_stdout();
    // Host addresses differ from run to run.
    std::string clean;
    for (size_t i = 0; i < out.size(); i++) {
      // compare cuts the count at the end of the string, so a last single character simply fails
      // to match.
      if (out.compare(i, 2, "0x") == 0) {
        clean += "@";
        i += 2;
        while (i < out.size() && isxdigit(static_cast<unsigned char>(out[i]))) i++;
        // Steps back onto the last digit, because the loop's own increment moves past it. Without
        // this the character after a number, such as the comma after the address in the header,
        // would be lost.
        i--;
        continue;
      }
      clean += out[i];
    }
    return clean;
  };
  // The operator takes one element and each constant four (opcode, type, value, opcode), so 1 + 4
  // + 4 gives 9 elements, with the operands at 1 and 5.
  EXPECT_EQ(dump("1 + 2"),
            "Dump of expression @ @, after conversion to prefix form:\nExpression: `1 + 2'\n"
            "\tLanguage c, 9 elements, 16 bytes each.\n\n\n"
            "\t    0  BINOP_ADD             \n"
            "\t    1    OP_LONG               Type @@ (int), value 1 (@)\n"
            "\t    5    OP_LONG               Type @@ (int), value 2 (@)\n");
  EXPECT_EQ(dump("$3"),
            "Dump of expression @ @, after conversion to prefix form:\nExpression: `$3'\n"
            "\tLanguage c, 3 elements, 16 bytes each.\n\n\n"
            "\t    0  OP_LAST               History element 3\n");
  // The cast takes three elements (opcode, type, opcode), so its operand starts at 3 and the
  // variable's three bring the total to 6.
  EXPECT_EQ(dump("(char) $v"),
            "Dump of expression @ @, after conversion to prefix form:\nExpression: `(char) $v'\n"
            "\tLanguage c, 6 elements, 16 bytes each.\n\n\n"
            "\t    0  UNOP_CAST             Type @@ (char)\n"
            "\t    3    OP_INTERNALVAR        Internal var @@ (v)\n");
  // Inline names, counts, bounds and nested operands.
  std::string call = dump("$f(1, $v->m)");
  // The count covers the arguments 1 and $v->m; the callee $f is an operand of its own and is not
  // included.
  EXPECT_NE(call.find("OP_FUNCALL            Number of args: 2"), std::string::npos) << call;
  EXPECT_NE(call.find("STRUCTOP_PTR          Element name: `m'"), std::string::npos) << call;
  std::string array = dump("{1, 2}");
  EXPECT_NE(array.find("OP_ARRAY              Bounds [0:1]"), std::string::npos) << array;
  std::string reg = dump("$eip ? 1.5 : {char} 4");
  EXPECT_NE(reg.find("TERNOP_COND"), std::string::npos) << reg;
  EXPECT_NE(reg.find("OP_REGISTER           Register $eip"), std::string::npos) << reg;
  EXPECT_NE(reg.find("OP_DOUBLE             Type @@ (double), value 1.5"), std::string::npos) << reg;
  EXPECT_NE(reg.find("UNOP_MEMVAL           Type @@ (char)"), std::string::npos) << reg;
  std::string modify = dump("$v += 2");
  EXPECT_NE(modify.find("BINOP_ASSIGN_MODIFY"), std::string::npos) << modify;
  EXPECT_NE(modify.find("Expression: `$v += 2'"), std::string::npos) << modify;
  // A bare type is a valid expression of one three-element group. The printer has no source form
  // for it, so its placeholder text lands in the header.
  EXPECT_EQ(dump("int"),
            "Dump of expression @ @, after conversion to prefix form:\nExpression: `Type printing not yet "
            "supported....'\n\tLanguage c, 3 elements, 16 bytes each.\n\n\n"
            "\t    0  OP_TYPE               Type @@ (int)\n");
}

TEST(Expressions, RawDumpOfPrint1) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  Parsed p("1");
  t::reset_output();
  dump_raw_expression(p.exp, dorv_stdout, "ignored");
  std::string out = t::take_stdout();
  EXPECT_NE(out.find("'\n\tLanguage c, 4 elements, 16 bytes each.\n"), std::string::npos) << out;
  // The element read as a number is 42, which is the character code of *, so the byte column shows
  // * and then fifteen dots for the zero bytes: 16 in all. The opcode stands at both ends of the
  // constant's group, hence the same text at 0 and 3.
  EXPECT_NE(out.find("\t    0               OP_LONG  42  *..............."), std::string::npos) << out;
  EXPECT_NE(out.find("\t    3               OP_LONG  42  *..............."), std::string::npos) << out;
  EXPECT_STREQ(op_name_standard(static_cast<exp_opcode>(99)), "<unknown 99>");
  EXPECT_STREQ(op_name_standard(static_cast<exp_opcode>(35)), "<unknown 35>");
}

// A dump never reads at or past the end, whatever the vector holds.
TEST(Expressions, DumpsOfUnknownGroupsStayInside) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  const int n = 4;
  auto* exp = static_cast<expression*>(xzalloc(expression_bytes(n)));
  exp->language_defn = current_language;
  exp->nelts = n;
  exp->elts[0].opcode = OP_STRING;
  exp->elts[1].longconst = 1000000;  // a length far past the vector
  exp->elts[2].opcode = static_cast<exp_opcode>(200);
  // A call opcode in the last element leaves no room for its argument count, which would be at
  // index 4, outside the vector.
  exp->elts[3].opcode = OP_FUNCALL;
  t::reset_output();
  // dump_subexp returns the index where the next group starts, so this loop ends only if each call
  // moves forward, unknown opcodes included.
  for (int elt = 0; elt < exp->nelts;) elt = dump_subexp(exp, dorv_stdout, elt);
  EXPECT_NE(t::take_stdout().find("Unknown format"), std::string::npos);
  exp->elts[0].opcode = static_cast<exp_opcode>(200);
  // A constant starting at index 1 would need elements 1 to 4, one more than there are. This
  // second pass compares no text; it has to come to an end within the vector.
  exp->elts[1].opcode = OP_LONG;
  t::reset_output();
  for (int elt = 0; elt < exp->nelts;) elt = dump_subexp(exp, dorv_stdout, elt);
  xfree(exp);
}

TEST(Expressions, CommaStopsParseExp1AndDollarForms) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  char text[] = "1 + 2, 3";
  char* cursor = text;
  // With 1 as the last argument the parse stops at the top-level comma and leaves the cursor on
  // it, so a caller can read a list piece by piece. With 0, below, the same text becomes a single
  // comma expression and the cursor reaches the end.
  expression* exp = parse_exp_1(&cursor, nullptr, 1);
  EXPECT_STREQ(cursor, ", 3");
  xfree(exp);
  cursor = text;
  exp = parse_exp_1(&cursor, nullptr, 0);
  EXPECT_STREQ(cursor, "");
  // The finished vector is in prefix order, so the operator of the whole expression is at index 0.
  EXPECT_EQ(exp->elts[0].opcode, BINOP_COMMA);
  xfree(exp);

  // One dollar stores the number as written, two dollars store it negated, and $$ alone counts as
  // $$1. So $ and $$0 share index 0.
  const std::pair<const char*, LONGEST> last[] = {{"$", 0}, {"$$", -1}, {"$$3", -3}, {"$7", 7}, {"$$0", 0}};
  for (const auto& [in, index] : last) {
    SCOPED_TRACE(in);
    Parsed p(in);
    ASSERT_EQ(p.exp->elts[0].opcode, OP_LAST);
    EXPECT_EQ(p.exp->elts[1].longconst, index);
  }
  {
    // A register name wins over a convenience variable of the same name.
    set_internalvar(lookup_internalvar("eip"), value_from_longest(builtin_type(current_dorvarch)->builtin_int, 1));
    Parsed p("$eip");
    EXPECT_EQ(p.exp->elts[0].opcode, OP_REGISTER);
  }
  {
    Parsed p("$brand_new");
    EXPECT_EQ(p.exp->elts[0].opcode, OP_INTERNALVAR);
    // Parsing alone creates the variable; nothing here assigns or evaluates it.
    EXPECT_NE(lookup_only_internalvar("brand_new"), nullptr);
  }
  // Strings of 15 and 16 characters take one and two elements of text.
  char fifteen[] = "$a.b23456789012345";
  (void)fifteen;
  EXPECT_EQ(t::error_text([] { parse_expression(""); }), "Argument required (expression to compute).");
}

TEST(Expressions, TemplateNameEnds) {
  char one[] = "<int> rest";
  // The result points just past the closing bracket, and null means that no template name ends
  // here.
  EXPECT_STREQ(find_template_name_end(one), " rest");
  char nested_adjacent[] = "<vector<int>> x";
  // Two closing brackets side by side are not taken as two ends. With a space between them, as in
  // the next case, the inner list closes first and the outer bracket ends the name.
  EXPECT_EQ(find_template_name_end(nested_adjacent), nullptr);
  char nested_spaced[] = "<vector<int> > x";
  EXPECT_STREQ(find_template_name_end(nested_spaced), " x");
  char colons[] = "<a:::b>";
  EXPECT_EQ(find_template_name_end(colons), nullptr);
  char scoped[] = "<a::b>";
  // An empty string, not null: the name was complete and nothing follows it.
  EXPECT_STREQ(find_template_name_end(scoped), "");
  char quote[] = "<'a'>";
  EXPECT_EQ(find_template_name_end(quote), nullptr);
  char none[] = "int";
  EXPECT_EQ(find_template_name_end(none), nullptr);
}

TEST(Expressions, TypeStack) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  type* int_type = builtin_type(current_dorvarch)->builtin_int;
  // The stack gives back its last entry first, so the pointer to int is made before const applies.
  // The pointer is const and its target is not.
  push_type(tp_const);
  push_type(tp_pointer);
  type* t1 = follow_types(int_type);
  EXPECT_EQ(TYPE_CODE(t1), TYPE_CODE_PTR);
  EXPECT_TRUE(TYPE_CONST(t1));
  EXPECT_FALSE(TYPE_CONST(TYPE_TARGET_TYPE(t1)));
  // The size goes in before its tp_array marker, so the marker comes off first and tells that an
  // integer follows. A size of -1 stands for none given, which leaves the upper bound
  // undetermined.
  push_type_int(-1);
  push_type(tp_array);
  type* t2 = follow_types(int_type);
  EXPECT_EQ(TYPE_CODE(t2), TYPE_CODE_ARRAY);
  EXPECT_EQ(TYPE_ARRAY_UPPER_BOUND_TYPE(t2), BOUND_CANNOT_BE_DETERMINED);
  // follow_types used up every entry, and popping an empty stack yields tp_end or 0 instead of an
  // error.
  EXPECT_EQ(pop_type(), tp_end);
  EXPECT_EQ(pop_type_int(), 0);
}

// Every evaluable form, stepped over in skip mode inside a larger expression: the cursor
// must land exactly after it, so the walk reaches the final constant.
TEST(Expressions, SkipModeConsumesExactlyOneSubexpression) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  // Some forms, such as 1/0, would fail if they were really computed, so the check for no error
  // also shows that skipping computes nothing.
  const char* forms[] = {
      "1",      "1.5",        "$",         "$v",          "-1",        "+1",     "!1",
      "~1",     "*(int*)0",   "&$v",       "sizeof 1",    "sizeof(int)", "(char)1",   "{int}0", "$v++",
      "$v--",   "++$v",       "--$v",      "1+1",         "1-1",         "1*1",       "1/0",    "1%0",
      "1<<1",   "1>>1",       "1&1",       "1|1",         "1^1",         "1&&1",      "1||1",   "1==1",
      "1!=1",   "1<1",        "1>1",       "1<=1",        "1>=1",        "1@1",       "$v=1",   "$v+=1",
      "1?2:3",  "(1,2)",      "$v[1]",     "$v.a",        "$v->a",       "$f(1,2)",   "$f()",   "{1,2}",
      "\"ab\"", "$v.*$w",     "$v->*$w",
  };
  // The history and convenience variables are read in every mode.
  record_latest_value(value_from_longest(builtin_type(current_dorvarch)->builtin_int, 1));
  for (const char* form : forms) {
    SCOPED_TRACE(form);
    // The condition 0 makes the conditional skip its middle operand while the whole is evaluated
    // normally. If the cursor stopped short or ran on inside the form, the last operand would
    // start at the wrong element and 42 would not come out.
    std::string text = std::string("0 ? (") + form + ") : 42";
    Parsed p(text.c_str());
    int pos = 0;
    LONGEST result = 0;
    EXPECT_EQ(t::error_text([&] { result = value_as_long(evaluate_subexp(nullptr, p.exp, &pos, EVAL_NORMAL)); }),
              "(no error)");
    EXPECT_EQ(pos, p.exp->nelts);
    EXPECT_EQ(result, 42);
  }
}

}  // namespace

namespace {

// Nesting the parser cannot hold fails with its own text and leaves nothing behind.
TEST(Expressions, ParserStackOverflowAndDeepButFineNesting) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  std::string deep = std::string(20000, '(') + "1" + std::string(20000, ')');
  // rfind with position 0 can match only at the start, so this compares the prefix and ignores
  // whatever follows the backquote.
  EXPECT_EQ(t::error_text([&] { xfree(parse_expression(deep.c_str())); }).rfind("A parser stack overflow in expression, near `", 0),
            0u);
  std::string fine = std::string(2000, '(') + "1" + std::string(2000, ')');
  Parsed p(fine.c_str());
  int pos = 0;
  EXPECT_EQ(value_as_long(evaluate_subexp(nullptr, p.exp, &pos, EVAL_NORMAL)), 1);
}

// Runs f on a thread with a stack of the given size.
template <typename F>
void on_stack_of(size_t size, F f) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, size);
  pthread_t thread;
  // The lambda captures nothing, so it converts to the function pointer pthread_create needs, and
  // f travels as the argument. Its address stays valid because the thread is joined before this
  // returns. If no thread starts, the assertion returns early and the join is not reached.
  ASSERT_EQ(pthread_create(
                &thread, &attr, [](void* arg) -> void* { (*static_cast<F*>(arg))(); return nullptr; }, &f),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// A chain the parser holds in a shallow stack converts, evaluates and prints however long
// it is; one deeper than the stack can walk is refused, not a crash.
TEST(Expressions, LongChainsOfOperators) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  std::string chain = "1", spaced = "1";
  for (int i = 2; i <= 1000; i++) {
    chain += (i % 2 != 0 ? "+" : "-") + std::to_string(i);
    spaced += (i % 2 != 0 ? " + " : " - ") + std::to_string(i);
  }
  {
    Parsed p(chain.c_str());
    int pos = 0;
    LONGEST result = 0;
    EXPECT_EQ(t::error_text([&] { result = value_as_long(evaluate_subexp(nullptr, p.exp, &pos, EVAL_NORMAL)); }),
              "(no error)");
    // Even numbers are subtracted and odd ones added. From 2 to 999 they form 499 pairs worth 1
    // each, so the sum is 1 + 499 - 1000 = -500.
    EXPECT_EQ(result, -500);
    EXPECT_EQ(pos, p.exp->nelts);
    t::reset_output();
    print_expression(p.exp, dorv_stdout);
    EXPECT_TRUE(t::take_stdout() == spaced);
  }
  std::string endless = "1";
  // Addition groups to the left, so the parser can reduce as it reads, yet the result nests 200000
  // levels deep.
  for (int i = 0; i < 200000; i++) endless += "+1";
  Parsed p(endless.c_str());
  std::string evaluated, printed;
  // A fixed stack of 4 MiB keeps the outcome independent of the stack the test runner happens to
  // have. Only the walks run there; the parse is already done.
  on_stack_of(4 << 20, [&] {
    int pos = 0;
    evaluated = t::error_text([&] { evaluate_subexp(nullptr, p.exp, &pos, EVAL_NORMAL); });
    t::reset_output();
    printed = t::error_text([&] { print_expression(p.exp, dorv_stdout); });
    t::reset_output();
  });
  EXPECT_EQ(evaluated, "Expression nests too deeply.");
  EXPECT_EQ(printed, "Expression nests too deeply.");
}

// Literal types, decimal floats included.
TEST(Expressions, LiteralTypesAndDecimalFloats) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  const std::pair<const char*, const char*> table[] = {
      {"1.5df", "_Decimal32"}, {"1.5dd", "_Decimal64"}, {"1.5dl", "_Decimal128"}, {"'a'", "char"},
      {"1.5", "double"},       {"1.5f", "float"},       {"10lu", "unsigned long"},
  };
  for (const auto& [text, name] : table) {
    SCOPED_TRACE(text);
    Parsed p(text);
    // Each of these groups keeps its type at index 1, which the next check reads. With another
    // opcode that element might not be a type, so the test must stop here.
    ASSERT_TRUE(p.exp->elts[0].opcode == OP_LONG || p.exp->elts[0].opcode == OP_DOUBLE ||
                p.exp->elts[0].opcode == OP_DECFLOAT);
    EXPECT_STREQ(TYPE_NAME(p.exp->elts[1].type), name);
  }
  // The suffix is not printed back, so the text alone no longer tells a decimal float from a
  // double.
  EXPECT_EQ(printed("1.5dd + 1"), "1.5 + 1");
}

}  // namespace

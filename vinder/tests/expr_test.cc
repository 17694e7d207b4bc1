// Expression trees: folding while scripts are read, evaluation in the later phases,
// section-relative values, the built-in functions, the defined arithmetic and the printer.
#include <gtest/gtest.h>

#include <unistd.h>

#include "vinder/script/tokens.h"
#include "vinder/tests/tree_dump.h"
#include "zel/link/link.h"

using namespace vinder_unit;

namespace {

class VinderExpr : public LinkerState {
 protected:
  void SetUp() override {
    LinkerState::SetUp();
    char name[] = "/tmp/vinder-expr-XXXXXX";
    int fd = mkstemp(name);
    close(fd);
    path_ = name;
    output_zel = zel_openw(path_.c_str(), "elf32-i386");
    ASSERT_TRUE(output_zel);
    zel_set_format(output_zel, zel_object);
    link_info.hash = zel_link_hash_table_create(output_zel);
    default_target_name = "elf32-i386";
    expld.phase = phase_parse;
  }
  void TearDown() override {
    expld.phase = phase_parse;
    zel_link_hash_table_free(output_zel, link_info.hash);
    zel_close(output_zel);
    output_zel = nullptr;
    link_info.hash = nullptr;
    unlink(path_.c_str());
    LinkerState::TearDown();
  }
  // The tree of "x = EXPR;" as the tree printer writes its source.
  std::string source_of(const std::string& exp) {
    lang_finish();
    lang_setup();
    EXPECT_TRUE(parse("x = " + exp + ";"));
    lang_statement_union_type* last = statement_list.head;
    while (last->header.next) last = last->header.next;
    EXPECT_EQ(last->header.type, lang_assignment_statement_enum);
    return print_tree(last->assignment_statement.exp->assign.src);
  }
  std::string path_;
};

TEST_F(VinderExpr, FoldingWhileRead) {
  struct { const char* exp; const char* tree; } rows[] = {
      {"4 * 2", "0x8"},
      {"1 + 2 * 3 - 4", "0x3"},
      {"(1 + 2) * 3", "0x9"},
      {"1 ? 5 : 6", "0x5"},
      {"-1", "0xffffffff"},
      {"!0 + ~ 0", "0x0"},
      {"~0", "~0"},  // "~" begins a name in expressions
      {"MAX (3, 9) + MIN (3, 9)", "0xc"},
      {"ABSOLUTE (16)", "0x10"},
      {"0x80000000 / -1", "0x80000000"},
      {"0x80000000 % -1", "0x0"},
      {"1 << 32", "0x0"},
      {"0xffffffff >> 33", "0x0"},
      {"CONSTANT (MAXPAGESIZE)", "0x1000"},
      {"CONSTANT (COMMONPAGESIZE)", "0x1000"},
      {"7 == 7 && 1 || 0", "0x1"},
      // Names and the location counter wait for the link.
      {"sym + 4", "(sym + 0x4)"},
      {". + 4", "(. + 0x4)"},
      {"ALIGN (8)", "ALIGN (0x8)"},
      {"DEFINED (foo)", "DEFINED (foo)"},
      {"SIZEOF (.text)", "SIZEOF (.text)"},
      {"DATA_SEGMENT_RELRO_END (24, .)", "(. DATA_SEGMENT_RELRO_END 0x18)"},
      {"SEGMENT_START(\"text\", 0x100)", "0x100"},  // no -Ttext: the default
  };
  for (auto& r : rows) EXPECT_EQ(source_of(r.exp), r.tree) << r.exp;
  EXPECT_EQ(source_of("MIN (a, 2)"), "(a <code " + std::to_string(MIN_K) + "> 0x2)");
  EXPECT_EQ(source_of("a ? b : c"), "a?b:c");
}

TEST_F(VinderExpr, CompoundAssignmentIsPlainAssignment) {
  ASSERT_TRUE(parse("x += 4; x = x + 4; y <<= 1; y = y << 1; PROVIDE (z = 1); PROVIDE_HIDDEN (w = 2);"));
  std::string dump = dump_statements();
  EXPECT_EQ(dump,
            "input -\nsection *ABS* type 0 align -1 subalign -1\n"
            "assign x = (x + 0x4)\nassign x = (x + 0x4)\n"
            "assign y = (y << 0x1)\nassign y = (y << 0x1)\n"
            "assign PROVIDE (z, 0x1)\nassign PROVIDE (w, 0x2)\n");
}

TEST_F(VinderExpr, SectionRelativeArithmetic) {
  zel_section* sec = zel_make_section(output_zel, ".data");
  ASSERT_TRUE(sec);
  sec->vma = 0x1000;
  sec->output_section = sec;
  sec->output_offset = 0;
  etree_type* rel = expr_section_relative(sec, 0x10);
  etree_type* plus = expr_binary('+', rel, expr_number(4));
  etree_type* minus = expr_binary('-', rel, expr_number(4));
  etree_type* times = expr_binary('*', rel, expr_number(2));
  etree_type* align = expr_unary(ALIGN_K, expr_number(8));
  etree_type* back = expr_assign('=', ".", expr_number(0x10));
  etree_type* up = expr_assign('=', ".", expr_binary('+', expr_name(NAME, "."), expr_number(4)));
  expld.phase = phase_allocate;
  // A relative value keeps its section through + and - with a number of the section.
  zel_vma dot = 0x1010;
  expr_evaluate_at(plus, sec, &dot);
  ASSERT_TRUE(expld.result.valid_p);
  EXPECT_EQ(expld.result.section, sec);
  EXPECT_EQ(expld.result.value, 0x14u);
  expr_evaluate_at(minus, sec, &dot);
  EXPECT_EQ(expld.result.section, sec);
  EXPECT_EQ(expld.result.value, 0xcu);
  // Two operands of one section combine as they are, whatever the operator.
  expr_evaluate_at(times, sec, &dot);
  EXPECT_EQ(expld.result.section, sec);
  EXPECT_EQ(expld.result.value, 0x20u);
  // At top level both operands become absolute.
  expr_evaluate(plus);
  EXPECT_TRUE(zel_is_abs_section(expld.result.section));
  EXPECT_EQ(expld.result.value, 0x1014u);
  // ALIGN rounds the location counter, relative to the evaluation section.
  dot = 0x1011;
  expr_evaluate_at(align, sec, &dot);
  EXPECT_EQ(expld.result.value, 0x18u);
  EXPECT_EQ(expld.result.section, sec);
  // Inside a section a number is relative to it: ". = 0x10" is 0x1010, and ". = . + 4"
  // advances by 4; a move below the counter ends the link.
  dot = 0x1000;
  expr_evaluate_at(back, sec, &dot);
  EXPECT_EQ(dot, 0x1010u);
  expr_evaluate_at(up, sec, &dot);
  EXPECT_EQ(dot, 0x1014u);
  testing::internal::CaptureStderr();
  EXPECT_THROW(expr_evaluate_at(back, sec, &dot), fatal_stop);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "built in linker script:1 cannot move location counter backwards "
            "(from 00001014 to 00001010)\n");
  // At top level the same move is allowed.
  dot = 0x20;
  expr_evaluate_at(back, &zel_abs_section, &dot);
  EXPECT_EQ(dot, 0x10u);
}

TEST_F(VinderExpr, DefinedAndUndefined) {
  zel_link_hash_entry* h = zel_link_hash_lookup(link_info.hash, "known", true, true, false);
  h->type = zel_link_entry_defined;
  h->u.def.section = &zel_abs_section;
  h->u.def.value = 0x42;
  etree_type* known = expr_name(DEFINED, "known");
  etree_type* missing = expr_name(NAME, "missing");
  etree_type* value = expr_name(NAME, "known");
  etree_type* unknown = expr_name(DEFINED, "unknown");
  expld.phase = phase_allocate;
  expr_evaluate(known);
  EXPECT_EQ(expld.result.value, 1u);
  expr_evaluate(unknown);
  EXPECT_EQ(expld.result.value, 0u);
  expr_evaluate(value);
  EXPECT_EQ(expld.result.value, 0x42u);
  // An undefined name in the final phase ends the link.
  expld.phase = phase_final;
  testing::internal::CaptureStderr();
  EXPECT_THROW(expr_evaluate(missing), fatal_stop);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "built in linker script:1: undefined symbol `missing' referenced in expression\n");
}

TEST_F(VinderExpr, FillValues) {
  ASSERT_TRUE(parse("a = 0x1234; b = 1234; c = 0x123;"));
  lang_statement_union_type* s = statement_list.head->header.next->header.next;
  fill_type* f = expr_fill_value(s->assignment_statement.exp->assign.src, nullptr, "fill");
  ASSERT_EQ(f->size, 2u);
  EXPECT_EQ(f->data[0], 0x12);
  EXPECT_EQ(f->data[1], 0x34);
  s = s->header.next;
  f = expr_fill_value(s->assignment_statement.exp->assign.src, nullptr, "fill");
  ASSERT_EQ(f->size, 4u);
  EXPECT_EQ(f->data[2], 0x04);
  EXPECT_EQ(f->data[3], 0xd2);
  s = s->header.next;
  f = expr_fill_value(s->assignment_statement.exp->assign.src, nullptr, "fill");
  ASSERT_EQ(f->size, 2u);
  EXPECT_EQ(f->data[0], 0x01);
  EXPECT_EQ(f->data[1], 0x23);
}

TEST_F(VinderExpr, DivisionByZeroIsFatal) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(parse("\n\nx = 1 / 0;"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "test.ld:3 / by zero\n");
}

}  // namespace

// Lookups over the hand-built program of program_fixture.h.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dorv/arch/tests/arch_env.h"
#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/dictionary.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/pc_lookup.h"
#include "dorv/symtab/tests/program_fixture.h"
#include "dorv/tests/lang_env.h"
#include "dorv/tests/test_env.h"
#include "zel/zel.h"

namespace {

block* block_at(const Program& p, CORE_ADDR off) { return block_for_pc(p.at(off)); }

TEST(SymbolLookup, ScopesShadowOutward) {
  Program p;
  block* inner = block_at(p, 0x125);
  block* fmain = block_at(p, 0x110);
  ASSERT_NE(inner, nullptr);
  EXPECT_NE(inner, fmain);
  EXPECT_EQ(inner->superblock, fmain);

  struct Case {
    const char* name;
    const block* from;
    address_class cls;
    CORE_ADDR value;
  } cases[] = {
      {"x", inner, LOC_LOCAL, 0},                 // the nested block's local
      {"x", fmain, LOC_ARG, 0},                   // the parameter
      {"y", fmain, LOC_LOCAL, 0},                 // a local wins over a parameter of its name
      {"x", block_at(p, 0x190), LOC_STATIC, 0x1004},  // in helper: the file's static
      {"x", nullptr, LOC_STATIC, 0x1000},         // no block: the global
  };
  for (const Case& c : cases) {
    symtab* s = nullptr;
    symbol* sym = lookup_symbol(c.name, c.from, VAR_DOMAIN, nullptr, &s);
    ASSERT_NE(sym, nullptr) << c.name;
    EXPECT_EQ(SYMBOL_CLASS(sym), c.cls) << c.name;
    if (c.value != 0) EXPECT_EQ(sym->ginfo.value.address, c.value);
    EXPECT_EQ(s, p.a);
  }
  // Each file's static helper is found from inside that file only; from nowhere the
  // first static block in list order answers.
  EXPECT_EQ(lookup_symbol("helper", block_at(p, 0x310), VAR_DOMAIN, nullptr, nullptr)->symtab, p.b);
  EXPECT_EQ(lookup_symbol("helper", block_at(p, 0x110), VAR_DOMAIN, nullptr, nullptr)->symtab, p.a);
  EXPECT_EQ(lookup_symbol("other", block_at(p, 0x110), VAR_DOMAIN, nullptr, nullptr)->symtab, p.b);
  EXPECT_EQ(lookup_symbol("nosuch", nullptr, VAR_DOMAIN, nullptr, nullptr), nullptr);
  EXPECT_EQ(lookup_symbol("x", nullptr, STRUCT_DOMAIN, nullptr, nullptr), nullptr);
}

TEST(SymbolLookup, UnreadUnitIsReadOnceOnDemand) {
  Program p;
  p.add_unread_unit();
  symtab* s = nullptr;
  symbol* later = lookup_symbol("later", nullptr, VAR_DOMAIN, nullptr, &s);
  ASSERT_NE(later, nullptr);
  EXPECT_STREQ(s->filename, "c.c");
  EXPECT_EQ(lookup_symbol("later", nullptr, VAR_DOMAIN, nullptr, nullptr), later);
  EXPECT_EQ(p.reads, 1);
}

TEST(SymbolLookup, SymtabsByFileName) {
  Program p;
  p.add_unread_unit();
  EXPECT_EQ(lookup_symtab("a.c"), p.a);
  EXPECT_EQ(lookup_symtab("b.c"), p.b);  // by base name
  EXPECT_EQ(lookup_symtab("src/b.c"), p.b);
  EXPECT_EQ(p.reads, 0);
  symtab* c = lookup_symtab("c.c");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(p.reads, 1);
  EXPECT_EQ(lookup_symtab("nosuch.c"), nullptr);
}

TEST(PcLookup, LinesOfPcs) {
  Program p;
  struct Case {
    CORE_ADDR pc;
    int notcurrent;
    symtab* s;
    int line;
    CORE_ADDR start, end;
  } cases[] = {
      {0x104, 0, p.a, 10, 0x100, 0x108}, {0x10c, 0, p.a, 11, 0x108, 0x120},
      {0x108, 1, p.a, 10, 0x100, 0x108},  // a return address: the call's line
      {0x1a4, 0, p.h, 3, 0x1a0, 0x1c0},   // inline header code sharing the blockvector
      {0x1c4, 0, nullptr, 0, 0x1c4, 0},   // after the end marker: no line
      {0x354, 0, p.b, 9, 0x350, 0x400},
  };
  for (const Case& c : cases) {
    symtab_and_line sal = find_pc_line(p.at(c.pc), c.notcurrent);
    EXPECT_EQ(sal.symtab, c.s) << std::hex << c.pc;
    EXPECT_EQ(sal.line, c.line) << std::hex << c.pc;
    EXPECT_EQ(sal.pc, p.at(c.start)) << std::hex << c.pc;
    if (c.end != 0) EXPECT_EQ(sal.end, p.at(c.end)) << std::hex << c.pc;
  }
  // A pc outside every symtab keeps the pc as passed.
  symtab_and_line none = find_pc_line(0x10, 1);
  EXPECT_EQ(none.symtab, nullptr);
  EXPECT_EQ(none.pc, 0x10u);
}

TEST(PcLookup, LinesToPcs) {
  Program p;
  int index, exact;
  EXPECT_EQ(find_line_symtab(p.a, 13, &index, &exact), p.a);  // no code on 13: line 15
  EXPECT_EQ(p.a->linetable->item[index].line, 15);
  EXPECT_EQ(exact, 0);
  CORE_ADDR pc;
  EXPECT_EQ(find_line_pc(p.a, 12, &pc), 1);
  EXPECT_EQ(pc, p.at(0x120));
  EXPECT_EQ(find_line_pc(p.a, 99, &pc), 0);
  EXPECT_EQ(pc, 0u);

  symtab_and_line sal{};
  sal.symtab = p.a;
  sal.line = 11;
  CORE_ADDR start, end;
  ASSERT_EQ(find_line_pc_range(sal, &start, &end), 1);
  EXPECT_EQ(start, p.at(0x108));
  EXPECT_EQ(end, p.at(0x120));
  sal.line = 13;  // served by line 15: an empty range at its start
  ASSERT_EQ(find_line_pc_range(sal, &start, &end), 1);
  EXPECT_EQ(start, p.at(0x130));
  EXPECT_EQ(end, start);

  sal.line = 12;
  symtabs_and_lines all = expand_line_sal(sal);
  ASSERT_EQ(all.nelts, 1);
  EXPECT_EQ(all.sals[0].pc, p.at(0x120));
  xfree(all.sals);

  // A line split into several rows in one block (a compiler writing columns) is one
  // location: each row drops the next one of its block, dropped rows included.
  p.a->linetable = p.lines({{10, 0x100}, {11, 0x108}, {11, 0x10c}, {11, 0x110}, {11, 0x118}, {12, 0x120}, {0, 0x1a0}});
  sal.line = 11;
  all = expand_line_sal(sal);
  ASSERT_EQ(all.nelts, 1);
  EXPECT_EQ(all.sals[0].pc, p.at(0x108));
  xfree(all.sals);
}

TEST(PcLookup, FunctionStartAndPartialFunction) {
  // The i386 prologue skipper, as start-up sets it, whatever other tests set before.
  ixo::dorv::test::init_architecture();
  Program p;
  // Functions are found through the partial symtab that covers the pc, here read already.
  partial_symtab* pa = allocate_psymtab("a.c", p.obj);
  pa->textlow = p.at(0x100);
  pa->texthigh = p.at(0x200);
  pa->symtab = p.a;
  pa->readin = 1;
  symbol* main_fn = lookup_symbol("main", nullptr, VAR_DOMAIN, nullptr, nullptr);
  ASSERT_NE(main_fn, nullptr);
  symtab_and_line sal = find_function_start_sal(main_fn, 1);
  // The function has no frame set-up to analyse: it starts at its second line.
  EXPECT_EQ(sal.pc, p.at(0x108));
  EXPECT_EQ(sal.line, 11);

  const char* name;
  CORE_ADDR start, end;
  ASSERT_EQ(find_pc_partial_function(p.at(0x125), &name, &start, &end), 1);
  EXPECT_STREQ(name, "main");
  EXPECT_EQ(start, p.at(0x100));
  EXPECT_EQ(end, p.at(0x180));
  EXPECT_EQ(find_pc_function(p.at(0x130)), main_fn);
  EXPECT_EQ(get_pc_function_start(p.at(0x130)), p.at(0x100));
  EXPECT_EQ(block_static_block(main_fn->ginfo.value.block), p.a->blockvector->block[STATIC_BLOCK]);
  EXPECT_EQ(block_static_block(p.a->blockvector->block[GLOBAL_BLOCK]), nullptr);
  EXPECT_EQ(block_at(p, 0x180)->function->ginfo.name, std::string("helper"));  // endaddr is not inside
  EXPECT_EQ(find_pc_partial_function(0x10, &name, &start, &end), 0);
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(ixo::dorv::test::take_stderr(), "");
}

}  // namespace

// A lookup made in a language other than the current one takes that language's non-local
// step too: asked in C while Ada is current, "X" is not folded to the global x (Ada's step
// also takes a name with an encoding suffix for its prefix, by dictionary order).
TEST(SymbolLookup, NonLocalStepOfTheLanguageAsked) {
  Program p;
  ixo::dorv::test::InLanguage ada(language_ada);
  block* fmain = block_at(p, 0x110);
  EXPECT_NE(lookup_symbol("X", nullptr, VAR_DOMAIN, nullptr, nullptr), nullptr);
  for (const block* from : {static_cast<const block*>(nullptr), static_cast<const block*>(fmain)}) {
    EXPECT_EQ(lookup_symbol_in_language("X", from, VAR_DOMAIN, language_c, nullptr, nullptr), nullptr);
    symbol* x = lookup_symbol_in_language("x", from, VAR_DOMAIN, language_c, nullptr, nullptr);
    ASSERT_NE(x, nullptr);
  }
}

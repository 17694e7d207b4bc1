// COFF line numbers of a hand-made object: runs out of address order are sorted, lines are
// relative to each function's ".bf" line base, the file comes from the chain of file
// symbols, an address far past the last function has no line, and lookups at ascending
// offsets, which resume from the section's cache, answer as fresh ones do. Then the same
// through vexil, and the DWARF of an lld-linked image, which is asked before COFF lines.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/harness.h"
#include "tests/zel_coff/coff_test_util.h"
#include "zel/coff/coff_backend.h"

using namespace coff_test;

namespace {

Symbol with_aux(Symbol s, const std::string& aux) {
  s.aux.push_back(aux);
  return s;
}

// Native entries: 0 file "lines_a.c" (next file at 12), 2 _f1 at 0x20, 4 its .bf (base 10),
// 6 _f2 at 0, 8 its .bf (base 20), 10 _f3 at 0x100 (no .bf after it), 11 _plain,
// 12 file "lines_b.c", 14 _g at 0x150.
Object lines_object() {
  Object obj;
  Section text = text_section();
  text.data = std::string(0x220, '\x90');
  text.lines = {{2, 0},  {0x24, 2}, {0x28, 3},   // _f1 first: out of order
                {6, 0},  {0x4, 2},  {0x8, 5},
                {10, 0}, {0x104, 2}};
  obj.sections.push_back(text);
  obj.symbols.push_back(with_aux(sym(".file", -2, 103, 12), "lines_a.c"));
  obj.symbols.push_back(with_aux(sym("_f1", 1, 2, 0x20, 0x20), std::string(18, '\0')));
  obj.symbols.push_back(with_aux(sym(".bf", 1, 101, 0x20), line_aux(10)));
  obj.symbols.push_back(with_aux(sym("_f2", 1, 2, 0, 0x20), std::string(18, '\0')));
  obj.symbols.push_back(with_aux(sym(".bf", 1, 101, 0), line_aux(20)));
  obj.symbols.push_back(sym("_f3", 1, 2, 0x100, 0x20));
  obj.symbols.push_back(sym("_plain", 1, 3, 0x108));
  obj.symbols.push_back(with_aux(sym(".file", -2, 103, 0), "lines_b.c"));
  obj.symbols.push_back(sym("_g", 1, 2, 0x150, 0x20));
  return obj;
}

struct Answer {
  zel_vma offset;
  const char* file;
  const char* function;  // null: none
  unsigned line;
};
const Answer kAnswers[] = {
    {0x2, "lines_a.c", "_f2", 20},   {0x5, "lines_a.c", "_f2", 21},
    {0x6, "lines_a.c", "_f2", 21},   {0x9, "lines_a.c", "_f2", 24},
    {0x26, "lines_a.c", "_f1", 11},  {0x30, "lines_a.c", "_f1", 12},
    // _f3 has no .bf after it: it keeps the base of the function before it in the walk.
    {0x104, "lines_a.c", "_f3", 11}, {0x160, "lines_b.c", "_f3", 11},
    {0x200, "lines_b.c", "_f3", 11}, {0x201, "lines_b.c", nullptr, 0},
};

void expect_answer(zel* file, const Answer& a) {
  SCOPED_TRACE(a.offset);
  const char* filename = nullptr;
  const char* function = nullptr;
  unsigned line = 99;
  std::vector<zel_symbol*> syms = read_symbols(file);
  syms.push_back(nullptr);
  ASSERT_TRUE(zel_find_nearest_line(file, file->sections, syms.data(), a.offset, &filename,
                                    &function, &line));
  EXPECT_STREQ(filename, a.file);
  EXPECT_STREQ(function, a.function);
  EXPECT_EQ(line, a.line);
}

TEST(CoffLines, RunsAreSortedAndEachSymbolPointsAtItsRun) {
  Built b(lines_object());
  ASSERT_NE(b.get(), nullptr);
  std::vector<zel_symbol*> syms = read_symbols(b.get());
  zel_line_entry* cache = b.get()->sections->line_numbers;
  ASSERT_NE(cache, nullptr);
  const char* starts[] = {"_f2", "_f1", "_f3"};
  const unsigned at[] = {0, 3, 6};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(cache[at[i]].line_number, 0u);
    ASSERT_NE(cache[at[i]].u.sym, nullptr);
    EXPECT_STREQ(cache[at[i]].u.sym->name, starts[i]);
    EXPECT_EQ(zel_get_lineno(b.get(), cache[at[i]].u.sym), &cache[at[i]]);
  }
  EXPECT_EQ(cache[8].line_number, 0u);
  EXPECT_EQ(cache[8].u.sym, nullptr);
}

TEST(CoffLines, NearestLineFreshAndAscending) {
  // Each lookup in a file of its own, then all of them in order in one file.
  for (const Answer& a : kAnswers) {
    Built fresh(lines_object());
    ASSERT_NE(fresh.get(), nullptr);
    expect_answer(fresh.get(), a);
  }
  Built one(lines_object());
  ASSERT_NE(one.get(), nullptr);
  for (const Answer& a : kAnswers) expect_answer(one.get(), a);
}

TEST(CoffLines, BadFunctionIndices) {
  struct Case {
    uint32_t word;
    const char* message;
  };
  const Case cases[] = {
      {500, "FILE: warning: illegal symbol index 500 in line numbers"},
      {3, ""},  // an auxiliary entry: a run of no known function, quietly
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    Messages messages;
    Object obj = lines_object();
    obj.sections[0].lines.push_back({c.word, 0});
    obj.sections[0].lines.push_back({0x0c, 4});
    Built b(obj);
    ASSERT_NE(b.get(), nullptr);
    EXPECT_EQ(read_symbols(b.get()).size(), 9u);
    if (*c.message)
      EXPECT_TRUE(messages.saw(c.message)) << messages.joined();
    else
      EXPECT_TRUE(messages.all().empty()) << messages.joined();
    expect_answer(b.get(), {0x26, "lines_a.c", "_f1", 11});
  }
  // A second run for the same function is reported.
  Messages messages;
  Object dup = lines_object();
  dup.sections[0].lines.push_back({2, 0});
  Built d(dup);
  ASSERT_NE(d.get(), nullptr);
  read_symbols(d.get());
  EXPECT_TRUE(messages.saw("FILE: warning: duplicate line number information for `_f1'"))
      << messages.joined();
  // A line table past the end of the file: the symbols are still read.
  Messages lost;
  Object cut = lines_object();
  std::string bytes = cut.build();
  size_t lnnoptr_at = 0x80 + 24 + 28;
  bytes[lnnoptr_at + 3] = 0x70;
  Built l(bytes);
  ASSERT_NE(l.get(), nullptr);
  EXPECT_EQ(read_symbols(l.get()).size(), 9u);
  EXPECT_TRUE(lost.saw("FILE: warning: line number table read failed")) << lost.joined();
}

TEST(CoffLines, VexilAnswersFromCoffLinesAndFromDwarf) {
  ixo::test::ScratchDir dir;
  std::string obj = dir.write("lines.obj", lines_object().build());
  ixo::test::RunSpec spec;
  spec.program = ixo::test::program_path("vexil");
  spec.argv0 = "vexil";
  spec.args = {"-f", "-e", obj, "0x26", "0x104", "0x201"};
  ixo::test::RunResult r = ixo::test::run(spec);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "_f1\nlines_a.c:11\n_f3\nlines_a.c:11\n??\nlines_b.c:0\n");

  // The image's DWARF (in sections with long names) answers before any COFF line.
  spec.args = {"-f", "-e", fixture("coff_app.efi"), "0x401000"};
  r = ixo::test::run(spec);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("efi_main\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("app.c:11\n"), std::string::npos) << r.out;
}

}  // namespace

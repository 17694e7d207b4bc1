// Linespecs and source listing over the hand-built program of program_fixture.h, with
// a.c's source written to a scratch directory that is its compilation directory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dorv/arch/tests/arch_env.h"
#include "dorv/errors/exceptions.h"
#include "dorv/lang/language.h"
#include "dorv/symtab/linespec.h"
#include "dorv/symtab/source.h"
#include "dorv/symtab/substitute_path.h"
#include "dorv/symtab/tests/program_fixture.h"
#include "dorv/tests/test_env.h"

namespace t = ixo::dorv::test;

namespace {

// Linespec cases go through decode(), which catches what decode_line_1 throws and stores it as
// fields, so good and bad inputs can both sit in tables. The listing tests write a.c with
// SourceDir, point the symtab's dirname at that directory and compare the text that
// print_source_lines leaves in the captured output. dirname borrows the characters of SourceDir's
// string, so the directory object has to live as long as listings are made from it. Captured
// output, the source path and the substitution rules are global: each listing test resets the
// output before printing, and the last one puts back the path and rules it changed.
struct SourceDir {
  std::string dir;
  SourceDir() {
    // mkdtemp rewrites the X's in place, which needs a writable array rather than a string
    // literal; dir copies the result before the array goes away.
    char templ[] = "/tmp/ixo-src-XXXXXX";
    dir = mkdtemp(templ);
  }
  ~SourceDir() { std::system(("rm -rf " + dir).c_str()); }
  // Mode "w" replaces an earlier file of the same name. The text is passed on as a C string, so it
  // ends at its first NUL.
  void write(const std::string& name, const std::string& text) {
    FILE* f = fopen((dir + "/" + name).c_str(), "w");
    fputs(text.c_str(), f);
    fclose(f);
  }
};

// Line k reads "line k", counted from 1 and closed by a newline, so a listing shows at once
// whether the right line was fetched.
std::string numbered_lines(int n) {
  std::string text;
  for (int i = 1; i <= n; i++) text += "line " + std::to_string(i) + "\n";
  return text;
}

// After an error only error, kind and not_found mean anything; sals keeps its zero count. After
// success the caller owns sals.sals and frees it with xfree.
struct Decoded {
  symtabs_and_lines sals{};
  std::string canonical;
  std::string rest;
  std::string error;
  int not_found = 0;
  errors kind = ERROR_NONE;
};

// The decoder moves arg along the text as it parses, hence the private copy; what is left at arg
// afterwards becomes rest. not_found is written through its pointer during the call, so its value
// survives a throw.
Decoded decode(const char* text, int funfirstline, symtab* default_symtab, int default_line) {
  Decoded d;
  std::string copy = text;
  char* arg = copy.data();
  char** canonical = nullptr;
  dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] {
    d.sals = decode_line_1(&arg, funfirstline, default_symtab, default_line, &canonical, &d.not_found);
  });
  if (e.reason < 0) {
    d.error = e.message;
    d.kind = e.error;
    return d;
  }
  // canonical stays null when the decoder has no canonical form to give. Only entry 0 is read and
  // freed, which fits the single location each successful case expects.
  if (canonical != nullptr) {
    if (canonical[0] != nullptr) d.canonical = canonical[0];
    xfree(canonical[0]);
    xfree(canonical);
  }
  d.rest = arg;
  return d;
}

TEST(Linespecs, FormsAndErrors) {
  // "*ADDRESS" evaluates C expressions: the modules are set up as start-up does.
  t::init_architecture();
  set_language(language_c);
  Program p;
  struct Case {
    const char* text;
    int funfirstline;
    symtab* s;
    int line;
    CORE_ADDR pc;  // offset into .text, or 0
    const char* canonical;
    const char* rest;
  } cases[] = {
      {"a.c:12", 0, p.a, 12, 0, "", ""},
      {"12", 0, p.a, 12, 0, "a.c:12", ""},
      {"+", 0, p.a, 25, 0, "a.c:25", ""},  // the default line is 20
      {"-", 0, p.a, 5, 0, "a.c:5", ""},
      {"+2", 0, p.a, 22, 0, "a.c:22", ""},
      {"a.c:+3", 0, p.a, 3, 0, "", ""},
      {"a.c:-3", 0, p.a, 1, 0, "", ""},
      {"b.c:5", 0, p.b, 5, 0, "", ""},
      // The functions have no frame set-up to analyse: each starts at its second line.
      {"main", 1, p.a, 11, 0x108, "", ""},
      {"'main'", 1, p.a, 11, 0x108, "", ""},
      {"helper", 1, p.a, 21, 0x188, "a.c:helper", ""},  // a file-local function keeps its file
      {"b.c:helper", 1, p.b, 6, 0x310, "", ""},
      {"main if x > 0", 1, p.a, 11, 0x108, "", "if x > 0"},
      {"a.c:10,a.c:20", 0, p.a, 10, 0, "", ",a.c:20"},
  };
  for (const Case& c : cases) {
    Decoded d = decode(c.text, c.funfirstline, p.a, 20);
    ASSERT_EQ(d.error, "") << c.text;
    // These two checks must end the test on failure, since sals[0] is read next.
    ASSERT_EQ(d.sals.nelts, 1) << c.text;
    EXPECT_EQ(d.sals.sals[0].symtab, c.s) << c.text;
    EXPECT_EQ(d.sals.sals[0].line, c.line) << c.text;
    if (c.pc != 0) EXPECT_EQ(d.sals.sals[0].pc, p.at(c.pc)) << c.text;
    EXPECT_EQ(d.canonical, c.canonical) << c.text;
    EXPECT_EQ(d.rest, c.rest) << c.text;
    xfree(d.sals.sals);
  }

  // An address: exactly that pc, inside its line.
  std::string star = "*" + std::to_string(p.at(0x10a));
  Decoded addr = decode(star.c_str(), 1, p.a, 20);
  ASSERT_EQ(addr.sals.nelts, 1);
  EXPECT_EQ(addr.sals.sals[0].pc, p.at(0x10a));
  EXPECT_EQ(addr.sals.sals[0].line, 11);
  EXPECT_EQ(addr.sals.sals[0].explicit_pc, 1);
  xfree(addr.sals.sals);

  struct Failure {
    const char* text;
    const char* error;
    errors kind;
  } failures[] = {
      {"nosuch.c:3", "No source file named nosuch.c.", ERROR_NOT_FOUND},
      {"bogus", "Function \"bogus\" not defined.", ERROR_NOT_FOUND},
      {"a.c:bogus", "Function \"bogus\" not defined.", ERROR_NOT_FOUND},
      {"'main", "Unmatched single quote.", ERROR_GENERIC},
      {"x", "\"x\" is not a function", ERROR_GENERIC},
  };
  for (const Failure& f : failures) {
    Decoded d = decode(f.text, 1, p.a, 20);
    EXPECT_EQ(d.error, f.error) << f.text;
    EXPECT_EQ(d.kind, f.kind) << f.text;
    // not_found separates an unknown file or function from other failures. The variable x exists,
    // so asking for it as a function leaves the flag at 0.
    EXPECT_EQ(d.not_found, f.kind == ERROR_NOT_FOUND) << f.text;
  }
}

TEST(SourceListing, LinesOfTheFile) {
  Program p;
  SourceDir src;
  src.write("a.c", numbered_lines(25));
  p.a->dirname = const_cast<char*>(src.dir.c_str());
  t::reset_output();
  print_source_lines(p.a, 3, 6, 0);
  EXPECT_EQ(t::take_stdout(), "3\tline 3\n4\tline 4\n5\tline 5\n");
  EXPECT_EQ(get_first_line_listed(), 3);
  EXPECT_EQ(get_last_line_listed(), 5);
  EXPECT_EQ(p.a->nlines, 25);
  EXPECT_EQ(std::string(p.a->fullname), src.dir + "/a.c");

  dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] { print_source_lines(p.a, 26, 30, 0); });
  EXPECT_STREQ(e.message, "Line number 26 out of range; a.c has 25 lines.");
  e = try_catch(RETURN_MASK_ERROR, [&] { print_source_lines(p.a, 0, 3, 0); });
  EXPECT_STREQ(e.message, "Line number 0 out of range; a.c has 25 lines.");
  t::take_stdout();
}

TEST(SourceListing, ControlCharactersAndLineEnds) {
  Program p;
  SourceDir src;
  src.write("a.c", "one\r\ntwo\rx\n\x01\x7f\tend");
  p.a->dirname = const_cast<char*>(src.dir.c_str());
  t::reset_output();
  print_source_lines(p.a, 1, 10, 0);
  EXPECT_EQ(t::take_stdout(), "1\tone\n2\ttwo^Mx\n3\t^A^?\tend");
  EXPECT_EQ(p.a->nlines, 3);
}

TEST(SourceListing, MovedSourcesThroughDirectoriesAndRules) {
  Program p;
  SourceDir moved;
  moved.write("a.c", numbered_lines(3));
  p.a->dirname = const_cast<char*>("/build/nowhere");
  t::reset_output();

  // Not found: the location is printed instead, once with the reason.
  print_source_lines(p.a, 1, 2, 0);
  EXPECT_EQ(t::take_stderr(), "1\ta.c: No such file or directory.\n");
  print_source_lines(p.a, 1, 2, 0);
  EXPECT_EQ(t::take_stdout(), "1\tin a.c\n");

  // A substitution rule for the compilation directory finds it.
  substitute_path_rule rule{const_cast<char*>("/build/nowhere"), const_cast<char*>(moved.dir.c_str()), nullptr};
  // The rule lives on this stack frame, so the global pointer has to be cleared before the test
  // ends.
  substitute_path_rules = &rule;
  // The second listing above did not report the failure again; this makes the next one try to open
  // the file anew.
  init_last_source_visited();
  print_source_lines(p.a, 2, 3, 0);
  EXPECT_EQ(t::take_stdout(), "2\tline 2\n");
  substitute_path_rules = nullptr;
  forget_cached_source_info();

  // So does a directory of the source path.
  char* saved = source_path;
  // mod_path replaces the string behind the pointer, so it gets a heap copy and the saved path
  // stays intact for the restore below.
  source_path = xstrdup("$cdir:$cwd");
  mod_path(moved.dir.c_str(), &source_path);
  init_last_source_visited();
  print_source_lines(p.a, 3, 4, 0);
  EXPECT_EQ(t::take_stdout(), "3\tline 3\n");
  xfree(source_path);
  source_path = saved;
  forget_cached_source_info();
}

}  // namespace

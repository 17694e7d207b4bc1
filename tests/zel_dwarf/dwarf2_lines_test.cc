// The DWARF 2 nearest-line lookup over clang -gdwarf-2 objects and a linked executable,
// address by address against llvm-symbolizer; the declaration lookup and the chain of
// inlined callers.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/harness/harness.h"
#include "zel/zel.h"

namespace {

struct Answer {
  std::string function;
  std::string file;
  unsigned line = 0;
};

struct Opened {
  zel* file = nullptr;
  std::vector<zel_symbol*> syms;
  explicit Opened(const std::string& path) {
    file = zel_openr(path.c_str(), nullptr);
    if (!file || !zel_check_format(file, zel_object)) return;
    long n = zel_get_symtab_upper_bound(file);
    if (n <= 0) return;
    syms.resize(static_cast<size_t>(n) / sizeof(zel_symbol*) + 1);
    long count = zel_canonicalize_symtab(file, syms.data());
    syms.resize(count > 0 ? static_cast<size_t>(count) + 1 : 1);
    syms.back() = nullptr;
  }
  ~Opened() {
    if (file) zel_close(file);
  }
};

// Every address of every function in `section`, from its symbol up to the next one.
std::vector<zel_vma> function_addresses(const Opened& f, zel_section* sec) {
  std::vector<zel_vma> starts;
  for (zel_symbol* s : f.syms)
    if (s && s->section == sec && (s->flags & SYM_FUNCTION)) starts.push_back(s->value);
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  std::vector<zel_vma> out;
  for (size_t i = 0; i < starts.size(); ++i) {
    zel_vma end = i + 1 < starts.size() ? starts[i + 1] : sec->size;
    for (zel_vma a = starts[i]; a < end; ++a) out.push_back(a);
  }
  return out;
}

// llvm-symbolizer's innermost frame for each address (section offsets for an object,
// addresses for an executable): the innermost inlined function with the line-table row,
// which is what the library reports too.
std::vector<Answer> symbolize(const std::string& path, const std::vector<zel_vma>& addrs) {
  std::string input;
  char buf[32];
  for (zel_vma a : addrs) {
    std::snprintf(buf, sizeof buf, "0x%x\n", a);
    input += buf;
  }
  ixo::test::RunSpec spec;
  spec.program = "/usr/bin/llvm-symbolizer";
  spec.args = {"--obj=" + path, "--functions=linkage"};
  spec.input = input;
  ixo::test::RunResult r = ixo::test::run(spec);
  std::vector<Answer> out;
  size_t pos = 0;
  auto next_line = [&]() {
    size_t nl = r.out.find('\n', pos);
    std::string l = r.out.substr(pos, nl - pos);
    pos = nl == std::string::npos ? r.out.size() : nl + 1;
    return l;
  };
  while (pos < r.out.size()) {
    std::string fn = next_line();
    if (fn.empty()) continue;
    std::string loc = next_line();
    // Outer frames of inlined code follow until the blank line.
    while (pos < r.out.size() && r.out[pos] != '\n') next_line();
    Answer a;
    a.function = fn == "??" ? "" : fn;
    size_t c2 = loc.rfind(':');
    size_t c1 = loc.rfind(':', c2 - 1);
    a.file = loc.substr(0, c1);
    if (a.file == "??") a.file = "";
    a.line = static_cast<unsigned>(std::stoul(loc.substr(c1 + 1, c2 - c1 - 1)));
    out.push_back(a);
  }
  return out;
}

void compare_with_symbolizer(const std::string& name, const char* section_name) {
  std::string path = ixo::test::fixture_path(name);
  Opened f(path);
  ASSERT_NE(f.file, nullptr) << path;
  zel_section* text = zel_get_section_by_name(f.file, section_name);
  ASSERT_NE(text, nullptr);
  std::vector<zel_vma> offsets = function_addresses(f, text);
  ASSERT_FALSE(offsets.empty());
  // Symbol values are section offsets; the symbolizer takes addresses (section offsets
  // for an object, whose .text is at 0).
  std::vector<zel_vma> addresses = offsets;
  for (zel_vma& a : addresses) a += text->vma;
  std::vector<Answer> want = symbolize(path, addresses);
  ASSERT_EQ(want.size(), offsets.size());
  int named = 0;
  for (size_t i = 0; i < offsets.size(); ++i) {
    zel_vma off = offsets[i];
    const char* file = nullptr;
    const char* func = nullptr;
    unsigned line = 0;
    bool found = zel_find_nearest_line(f.file, text, f.syms.data(), off, &file, &func, &line);
    char where[16];
    std::snprintf(where, sizeof where, "%x", addresses[i]);
    SCOPED_TRACE(name + " at 0x" + where);
    ASSERT_TRUE(found);
    // Code outside every function's DWARF range (padding, start-up code) has its name
    // from the symbols here; the line comes from the table all the same.
    if (!want[i].function.empty()) EXPECT_EQ(func ? func : "", want[i].function);
    EXPECT_EQ(line, want[i].line);
    // A line-0 row is an answer of its own here, while the symbolizer names no file.
    if (want[i].line != 0) EXPECT_EQ(file ? file : "", want[i].file);
    if (!want[i].function.empty()) ++named;
  }
  // Most addresses are inside functions that the debugging information describes.
  EXPECT_GT(named, static_cast<int>(offsets.size() / 2));
}

TEST(Dwarf2Lines, ObjectsAgreeWithSymbolizerAtEveryAddress) {
  compare_with_symbolizer("lines_a.o", ".text");
  compare_with_symbolizer("lines_a0.o", ".text");
}

TEST(Dwarf2Lines, ExecutableWithTwoUnitsAgreesWithSymbolizer) {
  compare_with_symbolizer("lines_exe", ".text");
}

zel_symbol* find_symbol(const Opened& f, const char* name) {
  for (zel_symbol* s : f.syms)
    if (s && std::strcmp(s->name, name) == 0) return s;
  return nullptr;
}

bool ends_with(const char* s, const std::string& tail) {
  std::string v = s ? s : "";
  return v.size() >= tail.size() && v.compare(v.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(Dwarf2Lines, NestedInlinedCallersWalkOutwards) {
  Opened f(ixo::test::fixture_path("lines_exe"));
  ASSERT_NE(f.file, nullptr);
  zel_section* text = zel_get_section_by_name(f.file, ".text");
  zel_symbol* other_c = find_symbol(f, "other_c");
  ASSERT_NE(other_c, nullptr);
  // The first address of other_c inside `helper`, itself inlined into other_b.
  for (zel_vma a = other_c->value; a < other_c->value + 0x40; ++a) {
    // Symbol values and the lookup both count from the section's start.
    const char* file;
    const char* func;
    unsigned line;
    ASSERT_TRUE(zel_find_nearest_line(f.file, text, f.syms.data(), a, &file, &func, &line));
    if (!func || std::strcmp(func, "helper") != 0) continue;
    EXPECT_TRUE(ends_with(file, "lines_b.h"));
    EXPECT_EQ(line, 2u);
    const struct {
      const char* function;
      unsigned call_line;
    } chain[] = {{"other_b", 4}, {"other_c", 12}};
    for (const auto& c : chain) {
      ASSERT_TRUE(zel_find_inliner_info(f.file, &file, &func, &line));
      EXPECT_STREQ(func, c.function);
      EXPECT_EQ(line, c.call_line);
      EXPECT_TRUE(ends_with(file, "lines_b.c"));
    }
    EXPECT_FALSE(zel_find_inliner_info(f.file, &file, &func, &line));
    return;
  }
  FAIL() << "no address of other_c is inside helper";
}

TEST(Dwarf2Lines, FunctionsOfOneObjectInSectionsAllAtZero) {
  Opened f(ixo::test::fixture_path("lines_b.o"));
  ASSERT_NE(f.file, nullptr);
  const struct {
    const char* section;
    const char* function;
    unsigned line;
  } cases[] = {{".text.other_b", "other_b", 3}, {".text.other_c", "other_c", 12}};
  for (int round = 0; round < 2; ++round)  // the second round answers from the cache
    for (const auto& c : cases) {
      SCOPED_TRACE(c.section);
      zel_section* sec = zel_get_section_by_name(f.file, c.section);
      ASSERT_NE(sec, nullptr);
      const char* file;
      const char* func;
      unsigned line;
      ASSERT_TRUE(zel_find_nearest_line(f.file, sec, f.syms.data(), 0, &file, &func, &line));
      EXPECT_STREQ(func, c.function);
      EXPECT_EQ(line, c.line);
      EXPECT_TRUE(ends_with(file, "lines_b.c"));
    }
  // The temporary addresses are gone again.
  for (zel_section* s = f.file->sections; s; s = s->next) EXPECT_EQ(s->vma, 0u) << s->name;
}

TEST(Dwarf2Lines, DeclarationsOfSymbols) {
  const struct {
    const char* fixture;
    const char* symbol;
    unsigned line;
  } cases[] = {
      {"lines_a0.o", "use_a", 14}, {"lines_a0.o", "main", 23}, {"lines_a0.o", "counter", 12},
      {"lines_exe", "main", 23}, {"lines_exe", "counter", 12}, {"lines_b.o", "other_c", 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " " + c.symbol);
    Opened f(ixo::test::fixture_path(c.fixture));
    ASSERT_NE(f.file, nullptr);
    zel_symbol* sym = find_symbol(f, c.symbol);
    ASSERT_NE(sym, nullptr);
    const char* file = nullptr;
    unsigned line = 0;
    ASSERT_TRUE(zel_find_line(f.file, f.syms.data(), sym, &file, &line));
    EXPECT_EQ(line, c.line);
    EXPECT_TRUE(ends_with(file, c.symbol[0] == 'o' ? "lines_b.c" : "lines_a.c")) << file;
  }
}

}  // namespace

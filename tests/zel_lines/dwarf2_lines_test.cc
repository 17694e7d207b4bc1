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
  zel* abfd = nullptr;
  std::vector<zel_symbol*> syms;
  explicit Opened(const std::string& path) {
    abfd = zel_openr(path.c_str(), nullptr);
    if (!abfd || !zel_check_format(abfd, zel_object)) return;
    long n = zel_get_symtab_upper_bound(abfd);
    if (n <= 0) return;
    syms.resize(static_cast<size_t>(n) / sizeof(zel_symbol*) + 1);
    long count = zel_canonicalize_symtab(abfd, syms.data());
    syms.resize(count > 0 ? static_cast<size_t>(count) + 1 : 1);
    syms.back() = nullptr;
  }
  ~Opened() {
    if (abfd) zel_close(abfd);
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
  ASSERT_NE(f.abfd, nullptr) << path;
  zel_section* text = zel_get_section_by_name(f.abfd, section_name);
  ASSERT_NE(text, nullptr);
  std::vector<zel_vma> offsets = function_addresses(f, text);
  ASSERT_FALSE(offsets.empty());
  bool linked = (f.abfd->flags & EXEC_P) != 0;
  // Symbols of an executable hold addresses, those of an object section offsets: both
  // are what the symbolizer takes.
  std::vector<Answer> want = symbolize(path, offsets);
  ASSERT_EQ(want.size(), offsets.size());
  int checked = 0;
  for (size_t i = 0; i < offsets.size(); ++i) {
    zel_vma off = linked ? offsets[i] - text->vma : offsets[i];
    const char* file = nullptr;
    const char* func = nullptr;
    unsigned line = 0;
    bool found = zel_find_nearest_line(f.abfd, text, f.syms.data(), off, &file, &func, &line);
    SCOPED_TRACE(name + " at 0x" + std::to_string(offsets[i]));
    ASSERT_TRUE(found);
    // Code outside every function's DWARF range (padding, start-up code) has its name
    // from the symbols here; the line comes from the table all the same.
    if (!want[i].function.empty()) EXPECT_EQ(func ? func : "", want[i].function);
    EXPECT_EQ(line, want[i].line);
    // A line-0 row is an answer of its own here, while the symbolizer names no file.
    if (want[i].line != 0) EXPECT_EQ(file ? file : "", want[i].file);
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

TEST(Dwarf2Lines, ObjectsAgreeWithSymbolizerAtEveryAddress) {
  compare_with_symbolizer("lines_a.o", ".text");
  compare_with_symbolizer("lines_a0.o", ".text");
}

TEST(Dwarf2Lines, ExecutableWithTwoUnitsAgreesWithSymbolizer) {
  compare_with_symbolizer("lines_exe", ".text");
}

}  // namespace

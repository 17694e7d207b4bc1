// C programs through clang -m32 -S, assembled by our as, linked by lld and run: they
// print and exit as the same program built by clang alone does, and our object agrees
// with clang's: relocations, symbols, call-frame rules, line rows, and the linked code
// instruction for instruction apart from NOP padding.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <regex>
#include <sstream>

#include "tests/as/as_util.h"

namespace ixo::test {
namespace {

struct Variant {
  std::vector<std::string> cflags;
  bool pie;
};

// The symbols as "name value size binding type section" lines, sorted. Section symbols
// and the .L labels a GOTOFF relocation keeps (clang resolves those to the section) are
// left out; with `layout_free`, values and sizes too (position-independent code differs
// in instruction lengths on purpose, see below).
std::string symbols(const std::string& object, bool layout_free) {
  std::istringstream in(readobj(object, {"--symbols"}));
  std::vector<std::string> rows;
  std::string line, name, value, size, binding, type, section;
  const std::regex field(R"(^\s+(\w+): (.*)$)");
  while (std::getline(in, line)) {
    std::smatch m;
    if (!std::regex_match(line, m, field)) {
      if (line.find('}') != std::string::npos && !name.empty() && name.rfind(".L", 0) != 0 && type != "Section") {
        if (layout_free) value = size = "";
        rows.push_back(name + " " + value + " " + size + " " + binding + " " + type + " " + section);
      }
      if (line.find('}') != std::string::npos) name.clear();
      continue;
    }
    std::string key = m[1], v = m[2];
    std::string word = v.substr(0, v.find(' '));
    if (key == "Name") name = v.substr(0, v.rfind(" ("));
    else if (key == "Value") value = v;
    else if (key == "Size") size = v;
    else if (key == "Binding") binding = word;
    else if (key == "Type") type = word;
    else if (key == "Section") section = word;
  }
  std::sort(rows.begin(), rows.end());
  std::string out;
  for (const std::string& r : rows) out += r + "\n";
  return out;
}

// The instructions of a linked program's .text, as ovik -d prints them, without the
// padding between functions: NOPs of every pattern and a jump over a run of them.
std::string instructions(const std::string& program) {
  RunResult dis = run_tool(program_path("ovik"), {"-d", "-j", ".text", program}, "/");
  std::istringstream in(dis.out);
  const std::regex padding(
      R"(^(nop|xchg +%ax,%ax|mov +%esi,%esi|lea +0x0\(%[er]?[sd]i(,%eiz,1)?\),%[er]?[sd]i|nop[wl] .*|data16 .*|cs nopw .*)\s*$)");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    size_t tab = line.find('\t'), second = tab == std::string::npos ? tab : line.find('\t', tab + 1);
    if (second == std::string::npos) continue;
    lines.push_back(line.substr(second + 1));
  }
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (std::regex_match(lines[i], padding)) continue;
    if (lines[i].rfind("jmp", 0) == 0 && i + 1 < lines.size() && std::regex_match(lines[i + 1], padding)) continue;
    out += lines[i] + "\n";
  }
  return out;
}

// The section groups: each signature with its member sections other than relocations,
// sorted.
std::string groups(const std::string& object) {
  std::istringstream in(readobj(object, {"--section-groups"}));
  std::vector<std::string> rows;
  std::string signature;
  for (std::string line; std::getline(in, line);) {
    size_t at = line.find("Signature: ");
    if (at != std::string::npos) signature = line.substr(at + 11);
    else if (line.rfind("      .", 0) == 0 && line.find(".rel") == std::string::npos)
      rows.push_back(signature + " " + line.substr(6, line.rfind(" (") - 6));
  }
  std::sort(rows.begin(), rows.end());
  std::string out;
  for (const std::string& r : rows) out += r + "\n";
  return out;
}

void check_program(const std::string& file, const std::vector<Variant>& variants, const std::string& expected_out) {
  const std::string source = std::string(IXO_SOURCE_DIR) + "/tests/as/fixtures/" + file;
  // C++ goes through clang++; its weak inline functions take the GOT register even
  // outside PIE, so our shorter accumulator form of the GOT add moves their code: the
  // comparisons that depend on layout are the position-independent ones.
  const bool cxx = file.size() > 3 && file.substr(file.size() - 3) == ".cc";
  const std::string compiler = cxx ? "/usr/bin/clang++" : "/usr/bin/clang";
  for (const Variant& v : variants) {
    std::string flags;
    for (const std::string& f : v.cflags) flags += f + " ";
    SCOPED_TRACE(file + " " + flags + (v.pie ? "-pie" : "-no-pie"));
    ScratchDir dir;
    std::vector<std::string> cc{"-m32", "-S", "-o", "p.s", source};
    cc.insert(cc.begin(), v.cflags.begin(), v.cflags.end());
    cc.push_back(v.pie ? "-fPIE" : "-fno-pie");
    ASSERT_EQ(run_tool(compiler, cc, dir.path()).status, 0);
    RunResult as = run_as(dir, {"-o", "p.o", "p.s"});
    ASSERT_EQ(as.status, 0) << as.err;
    EXPECT_EQ(as.err, "");
    ASSERT_EQ(run_tool(compiler, {"-m32", "-c", "-o", "ref.o", "p.s"}, dir.path()).status, 0);
    const std::string link = v.pie ? "-pie" : "-no-pie";
    const bool layout_free = v.pie || cxx;
    RunResult linked = run_tool(compiler, {"-m32", "-fuse-ld=lld", link, "-o", "p", "p.o"}, dir.path());
    ASSERT_EQ(linked.status, 0) << linked.err;
    ASSERT_EQ(run_tool(compiler, {"-m32", "-fuse-ld=lld", link, "-o", "ref", "ref.o"}, dir.path()).status, 0);
    RunResult ours = run_tool(dir.file("p"), {}, dir.path());
    RunResult theirs = run_tool(dir.file("ref"), {}, dir.path());
    EXPECT_EQ(ours.status, theirs.status);
    EXPECT_EQ(ours.out, theirs.out);
    if (!expected_out.empty()) EXPECT_EQ(ours.out, expected_out);
    EXPECT_EQ(symbols(dir.file("p.o"), layout_free), symbols(dir.file("ref.o"), layout_free));
    if (cxx) EXPECT_EQ(groups(dir.file("p.o")), groups(dir.file("ref.o")));
    // The same relocations (clang writes R_386_GOT32X where we write R_386_GOT32).
    // Position-independent code differs on purpose: GOTOFF relocations keep their
    // symbol instead of the section's, and `addl $_GLOBAL_OFFSET_TABLE_+..., %eax` takes
    // the one-byte accumulator form (05) where clang writes 81 c0; only the kinds are
    // compared there.
    // clang writes version 5 line tables, whose string references we do not have.
    auto without_line = [](std::string relocs) {
      size_t at = relocs.find("  Section .rel.debug_line {");
      if (at != std::string::npos) relocs.erase(at, relocs.find("  }\n", at) + 4 - at);
      return relocs;
    };
    // Fix-ups made while jumps relax (tail calls) come last in our tables: each
    // section's relocations are compared in address order.
    auto by_address = [](const std::string& relocs) {
      std::istringstream in(relocs);
      std::string out, line;
      std::vector<std::pair<unsigned long, std::string>> rows;
      auto flush = [&] {
        std::sort(rows.begin(), rows.end());
        for (auto& r : rows) out += r.second + "\n";
        rows.clear();
      };
      while (std::getline(in, line)) {
        if (line.rfind("    0x", 0) == 0) rows.push_back({std::stoul(line.substr(6), nullptr, 16), line});
        else flush(), out += line + "\n";
      }
      flush();
      return out;
    };
    std::string a = by_address(without_line(contents_and_relocs(dir.file("p.o"), {})));
    std::string b = by_address(without_line(contents_and_relocs(dir.file("ref.o"), {})));
    for (size_t at; (at = b.find("R_386_GOT32X")) != std::string::npos;) b.replace(at, 12, "R_386_GOT32");
    if (layout_free) {
      // Each relocation section's kinds, sections in name order (C++ objects list
      // their comdat sections in another order, and clang places its CIEs otherwise).
      auto kinds = [](const std::string& relocs) {
        std::istringstream in(relocs);
        std::map<std::string, std::multiset<std::string>> by_section;
        std::string section;
        for (std::string line; std::getline(in, line);) {
          if (line.rfind("  Section ", 0) == 0) section = line.substr(10, line.find(" {") - 10);
          size_t at = line.find("R_386_");
          if (at != std::string::npos) by_section[section].insert(line.substr(at, line.find(' ', at) - at));
        }
        std::string out;
        for (auto& [name, list] : by_section) {
          out += name + ":";
          for (const std::string& kind : list) out += " " + kind;
          out += "\n";
        }
        return out;
      };
      EXPECT_EQ(kinds(a), kinds(b));
      continue;
    }
    EXPECT_EQ(a, b);
    EXPECT_EQ(instructions(dir.file("p")), instructions(dir.file("ref")));
    // The same call-frame rules.
    auto frames = [&](const std::string& object) {
      std::string out = run_tool("/usr/bin/llvm-dwarfdump", {"--eh-frame", object}, dir.path()).out;
      return out.substr(out.find('\n'));
    };
    EXPECT_EQ(frames(dir.file("p.o")), frames(dir.file("ref.o")));
    // The same line rows, apart from clang's rows for line 0, which are left out here.
    auto rows = [&](const std::string& object) {
      std::string out = run_tool("/usr/bin/llvm-dwarfdump", {"--debug-line", object}, dir.path()).out, r;
      for (size_t at = 0; (at = out.find("\n0x", at)) != std::string::npos; ++at) {
        std::string row = out.substr(at + 1, out.find('\n', at + 1) - at - 1);
        if (row.substr(18, 7) != "      0") r += row + "\n";
      }
      return r;
    };
    EXPECT_EQ(rows(dir.file("p.o")), rows(dir.file("ref.o")));
  }
}

TEST(AsPrograms, MixedSmallProgram) {
  check_program("mixed.c",
                {{{"-O0"}, false},
                 {{"-O2"}, false},
                 {{"-O0"}, true},
                 {{"-O2"}, true},
                 {{"-O0", "-gdwarf-2"}, false},
                 {{"-O2", "-gdwarf-4"}, false},
                 {{"-O2", "-gdwarf-2"}, true}},
                "hello 610 10 three 18.00 49 55\n366503875925 1048576\n2.5\n");
}

// Sorting through function pointers, recursion, varargs, switch tables, static tables.
TEST(AsPrograms, RecordsSortedAndReported) {
  check_program("records.c",
                {{{"-O0", "-gdwarf-4"}, false}, {{"-O2"}, false}, {{"-O2", "-gdwarf-2"}, true}, {{"-Os"}, true}}, "");
}

// x87 and SSE floating point, 64-bit integer helpers, code the optimiser vectorises.
TEST(AsPrograms, NumbersFloatAndWideIntegers) {
  check_program("numbers.c",
                {{{"-O0", "-gdwarf-2"}, false},
                 {{"-O2", "-gdwarf-4"}, false},
                 {{"-O3", "-march=core2"}, false},
                 {{"-O3", "-march=corei7"}, true},
                 {{"-O0"}, true}},
                "");
}

// A jump-table interpreter, unions and bit-fields, heap structures, string escapes.
TEST(AsPrograms, StackMachineAndWordCounts) {
  check_program("machine.c",
                {{{"-O0"}, false}, {{"-O2", "-gdwarf-4"}, false}, {{"-O2"}, true}, {{"-O0", "-gdwarf-2"}, true}}, "");
}

// clang's Intel-syntax output (-masm=intel) gives the same code as its AT&T output.
TEST(AsPrograms, IntelSyntaxOutputSameAsAtt) {
  for (const char* file : {"records.c", "numbers.c"})
    for (const std::vector<std::string>& flags : std::vector<std::vector<std::string>>{{"-O0"}, {"-O2", "-march=corei7"}}) {
      SCOPED_TRACE(std::string(file) + " " + flags[0]);
      ScratchDir dir;
      const std::string source = std::string(IXO_SOURCE_DIR) + "/tests/as/fixtures/" + file;
      for (const char* syntax : {"intel", "att"}) {
        std::vector<std::string> cc{"-m32", "-fno-pie", std::string("-masm=") + syntax, "-S",
                                    "-o", std::string(syntax) + ".s", source};
        cc.insert(cc.end(), flags.begin(), flags.end());
        ASSERT_EQ(run_tool("/usr/bin/clang", cc, dir.path()).status, 0);
        RunResult r = run_as(dir, {"-o", std::string(syntax) + ".o", std::string(syntax) + ".s"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
      }
      EXPECT_EQ(section_bytes(dir.file("intel.o"), ".text"), section_bytes(dir.file("att.o"), ".text"));
      EXPECT_EQ(contents_and_relocs(dir.file("intel.o"), {".data", ".rodata"}),
                contents_and_relocs(dir.file("att.o"), {".data", ".rodata"}));
    }
}

// C++: virtual functions, templates, standard containers, exceptions.
TEST(AsPrograms, CxxShapesContainersAndExceptions) {
  check_program("shapes.cc", {{{"-O0", "-gdwarf-4"}, false}, {{"-O2"}, false}, {{"-O2"}, true}}, "");
}

}  // namespace
}  // namespace ixo::test

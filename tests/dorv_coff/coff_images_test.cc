// The debugger on lld-link's PE/EFI images, against llvm-readobj: an export-only library
// gets "DLL!name" and "name" for each export in .text, .data or .bss (forwarders and
// ordinal-only exports give none); an EFI application with DWARF gets its COFF symbols as
// minimal symbols at image base + section address + value, and its DWARF units read
// (long section names resolved) for "info line", "list" and "whatis"; stab sections go to
// the stabs reader.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

std::string readobj(const std::string& options, const std::string& file) {
  std::vector<std::string> args = {"/usr/bin/llvm-readobj"};
  std::istringstream words(options);
  for (std::string w; words >> w;) args.push_back(w);
  args.push_back(file);
  RunResult r = run({args[0], {args.begin() + 1, args.end()}});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

unsigned long image_base(const std::string& file) {
  std::smatch m;
  std::string h = readobj("--file-headers", file);
  EXPECT_TRUE(std::regex_search(h, m, std::regex(R"(ImageBase: 0x([0-9A-Fa-f]+))")));
  return std::stoul(m[1], nullptr, 16);
}

struct PeerSection {
  unsigned long address, size;
};
// The sections by name.
std::map<std::string, PeerSection> sections(const std::string& file) {
  std::map<std::string, PeerSection> out;
  std::string s = readobj("-S", file);
  std::regex row(R"(Name: (\S+) [^\n]*\n\s+VirtualSize: 0x([0-9A-F]+)\s+VirtualAddress: 0x([0-9A-F]+))");
  for (std::sregex_iterator it(s.begin(), s.end(), row), end; it != end; ++it)
    out[(*it)[1]] = {std::stoul((*it)[3], nullptr, 16), std::stoul((*it)[2], nullptr, 16)};
  return out;
}

std::string hex(unsigned long v) {
  char buf[32];
  snprintf(buf, sizeof buf, "0x%08lx", v);
  return buf;
}

// The rows of a "Non-debugging symbols:" list.
std::set<std::string> non_debugging_rows(const std::string& out) {
  std::set<std::string> rows;
  size_t at = out.find("\nNon-debugging symbols:\n");
  EXPECT_NE(at, std::string::npos) << out;
  if (at == std::string::npos) return rows;
  std::istringstream in(out.substr(at + 24));
  for (std::string line; std::getline(in, line) && line.rfind("0x", 0) == 0;) rows.insert(line);
  return rows;
}

TEST(CoffImages, ExportsOfALibraryWithoutSymbols) {
  std::string file = fixture_path("coff_exports.dll");
  unsigned long base = image_base(file);
  std::map<std::string, PeerSection> secs = sections(file);
  // What the peer lists, split by the section each export's address lies in.
  std::set<std::string> functions, variables;
  std::string exports = readobj("--coff-exports", file);
  std::regex row(R"(Name: (\S*)\n\s+RVA: 0x([0-9A-F]+))");
  int named = 0;
  for (std::sregex_iterator it(exports.begin(), exports.end(), row), end; it != end; ++it) {
    std::string name = (*it)[1];
    unsigned long rva = std::stoul((*it)[2], nullptr, 16);
    if (name.empty()) continue;
    named++;
    for (const char* kind : {".text", ".data", ".bss"}) {
      auto s = secs.find(kind);
      if (s == secs.end() || rva < s->second.address || rva >= s->second.address + s->second.size) continue;
      std::set<std::string>& to = std::string(kind) == ".text" ? functions : variables;
      to.insert(hex(base + rva) + "  coff_exports!" + name);
      to.insert(hex(base + rva) + "  " + name);
    }
  }
  // Five names, one of them a forwarder; the ordinal-only export has none.
  EXPECT_EQ(named, 5);
  EXPECT_EQ(functions.size(), 4u);
  EXPECT_EQ(variables.size(), 4u);

  ScratchDir dir;
  RunResult r = run_dorv({"exports", dorv_batch({"file " + file, "info functions", "info variables"})}, dir);
  EXPECT_EQ(r.err, "");
  size_t vars = r.out.find("All defined variables:");
  ASSERT_NE(vars, std::string::npos) << r.out;
  EXPECT_EQ(non_debugging_rows(r.out.substr(0, vars)), functions) << r.out;
  EXPECT_EQ(non_debugging_rows(r.out.substr(vars)), variables) << r.out;
  EXPECT_EQ(r.out.find("fwd_sleep"), std::string::npos);
  EXPECT_EQ(r.out.find("by_ordinal"), std::string::npos);
}

TEST(CoffImages, DwarfApplication) {
  std::string file = fixture_path("coff_dwarf.efi");
  unsigned long base = image_base(file);
  std::map<std::string, PeerSection> secs = sections(file);
  // The long DWARF section names are read from the string table.
  EXPECT_TRUE(secs.count(".debug_info") && secs.count(".debug_line")) << readobj("-S", file);

  // Minimal symbols: the COFF symbols at image base + section address + value, names
  // without the leading underscore.
  std::set<std::string> expected;
  std::map<std::string, unsigned long> addresses;
  std::string syms = readobj("--symbols", file);
  std::regex row(R"(Name: _(\S+)\n\s+Value: (\d+)\n\s+Section: (\S+) \((\d+)\))");
  for (std::sregex_iterator it(syms.begin(), syms.end(), row), end; it != end; ++it) {
    unsigned long address = base + secs[(*it)[3]].address + std::stoul((*it)[2]);
    addresses[(*it)[1]] = address;
    expected.insert(std::string((*it)[1]) + " " + hex(address));
  }
  EXPECT_EQ(expected.size(), 6u) << syms;

  ScratchDir dir;
  std::string source = std::string(IXO_SOURCE_DIR) + "/tests/dorv_coff/fixtures/efi_app.c";
  RunResult r = run_dorv({"dwarf", dorv_batch({"set width 0", "file " + file, "maintenance print msymbols msyms", "info line add",
                                               "list twice", "whatis origin", "whatis table", "print sizeof (origin)",
                                               "info address counter"})},
                         dir);
  EXPECT_EQ(r.err, "");
  std::set<std::string> ours;
  std::regex msym(R"(\[ *\d+\] . (0x[0-9a-f]+) (\S+))");
  std::string dump = dir.read("msyms");
  for (std::sregex_iterator it(dump.begin(), dump.end(), msym), end; it != end; ++it) {
    unsigned long v = std::stoul((*it)[1], nullptr, 16);
    ours.insert(std::string((*it)[2]) + " " + hex(v));
  }
  EXPECT_EQ(ours, expected) << dump;

  unsigned long add = base + secs[".text"].address;
  char line[200];
  snprintf(line, sizeof line, "Line 14 of \"%s\" starts at address 0x%lx <add> and ends at 0x", source.c_str(), add);
  EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("10\tstatic int twice(int x) {\n11\t  return 2 * x;\n12\t}\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("type = struct pair\ntype = int [3]\n$1 = 8\n"), std::string::npos) << r.out;
  // The static's DWARF address is its COFF symbol's.
  char counter[100];
  snprintf(counter, sizeof counter, "Symbol \"counter\" is static storage at address 0x%lx.", addresses["counter"]);
  EXPECT_NE(r.out.find(counter), std::string::npos) << r.out;
}

// Stab sections go to the stabs reader: ".stab" and then ".stab1" make one stream over one
// string table, each unit with its own string base. Both units give types, function-relative
// lines and breakpoints, and globals their addresses from the COFF symbols.
TEST(CoffImages, StabsApplication) {
  std::string file = fixture_path("coff_stabs.efi");
  unsigned long base = image_base(file);
  std::map<std::string, PeerSection> secs = sections(file);
  ASSERT_TRUE(secs.count(".stab") && secs.count(".stab1")) << readobj("-S", file);
  ASSERT_LT(secs[".stab"].address, secs[".stab1"].address);
  ScratchDir dir;
  RunResult r = run_dorv({"stabs", dorv_batch({"file " + file, "whatis counter", "info line stabs.c:11",
                                               "info address counter", "break stabs.c:11", "whatis origin",
                                               "ptype struct pair", "info line twice.c:21", "info address origin",
                                               "break twice.c:21"})},
                         dir);
  EXPECT_EQ(r.err, "");
  std::smatch m;
  std::string syms = readobj("--symbols", file);
  ASSERT_TRUE(std::regex_search(syms, m, std::regex(R"(Name: _twice\n\s+Value: (\d+))"))) << syms;
  unsigned long main = base + secs[".text"].address, twice = main + std::stoul(m[1]);
  unsigned long data = base + secs[".data"].address;
  char want[1000];
  snprintf(want, sizeof want,
           "type = int\nLine 11 of \"stabs.c\" starts at address 0x%lx <main+3>\n   and ends at 0x%lx <main+9>.\n"
           "Symbol \"counter\" is static storage at address 0x%lx.\n"
           "Breakpoint 1 at 0x%lx: file stabs.c, line 11.\n"
           "type = struct pair\n"
           "type = struct pair {\n    int a;\n    int b;\n}\n"
           "Line 21 of \"twice.c\" starts at address 0x%lx <twice+4>\n   and ends at 0x%lx <twice+6>.\n"
           "Symbol \"origin\" is static storage at address 0x%lx.\n"
           "Breakpoint 2 at 0x%lx: file twice.c, line 21.\n",
           main + 3, main + 9, data, main + 3, twice + 4, twice + 6, data + 4, twice + 4);
  EXPECT_EQ(r.out, want);
}

// An image with neither symbols nor exports loads with no symbols at all.
TEST(CoffImages, ApplicationWithoutSymbols) {
  ScratchDir dir;
  std::string file = fixture_path("coff_plain.efi");
  RunResult r = run_dorv({"plain", dorv_batch({"file " + file, "info functions"})}, dir);
  EXPECT_EQ(r.out, "(no debugging symbols found)\nAll defined functions:\n");
  EXPECT_EQ(r.err, "");
}

}  // namespace

// Links that keep relocations: relocatable links (-r) beside ld.lld -r on the same inputs
// (sections, relocations, symbols and groups), relocatable outputs linked again, and
// final links that keep their relocations (-q).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "tests/vinder/dynamic_readers.h"

using namespace ixo::test;
using namespace vinder_test;

namespace {

RunResult lld(const std::vector<std::string>& args) {
  RunSpec spec;
  spec.program = "/usr/bin/ld.lld";
  spec.args = {"-m", "elf_i386"};
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  return run(spec);
}

// Section name -> type, flags and size, for the sections both linkers make alike: groups
// are compared by `group_table`; ld.lld's own sections, the empty sections it drops and
// the symbol tables (compared by `symbol_table`) are left out.
std::map<std::string, std::string> section_table(const std::string& file) {
  std::map<std::string, std::string> out;
  for (auto& r : records(readobj({"-S", file}), "Section")) {
    static const std::set<std::string> skipped = {"", "COMMON", ".comment", ".shstrtab", ".symtab", ".strtab"};
    if (r["Type"].rfind("SHT_GROUP", 0) == 0 || skipped.count(r["Name"]) || r["Size"] == "0")
      continue;
    std::string flags = r["Flags"];
    size_t link = flags.find("SHF_INFO_LINK ");
    if (link != std::string::npos) flags.erase(link, 14);
    out[r["Name"]] = r["Type"] + " [" + flags + "] " + r["Size"];
  }
  return out;
}

// Symbols other than section symbols, as sorted lines of their fields. ld.lld merges
// strings in a relocatable link too, and places them in its own order: values in string
// sections are not compared.
std::multiset<std::string> symbol_table(const std::string& file) {
  std::multiset<std::string> out;
  for (auto& r : records(readobj({"--symbols", file}), "Symbol")) {
    if (r["Type"].rfind("Section", 0) == 0 || r["Name"].empty()) continue;
    std::string value = r["Section"].rfind(".rodata.str", 0) == 0 ? "-" : r["Value"];
    out.insert(r["Name"] + " " + value + " " + r["Size"] + " " + r["Binding"] + " " + r["Type"] +
               " " + r["Section"]);
  }
  return out;
}

// Relocation section name -> its relocations in order.
std::map<std::string, std::string> relocation_table(const std::string& file) {
  std::map<std::string, std::string> out;
  std::istringstream in(readobj({"-r", file}));
  std::string line, current;
  while (std::getline(in, line)) {
    std::string t = trim(line);
    if (t.rfind("Section (", 0) == 0) {
      current = t.substr(t.find(") ") + 2);
      current = current.substr(0, current.find(' '));
    } else if (t == "}" || t == "]") {
      current.clear();
    } else if (!current.empty()) {
      out[current] += t + "\n";
    }
  }
  return out;
}

// Group signature -> its members' names.
std::map<std::string, std::string> group_table(const std::string& file) {
  std::map<std::string, std::string> out;
  std::istringstream in(readobj({"--section-groups", file}));
  std::string line, signature;
  bool members = false;
  while (std::getline(in, line)) {
    std::string t = trim(line);
    if (t.rfind("Signature: ", 0) == 0) signature = t.substr(11);
    else if (t.rfind("Section(s) in group", 0) == 0) members = true;
    else if (t == "]") members = false;
    else if (members) out[signature] += t.substr(0, t.find(" (")) + " ";
  }
  return out;
}

// Reports the entries that differ, by key: the tables of a C++ object are long.
void expect_same_entries(const std::map<std::string, std::string>& ours,
                         const std::map<std::string, std::string>& theirs, const char* what) {
  std::set<std::string> keys;
  for (auto& [k, v] : ours) keys.insert(k);
  for (auto& [k, v] : theirs) keys.insert(k);
  for (const std::string& k : keys) {
    auto a = ours.find(k), b = theirs.find(k);
    std::string x = a == ours.end() ? "(none)" : a->second;
    std::string y = b == theirs.end() ? "(none)" : b->second;
    EXPECT_EQ(x, y) << what << " " << k;
  }
}

void expect_same_object(const std::string& ours, const std::string& theirs) {
  expect_same_entries(section_table(ours), section_table(theirs), "section");
  expect_same_entries(relocation_table(ours), relocation_table(theirs), "relocations of");
  expect_same_entries(group_table(ours), group_table(theirs), "group");
  std::multiset<std::string> a = symbol_table(ours), b = symbol_table(theirs);
  for (const std::string& sym : a)
    EXPECT_EQ(a.count(sym), b.count(sym)) << "symbol " << sym;
  for (const std::string& sym : b)
    EXPECT_EQ(a.count(sym), b.count(sym)) << "symbol " << sym;
}

struct relocatable_case {
  const char* name;
  std::vector<std::string> inputs;
};

TEST(VinderRelocatable, OutputsAsLld) {
  const relocatable_case cases[] = {
      // Local and global references, section symbols, weak and common symbols, strings
      // that merge elsewhere, and a group met twice.
      {"symbols-and-groups", {fixture("vinder_reloc_a"), fixture("vinder_reloc_b")}},
      {"layout", {fixture("vinder_layout_a"), fixture("vinder_layout_b")}},
      // C++: groups of inline functions and their frames, exception tables.
      {"c++", {fixture("vinder_cxx_main"), fixture("vinder_cxx_other")}},
  };
  ScratchDir dir;
  for (const relocatable_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string ours = dir.file(std::string(c.name) + ".v.o");
    std::string theirs = dir.file(std::string(c.name) + ".lld.o");
    std::vector<std::string> args = {"-r", "-o", ours};
    args.insert(args.end(), c.inputs.begin(), c.inputs.end());
    RunResult v = run_vinder(args);
    ASSERT_EQ(v.status, 0) << v.err;
    EXPECT_EQ(v.err, "");
    args[2] = theirs;
    ASSERT_EQ(lld(args).status, 0);
    expect_same_object(ours, theirs);
  }
}

// Under -s or --retain-symbols-file the symbols that relocations name are written all
// the same: the relocations are ld.lld's, which strips nothing in a relocatable link.
TEST(VinderRelocatable, StrippingKeepsTheSymbolsOfRelocations) {
  ScratchDir dir;
  std::string keep = dir.write("keep", "_start\n");
  std::string theirs = dir.file("l.o");
  const std::vector<std::string> inputs = {fixture("vinder_reloc_a"), fixture("vinder_reloc_b")};
  std::vector<std::string> args = {"-r", "-o", theirs};
  args.insert(args.end(), inputs.begin(), inputs.end());
  ASSERT_EQ(lld(args).status, 0);
  for (const std::string& option : {std::string("-s"), "--retain-symbols-file=" + keep}) {
    SCOPED_TRACE(option);
    std::string ours = dir.file("v.o");
    args = {"-r", option, "-o", ours};
    args.insert(args.end(), inputs.begin(), inputs.end());
    RunResult v = run_vinder(args);
    ASSERT_EQ(v.status, 0) << v.err;
    expect_same_entries(relocation_table(ours), relocation_table(theirs), "relocations of");
    // -s of a relocatable link drops the local symbols only; the file keeps _start.
    std::multiset<std::string> symbols = symbol_table(ours);
    EXPECT_EQ(symbols.count("_start 0x0 49 Global (0x1) Function (0x2) .text"), 1u);
    EXPECT_EQ(symbols.count("local_fn 0x31 0 Local (0x0) None (0x0) .text"), 0u);
  }
}

// Data ordered by a section whose group copy the link dropped is ordered by the copy it
// kept: the output's sh_link names that section, after a message naming the dropped one.
TEST(VinderRelocatable, LinkOrderIntoADroppedGroupCopy) {
  ScratchDir dir;
  std::string out = dir.file("v.o");
  RunResult v = run_vinder({"-r", "-o", out, fixture("vinder_link_order_group"), fixture("vinder_link_order_meta")});
  ASSERT_EQ(v.status, 0) << v.err;
  EXPECT_NE(v.err.find("v.o: sh_link of section `.meta' points to discarded section `.text.f"), std::string::npos)
      << v.err;
  std::string sections = readobj({"-S", out});
  std::map<std::string, std::string> text = record_named(sections, "Section", ".text.f");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(record_named(sections, "Section", ".meta")["Link"], text["Index"]);
}

// A common symbol stays common with the largest alignment asked for; with -d it is
// allocated.
TEST(VinderRelocatable, CommonsStayCommon) {
  ScratchDir dir;
  std::string out = dir.file("r.o");
  ASSERT_EQ(run_vinder({"-r", "-o", out, fixture("vinder_reloc_a"), fixture("vinder_reloc_b")}).status, 0);
  std::multiset<std::string> symbols = symbol_table(out);
  EXPECT_EQ(symbols.count("cm 0x8 8 Global (0x1) Object (0x1) Common"), 1u);
  ASSERT_EQ(run_vinder({"-r", "-d", "-o", out, fixture("vinder_reloc_a"), fixture("vinder_reloc_b")}).status, 0);
  for (auto& r : records(readobj({"--symbols", out}), "Symbol"))
    if (r["Name"] == "cm") EXPECT_EQ(r["Section"], ".bss");
}

// A relocatable output linked again, and linked into a program, gives the program of
// the original objects.
TEST(VinderRelocatable, RelinkedOutputsRunAsTheInputs) {
  ScratchDir dir;
  std::string once = dir.file("once.o"), twice = dir.file("twice.o");
  ASSERT_EQ(run_vinder({"-r", "-o", once, fixture("vinder_cxx_main"), fixture("vinder_cxx_other")}).status, 0);
  RunResult again = run_vinder({"-r", "-o", twice, once});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(relocation_table(once), relocation_table(twice));
  EXPECT_EQ(symbol_table(once), symbol_table(twice));
  const std::string expected = "alpha=4\nbeta=2\ncaught value 7\nhello world 11 42\n";
  for (const std::string& object : {once, twice}) {
    for (bool with_vinder : {true, false}) {
      SCOPED_TRACE(object + (with_vinder ? " vinder" : " lld"));
      std::string program = object + (with_vinder ? ".v" : ".lld");
      RunResult l = run_program("/usr/bin/clang++",
                                {"-m32", "-static", "-o", program,
                                 with_vinder ? "--ld-path=" + program_path("vinder") : "-fuse-ld=lld",
                                 object});
      ASSERT_EQ(l.status, 0) << l.err;
      RunResult r = run_program(program, {});
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, expected);
    }
  }
}

// Relocation section name -> number of relocations.
std::map<std::string, size_t> relocation_counts(const std::string& file) {
  std::map<std::string, size_t> out;
  for (auto& [name, list] : relocation_table(file))
    out[name] = static_cast<size_t>(std::count(list.begin(), list.end(), '\n'));
  return out;
}

// -q: the program runs and keeps, per section, the relocations ld.lld -q keeps.
TEST(VinderRelocatable, FinalLinkKeepsRelocations) {
  ScratchDir dir;
  std::string ours = dir.file("q.v"), theirs = dir.file("q.lld");
  RunResult l = run_program("/usr/bin/clang", {"-m32", "-static", "-Wl,-q", "-o", ours,
                                               "--ld-path=" + program_path("vinder"),
                                               fixture("vinder_static_prog")});
  ASSERT_EQ(l.status, 0) << l.err;
  ASSERT_EQ(run_program("/usr/bin/clang", {"-m32", "-static", "-Wl,-q", "-o", theirs, "-fuse-ld=lld",
                                           fixture("vinder_static_prog")})
                .status,
            0);
  RunResult r = run_program(ours, {});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "10 20 30 [static link] 11 tls=42 erange=1\ngoodbye\n");
  std::map<std::string, size_t> counts = relocation_counts(ours);
  EXPECT_EQ(counts, relocation_counts(theirs));
  EXPECT_GT(counts[".rel.text"], 1000u);
  // Kept relocations name run-time addresses.
  std::string text = relocation_table(ours)[".rel.text"];
  EXPECT_EQ(text.rfind("0x80", 0), 0u) << text.substr(0, 80);
}


// The start of the description of an i386 relocatable object, for yaml2obj.
const std::string kI386Object = R"(--- !ELF
FileHeader:
  Class: ELFCLASS32
  Data: ELFDATA2LSB
  Type: ET_REL
  Machine: EM_386
Sections:
)";

// A relocation kept for the output whose symbol is a global the link did not enter (one
// without a name), in a section whose references are not checked and of a type the
// relocation pass leaves alone, fails the link naming the input and the section.
TEST(VinderRelocatable, KeptRelocationOfAnUnenteredGlobal) {
  ScratchDir dir;
  ASSERT_TRUE(make_object(dir, kI386Object + R"(  - Name: .text
    Type: SHT_PROGBITS
    Flags: [ SHF_ALLOC, SHF_EXECINSTR ]
    Content: "c3"
  - Name: .gcc_except_table
    Type: SHT_PROGBITS
    Flags: [ SHF_ALLOC ]
    Content: "00000000"
  - Name: .rel.gcc_except_table
    Type: SHT_REL
    Info: .gcc_except_table
    Relocations:
      - Offset: 0
        Symbol: 2
        Type: 0xfa
Symbols:
  - Name: _start
    Section: .text
    Binding: STB_GLOBAL
  - Section: .text
    Binding: STB_GLOBAL
)"));
  std::string out = dir.file("out.o");
  RunResult r = run_vinder({"-r", "-o", out, dir.file("in.o")});
  EXPECT_FALSE(r.signaled);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vinder: error: " + dir.file("in.o") +
                       " contains a reloc (0x000002fa) for section .gcc_except_table that "
                       "references a non-existent global symbol\nvinder: final link failed: Bad value\n");
  EXPECT_NE(access(out.c_str(), F_OK), 0);
}

// An i386 object may carry its relocations in a RELA section, the addends in the entries
// rather than in the fields. A final link adds them; a relocatable link writes them into
// the fields when the output's relocations are REL (its first input's kind), and keeps
// them in the entries, moved by the section's new offset, when they are RELA.
TEST(VinderRelocatable, RelaInputsKeepTheirAddends) {
  ScratchDir dir;
  // call foo; ret; .long .text + 4
  ASSERT_TRUE(make_object(dir, kI386Object + R"(  - Name: .text
    Type: SHT_PROGBITS
    Flags: [ SHF_ALLOC, SHF_EXECINSTR ]
    Content: "e800000000c300000000"
  - Name: .rela.text
    Type: SHT_RELA
    Info: .text
    Relocations:
      - Offset: 1
        Symbol: foo
        Type: R_386_PC32
        Addend: -4
      - Offset: 6
        Symbol: .text
        Type: R_386_32
        Addend: 4
Symbols:
  - Name: .text
    Type: STT_SECTION
    Section: .text
  - Name: _start
    Section: .text
    Binding: STB_GLOBAL
  - Name: foo
    Binding: STB_GLOBAL
)"));
  std::string rela = dir.file("in.o");
  std::string foo = assemble(dir, "foo", "\t.text\n\t.globl foo\nfoo:\tret\n");
  struct Case {
    const char* name;
    std::vector<std::string> relocatable;  // the inputs of a -r link first, or none
  };
  const Case cases[] = {
      {"final", {}},
      {"rel_output", {foo, rela}},
      {"rela_output", {rela, foo}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> inputs = {rela, foo};
    if (!c.relocatable.empty()) {
      std::string r = dir.file(std::string(c.name) + ".o");
      std::vector<std::string> args = {"-r", "-o", r};
      args.insert(args.end(), c.relocatable.begin(), c.relocatable.end());
      RunResult rr = run_vinder(args);
      ASSERT_EQ(rr.status, 0) << rr.err;
      inputs = {r};
    }
    std::string out = dir.file(c.name);
    std::vector<std::string> args = {"-o", out};
    args.insert(args.end(), inputs.begin(), inputs.end());
    RunResult r = run_vinder(args);
    ASSERT_EQ(r.status, 0) << r.err;
    uint32_t start = symbol_value(out, "_start"), target = symbol_value(out, "foo");
    std::string text = section_contents(read_file(out), ".text");
    size_t offset = text.find(std::string("\xe8", 1));
    ASSERT_NE(offset, std::string::npos);
    EXPECT_EQ(start + 5 + get(text, offset + 1, 4), target);
    EXPECT_EQ(get(text, offset + 6, 4), start + 4);
  }
}

}  // namespace

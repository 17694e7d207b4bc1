// Section garbage collection: which input sections a link removes (beside ld.lld on the
// same objects), that the programs still run, and what removal does to call-frame
// entries, symbols and the report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "tests/vinder/vinder_run.h"

using namespace ixo::test;
using namespace vinder_test;

namespace {

RunResult run_tool(const std::string& program, const std::vector<std::string>& args) {
  RunSpec spec;
  spec.program = program;
  spec.args = args;
  return run(spec);
}

// The sections of `object` that our report says were removed.
std::set<std::string> our_removals(const std::string& report, const std::string& object) {
  std::set<std::string> out;
  std::istringstream in(report);
  const std::string head = "Removing unused section '", tail = "' in file '" + object + "'";
  for (std::string line; std::getline(in, line);) {
    size_t at = line.find(head);
    if (at == std::string::npos || line.size() < tail.size() ||
        line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
      continue;
    size_t from = at + head.size();
    out.insert(line.substr(from, line.size() - tail.size() - from));
  }
  return out;
}

// The same from ld.lld's listing ("removing unused section FILE:(NAME)"), leaving out the
// sections it names although they are empty (our report lists only sections with bytes).
std::set<std::string> lld_removals(const std::string& report, const std::string& object,
                                   const std::set<std::string>& empty) {
  std::set<std::string> out;
  std::istringstream in(report);
  const std::string head = "removing unused section " + object + ":(";
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, head.size(), head) != 0 || line.back() != ')') continue;
    std::string name = line.substr(head.size(), line.size() - head.size() - 1);
    if (!empty.count(name)) out.insert(name);
  }
  return out;
}

// The number of FDEs in a linked file's ".eh_frame", and the count its
// ".eh_frame_hdr" table claims.
std::pair<int, int> fde_counts(const std::string& file) {
  std::string dump = run_tool("/usr/bin/llvm-dwarfdump", {"--eh-frame", file}).out;
  int fdes = 0;
  for (size_t at = 0; (at = dump.find(" FDE ", at)) != std::string::npos; ++at) ++fdes;
  std::string hdr = run_tool("/usr/bin/llvm-readobj", {"--hex-dump=.eh_frame_hdr", file}).out;
  // The fourth word of the header is the table's entry count (little-endian bytes).
  size_t at = hdr.find("0x");
  std::istringstream words(at == std::string::npos ? "" : hdr.substr(at));
  std::string address, w0, w1, w2;
  words >> address >> w0 >> w1 >> w2;
  if (w2.size() != 8) return {fdes, -1};
  unsigned v = std::stoul(w2.substr(6, 2) + w2.substr(4, 2) + w2.substr(2, 2) + w2.substr(0, 2),
                          nullptr, 16);
  return {fdes, static_cast<int>(v)};
}

std::string section_names(const std::string& file) {
  std::string dump = run_tool("/usr/bin/llvm-readobj", {"--sections", file}).out;
  std::string names;
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);) {
    size_t at = line.find("Name: ");
    if (at == std::string::npos || line.find("LoadName") != std::string::npos) continue;
    names += line.substr(at + 6, line.find(" (", at) - at - 6) + " ";
  }
  return names;
}

TEST(VinderGc, AssemblyRootsGroupsAndFrames) {
  ScratchDir dir;
  std::string object = fixture("vinder_gc_sections"), out = dir.file("gc"), nogc = dir.file("nogc");
  RunResult r = run_vinder({"-e", "_start", "--gc-sections", "--print-gc-sections", "-u", "root_u",
                            "--eh-frame-hdr", "-o", out, object});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "vinder: Removing unused section '.text.unused_fn' in file '" + object + "'\n"
            "vinder: Removing unused section '.text.cold_local' in file '" + object + "'\n"
            "vinder: Removing unused section '.data.unused_data' in file '" + object + "'\n");
  EXPECT_EQ(run_tool(out, {}).status, 0);

  // ld.lld removes the same sections (it also lists the empty .text).
  std::string peer = dir.file("gc.lld");
  RunResult l = run_tool("/usr/bin/clang",
                         {"-m32", "-nostdlib", "-static", "-fuse-ld=lld", "-o", peer, object,
                          "-Wl,-e,_start,-u,root_u,--gc-sections,--print-gc-sections",
                          "-Wl,-z,nostart-stop-gc,--eh-frame-hdr"});
  ASSERT_EQ(l.status, 0) << l.err;
  EXPECT_EQ(our_removals(r.err, object), lld_removals(l.out, object, {".text"}));

  // The group's data stays with its code, gc_items through __start_gc_items, the
  // unreferenced debugging section as it is.
  std::string names = section_names(out);
  for (const char* name : {"gc_items", ".debug_str", ".eh_frame", ".eh_frame_hdr", ".data"})
    EXPECT_NE(names.find(std::string(name) + " "), std::string::npos) << name << " in " << names;
  std::string syms = run_tool("/usr/bin/llvm-readobj", {"--syms", out}).out;
  EXPECT_NE(syms.find("Name: root_u ("), std::string::npos);
  EXPECT_NE(syms.find("Name: grp_data ("), std::string::npos);
  EXPECT_EQ(syms.find("Name: unused_fn ("), std::string::npos);
  EXPECT_EQ(syms.find("Name: unused_data ("), std::string::npos);

  // The FDEs of removed code leave .eh_frame and the .eh_frame_hdr table: _start, used_fn
  // and root_u stay of five.
  ASSERT_EQ(run_vinder({"-e", "_start", "--eh-frame-hdr", "-o", nogc, object}).status, 0);
  EXPECT_EQ(fde_counts(nogc), std::make_pair(5, 5));
  EXPECT_EQ(fde_counts(out), std::make_pair(3, 3));
  EXPECT_EQ(fde_counts(peer).first, 3);

  // Without -u its section goes too; without --print-gc-sections nothing is said.
  r = run_vinder({"-e", "_start", "--gc-sections", "-o", out, object});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(run_tool("/usr/bin/llvm-readobj", {"--syms", out}).out.find("Name: root_u ("),
            std::string::npos);
}

TEST(VinderGc, IgnoredWhereTheOutputCannotCollect) {
  ScratchDir dir;
  RunResult r = run_vinder({"-e", "_start", "--gc-sections", "--oformat", "elf32-little", "-o",
                            dir.file("out"), fixture("vinder_gc_sections")});
  // (Such a program is then refused: the generic format names no machine.)
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("vinder: Warning: gc-sections option ignored\n", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("cannot be written in the generic format elf32-little"), std::string::npos) << r.err;
  r = run_vinder({"-r", "--gc-sections", "-o", dir.file("out.o"), fixture("vinder_gc_sections")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vinder: --gc-sections and -r may not be used together\n");
}

// A copy of `object` whose R_386_NONE relocations become, in file order, the given types.
std::string with_reloc_types(const std::string& object, const std::string& out,
                             const std::vector<uint8_t>& types) {
  std::ifstream in(object, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto get = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | bytes.at(at + i);
    return v;
  };
  uint32_t shoff = get(0x20, 4), shentsize = get(0x2e, 2), shnum = get(0x30, 2);
  size_t next = 0;
  for (uint32_t i = 0; i < shnum; ++i) {
    size_t hdr = shoff + i * shentsize;
    if (get(hdr + 4, 4) != 9) continue;  // SHT_REL
    for (uint32_t at = get(hdr + 16, 4), end = at + get(hdr + 20, 4); at < end; at += 8)
      if (bytes.at(at + 4) == 0 && next < types.size()) bytes[at + 4] = types[next++];
  }
  EXPECT_EQ(next, types.size());
  std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return out;
}

TEST(VinderGc, UnusedVirtualTableSlotsKeepNothing) {
  constexpr uint8_t kNone = 0, kInherit = 250, kEntry = 251;
  const std::set<std::string> table_removals = {".data.rel.ro.base_vt", ".text.f0", ".text.f1",
                                                ".text.f2", ".text.d0", ".text.d2"};
  struct vtable_case {
    const char* what;
    std::vector<uint8_t> types;  // derived_vt's slot use, base_vt's, the inheritance
    std::set<std::string> removed;
  } cases[] = {
      {"both tables name slot 1", {kEntry, kEntry, kInherit}, table_removals},
      // Without slot uses of its own the derived table shares its parent's.
      {"only the parent names it", {kNone, kEntry, kInherit}, table_removals},
      // As plain references the relocations keep both tables and every function in them.
      {"plain references", {kNone, kNone, kNone}, {}},
  };
  ScratchDir dir;
  for (const vtable_case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string object = with_reloc_types(fixture("vinder_gc_vtables"), dir.file("vt.o"), c.types);
    std::string out = dir.file("vt");
    RunResult r =
        run_vinder({"-e", "_start", "--gc-sections", "--print-gc-sections", "-o", out, object});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(our_removals(r.err, object), c.removed);
    // _start calls through slot 1.
    EXPECT_EQ(run_tool(out, {}).status, 0);
  }
}

// The relocations of unused slots are cleared (offset, type, symbol and addend 0): the
// relocations a link keeps (-q) show them so, at the table's start, and the slots stay 0.
TEST(VinderGc, UnusedSlotRelocationsAreCleared) {
  constexpr uint8_t kNone = 0, kInherit = 250, kEntry = 251;
  ScratchDir dir;
  // derived_vt names slot 1 and inherits from base_vt, which code reaches only plainly.
  std::string object = with_reloc_types(fixture("vinder_gc_vtables"), dir.file("vt.o"), {kEntry, kNone, kInherit});
  std::string out = dir.file("vt");
  RunResult r = run_vinder({"-e", "_start", "--gc-sections", "-q", "-o", out, object});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(run_tool(out, {}).status, 0);
  uint32_t table = symbol_value(out, "derived_vt");
  std::vector<std::string> records;
  std::string listing = run_tool("/usr/bin/llvm-readobj", {"-r", out}).out;
  std::istringstream lines(listing);
  char at[16];
  std::snprintf(at, sizeof at, "0x%X ", table);
  for (std::string line; std::getline(lines, line);)
    if (line.find(at) != std::string::npos) records.push_back(line.substr(line.find(' ', line.find("0x")) + 1));
  // The inheritance record and those of slots 0 and 2.
  EXPECT_EQ(records, (std::vector<std::string>{"R_386_NONE -", "R_386_NONE -", "R_386_NONE -"})) << listing;
  std::snprintf(at, sizeof at, "0x%X ", table + 4);
  EXPECT_NE(listing.find(std::string(at) + "R_386_32 d1"), std::string::npos) << listing;
  std::string slots = section_of(read_file(out), ".data.rel.ro").bytes;
  size_t first = table - section_of(read_file(out), ".data.rel.ro").address;
  ASSERT_GE(slots.size(), first + 12);
  EXPECT_EQ(get(slots, first, 4), 0u);
  EXPECT_EQ(get(slots, first + 4, 4), symbol_value(out, "d1"));
  EXPECT_EQ(get(slots, first + 8, 4), 0u);
}

// A kept slot relocation may name a table the collection removed (base_vt, reached only
// through its slot): the relocations a link keeps still name it, now without a definition.
TEST(VinderGc, KeptRelocationsNameARemovedTable) {
  constexpr uint8_t kInherit = 250, kEntry = 251;
  ScratchDir dir;
  std::string object = with_reloc_types(fixture("vinder_gc_vtables"), dir.file("vt.o"), {kEntry, kEntry, kInherit});
  std::string out = dir.file("vt");
  RunResult r = run_vinder({"-e", "_start", "--gc-sections", "-q", "-o", out, object});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(run_tool(out, {}).status, 0);
  std::string listing = run_tool("/usr/bin/llvm-readobj", {"-r", "--symbols", out}).out;
  EXPECT_NE(listing.find(" base_vt\n"), std::string::npos) << listing;
  size_t at = listing.find("Name: base_vt ");
  ASSERT_NE(at, std::string::npos) << listing;
  EXPECT_NE(listing.find("Section: Undefined (0x0)", at), std::string::npos);
  EXPECT_LT(listing.find("Section: Undefined (0x0)", at), listing.find("}", at));
}

struct program_case {
  const char* fixture;
  bool cxx;
  bool dynamic;  // linked against the machine's shared libraries (not PIE)
  const char* output;
  std::set<std::string> removed;  // of the fixture's own sections
  std::set<std::string> lld_keeps;  // sections ld.lld keeps although nothing live uses them
  const char* shared_input = nullptr;  // a shared-library fixture linked in as well
};

TEST(VinderGc, ProgramsRunAndLoseWhatLldLoses) {
  const program_case cases[] = {
      {"vinder_gc_prog", false, false, "15 3 11\n", {".text.unused_fn", ".data.unused_data"}, {}},
      // __start_gc_table and __stop_gc_table, which the linker defines, are addressed
      // directly in a dynamic program too.
      {"vinder_gc_prog", false, true, "15 3 11\n", {".text.unused_fn", ".data.unused_data"}, {}},
      // ld.lld keeps the LSDA of every FDE; ours goes with its function.
      {"vinder_gc_cxx", true, false, "caught 7 twice 42\n",
       {".text._Z14unused_catcheri", ".gcc_except_table._Z14unused_catcheri"},
       {".gcc_except_table._Z14unused_catcheri"}},
      {"vinder_gc_cxx", true, true, "caught 7 twice 42\n",
       {".text._Z14unused_catcheri", ".gcc_except_table._Z14unused_catcheri"},
       {".gcc_except_table._Z14unused_catcheri"}},
      // callback stays: the shared library refers to it.
      {"vinder_gc_callback_main", false, true, "41\n", {".text.unused_here"}, {},
       "vinder_gc_callback_lib.so"},
  };
  ScratchDir dir;
  for (const program_case& c : cases) {
    std::string name = std::string(c.fixture) + (c.dynamic ? ".dynamic" : ".static");
    SCOPED_TRACE(name);
    std::string object = fixture(c.fixture), ours = dir.file(name + ".v"),
                peer = dir.file(name + ".lld");
    const char* driver = c.cxx ? "/usr/bin/clang++" : "/usr/bin/clang";
    std::vector<std::string> inputs = {c.dynamic ? "-no-pie" : "-static", object};
    if (c.shared_input) inputs.push_back(fixture(c.shared_input));
    std::vector<std::string> args = {"-m32", "--ld-path=" + program_path("vinder"), "-o", ours,
                                     "-Wl,--gc-sections,--print-gc-sections"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    RunResult v = run_tool(driver, args);
    ASSERT_EQ(v.status, 0) << v.err;
    args = {"-m32", "-fuse-ld=lld", "-o", peer,
            "-Wl,--gc-sections,--print-gc-sections,-z,nostart-stop-gc"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    RunResult l = run_tool(driver, args);
    ASSERT_EQ(l.status, 0) << l.err;
    EXPECT_EQ(run_tool(ours, {}).out, c.output);
    EXPECT_EQ(run_tool(peer, {}).out, c.output);
    std::set<std::string> removed = our_removals(v.err, object);
    EXPECT_EQ(removed, c.removed);
    std::set<std::string> expected = lld_removals(l.out, object, {".text"});
    expected.insert(c.lld_keeps.begin(), c.lld_keeps.end());
    EXPECT_EQ(removed, expected);
    // Removed code takes its FDEs along, and the header table matches.
    auto [fdes, table] = fde_counts(ours);
    EXPECT_EQ(fdes, table);
  }
}


TEST(VinderGc, SharedLibraryKeepsItsExports) {
  // In a shared library every exported definition is a root; hidden ones stay only
  // when an export uses them. ld.lld removes the same sections, and a program linked
  // against our library gets the right answers from it.
  ScratchDir dir;
  std::string object = fixture("vinder_gc_shared"), ours = dir.file("libgc.so"),
              peer = dir.file("libgc.lld.so");
  const std::string gc = "-Wl,--gc-sections,--print-gc-sections";
  RunResult v = run_tool("/usr/bin/clang", {"-m32", "-shared", "--ld-path=" + program_path("vinder"),
                                            gc, "-o", ours, object});
  ASSERT_EQ(v.status, 0) << v.err;
  RunResult l = run_tool("/usr/bin/clang", {"-m32", "-shared", "-fuse-ld=lld", gc, "-o", peer, object});
  ASSERT_EQ(l.status, 0) << l.err;
  std::set<std::string> removed = our_removals(v.err, object);
  EXPECT_EQ(removed, (std::set<std::string>{".text.hidden_unused", ".data.hidden_data"}));
  EXPECT_EQ(removed, lld_removals(l.out, object, {".text"}));
  std::string program = dir.file("prog");
  RunResult p = run_tool("/usr/bin/clang", {"-m32", "-no-pie", "--ld-path=" + program_path("vinder"),
                                            "-o", program, fixture("vinder_gc_shared_main"), ours,
                                            "-Wl,-rpath," + dir.path()});
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(run_tool(program, {}).out, "8 12 5\n");
}

}  // namespace

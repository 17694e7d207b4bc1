// Loading DWARF programs: the versions read and refused, unit-header errors, hand-made
// faults that give complaints or errors and leave the debugger working, the complaint
// forms of a load, and the unit-cache setting.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>

#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

const auto batch = dorv_batch;

std::string fixture(const std::string& name) { return std::string(IXO_FIXTURE_DIR) + "/" + name; }

std::vector<std::string> load(const std::string& name, std::initializer_list<std::string> commands) {
  std::vector<std::string> args = batch(commands);
  args.push_back(fixture(name));
  return args;
}

TEST(DwarfLoading, VersionsTwoAndThreeReadOthersRefused) {
  std::string wrong = "Dwarf Error: wrong version in compilation unit header (is %d, should be 2) [in module %s]\n";
  auto refused = [&](int version, const std::string& name) {
    char buf[512];
    snprintf(buf, sizeof buf, wrong.c_str(), version, fixture(name).c_str());
    return std::string(buf);
  };
  for (const char* name : {"dwarf_types", "dwarf_classes", "dwarf_hand_v3", "dwarf_hand64"}) {
    ScratchDir dir;
    RunResult r = run_dorv({name, load(name, {"info functions"})}, dir);
    EXPECT_EQ(r.err, "") << name;
    EXPECT_NE(r.out.find("All defined functions:\n\nFile "), std::string::npos) << name;
    EXPECT_EQ(r.status, 0);
  }
  expect_dorv_cases({
      {"DWARF 4", load("dwarf_types_v4", {}), "", "", refused(4, "dwarf_types_v4")},
      {"DWARF 5", load("dwarf_types_v5", {}), "", "", refused(5, "dwarf_types_v5")},
      // A later line program under a unit of version 2 is refused the same way, not read
      // with this version's header.
      {"line program of version 4", load("dwarf_hand_line4", {}), "", "",
       "Dwarf Error: wrong version in line number program header (is 4, should be 2 or 3) [in module " +
           fixture("dwarf_hand_line4") + "]\n"},
  });
}

TEST(DwarfLoading, BadUnitHeadersAreErrors) {
  expect_dorv_cases({
      {"address size 3", load("dwarf_hand_addr3", {}), "", "",
       "Dwarf Error: bad address size (3) in compilation unit header [in module " + fixture("dwarf_hand_addr3") +
           "]\n"},
      {"abbreviation offset past the section", load("dwarf_hand_abbrev", {}), "", "",
       "Dwarf Error: bad offset (0x1000) in compilation unit header (offset 0x0 + 6) [in module " +
           fixture("dwarf_hand_abbrev") + "]\n"},
      {"length past the section", load("dwarf_hand_length", {}), "", "",
       "Dwarf Error: bad length (0x1000) in compilation unit header (offset 0x0 + 0) [in module " +
           fixture("dwarf_hand_length") + "]\n"},
  });
}

// The text of a run, with the addresses of "0x..." replaced by "ADDR".
std::string without_addresses(const std::string& text) {
  return std::regex_replace(text, std::regex("0x[0-9a-f]+"), "ADDR");
}

// A copy of FIXTURE in DIR whose section NAME claims SIZE bytes.
std::string with_section_size(const ScratchDir& dir, const std::string& fixture_name, const std::string& name,
                              uint32_t size) {
  std::ifstream in(fixture(fixture_name), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto get32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  auto get16 = [&](size_t at) {
    uint16_t v;
    std::memcpy(&v, bytes.data() + at, 2);
    return v;
  };
  uint32_t shoff = get32(0x20);
  uint16_t shentsize = get16(0x2e), shnum = get16(0x30), shstrndx = get16(0x32);
  uint32_t names = get32(shoff + shstrndx * shentsize + 16);
  for (uint16_t i = 0; i < shnum; i++) {
    size_t header = shoff + i * shentsize;
    if (name == bytes.c_str() + names + get32(header)) std::memcpy(bytes.data() + header + 20, &size, 4);
  }
  std::string out = dir.file(fixture_name + ".big");
  std::ofstream(out, std::ios::binary) << bytes;
  return out;
}

// A debugging section said to reach far past the end of the file is refused, not read
// into memory sized by the claim.
TEST(DwarfLoading, SectionPastTheEndOfTheFileIsAnError) {
  ScratchDir dir;
  std::string big = with_section_size(dir, "dwarf_types", ".debug_info", 0xfffff000u);
  std::vector<std::string> args = batch({"info functions"});
  args.push_back(big);
  RunResult r = run_dorv({"huge .debug_info", args}, dir);
  EXPECT_NE(r.err.find("Dwarf Error: Can't read DWARF data from '"), std::string::npos) << r.err;
  EXPECT_EQ(r.status, 0);
  // Call-frame information that cannot be read is left out; the symbols still load.
  std::string frames = with_section_size(dir, "dwarf_types", ".eh_frame", 0xfffff000u);
  args = batch({"info functions"});
  args.push_back(frames);
  r = run_dorv({"huge .eh_frame", args}, dir);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("All defined functions:\n\nFile "), std::string::npos) << r.out;
}

TEST(DwarfLoading, FaultsGiveComplaintsAndTheDebuggerGoesOn) {
  struct Case {
    const char* fixture;
    std::string err;
  } cases[] = {
      // The first row of the function is moved to its entry; a 2-byte pointer has its own type.
      {"dwarf_hand",
       "During symbol reading, misplaced first line number at ADDR for 'func'.\n"
       "During symbol reading, invalid pointer size 2.\n"},
      // The partial pass runs the line program too: its complaint runs on in the load.
      {"dwarf_hand_mangled",
       "During symbol reading...mangled .debug_line section...\n"
       "During symbol reading, misplaced first line number at ADDR for 'func'.\n"
       "During symbol reading, mangled .debug_line section.\n"
       "During symbol reading, invalid pointer size 2.\n"},
      {"dwarf_hand_range0",
       "During symbol reading...mangled .debug_line section...\n"
       "During symbol reading, mangled .debug_line section.\n"
       "During symbol reading, invalid pointer size 2.\n"},
      // A row, the file change and the sequence's end that name a file past the table are
      // dropped, each with a complaint; the rows before them stay.
      {"dwarf_hand_nofile",
       "During symbol reading....debug_line section has line data without a file....debug_line section has "
       "line data without a file....debug_line section has line data without a file...\n"
       "During symbol reading, misplaced first line number at ADDR for 'func'.\n"
       "During symbol reading, .debug_line section has line data without a file.\n"
       "During symbol reading, .debug_line section has line data without a file.\n"
       "During symbol reading, .debug_line section has line data without a file.\n"
       "During symbol reading, invalid pointer size 2.\n"},
      // An extended opcode of a later version is skipped by its length: the rows after it
      // stay.
      {"dwarf_hand_discriminator",
       "During symbol reading, misplaced first line number at ADDR for 'func'.\n"
       "During symbol reading, invalid pointer size 2.\n"},
      // Two variables named only by each other's specification: no name, no symbol, no hang.
      {"dwarf_hand_cycle",
       "During symbol reading, misplaced first line number at ADDR for 'func'.\n"
       "During symbol reading, invalid pointer size 2.\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    RunResult r = run_dorv(
        {c.fixture, batch({"set complaints 10", "symbol-file " + fixture(c.fixture), "info line func", "show complaints"})},
        dir);
    EXPECT_EQ(without_addresses(r.err), c.err) << c.fixture;
    EXPECT_NE(r.out.find("Max number of complaints about incorrect symbols is 10.\n"), std::string::npos) << c.fixture;
    EXPECT_EQ(r.status, 0) << c.fixture;
  }

  // A type reference outside its unit makes that unit unreadable (an error at each
  // attempt); the other unit's function and lines stay usable.
  ScratchDir dir;
  RunResult r =
      run_dorv({"bad reference", load("dwarf_hand_badref", {"info variables", "info line func", "info variables"})}, dir);
  std::string error = "Dwarf Error: Cannot find DIE at ADDR referenced from DIE at ADDR [in module " +
                      fixture("dwarf_hand_badref") + "]\n";
  EXPECT_EQ(without_addresses(r.err), error + error);
  EXPECT_EQ(without_addresses(r.out), "Line 2 of \"hand.c\" starts at address ADDR <func>\n   and ends at ADDR <func+21>.\n");
}

TEST(DwarfLoading, MacroInformationIsReadWithoutFailing) {
  // clang writes its predefined macros after the main file's end, then the unit's 0
  // entry: no complaint, and the file's own macros are kept.
  ScratchDir dir;
  RunResult r = run_dorv({"macros", batch({"set complaints 1000", "symbol-file " + fixture("dwarf_macros"),
                                           "info line main", "list main", "info macro SQ"})},
                         dir);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("starts at address"), std::string::npos);
  EXPECT_NE(r.out.find("/fixtures/macros.c:2\n#define SQ(x) ((x)*(x))\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.status, 0);
}

// A unit's macros in .debug_macro, from the unit and a part it imports, one string of
// .debug_str among them; a part that imports itself, or a definition the section's end
// cuts off, ends the reading with a complaint and keeps what was read.
TEST(DwarfLoading, MacroSectionFaultsEndTheReading) {
  const struct {
    const char* fixture;
    const char* complaint;
  } cases[] = {
      {"dwarf_hand_macro_loop", "macro units imported deeper than 16 in `.debug_macro' section"},
      {"dwarf_hand_macro_cut", "macro info runs off end of `.debug_macro' section"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    ScratchDir dir;
    RunResult r = run_dorv({c.fixture, batch({"set complaints 100", "symbol-file " + fixture(c.fixture), "list func",
                                              "macro expand ONE + TWO + THREE + FOUR", "info line func"})},
                           dir);
    EXPECT_NE(r.err.find(std::string("During symbol reading, ") + c.complaint + ".\n"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("expands to: 1 + 2 + 3 + FOUR\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Line 2 of \"hand.c\" starts at address"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0);
  }
}

// Attribute forms and abbreviation tables (fixtures/forms.S): the first unit's table runs
// into the second's, whose codes 1 to 3 it has already, and the unit keeps its own (its
// base type reads its name through DW_FORM_strp, the second table's through
// DW_FORM_string); equal DW_FORM_ref2 values are offsets in their own unit;
// empty names read as none; an absolute DW_AT_sibling is complained about once and the
// entry skipped by its attributes' sizes.
TEST(DwarfLoading, FormsAndAbbreviationTables) {
  ScratchDir dir;
  RunResult r = run_dorv({"forms", batch({"set complaints 10", "symbol-file " + fixture("dwarf_forms"),
                                          "info variables v", "ptype v1", "ptype v2"})},
                         dir);
  EXPECT_EQ(r.err,
            "During symbol reading...ignoring absolute DW_AT_sibling...\n"
            "During symbol reading, DW_AT_name missing from DW_TAG_base_type.\n");
  EXPECT_EQ(r.out,
            "All variables matching regular expression \"v\":\n\n"
            "File one.c:\nint v1;\n\nFile two.c:\nchar v2;\n"
            "type = int\ntype = char\n");
  EXPECT_EQ(r.status, 0);
}

// Classes clang does not write (fixtures/class_quirks.S): a member of an accessibility
// that does not exist reads as public, a class that names itself as the holder of its
// virtual-table pointer without having one, and virtual-table slots given in forms that
// are no expression (a constant, an offset into .debug_loc); each is one complaint, and
// those methods keep no slot.
TEST(DwarfLoading, ClassQuirks) {
  ScratchDir dir;
  RunResult r = run_dorv({"quirks", batch({"set complaints 10", "symbol-file " + fixture("dwarf_class_quirks"),
                                           "ptype acc", "ptype novptr"})},
                         dir);
  EXPECT_EQ(r.err,
            "During symbol reading, unsupported accessibility 4.\n"
            "During symbol reading, invalid attribute class or form for 'DW_AT_vtable_elem_location' in 'g'.\n"
            "During symbol reading, location expression too complex.\n"
            "During symbol reading, virtual function table pointer not found when defining class 'NoVptr'.\n");
  EXPECT_EQ(r.out,
            "type = struct Acc {\n    int m;\n}\n"
            "type = struct NoVptr {\n    int x;\n  public:\n    static int f();\n    static int g();\n"
            "    static int h();\n}\n");
}

// A local the compiler kept nowhere (neither a location nor a value) is still a local of
// its function: listed, printed and described as optimized out, not unknown.
TEST(DwarfLoading, LocalWithoutLocationOrValue) {
  ScratchDir dir;
  RunResult r = run_dorv({"gone", load("dwarf_optimized_local", {"break f", "run", "info locals", "print unused",
                                                                "info address unused", "info scope f"})},
                         dir);
  EXPECT_NE(r.out.find("\nunused = <value optimized out>\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n$1 = <value optimized out>\nSymbol \"unused\" is optimized out.\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\nSymbol unused is optimized out, length 4.\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
}

// Definition bodies of every shape in .debug_macinfo: a bare name is an empty object-like
// macro, spaces in a parameter list are tolerated, "()" takes no parameters, a list cut
// off after a parameter defines nothing, and a file numbered 0 still records its macros
// under a made-up name. Each fault is one complaint.
TEST(DwarfLoading, MacroDefinitionsOfEveryShape) {
  const std::string complaints =
      "During symbol reading, misplaced first line number at ADDR for 'func'.\n"
      "During symbol reading, invalid pointer size 2.\n"
      "During symbol reading, macro debug info contains a malformed macro definition:\n`BARE'.\n"
      "During symbol reading, macro definition contains spaces in formal argument list:\n`FN(a, b) a+b'.\n"
      "During symbol reading, macro debug info contains a malformed macro definition:\n`CUT(x'.\n"
      "During symbol reading, macro debug info contains a malformed macro definition:\n`CUT(x'.\n"
      "During symbol reading, bad file number in macro information (0).\n";
  // A definition after the main file's end is passed over up to the unit's 0 entry; a
  // start of file there is another unit's, and the reading ends with a complaint.
  const struct {
    const char* fixture;
    std::string end;
  } cases[] = {
      {"dwarf_hand_macinfo", ""},
      {"dwarf_hand_macinfo_next", "During symbol reading, no terminating 0-type entry for macros in `.debug_macinfo' "
                                  "section.\n"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    RunResult r = run_dorv(
        {"macinfo", batch({"set complaints 100", "symbol-file " + fixture(c.fixture), "list hand.c:10,10",
                           "macro expand BARE+FN(1,2)+EMPTY()+CUT(3)+INBAD+PREDEFINED+LATER", "info macro INBAD",
                           "info macro FN"})},
        dir);
    EXPECT_EQ(without_addresses(r.err), complaints + c.end + "10\thand.c: No such file or directory.\n") << c.fixture;
    EXPECT_NE(r.out.find("expands to: +1+2+7+CUT(3)+1+PREDEFINED+LATER\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Defined at <bad macro file number 0>:1\n  included at /src/hand.c:5\n#define INBAD 1\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Defined at /src/hand.c:2\n#define FN(a, b) a+b\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0);
  }
}

TEST(DwarfLoading, UnitCacheAge) {
  expect_dorv_cases({
      {"show and set", batch({"maintenance show dwarf2 max-cache-age", "maintenance set dwarf2 max-cache-age 0",
                              "maintenance show dwarf2 max-cache-age", "maintenance show dwarf2"}),
       "",
       "The upper bound on the age of cached dwarf2 compilation units is 5.\n"
       "The upper bound on the age of cached dwarf2 compilation units is 0.\n"
       "max-cache-age:  The upper bound on the age of cached dwarf2 compilation units is 0.\n"},
  });
  // With no caching every expansion reads its units afresh, with the same answers.
  ScratchDir dir;
  RunResult r = run_dorv(
      {"no cache", load("dwarf_classes", {"maintenance set dwarf2 max-cache-age 0", "info line main", "info line main"})},
      dir);
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.out.size() % 2, 0u);
  EXPECT_EQ(r.out.substr(0, r.out.size() / 2), r.out.substr(r.out.size() / 2));
  EXPECT_NE(r.out.find("starts at address"), std::string::npos);
}

// The rows of llvm-dwarfdump --debug-line: line -> address of its first row in file 1.
std::map<int, unsigned long> first_rows(const std::string& file) {
  RunResult r = run({"/usr/bin/llvm-dwarfdump", {"--debug-line", file}});
  std::map<int, unsigned long> rows;
  std::regex row(R"(^0x([0-9a-f]+)\s+(\d+)\s+\d+\s+(\d+)\s)");
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, row) || m[3] != "1") continue;
    int n = std::stoi(m[2]);
    if (n != 0 && !rows.count(n)) rows[n] = std::stoul(m[1], nullptr, 16);
  }
  return rows;
}

TEST(DwarfLoading, InfoLineStartsAtTheFirstRowOfEachLine) {
  std::string file = fixture("dwarf_types");
  std::map<int, unsigned long> rows = first_rows(file);
  ASSERT_GE(rows.size(), 10u);
  std::vector<std::string> commands;
  for (const auto& [line, addr] : rows) commands.push_back("info line types.c:" + std::to_string(line));
  std::vector<std::string> args = {"-nx", "-batch"};
  for (const std::string& c : commands) {
    args.push_back("-ex");
    args.push_back(c);
  }
  args.push_back(file);
  ScratchDir dir;
  RunResult r = run_dorv({"info line", args}, dir);
  EXPECT_EQ(r.err, "");
  std::regex starts(R"(Line (\d+) of "[^"]*"\s+starts at address 0x([0-9a-f]+))");
  std::map<int, unsigned long> got;
  for (std::sregex_iterator it(r.out.begin(), r.out.end(), starts), end; it != end; ++it)
    got[std::stoi((*it)[1])] = std::stoul((*it)[2], nullptr, 16);
  EXPECT_EQ(got, rows);
}

TEST(DwarfLoading, InfoSourceOfEachLanguage) {
  struct Case {
    const char* fixture;
    const char* language;
  } cases[] = {{"dwarf_types", "c"}, {"dwarf_classes", "c++"}};
  for (const Case& c : cases) {
    ScratchDir dir;
    RunResult r = run_dorv({c.fixture, load(c.fixture, {"list main", "info source"})}, dir);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(std::string("\nSource language is ") + c.language + ".\n"
                         "Compiled with DWARF 2 debugging format.\n"
                         "Does not include preprocessor macro info.\n"),
              std::string::npos)
        << r.out;
  }
}

// Every unit's partial symbols are found among its full symbols, in the same block: out-of-line
// C++ members, named by their linkage names, take the external flag of their declarations,
// and types read before their namespace's DIE keep their scope's names.
TEST(DwarfLoading, PartialAndFullSymbolsAgree) {
  for (const char* name :
       {"dwarf_types", "dwarf_classes", "dwarf_late_namespace", "dwarf_macros", "dwarf_hand_v3", "dwarf_hand"}) {
    ScratchDir dir;
    RunResult r = run_dorv({name, load(name, {"maintenance check-symtabs"})}, dir);
    EXPECT_EQ(r.out + r.err, "") << name;
  }
}

// The global comes before its type's namespace in the unit: the class and the enumeration
// of its member are still named from their scope, as the DWARF writes them, and found so.
TEST(DwarfLoading, TypesMetBeforeTheirNamespaceKeepItsNames) {
  ScratchDir dir;
  RunResult r = run_dorv({"late namespace", load("dwarf_late_namespace", {"whatis first_it", "whatis first_it.k",
                                                                          "whatis ns::Kind", "ptype ns::It<const int>"})},
                         dir);
  EXPECT_EQ(r.err, "");
  // The members are enough to show the class found; its methods' forms are not the point.
  std::string expect =
      "type = ns::It<const int>\n"
      "type = ns::Kind\n"
      "type = ns::Kind\n"
      "type = struct ns::It<const int> {\n"
      "    const int *p;\n"
      "    ns::Kind k;\n";
  EXPECT_EQ(r.out.substr(0, expect.size()), expect) << r.out;
}

}  // namespace

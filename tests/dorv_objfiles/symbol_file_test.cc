// symbol-file on real programs and objects: the minimal symbols against llvm-readobj,
// the loading messages and errors, and the file-name language commands.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

// The tables below name the shared batch run short.
constexpr auto& batch = dorv_batch;

using Msym = std::tuple<std::string, unsigned long, char>;

// The rows of a "maintenance print msymbols" dump: name, address, type letter.
std::set<Msym> parse_msymbols(const std::string& dump) {
  std::set<Msym> out;
  std::regex row(R"(^\[ *\d+\] (.) 0x([0-9a-f]+) (\S+))");
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, row)) out.insert({m[3], std::stoul(m[2], nullptr, 16), m[1].str()[0]});
  }
  return out;
}

// What llvm-readobj lists, in the same terms: files, sections, undefined symbols and
// ".L" labels are not minimal symbols; locals get the lower-case letters.
std::set<Msym> readobj_symbols(const std::string& file) {
  RunResult r = run({"/usr/bin/llvm-readobj", {"--symbols", file}});
  EXPECT_EQ(r.status, 0) << r.err;
  std::set<Msym> out;
  std::regex field(R"(^\s*(Name|Value|Binding|Type|Section): (\S+))");
  std::istringstream in(r.out);
  // Each symbol's fields end with its section.
  std::map<std::string, std::string> sym;
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, field)) continue;
    sym[m[1]] = m[2];
    if (m[1] != "Section") continue;
    std::string name = sym["Name"], type = sym["Type"], section = sym["Section"];
    bool local = sym["Binding"] == "Local";
    unsigned long value = std::stoul(sym["Value"], nullptr, 16);
    sym.clear();
    if (name.empty() || name == "(0)" || type == "File" || type == "Section" || section == "Undefined") continue;
    if (name.rfind(".L", 0) == 0) continue;
    char letter = section == ".text" ? 'T' : section == ".bss" ? 'B' : 'D';
    if (local) letter = static_cast<char>(tolower(letter));
    out.insert({name, value, letter});
  }
  return out;
}

TEST(SymbolFile, MinimalSymbolsAgreeWithReadobj) {
  for (const char* fixture : {"syms_static", "syms_dwarf"}) {
    ScratchDir dir;
    std::string file = fixture_path(fixture);
    RunResult r = run_dorv({fixture, batch({"symbol-file " + file, "maintenance print msymbols out"})}, dir);
    EXPECT_EQ(r.err, "");
    std::string dump = dir.read("out");
    EXPECT_EQ(dump.rfind("\nObject file " + file + ":\n\n", 0), 0u) << dump;
    std::set<Msym> ours = parse_msymbols(dump);
    EXPECT_EQ(ours, readobj_symbols(file)) << dump;
    // Every kind of the fixture is there.
    std::set<char> kinds;
    for (const Msym& m : ours) kinds.insert(std::get<2>(m));
    EXPECT_EQ(kinds, (std::set<char>{'T', 't', 'D', 'd', 'B', 'b'})) << dump;
  }
}

TEST(SymbolFile, DumpRowsNameSectionsAndFiles) {
  ScratchDir dir;
  run_dorv({"obj", batch({"symbol-file " + fixture_path("syms_obj"), "maintenance print msymbols out"})}, dir);
  std::string dump = dir.read("out");
  // A relocatable object's sections are laid out one after the other from 0.
  EXPECT_NE(dump.find("[ 0] T 0x0 compute section .text  syms.c\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find(" b 0x"), std::string::npos) << dump;
  EXPECT_EQ(dump.substr(dump.size() - 4), "\n\n\n\n");
}

TEST(SymbolFile, CxxNamesAreDemangled) {
  ScratchDir dir;
  run_dorv({"cxx", batch({"symbol-file " + fixture_path("syms_cxx"), "maintenance print msymbols out"})}, dir);
  std::string dump = dir.read("out");
  EXPECT_NE(dump.find(" _Z5twicei section .text  twice(int)  cxx.cc\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find(" _ZN2ns1S1mEi section .text  ns::S::m(int)  cxx.cc\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find(" _Z6taggedB5cxx11i section .text  tagged[abi:cxx11](int)  cxx.cc\n"), std::string::npos)
      << dump;
}

// A name is found without the ABI tags its demangled form carries.
TEST(SymbolFile, NamesAreFoundWithoutTheirAbiTags) {
  ScratchDir dir;
  RunResult r = run_dorv({"tags", batch({"symbol-file " + fixture_path("syms_cxx"), "info symbol tagged",
                                         "info symbol 'tagged(int)'", "info symbol 'tagged[abi:cxx11](int)'"})},
                         dir);
  EXPECT_EQ(r.out, "(no debugging symbols found)\n"
                       "tagged[abi:cxx11](int) in section .text\ntagged[abi:cxx11](int) in section .text\n"
                       "tagged[abi:cxx11](int) in section .text\n");
  EXPECT_EQ(r.err, "");
}

TEST(SymbolFile, MessagesAndErrors) {
  std::string prog = fixture_path("syms_static");
  // An Intel hex image: two data records and the end record.
  std::string ihex = ":0400000001020304F2\n:00000001FF\n";
  expect_dorv_cases({
      {"no debugging readers in batch mode", batch({"symbol-file " + prog}), "", "(no debugging symbols found)\n", ""},
      {"a text file", batch({"symbol-file notes.txt"}), "", "",
       "\"{dir}/notes.txt\": can't read symbols: File format not recognized.\n", 0, {{"notes.txt", "hello\n", 0644}}},
      {"a missing file", batch({"symbol-file /nonexistent/file"}), "", "",
       "/nonexistent/file: No such file or directory.\n"},
      {"an Intel hex copy has no reader", batch({"symbol-file image.hex", "maintenance print msymbols out", "shell cat out"}), "",
       "(no debugging symbols found)\n\nObject file {dir}/image.hex:\n\nNo minimal symbols found.\n\n\n", "", 0,
       {{"image.hex", ihex, 0644}}},
      {"options", batch({"symbol-file -q " + prog, "symbol-file -readnow"}), "", "",
       "unknown option `-q'\nno symbol file name was specified\n"},
      {"a failed load leaves the old table whole",
       batch({"symbol-file " + prog, "symbol-file notes.txt", "maintenance print msymbols out", "shell grep -c Object out"}), "",
       "(no debugging symbols found)\n1\n", "\"{dir}/notes.txt\": can't read symbols: File format not recognized.\n", 0,
       {{"notes.txt", "hello\n", 0644}}},
      {"discarding the symbols", batch({"symbol-file " + prog, "symbol-file", "maintenance print msymbols out", "shell cat out"}),
       "", "(no debugging symbols found)\n\n\n", ""},
      {"thread-local bss lies outside every segment, and is no fault",
       batch({"symbol-file " + fixture_path("syms_tls"), "print sizeof(scratch)"}), "", "$1 = 256\n", ""},
      {"dump arguments", batch({"maintenance print msymbols", "maintenance print msymbols /nonexistent/dir/out"}), "", "",
       "print-msymbols takes an output file name and optional symbol file name\n"
       "/nonexistent/dir/out: No such file or directory.\n"},
  });
}

// add-symbol-file's arguments, the sections it lists, and its warnings about a file whose
// lowest section is not code or which has no loadable section at all (copies of an object
// that keep only its data, or only its comment).
TEST(SymbolFile, AddSymbolFileArgumentsAndSectionWarnings) {
  ScratchDir made;
  std::string object = fixture_path("syms_obj");
  for (const char* keep : {".data", ".comment"}) {
    RunResult r = run({program_path("trasko"), {"--only-section", keep, object, made.file(std::string("only") + keep)}});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  std::string prog = fixture_path("syms_dwarf");
  expect_dorv_cases({
      {"arguments",
       batch({"add-symbol-file", "add-symbol-file " + prog, "add-symbol-file " + prog + " 0x1000 junk",
              "add-shared-symbol-files", "assf"}),
       "", "",
       "add-symbol-file takes a file name and an address\n"
       "The address where " + prog + " has been loaded is missing\n"
       "USAGE: add-symbol-file <filename> <textaddress> [-mapped] [-readnow] [-s <secname> <addr>]*\n"
       "This command is not available in this configuration of DORV.\n"
       "This command is not available in this configuration of DORV.\n"},
      // Other options are ignored; the sections are listed in the order given.
      {"sections", batch({"add-symbol-file " + prog + " 0x1000 -s .data 0x1000+0x1000 -readnow -mapped"}), "",
       "add symbol table from file \"" + prog + "\" at\n\t.text_addr = 0x1000\n\t.data_addr = 0x2000\n", ""},
      {"the lowest section is data", batch({"add-symbol-file only.data 0x1000"}), "",
       "add symbol table from file \"only.data\" at\n\t.text_addr = 0x1000\n(no debugging symbols found)\n",
       "warning: Lowest section in {dir}/only.data is .data at 00000000\n"
       "warning: section .text not found in {dir}/only.data\n",
       0, {{"only.data", read_file(made.file("only.data")), 0644}}},
      {"no loadable section", batch({"add-symbol-file only.comment 0x1000"}), "",
       "add symbol table from file \"only.comment\" at\n\t.text_addr = 0x1000\n(no debugging symbols found)\n",
       "warning: no loadable sections found in added symbol-file {dir}/only.comment\n"
       "warning: section .text not found in {dir}/only.comment\n",
       0, {{"only.comment", read_file(made.file("only.comment")), 0644}}},
  });
}

// From a terminal, add-symbol-file and a second symbol-file ask before they load, and
// symbol-file alone before it discards; a "n" loads nothing.
TEST(SymbolFile, QuestionsOnATerminal) {
  ScratchDir dir;
  std::string prog = fixture_path("debugfile_plain");
  std::string out = run_dorv_on_terminal({}, "add-symbol-file " + prog + " 0x1000\nn\nsymbol-file " + prog +
                                                 "\nsymbol-file " + prog + "\nn\nsymbol-file\ny\nquit\n",
                                         dir);
  EXPECT_EQ(output_from(out, "(dorv) add symbol"),
            "(dorv) add symbol table from file \"" + prog + "\" at\n\t.text_addr = 0x1000\n(y or n) Not confirmed.\n"
            "(dorv) Reading symbols from " + prog + "...done.\n"
            "(dorv) Load new symbol table from \"" + prog + "\"? (y or n) Not confirmed.\n"
            "(dorv) Discard symbol table from `" + prog + "'? (y or n) No symbol file now.\n(dorv) ");
}

// A run re-reads the symbols of a program whose file changed since they were read (here
// its modification time), once; a file that has gone keeps its symbols.
TEST(SymbolFile, ChangedAndVanishedFilesAtARun) {
  ScratchDir dir;
  write_file(dir.file("prog"), read_file(fixture_path("debugfile_plain")));
  chmod(dir.file("prog").c_str(), 0755);
  RunResult r = run_dorv({"reread", batch({"file prog", "shell touch -d @0 prog", "run", "run", "shell mv prog gone",
                                           "run"})},
                         dir);
  std::string changed = "`" + dir.file("prog") + "' has changed; re-reading symbols.\n";
  size_t at = r.out.find(changed);
  EXPECT_NE(at, std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(changed, at + 1), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("`" + dir.file("prog") + "' has disappeared; keeping its symbols.\n"), std::string::npos)
      << r.out;
}

// A copy of an ELF32 program whose writable loadable segment has no size in memory.
std::string without_data_segment(const std::string& program) {
  std::string bytes = read_file(program);
  auto word = [&](size_t at, int size) {
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; i--) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  uint32_t phoff = word(0x1c, 4);
  for (uint32_t i = 0; i < word(0x2c, 2); i++) {
    size_t ph = phoff + 32 * i;
    // PT_LOAD with PF_W: p_memsz becomes 0.
    if (word(ph, 4) == 1 && (word(ph + 24, 4) & 2) != 0) bytes.replace(ph + 20, 4, std::string(4, '\0'));
  }
  return bytes;
}

// The minimal symbols each kind of ELF symbol gives: functions of other libraries called
// through the PLT are trampolines; a stripped library's come from its dynamic table; an
// absolute symbol is abs and no address finds it; a .stab without .stabstr reads nothing
// and says nothing; a loadable section outside every loadable segment is warned about.
TEST(SymbolFile, ElfSymbolKinds) {
  ScratchDir made;
  RunResult stripped =
      run({program_path("strip"), {"--strip-all", "-o", made.file("libstripped.so"), fixture_path("libsolib.so")}});
  ASSERT_EQ(stripped.status, 0) << stripped.err;
  auto dump = [](const std::string& program, std::initializer_list<std::string> more = {}) {
    ScratchDir dir;
    std::vector<std::string> commands = {"symbol-file " + program, "maintenance print msymbols {dir}/out"};
    commands.insert(commands.end(), more);
    std::vector<std::string> args = {"-nx", "-batch"};
    for (const std::string& c : commands) {
      args.push_back("-ex");
      args.push_back(c);
    }
    RunResult r = run_dorv({"elf", args}, dir);
    return std::make_pair(r, dir.read("out"));
  };
  auto [dynamic, dynamic_dump] = dump(fixture_path("solib_nopie"));
  EXPECT_TRUE(std::regex_search(dynamic_dump, std::regex(R"(\] S 0x[0-9a-f]+ puts section \.plt)"))) << dynamic_dump;
  EXPECT_TRUE(std::regex_search(dynamic_dump, std::regex(R"(\] T 0x[0-9a-f]+ main section \.text)"))) << dynamic_dump;
  auto [library, library_dump] = dump(made.file("libstripped.so"));
  EXPECT_TRUE(std::regex_search(library_dump, std::regex(R"(\] T 0x[0-9a-f]+ solib_func section \.text)")))
      << library_dump;
  auto [odd, odd_dump] = dump(fixture_path("elf_oddities"), {"info symbol 0x1234", "maintenance info psymtabs"});
  EXPECT_NE(odd_dump.find("] A 0x1234 abs_sym"), std::string::npos) << odd_dump;
  EXPECT_EQ(odd.out, "(no debugging symbols found)\nNo symbol matches 0x1234.\n");
  EXPECT_EQ(odd.err, "");

  ScratchDir dir;
  write_file(dir.file("odd"), without_data_segment(fixture_path("elf_oddities")));
  RunResult r = run_dorv({"segments", batch({"symbol-file odd"})}, dir);
  EXPECT_EQ(r.err, "warning: Loadable segment \".data\" outside of ELF segments\n");
}

TEST(SymbolFile, ExtensionLanguages) {
  ScratchDir dir;
  RunResult r = run_dorv({"info", batch({"info extensions"})}, dir);
  EXPECT_EQ(r.out.rfind("Filename extensions and the languages they represent:\n\n\t.c\t- c\n\t.C\t- c++\n", 0), 0u) << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2 + 22);
  EXPECT_NE(r.out.find("\t.ada\t- ada\n"), std::string::npos);

  expect_dorv_cases({
      {"adding then changing a row",
       batch({"set extension-language .foo c", "set extension-language .foo c++", "show extension-language",
              "info extensions", "shell true"}),
       "", "Mapping between filename extension and source language is \".foo c++\".\n" + r.out + "\t.foo\t- c++\n", ""},
      {"errors", batch({"set extension-language foo c", "set extension-language .foo", "set extension-language .foo  "}), "",
       "", "'foo c': Filename extension must begin with '.'\n'.foo': two arguments required -- filename extension and language\n"
       "'.foo  ': two arguments required -- filename extension and language\n"},
  });
}

}  // namespace

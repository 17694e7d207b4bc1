// skarv's values against llvm-readobj's on real files: sections, segments, symbols,
// relocations and dynamic entries of this machine's libraries and of our fixtures, ELF32
// and ELF64, both byte orders.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

#include "tests/harness/harness.h"

using namespace ixo::test;

namespace {

using Record = std::map<std::string, std::string>;

// The records of an llvm-readobj listing: every "Key: value" line inside each block that
// opens with "<Kind> {".
std::vector<Record> peer_records(const std::string& file, const std::string& option,
                                 const std::string& kind) {
  // The exit status is not looked at here. If the peer prints no matching blocks, the result is
  // empty, and the first row skarv lists then fails the caller's ASSERT_LT.
  RunResult r = run({.program = "/usr/bin/llvm-readobj", .args = {option, file}});
  std::vector<Record> out;
  std::istringstream in(r.out);
  std::string line;
  bool inside = false;
  const std::regex field(R"(^\s*(\w+): ?(.*)$)");
  while (std::getline(in, line)) {
    // The opening line only starts a new record. Fields are read from the next line on, so
    // out.back() exists whenever inside is true.
    if (line.find(kind + " {") != std::string::npos) {
      out.emplace_back();
      inside = true;
      continue;
    }
    // Only a lone "}" closes the record. A nested list that ends in "]" leaves it open, so the
    // fields after the list still belong to it.
    if (inside && line.find_first_not_of(' ') != std::string::npos &&
        line.substr(line.find_first_not_of(' ')) == "}") {
      inside = false;
      continue;
    }
    std::smatch m;
    // The first value of a key wins, so a repeat of the key deeper in the block cannot replace it.
    if (inside && std::regex_match(line, m, field) && !out.back().count(m[1]))
      out.back()[m[1]] = m[2];
  }
  return out;
}

// Base 0 reads "0x10" and "16" alike as 16 and stops at the first character that is no digit. It
// also takes a leading zero as octal, "010" being 8, so zero-padded columns must go through hex()
// instead.
uint64_t number(const std::string& text) { return std::stoull(text, nullptr, 0); }
// For columns that are hexadecimal with or without a prefix: "00000010" and "0x10" both give 16.
uint64_t hex(const std::string& text) { return std::stoull(text, nullptr, 16); }
// A name as llvm-readobj shows it: "name (offset)".
std::string peer_name(const std::string& text) { return text.substr(0, text.rfind(" (")); }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// EXPECT_EQ rather than ASSERT_EQ, because a gtest ASSERT can only return from a void function.
// After a bad status the output is still handed back and compared.
std::string skarv(const std::vector<std::string>& args) {
  RunResult r = run({.program = program_path("skarv"), .args = args});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

// Rows and peer records are paired by position, not by name, so both tools must list the sections
// in the same order. The peer_records call needs "Section" to match the word that opens each
// block.
void compare_sections(const std::string& file, bool elf64) {
  // The trace adds the file to each failure message, which otherwise would not tell which of the
  // many compared files it came from.
  SCOPED_TRACE(file);
  std::vector<Record> peer = peer_records(file, "--sections", "Section");
  // -W keeps every section on one line in both classes.
  const std::regex line(R"(^  \[ *(\d+)\] (.{17}) (.{15}) ([0-9a-f]+) ([0-9a-f]+) ([0-9a-f]+) ([0-9a-f]+) (...) +(\d+) +(\d+) +(\d+)$)");
  std::vector<std::smatch> ours;
  std::vector<std::string> text = lines_of(skarv({"-S", "-W", file}));
  size_t n = 0;
  for (const std::string& l : text) {
    std::smatch m;
    // Headings and the flag legend fail the full match and are skipped. A section row that the
    // pattern misses would be skipped too, which the count check after the loop turns into a
    // failure.
    if (!std::regex_match(l, m, line)) continue;
    // Guards peer[n] below. It leaves only this helper, so the test goes on to its next file.
    ASSERT_LT(n, peer.size());
    const Record& p = peer[n];
    EXPECT_EQ(std::stoul(m[1]), number(p.at("Index")));
    std::string name = peer_name(p.at("Name"));
    std::string shown = m[2].str();
    // The column is padded with blanks. For an all-blank name find_last_not_of gives npos, and
    // npos + 1 wraps to 0, so the whole string is erased.
    shown.erase(shown.find_last_not_of(' ') + 1);
    // Both sides are cut to the column's 17 characters: ".note.gnu.build-id" has 18 and compares
    // as ".note.gnu.build-i".
    EXPECT_EQ(shown, name.substr(0, 17));
    EXPECT_EQ(hex(m[4]), number(p.at("Address"))) << name;
    EXPECT_EQ(hex(m[5]), number(p.at("Offset"))) << name;
    EXPECT_EQ(hex(m[6]), number(p.at("Size"))) << name;
    EXPECT_EQ(hex(m[7]), number(p.at("EntrySize"))) << name;
    EXPECT_EQ(std::stoul(m[9]), number(p.at("Link"))) << name;
    EXPECT_EQ(std::stoul(m[10]), number(p.at("Info"))) << name;
    EXPECT_EQ(std::stoul(m[11]), number(p.at("AddressAlignment"))) << name;
    ++n;
  }
  EXPECT_EQ(n, peer.size());
  (void)elf64;
}

void compare_segments(const std::string& file) {
  SCOPED_TRACE(file);
  std::vector<Record> peer = peer_records(file, "--program-headers", "ProgramHeader");
  // The flags are matched as any three characters, since blanks may stand among them, and are not
  // compared. Alignment is either prefixed hexadecimal or a bare 0, and number() reads both.
  const std::regex line(R"(^  \S+ +0x([0-9a-f]+) 0x([0-9a-f]+) 0x([0-9a-f]+) 0x([0-9a-f]+) 0x([0-9a-f]+) (...) (0x[0-9a-f]+|0)$)");
  size_t n = 0;
  for (const std::string& l : lines_of(skarv({"-l", "-W", file}))) {
    std::smatch m;
    if (!std::regex_match(l, m, line)) continue;
    ASSERT_LT(n, peer.size());
    const Record& p = peer[n];
    EXPECT_EQ(hex(m[1]), number(p.at("Offset")));
    EXPECT_EQ(hex(m[2]), number(p.at("VirtualAddress")));
    EXPECT_EQ(hex(m[3]), number(p.at("PhysicalAddress")));
    EXPECT_EQ(hex(m[4]), number(p.at("FileSize")));
    EXPECT_EQ(hex(m[5]), number(p.at("MemSize")));
    EXPECT_EQ(number(m[7]), number(p.at("Alignment")));
    ++n;
  }
  EXPECT_EQ(n, peer.size());
}

// Symbol tables: each "Symbol table" block of ours against the peer's listing of the
// same kind (static or dynamic).
void compare_symbols(const std::string& file, const std::string& table,
                     const std::string& option) {
  SCOPED_TRACE(file + " " + table);
  std::vector<Record> peer = peer_records(file, option, "Symbol");
  const std::regex line(R"(^ *(\d+): ([0-9a-f]+) +(\d+|0x[0-9a-f]+) (\S+) +(\S+) +(\S+) +(\S+) ?(.*)$)");
  std::vector<std::string> text = lines_of(skarv({"-s", "-W", file}));
  size_t n = 0;
  bool inside = false;
  for (const std::string& l : text) {
    if (l.rfind("Symbol table '", 0) == 0) {
      // One -s listing can hold several tables, so each heading switches the state on or off. The
      // quotes around the name make it match whole.
      inside = l.find("'" + table + "'") != std::string::npos;
      continue;
    }
    std::smatch m;
    if (!inside || !std::regex_match(l, m, line)) continue;
    ASSERT_LT(n, peer.size());
    const Record& p = peer[n];
    EXPECT_EQ(hex(m[2]), number(p.at("Value"))) << l;
    std::string size = m[3];
    // A size is shown in decimal or, with the prefix, in hexadecimal. The decimal form is read in
    // base 10 explicitly.
    EXPECT_EQ(size.rfind("0x", 0) == 0 ? number(size) : std::stoull(size), number(p.at("Size")))
        << l;
    // Version suffixes differ in form: compare the names up to the first '@'.
    std::string ours = m[8].str(), theirs = peer_name(p.at("Name"));
    // The peer names section symbols after their sections; ours shows their empty names.
    if (p.at("Type").rfind("Section", 0) == 0) theirs.clear();
    // "f@@V1" and "f@V1" both become "f". Without an '@', find gives npos and substr keeps the
    // whole name.
    EXPECT_EQ(ours.substr(0, ours.find('@')), theirs.substr(0, theirs.find('@'))) << l;
    ++n;
  }
  EXPECT_EQ(n, peer.size());
}

void compare_relocations(const std::string& file) {
  SCOPED_TRACE(file);
  RunResult r = run({.program = "/usr/bin/llvm-readobj", .args = {"-r", file}});
  // Only the offset and the type name are kept for comparison. The peer writes its hexadecimal
  // digits in upper case, which does not matter once hex() has parsed them.
  const std::regex peer_line(R"(^    0x([0-9A-F]+) (\S+) .*$)");
  std::vector<std::pair<uint64_t, std::string>> peer;
  for (const std::string& l : lines_of(r.out)) {
    std::smatch m;
    if (std::regex_match(l, m, peer_line)) peer.emplace_back(hex(m[1]), m[2]);
  }
  // The type must begin with "R_", so a relocation that skarv lists as unrecognized is not matched
  // and shows up as a count mismatch. Indented continuation lines are not matched either.
  const std::regex line(R"(^([0-9a-f]{8,16})  ([0-9a-f]{8,16}) (R_\S+).*$)");
  size_t n = 0;
  for (const std::string& l : lines_of(skarv({"-r", "-W", file}))) {
    std::smatch m;
    if (!std::regex_match(l, m, line)) continue;
    ASSERT_LT(n, peer.size());
    EXPECT_EQ(hex(m[1]), peer[n].first) << l;
    EXPECT_EQ(m[3].str(), peer[n].second) << l;
    ++n;
  }
  EXPECT_EQ(n, peer.size());
}

void compare_dynamic(const std::string& file) {
  SCOPED_TRACE(file);
  RunResult r = run({.program = "/usr/bin/llvm-readobj", .args = {"--dynamic-table", file}});
  // Only the tags are compared, in order; the names and values of the entries are not.
  const std::regex peer_line(R"(^  0x([0-9A-F]+) +(\S+) +(.*)$)");
  std::vector<std::string> peer;
  for (const std::string& l : lines_of(r.out)) {
    std::smatch m;
    if (std::regex_match(l, m, peer_line)) peer.push_back(m[1]);
  }
  const std::regex line(R"(^ 0x([0-9a-f]+) \(\S+\) +(.*)$)");
  size_t n = 0;
  for (const std::string& l : lines_of(skarv({"-d", file}))) {
    std::smatch m;
    if (!std::regex_match(l, m, line)) continue;
    if (n == peer.size() && hex(m[1]) == 0) break;  // the peer leaves out the final NULL
    ASSERT_LT(n, peer.size());
    EXPECT_EQ(hex(m[1]), hex(peer[n])) << l;
    ++n;
  }
  EXPECT_EQ(n, peer.size());
}

// Version symbols: each value of our -V listing against the peer's, with the version
// name the peer puts after the symbol's name.
void compare_versions(const std::string& file) {
  SCOPED_TRACE(file);
  std::vector<Record> peer;
  for (const Record& r : peer_records(file, "--version-info", "Symbol"))
    if (r.count("Version")) peer.push_back(r);
  // One entry is a hexadecimal index, then 'h' or a blank, then perhaps a name in parentheses: "
  // 2h(V1)" gives index 2 and name V1.
  const std::regex entry(R"(( +[0-9a-f]+)([h ])(\(([^)]*)\))?)");
  size_t n = 0;
  bool inside = false;
  for (const std::string& l : lines_of(skarv({"-V", "-W", file}))) {
    // The longer prefix has to be tested first, because "Version symbols section" also begins with
    // "Version ", which ends the block for other headings.
    if (l.rfind("Version symbols section", 0) == 0) inside = true;
    else if (l.rfind("Version ", 0) == 0) inside = false;
    if (!inside || !std::regex_search(l, std::regex("^  [0-9a-f]{3,}:"))) continue;
    // The row's own offset before the colon must go, or it could be read as an entry. The rest
    // holds several entries, so the iterator walks through them while n runs on across rows.
    std::string rest = l.substr(l.find(':') + 1);
    for (std::sregex_iterator it(rest.begin(), rest.end(), entry), end; it != end; ++it) {
      ASSERT_LT(n, peer.size());
      unsigned value = std::stoul((*it)[1].str(), nullptr, 16);
      // The mask drops bit 15, the hidden flag of an ELF version symbol, and leaves the index:
      // 0x8002 compares as 2.
      EXPECT_EQ(value, number(peer[n].at("Version")) & 0x7fff) << l;
      std::string name = (*it)[4].str(), theirs = peer[n].at("Name");
      // Indexes 0 and 1 are the reserved local and global ones and name no version. For the
      // others, "@V1" is found in both "f@V1" and "f@@V1".
      if (value > 1 && !name.empty())
        EXPECT_NE(theirs.find("@" + name), std::string::npos) << l << " / " << theirs;
      ++n;
    }
  }
  EXPECT_EQ(n, peer.size());
}

// These tests read the host's own files, so the i386 libraries must be installed at these paths.
const char* const libraries[] = {"/usr/lib/i386-linux-gnu/libc.so.6",
                                 "/usr/lib/i386-linux-gnu/libexpat.so.1",
                                 "/usr/lib/i386-linux-gnu/libm.so.6"};

TEST(SkarvPeer, SectionsAndSegments) {
  for (const char* lib : libraries) {
    compare_sections(lib, false);
    compare_segments(lib);
  }
  for (const char* f : {"skarv_obj32", "skarv_exe32", "skarv_pie32", "libskarv.so"})
    compare_sections(fixture_path(f), false);
  compare_sections(fixture_path("skarv_obj64"), true);
  compare_sections(fixture_path("skarv_ppc"), false);
  compare_sections(fixture_path("skarv_arm"), false);
  compare_sections(fixture_path("skarv_mips64"), true);
  compare_sections(fixture_path("skarv_ppc64"), true);
  compare_segments(fixture_path("skarv_pie32"));
  compare_sections(fixture_path("skarv_exe64"), true);
  compare_segments(fixture_path("skarv_exe64"));
}

// The table name and the peer's option must go together: .dynsym with --dyn-syms, .symtab with
// --symbols. libskarv.so is checked for both.
TEST(SkarvPeer, Symbols) {
  compare_symbols("/usr/lib/i386-linux-gnu/libexpat.so.1", ".dynsym", "--dyn-syms");
  compare_symbols(fixture_path("libskarv.so"), ".dynsym", "--dyn-syms");
  compare_symbols(fixture_path("libskarv.so"), ".symtab", "--symbols");
  compare_symbols(fixture_path("skarv_obj64"), ".symtab", "--symbols");
  compare_symbols(fixture_path("skarv_ppc"), ".symtab", "--symbols");
  compare_symbols(fixture_path("skarv_ppc64"), ".symtab", "--symbols");
}

// skarv_mips64 is not among these files; the text of a relocation of its kind, with three types in
// one entry, is checked in processor_test.cc.
TEST(SkarvPeer, RelocationsAndDynamic) {
  compare_relocations("/usr/lib/i386-linux-gnu/libexpat.so.1");
  for (const char* f : {"skarv_obj32", "skarv_pie32", "libskarv.so", "skarv_obj64", "skarv_ppc",
                        "skarv_arm", "skarv_ppc64"})
    compare_relocations(fixture_path(f));
  compare_dynamic("/usr/lib/i386-linux-gnu/libexpat.so.1");
  compare_dynamic(fixture_path("libskarv.so"));
  compare_dynamic(fixture_path("skarv_pie32"));
  compare_dynamic(fixture_path("libskarv_mips.so"));
  compare_relocations(fixture_path("libskarv_mips.so"));
  compare_symbols(fixture_path("libskarv_mips.so"), ".dynsym", "--dyn-syms");
}

TEST(SkarvPeer, Versions) {
  compare_versions(fixture_path("libskarv.so"));
  compare_versions("/usr/lib/i386-linux-gnu/libexpat.so.1");
  compare_versions("/usr/lib/i386-linux-gnu/libc.so.6");
}

}  // namespace

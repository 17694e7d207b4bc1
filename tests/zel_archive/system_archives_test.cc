// This machine's 32-bit static libraries read through the library and checked against
// llvm-readobj: every member in order, recognised as an i386 object, its ELF header read
// through the member (so that the member's data starts where the peer says), and every
// symbol-index entry leading to a member that the peer says defines the symbol.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "zel/archive/archive.h"

using namespace ixo::test;

namespace {

const char* const kLibraries[] = {
    "/usr/lib/i386-linux-gnu/libc.a",     "/usr/lib/i386-linux-gnu/libm.a",
    "/usr/lib/i386-linux-gnu/libexpat.a", "/usr/lib/i386-linux-gnu/libncurses.a",
    "/usr/lib/i386-linux-gnu/libreadline.a", "/usr/lib/i386-linux-gnu/libdl.a",
};

struct PeerMember {
  std::string name;
  std::string shoff;  // as the peer prints it, "0x..."
  std::string shnum;
};

// "File: libc.a(printf.o)" gives "printf.o".
bool member_of_file_line(const std::string& line, std::string* name) {
  if (line.rfind("File: ", 0) != 0) return false;
  size_t open = line.find('(');
  if (open == std::string::npos || line.back() != ')') return false;
  *name = line.substr(open + 1, line.size() - open - 2);
  return true;
}

// The value of an indented "Key: value" line, or "".
std::string field(const std::string& line, const std::string& key) {
  size_t start = line.find_first_not_of(' ');
  if (start == std::string::npos || line.compare(start, key.size() + 2, key + ": ") != 0)
    return "";
  return line.substr(start + key.size() + 2);
}

std::vector<PeerMember> peer_members(const std::string& path) {
  RunResult r = run({.program = "/usr/bin/llvm-readobj", .args = {"--file-headers", path}});
  std::vector<PeerMember> out;
  std::istringstream in(r.out);
  std::string line, name;
  while (std::getline(in, line)) {
    if (member_of_file_line(line, &name)) out.push_back({name, "", ""});
    else if (!out.empty() && !field(line, "SectionHeaderOffset").empty())
      out.back().shoff = field(line, "SectionHeaderOffset");
    else if (!out.empty() && !field(line, "SectionHeaderCount").empty())
      out.back().shnum = field(line, "SectionHeaderCount");
  }
  return out;
}

// (member, symbol) for every symbol the peer lists as defined in a member.
std::set<std::pair<std::string, std::string>> peer_definitions(const std::string& path) {
  RunResult r = run({.program = "/usr/bin/llvm-readobj", .args = {"--symbols", path}});
  std::set<std::pair<std::string, std::string>> out;
  std::istringstream in(r.out);
  std::string line, member, symbol;
  while (std::getline(in, line)) {
    if (member_of_file_line(line, &member)) continue;
    std::string name = field(line, "Name");
    if (!name.empty()) symbol = name.substr(0, name.rfind(" ("));
    std::string section = field(line, "Section");
    if (!section.empty() && section.rfind("Undefined", 0) != 0) out.insert({member, symbol});
  }
  return out;
}

std::string hex(uint32_t v) {
  char buf[16];
  snprintf(buf, sizeof buf, "0x%X", v);
  return buf;
}

TEST(SystemArchives, MembersAndIndexAgreeWithPeer) {
  for (const char* path : kLibraries) {
    SCOPED_TRACE(path);
    zel* arch = zel_openr(path, nullptr);
    ASSERT_NE(arch, nullptr);
    ASSERT_TRUE(zel_check_format(arch, zel_archive)) << zel_errmsg(zel_get_error());

    std::vector<PeerMember> peer = peer_members(path);
    std::map<file_ptr, zel*> by_position;
    size_t i = 0;
    for (zel* m = zel_openr_next_archived_file(arch, nullptr); m != nullptr;
         m = zel_openr_next_archived_file(arch, m), ++i) {
      ASSERT_LT(i, peer.size()) << m->filename;
      EXPECT_EQ(m->filename, peer[i].name);
      uint8_t ehdr[52];
      ASSERT_EQ(zel_seek(m, 0, SEEK_SET), 0);
      ASSERT_EQ(zel_bread(ehdr, sizeof ehdr, m), sizeof ehdr) << m->filename;
      EXPECT_EQ(hex(zel_getl32(ehdr + 32)), peer[i].shoff) << m->filename;
      EXPECT_EQ(std::to_string(zel_getl16(ehdr + 48)), peer[i].shnum) << m->filename;
      EXPECT_TRUE(zel_check_format(m, zel_object)) << m->filename;
      EXPECT_STREQ(m->target->name, "elf32-i386") << m->filename;
      by_position[zel_member_data(m)->header_pos] = m;
    }
    EXPECT_EQ(zel_get_error(), zel_error_no_more_archived_files);
    EXPECT_EQ(i, peer.size());

    // Every index entry opens the member the walk opened, and that member defines the
    // symbol.
    std::set<std::pair<std::string, std::string>> defined = peer_definitions(path);
    armap_entry* entry;
    long n = -1;
    size_t entries = 0;
    while ((n = zel_get_next_mapent(arch, n, &entry)) != -1) {
      zel* m = _zel_get_elt_at_index(arch, static_cast<unsigned long>(n));
      ASSERT_NE(m, nullptr) << entry->name;
      EXPECT_EQ(by_position[entry->file_offset], m) << entry->name;
      EXPECT_TRUE(defined.count({m->filename, entry->name}))
          << entry->name << " in " << m->filename;
      ++entries;
    }
    EXPECT_EQ(arch->has_armap, !peer.empty());
    EXPECT_EQ(arch->has_armap, entries > 0);
    EXPECT_TRUE(zel_close(arch));
  }
}

}  // namespace

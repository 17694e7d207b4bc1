// Damaged DWARF 2: each case spoils one part of a small, valid unit built in memory. The
// lookup answers "not found" or gives the reader's message; it never reads outside a
// section, crashes or loops. The same unit, given a compilation directory, shows how that
// directory is joined to the line table's file names.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "zel/dwarf/dwarf_lines.h"
#include "zel/libzel/libzel.h"
#include "zel/tests/test_util.h"

namespace {

std::string& messages = zel_test::captured_messages();

void u8(std::string& s, unsigned v) { s += static_cast<char>(v); }
void u16(std::string& s, unsigned v) { u8(s, v & 0xff); u8(s, v >> 8); }
void u32(std::string& s, uint32_t v) { u16(s, v & 0xffff); u16(s, v >> 16); }
void str(std::string& s, const char* t) { s.append(t, std::strlen(t) + 1); }

// A unit "u.c" for 0x100-0x120 with the function "f" and the line program rows 5 at
// 0x100 and 6 at 0x108, plus a function "g" whose name comes through an abstract origin
// from a declaration whose DW_AT_specification refers to itself. With `comp_dir` the unit
// also names its compilation directory.
struct Dwarf {
  std::string abbrev, info, line;
  size_t unit_version_at = 0, abbrev_offset_at = 0, addr_size_at = 0, first_die_at = 0,
         stmt_list_at = 0, g_origin_at = 0;

  explicit Dwarf(const char* comp_dir = nullptr) {
    // 1: compile unit with children: name, low pc, high pc, line program.
    u8(abbrev, 1); u8(abbrev, 0x11); u8(abbrev, 1);
    u8(abbrev, 0x03); u8(abbrev, 0x08); u8(abbrev, 0x11); u8(abbrev, 0x01);
    u8(abbrev, 0x12); u8(abbrev, 0x01); u8(abbrev, 0x10); u8(abbrev, 0x06);
    if (comp_dir) { u8(abbrev, 0x1b); u8(abbrev, 0x08); }
    u8(abbrev, 0); u8(abbrev, 0);
    // 2: subprogram: name, low pc, high pc.
    u8(abbrev, 2); u8(abbrev, 0x2e); u8(abbrev, 0);
    u8(abbrev, 0x03); u8(abbrev, 0x08); u8(abbrev, 0x11); u8(abbrev, 0x01);
    u8(abbrev, 0x12); u8(abbrev, 0x01); u8(abbrev, 0); u8(abbrev, 0);
    // 3: subprogram: abstract origin (ref4), low pc, high pc.
    u8(abbrev, 3); u8(abbrev, 0x2e); u8(abbrev, 0);
    u8(abbrev, 0x31); u8(abbrev, 0x13); u8(abbrev, 0x11); u8(abbrev, 0x01);
    u8(abbrev, 0x12); u8(abbrev, 0x01); u8(abbrev, 0); u8(abbrev, 0);
    // 4: subprogram declaration: DW_AT_specification (ref4), name.
    u8(abbrev, 4); u8(abbrev, 0x2e); u8(abbrev, 0);
    u8(abbrev, 0x47); u8(abbrev, 0x13); u8(abbrev, 0x03); u8(abbrev, 0x08);
    u8(abbrev, 0); u8(abbrev, 0);
    u8(abbrev, 0);

    std::string body;
    unit_version_at = 4; u16(body, 2);
    abbrev_offset_at = 6; u32(body, 0);
    addr_size_at = 10; u8(body, 4);
    first_die_at = 11;
    u8(body, 1); str(body, "u.c"); u32(body, 0x100); u32(body, 0x120);
    stmt_list_at = 4 + body.size(); u32(body, 0);
    if (comp_dir) str(body, comp_dir);
    u8(body, 2); str(body, "f"); u32(body, 0x100); u32(body, 0x110);
    size_t decl = 4 + body.size();
    // The declaration's DW_AT_specification names the declaration itself: following it must
    // stop, and the name read after it stands.
    u8(body, 4); u32(body, static_cast<uint32_t>(decl)); str(body, "g");
    u8(body, 3); g_origin_at = 4 + body.size(); u32(body, static_cast<uint32_t>(decl));
    u32(body, 0x110); u32(body, 0x120);
    u8(body, 0);
    u32(info, static_cast<uint32_t>(body.size()));
    info += body;

    std::string prog;
    u16(prog, 2);            // version
    std::string hdr;
    u8(hdr, 1);              // minimum instruction length
    u8(hdr, 1);              // default is-statement
    u8(hdr, static_cast<uint8_t>(-5));  // line base
    u8(hdr, 14);             // line range
    u8(hdr, 10);             // opcode base
    for (unsigned n : {0, 1, 1, 1, 1, 0, 0, 0, 1}) u8(hdr, n);
    u8(hdr, 0);              // no directories
    str(hdr, "u.c"); u8(hdr, 0); u8(hdr, 0); u8(hdr, 0); u8(hdr, 0);
    u32(prog, static_cast<uint32_t>(hdr.size()));
    prog += hdr;
    u8(prog, 0); u8(prog, 5); u8(prog, 2); u32(prog, 0x100);  // set address
    u8(prog, 3); u8(prog, 4);                                  // advance line by 4: 5
    u8(prog, 1);                                               // copy
    u8(prog, 2); u8(prog, 8); u8(prog, 3); u8(prog, 1); u8(prog, 1);  // +8, line 6
    u8(prog, 2); u8(prog, 0x18);                               // to 0x120
    u8(prog, 0); u8(prog, 1); u8(prog, 1);                     // end of sequence
    u32(line, static_cast<uint32_t>(prog.size()));
    line += prog;
  }
};

struct Result {
  bool found;
  std::string file;
  std::string function;
  unsigned line;
};

Result lookup(Dwarf& d, zel_vma address, bool with_abbrev = true) {
  zel* file = _zel_new_zel();
  file->filename = "damaged.o";
  file->target = zel_find_target("elf32-i386", nullptr);
  file->format = zel_object;
  auto attach = [&](const char* name, std::string& data) {
    zel_section* s = zel_make_section_with_flags(file, name, SEC_HAS_CONTENTS | SEC_IN_MEMORY);
    s->contents = reinterpret_cast<uint8_t*>(data.data());
    s->size = static_cast<zel_size_type>(data.size());
    return s;
  };
  zel_section* text = zel_make_section(file, ".text");
  attach(".debug_info", d.info);
  if (with_abbrev) attach(".debug_abbrev", d.abbrev);
  attach(".debug_line", d.line);
  void* stash = nullptr;
  const char* filename = nullptr;
  const char* func = nullptr;
  unsigned line = 0;
  Result r;
  r.found = _zel_dwarf2_find_nearest_line(file, text, nullptr, address, &filename, &func, &line, 0,
                                          &stash);
  r.file = filename ? filename : "";
  r.function = func ? func : "";
  r.line = line;
  // A second query goes through what the first one kept.
  _zel_dwarf2_find_nearest_line(file, text, nullptr, address, &filename, &func, &line, 0, &stash);
  _zel_dwarf2_cleanup_debug_info(file, &stash);
  _zel_delete_zel(file);
  return r;
}

class DamagedDwarf : public testing::Test {
 protected:
  void SetUp() override {
    old_ = zel_set_error_handler(zel_test::capture_messages);
    messages.clear();
  }
  void TearDown() override { zel_set_error_handler(old_); }
  zel_error_handler_type old_;
};

TEST_F(DamagedDwarf, TheIntactUnitAnswers) {
  Dwarf d;
  const struct {
    zel_vma address;
    const char* function;
    unsigned line;
  } cases[] = {{0x100, "f", 5}, {0x107, "f", 5}, {0x108, "f", 6}, {0x118, "g", 6}};
  for (const auto& c : cases) {
    Result r = lookup(d, c.address);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.function, c.function);
    EXPECT_EQ(r.line, c.line);
  }
  EXPECT_EQ(messages, "");
}

TEST_F(DamagedDwarf, EachDamageFailsCleanly) {
  const struct {
    const char* what;
    std::function<void(Dwarf&)> spoil;
    bool found;
    const char* message;
  } cases[] = {
      {"unit length past the section", [](Dwarf& d) { d.info[0] = '\x7f'; }, false, ""},
      {"info cut inside the first DIE", [](Dwarf& d) { d.info.resize(14); d.info[0] = 10; }, false, ""},
      {"version 3", [](Dwarf& d) { d.info[d.unit_version_at] = 3; }, false,
       "Dwarf Error: found dwarf version '3', this reader only handles version 2 information."},
      {"address size 8", [](Dwarf& d) { d.info[d.addr_size_at] = 8; }, false,
       "Dwarf Error: found address size '8', this reader can not handle sizes greater than '4'."},
      {"address size 3", [](Dwarf& d) { d.info[d.addr_size_at] = 3; }, false,
       "Dwarf Error: found address size '3', this reader can only handle address sizes '2', '4' and '8'."},
      {"abbreviation offset", [](Dwarf& d) { d.info[d.abbrev_offset_at + 1] = 1; }, false,
       "Dwarf Error: Abbrev offset (256) greater than or equal to .debug_abbrev size (45)."},
      {"first DIE's abbreviation 0", [](Dwarf& d) { d.info[d.first_die_at] = 0; }, false,
       "Dwarf Error: Bad abbrev number: 0."},
      {"unknown abbreviation", [](Dwarf& d) { d.info[d.first_die_at] = 9; }, false,
       "Dwarf Error: Could not find abbrev number 9."},
      {"unhandled form", [](Dwarf& d) { d.abbrev[4] = 0x30; }, false,
       "Dwarf Error: Invalid or unhandled FORM value: 48."},
      {"abbreviations cut short", [](Dwarf& d) { d.abbrev.resize(7); }, false, ""},
      {"line offset", [](Dwarf& d) { d.info[d.stmt_list_at + 1] = 2; }, false,
       "Dwarf Error: Line offset (512) greater than or equal to .debug_line size (53)."},
      {"unknown extended opcode", [](Dwarf& d) { d.line[d.line.size() - 1] = 7; }, false,
       "Dwarf Error: mangled line number section."},
      // A program that runs off its end keeps the rows it made.
      {"line program cut short", [](Dwarf& d) { d.line.resize(d.line.size() - 5); }, true, ""},
      {"line length past the section", [](Dwarf& d) { d.line[1] = 0x70; }, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Dwarf d;
    c.spoil(d);
    messages.clear();
    Result r = lookup(d, 0x104);
    EXPECT_EQ(r.found, c.found);
    if (r.found) EXPECT_EQ(r.line, 5u);
    if (c.message[0]) EXPECT_EQ(messages.substr(0, std::strlen(c.message)), c.message);
  }
}

TEST_F(DamagedDwarf, MissingAbbreviationSection) {
  Dwarf d;
  EXPECT_FALSE(lookup(d, 0x104, false).found);
  EXPECT_EQ(messages, "Dwarf Error: Can't find .debug_abbrev section.");
}

TEST_F(DamagedDwarf, CompilationDirectoryOfTheFileNames) {
  // Whatever comes before a dot and a colon that precede an absolute path (a host name)
  // is dropped with them; other colons stay.
  const struct {
    const char* comp_dir;
    const char* file;
  } cases[] = {{"build.:/src", "/src/u.c"},
               {"/plain", "/plain/u.c"},
               {"host:/src", "host:/src/u.c"},
               {".:/src", "/src/u.c"},
               {":/src", ":/src/u.c"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comp_dir);
    Dwarf d(c.comp_dir);
    Result r = lookup(d, 0x104);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.file, c.file);
    EXPECT_EQ(r.line, 5u);
  }
  EXPECT_EQ(messages, "");
}

}  // namespace

// What is particular to processors: unwind tables (IA-64, PA-RISC), build attributes
// (ARM) and the MIPS relocation layout.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "tests/harness/harness.h"
#include "tests/skarv/elf_builder.h"
#include "tests/skarv/run_skarv.h"

using namespace ixo::test;
using namespace skarv_test;

namespace {

// A symbol table with one function symbol "f" at value in section 1, and its strings.
std::vector<Section> function_symbol(uint32_t value, uint32_t symtab_link) {
  std::string sym = le32(1) + le32(value) + le32(4) + std::string(1, 0x12) + '\0' + le16(1);
  return {{.name = ".symtab", .type = 2, .data = std::string(16, '\0') + sym,
           .link = symtab_link, .info = 1, .entsize = 16},
          {.name = ".strtab", .type = 3, .data = std::string("\0f\0", 3)}};
}

// skarv -u on a file for `machine` of `sections` and the function symbol "f" at
// `function`: the listing after the heading of the unwind section `name` (section 2).
std::string unwind_listing(std::vector<Section> sections, uint32_t function, uint16_t machine,
                           const std::string& name) {
  // The symbol table follows the given sections and links to the string table after it.
  uint32_t strtab = static_cast<uint32_t>(sections.size()) + 2;
  for (const Section& x : function_symbol(function, strtab)) sections.push_back(x);
  Layout l = build_elf(sections, 1, {}, machine);
  ScratchDir dir;
  RunResult r = skarv({"-u", dir.write("unwind", l.bytes)});
  EXPECT_EQ(r.err, "");
  char head[128];
  snprintf(head, sizeof head, "\nUnwind section '%s' at offset 0x%x contains 1 entries:\n", name.c_str(),
           l.section_offsets[2]);
  if (r.out.compare(0, strlen(head), head) != 0) return "heading missing: " + r.out;
  return r.out.substr(strlen(head));
}

TEST(SkarvUnwind, Ia64RegionsAndDescriptors) {
  // One entry [0x20, 0x40) whose information block says: version 1, both handlers, two
  // words of records: R1 prologue of 5 slots, P4 spill mask, then a third record, R1 body.
  struct Case {
    const char* third;  // the record's bytes
    const char* shown;
  } cases[] = {
      {"\xe0\x03\x02", "\tP7:mem_stack_f(t=3,size=32)\n"},
      // P8 with no register 20: its number t is consumed and decoding goes on.
      {"\xf0\x14\x03", "Unknown code 0x14\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    std::string table = le32(0x20) + le32(0x40) + le32(0);
    std::string info = le32(2) + le16(3) + le16(1) + std::string("\x05\xb8\x1b\x40", 4) + c.third + "\x21";
    EXPECT_EQ(unwind_listing({{.name = ".text", .flags = 6, .data = std::string(0x40, '\0')},
                              {.name = ".IA_64.unwind", .type = 0x70000001, .data = table},
                              {.name = ".IA_64.unwind_info", .data = info}},
                             0x10, 50, ".IA_64.unwind"),
              std::string("\n<f+10>: [0x20-0x40], info at +0x0\n"
                          "  v1, flags=0x3 ( ehandler uhandler), len=8 bytes\n"
                          "    R1:prologue(rlen=5)\n"
                          "\tP4:spill_mask(imask=[-fr,bf])\n") +
                  c.shown + "    R1:body(rlen=1)\n");
  }
}

TEST(SkarvUnwind, Ia64InfoSectionPairing) {
  // The suffix of the unwind section's name picks its information section.
  std::vector<Section> s = {{.name = ".IA_64.unwind.text.f", .type = 0x70000001, .data = ""},
                            {.name = ".IA_64.unwind_info", .data = std::string(8, '\0')},
                            {.name = ".rez.linkonce.ia64unw.g", .type = 0x70000001, .data = ""}};
  Layout l = build_elf(s, 1, {}, 50);
  ScratchDir dir;
  std::string f = dir.write("pairs", l.bytes);
  RunResult r = skarv({"-u", f});
  EXPECT_EQ(r.out,
            "\nCould not find unwind info section for '.IA_64.unwind.text.f'"
            "\nCould not find unwind info section for '.rez.linkonce.ia64unw.g'");
}

TEST(SkarvUnwind, PariscFlags) {
  uint32_t w1 = 0x80000000u | (3u << 16) | 0x8, w2 = 0x20000000u | 64;
  std::string table = le32(0x100) + le32(0x180) + le32(w1) + le32(w2);
  EXPECT_EQ(unwind_listing({{.name = ".text", .flags = 6, .data = std::string(0x10, '\0')},
                            {.name = ".PARISC.unwind", .data = table}},
                           0x100, 15, ".PARISC.unwind"),
            "\n<f>: [0x100-0x180]\n"
            "\tCannot_unwind Entry_GR=3 Save_RP Large_frame Total_frame_size=64 \n");
}

TEST(SkarvUnwind, OtherMachinesHaveNone) {
  RunResult r = skarv({"-u", fixture_path("skarv_obj32")});
  EXPECT_EQ(r.out, "\nThere are no unwind sections in this file.\n");
}

TEST(SkarvAttributes, ArmPublicAndUnknownTags) {
  // "aeabi": file attributes CPU_arch v7, CPU_arch 11 (no name), tag 64 (a number) and
  // tag 65 (a string); then a section that is not in the format.
  std::string attrs = std::string("\x06\x0a\x06\x0b\x40\x05\x41", 7) + "xy" + '\0';
  std::string block = std::string(1, 1) + le32(5 + attrs.size()) + attrs;
  std::string sub = le32(4 + 6 + block.size()) + "aeabi" + '\0' + block;
  Layout l = build_elf({{.name = ".ARM.attributes", .type = 0x70000003, .data = "A" + sub},
                        {.name = ".bad.attributes", .type = 0x70000003, .data = "B"}},
                       1, {}, 40);
  ScratchDir dir;
  std::string f = dir.write("arm", l.bytes);
  RunResult r = skarv({"-A", f});
  EXPECT_EQ(r.out,
            "Attribute Section: aeabi\n"
            "File Attributes\n"
            "  Tag_CPU_arch: v7\n"
            "  Tag_CPU_arch: ??? (11)\n"
            "  Tag_unknown_64: 5 (0x5)\n"
            "  Tag_unknown_65: \"xy\"\n"
            "Unknown format 'B'\n");
}

TEST(SkarvAttributes, ClangArmObject) {
  RunResult r = skarv({"-A", fixture_path("skarv_arm")});
  EXPECT_EQ(r.out.substr(0, 73),
            "Attribute Section: aeabi\nFile Attributes\n  Tag_unknown_67: \"2.09\"\n"
            "  Tag_C");
  EXPECT_NE(r.out.find("  Tag_CPU_arch: v7\n  Tag_CPU_arch_profile: Application\n"),
            std::string::npos);
}

// A MIPS program whose dynamic section points at a library list of one entry, an
// options block of one EXCEPTIONS option and a conflict list of one symbol index; with
// no dynamic symbol table the conflict list is refused after the other two are shown.
TEST(SkarvAttributes, MipsLibraryListOptionsAndConflicts) {
  auto sections = [](uint32_t strings, uint32_t liblist, uint32_t options, uint32_t conflicts) {
    std::string lib = le32(1) + le32(0) + le32(0x1234) + le32(1) + le32(0x41);
    std::string opt = std::string(1, 2) + std::string(1, 12) + le16(0) + le32(0x31f01) + "ab\n" +
                      std::string(1, '\0');
    std::string dyn = le32(5) + le32(strings) + le32(0x70000010) + le32(1) + le32(0x70000009) +
                      le32(liblist) + le32(0x70000029) + le32(options) + le32(0x7000000b) +
                      le32(1) + le32(0x70000008) + le32(conflicts) + le32(0) + le32(0);
    return std::vector<Section>{
        {.name = ".dynstr", .type = 3, .data = std::string("\0libc.so.6\0", 11)},
        {.name = ".liblist", .data = lib},
        {.name = ".MIPS.options", .type = 0x7000000d, .data = opt},
        {.name = ".conflict", .data = le32(7)},
        {.name = ".dynamic", .type = 6, .flags = 3, .data = dyn}};
  };
  // The whole file is mapped at address 0, so each address in the dynamic section is an
  // offset; a first layout gives the offsets, the second (of the same size) uses them.
  auto segments = [](const Layout& l) {
    const uint32_t size = static_cast<uint32_t>(l.bytes.size()), dynamic = 56;
    return std::vector<Segment>{{1, 0, 0, size, size, 6, 4},
                                {2, l.section_offsets[5], l.section_offsets[5], dynamic, dynamic, 6, 4}};
  };
  Layout probe = build_elf(sections(0, 0, 0, 0), 2, {{1, 0, 0, 0, 0, 6, 4}, {2, 0, 0, 0, 0, 6, 4}}, 8);
  const std::vector<uint32_t>& at = probe.section_offsets;
  Layout l = build_elf(sections(at[1], at[2], at[3], at[4]), 2, segments(probe), 8);
  ASSERT_EQ(l.section_offsets, at);
  ScratchDir dir;
  RunResult r = skarv({"-d", "-A", dir.write("mips", l.bytes)});
  const std::string tail =
      "\nSection '.liblist' contains 1 entries:\n"
      "     Library              Time Stamp          Checksum   Version Flags\n"
      // A name at a non-negative width is cut to it, never padded.
      "  0: libc.so.6 1970-01-01T00:00:00     0x1234 1       EXACT_MATCH 0x40\n"
      "\nSection '.MIPS.options' contains 1 entries:\n"
      " EXCEPTIONS fpe_min(INEX) fpe_max(INEX|UFLO|OFLO|DIV0|INVAL) PAGE0 SMMab\\012\\000\n";
  ASSERT_GE(r.out.size(), tail.size()) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  EXPECT_NE(r.err.find("conflict list found without a dynamic symbol table"), std::string::npos)
      << r.err;
}

TEST(SkarvRelocations, Mips64LittleEndianInfoIsReordered) {
  RunResult r = skarv({"-r", fixture_path("skarv_mips64")});
  EXPECT_NE(r.out.find("000000000000  000500051807 R_MIPS_GPREL16    0000000000000000 add_counter + 0\n"
                       "                    Type2: R_MIPS_SUB       \n"
                       "                    Type3: R_MIPS_HI16      \n"),
            std::string::npos)
      << r.out;
}

TEST(SkarvRelocations, TypeNamesByMachine) {
  struct Case {
    uint16_t machine;
    uint32_t type;
    std::string narrow, wide;
  };
  const Case cases[] = {
      {3, 38, "unrecognized: 26     ", "unrecognized: 26     "},
      {3, 40, "R_386_TLS_DESC_CA", "R_386_TLS_DESC_CALL   "},
      {40, 28, "R_ARM_CALL       ", "R_ARM_CALL            "},
      {75, 13, "R_VAX_PLT32      ", "R_VAX_PLT32           "},
      {42, 165, "R_SH_RELATIVE    ", "R_SH_RELATIVE         "},
      {61453, 1, "R_RELC           ", "R_RELC                "},
      {45, 4, "unrecognized: 4      ", "unrecognized: 4      "},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.narrow);
    Layout l = build_elf({{.name = ".text", .flags = 6, .data = "abcd"},
                          {.name = ".rel.text", .type = 9, .data = le32(0) + le32(c.type),
                           .info = 1, .entsize = 8}},
                         1, {}, c.machine);
    std::string f = dir.write("f", l.bytes);
    const std::string head = " Offset     Info    Type            Sym.Value  Sym. Name\n";
    char info[16];
    snprintf(info, sizeof info, "%08x ", c.type);
    RunResult r = skarv({"-r", f});
    EXPECT_NE(r.out.find(head + "00000000  " + info + c.narrow + "\n"), std::string::npos) << r.out;
    RunResult w = skarv({"-r", "-W", f});
    EXPECT_NE(w.out.find(std::string("00000000  ") + info + c.wide + "\n"), std::string::npos)
        << w.out;
  }
}

}  // namespace

// COMDAT groups whatever the order of their headers: a group header read before its
// members or after them, and a relocation section before the section it relocates. Two
// objects bring the same group; the second copy must be dropped whole, its key symbol
// defined once and the kept copy's word relocated.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/vinder/vinder_run.h"

using namespace ixo::test;
using namespace vinder_test;

namespace {

// The sections of the group `f`, by name, in the order they are written.
std::string object_yaml(const std::vector<std::string>& order) {
  const std::map<std::string, std::string> sections = {
      {".group",
       "  - Name: .group\n    Type: SHT_GROUP\n    Link: .symtab\n    Info: f\n"
       "    Members:\n      - SectionOrType: GRP_COMDAT\n      - SectionOrType: .text.f\n"
       "      - SectionOrType: .data.f\n      - SectionOrType: .rel.data.f\n"},
      {".text.f",
       "  - Name: .text.f\n    Type: SHT_PROGBITS\n"
       "    Flags: [ SHF_ALLOC, SHF_EXECINSTR, SHF_GROUP ]\n    Content: \"c3\"\n"},
      {".data.f",
       "  - Name: .data.f\n    Type: SHT_PROGBITS\n    Flags: [ SHF_ALLOC, SHF_WRITE, SHF_GROUP ]\n"
       "    Content: \"00000000\"\n"},
      {".rel.data.f",
       "  - Name: .rel.data.f\n    Type: SHT_REL\n    Flags: [ SHF_GROUP ]\n    Link: .symtab\n"
       "    Info: .data.f\n    Relocations:\n"
       "      - Offset: 0\n        Symbol: f\n        Type: R_386_32\n"},
  };
  std::ostringstream y;
  y << "--- !ELF\nFileHeader:\n  Class: ELFCLASS32\n  Data: ELFDATA2LSB\n  Type: ET_REL\n"
       "  Machine: EM_386\nSections:\n";
  for (const std::string& name : order) y << sections.at(name);
  y << "Symbols:\n  - Name: f\n    Type: STT_FUNC\n    Section: .text.f\n"
       "    Binding: STB_GLOBAL\n";
  return y.str();
}

TEST(VinderGroups, KeptOnceWhateverTheHeaderOrder) {
  const std::vector<std::vector<std::string>> orders = {
      {".group", ".text.f", ".data.f", ".rel.data.f"},
      {".text.f", ".data.f", ".rel.data.f", ".group"},
      {".rel.data.f", ".data.f", ".group", ".text.f"},
  };
  for (const auto& order : orders) {
    SCOPED_TRACE(order.front() + " first, " + order.back() + " last");
    ScratchDir dir;
    ASSERT_TRUE(make_object(dir, object_yaml(order)));
    std::filesystem::copy_file(dir.file("in.o"), dir.file("again.o"));
    RunResult r = run_vinder({"-T",
                              dir.write("link.ld", "SECTIONS { .text 0x1000 : { *(.text*) } "
                                                   ".data 0x2000 : { *(.data*) } }\n"),
                              "-e", "f", "-o", dir.file("out"), dir.file("in.o"), dir.file("again.o")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string out = read_file(dir.file("out"));
    EXPECT_EQ(section_contents(out, ".text"), "\xc3");
    std::string data = section_contents(out, ".data");
    ASSERT_EQ(data.size(), 4u);
    EXPECT_EQ(get(data, 0, 4), 0x1000u);
  }
}

}  // namespace

// Relocated contents of debugging sections without a link: every string offset and
// address of a clang -gdwarf-2 object's .debug_info and .debug_line, once relocated,
// is what llvm-dwarfdump shows; files that are not relocatable come back as they are.
#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/harness/harness.h"
#include "zel/link/link.h"
#include "zel/zel.h"

namespace {

struct Object {
  zel* file = nullptr;
  std::vector<zel_symbol*> syms;
  explicit Object(const std::string& name) {
    std::string path = ixo::test::fixture_path(name);
    file = zel_openr(path.c_str(), nullptr);
    if (!file || !zel_check_format(file, zel_object)) return;
    syms.resize(zel_get_symtab_upper_bound(file) / sizeof(zel_symbol*) + 1);
    zel_canonicalize_symtab(file, syms.data());
  }
  ~Object() {
    if (file) zel_close(file);
  }
};

// The 32-bit values at the relocation sites of `sec`, in address order.
std::vector<uint32_t> values_at_relocations(Object& o, zel_section* sec, const uint8_t* data,
                                            const char* against) {
  std::vector<zel_reloc_entry*> relocs(zel_get_reloc_upper_bound(o.file, sec) / sizeof(void*) + 1);
  long n = zel_canonicalize_reloc(o.file, sec, relocs.data(), o.syms.data());
  std::vector<std::pair<uint32_t, uint32_t>> sites;
  for (long i = 0; i < n; ++i) {
    const zel_symbol* s = *relocs[i]->symbol_slot;
    if (std::string(s->section->name) == against)
      sites.push_back({relocs[i]->address, zel_getl32(data + relocs[i]->address)});
  }
  std::sort(sites.begin(), sites.end());
  std::vector<uint32_t> out;
  for (auto& s : sites) out.push_back(s.second);
  return out;
}

std::vector<uint32_t> dump_values(const std::string& fixture, const char* option,
                                  const std::string& pattern) {
  ixo::test::RunSpec spec;
  spec.program = "/usr/bin/llvm-dwarfdump";
  spec.args = {"-v", option, ixo::test::fixture_path(fixture)};
  ixo::test::RunResult r = ixo::test::run(spec);
  std::vector<uint32_t> out;
  std::regex re(pattern);
  for (std::sregex_iterator it(r.out.begin(), r.out.end(), re), end; it != end; ++it)
    out.push_back(static_cast<uint32_t>(std::stoul((*it)[1].str(), nullptr, 16)));
  return out;
}

TEST(RelocatedContents, DebugInfoAndLineReadBackAsTheDumperShowsThem) {
  for (const char* fixture : {"lines_a0.o", "lines_b.o"}) {
    SCOPED_TRACE(fixture);
    Object o(fixture);
    ASSERT_NE(o.file, nullptr);
    zel_section* info = zel_get_section_by_name(o.file, ".debug_info");
    uint8_t* data = zel_simple_get_relocated_section_contents(o.file, info, nullptr, o.syms.data());
    ASSERT_NE(data, nullptr);
    std::vector<uint32_t> strp = values_at_relocations(o, info, data, ".debug_str");
    EXPECT_EQ(strp, dump_values(fixture, "--debug-info",
                                R"(\[DW_FORM_strp\]\s*\( \.debug_str\[0x([0-9a-f]+)\])"));
    EXPECT_GT(strp.size(), 5u);
    std::vector<uint32_t> addrs;
    for (zel_section* s = o.file->sections; s; s = s->next)
      if (std::string(s->name).rfind(".text", 0) == 0) {
        std::vector<uint32_t> v = values_at_relocations(o, info, data, s->name);
        addrs.insert(addrs.end(), v.begin(), v.end());
      }
    std::vector<uint32_t> want = dump_values(fixture, "--debug-info", R"(\[DW_FORM_addr\]\s*\(0x([0-9a-f]+) ")");
    std::sort(addrs.begin(), addrs.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(addrs, want);
    // The unit's abbreviation offset and line offset are offsets inside their own
    // sections (0 here), not those plus an address.
    EXPECT_EQ(zel_getl32(data + 6), 0u);
    std::free(data);

    zel_section* line = zel_get_section_by_name(o.file, ".debug_line");
    data = zel_simple_get_relocated_section_contents(o.file, line, nullptr, o.syms.data());
    ASSERT_NE(data, nullptr);
    std::vector<uint32_t> set_address;
    for (zel_section* s = o.file->sections; s; s = s->next)
      if (std::string(s->name).rfind(".text", 0) == 0) {
        std::vector<uint32_t> v = values_at_relocations(o, line, data, s->name);
        set_address.insert(set_address.end(), v.begin(), v.end());
      }
    EXPECT_EQ(set_address, dump_values(fixture, "--debug-line", R"(DW_LNE_set_address \(0x([0-9a-f]+)\))"));
    EXPECT_FALSE(set_address.empty());
    std::free(data);
  }
}

TEST(RelocatedContents, PlacementIsRestoredAndTheCallersBufferKept) {
  Object o("lines_a0.o");
  ASSERT_NE(o.file, nullptr);
  zel_section* text = zel_get_section_by_name(o.file, ".text");
  zel_section* info = zel_get_section_by_name(o.file, ".debug_info");
  // A placement of the caller's own, which the call must leave as it was.
  text->output_section = text;
  text->output_offset = 0x40;
  std::vector<uint8_t> buf(info->size);
  // Without symbols the file's own are read.
  EXPECT_EQ(zel_simple_get_relocated_section_contents(o.file, info, buf.data(), nullptr), buf.data());
  EXPECT_EQ(text->output_section, text);
  EXPECT_EQ(text->output_offset, 0x40u);
  for (zel_section* s = o.file->sections; s; s = s->next)
    if (s != text) {
      EXPECT_EQ(s->output_section, nullptr) << s->name;
      EXPECT_EQ(s->output_offset, 0u) << s->name;
    }
  // The comp unit's high pc: .text plus 0xbd, not moved by the caller's placement of
  // .text, which is its own output section here.
  std::vector<uint32_t> want = dump_values("lines_a0.o", "--debug-info", R"(\[DW_FORM_addr\]\s*\(0x([0-9a-f]+) ")");
  ASSERT_GE(want.size(), 2u);
  EXPECT_EQ(zel_getl32(buf.data() + 0x22), want[1] + 0x40);
}

TEST(RelocatedContents, ExecutablesComeBackUnrelocated) {
  Object o("lines_exe");
  ASSERT_NE(o.file, nullptr);
  zel_section* info = zel_get_section_by_name(o.file, ".debug_info");
  uint8_t* data = zel_simple_get_relocated_section_contents(o.file, info, nullptr, nullptr);
  ASSERT_NE(data, nullptr);
  std::string plain(info->size, '\0');
  ASSERT_TRUE(zel_get_section_contents(o.file, info, plain.data(), 0, info->size));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), info->size), plain);
  std::free(data);
}

}  // namespace

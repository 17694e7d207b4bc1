// The static call scanners on byte arrays: a code section at 0x1000 with functions at
// known addresses and one histogram over part of it. A call counts only when its
// target is the first byte of a function that a histogram covers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kalvo/findcall.h"

namespace {

class Scanner : public ::testing::Test {
 protected:
  // Functions f at 0x1000, g at 0x1040, h at 0x1080, outside at 0x1200; the histogram
  // covers 0x1000..0x1100, the code section 0x1000..0x1300.
  void SetUp() override {
    code.assign(0x300, 0);
    section.vma = 0x1000;
    section.size = static_cast<zel_size_type>(code.size());
    core_text_sect = &section;
    core_text_space = code.data();
    text_big_endian = false;
    entries.resize(4);
    const zel_vma starts[] = {0x1000, 0x1040, 0x1080, 0x1200};
    const char* names[] = {"f", "g", "h", "outside"};
    for (int i = 0; i < 4; ++i) {
      init_symbol(&entries[i]);
      entries[i].addr = starts[i];
      entries[i].last_addr = i < 3 ? starts[i + 1] - 1 : 0x12ff;
      entries[i].name = names[i];
      entries[i].is_function = true;
      entries[i].cycle_head = &entries[i];
    }
    symtab.base = entries.data();
    symtab.len = 4;
    record.lowpc = 0x1000;
    record.highpc = 0x1100;
    record.bins = 64;
    record.samples = samples;
    histograms = &record;
    num_histograms = 1;
  }
  void TearDown() override {
    core_text_space = nullptr;
    core_text_sect = nullptr;
    symtab = {};
    histograms = nullptr;
    num_histograms = 0;
  }
  void put(zel_vma at, std::initializer_list<uint8_t> bytes) {
    memcpy(&code[at - 0x1000], std::data(bytes), bytes.size());
  }
  void put32(zel_vma at, uint32_t word, bool big) {
    for (int i = 0; i < 4; ++i) code[at - 0x1000 + i] = static_cast<uint8_t>(word >> (big ? 24 - 8 * i : 8 * i));
  }
  // The children of f: name and count of each arc, newest first.
  std::vector<std::string> children_of_f() {
    std::vector<std::string> out;
    for (call_arc* arc = entries[0].children; arc != nullptr; arc = arc->next_in_children)
      out.push_back(std::string(arc->child->name != nullptr ? arc->child->name : "(unnamed)") + ":" +
                    std::to_string(arc->count));
    return out;
  }

  std::vector<uint8_t> code;
  zel_section section{};
  std::vector<profile_symbol> entries;
  histogram_record record{};
  int32_t samples[64] = {};
};

TEST_F(Scanner, I386CallsToFunctionStartsInsideTheHistogram) {
  put(0x1000, {0xe8, 0x3b, 0x00, 0x00, 0x00});  // call 0x1040 (g)
  // mov $0x76e8,%eax; add %al,%al: the 0xE8 inside the mov aims at 0x1081
  put(0x1005, {0xb8, 0xe8, 0x76, 0x00, 0x00, 0x00, 0xc0});
  put(0x100c, {0xe8, 0x70, 0x00, 0x00, 0x00});  // call 0x1081: the middle of h
  put(0x1011, {0xe8, 0xea, 0x01, 0x00, 0x00});  // call 0x1200: outside the histogram
  put(0x1016, {0xe8, 0x65, 0x00, 0x00, 0x00});  // call 0x1080 (h)
  put(0x101b, {0xe8, 0x20, 0x00, 0x00, 0x00});  // call 0x1040 (g) again: one arc
  i386_find_calls(&entries[0], 0x1000, 0x1040);
  EXPECT_EQ(children_of_f(), (std::vector<std::string>{"h:0", "g:0"}));
  EXPECT_EQ(entries[1].calls, 0u);  // no calls are counted, only arcs
}

TEST_F(Scanner, I386ReadsNothingPastTheSection) {
  put(0x12fd, {0xe8, 0x00, 0x00});  // a call whose displacement runs off the end
  i386_find_calls(&entries[0], 0x12f0, 0x1300);
  EXPECT_TRUE(children_of_f().empty());
}

TEST_F(Scanner, VaxAndTahoe) {
  // calls $2, L^g: literal, long relative to the end of the instruction (0x1007).
  put(0x1000, {0xfb, 0x02, 0xef, 0x39, 0x00, 0x00, 0x00});
  // calls $1, (r1): register deferred, an indirect call.
  put(0x1007, {0xfb, 0x01, 0x61});
  // calls $1, B^h+1: a relative call to the middle of h adds nothing.
  put(0x100a, {0xfb, 0x01, 0xaf, 0x73});
  vax_find_calls(&entries[0], 0x1000, 0x1040);
  EXPECT_EQ(children_of_f(), (std::vector<std::string>{"(unnamed):0", "g:0"}));

  entries[0].children = nullptr;
  code.assign(code.size(), 0);
  // callf $4 (immediate, register 0xE on Tahoe), B^h: byte relative from 0x1008.
  put(0x1000, {0xfe, 0x8e, 0x04, 0x00, 0x00, 0x00, 0xaf, 0x78});
  tahoe_find_calls(&entries[0], 0x1000, 0x1040);
  EXPECT_EQ(children_of_f(), (std::vector<std::string>{"h:0"}));
}

TEST_F(Scanner, VaxOperandSpecifiers) {
  struct Case {
    std::vector<uint8_t> bytes;
    bool tahoe;
    const char* mode;
    int length;
  };
  const std::vector<Case> cases = {
      {{0x05}, false, "literal", 1},
      {{0x51}, false, "register", 1},
      {{0x8f, 0, 0, 0, 0}, false, "immediate", 5},
      {{0x8f}, true, "autoincrement", 1},
      {{0x8e, 0, 0, 0, 0}, true, "immediate", 5},
      {{0x9f, 0, 0, 0, 0}, false, "absolute", 5},
      {{0xa3, 0}, false, "byte displacement", 2},
      {{0xdf, 0, 0}, false, "word relative deferred", 3},
      {{0xef, 0, 0, 0, 0}, false, "long relative", 5},
      {{0x45, 0xef, 0, 0, 0, 0}, false, "indexed", 6},
      {{0xef, 0, 0}, false, "long relative", 0},  // runs past the bytes there are
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(vax_operand_mode_name(vax_operand_mode(c.bytes.data(), c.tahoe)), c.mode);
    EXPECT_EQ(vax_operand_length(c.bytes.data(), c.bytes.size(), c.tahoe), c.length) << c.mode;
  }
}

TEST_F(Scanner, SparcMipsAndAlpha) {
  text_big_endian = true;
  put32(0x1004, 0x40000000 | 0x0f, true);  // call .+60 = 0x1040 (g)
  put32(0x1008, 0x40000000 | 0x3fffffff, true);  // call .-4: not a function start
  sparc_find_calls(&entries[0], 0x1001, 0x1040);  // starts at the next word
  EXPECT_EQ(children_of_f(), (std::vector<std::string>{"g:0"}));

  entries[0].children = nullptr;
  code.assign(code.size(), 0);
  put32(0x1000, (3u << 26) | (0x1080 >> 2), true);  // jal h
  put32(0x1004, 0x0320f809, true);                  // jalr t9
  mips_find_calls(&entries[0], 0x1000, 0x1040);
  EXPECT_EQ(children_of_f(), (std::vector<std::string>{"<indirect child>:0", "h:0"}));

  entries[0].children = nullptr;
  code.assign(code.size(), 0);
  text_big_endian = false;
  put32(0x1000, (0x34u << 26) | (26u << 21) | 0x0f, false);  // bsr to 0x1040 (g)
  put32(0x1004, (0x34u << 26) | (26u << 21) | 0x0f, false);  // bsr to 0x1044: inside g
  put32(0x1008, (0x34u << 26) | (26u << 21) | 0x1f, false);  // bsr to 0x1088: h + 8
  put32(0x100c, (0x1au << 26) | (3u << 14), false);          // jsr_coroutine
  alpha_find_calls(&entries[0], 0x1000, 0x1040);
  EXPECT_EQ(children_of_f(), (std::vector<std::string>{"<indirect child>:0", "h:0", "g:0"}));
}

// Another architecture: one message, then -c is off for the rest of the run.
TEST_F(Scanner, UnsupportedArchitectureWarnsOnce) {
  zel_arch_info m68k = zel_default_arch_struct;
  m68k.arch = zel_arch_m68k;
  m68k.printable_name = "m68k";
  zel file{};
  file.arch_info = &m68k;
  zel* saved = core_zel;
  core_zel = &file;
  settings.whoami = "kalvo";
  settings.static_calls = true;
  put(0x1000, {0xe8, 0x3b, 0x00, 0x00, 0x00});
  ::testing::internal::CaptureStderr();
  find_static_calls(&entries[0], 0x1000, 0x1040);
  if (settings.static_calls) find_static_calls(&entries[1], 0x1040, 0x1080);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "kalvo: -c not supported on architecture m68k\n");
  EXPECT_FALSE(settings.static_calls);
  EXPECT_TRUE(children_of_f().empty());
  core_zel = saved;
}

}  // namespace

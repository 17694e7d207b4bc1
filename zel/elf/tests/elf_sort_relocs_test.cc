// Sorting the combined dynamic relocations of an output: which of ".rel.dyn" and
// ".rela.dyn" is sorted, the order the records take, and the sizes that stop the sort.
#include <cstdarg>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/harness/harness.h"
#include "zel/elf/elf_link.h"
#include "zel/libzel/libzel.h"
#include "zel/zel.h"

namespace {

std::vector<std::string>& messages() {
  static std::vector<std::string> m;
  return m;
}

void record_message(const char* format, ...) { messages().push_back(format); }

struct record {
  uint32_t offset;
  uint32_t symbol;
  unsigned type;
};

// An output with the sections named in `sizes` (".rel.dyn", ".rela.dyn"), each the
// concatenation of its inputs, one input per listed record list.
class Output {
 public:
  Output() {
    messages().clear();
    saved_ = zel_set_error_handler(record_message);
    path_ = dir_.file("out");
    out_ = zel_openw(path_.c_str(), "elf32-i386");
    EXPECT_TRUE(out_ && zel_set_format(out_, zel_object));
  }
  ~Output() {
    zel_close_all_done(out_);
    zel_set_error_handler(saved_);
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Appends an input of `size` bytes to the output section `name`; REL records fill it
  // from the start (entries of 8 bytes, or 12 with `rela`).
  zel_section* input(const char* name, zel_size_type size, const std::vector<record>& records = {},
                     bool rela = false) {
    zel_section* o = zel_get_section_by_name(out_, name);
    if (!o) o = zel_make_section_with_flags(out_, name, SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS);
    std::string in_name = std::string(name) + ".in" + std::to_string(inputs_.size());
    names_.push_back(in_name);
    zel_section* s = zel_make_section_with_flags(out_, names_.back().c_str(), SEC_ALLOC | SEC_HAS_CONTENTS);
    s->size = size;
    s->contents = static_cast<uint8_t*>(zel_zalloc(out_, size ? size : 1));
    s->output_section = o;
    s->output_offset = o->size;
    for (size_t i = 0; i < records.size(); ++i) {
      elf_rela r{records[i].offset, ELF32_R_INFO(records[i].symbol, records[i].type), 0};
      if (rela) zel_elf32_swap_reloca_out(out_, &r, s->contents + 12 * i);
      else zel_elf32_swap_reloc_out(out_, &r, s->contents + 8 * i);
    }
    zel_link_order* p = zel_new_link_order(out_, o);
    p->type = zel_indirect_link_order;
    p->offset = o->size;
    p->size = size;
    p->u.indirect.section = s;
    o->size += size;
    inputs_.push_back(s);
    return s;
  }

  unsigned sort(zel_section** sorted) {
    zel_link_info info{};
    return elf_link_sort_relocs(out_, &info, sorted);
  }

  // "offset:symbol:type" of each REL record of the input sections, in output order.
  std::vector<std::string> rel_records(const char* name) {
    std::vector<std::string> out;
    for (zel_section* s : inputs_) {
      if (s->output_section != zel_get_section_by_name(out_, name)) continue;
      for (zel_size_type off = 0; off + 8 <= s->size; off += 8) {
        elf_rela r{};
        zel_elf32_swap_reloc_in(out_, s->contents + off, &r);
        char text[40];
        std::snprintf(text, sizeof text, "%#x:%u:%u", r.r_offset, ELF32_R_SYM(r.r_info), ELF32_R_TYPE(r.r_info));
        out.push_back(text);
      }
    }
    return out;
  }

  zel_section* section(const char* name) { return zel_get_section_by_name(out_, name); }

 private:
  ixo::test::ScratchDir dir_;
  std::string path_;
  zel* out_ = nullptr;
  zel_error_handler_type saved_;
  std::vector<zel_section*> inputs_;
  std::deque<std::string> names_;  // the sections keep pointers to their names
};

constexpr unsigned kAbs = R_386_32, kGlobDat = R_386_GLOB_DAT, kJumpSlot = R_386_JUMP_SLOT,
                   kRelative = R_386_RELATIVE, kCopy = R_386_COPY;

// Relative records first, by offset; then one group per symbol in the order of each
// group's first offset, its normal records before its PLT ones and those before its copy.
TEST(ElfSortRelocs, RelativeFirstThenGroupsBySymbol) {
  Output o;
  o.input(".rel.dyn", 32, {{0x30, 5, kAbs}, {0x50, 0, kRelative}, {0x10, 5, kJumpSlot}, {0x40, 2, kGlobDat}});
  o.input(".rel.dyn", 32, {{0x20, 5, kAbs}, {0x08, 0, kRelative}, {0x04, 2, kCopy}, {0x60, 2, kAbs}});
  zel_section* sorted = nullptr;
  EXPECT_EQ(o.sort(&sorted), 2u);
  EXPECT_EQ(sorted, o.section(".rel.dyn"));
  EXPECT_EQ(o.rel_records(".rel.dyn"),
            (std::vector<std::string>{"0x8:0:8", "0x50:0:8", "0x40:2:6", "0x60:2:1", "0x4:2:5",
                                      "0x20:5:1", "0x30:5:1", "0x10:5:7"}));
  EXPECT_TRUE(messages().empty());
}

// With both sections, the inputs' sizes choose: sizes that both entry sizes divide say
// nothing (RELA is taken); a size neither divides, or votes both ways, stop the sort.
TEST(ElfSortRelocs, ChoiceBetweenRelAndRela) {
  {
    Output o;
    o.input(".rela.dyn", 24, {{0x10, 1, kAbs}, {0x20, 0, kRelative}}, true);
    o.input(".rel.dyn", 24, {{0x30, 1, kAbs}, {0x40, 0, kRelative}, {0x50, 0, kRelative}});
    zel_section* sorted = nullptr;
    EXPECT_EQ(o.sort(&sorted), 1u);
    EXPECT_EQ(sorted, o.section(".rela.dyn"));
    EXPECT_EQ(o.rel_records(".rel.dyn"), (std::vector<std::string>{"0x30:1:1", "0x40:0:8", "0x50:0:8"}));
  }
  const struct {
    const char* what;
    zel_size_type rela_size, rel_size;
    const char* message;
  } refused[] = {
      {"unknown size", 12, 20, "%B: Unable to sort relocs - they are of an unknown size"},
      {"two sizes", 12, 8, "%B: Unable to sort relocs - they are in more than one size"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    Output o;
    o.input(".rela.dyn", c.rela_size, {{0x10, 1, kAbs}}, true);
    o.input(".rel.dyn", c.rel_size, {{0x30, 1, kAbs}, {0x20, 0, kRelative}});
    zel_section* sorted = o.section(".rel.dyn");
    zel_set_error(zel_error_none);
    EXPECT_EQ(o.sort(&sorted), 0u);
    EXPECT_EQ(sorted, nullptr);
    EXPECT_EQ(zel_get_error(), zel_error_invalid_operation);
    EXPECT_EQ(messages(), std::vector<std::string>{c.message});
    EXPECT_EQ(o.rel_records(".rel.dyn")[0], "0x30:1:1");
  }
}

// Inputs that do not make up the section, or not of whole records, leave it as it is.
TEST(ElfSortRelocs, InputsShortOfTheSectionAreLeftAlone) {
  {
    Output o;
    o.input(".rel.dyn", 16, {{0x30, 1, kAbs}, {0x20, 0, kRelative}});
    o.section(".rel.dyn")->size += 8;
    zel_section* sorted = nullptr;
    EXPECT_EQ(o.sort(&sorted), 0u);
    EXPECT_EQ(sorted, nullptr);
    EXPECT_EQ(o.rel_records(".rel.dyn"), (std::vector<std::string>{"0x30:1:1", "0x20:0:8"}));
  }
  // Two inputs of a record and a half: the second starts inside the second record.
  Output o;
  o.input(".rel.dyn", 12, {{0x30, 1, kAbs}});
  o.input(".rel.dyn", 12, {{0x20, 0, kRelative}});
  zel_section* sorted = nullptr;
  EXPECT_EQ(o.sort(&sorted), 0u);
  EXPECT_EQ(sorted, nullptr);
  EXPECT_EQ(o.rel_records(".rel.dyn"), (std::vector<std::string>{"0x30:1:1", "0x20:0:8"}));
}

}  // namespace

// The stabs line lookup over a hand-made .stab/.stabstr pair of two compilation units.
#include <cstring>
#include <string>
#include <vector>

#include "zel/libzel/libzel.h"
#include "zel/tests/test_util.h"

namespace {

constexpr uint8_t N_FUN = 0x24, N_SLINE = 0x44, N_SO = 0x64, N_SOL = 0x84;

// Builds the string table of one unit and its stab entries.
struct StabBuilder {
  std::string strings;
  std::string unit;  // strings of the current unit
  std::string stabs;

  uint32_t str(const char* s) {
    uint32_t off = static_cast<uint32_t>(unit.size());
    unit.append(s, strlen(s) + 1);
    return off;
  }
  void entry(uint32_t strx, uint8_t type, uint16_t desc, uint32_t value) {
    uint8_t e[12];
    zel_putl32(strx, e);
    e[4] = type;
    e[5] = 0;
    zel_putl16(desc, e + 6);
    zel_putl32(value, e + 8);
    stabs.append(reinterpret_cast<char*>(e), 12);
  }
  // Starts a unit: a header entry whose value is filled in by end_unit.
  size_t begin_unit() {
    unit.assign(1, '\0');
    entry(0, 0, 0, 0);
    return stabs.size() - 12;
  }
  void end_unit(size_t header) {
    zel_putl32(static_cast<uint32_t>(unit.size()), stabs.data() + header + 8);
    strings += unit;
  }
};

class StabsLines : public testing::Test {
 protected:
  void SetUp() override {
    StabBuilder b;
    size_t u1 = b.begin_unit();
    b.entry(b.str("/src/"), N_SO, 0, 0x1000);
    b.entry(b.str("a.c"), N_SO, 0, 0x1000);
    b.entry(b.str("main:F(0,1)"), N_FUN, 0, 0x1000);
    b.entry(0, N_SLINE, 10, 0);
    b.entry(0, N_SLINE, 11, 4);
    b.entry(b.str("inc.h"), N_SOL, 0, 0x1008);
    b.entry(0, N_SLINE, 3, 8);
    b.entry(b.str("f2:f(0,1)"), N_FUN, 0, 0x1020);
    b.entry(0, N_SLINE, 20, 0);
    b.entry(0, N_SO, 0, 0x1030);
    b.end_unit(u1);
    size_t u2 = b.begin_unit();
    b.entry(b.str("/abs/b.c"), N_SO, 0, 0x2000);
    b.entry(b.str("g:F1"), N_FUN, 0, 0x2000);
    b.entry(0, N_SLINE, 5, 0);
    b.end_unit(u2);
    stabs_ = b.stabs;
    strings_ = b.strings;
    make_file(zel_find_target("elf32-i386", nullptr));
  }
  void TearDown() override { _zel_delete_zel(file_); }

  // The object "prog" of `target`: the two stab sections and an empty text, nothing
  // looked up yet.
  void make_file(const zel_target* target) {
    file_ = _zel_new_zel();
    file_->filename = "prog";
    file_->target = target;
    file_->format = zel_object;
    attach(".stab", stabs_);
    attach(".stabstr", strings_);
    text_ = zel_make_section(file_, ".text");
    cache_ = nullptr;
  }

  void attach(const char* name, std::string& data) {
    zel_section* s = zel_make_section_with_flags(file_, name, SEC_HAS_CONTENTS | SEC_IN_MEMORY);
    s->contents = reinterpret_cast<uint8_t*>(data.data());
    s->size = static_cast<zel_size_type>(data.size());
  }

  struct Answer {
    bool found;
    std::string file, function;
    unsigned line;
  };
  Answer query(zel_vma address) {
    bool found;
    const char* file;
    const char* fn;
    unsigned line;
    EXPECT_TRUE(_zel_stab_section_find_nearest_line(file_, nullptr, text_, address, &found, &file,
                                                    &fn, &line, &cache_));
    return {found, file ? file : "(null)", fn ? fn : "(null)", line};
  }

  std::string stabs_, strings_;
  zel* file_;
  zel_section* text_;
  void* cache_ = nullptr;
};

TEST_F(StabsLines, FunctionsFilesAndLines) {
  const struct {
    zel_vma address;
    bool found;
    const char* file;
    const char* function;
    unsigned line;
  } cases[] = {
      {0x0fff, false, "prog", "(null)", 0},
      {0x1000, true, "/src/a.c", "main", 10},
      {0x1005, true, "/src/a.c", "main", 11},
      {0x1006, true, "/src/a.c", "main", 11},  // from the last hit
      {0x1009, true, "/src/inc.h", "main", 3},
      {0x1020, true, "/src/inc.h", "f2", 20},  // the include was the current file
      {0x2004, true, "/abs/b.c", "g", 5},
  };
  for (const auto& c : cases) {
    Answer a = query(c.address);
    EXPECT_EQ(a.found, c.found) << std::hex << c.address;
    EXPECT_EQ(a.file, c.file) << std::hex << c.address;
    EXPECT_EQ(a.function, c.function) << std::hex << c.address;
    EXPECT_EQ(a.line, c.line) << std::hex << c.address;
  }
  // The function's stabs string itself was cut at its ':'.
  EXPECT_NE(strings_.find(std::string("main:F(0,1)")), std::string::npos);
}

TEST_F(StabsLines, LyingIndexesStayInsideTheSections) {
  // String indexes past the strings and a unit size past the end read as empty names.
  for (size_t off = 0; off + 12 <= stabs_.size(); off += 12) {
    zel_putl32(0x7fffffff, stabs_.data() + off);
    if (stabs_[off + 4] == 0) zel_putl32(0xfffffff0, stabs_.data() + off + 8);
  }
  // A stab section cut inside an entry is read up to its last whole entry.
  stabs_.resize(stabs_.size() - 5);
  zel_get_section_by_name(file_, ".stab")->size = static_cast<zel_size_type>(stabs_.size());
  for (zel_vma address : {0x1000u, 0x1020u, 0x2000u, 0xffffffffu}) {
    Answer a = query(address);
    EXPECT_FALSE(a.found) << std::hex << address;
  }
}

// The relocations that a vector of this test's own hands out for the .stab section.
std::vector<zel_reloc_entry> stab_relocs;
long stab_reloc_bound(zel*, zel_section*) {
  return static_cast<long>((stab_relocs.size() + 1) * sizeof(zel_reloc_entry*));
}
long stab_reloc_read(zel*, zel_section*, zel_reloc_entry** out, zel_symbol**) {
  for (zel_reloc_entry& r : stab_relocs) *out++ = &r;
  *out = nullptr;
  return static_cast<long>(stab_relocs.size());
}

TEST_F(StabsLines, RelocationsOfARelocatableObject) {
  zel_target vec = *file_->target;
  vec._get_reloc_upper_bound = stab_reloc_bound;
  vec._zel_canonicalize_reloc = stab_reloc_read;
  file_->target = &vec;
  zel_section* stab = zel_get_section_by_name(file_, ".stab");
  stab->flags |= SEC_RELOC;
  // g's entry (the 14th) holds 0; a 32-bit relocation against a symbol at 0x100 in a
  // section at 0x1f00 makes it 0x2000 again.
  const zel_vma g_value = 13 * 12 + 8;
  zel_putl32(0, stabs_.data() + g_value);
  zel_section* other = zel_make_section(file_, ".other");
  other->vma = 0x1f00;
  zel_symbol sym{file_, "g", 0x100, SYM_GLOBAL, other, nullptr};
  zel_symbol* slot = &sym;
  const zel_reloc_howto* abs32 = zel_reloc_type_lookup(file_, ZEL_RELOC_32);
  const zel_reloc_howto* none = zel_reloc_type_lookup(file_, ZEL_RELOC_NONE);
  const zel_reloc_howto* pcrel = zel_reloc_type_lookup(file_, ZEL_RELOC_32_PCREL);
  ASSERT_TRUE(abs32 && none && pcrel);
  const zel_vma last = static_cast<zel_vma>(stabs_.size()) - 2;  // a field cut by the end
  stab_relocs = {{&slot, g_value, 0, abs32}, {&slot, 8, 0x55, none}, {&slot, last, 0, abs32}};
  Answer a = query(0x2004);
  EXPECT_TRUE(a.found);
  EXPECT_EQ(a.function, "g");
  EXPECT_EQ(a.line, 5u);

  // Anything but a plain 32-bit absolute field is refused.
  _zel_delete_zel(file_);
  make_file(&vec);
  zel_get_section_by_name(file_, ".stab")->flags |= SEC_RELOC;
  stab_relocs = {{&slot, g_value, 0, pcrel}};
  zel_test::captured_messages().clear();
  zel_error_handler_type old = zel_set_error_handler(zel_test::capture_messages);
  bool found;
  const char* file;
  const char* fn;
  unsigned line;
  EXPECT_FALSE(_zel_stab_section_find_nearest_line(file_, nullptr, text_, 0x2004, &found, &file, &fn,
                                                   &line, &cache_));
  zel_set_error_handler(old);
  EXPECT_EQ(zel_test::captured_messages(), "Unsupported .stab relocation");
  EXPECT_EQ(zel_get_error(), zel_error_invalid_operation);
  stab_relocs.clear();
}

TEST(StabsLinesNone, FileWithoutStabs) {
  zel* f = _zel_new_zel();
  f->filename = "plain";
  f->target = zel_find_target("elf32-i386", nullptr);
  zel_section* text = zel_make_section(f, ".text");
  void* cache = nullptr;
  bool found = true;
  const char* file;
  const char* fn;
  unsigned line;
  EXPECT_TRUE(_zel_stab_section_find_nearest_line(f, nullptr, text, 0, &found, &file, &fn, &line,
                                                  &cache));
  EXPECT_FALSE(found);
  EXPECT_STREQ(file, "plain");
  EXPECT_NE(cache, nullptr);
  _zel_delete_zel(f);
}

}  // namespace

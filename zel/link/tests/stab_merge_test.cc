// Stabs merging of a link: shared strings, one copy of an identical header (file numbers
// in type references aside), nested includes kept, later unit headers dropped, offsets
// moved over removed entries, and the stabs of discarded functions removed.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "zel/libzel/libzel.h"
#include "zel/link/stab_merge.h"
#include "zel/tests/test_util.h"

namespace {

constexpr uint8_t N_UNDF = 0, N_FUN = 0x24, N_SO = 0x64, N_LSYM = 0x80, N_BINCL = 0x82,
                  N_EINCL = 0xa2, N_EXCL = 0xc2;

struct Unit {
  std::string strings{std::string(1, '\0')};
  std::string stabs;
  void entry(const char* s, uint8_t type, uint32_t value = 0) {
    uint32_t strx = 0;
    if (*s) {
      strx = static_cast<uint32_t>(strings.size());
      strings.append(s, std::strlen(s) + 1);
    }
    uint8_t e[12] = {};
    zel_putl32(strx, e);
    e[4] = type;
    zel_putl32(value, e + 8);
    stabs.append(reinterpret_cast<char*>(e), 12);
  }
  // A unit header first: its value is the size of the unit's strings.
  void finish() { zel_putl32(static_cast<uint32_t>(strings.size()), stabs.data() + 8); }
};

std::string& messages = zel_test::captured_messages();

class StabMerge : public testing::Test {
 protected:
  void TearDown() override {
    if (info_.strings) {
      _zel_stringtab_free(info_.strings);
      zel_hash_table_free(&info_.includes);
    }
    for (zel* f : files_) _zel_delete_zel(f);
  }
  struct Input {
    zel* file;
    zel_section* stab;
    zel_section* stabstr;
    void* secinfo = nullptr;
  };
  Input input(Unit& u) {
    u.finish();
    units_.push_back(u);
    Unit& kept = units_.back();
    zel* f = _zel_new_zel();
    f->filename = "in.o";
    f->target = zel_find_target("elf32-i386", nullptr);
    f->format = zel_object;
    files_.push_back(f);
    auto attach = [&](const char* name, std::string& data) {
      zel_section* s = zel_make_section_with_flags(f, name, SEC_HAS_CONTENTS | SEC_IN_MEMORY);
      s->contents = reinterpret_cast<uint8_t*>(data.data());
      s->size = static_cast<zel_size_type>(data.size());
      s->output_section = s;
      return s;
    };
    return {f, attach(".stab", kept.stabs), attach(".stabstr", kept.strings)};
  }
  bool link(Input& in) {
    return _zel_link_section_stabs(in.file, &info_, in.stab, in.stabstr, &in.secinfo, nullptr);
  }
  std::string edited(Input& in) {
    std::string bytes(in.stab->prior_size, '\0');
    zel_get_section_contents(in.file, in.stab, bytes.data(), 0, in.stab->prior_size);
    _zel_edit_section_stabs(in.file, &info_, in.stab, in.secinfo,
                            reinterpret_cast<uint8_t*>(bytes.data()));
    bytes.resize(in.stab->size);
    return bytes;
  }

  stab_info info_{};
  std::deque<Unit> units_;
  std::vector<zel*> files_;
};

TEST_F(StabMerge, IdenticalHeadersAreWrittenOnce) {
  Unit a;
  a.entry("a.c", N_UNDF);
  a.entry("a.c", N_SO);
  a.entry("h.h", N_BINCL);
  a.entry("t:(0,1)=r(0,1)", N_LSYM);
  a.entry("", N_EINCL);
  a.entry("main:F(0,1)", N_FUN, 0x10);
  a.entry("", N_FUN, 8);
  Unit b;  // the same header, with other file numbers, and a nested header inside it
  b.entry("b.c", N_UNDF);
  b.entry("b.c", N_SO);
  b.entry("h.h", N_BINCL);
  b.entry("t:(3,1)=r(3,1)", N_LSYM);
  b.entry("n.h", N_BINCL);
  b.entry("u:(3,2)", N_LSYM);
  b.entry("", N_EINCL);
  b.entry("", N_EINCL);
  b.entry("f:F(3,1)", N_FUN, 0x20);
  b.entry("", N_FUN, 4);
  Unit c;  // the header with other contents
  c.entry("c.c", N_UNDF);
  c.entry("h.h", N_BINCL);
  c.entry("t:(0,1)=r(0,2)", N_LSYM);
  c.entry("", N_EINCL);

  Input ia = input(a), ib = input(b), ic = input(c);
  ASSERT_TRUE(link(ia));
  ASSERT_TRUE(link(ib));
  ASSERT_TRUE(link(ic));
  EXPECT_EQ(ia.stab->size, 7 * 12u);
  EXPECT_EQ(ib.stab->size, 7 * 12u);  // its header, its copy of t and the closing entry go
  EXPECT_EQ(ic.stab->size, 3 * 12u);  // only its unit header goes
  // The entry after three removed ones moves back by 36; removed entries have none.
  EXPECT_EQ(_zel_stab_section_offset(ib.stab, ib.secinfo, 8 * 12), 8 * 12u - 36);
  EXPECT_EQ(_zel_stab_section_offset(ib.stab, ib.secinfo, 3 * 12), 0xffffffffu);
  EXPECT_EQ(_zel_stab_section_offset(ib.stab, ib.secinfo, 0), 0xffffffffu);

  std::string eb = edited(ib);
  // b's begin-include is now an excluded include carrying the fingerprint sum.
  int sum = 0;
  for (char ch : std::string("t:(,1)=r(,1)")) sum += static_cast<signed char>(ch);
  EXPECT_EQ(static_cast<uint8_t>(eb[12 + 4]), N_EXCL);
  EXPECT_EQ(zel_getl32(eb.data() + 12 + 8), static_cast<uint32_t>(sum));
  EXPECT_EQ(static_cast<uint8_t>(eb[2 * 12 + 4]), N_BINCL);  // n.h, seen for the first time
  // The only header is a's, with the merged table's size and the entry count less one.
  std::string ea = edited(ia);
  EXPECT_EQ(static_cast<uint8_t>(ea[4]), N_UNDF);
  EXPECT_EQ(zel_getl32(ea.data() + 8), info_.stabstr->size);
  EXPECT_EQ(zel_getl16(ea.data() + 6), 6u);
  // Strings are shared: "h.h" has one offset in both files.
  EXPECT_EQ(zel_getl32(ea.data() + 2 * 12), zel_getl32(eb.data() + 12));
  EXPECT_EQ(static_cast<uint8_t>(edited(ic)[4]), N_BINCL);
}

bool main_deleted(zel_vma offset, void*) { return offset == 5 * 12 + 8; }

TEST_F(StabMerge, StabsOfDiscardedFunctionsAreRemoved) {
  Unit a;
  a.entry("a.c", N_UNDF);
  a.entry("a.c", N_SO);
  a.entry("keep:F1", N_FUN, 0);
  a.entry("", N_FUN, 4);
  a.entry("x:1", N_LSYM);
  a.entry("gone:F1", N_FUN, 0x10);
  a.entry("y:1", N_LSYM);
  a.entry("", N_FUN, 4);
  Input ia = input(a);
  ASSERT_TRUE(link(ia));
  EXPECT_TRUE(_zel_discard_section_stabs(ia.file, ia.stab, ia.secinfo, main_deleted, nullptr));
  EXPECT_EQ(ia.stab->size, 5 * 12u);
  EXPECT_EQ(_zel_stab_section_offset(ia.stab, ia.secinfo, 6 * 12), 0xffffffffu);
  EXPECT_EQ(_zel_stab_section_offset(ia.stab, ia.secinfo, 4 * 12), 4 * 12u);
  EXPECT_FALSE(_zel_discard_section_stabs(ia.file, ia.stab, ia.secinfo, main_deleted, nullptr));
}

TEST_F(StabMerge, InvalidStringIndex) {
  Unit a;
  a.entry("a.c", N_UNDF);
  a.entry("a.c", N_SO);
  zel_putl32(0x1000, a.stabs.data() + 12);
  Input ia = input(a);
  zel_error_handler_type old = zel_set_error_handler(zel_test::capture_messages);
  messages.clear();
  EXPECT_FALSE(link(ia));
  zel_set_error_handler(old);
  EXPECT_NE(messages.find("Stabs entry has invalid string index."), std::string::npos);
  EXPECT_EQ(zel_get_error(), zel_error_bad_value);
}

}  // namespace

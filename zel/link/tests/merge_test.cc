// Mergeable sections: shared string tails, alignment that keeps a tail apart, constants
// shared across sections, many strings met again, sections left with nothing, and offsets
// past the end.
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include <unistd.h>

#include "zel/libzel/libzel.h"
#include "zel/link/merge.h"
#include "zel/tests/test_util.h"

namespace {

std::string& messages = zel_test::captured_messages();

class Merge : public testing::Test {
 protected:
  void SetUp() override {
    file_ = _zel_new_zel();
    file_->filename = "m.o";
    file_->target = zel_find_target("elf32-i386", nullptr);
    file_->format = zel_object;
    out_ = zel_make_section(file_, ".out");
  }
  void TearDown() override {
    _zel_merge_sections_free(groups_);
    _zel_delete_zel(file_);
  }

  zel_section* add(const char* name, std::string data, uint32_t flags, unsigned entsize,
                   unsigned align_power, void** slot) {
    data_.push_back(std::move(data));
    zel_section* s = zel_make_section_with_flags(file_, name, SEC_HAS_CONTENTS | SEC_IN_MEMORY |
                                                                  SEC_MERGE | flags);
    s->contents = reinterpret_cast<uint8_t*>(data_.back().data());
    s->size = static_cast<zel_size_type>(data_.back().size());
    s->entry_size = entsize;
    s->alignment_power = align_power;
    s->output_section = out_;
    EXPECT_TRUE(_zel_add_merge_section(file_, &groups_, s, slot));
    return s;
  }
  // (section, offset) of an input offset in the merged output.
  std::pair<zel_section*, zel_vma> where(zel_section* s, void* slot, zel_vma offset) {
    zel_vma v = _zel_merged_section_offset(file_, &s, slot, offset);
    return {s, v};
  }

  zel* file_;
  zel_section* out_;
  void* groups_ = nullptr;
  std::deque<std::string> data_;
  std::deque<std::string> names_;
};

TEST_F(Merge, StringTailsPointIntoLongerStrings) {
  void* slot = nullptr;
  zel_section* s = add(".str", std::string("abc\0bc\0abc\0", 11), SEC_STRINGS, 1, 0, &slot);
  ASSERT_NE(slot, nullptr);
  ASSERT_TRUE(_zel_merge_sections(file_, nullptr, groups_, nullptr));
  EXPECT_EQ(s->size, 4u);  // "abc" with its terminator, once
  const struct {
    zel_vma in, out;
  } cases[] = {{0, 0}, {1, 1}, {4, 1}, {5, 2}, {6, 3}, {7, 0}, {9, 2}};
  for (const auto& c : cases) {
    auto [sec, off] = where(s, slot, c.in);
    EXPECT_EQ(sec, s);
    EXPECT_EQ(off, c.out) << c.in;
  }
}

TEST_F(Merge, AlignmentKeepsATailApart) {
  void* slot = nullptr;
  // "bc" at the 4-aligned offset 4 needs alignment 4; inside "abc" it would be at 1.
  zel_section* s = add(".str", std::string("abc\0bc\0\0", 8), SEC_STRINGS, 1, 2, &slot);
  ASSERT_TRUE(_zel_merge_sections(file_, nullptr, groups_, nullptr));
  auto [sec, off] = where(s, slot, 4);
  EXPECT_EQ(off % 4, 0u);
  EXPECT_NE(off, 1u);
  EXPECT_EQ(s->size % 4, 0u);
}

// A string met again at a stricter alignment is stored there: offsets into the first
// section's copy follow it.
TEST_F(Merge, StricterCopyReplacesAnEarlierOne) {
  void *sa = nullptr, *sb = nullptr;
  zel_section* a = add(".s1", std::string("ab\0bc\0", 6), SEC_STRINGS, 1, 2, &sa);
  zel_section* b = add(".s2", std::string("bc\0\0", 4), SEC_STRINGS, 1, 2, &sb);
  ASSERT_TRUE(_zel_merge_sections(file_, nullptr, groups_, nullptr));
  EXPECT_EQ(where(a, sa, 0), std::make_pair(a, zel_vma{0}));
  EXPECT_EQ(where(a, sa, 3), std::make_pair(b, zel_vma{0}));
  EXPECT_EQ(where(a, sa, 4), std::make_pair(b, zel_vma{1}));
  EXPECT_EQ(where(b, sb, 0), std::make_pair(b, zel_vma{0}));
}

// Strings met again in the order an earlier section entered them are found beside the
// entry found before; one met at a stricter alignment still gets its copy there, and one
// that differs from the entry beside it is entered anew.
TEST_F(Merge, StringsMetAgainInOrderKeepTheirAlignment) {
  void *sa = nullptr, *sb = nullptr;
  zel_section* a = add(".s1", std::string("ab\0cd\0ef\0", 9), SEC_STRINGS, 1, 2, &sa);
  zel_section* b = add(".s2", std::string("ab\0\0cd\0\0eg\0\0ef\0\0", 16), SEC_STRINGS, 1, 2, &sb);
  ASSERT_TRUE(_zel_merge_sections(file_, nullptr, groups_, nullptr));
  const struct {
    zel_section* sec;
    void* slot;
    zel_vma in;
    zel_section* out_sec;
    zel_vma out;
  } cases[] = {
      {a, sa, 0, a, 0},   // "ab" at 4, as in the first section
      {b, sb, 0, a, 0},   // found again
      {a, sa, 3, b, 0},   // "cd" at 1 in the first, at 4 in the second: the copy at 4
      {b, sb, 4, b, 0},
      {a, sa, 6, b, 8},   // "ef" likewise, after the new "eg"
      {b, sb, 12, b, 8},
      {b, sb, 8, b, 4},   // "eg"
  };
  for (const auto& c : cases) {
    auto [sec, off] = where(c.sec, c.slot, c.in);
    EXPECT_EQ(sec, c.out_sec) << c.sec->name << " " << c.in;
    EXPECT_EQ(off, c.out) << c.sec->name << " " << c.in;
  }
}

// Offsets into the zero units that pad strings stand for the empty string; offsets
// inside a string or at its terminator stay with it. Units of one byte and of two.
TEST_F(Merge, OffsetsInPaddingAndInsideStrings) {
  void *narrow = nullptr, *wide = nullptr;
  zel_section* a = add(".s1", std::string("ab\0\0\0\0cd\0", 9), SEC_STRINGS, 1, 2, &narrow);
  zel_section* b = add(".w1", std::string("a\0b\0\0\0\0\0x\0\0\0", 12), SEC_STRINGS, 2, 1, &wide);
  ASSERT_TRUE(_zel_merge_sections(file_, nullptr, groups_, nullptr));
  const struct {
    zel_section* sec;
    void* slot;
    zel_vma in, out;
  } cases[] = {
      {a, narrow, 0, 0}, {a, narrow, 1, 1}, {a, narrow, 2, 2}, {a, narrow, 3, 4},
      {a, narrow, 4, 4}, {a, narrow, 5, 4}, {a, narrow, 6, 6}, {a, narrow, 7, 7},
      {a, narrow, 8, 8}, {b, wide, 1, 1},   {b, wide, 5, 5},   {b, wide, 6, 4},
      {b, wide, 7, 5},   {b, wide, 8, 6},   {b, wide, 11, 9},
  };
  for (const auto& c : cases) {
    auto [sec, off] = where(c.sec, c.slot, c.in);
    EXPECT_EQ(sec, c.sec) << c.in;
    EXPECT_EQ(off, c.out) << c.sec->name << " " << c.in;
  }
}

TEST_F(Merge, EqualConstantsAcrossSectionsAreStoredOnce) {
  std::string x(8, 'x'), y(8, 'y'), z(8, 'z');
  void *sa = nullptr, *sb = nullptr, *sc = nullptr;
  zel_section* a = add(".c1", x + y, 0, 8, 0, &sa);
  zel_section* b = add(".c2", y + z, 0, 8, 0, &sb);
  zel_section* c = add(".c3", x, 0, 8, 0, &sc);
  ASSERT_TRUE(_zel_merge_sections(file_, nullptr, groups_, nullptr));
  EXPECT_EQ(a->size, 16u);
  EXPECT_EQ(b->size, 8u);
  EXPECT_EQ(where(b, sb, 0), std::make_pair(a, zel_vma{8}));  // y: in the first section
  EXPECT_EQ(where(b, sb, 12), std::make_pair(b, zel_vma{4}));  // inside z
  EXPECT_EQ(where(c, sc, 3), std::make_pair(a, zel_vma{3}));
  // Every entry of c came earlier: it is dropped but kept from garbage collection.
  EXPECT_EQ(c->flags & (SEC_EXCLUDE | SEC_KEEP), SEC_EXCLUDE | SEC_KEEP);
  EXPECT_EQ(a->flags & SEC_EXCLUDE, 0u);
}

// Groups registered in turn (as the sections of each input are) are recorded in turn, but
// each in its own order: a string shared within a group stays in its group's first
// section, and an excluded section leaves only its own group.
TEST_F(Merge, InterleavedGroupsKeepTheirOwnOrder) {
  void *a1 = nullptr, *b1 = nullptr, *a2 = nullptr, *b2 = nullptr, *b3 = nullptr;
  zel_section* sa1 = add(".a1", std::string("x\0", 2), SEC_STRINGS, 1, 0, &a1);
  zel_section* sb1 = add(".b1", std::string("yy\0\0", 4), SEC_STRINGS, 1, 2, &b1);
  zel_section* sa2 = add(".a2", std::string("z\0x\0", 4), SEC_STRINGS, 1, 0, &a2);
  zel_section* sb3 = add(".b3", std::string("ww\0\0", 4), SEC_STRINGS, 1, 2, &b3);
  zel_section* sb2 = add(".b2", std::string("ww\0\0yy\0\0", 8), SEC_STRINGS, 1, 2, &b2);
  sb3->flags |= SEC_EXCLUDE;
  ASSERT_TRUE(_zel_merge_sections(file_, nullptr, groups_, nullptr));
  EXPECT_EQ(where(sa2, a2, 2), std::make_pair(sa1, zel_vma{0}));
  EXPECT_EQ(where(sb2, b2, 4), std::make_pair(sb1, zel_vma{0}));
  EXPECT_EQ(where(sb2, b2, 0), std::make_pair(sb2, zel_vma{0}));
  EXPECT_EQ(b3, nullptr);
  EXPECT_EQ(sa1->size, 2u);
  EXPECT_EQ(sa2->size, 2u);
}

// Thousands of strings, enough for the table of strings to grow several times, of every
// length around the eight bytes taken at a time, met again in reverse order in a second
// section whose last string runs to its end without a terminator: each is found again,
// so the second section keeps nothing and its offsets lead to the first one's copies.
TEST_F(Merge, StringsMetAgainAreFoundAfterTheTableGrows) {
  std::vector<std::string> strings;
  for (int i = 0; i < 3000; ++i)
    strings.push_back(std::string(i % 19, 'a' + i % 7) + "#" + std::to_string(i));
  std::string first, second;
  std::vector<uint32_t> in_first, in_second;
  for (const std::string& x : strings) {
    in_first.push_back(static_cast<uint32_t>(first.size()));
    first += x + '\0';
  }
  in_second.resize(strings.size());
  for (size_t i = strings.size(); i-- > 0;) {
    in_second[i] = static_cast<uint32_t>(second.size());
    second += strings[i];
    if (i) second += '\0';
  }
  void *sa = nullptr, *sb = nullptr;
  zel_section* a = add(".s1", first, SEC_STRINGS, 1, 0, &sa);
  zel_section* b = add(".s2", second, SEC_STRINGS, 1, 0, &sb);
  ASSERT_TRUE(_zel_merge_sections(file_, nullptr, groups_, nullptr));
  EXPECT_EQ(b->flags & SEC_EXCLUDE, SEC_EXCLUDE);
  EXPECT_LE(a->size, first.size());
  for (size_t i = 0; i < strings.size(); ++i) {
    auto want = where(a, sa, in_first[i]);
    EXPECT_EQ(want.first, a) << strings[i];
    EXPECT_EQ(where(b, sb, in_second[i]), want) << strings[i];
    EXPECT_EQ(where(b, sb, in_second[i] + 1), std::make_pair(a, want.second + 1)) << strings[i];
  }
}

TEST_F(Merge, SectionsThatCannotBeMergedAreLeftAlone) {
  const struct {
    unsigned entsize, align_power;
    uint32_t flags;
  } cases[] = {{0, 0, SEC_STRINGS}, {3, 2, SEC_STRINGS}, {2, 2, 0}, {6, 2, 0}, {4, 0, SEC_RELOC}};
  int n = 0;
  for (const auto& c : cases) {
    void* slot = nullptr;
    std::string name = ".x" + std::to_string(n++);
    names_.push_back(name);
    add(names_.back().c_str(), "abcdefgh", c.flags, c.entsize, c.align_power, &slot);
    EXPECT_EQ(slot, nullptr) << c.entsize << "/" << c.align_power;
  }
}

TEST_F(Merge, OffsetsPastTheEnd) {
  void* slot = nullptr;
  zel_section* s = add(".str", std::string("ab\0", 3), SEC_STRINGS, 1, 0, &slot);
  ASSERT_TRUE(_zel_merge_sections(file_, nullptr, groups_, nullptr));
  zel_error_handler_type old = zel_set_error_handler(zel_test::capture_messages);
  messages.clear();
  EXPECT_EQ(where(s, slot, 3).second, 3u);  // the end itself: silently the new size
  EXPECT_EQ(messages, "");
  EXPECT_EQ(where(s, slot, 9).second, 3u);
  EXPECT_EQ(messages, "m.o: access beyond end of merged section (9)");
  zel_set_error_handler(old);
}

// Offsets asked for out of order (as relocations of debugging information ask of its
// strings) land where the same offsets asked for in order do, in two sections asked of in
// turns and in one asked of alone: inside each string, at its start and at its end.
TEST_F(Merge, OffsetsAskedForOutOfOrder) {
  std::vector<std::vector<zel_vma>> starts(2);
  std::vector<zel_section*> secs;
  std::vector<void*> slots(2, nullptr);
  for (int k = 0; k < 2; k++) {
    std::string text;
    for (int i = 0; i < 300; i++) {
      starts[k].push_back(text.size());
      text += (k ? "second " : "first ") + std::string(static_cast<size_t>(i % 7), 'x') + std::to_string(i);
      text.push_back('\0');
    }
    starts[k].push_back(text.size());
    secs.push_back(add(k ? ".str2" : ".str1", text, SEC_STRINGS, 1, 0, &slots[k]));
  }
  ASSERT_TRUE(_zel_merge_sections(file_, nullptr, groups_, nullptr));
  // Where each string starts, asked for in order.
  std::vector<std::vector<zel_vma>> placed(2);
  for (int k = 0; k < 2; k++)
    for (size_t i = 0; i + 1 < starts[k].size(); i++) placed[k].push_back(where(secs[k], slots[k], starts[k][i]).second);
  // Every offset of every string, in a scrambled order; first the two sections in turns,
  // then each alone.
  std::vector<std::pair<size_t, zel_vma>> asks;  // string index, offset inside it
  for (size_t i = 0; i < 300; i++)
    for (zel_vma d = 0; d < starts[1][i + 1] - starts[1][i]; d++) asks.push_back({(i * 137) % 300, d});
  for (int round = 0; round < 3; round++) {
    for (const auto& [i, d] : asks) {
      for (int k = 0; k < 2; k++) {
        if ((round == 1 && k == 1) || (round == 2 && k == 0)) continue;
        if (d >= starts[k][i + 1] - starts[k][i]) continue;
        auto [sec, off] = where(secs[k], slots[k], starts[k][i] + d);
        ASSERT_EQ(sec, secs[k]);
        ASSERT_EQ(off, placed[k][i] + d) << "round " << round << " section " << k << " string " << i << " +" << d;
      }
    }
  }
}

// Sections of strings read where they lie in a mapped input merge as copies of them
// do: one whose last string has no terminator (read from a copy, which has a zero after
// it), and one that ends with the file, at the end of a whole page (hashing reads a block
// at a time, never past the mapping). A section whose pages another process truncated
// away after the file was mapped is not merged, and its read reports the truncation.
TEST(MergeMapped, StringsInTheMappingMergeAsCopiesDo) {
  zel_test::ScratchDir dir;
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  struct placed {
    size_t at;
    std::string bytes;
  };
  const placed strings[] = {
      {16, std::string("abc\0bc\0xyz\0\0", 12)},
      {40, std::string("zz\0abc", 6)},  // no terminator
      {page + 3, std::string("0123456789abcdefghij\0xyz\0q\0", 27)},
      {2 * page - 9, std::string("bc\0defg\0\0", 9)},  // up to the file's end
  };
  std::string image(2 * page, 'Z');
  for (const placed& p : strings) image.replace(p.at, p.bytes.size(), p.bytes);
  std::string name = dir.file("m.o");
  zel_test::write_file(name, image);
  zel* mapped = zel_openr(name.c_str(), "elf32-i386");
  ASSERT_NE(mapped, nullptr);
  mapped->format = zel_object;
  char first;
  ASSERT_EQ(zel_bread(&first, 1, mapped), 1u);
  ASSERT_NE(zel_cache_mapping(mapped), nullptr);
  zel* copied = _zel_new_zel();
  copied->filename = "c.o";
  copied->target = mapped->target;
  copied->format = zel_object;

  // The same sections in both files, merged in a group of each.
  struct side {
    zel* file;
    void* groups = nullptr;
    std::vector<zel_section*> secs;
    std::vector<void*> slots = std::vector<void*>(4);
  } sides[2] = {{mapped}, {copied}};
  const char* const names[] = {".s0", ".s1", ".s2", ".s3"};
  for (side& sd : sides) {
    zel_section* out = zel_make_section(sd.file, ".out");
    for (size_t i = 0; i < 4; ++i) {
      uint32_t flags = SEC_HAS_CONTENTS | SEC_MERGE | SEC_STRINGS;
      if (sd.file == copied) flags |= SEC_IN_MEMORY;
      zel_section* s = zel_make_section_with_flags(sd.file, names[i], flags);
      s->contents = sd.file == copied
                        ? reinterpret_cast<uint8_t*>(const_cast<char*>(strings[i].bytes.data()))
                        : nullptr;
      s->contents_position = static_cast<file_ptr>(strings[i].at);
      s->size = static_cast<zel_size_type>(strings[i].bytes.size());
      s->entry_size = 1;
      s->output_section = out;
      ASSERT_TRUE(_zel_add_merge_section(sd.file, &sd.groups, s, &sd.slots[i]));
      sd.secs.push_back(s);
    }
    ASSERT_TRUE(_zel_merge_sections(sd.file, nullptr, sd.groups, nullptr));
  }
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(sides[0].slots[i], nullptr);
    EXPECT_EQ(sides[0].secs[i]->size, sides[1].secs[i]->size);
    for (zel_vma o = 0; o < strings[i].bytes.size(); ++o) {
      zel_section* in[2] = {sides[0].secs[i], sides[1].secs[i]};
      zel_vma at[2];
      for (int k = 0; k < 2; ++k)
        at[k] = _zel_merged_section_offset(sides[k].file, &in[k], sides[k].slots[i], o);
      EXPECT_EQ(at[0], at[1]) << o;
      EXPECT_EQ(in[0]->name, in[1]->name) << o;
    }
  }
  for (side& sd : sides) _zel_merge_sections_free(sd.groups);
  _zel_delete_zel(copied);

  // Another file, truncated to its first page once mapped (large enough to be mapped
  // rather than read into memory).
  std::string shrinks = dir.file("t.o");
  zel_test::write_file(shrinks, std::string(5 * page, 'a') + std::string("b\0", 2));
  zel* t = zel_openr(shrinks.c_str(), "elf32-i386");
  ASSERT_NE(t, nullptr);
  t->format = zel_object;
  ASSERT_EQ(zel_bread(&first, 1, t), 1u);
  ASSERT_EQ(truncate(shrinks.c_str(), static_cast<off_t>(page)), 0);
  void* groups = nullptr;
  void* slot = nullptr;
  zel_section* s = zel_make_section_with_flags(t, ".lost", SEC_HAS_CONTENTS | SEC_MERGE | SEC_STRINGS);
  s->contents_position = static_cast<file_ptr>(4 * page);
  s->size = static_cast<zel_size_type>(page + 2);
  s->entry_size = 1;
  s->output_section = zel_make_section(t, ".out");
  ASSERT_TRUE(_zel_add_merge_section(t, &groups, s, &slot));
  zel_set_error(zel_error_none);
  EXPECT_TRUE(_zel_merge_sections(t, nullptr, groups, nullptr));
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(zel_get_error(), zel_error_file_truncated);
  _zel_merge_sections_free(groups);
  EXPECT_TRUE(zel_close(t));
  EXPECT_TRUE(zel_close(mapped));
}

}  // namespace

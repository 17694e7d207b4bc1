// Link-once sections: the first of a name stays, later ones are dropped and point at it,
// with the warnings their duplicate rule asks for; group sections never match.
#include <string>

#include "zel/link/already_linked.h"
#include "zel/libzel/libzel.h"
#include "zel/tests/test_util.h"

namespace {

// The formats handed to the error handler (the default handler expands %B and %A).
std::string messages;
// Only the unexpanded format is kept and the variadic arguments are ignored, so a test compares
// exact format text. Text accumulates across calls, so a second, unexpected warning would also
// make a comparison fail.
void capture(const char* format, ...) { messages += format; }

// The table of linked sections and the error handler are shared by the whole process, so each test
// starts with a fresh table and gives both back afterwards.
class AlreadyLinked : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(zel_section_already_linked_table_init());
    old_ = zel_set_error_handler(capture);
    messages.clear();
  }
  // The table goes before the files, since its entries point at sections those files own.
  void TearDown() override {
    zel_set_error_handler(old_);
    zel_section_already_linked_table_free();
    for (zel* f : files_) _zel_delete_zel(f);
  }
  // Gives every section a file of its own, so that equal names meet as they would from separate
  // inputs. TearDown deletes the files.
  zel_section* section(const char* name, uint32_t flags, zel_size_type size) {
    zel* f = _zel_new_zel();
    f->filename = "in.o";
    f->target = zel_find_target("elf32-i386", nullptr);
    f->format = zel_object;
    files_.push_back(f);
    zel_section* s = zel_make_section_with_flags(f, name, flags);
    s->size = size;
    return s;
  }
  zel_error_handler_type old_;
  std::vector<zel*> files_;
};

TEST_F(AlreadyLinked, LaterSectionsOfANameAreDropped) {
  zel_section* a = section(".text.once", SEC_LINK_ONCE, 8);
  zel_section* b = section(".text.once", SEC_LINK_ONCE, 8);
  zel_section* c = section(".text.once", SEC_LINK_ONCE, 8);
  // Call order decides which is kept: a comes first, and c must point at a, not at the dropped b.
  for (zel_section* s : {a, b, c}) _zel_generic_section_already_linked(s->owner, s, nullptr);
  EXPECT_EQ(a->output_section, nullptr);
  for (zel_section* s : {b, c}) {
    EXPECT_EQ(s->output_section, &zel_abs_section);
    EXPECT_EQ(s->kept_instead, a);
  }
  EXPECT_EQ(messages, "");
  // A section that is not link-once is left alone.
  zel_section* d = section(".text.once", 0, 8);
  _zel_generic_section_already_linked(d->owner, d, nullptr);
  EXPECT_EQ(d->output_section, nullptr);
}

TEST_F(AlreadyLinked, DuplicateRules) {
  // Sizes compare with the 8 of `first`: 4 passes silently under DISCARD, while ONE_ONLY warns
  // even at an equal 8. Under SAME_CONTENTS the size difference alone brings the warning.
  const struct {
    uint32_t rule;
    zel_size_type size;
    const char* message;
  } cases[] = {
      {SEC_LINK_DUPLICATES_DISCARD, 4, ""},
      {SEC_LINK_DUPLICATES_ONE_ONLY, 8, "%B: warning: ignoring duplicate section `%A'\n"},
      {SEC_LINK_DUPLICATES_SAME_SIZE, 8, ""},
      {SEC_LINK_DUPLICATES_SAME_SIZE, 4, "%B: warning: duplicate section `%A' has different size\n"},
      {SEC_LINK_DUPLICATES_SAME_CONTENTS, 4, "%B: warning: duplicate section `%A' has different size\n"},
  };
  zel_section* first = section(".x", SEC_LINK_ONCE, 8);
  _zel_generic_section_already_linked(first->owner, first, nullptr);
  for (const auto& c : cases) {
    messages.clear();
    // The rule under test comes from the later section; `first` is only SEC_LINK_ONCE and stays
    // the kept one through every case.
    zel_section* s = section(".x", SEC_LINK_ONCE | c.rule, c.size);
    _zel_generic_section_already_linked(s->owner, s, nullptr);
    EXPECT_EQ(messages, c.message);
    EXPECT_EQ(s->output_section, &zel_abs_section);
    EXPECT_EQ(s->kept_instead, first);
  }
}

TEST_F(AlreadyLinked, GroupSectionsNeverMatch) {
  zel_section* g = section(".grp", SEC_LINK_ONCE | SEC_GROUP, 8);
  _zel_generic_section_already_linked(g->owner, g, nullptr);
  zel_section* s = section(".grp", SEC_LINK_ONCE, 8);
  _zel_generic_section_already_linked(s->owner, s, nullptr);
  EXPECT_EQ(s->output_section, nullptr);
  // The null output section would also fit an ignored s; the lookup proves that s was recorded.
  EXPECT_EQ(zel_section_already_linked_table_lookup(".grp")->sections->section, s);
}

}  // namespace

// The cross-reference table: the listing's columns and order, and the state saved around
// a library loaded as needed (a library that turns out unneeded leaves no trace).
#include <gtest/gtest.h>

#include "vinder/cref.h"
#include "vinder/tests/linker_state.h"
#include "zel/flags.h"
#include "zel/link/link.h"

using namespace vinder_unit;

namespace {

class VinderCref : public LinkerOutputState {
 protected:
  // A file as the listing names it; `shared` marks a shared object.
  zel* file(const char* name, bool shared = false) {
    files_.push_back(std::make_unique<zel>());
    zel* f = files_.back().get();
    f->filename = name;
    if (shared) f->flags |= DYNAMIC;
    sections_.push_back(std::make_unique<zel_section>());
    sections_.back()->owner = f;
    sections_.back()->output_section = &zel_abs_section;
    return f;
  }
  // The section a file's definitions are in.
  zel_section* def(const zel* f) {
    for (auto& s : sections_)
      if (s->owner == f) return s.get();
    return nullptr;
  }
  // Records a reference and makes the symbol's entry in the link hash table.
  void note(const char* name, zel* f, zel_section* section) {
    zel_link_hash_entry* h = zel_link_hash_lookup(link_info.hash, name, true, true, false);
    ASSERT_TRUE(h);
    if (!zel_is_und_section(section)) {
      h->type = zel_link_entry_defined;
      h->u.def.section = section;
    } else if (h->type == zel_link_entry_new) {
      h->type = zel_link_entry_undefined;
    }
    add_cross_reference(h->root.string, f, section, 0);
  }
  std::string listing() {
    MemoryStream out;
    print_cross_reference_table(out.get());
    return out.text();
  }
  std::vector<std::unique_ptr<zel>> files_;
  std::vector<std::unique_ptr<zel_section>> sections_;
};

const std::string kHeader =
    "\nCross Reference Table\n\nSymbol                                            File\n";
const std::string kColumn(50, ' ');

TEST_F(VinderCref, ListingAndAsNeededLibraries) {
  EXPECT_EQ(listing(), kHeader + "No symbols\n");

  // A library loaded as needed before the table existed, then dropped: still no table.
  zel* early = file("libearly.so", true);
  ASSERT_TRUE(cross_reference_as_needed(0));
  note("early_fn", early, def(early));
  ASSERT_TRUE(cross_reference_as_needed(1));
  EXPECT_EQ(listing(), kHeader + "No symbols\n");

  zel *a = file("a.o"), *b = file("b.o"), *c = file("c.o");
  note("shared_fn", a, &zel_und_section);
  note("shared_fn", b, &zel_und_section);
  note("shared_fn", c, def(c));
  note("shared_fn", c, &zel_und_section);  // one reference per file
  std::string long_name(49, 'n');
  note(long_name.c_str(), a, def(a));
  std::string before = listing();

  // Dropped: the library's definitions and references leave the table as it was.
  zel* unneeded = file("libunneeded.so", true);
  ASSERT_TRUE(cross_reference_as_needed(0));
  note("shared_fn", unneeded, def(unneeded));
  note("only_in_unneeded", unneeded, def(unneeded));
  ASSERT_TRUE(cross_reference_as_needed(1));
  EXPECT_EQ(listing(), before);

  // Kept: its symbols stay; one defined only there and referred to only by another
  // shared object is not listed.
  zel *needed = file("libneeded.so", true), *other = file("libother.so", true);
  ASSERT_TRUE(cross_reference_as_needed(0));
  note("from_needed", needed, def(needed));
  note("from_needed", a, &zel_und_section);
  note("between_libraries", needed, def(needed));
  note("between_libraries", other, &zel_und_section);
  ASSERT_TRUE(cross_reference_as_needed(2));
  EXPECT_FALSE(cross_reference_as_needed(3));

  // The definer first, the other files after it (the newest first), at column 50; names
  // in strcmp order; a name of 49 characters or more (and its space) puts its first file on a new line.
  EXPECT_EQ(listing(), kHeader +
                           "from_needed" + std::string(39, ' ') + "libneeded.so\n" +
                           kColumn + "a.o\n" +
                           long_name + " \n" + kColumn + "a.o\n" +
                           "shared_fn" + std::string(41, ' ') + "c.o\n" +
                           kColumn + "b.o\n" + kColumn + "a.o\n");
}

}  // namespace

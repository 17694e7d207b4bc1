// How alike two target names are for the byte-order search of -EB and -EL: "big" and
// "little" do not count, names equal to their ends count ten times over.
#include <gtest/gtest.h>

#include "vinder/load.h"

namespace {

TEST(VinderTargetNames, Similarity) {
  struct Case {
    const char* a;
    const char* b;
    int similarity;
  };
  for (const Case& c : {Case{"elf32-big", "elf32-little", 60}, Case{"elf32-i386", "elf32-i386", 100},
                        Case{"ELF32-BIG", "elf32-little", 60}, Case{"elf32-i386", "elf32-big", 6},
                        Case{"bigelf", "elf", 30}, Case{"a.out-i386-linux", "elf32-i386", 0},
                        Case{"", "elf32-i386", 0}, Case{"big", "little", 0}}) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    EXPECT_EQ(lang_target_name_similarity(c.a, c.b), c.similarity);
  }
}

}  // namespace

// Target names, configuration triplets, IXOTARGET, the default vector and the list.
#include <cstdlib>
#include <cstring>

#include "zel/libzel/libzel.h"
#include "zel/tests/test_util.h"

namespace {

// The environment variable and the default vector are shared by the whole process. Both are reset
// after each test, so that a test which changes them does not affect the next.
class Targets : public testing::Test {
 protected:
  // Clearing it here as well guards against a value inherited from the shell that starts the
  // tests.
  void SetUp() override { unsetenv("IXOTARGET"); }
  void TearDown() override {
    unsetenv("IXOTARGET");
    zel_set_default_target("elf32-i386");
  }
};

TEST_F(Targets, NamesAndTriplets) {
  // Vector names must match exactly, including case, so "SREC" is unknown. Triplets match by
  // pattern: the i386 to i686 spellings reach the same vector, and a version may follow the system
  // name, as in "netbsdelf3". A vector name with a system added is neither.
  const struct {
    const char* name;
    const char* vector;  // null: unknown
  } cases[] = {
      {"srec", "srec"},
      {"elf32-little", "elf32-little"},
      {"i686-pc-linux-rez", "elf32-i386"},
      {"i486-pc-linux-rez", "elf32-i386"},
      {"i386-pc-linux-gnuaout", "a.out-i386-linux"},
      {"i586-pc-linux-gnuaout", "a.out-i386-linux"},
      {"i386-pc-sysv4", "elf32-i386"},
      {"i686-unknown-netbsdelf3", "elf32-i386"},
      {"i386-be-beoself", "elf32-i386"},
      {"x86_64-pc-linux-rez", nullptr},
      {"elf32-i386-freebsd", nullptr},
      {"SREC", nullptr},
  };
  for (const auto& c : cases) {
    // Without this, the error left by an earlier unknown name would satisfy the check for a later
    // one.
    zel_set_error(zel_error_none);
    const zel_target* t = zel_find_target(c.name, nullptr);
    if (c.vector == nullptr) {
      EXPECT_EQ(t, nullptr) << c.name;
      EXPECT_EQ(zel_get_error(), zel_error_invalid_target) << c.name;
    } else {
      ASSERT_NE(t, nullptr) << c.name;
      EXPECT_STREQ(t->name, c.vector) << c.name;
    }
  }
}

TEST_F(Targets, DefaultAndEnvironment) {
  zel* f = _zel_new_zel();
  for (const char* name : {static_cast<const char*>(nullptr), "default"}) {
    // The flag is cleared on each round so that finding it true shows that this lookup set it.
    f->target_defaulted = false;
    const zel_target* t = zel_find_target(name, f);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->name, "elf32-i386");
    EXPECT_EQ(f->target, t);
    EXPECT_TRUE(f->target_defaulted);
  }
  setenv("IXOTARGET", "srec", 1);
  // The variable is consulted when no name is given. A vector chosen this way does not count as
  // defaulted.
  EXPECT_STREQ(zel_find_target(nullptr, f)->name, "srec");
  EXPECT_FALSE(f->target_defaulted);
  setenv("IXOTARGET", "nonsense", 1);
  // A failed lookup must leave the file's vector as it was.
  const zel_target* before = f->target;
  EXPECT_EQ(zel_find_target(nullptr, f), nullptr);
  EXPECT_EQ(zel_get_error(), zel_error_invalid_target);
  EXPECT_EQ(f->target, before);
  // Every default open fails while the variable names no vector.
  EXPECT_EQ(zel_openr("/dev/null", nullptr), nullptr);
  EXPECT_EQ(zel_get_error(), zel_error_invalid_target);
  _zel_delete_zel(f);
}

TEST_F(Targets, SetDefault) {
  EXPECT_TRUE(zel_set_default_target("elf32-i386"));
  // A triplet is accepted too, and the default becomes the vector it stands for.
  EXPECT_TRUE(zel_set_default_target("i586-pc-linux-gnuaout"));
  EXPECT_STREQ(zel_find_target("default", nullptr)->name, "a.out-i386-linux");
  // An unknown name fails and keeps the earlier default, here the a.out vector.
  EXPECT_FALSE(zel_set_default_target("vax-dec-ultrix"));
  EXPECT_EQ(zel_get_error(), zel_error_invalid_target);
  EXPECT_STREQ(zel_find_target("default", nullptr)->name, "a.out-i386-linux");
}

TEST_F(Targets, ListInOrder) {
  const char** list = zel_target_list();
  const char* expected[] = {"elf32-i386", "a.out-i386-linux", "efi-app-ia32", "efi-bsdrv-ia32",
                            "efi-rtdrv-ia32", "elf32-little", "elf32-big", "srec",
                            "symbolsrec", "tekhex", "binary", "ihex", "trad-core"};
  for (size_t i = 0; i < 13; ++i) EXPECT_STREQ(list[i], expected[i]);
  EXPECT_EQ(list[13], nullptr);
  // The caller frees the array but not the names in it.
  free(list);
  // The count is one more than the 13 names because it includes the null that ends the vector
  // list.
  EXPECT_EQ(_zel_target_vector_entries, 14u);
}

TEST_F(Targets, VectorConstants) {
  const zel_target* little = zel_find_target("elf32-little", nullptr);
  const zel_target* big = zel_find_target("elf32-big", nullptr);
  // The two generic ELF vectors name each other, so following the alternatives leads back to the
  // start.
  EXPECT_EQ(little->alternative_target, big);
  EXPECT_EQ(big->alternative_target, little);
  EXPECT_EQ(big->byteorder, ZEL_ENDIAN_BIG);
  const uint8_t b[] = {1, 2};
  EXPECT_EQ(big->zel_getx16(b), 0x102u);
  EXPECT_EQ(little->zel_getx16(b), 0x201u);
  const zel_target* aout = zel_find_target("a.out-i386-linux", nullptr);
  EXPECT_EQ(aout->symbol_leading_char, '_');
  EXPECT_EQ(aout->_zel_make_debug_symbol, nullptr);
  EXPECT_EQ(zel_find_target("ihex", nullptr)->section_flags, 0x103u);
  // A non-zero result ends the search and selects that vector.
  auto is_srec = [](const zel_target* t, void*) { return strcmp(t->name, "srec") == 0 ? 1 : 0; };
  EXPECT_EQ(zel_search_for_target(is_srec, nullptr), zel_find_target("srec", nullptr));
}

TEST(TargetsDeath, TradCoreAccessorsAbort) {
  const uint8_t b[4] = {};
  // This vector's accessor ends the process instead of returning a value, so it is called in a
  // child process.
  EXPECT_EXIT(zel_find_target("trad-core", nullptr)->zel_getx32(b), testing::ExitedWithCode(1),
              "internal error");
}

}  // namespace

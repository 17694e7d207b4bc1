// Architecture records: lookups by number and by name, compatibility, the list.
#include <cstring>

#include "zel/libzel/libzel.h"
#include "zel/tests/test_util.h"

namespace {

// Checks the i386 family records through the public lookups: name scanning, number lookup,
// compatibility and the printable list. The compatibility and set tests build bare file records
// with _zel_new_zel and give them just the target or architecture the check needs, so no file is
// opened.
TEST(Arch, ScanNames) {
  const struct {
    const char* name;
    const zel_arch_info* found;
  } cases[] = {
      {"i386", &zel_i386_arch},
      {"i386:x86-64", &zel_x86_64_arch},
      {"I386:INTEL", &zel_i386_arch_intel_syntax},
      {"i8086", &i8086_arch},
      {"i386x86-64", &zel_x86_64_arch},
      {"i386:x86-64:intel", &zel_x86_64_arch_intel_syntax},
      {"m68k", nullptr},
      {"i3860", nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(zel_scan_arch(c.name), c.found) << c.name;
}

TEST(Arch, LookupAndPrintableNames) {
  EXPECT_EQ(zel_lookup_arch(zel_arch_i386, 0), &zel_i386_arch);
  EXPECT_EQ(zel_lookup_arch(zel_arch_i386, 65), &zel_x86_64_arch_intel_syntax);
  // Machine 65 has a record, machine 7 has none, and an unmatched number gives null rather than
  // the default i386 record.
  EXPECT_EQ(zel_lookup_arch(zel_arch_i386, 7), nullptr);
  EXPECT_STREQ(zel_printable_arch_mach(zel_arch_unknown, 0), "unknown");
  EXPECT_STREQ(zel_printable_arch_mach(zel_arch_i386, 99), "UNKNOWN!");
  EXPECT_STREQ(zel_printable_arch_mach(zel_arch_i386, 3), "i386:intel");
  EXPECT_EQ(zel_arch_mach_octets_per_byte(zel_arch_i386, 1), 1u);
  // The name scan above finds no m68k, yet the octet count still has to come back as 1.
  EXPECT_EQ(zel_arch_mach_octets_per_byte(zel_arch_m68k, 0), 1u);
}

TEST(Arch, Compatibility) {
  // The result is the record to use for both, here the Intel-syntax one.
  EXPECT_EQ(zel_default_compatible(&zel_i386_arch, &zel_i386_arch_intel_syntax),
            &zel_i386_arch_intel_syntax);
  EXPECT_EQ(zel_default_compatible(&zel_i386_arch, &zel_x86_64_arch), nullptr);
  EXPECT_EQ(zel_default_compatible(&zel_i386_arch, &zel_default_arch_struct), nullptr);

  zel* raw = _zel_new_zel();
  raw->target = zel_find_target("binary", nullptr);
  zel* obj = _zel_new_zel();
  obj->target = zel_find_target("srec", nullptr);
  zel_set_arch_info(obj, &zel_i386_arch);
  // A raw image of unknown architecture goes with anything.
  EXPECT_EQ(zel_arch_get_compatible(raw, obj, false), &zel_default_arch_struct);
  // With the srec target in place of binary, the unknown architecture is no longer accepted,
  // unless the last argument is true.
  raw->target = obj->target;
  EXPECT_EQ(zel_arch_get_compatible(raw, obj, false), nullptr);
  EXPECT_EQ(zel_arch_get_compatible(raw, obj, true), &zel_default_arch_struct);
  _zel_delete_zel(raw);
  _zel_delete_zel(obj);
}

TEST(Arch, ListAndSetArchMach) {
  const char** list = zel_arch_list();
  ASSERT_NE(list, nullptr);
  const char* expected[] = {"i386", "i386:x86-64", "i8086", "i386:intel", "i386:x86-64:intel"};
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(list[i], expected[i]);
  EXPECT_EQ(list[5], nullptr);
  // One free releases the list; the names in it are not freed separately.
  free(list);

  zel* f = _zel_new_zel();
  EXPECT_TRUE(zel_default_set_arch_mach(f, zel_arch_i386, 2));
  EXPECT_EQ(zel_get_arch_info(f), &i8086_arch);
  EXPECT_STREQ(zel_printable_name(f), "i8086");
  EXPECT_FALSE(zel_default_set_arch_mach(f, zel_arch_i386, 99));
  EXPECT_EQ(zel_get_error(), zel_error_bad_value);
  // The failed call doesn't keep the i8086 record set before it: the file falls back to the
  // default architecture.
  EXPECT_EQ(zel_get_arch_info(f), &zel_default_arch_struct);
  _zel_delete_zel(f);
}

}  // namespace

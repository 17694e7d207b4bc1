// The printer chosen for an open file: the i386 printer for i386 code of any machine,
// none for a file whose architecture is unknown or another.
#include <gtest/gtest.h>

#include "disassembler/dis_asm.h"
#include "zel/libzel/libzel.h"
#include "zel/zel.h"

namespace {

TEST(Selection, ByArchitecture) {
  struct {
    const char* target;
    const zel_arch_info* arch;
    print_insn_func want;
  } cases[] = {
      {"elf32-i386", &zel_i386_arch, print_insn_i386},
      {"elf32-i386", &zel_i386_arch_intel_syntax, print_insn_i386},
      {"elf32-i386", &i8086_arch, print_insn_i386},
      {"elf32-i386", &zel_x86_64_arch, print_insn_i386},
      {"elf32-little", &zel_default_arch_struct, nullptr},
      {"binary", &zel_default_arch_struct, nullptr},
  };
  for (const auto& c : cases) {
    zel* file = _zel_new_zel();
    file->target = zel_find_target(c.target, nullptr);
    ASSERT_NE(file->target, nullptr) << c.target;
    zel_set_arch_info(file, c.arch);
    EXPECT_EQ(disassembler(file), c.want) << c.target << " " << c.arch->printable_name;
    _zel_delete_zel(file);
  }
}

}  // namespace

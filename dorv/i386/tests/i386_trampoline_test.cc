// Stepping into the dynamic linker's lazy-binding resolver: at the entry of the fix-up
// routine the step stops at the return address back into the resolver, whichever name
// the C library gives the fix-up routine; a program without the resolver never stops.
// Stepping through a PE import stub leads to the function its import slot holds.
#include <gtest/gtest.h>

#include <string>

#include "dorv/frame/tests/program_image.h"
#include "dorv/i386/i386_tdep.h"

namespace t = ixo::dorv::test;

namespace {

constexpr CORE_ADDR kStack = 0xbffff000;

// The program stopped at the first instruction of FIXUP, called from RESOLVER (a call of
// five bytes at its start), and what the resolver skipping answers there and elsewhere.
struct Stopped : t::ProgramImage {
  Stopped(const char* program, const char* resolver, const char* fixup) {
    load_program(std::string(IXO_FIXTURE_DIR) + "/" + program);
    map(kStack, std::vector<unsigned char>(64));
    return_address = t::symbol_address(resolver) + 5;
    put32(kStack + 16, return_address);
    set(I386_ESP_REGNUM, kStack + 16);
    // The caller's frame pointer; an EBP of 0 would mark the outermost frame.
    set(I386_EBP_REGNUM, kStack + 40);
    fixup_pc = t::symbol_address(fixup);
    set(I386_EIP_REGNUM, fixup_pc);
  }
  CORE_ADDR skip(CORE_ADDR pc) { return dorvarch_skip_solib_resolver(current_dorvarch, pc); }
  CORE_ADDR return_address = 0;
  CORE_ADDR fixup_pc = 0;
};

TEST(I386LinuxResolver, StopsAtTheReturnIntoTheResolver) {
  struct Case {
    const char* program;
    const char* fixup;
  } cases[] = {{"i386_resolver_dl_fixup", "_dl_fixup"}, {"i386_resolver_fixup", "fixup"}};
  for (const Case& c : cases) {
    Stopped image(c.program, "_dl_runtime_resolve", c.fixup);
    EXPECT_EQ(image.skip(image.fixup_pc), image.return_address) << c.program;
    // Anywhere but the fix-up routine's entry the step goes on.
    EXPECT_EQ(image.skip(image.fixup_pc + 1), 0u) << c.program;
    EXPECT_EQ(image.skip(t::symbol_address("_dl_runtime_resolve")), 0u) << c.program;
  }
}

TEST(I386LinuxResolver, NeverSkippedWithoutTheResolver) {
  Stopped image("i386_resolver_none", "lazy_entry", "_dl_fixup");
  EXPECT_EQ(image.skip(image.fixup_pc), 0u);
}

TEST(I386PeStub, JumpsThroughImportSlotsOnly) {
  t::ProgramImage image;
  image.load_program(std::string(IXO_FIXTURE_DIR) + "/i386_pe_stub");
  CORE_ADDR work = t::symbol_address("work");
  EXPECT_EQ(i386_pe_skip_trampoline_code(t::symbol_address("_start"), nullptr), work);
  EXPECT_EQ(i386_pe_skip_trampoline_code(t::symbol_address("old_stub"), nullptr), work);
  EXPECT_EQ(i386_pe_skip_trampoline_code(t::symbol_address("_start"), "work"), 1u);
  // A jump through a slot of another name, no jump at all, and unreadable memory.
  EXPECT_EQ(i386_pe_skip_trampoline_code(t::symbol_address("plain_jump"), nullptr), 0u);
  EXPECT_EQ(i386_pe_skip_trampoline_code(work, nullptr), 0u);
  EXPECT_EQ(i386_pe_skip_trampoline_code(0x10, nullptr), 0u);
}

}  // namespace

// The "mem" commands and region lookup.
#include <gtest/gtest.h>

#include <string>

#include <cerrno>

#include "dorv/target/memattr.h"
#include "dorv/target/memory.h"
#include "dorv/target/tests/target_test_env.h"
#include "dorv/tests/test_env.h"

namespace {

using ixo::dorv::test::reset_target_stack;
using ixo::dorv::test::StackGuard;
using ixo::dorv::test::run_command;
using ixo::dorv::test::take_stderr;
using ixo::dorv::test::take_stdout;

// Drives the "mem" commands and checks their errors, their output and the region list they leave,
// then looks up addresses and reads memory under those regions. The regions are shared state, so
// within a test each command depends on the ones before it. The tests go from user-defined
// regions, through the gaps between them, to a map supplied by a fake process, where a change by
// the user replaces the target's list with a copy.
TEST(MemoryRegions, CommandsAndListing) {
  reset_target_stack();
  StackGuard guard;
  struct Case {
    const char* line;
    // The text of the error that ended the command, empty if there was none. Overlapping or
    // reversed bounds are reported as ordinary output instead, so they appear in out.
    const char* error;
    const char* out;
  };
  // The order matters: accepted regions take numbers 1 to 5 as they come, and rejected ones use up
  // none. The region 0x2000-0x3000 fits between its neighbours because high bounds are exclusive.
  const Case cases[] = {
      {"mem", "Argument required (No mem).", ""},
      {"mem 0x1000", "no hi address", ""},
      {"mem 0x1001 0x2000 16", "region bounds not 16 bit aligned", ""},
      {"mem 0x1002 0x2000 32", "region bounds not 32 bit aligned", ""},
      {"mem 0x1004 0x2000 64", "region bounds not 64 bit aligned", ""},
      {"mem 0x1000 0x2000 xx", "unknown attribute: xx", ""},
      {"mem 0x3000 0x4000 wo 32 cache", "", ""},
      {"mem 0x1000 0x2000 ro", "", ""},
      {"mem 0x1800 0x3000", "", "overlapping memory region\n"},
      {"mem 0x0800 0x1800", "", "overlapping memory region\n"},
      {"mem 0x0800 0x5000", "", "overlapping memory region\n"},
      {"mem 0x2000 0x1000", "", "invalid memory region: low >= high\n"},
      {"mem 0x2000 0x3000 8 nocache", "", ""},
      {"mem 0x8000 0", "", ""},
      // A high of 0 is the top of memory, above every other high.
      {"mem 0x7000 0x9000", "", "overlapping memory region\n"},
      {"mem 0x9000 0xa000", "", "overlapping memory region\n"},
      {"mem 0x7000 0", "", "overlapping memory region\n"},
      {"mem 0x5000 0x6000", "", ""},
      {"disable mem 2", "", ""},
      {"disable mem x", "Arguments must be memory region numbers.", ""},
      {"enable mem 9", "", "No memory region number 9.\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run_command(c.line), c.error) << c.line;
    EXPECT_EQ(take_stdout(), c.out) << c.line;
  }
  // Region 2 shows "n" after "disable mem 2", and region 4, defined with a high of 0, is printed
  // with the end 0x100000000.
  run_command("info mem");
  // Listed by address; numbered in the order of definition.
  EXPECT_EQ(take_stdout(),
            "Using user-defined memory regions.\n"
            "Num Enb Low Addr   High Addr  Attrs \n"
            "2   n  \t0x00001000 0x00002000 ro nocache \n"
            "3   y  \t0x00002000 0x00003000 rw 8 nocache \n"
            "1   y  \t0x00003000 0x00004000 wo 32 cache \n"
            "5   y  \t0x00005000 0x00006000 rw nocache \n"
            "4   y  \t0x00008000 0x100000000 rw nocache \n");
}

TEST(MemoryRegions, DefaultRegionFillsTheGapBetweenRegions) {
  reset_target_stack();
  StackGuard guard;
  // No regions at all: every address is read-write.
  EXPECT_EQ(lookup_mem_region(0x3000)->attrib.mode, MEM_RW);
  EXPECT_EQ(run_command("mem 0x1000 0x2000 ro"), "");
  EXPECT_EQ(run_command("mem 0x5000 0x6000"), "");
  // No region holds 0x3000, so the result spans the gap: from the end of the region below, 0x2000,
  // to the start of the one above, 0x5000. Once regions exist, such a gap has no access.
  mem_region* r = lookup_mem_region(0x3000);
  EXPECT_EQ(r->lo, 0x2000u);
  EXPECT_EQ(r->hi, 0x5000u);
  EXPECT_EQ(r->attrib.mode, MEM_NONE);
  r = lookup_mem_region(0x7000);
  EXPECT_EQ(r->lo, 0x6000u);
  // Nothing is defined above 0x6000, so the gap runs to the top of memory, written as 0.
  EXPECT_EQ(r->hi, 0u);
  EXPECT_EQ(lookup_mem_region(0x1800)->attrib.mode, MEM_RO);
  // Back to the target's regions: it has none.
  EXPECT_EQ(run_command("mem auto"), "");
  run_command("info mem");
  EXPECT_EQ(take_stdout(),
            "Using memory regions provided by the target.\n"
            "There are no memory regions defined.\n");
  take_stderr();
}

mem_region region(CORE_ADDR lo, CORE_ADDR hi) {
  mem_region r;
  mem_region_init(&r);
  r.lo = lo;
  r.hi = hi;
  return r;
}

TEST(MemoryRegions, TheTargetsMapAndInaccessibleByDefault) {
  reset_target_stack();
  StackGuard guard;
  fake_process p;
  p.memory_base = 0x1000;
  // The process has memory from 0x1000 to 0x4000, but its map ends at 0x3000. Address 0x3800 is
  // therefore readable memory outside every region.
  p.memory.assign(0x3000, 0);
  p.has_memory_map = true;
  // Given in descending order, so the listing below shows the sorting.
  p.memory_map = {region(0x2000, 0x3000), region(0x1000, 0x2000)};
  push_fake_target(&p, 1);
  run_command("info mem");
  // Sorted by address and numbered from 0 in that order.
  EXPECT_EQ(take_stdout(),
            "Using memory regions provided by the target.\n"
            "Num Enb Low Addr   High Addr  Attrs \n"
            "0   y  \t0x00001000 0x00002000 rw nocache \n"
            "1   y  \t0x00002000 0x00003000 rw nocache \n");
  unsigned char byte;
  // The region check refuses this read, not the process: the same read succeeds once the setting
  // is off.
  EXPECT_EQ(target_read_memory(0x3800, &byte, 1), EIO);
  EXPECT_EQ(run_command("set mem inaccessible-by-default off"), "");
  EXPECT_EQ(target_read_memory(0x3800, &byte, 1), 0);
  EXPECT_EQ(run_command("set mem inaccessible-by-default on"), "");
  // Changing the regions switches to a copy of the target's list.
  EXPECT_EQ(run_command("delete mem 7"), "");
  EXPECT_EQ(take_stdout(), "No memory region number 7.\n");
  EXPECT_EQ(run_command("delete mem 0"), "");
  run_command("info mem");
  EXPECT_EQ(take_stdout().find("Using user-defined memory regions.\n"), 0u);

  // A map with overlapping regions is no map at all.
  invalidate_target_mem_regions();
  // Leaves the user-defined copy made by the delete command. The map is replaced after this line
  // and still takes effect, because it is fetched at the next lookup.
  run_command("mem auto");
  p.memory_map = {region(0x1000, 0x2800), region(0x2000, 0x3000)};
  take_stderr();
  // The setting is on again, yet the read succeeds: with the map rejected there are no regions,
  // and then all addresses are accessible.
  EXPECT_EQ(target_read_memory(0x3800, &byte, 1), 0);
  EXPECT_EQ(take_stderr(), "warning: Overlapping regions in memory map: ignoring\n");
}

}  // namespace

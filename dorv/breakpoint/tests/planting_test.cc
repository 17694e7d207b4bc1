// Planting breakpoint locations into a scripted process: duplicates at one address are
// planted once and re-planted when the planted one goes, the memory shows the breakpoint
// instruction while planted and the program's bytes again after removal, and reads
// through read_memory_nobpt see the program's own bytes under every planted breakpoint;
// fork and exec catchpoints are planted through the target.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "dorv/arch/registry.h"
#include "dorv/arch/tests/arch_env.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/breakpoint/commands.h"
#include "dorv/shell/top.h"
#include "dorv/errors/exceptions.h"
#include "dorv/shell/init.h"
#include "dorv/symtab/symtab.h"
#include "dorv/target/fake_target.h"
#include "dorv/tests/test_env.h"

namespace {

constexpr CORE_ADDR kBase = 0x8048000;

struct Planting : ::testing::Test {
  fake_process proc;
  void SetUp() override {
    static bool ready = false;
    ixo::dorv::test::reset_output();
    if (!ready) {
      initialize_targets();
      ixo::dorv::test::init_architecture();
      ready = true;
    }
    proc.memory_base = kBase;
    proc.memory.resize(32);
    std::iota(proc.memory.begin(), proc.memory.end(), 0x40);
    push_fake_target(&proc, 42);
  }
  void TearDown() override {
    breakpoint* b;
    breakpoint* tmp;
    ALL_BREAKPOINTS_SAFE(b, tmp) delete_breakpoint(b);
    target_close_all(0);
    fake_target_set_process(nullptr);
  }
  breakpoint* at(CORE_ADDR offset, int number) {
    symtab_and_line sal;
    init_sal(&sal);
    sal.pc = kBase + offset;
    breakpoint* b = set_raw_breakpoint(sal, bp_breakpoint);
    b->number = number;
    return b;
  }
  unsigned char byte(CORE_ADDR offset) const { return proc.memory[offset]; }
};

TEST_F(Planting, DuplicatesArePlantedOnceAndReplanted) {
  breakpoint* b1 = at(4, 1);
  breakpoint* b2 = at(4, 2);
  breakpoint* b3 = at(10, 3);
  EXPECT_FALSE(b1->loc->duplicate);
  EXPECT_TRUE(b2->loc->duplicate);
  EXPECT_FALSE(b3->loc->duplicate);

  EXPECT_EQ(insert_breakpoints(), 0);
  EXPECT_TRUE(b1->loc->inserted);
  EXPECT_FALSE(b2->loc->inserted);
  EXPECT_TRUE(b3->loc->inserted);
  EXPECT_EQ(byte(4), 0xcc);
  EXPECT_EQ(byte(10), 0xcc);
  EXPECT_EQ(b1->loc->placed.shadow_contents[0], 0x44);
  EXPECT_EQ(breakpoint_here_p(kBase + 4), ordinary_breakpoint_here);
  EXPECT_TRUE(breakpoint_inserted_here_p(kBase + 10));
  EXPECT_FALSE(breakpoint_inserted_here_p(kBase + 11));

  // The planted one goes: the duplicate takes its place, and the byte stays planted.
  delete_breakpoint(b1);
  EXPECT_FALSE(b2->loc->duplicate);
  EXPECT_TRUE(b2->loc->inserted);
  EXPECT_EQ(byte(4), 0xcc);
  EXPECT_EQ(b2->loc->placed.shadow_contents[0], 0x44);

  // A disabled breakpoint is no duplicate holder and is not planted.
  disable_breakpoint(b3);
  EXPECT_EQ(remove_breakpoints(), 0);
  EXPECT_EQ(insert_breakpoints(), 0);
  EXPECT_FALSE(b3->loc->inserted);
  EXPECT_EQ(byte(10), 0x4a);

  EXPECT_EQ(remove_breakpoints(), 0);
  EXPECT_FALSE(b2->loc->inserted);
  std::vector<unsigned char> original(32);
  std::iota(original.begin(), original.end(), 0x40);
  EXPECT_EQ(proc.memory, original);
}

// A permanent breakpoint (an instruction of the program itself) answers for its address
// even behind an ordinary breakpoint that comes first in the chain.
TEST_F(Planting, APermanentBreakpointAnswersFirst) {
  at(6, 1);
  breakpoint* permanent = at(6, 2);
  make_breakpoint_permanent(permanent);
  EXPECT_EQ(breakpoint_here_p(kBase + 6), permanent_breakpoint_here);
  EXPECT_EQ(breakpoint_here_p(kBase + 7), no_breakpoint_here);
}

TEST_F(Planting, ReadsSeeTheProgramsBytes) {
  at(3, 1);
  at(9, 2);
  ASSERT_EQ(insert_breakpoints(), 0);
  ASSERT_EQ(byte(3), 0xcc);
  ASSERT_EQ(byte(9), 0xcc);

  // Across both breakpoints, starting on one, and ending on the other.
  struct Case {
    CORE_ADDR offset;
    int len;
  } cases[] = {{0, 16}, {3, 4}, {5, 5}, {9, 1}, {2, 2}};
  for (const Case& c : cases) {
    std::vector<unsigned char> buf(c.len);
    ASSERT_EQ(read_memory_nobpt(kBase + c.offset, buf.data(), c.len), 0) << c.offset;
    for (int i = 0; i < c.len; i++) EXPECT_EQ(buf[i], 0x40 + c.offset + i) << c.offset << "+" << i;
  }
  // Beyond the process's memory the read fails.
  unsigned char buf[4];
  EXPECT_NE(read_memory_nobpt(kBase + 30, buf, 4), 0);
}

TEST_F(Planting, FailuresGatheredIntoOneError) {
  breakpoint* inside = at(1, 1);
  breakpoint* outside = at(0x1000, 2);
  dorv_exception e = try_catch(RETURN_MASK_ERROR, [] { insert_breakpoints(); });
  ASSERT_LT(e.reason, 0);
  EXPECT_STREQ(e.message,
               "Warning:\nCannot insert breakpoint 2.\nError accessing memory address 0x8049000: Input/output error.\n");
  EXPECT_TRUE(inside->loc->inserted);  // planted before the failure, still planted
  EXPECT_FALSE(outside->loc->inserted);
}

void run(const char* line) {
  std::string text = line;
  dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { execute_command(text.data(), 0); });
  EXPECT_GE(e.reason, 0) << line << ": " << (e.message != nullptr ? e.message : "");
}

TEST_F(Planting, ReadOnlyMemoryAndTheAutoHwSetting) {
  run("mem 0x8048000 0x8048010 ro");
  ixo::dorv::test::take_stdout();
  ixo::dorv::test::take_stderr();

  // Automatic: the location becomes a hardware one, with a note the first time only.
  breakpoint* hw = at(4, 1);
  try_catch(RETURN_MASK_ERROR, [] { insert_breakpoints(); });
  EXPECT_EQ(hw->loc->kind, bp_loc_hardware_breakpoint);
  EXPECT_EQ(byte(4), 0x44);  // no breakpoint instruction written into read-only memory
  EXPECT_EQ(ixo::dorv::test::take_stdout(), "Note: automatically using hardware breakpoints for read-only addresses.\n");
  remove_breakpoints();
  try_catch(RETURN_MASK_ERROR, [] { insert_breakpoints(); });
  EXPECT_EQ(ixo::dorv::test::take_stdout(), "");
  remove_breakpoints();
  delete_breakpoint(hw);

  // Off: a software breakpoint is still tried, after a warning; the region refuses the
  // write.
  automatic_hardware_breakpoints = 0;
  breakpoint* sw = at(6, 2);
  dorv_exception e = try_catch(RETURN_MASK_ERROR, [] { insert_breakpoints(); });
  ASSERT_LT(e.reason, 0);
  EXPECT_EQ(std::string(e.message).rfind("Warning:\nCannot insert breakpoint 2.\nError accessing memory address 0x8048006: ", 0),
            0u)
      << e.message;
  EXPECT_EQ(sw->loc->kind, bp_loc_software_breakpoint);
  EXPECT_FALSE(sw->loc->inserted);
  EXPECT_EQ(byte(6), 0x46);
  EXPECT_EQ(ixo::dorv::test::take_stderr(), "warning: cannot set software breakpoint at readonly address 08048006\n");
  automatic_hardware_breakpoints = 1;
  run("mem auto");
}

// Fork, vfork and exec catchpoints are planted and removed through the target with the
// program's process id; a target that cannot catch the event disables the catchpoint.
std::vector<std::string> catch_calls;
void record_insert_fork(int pid) { catch_calls.push_back("insert fork " + std::to_string(pid)); }
int record_remove_fork(int pid) {
  catch_calls.push_back("remove fork " + std::to_string(pid));
  return 0;
}

TEST_F(Planting, ProcessCatchpointsGoThroughTheTarget) {
  run("catch fork");
  run("catch exec");
  breakpoint* fork_catch = nullptr;
  breakpoint* exec_catch = nullptr;
  for (breakpoint* b = breakpoint_chain; b != nullptr; b = b->next)
    (b->type == bp_catch_fork ? fork_catch : exec_catch) = b;
  ASSERT_NE(fork_catch, nullptr);
  ASSERT_NE(exec_catch, nullptr);
  ASSERT_EQ(exec_catch->type, bp_catch_exec);
  ixo::dorv::test::take_stdout();

  // The scripted target catches forks and refuses execs (the target vector's default).
  target_ops saved = fake_ops;
  fake_ops.to_insert_fork_catchpoint = record_insert_fork;
  fake_ops.to_remove_fork_catchpoint = record_remove_fork;
  update_current_target();
  catch_calls.clear();
  EXPECT_EQ(insert_breakpoints(), 0);
  EXPECT_TRUE(fork_catch->loc->inserted);
  EXPECT_FALSE(exec_catch->loc->inserted);
  EXPECT_EQ(exec_catch->enable_state, bp_disabled);
  EXPECT_EQ(ixo::dorv::test::take_stderr(),
            "warning: inserting catchpoint " + std::to_string(exec_catch->number) +
                ": You can't do that when your target is `scripted'\n");

  EXPECT_EQ(remove_breakpoints(), 0);
  EXPECT_FALSE(fork_catch->loc->inserted);
  EXPECT_EQ(catch_calls, (std::vector<std::string>{"insert fork 42", "remove fork 42"}));
  fake_ops.to_insert_fork_catchpoint = saved.to_insert_fork_catchpoint;
  fake_ops.to_remove_fork_catchpoint = saved.to_remove_fork_catchpoint;
  update_current_target();
}

}  // namespace

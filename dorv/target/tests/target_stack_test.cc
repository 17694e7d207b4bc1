// The target stack: flattening, replacement by stratum, closing, the defaults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dorv/errors/exceptions.h"
#include "dorv/target/memory.h"
#include "dorv/target/target.h"
#include "dorv/target/tests/target_test_env.h"
#include "dorv/tests/test_env.h"

namespace {

using ixo::dorv::test::reset_target_stack;
using ixo::dorv::test::StackGuard;
using ixo::dorv::test::run_command;
using ixo::dorv::test::take_stdout;

// Pushes small hand-made targets and checks the resulting stack, the flattened current_target and
// the order of callbacks. make_target fills in the common fields, a test adds the operations it
// needs, and the callbacks record themselves in events or closes, which are shared and must be
// reset before use. Further tests cover the choice of a target that can run, the maintenance
// listing and the decoding of host wait statuses.
std::vector<std::string> events;

// Operations not set here stay empty, which lets flattening take them from a lower layer or the
// defaults. The result is a copy; callers store it in a static object before pushing, as the stack
// links targets by address.
target_ops make_target(const char* name, strata stratum, void (*close)(int)) {
  target_ops t{};
  t.to_shortname = name;
  t.to_longname = name;
  t.to_doc = "";
  t.to_stratum = stratum;
  t.to_close = close;
  t.to_magic = OPS_MAGIC;
  return t;
}

void close_low(int) { events.push_back("close low"); }
// Records the top of the stack at the moment of closing, which tells whether the target was
// already unlinked and whether its successor was in place.
void close_top(int) { events.push_back("close top, stack top " + std::string(target_stack->to_shortname)); }
void close_second(int) { events.push_back("close second"); }
void kill_top() { events.push_back("kill top"); }
void kill_low() { events.push_back("kill low"); }
void files_low(target_ops*) { events.push_back("files low"); }

TEST(TargetStack, FlatteningTakesEachOperationFromTheHighestSupplier) {
  reset_target_stack();
  StackGuard guard;
  events.clear();
  static target_ops low;
  low = make_target("low", file_stratum, close_low);
  low.to_kill = kill_low;
  low.to_files_info = files_low;
  low.to_has_memory = 1;
  static target_ops top;
  top = make_target("top", process_stratum, close_top);
  top.to_kill = kill_top;
  push_target(&low);
  EXPECT_EQ(push_target(&top), 0);

  // Both layers supply to_kill, so the higher one runs and the lower one is not called. Only the
  // lower one supplies to_files_info, so that call falls through to it.
  target_kill();
  target_files_info();
  EXPECT_EQ(events, (std::vector<std::string>{"kill top", "files low"}));
  EXPECT_EQ(current_target.to_stratum, process_stratum);
  EXPECT_STREQ(current_target.to_shortname, "top");
  // The flag comes from the file layer, although the process layer on top does not set it.
  EXPECT_EQ(target_has_memory(), 1);
  EXPECT_EQ(target_has_execution(), 0);
  // For the flattened copy, beneath is the real top of the stack, not the second layer.
  EXPECT_EQ(current_target.beneath, &top);

  // Operations no layer supplies come from the defaults.
  dorv_exception e = try_catch(RETURN_MASK_ALL, [] { target_resume(inferior_ptid, 0, TARGET_SIGNAL_0); });
  EXPECT_STREQ(e.message, "You can't do that without a process to debug.");
  e = try_catch(RETURN_MASK_ALL, [] { target_insert_fork_catchpoint(1); });
  EXPECT_STREQ(e.message, "You can't do that when your target is `top'");
  // Some defaults answer with a value instead of raising an error: -1 for the breakpoint, 1 for
  // the symbol lookup.
  EXPECT_EQ(target_insert_hw_breakpoint(nullptr), -1);
  EXPECT_EQ(target_lookup_symbol(nullptr, nullptr), 1);
  target_terminal_info(nullptr, 0);
  EXPECT_EQ(take_stdout(), "No saved terminal information.\n");
  EXPECT_STREQ(target_pid_to_str(pid_to_ptid(42)), "process 42");
}

TEST(TargetStack, SameStratumReplacesAndLowerStratumGoesBelow) {
  reset_target_stack();
  StackGuard guard;
  events.clear();
  static target_ops first;
  first = make_target("first", process_stratum, close_top);
  static target_ops second;
  second = make_target("second", process_stratum, close_second);
  static target_ops file;
  file = make_target("file", file_stratum, close_low);
  push_target(&first);
  // The old target is closed before the new one is linked in.
  EXPECT_EQ(push_target(&second), 0);
  // The top reads "None", the dummy target: the first target is unlinked before its close runs,
  // and the second is not linked yet.
  EXPECT_EQ(events, (std::vector<std::string>{"close top, stack top None"}));
  // A file below a process: pushed, but not on top.
  EXPECT_EQ(push_target(&file), 1);
  EXPECT_EQ(target_stack, &second);
  EXPECT_EQ(second.beneath, &file);
  EXPECT_EQ(file.beneath, &dummy_target);
  // Unlinking clears the pointer, so a replaced target no longer refers into the stack.
  EXPECT_EQ(first.beneath, nullptr);
}

int closes;
void count_close(int) { closes++; }

TEST(TargetStack, PopClosesThroughTheFlattenedCopyAndThenTheTarget) {
  reset_target_stack();
  StackGuard guard;
  static target_ops t;
  t = make_target("popped", process_stratum, count_close);
  push_target(&t);
  closes = 0;
  pop_target();
  // One close goes through current_target, which holds this target's to_close, and one through the
  // target itself. A close function must therefore tolerate a second call.
  EXPECT_EQ(closes, 2);
  EXPECT_EQ(target_stack, &dummy_target);
  // The target has already left the stack, so there is nothing to remove and the result is 0.
  EXPECT_EQ(unpush_target(&t), 0);
}

TEST(TargetStack, MarkingRunningSetsTheExecutionFlags) {
  reset_target_stack();
  StackGuard guard;
  static target_ops t;
  t = make_target("remote-like", process_stratum, nullptr);
  push_target(&t);
  // The target was pushed without any of these flags, so the values below come from this call and
  // must also reach the flattened copy that the queries read.
  target_mark_running(&t);
  EXPECT_EQ(target_has_execution(), 1);
  EXPECT_EQ(target_has_stack(), 1);
  EXPECT_EQ(target_has_all_memory(), 1);
  target_mark_exited(&t);
  EXPECT_EQ(target_has_execution(), 0);
  EXPECT_EQ(target_has_registers(), 0);
}

TEST(TargetStack, RunAndAttachNeedExactlyOneKindThatCanRun) {
  reset_target_stack();
  StackGuard guard;
  // The native child kind can run; a second kind that can makes the choice ambiguous.
  ASSERT_NE(find_run_target(), nullptr);
  static target_ops second = make_target("second-runner", process_stratum, nullptr);
  // Being able to run is what makes a kind a candidate, so there are now two and the search
  // returns null instead of picking one.
  second.to_can_run = return_one;
  add_target(&second);
  EXPECT_EQ(find_run_target(), nullptr);
  dorv_exception e = try_catch(RETURN_MASK_ALL, [] { find_default_run_target("run"); });
  EXPECT_STREQ(e.message, "Don't know how to run.  Try \"help target\".");
  // Attaching with no suitable target on the stack uses the same search, with its own verb in the
  // message.
  e = try_catch(RETURN_MASK_ALL, [] { target_attach(nullptr, 0); });
  EXPECT_STREQ(e.message, "Don't know how to attach.  Try \"help target\".");
}

TEST(TargetStack, MaintenancePrintTargetStack) {
  reset_target_stack();
  StackGuard guard;
  fake_process p;
  push_fake_target(&p, 7);
  EXPECT_EQ(run_command("maintenance print target-stack"), "");
  // Layers are listed from the top down as short name and long name, ending with the dummy target.
  EXPECT_EQ(take_stdout(),
            "The current target stack is:\n"
            "  - scripted (Scripted process)\n"
            "  - None (None)\n");
  EXPECT_EQ(run_command("monitor hi"), "\"monitor\" command not supported by this target.");
}

TEST(TargetStack, WaitStatusFromHostStatus) {
  struct Case {
    int host;
    target_waitkind kind;
    int value;
  };
  // A low byte of 0x7f means stopped, with the signal in the next byte: 0x057f is signal 5, a
  // trap. A low byte of 0 means exited, with the code above it: 0x0300 gives 3. Otherwise the low
  // seven bits are the fatal signal and 0x80 marks a core dump: 0x8b is 0x80 + 11, a segmentation
  // fault.
  const Case cases[] = {
      {0x0300, TARGET_WAITKIND_EXITED, 3},
      {0x057f, TARGET_WAITKIND_STOPPED, TARGET_SIGNAL_TRAP},
      {0x0a7f, TARGET_WAITKIND_STOPPED, TARGET_SIGNAL_USR1},
      {0x008b, TARGET_WAITKIND_SIGNALLED, TARGET_SIGNAL_SEGV},  // core dumped
      {0x0007, TARGET_WAITKIND_SIGNALLED, TARGET_SIGNAL_BUS},
  };
  for (const Case& c : cases) {
    target_waitstatus ws;
    store_waitstatus(&ws, c.host);
    EXPECT_EQ(ws.kind, c.kind) << c.host;
    EXPECT_EQ(ws.value.integer, c.value) << c.host;
  }
}

}  // namespace

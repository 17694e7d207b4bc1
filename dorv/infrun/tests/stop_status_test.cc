// The main action of a stop: the table folded over the stop's status chain.
#include <gtest/gtest.h>

#include <vector>

#include "dorv/breakpoint/breakpoint.h"

namespace {

// Checks how bpstat_what reduces a chain of stop-status entries to one main action. Each case
// lists entries of a breakpoint type with its stop and print flags; fold turns them into linked
// status records, hands the head to bpstat_what and returns the action. One test walks a table of
// chains, the other follows the separate call-dummy flag.
struct Entry {
  bptype type;
  bool stop;
  bool print;
};

// Each chain element needs its own location and owner, because the type is reached through
// location->owner. The three vectors get their full size before any address is taken, so the
// pointers stay valid until bpstat_what has returned its result by value.
bpstat_what_main_action fold(const std::vector<Entry>& entries, int* call_dummy = nullptr) {
  std::vector<breakpoint> owners(entries.size());
  std::vector<bp_location> locations(entries.size());
  std::vector<bpstats> chain(entries.size());
  for (size_t i = 0; i < entries.size(); i++) {
    owners[i] = breakpoint{};
    owners[i].type = entries[i].type;
    locations[i] = bp_location{};
    locations[i].owner = &owners[i];
    chain[i] = bpstats{};
    chain[i].location = &locations[i];
    chain[i].stop = entries[i].stop;
    chain[i].print = entries[i].print;
    // The last element gets a null next, which ends the chain. For two entries, chain[0] points to
    // chain[1] and chain[1] to null.
    chain[i].next = i + 1 < entries.size() ? &chain[i + 1] : nullptr;
  }
  // An empty chain is passed as a null head, since an empty vector has no element 0 to point to.
  struct bpstat_what what = bpstat_what(entries.empty() ? nullptr : &chain[0]);
  if (call_dummy != nullptr) *call_dummy = what.call_dummy;
  return what.main_action;
}

// Pairs appear in both orders where the result must not depend on the order of the chain: silent
// then noisy and noisy then silent both give STOP_NOISY, which taking just the first or the last
// entry would not.
TEST(StopStatus, TheActionTable) {
  struct Case {
    std::vector<Entry> chain;
    bpstat_what_main_action action;
  };
  const std::vector<Case> cases = {
      {{}, BPSTAT_WHAT_KEEP_CHECKING},
      {{{bp_breakpoint, true, true}}, BPSTAT_WHAT_STOP_NOISY},
      {{{bp_breakpoint, true, false}}, BPSTAT_WHAT_STOP_SILENT},
      {{{bp_breakpoint, false, false}}, BPSTAT_WHAT_SINGLE},
      // A silent and a noisy breakpoint at one address: the noisy row wins.
      {{{bp_breakpoint, true, false}, {bp_breakpoint, true, true}}, BPSTAT_WHAT_STOP_NOISY},
      {{{bp_breakpoint, true, true}, {bp_breakpoint, true, false}}, BPSTAT_WHAT_STOP_NOISY},
      // A step-resume breakpoint with a stopping user breakpoint, in either order.
      {{{bp_step_resume, true, false}, {bp_breakpoint, true, true}}, BPSTAT_WHAT_STEP_RESUME},
      {{{bp_breakpoint, true, true}, {bp_step_resume, true, false}}, BPSTAT_WHAT_STEP_RESUME},
      // A longjmp breakpoint with one that does not stop, in either order.
      {{{bp_longjmp, true, true}, {bp_breakpoint, false, false}}, BPSTAT_WHAT_SET_LONGJMP_RESUME},
      {{{bp_breakpoint, false, false}, {bp_longjmp, true, true}}, BPSTAT_WHAT_SET_LONGJMP_RESUME},
      {{{bp_longjmp_resume, true, true}}, BPSTAT_WHAT_CLEAR_LONGJMP_RESUME},
      {{{bp_breakpoint, false, false}, {bp_longjmp_resume, true, true}}, BPSTAT_WHAT_CLEAR_LONGJMP_RESUME_SINGLE},
      {{{bp_shlib_event, true, true}}, BPSTAT_WHAT_CHECK_SHLIBS},
      {{{bp_catch_load, true, true}}, BPSTAT_WHAT_CHECK_SHLIBS_CATCH},
      {{{bp_catch_load, false, false}}, BPSTAT_WHAT_KEEP_CHECKING},
      {{{bp_watchpoint, true, false}}, BPSTAT_WHAT_STOP_SILENT},
      {{{bp_hardware_watchpoint, false, false}}, BPSTAT_WHAT_KEEP_CHECKING},
      {{{bp_thread_event, true, true}}, BPSTAT_WHAT_SINGLE},
      {{{bp_catch_fork, true, true}}, BPSTAT_WHAT_STOP_NOISY},
      {{{bp_finish, false, false}, {bp_watchpoint, true, true}}, BPSTAT_WHAT_STOP_NOISY},
  };
  for (size_t i = 0; i < cases.size(); i++) EXPECT_EQ(fold(cases[i].chain), cases[i].action) << "case " << i;
}

// The dummy stops although its stop flag is false. The second fold reuses the variable that now
// holds 1, so reading 0 afterwards shows that an ordinary breakpoint's result carries a cleared
// flag.
TEST(StopStatus, ACallDummyStopsSilentlyAndSaysSo) {
  int call_dummy = 0;
  EXPECT_EQ(fold({{bp_call_dummy, false, false}}, &call_dummy), BPSTAT_WHAT_STOP_SILENT);
  EXPECT_EQ(call_dummy, 1);
  EXPECT_EQ(fold({{bp_breakpoint, true, true}}, &call_dummy), BPSTAT_WHAT_STOP_NOISY);
  EXPECT_EQ(call_dummy, 0);
}

}  // namespace

// The target signal table: names, descriptions, lookups and the host mapping.
#include <gtest/gtest.h>

#include <string>

#include "dorv/errors/exceptions.h"
#include "dorv/signals/signals.h"
#include "dorv/tests/test_env.h"

namespace t = ixo::dorv::test;

namespace {

target_signal sig(int n) { return static_cast<target_signal>(n); }

TEST(TargetSignals, NamesAndDescriptions) {
  struct Row {
    int number;
    const char* name;
    const char* text;
  } rows[] = {
      {0, "0", "Signal 0"},
      {5, "SIGTRAP", "Trace/breakpoint trap"},
      {30, "SIGUSR1", "User defined signal 1"},
      {45, "SIG33", "Real-time event 33"},
      {75, "SIG63", "Real-time event 63"},
      {76, "SIGCANCEL", "LWP internal signal"},
      {77, "SIG32", "Real-time event 32"},
      {78, "SIG64", "Real-time event 64"},
      {141, "SIG127", "Real-time event 127"},
      {142, "SIGINFO", "Information request"},
      {143, "?", "Unknown signal"},
      {150, "EXC_BREAKPOINT", "Breakpoint"},
      {151, "?", "TARGET_SIGNAL_MAGIC"},
      {152, "?", "Unknown signal"},
      {200, "?", "Unknown signal"},
  };
  for (const Row& r : rows) {
    EXPECT_STREQ(target_signal_to_name(sig(r.number)), r.name) << r.number;
    EXPECT_STREQ(target_signal_to_string(sig(r.number)), r.text) << r.number;
  }
}

TEST(TargetSignals, FromNameIsExactAndSkipsRowZero) {
  EXPECT_EQ(target_signal_from_name("SIGIO"), 23);
  EXPECT_EQ(target_signal_from_name("SIGPOLL"), 33);
  EXPECT_EQ(target_signal_from_name("SIG65"), 79);
  EXPECT_EQ(target_signal_from_name("sigint"), TARGET_SIGNAL_UNKNOWN);
  EXPECT_EQ(target_signal_from_name("0"), TARGET_SIGNAL_UNKNOWN);
}

TEST(TargetSignals, HostMappingBothWays) {
  // host, target
  const int pairs[][2] = {{0, 0},   {7, 10},  {10, 30}, {12, 31}, {17, 20}, {18, 19},
                          {19, 17}, {20, 18}, {23, 16}, {29, 23}, {30, 32}, {31, 12},
                          {32, 77}, {33, 45}, {63, 75}, {64, 78}};
  for (const auto& p : pairs) {
    EXPECT_EQ(target_signal_from_host(p[0]), p[1]) << p[0];
    EXPECT_EQ(target_signal_to_host_p(sig(p[1])), 1) << p[1];
    EXPECT_EQ(target_signal_to_host(sig(p[1])), p[0]) << p[1];
  }
  EXPECT_EQ(target_signal_from_host(16), TARGET_SIGNAL_UNKNOWN);
  EXPECT_EQ(target_signal_from_host(65), TARGET_SIGNAL_UNKNOWN);
  EXPECT_EQ(target_signal_to_host(TARGET_SIGNAL_POLL), 29);
  for (int none : {7, 29, 34, 76, 79, 141, 142, 143, 144, 145})
    EXPECT_EQ(target_signal_to_host_p(sig(none)), 0) << none;
}

TEST(TargetSignals, MissingHostSignalWarnsAndGivesZero) {
  t::reset_output();
  EXPECT_EQ(target_signal_to_host(sig(79)), 0);
  EXPECT_NE(t::take_stderr().find("Signal SIG65 does not exist on this system.\n"),
            std::string::npos);
}

TEST(TargetSignals, NumericSignalsFromCommands) {
  EXPECT_EQ(target_signal_from_command(15), 15);
  for (int bad : {0, 16}) {
    dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { target_signal_from_command(bad); });
    EXPECT_STREQ(e.message,
                 "Only signals 1-15 are valid as numeric signals.\n"
                 "Use \"info signals\" for a list of symbolic signals.");
  }
}

}  // namespace

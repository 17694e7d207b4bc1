// The debug-register mirrors through a recording low-level backend: the pieces a span is
// split into, the DR7 fields, registers shared by reference count, running out of
// registers, and the data address of a stop.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "dorv/breakpoint/breakpoint.h"
#include "dorv/i386/i386_dregs.h"
#include "dorv/tests/test_env.h"

namespace t = ixo::dorv::test;

namespace {

std::vector<std::string> calls;
unsigned long status_to_report;

std::string hex(unsigned long v) {
  char buf[32];
  snprintf(buf, sizeof buf, "%#lx", v);
  return buf;
}

void record_control(unsigned long control) { calls.push_back("DR7=" + hex(control)); }
void record_addr(int regnum, CORE_ADDR addr) { calls.push_back("DR" + std::to_string(regnum) + "=" + hex(addr)); }
void record_reset(int regnum) { calls.push_back("reset DR" + std::to_string(regnum)); }
unsigned long report_status() { return status_to_report; }

class DebugRegisters : public ::testing::Test {
 protected:
  void SetUp() override {
    i386_cleanup_dregs();
    i386_dr_low = {record_control, record_addr, record_reset, report_status};
    calls.clear();
    status_to_report = 0;
    maint_show_dr = 0;
  }
  void TearDown() override {
    i386_cleanup_dregs();
    maint_show_dr = 0;
  }
  // The address registers written, in order, as (address, DR7 field length in bytes).
  static std::vector<std::pair<CORE_ADDR, int>> pieces() {
    std::vector<std::pair<CORE_ADDR, int>> out;
    for (int i = 0; i < DR_NADDR; i++) {
      if ((dr_control_mirror & (3ul << (2 * i))) == 0) continue;
      unsigned len_code = (dr_control_mirror >> (18 + 4 * i)) & 3;
      out.push_back({dr_mirror[i], len_code == 3 ? 4 : static_cast<int>(len_code) + 1});
    }
    return out;
  }
};

bp_target_info at(CORE_ADDR addr) {
  bp_target_info placed = {};
  placed.placed_address = addr;
  return placed;
}

TEST_F(DebugRegisters, SpansSplitIntoAlignedPieces) {
  struct Case {
    CORE_ADDR addr;
    int len;
    std::vector<std::pair<CORE_ADDR, int>> expect;
  };
  const std::vector<Case> cases = {
      {0x1000, 4, {{0x1000, 4}}},
      {0x1002, 4, {{0x1002, 2}, {0x1004, 2}}},
      {0x1001, 5, {{0x1001, 1}, {0x1002, 2}, {0x1004, 2}}},
      {0x1003, 3, {{0x1003, 1}, {0x1004, 2}}},
      {0x1000, 8, {{0x1000, 4}, {0x1004, 4}}},
      {0x1000, 16, {{0x1000, 4}, {0x1004, 4}, {0x1008, 4}, {0x100c, 4}}},
      {0x1001, 8, {{0x1001, 1}, {0x1002, 2}, {0x1004, 4}, {0x1008, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(hex(c.addr) + " len " + std::to_string(c.len));
    SetUp();
    EXPECT_EQ(i386_insert_watchpoint(c.addr, c.len, hw_write), 0);
    EXPECT_EQ(pieces(), c.expect);
    EXPECT_EQ(i386_remove_watchpoint(c.addr, c.len, hw_write), 0);
    EXPECT_TRUE(pieces().empty());
    for (int i = 0; i < DR_NADDR; i++) EXPECT_EQ(dr_ref_count[i], 0);
  }
}

TEST_F(DebugRegisters, RegionTestAllowsFourPieces) {
  EXPECT_EQ(i386_region_ok_for_watchpoint(0x1000, 16), 1);
  EXPECT_EQ(i386_region_ok_for_watchpoint(0x1000, 17), 0);
  EXPECT_EQ(i386_region_ok_for_watchpoint(0x1001, 9), 1);   // 1 + 2 + 4 + 2
  EXPECT_EQ(i386_region_ok_for_watchpoint(0x1001, 10), 0);  // 1 + 2 + 4 + 2 + 1
  EXPECT_EQ(i386_region_ok_for_watchpoint(0x1001, 5), 1);
  EXPECT_TRUE(calls.empty());
}

TEST_F(DebugRegisters, FieldEncoding) {
  struct Case {
    int len, type;
    unsigned field;
  };
  for (const Case& c : std::vector<Case>{{1, hw_execute, 0x0},
                                         {1, hw_write, 0x1},
                                         {2, hw_write, 0x5},
                                         {4, hw_write, 0xd},
                                         {1, hw_read, 0x3},
                                         {2, hw_read, 0x7},
                                         {4, hw_read, 0xf},
                                         {4, hw_access, 0xf}})
    EXPECT_EQ(i386_length_and_rw_bits(c.len, c.type), c.field) << c.len << " " << c.type;

  // Register 0 a 1-byte write, register 1 a 4-byte access, register 2 an instruction:
  // the fields at 16 + 4i, the local enables, and bit 8.
  bp_target_info bp = at(0x8048000);
  ASSERT_EQ(i386_insert_watchpoint(0x2001, 1, hw_write), 0);
  ASSERT_EQ(i386_insert_watchpoint(0x2004, 4, hw_access), 0);
  ASSERT_EQ(i386_insert_hw_breakpoint(&bp), 0);
  EXPECT_EQ(dr_control_mirror, 0x00f10115ul);
  EXPECT_EQ(calls, (std::vector<std::string>{"DR0=0x2001", "DR7=0x10101", "DR1=0x2004", "DR7=0xf10105",
                                             "DR2=0x8048000", "DR7=0xf10115"}));
  // Releasing clears the register's enable bits and its field (a length left there would
  // make the kernel refuse an unaligned address for the next user), and resets its
  // address after DR7.
  calls.clear();
  ASSERT_EQ(i386_remove_watchpoint(0x2004, 4, hw_access), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"DR7=0x10111", "reset DR1"}));
}

TEST_F(DebugRegisters, RequestsShareRegistersByCount) {
  ASSERT_EQ(i386_insert_watchpoint(0x3000, 4, hw_write), 0);
  ASSERT_EQ(i386_insert_watchpoint(0x3000, 4, hw_write), 0);
  EXPECT_EQ(dr_ref_count[0], 2);
  EXPECT_EQ(calls.size(), 2u);  // one address, one control write
  // A read of the same address needs its own field, so its own register; a read and an
  // access watch have the same field and share.
  ASSERT_EQ(i386_insert_watchpoint(0x3000, 4, hw_read), 0);
  ASSERT_EQ(i386_insert_watchpoint(0x3000, 4, hw_access), 0);
  EXPECT_EQ(dr_ref_count[1], 2);

  calls.clear();
  ASSERT_EQ(i386_remove_watchpoint(0x3000, 4, hw_write), 0);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(dr_ref_count[0], 1);
  EXPECT_EQ(dr_mirror[0], 0x3000u);
  ASSERT_EQ(i386_remove_watchpoint(0x3000, 4, hw_write), 0);
  // The enable bits and the field go.
  EXPECT_EQ(calls, (std::vector<std::string>{"DR7=0xf00104", "reset DR0"}));
  EXPECT_EQ(i386_remove_watchpoint(0x3000, 4, hw_write), -1);
}

TEST_F(DebugRegisters, RunningOutOfRegisters) {
  bp_target_info bps[5] = {at(0x100), at(0x200), at(0x300), at(0x400), at(0x500)};
  for (int i = 0; i < 4; i++) ASSERT_EQ(i386_insert_hw_breakpoint(&bps[i]), 0);
  unsigned long control = dr_control_mirror;
  calls.clear();
  EXPECT_EQ(i386_insert_hw_breakpoint(&bps[4]), EBUSY);
  EXPECT_EQ(i386_insert_watchpoint(0x600, 4, hw_write), -1);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(dr_control_mirror, control);
  // The same address and kind still shares.
  bp_target_info again = at(0x300);
  EXPECT_EQ(i386_insert_hw_breakpoint(&again), 0);
  EXPECT_EQ(dr_ref_count[2], 2);
  EXPECT_EQ(i386_remove_hw_breakpoint(&bps[4]), -1);
}

TEST_F(DebugRegisters, ASpanThatDoesNotFitGivesBackItsPieces) {
  // Two registers taken; a shared one among them. The 5-byte span needs three pieces:
  // the first shares register 0, the second takes register 2, the third finds none.
  ASSERT_EQ(i386_insert_watchpoint(0x4001, 1, hw_write), 0);
  ASSERT_EQ(i386_insert_watchpoint(0x5000, 4, hw_write), 0);
  ASSERT_EQ(i386_insert_watchpoint(0x6000, 4, hw_write), 0);
  EXPECT_EQ(i386_insert_watchpoint(0x4001, 5, hw_write), -1);
  EXPECT_EQ(dr_ref_count[0], 1);
  EXPECT_EQ(dr_ref_count[3], 0);
  EXPECT_EQ(pieces(), (std::vector<std::pair<CORE_ADDR, int>>{{0x4001, 1}, {0x5000, 4}, {0x6000, 4}}));
}

TEST_F(DebugRegisters, StoppedDataAddress) {
  bp_target_info bp = at(0x8048000);
  ASSERT_EQ(i386_insert_watchpoint(0x7000, 4, hw_write), 0);  // DR0
  ASSERT_EQ(i386_insert_hw_breakpoint(&bp), 0);               // DR1
  ASSERT_EQ(i386_insert_watchpoint(0x7010, 2, hw_read), 0);   // DR2
  struct Case {
    unsigned long dr6;
    int by_watchpoint, by_hwbp;
    CORE_ADDR addr;
  };
  for (const Case& c : std::vector<Case>{{0x0, 0, 0, 0},
                                         {0xffff4ff0, 0, 0, 0},
                                         {0xffff0ff1, 1, 1, 0x7000},
                                         {0x2, 0, 1, 0},
                                         {0x4, 1, 1, 0x7010},
                                         {0x5, 1, 1, 0x7010}}) {
    SCOPED_TRACE(hex(c.dr6));
    status_to_report = c.dr6;
    CORE_ADDR addr = 0xdead;
    EXPECT_EQ(i386_stopped_data_address(&addr), c.by_watchpoint);
    EXPECT_EQ(addr, c.by_watchpoint ? c.addr : 0xdead);
    EXPECT_EQ(i386_stopped_by_watchpoint(), c.by_watchpoint);
    EXPECT_EQ(i386_stopped_by_hwbp(), c.by_hwbp);
    EXPECT_EQ(dr_status_mirror, c.dr6);
  }
}

TEST_F(DebugRegisters, MaintenanceDisplay) {
  t::reset_output();
  maint_show_dr = 1;
  ASSERT_EQ(i386_insert_watchpoint(0x80490a5, 5, hw_write), 0);
  status_to_report = 0x1;
  CORE_ADDR addr;
  ASSERT_EQ(i386_stopped_data_address(&addr), 1);
  EXPECT_EQ(t::take_stdout(),
            "insert_watchpoint (addr=80490a5, len=5, type=data-write):\n"
            "\tCONTROL (DR7): 05510115          STATUS (DR6): 00000000\n"
            "\tDR0: addr=0x080490a5, ref.count=1  DR1: addr=0x080490a6, ref.count=1\n"
            "\tDR2: addr=0x080490a8, ref.count=1  DR3: addr=0x00000000, ref.count=0\n"
            "watchpoint_hit (addr=80490a5, len=-1, type=data-write):\n"
            "\tCONTROL (DR7): 05510115          STATUS (DR6): 00000001\n"
            "\tDR0: addr=0x080490a5, ref.count=1  DR1: addr=0x080490a6, ref.count=1\n"
            "\tDR2: addr=0x080490a8, ref.count=1  DR3: addr=0x00000000, ref.count=0\n");
  status_to_report = 0;
  bp_target_info bp = at(0x100);
  ASSERT_EQ(i386_insert_hw_breakpoint(&bp), 0);
  ASSERT_EQ(i386_stopped_data_address(&addr), 0);
  std::string out = t::take_stdout();
  EXPECT_EQ(out.rfind("insert_hwbp (addr=100, len=1, type=instruction-execute):\n", 0), 0u) << out;
  EXPECT_NE(out.find("\nstopped_data_addr:\n\tCONTROL (DR7): 05510155"), std::string::npos) << out;
}

}  // namespace

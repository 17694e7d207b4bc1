// Simple location descriptions as the partial symbols, members and common blocks take
// them: the small stack machine and its complaints.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dorv/dwarf/dwarf2read.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/symtab/complaints.h"

namespace {

// Runs decode_locdesc over a table of short DWARF expressions, checking the address it returns and
// the number of complaints it records. All rows share one unit with 4-byte addresses, and the
// complaint counts keep growing from row to row, so a row is judged by the difference between the
// count after its call and the count before it.
struct Case {
  const char* what;
  std::vector<uint8_t> ops;
  CORE_ADDR value;
  int complaints;  // "location expression too complex" or "unsupported stack op"
};

TEST(DecodeLocdesc, StackMachineAndItsLimits) {
  objfile obj{};
  dwarf2_cu cu;
  cu.objfile = &obj;
  cu.header.addr_size = 4;
  // Seventy pushes of 1 and no operation that pops: the last row expects 0 and one complaint
  // rather than the 1 on top.
  std::vector<uint8_t> many(70, DW_OP_lit0 + 1);
  std::vector<Case> cases = {
      {"empty block", {}, 0, 0},
      {"a member offset", {DW_OP_plus_uconst, 8}, 8, 0},
      {"lit3 lit4 plus", {DW_OP_lit0 + 3, DW_OP_lit0 + 4, DW_OP_plus}, 7, 0},
      {"second minus top", {DW_OP_const1u, 10, DW_OP_lit0 + 3, DW_OP_minus}, 7, 0},
      {"an address", {DW_OP_addr, 0x78, 0x56, 0x34, 0x12}, 0x12345678, 0},
      {"an address then deref", {DW_OP_addr, 0x78, 0x56, 0x34, 0x12, DW_OP_deref}, 0x12345678, 0},
      {"deref with more after it", {DW_OP_lit0 + 1, DW_OP_deref, DW_OP_lit0 + 2}, 2, 1},
      {"a register", {DW_OP_reg0 + 5}, 5, 0},
      {"signed constants", {DW_OP_const1s, 0xff}, 0xffffffff, 0},
      {"LEB128 constants", {DW_OP_constu, 0x80, 0x01}, 128, 0},
      {"an unsupported operation keeps the top", {DW_OP_lit0 + 9, DW_OP_call_frame_cfa}, 9, 1},
      {"plus with nothing pushed", {DW_OP_plus}, 0, 1},
      {"an operand cut off", {DW_OP_addr, 0x78, 0x56}, 0, 1},
      {"more than 63 pushes", many, 0, 1},
  };
  stop_whining = 0;
  for (const Case& c : cases) {
    // The two messages are added together, so a row says how many complaints came but not which of
    // the two it was.
    int before = complaint_count(symfile_complaints, "location expression too complex") +
                 complaint_count(symfile_complaints, "unsupported stack op: '%s'");
    // The block borrows the row's bytes, and its size is what stops the decoder in the rows with a
    // cut-off operand.
    dwarf2_block blk{static_cast<unsigned>(c.ops.size()), c.ops.data()};
    EXPECT_EQ(decode_locdesc(&blk, &cu), c.value) << c.what;
    int after = complaint_count(symfile_complaints, "location expression too complex") +
                complaint_count(symfile_complaints, "unsupported stack op: '%s'");
    EXPECT_EQ(after - before, c.complaints) << c.what;
  }
}

}  // namespace

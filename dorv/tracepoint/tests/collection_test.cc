// Collection lists on their own: merging of memory ranges, the register mask and the
// split of the action strings, growth past the first allocation; the replies of the
// trace packets (error replies, "QTFrame" replies); action lines from a front end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/ax/ax.h"
#include "dorv/shell/interps.h"
#include "dorv/shell/top.h"
#include "dorv/symtab/symtab.h"
#include "dorv/text/utils.h"
#include "dorv/tracepoint/tracepoint.h"
#include "dorv/value/tests/value_env.h"

namespace t = ixo::dorv::test;

namespace {

// Checks the collection lists, the reply parsers and the reading of actions without sending a
// packet. The fixture fills a list from rows like these, merges it and compares the strings made
// from it; the reply tests feed tables of texts to the parsers and compare the numbers or the
// message caught by t::error_text. The last test hands typed lines to read_actions through a
// replaced hook and follows them into the encoded strings. Hook and input stream are global, so
// that test must put them back.
struct Range {
  int type;
  CORE_ADDR start;
  unsigned long length;
};

// The array ends with a null pointer, and a null array counts as no strings. The texts are copied
// out before the array is freed.
std::vector<std::string> strings_of(collection_list* list) {
  std::vector<std::string> out;
  char** strings = stringify_collection_list(list, nullptr);
  for (char** p = strings; p != nullptr && *p != nullptr; p++) out.emplace_back(*p);
  free_actions_list(strings);
  return out;
}

class Collection : public ::testing::Test {
 protected:
  // Zeroed, with no slots at all, unlike the lists that _initialize_tracepoint sets up, so the
  // first additions also test growth from nothing.
  collection_list list{};
  void TearDown() override {
    // Clearing comes first, while the arrays still exist; after the two xfree calls the list would
    // point at released memory.
    clear_collection_list(&list);
    xfree(list.list);
    xfree(list.aexpr_list);
  }
  std::vector<std::string> merged(const std::vector<Range>& ranges) {
    clear_collection_list(&list);
    for (const Range& r : ranges) add_memrange(&list, r.type, r.start, r.length);
    memrange_sortmerge(&list);
    // Adding a range relative to a register also marks that register in the mask. Zeroing the mask
    // leaves only the "M" items to compare.
    memset(list.regs_mask, 0, sizeof list.regs_mask);
    return strings_of(&list);
  }
};

// The first two rows sit on either side of the limit. The first range ends at 0x1004: a start at
// 0x1010 is 12 bytes on and merges to length 0x14, while 0x1015 is 17 bytes on and stays apart.
TEST_F(Collection, RangesMergeWithinSixteenBytes) {
  struct Case {
    std::vector<Range> ranges;
    std::string expected;
  } cases[] = {
      {{{-1, 0x1000, 4}, {-1, 0x1010, 4}}, "M-1,00001000,14"},
      {{{-1, 0x1000, 4}, {-1, 0x1015, 1}}, "M-1,00001000,4M-1,00001015,1"},
      // Out of order, overlapping and contained ranges; absolute ones sort first.
      {{{-1, 0x2000, 8}, {-1, 0x1000, 0x20}, {-1, 0x1004, 4}}, "M-1,00001000,20M-1,00002000,8"},
      {{{-1, 0x1000, 0x10}, {-1, 0x1008, 0x10}}, "M-1,00001000,18"},
      // Ranges of different registers stay apart; offsets from a register are signed.
      {{{5, static_cast<CORE_ADDR>(-8), 4}, {5, static_cast<CORE_ADDR>(-16), 4}, {4, 0, 4}},
       "M-1,00003000,4M4,00000000,4M5,fffffff0,C"},
  };
  // Added behind the register ranges, yet expected in front of them, so the row also tests the
  // order by type. The two ranges of register 5 run from -16 to -4, which is length C.
  cases[4].ranges.push_back({-1, 0x3000, 4});
  for (const Case& c : cases) {
    std::vector<std::string> s = merged(c.ranges);
    ASSERT_EQ(s.size(), 1u) << c.expected;
    EXPECT_EQ(s[0], c.expected);
  }
}

// Each register is one bit, and the highest byte in use is written first. Register 9 is bit 1 of
// byte 1, giving "0200"; with 0 and 17 added the bytes are 02, 02 and 01.
TEST_F(Collection, RegisterMaskFromTheHighestByte) {
  clear_collection_list(&list);
  EXPECT_TRUE(strings_of(&list).empty());
  add_register(&list, 9);
  EXPECT_EQ(strings_of(&list), std::vector<std::string>{"R0200"});
  add_register(&list, 0);
  add_register(&list, 17);
  EXPECT_EQ(strings_of(&list), std::vector<std::string>{"R020201"});
  EXPECT_EQ(t::error_text([&] { add_register(&list, 256); }),
            "Internal: register number 256 too large for tracepoint");
  // A range from a register collects the register too.
  clear_collection_list(&list);
  add_memrange(&list, 5, 8, 4);
  // Register 5 is bit 5 of byte 0, hence "R20". The mask has a string of its own, ahead of the
  // ranges.
  EXPECT_EQ(strings_of(&list), (std::vector<std::string>{"R20", "M5,00000008,4"}));
}

TEST_F(Collection, GrowsPastTheFirstAllocation) {
  clear_collection_list(&list);
  // The starts lie 0x100 apart with 4 bytes each, far more than the merge distance, so all 300
  // survive the merge below.
  for (int i = 0; i < 300; i++) add_memrange(&list, -1, 0x10000 + 0x100 * i, 4);
  for (int i = 0; i < 130; i++) {
    agent_expr* x = new_agent_expr(0);
    ax_simple(x, aop_end);
    add_aexpr(&list, x);
  }
  ASSERT_EQ(list.next_memrange, 300);
  ASSERT_EQ(list.next_aexpr_elt, 130);
  // Checked before sorting, to show that growth kept the earlier entries and their order.
  for (int i = 0; i < 300; i++) EXPECT_EQ(list.list[i].start, static_cast<CORE_ADDR>(0x10000 + 0x100 * i));
  memrange_sortmerge(&list);
  std::vector<std::string> s = strings_of(&list);
  std::string all;
  for (const std::string& one : s) {
    // Each string holds as many items as fit: ranges count 27 characters, an expression
    // of one byte 12.
    EXPECT_LE(one.size(), 184u);
    all += one;
  }
  // "M-1,00010000,4" has 14 characters and "X00000001,27" has 12. The sum shows that no item was
  // lost or doubled at a split.
  EXPECT_EQ(all.size(), 300u * 14 + 130u * 12);
  // After 11 ranges the string has 154 characters, and 154 + 27 = 181 leaves room for a twelfth.
  // After 12 it has 168, and 168 + 27 = 195 is beyond 184.
  EXPECT_EQ(s[0].size(), 14u * 12);
}

TEST_F(Collection, LongExpressionStandsAlone) {
  clear_collection_list(&list);
  agent_expr* big = new_agent_expr(0);
  for (int i = 0; i < 100; i++) ax_simple(big, aop_dup);
  agent_expr* small = new_agent_expr(0);
  ax_simple(small, aop_end);
  add_memrange(&list, -1, 0x1000, 4);
  add_aexpr(&list, big);
  add_aexpr(&list, small);
  memrange_sortmerge(&list);
  std::vector<std::string> s = strings_of(&list);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0], "M-1,00001000,4");
  EXPECT_EQ(s[1].substr(0, 10), "X00000064,");
  // Ten characters of prefix and two digits for each of the 100 bytes. That is longer than the 184
  // of the test above, so such an expression is sent whole in a string of its own, sharing it with
  // neither neighbour.
  EXPECT_EQ(s[1].size(), 210u);
  EXPECT_EQ(s[2], "X00000001,27");
}

// In the last row nothing is left after the 'E', so the default case reports an empty code.
TEST(TraceReplies, ErrorReplies) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  struct Case {
    const char* reply;
    const char* message;
  } cases[] = {
      {"E10", "tracepoint: error in outgoing packet."},
      {"E115", "tracepoint: error in outgoing packet at field #21."},
      {"E2beef", "trace API error 0xbeef."},
      {"E33", "Target returns error code '33'."},
      {"E", "Target returns error code ''."},
  };
  for (const Case& c : cases) EXPECT_EQ(t::error_text([&] { trace_error(c.reply); }), c.message) << c.reply;
}

// "F-1T" is accepted although no number follows the 'T', because parsing stops at frame -1. "F1T"
// in the second table fails for that same missing number.
TEST(TraceReplies, FrameReplies) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  struct Case {
    const char* reply;
    int frame, tracepoint;
  } cases[] = {
      {"F1T2", 1, 2}, {"T2", -1, 2}, {"F1T2OK", 1, 2}, {"OK", -1, -1},
      {"F-1", -1, -1}, {"Fffffffff", -1, -1}, {"F-1T", -1, -1}, {"F1a", 0x1a, -1},
  };
  for (const Case& c : cases) {
    // 99 is in none of the rows, so the checks also prove that both outputs are written when the
    // reply is only "OK".
    int frame = 99, tracepoint = 99;
    EXPECT_EQ(t::error_text([&] { parse_tfind_reply(c.reply, &frame, &tracepoint); }), "(no error)") << c.reply;
    EXPECT_EQ(frame, c.frame) << c.reply;
    EXPECT_EQ(tracepoint, c.tracepoint) << c.reply;
  }
  struct Bad {
    const char* reply;
    const char* message;
  } bad[] = {
      {"F1T-1", "Target failed to find requested trace frame."},
      {"Fzz", "Bogus reply from target: Fzz"},
      {"F1OKX", "Bogus reply from target: F1OKX"},
      {"F1T", "Bogus reply from target: F1T"},
      {"X", "Bogus reply from target: X"},
  };
  for (const Bad& b : bad) {
    // Left unset, as only the message is compared.
    int frame, tracepoint;
    EXPECT_EQ(t::error_text([&] { parse_tfind_reply(b.reply, &frame, &tracepoint); }), b.message);
  }
}

}  // namespace

namespace {

std::vector<std::string> typed_lines;
size_t next_line = 0;

// Returns a new heap copy of each line, and null once the lines run out, which the reader takes as
// the end of input.
char* next_typed_line(const char*) {
  return next_line < typed_lines.size() ? xstrdup(typed_lines[next_line++].c_str()) : nullptr;
}

// Frees the array it is given, so the caller must not use it afterwards.
std::vector<std::string> strings_of(char** strings) {
  std::vector<std::string> out;
  for (char** p = strings; p != nullptr && *p != nullptr; p++) out.emplace_back(*p);
  free_actions_list(strings);
  return out;
}

// Lines from a front end's reader keep their comments: a comment is stored and listed,
// and encoding passes over it.
TEST(Actions, CommentsFromAFrontEndAreKept) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  // The blank line is expected to vanish. One "end" is typed although two lists are open, the
  // stepping list and the tracepoint's own.
  typed_lines = {"  # the registers", "collect $regs", "", "while-stepping 2", "collect $REG", "end"};
  next_line = 0;
  auto* saved_hook = deprecated_readline_hook;
  FILE* saved_instream = instream;
  deprecated_readline_hook = next_typed_line;
  instream = nullptr;
  symtab_and_line sal;
  init_sal(&sal);
  sal.pc = 0x1000;
  tracepoint* tp = set_raw_tracepoint(sal);
  tp->number = 99;
  read_actions(tp);
  // Restored before the first assertion, so a failing check cannot leave the test's reader in
  // place for other tests.
  deprecated_readline_hook = saved_hook;
  instream = saved_instream;

  std::vector<std::string> stored;
  for (action_line* a = tp->actions; a != nullptr; a = a->next) stored.emplace_back(a->action);
  // End of input stands for the last "end".
  EXPECT_EQ(stored, (std::vector<std::string>{"# the registers", "collect $regs", "while-stepping 2", "collect $REG",
                                              "end", "end"}));
  EXPECT_EQ(tp->step_count, 2);

  char** hit = nullptr;
  char** stepping = nullptr;
  encode_actions(tp, &hit, &stepping);
  std::vector<std::string> h = strings_of(hit), s = strings_of(stepping);
  ASSERT_EQ(h.size(), 1u);
  // The hit actions said "$regs" and the stepping actions "$REG"; equal strings show that both
  // spellings select the same registers.
  EXPECT_EQ(h, s);
  // Every raw register: two digits for each byte of the mask that holds one.
  int regs = dorvarch_num_regs(current_dorvarch);
  // One character for the 'R', then the byte count rounded up: 17 registers would need 3 bytes and
  // so 7 characters.
  EXPECT_EQ(h[0].size(), 1u + 2 * static_cast<size_t>((regs + 7) / 8));
  // The last two digits are the lowest byte, registers 0 to 7, all of them selected.
  EXPECT_EQ(h[0].substr(h[0].size() - 2), "FF");
  tracepoint_operation(tp, 0, delete_op);
}

}  // namespace

// Listings through structured output: the fields of each instruction, and the grouping
// under source lines in line order, on a program whose loop puts the code of a later line
// before an earlier one's and gives one line three stretches of code.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "dorv/expr/parse.h"
#include "dorv/print/disasm.h"
#include "dorv/symtab/block.h"
#include "dorv/target/tests/target_test_env.h"
#include "dorv/output/ui_out.h"
#include "dorv/text/utils.h"
#include "dorv/value/tests/value_env.h"

namespace t = ixo::dorv::test;

namespace {

// Writes the structure in the machine interface's notation: name={...}, name=[...],
// name="value"; texts for the console are left out.
struct Recorder {
  std::string text;
  bool first = true;
  void item(const char* name) {
    if (!first) text += ",";
    first = false;
    if (name != nullptr) text += std::string(name) + "=";
  }
};

Recorder& recorder(ui_out* u) { return *static_cast<Recorder*>(ui_out_data(u)); }

ui_out_impl recording_impl = [] {
  ui_out_impl impl{};
  impl.begin = [](ui_out* u, ui_out_type type, int, const char* id) {
    recorder(u).item(id);
    recorder(u).text += type == ui_out_type_list ? "[" : "{";
    recorder(u).first = true;
  };
  impl.end = [](ui_out* u, ui_out_type type, int) {
    recorder(u).text += type == ui_out_type_list ? "]" : "}";
    recorder(u).first = false;
  };
  impl.field_int = [](ui_out* u, int, int, ui_out_align, const char* name, int value) {
    recorder(u).item(name);
    recorder(u).text += "\"" + std::to_string(value) + "\"";
  };
  impl.field_string = [](ui_out* u, int, int, ui_out_align, const char* name, const char* value) {
    recorder(u).item(name);
    recorder(u).text += "\"" + std::string(value) + "\"";
  };
  return impl;
}();

Recorder* recorded = new Recorder;

// Lists [low, high) of the fixture's code; the console's uiout is the recorder meanwhile,
// since source lines are printed through it.
std::string listing(int mixed, int how_many, CORE_ADDR low, CORE_ADDR high) {
  static ui_out* out = ui_out_new(&recording_impl, recorded, 0);
  *recorded = Recorder{};
  struct Swap {
    ui_out* saved = uiout;
    ~Swap() { uiout = saved; }
  } swap;
  uiout = out;
  dorv_disassembly(out, nullptr, 0, mixed, how_many, low, high);
  return recorded->text;
}

// Each instruction tuple of sum_to as "i".
std::string with_insns_marked(const std::string& text) {
  static const std::regex insn("\\{address=\"0x[0-9a-f]{8}\",func-name=\"sum_to\",offset=\"[0-9]+\",inst=\"[^\"]+\"\\}");
  return std::regex_replace(text, insn, "i");
}

class Listing : public ::testing::Test {
 protected:
  void SetUp() override {
    t::reset_target_stack();
    ASSERT_EQ(t::run_command(("file " + std::string(IXO_FIXTURE_DIR) + "/print_disasm").c_str()), "");
    ASSERT_TRUE(find_pc_partial_function(parse_and_eval_address("sum_to"), nullptr, &low_, &high_));
  }
  // The other tests of this program expect no program file.
  void TearDown() override { EXPECT_EQ(t::run_command("file"), ""); }
  CORE_ADDR low_ = 0, high_ = 0;
};

TEST_F(Listing, InstructionsAlone) {
  EXPECT_EQ(listing(0, 2, low_, high_), "asm_insns=[{address=\"" + std::string(hex_string_custom(low_, 8)) +
                                            "\",func-name=\"sum_to\",offset=\"0\",inst=\"push   %ebp\"},{address=\"" +
                                            hex_string_custom(low_ + 1, 8) +
                                            "\",func-name=\"sum_to\",offset=\"1\",inst=\"mov    %esp,%ebp\"}]");
  // Mixed mode without line information lists the instructions alone.
  CORE_ADDR start = parse_and_eval_address("_start");
  EXPECT_EQ(listing(1, 1, start, start + 16), "asm_insns=[{address=\"" + std::string(hex_string_custom(start, 8)) +
                                                  "\",func-name=\"_start\",offset=\"0\",inst=\"xor    %ebp,%ebp\"}]");
  // Memory that cannot be read ends the listing with the memory error, its lists closed.
  EXPECT_EQ(t::error_text([] { listing(0, -1, 0x10, 0x20); }), "Cannot access memory at address 0x10");
  EXPECT_EQ(recorded->text, "asm_insns=[{address=\"0x00000010\"}]");
  EXPECT_EQ(listing(0, 0, low_, high_), "asm_insns=[]");
}

TEST_F(Listing, MixedInLineOrder) {
  auto group = [](int line, const std::string& insns) {
    return "src_and_asm_line={line=\"" + std::to_string(line) + "\",file=\"" IXO_SOURCE_DIR
           "/dorv/print/tests/fixtures/disasm.c\",line_asm_insn=[" + insns + "]}";
  };
  std::string all = with_insns_marked(listing(1, -1, low_, high_));
  // Line 8 has three stretches of code; line 12's code comes before line 10's; line 11 has
  // none.
  EXPECT_EQ(all, "asm_insns=[" + group(6, "i,i,i,i") + "," + group(7, "i") + "," + group(8, "i,i,i") + "," +
                     group(9, "i,i") + "," + group(10, "i,i,i") + "," + group(11, "") + "," + group(12, "i,i,i,i,i") +
                     "," + group(13, "i,i,i,i,i,i,i,i,i,i,i,i") + "," + group(14, "i,i,i,i") + "]");
  // A count ends the listing inside a line's group.
  EXPECT_EQ(with_insns_marked(listing(1, 5, low_, high_)),
            "asm_insns=[" + group(6, "i,i,i,i") + "," + group(7, "i") + "]");
  EXPECT_EQ(with_insns_marked(listing(1, 3, low_, high_)), "asm_insns=[" + group(6, "i,i,i") + "]");
}

}  // namespace

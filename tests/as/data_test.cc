// Data directives, expressions and local labels: the bytes each source gives, checked
// against llvm-mc where both accept the source.
#include <gtest/gtest.h>

#include "tests/as/as_util.h"

namespace ixo::test {
namespace {

struct DataCase {
  std::string name;
  std::string src;      // assembled in .data
  std::string bytes;    // expected contents of .data
  std::string err;      // expected messages ("" for none)
  bool peer = true;     // llvm-mc gives the same bytes
};

// Cases where llvm-mc differs (it refuses the source or reads it otherwise) carry
// peer = false; the reason is in the name.
const DataCase kCases[] = {
    {"byte_limits", ".byte -1, 255, 0x7f, -128\n", "ff ff 7f 80", ""},
    {"byte_truncation_warns", ".byte 256\n", "00", "x.s: Assembler messages:\nx.s:1: Warning: value 0x100 truncated to 0x0\n",
     false},
    {"short_truncation_warns", ".short -32769\n", "ff 7f",
     "x.s: Assembler messages:\nx.s:1: Warning: value 0xffff7fff truncated to 0x7fff\n", false},
    {"sizes_with_hword_which_the_peer_lacks", ".byte 1\n.short 2\n.long 3\n.int 4\n.word 5\n.hword 6\n",
     "01 02 00 03 00 00 00 04 00 00 00 05 00 06 00", "", false},
    {"quad_sign_and_unsigned", ".quad -1, 0xffffffff\n", "ff ff ff ff ff ff ff ff ff ff ff ff 00 00 00 00", ""},
    {"octa_one", ".octa 1\n", "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", ""},
    {"arithmetic_wraps_at_32_bits", ".long 10 - -0x80000000, 0x7fffffff + 1, x - -0x80000000\nx:\n",
     "0a 00 00 80 00 00 00 80 0c 00 00 80", ""},
    {"i386_data_and_ignored_directives_the_peer_lacks", ".slong -5\n.value 7\n.noopt\n.optim\n.largecomm big, 8, 4\n",
     "fb ff ff ff 07 00", "x.s: Assembler messages:\nx.s:5: Warning: .largecomm supported only in 64bit mode, producing .comm\n",
     false},
    {"bignum_quad", ".quad 0x123456789abcdef0\n", "f0 de bc 9a 78 56 34 12", ""},
    {"bignum_in_long_truncated", ".long 0x123456789\n", "89 67 45 23",
     "x.s: Assembler messages:\nx.s:1: Warning: bignum truncated to 4 bytes\n", false},
    {"strings_and_escapes", ".ascii \"a\\b\\f\\n\\r\\t\\\\\\\"\\x41\\101\\0\"\n",
     "61 08 0c 0a 0d 09 5c 22 41 41 00", ""},
    {"vertical_tab_escape_unknown_to_peer", ".ascii \"\\v\"\n", "0b", "", false},
    // A symbol of .eqv or "==" is its expression at each use, over the values its
    // operands have there (llvm-mc knows neither spelling).
    {"eqv_at_each_use_unknown_to_peer", ".eqv z, a + 1\n.set a, 1\n.long z\n.set a, 2\n.long z\n",
     "02 00 00 00 03 00 00 00", "", false},
    {"double_equals_through_an_expression_unknown_to_peer", "z == (a + 1) * 2\na = 1\n.long z\na = 2\n.long z\n",
     "04 00 00 00 06 00 00 00", "", false},
    {"asciz_list", ".asciz \"a\", \"b\"\n.string \"c\"\n", "61 00 62 00 63 00", ""},
    {"ascii_angle_number", ".ascii <65>, \"B\"\n", "41 42", "", false},
    {"uleb128", ".uleb128 0, 127, 128, 624485\n", "00 7f 80 01 e5 8e 26", ""},
    {"sleb128", ".sleb128 -1, 63, 64, -64, -65\n", "7f 3f c0 00 40 bf 7f", ""},
    // No relocation carries a LEB128: a value only the linker knows is refused, not
    // written as 0 (the peer refuses it too).
    {"leb128_of_undefined_or_address", ".uleb128 undef\n.sleb128 x+1\nx:\n", "",
     "x.s: Assembler messages:\nx.s:1: Error: LEB128 operand is not a constant\n"
     "x.s:2: Error: LEB128 operand is not a constant\n",
     false},
    {"leb128_label_difference", "a: .uleb128 b-a\n.space 200\nb: .sleb128 a-b\n",
     // b is 202 bytes on; a - b is -202.
     [] {
       std::string b = "ca 01";
       for (int i = 0; i < 200; i++) b += " 00";
       return b + " b6 7e";
     }(),
     "", true},
    {"fill", ".fill 3, 2, 0x1234\n", "34 12 34 12 34 12", ""},
    {"fill_size_clamped", ".fill 1, 10, 1\n", "01 00 00 00 00 00 00 00",
     "x.s: Assembler messages:\nx.s:1: Warning: .fill size clamped to 8\n", false},
    {"fill_negative_repeat", ".byte 1\n.fill -1\n", "01",
     "x.s: Assembler messages:\nx.s:2: Warning: repeat < 0; .fill ignored\n", false},
    {"space_with_fill", ".space 3, 0x41\n.zero 2\n", "41 41 41 00 00", ""},
    {"space_zero_warns", ".byte 7\n.space 0\n", "07",
     "x.s: Assembler messages:\nx.s:2: Warning: .space repeat count is zero, ignored\n", false},
    {"space_per_item_truncation", ".space 2, 0x1ff\n", "ff ff",
     "x.s: Assembler messages:\nx.s:1: Warning: value 0x1ff truncated to 0xff\nx.s:1: Warning: value 0x1ff truncated to 0xff\n",
     false},
    {"org_forward", ".byte 1\n.org 4, 0xee\n.byte 2\n", "01 ee ee ee 02", ""},
    {"balign_with_fill", ".byte 1\n.balign 4, 0xcc\n.byte 2\n", "01 cc cc cc 02", ""},
    {"p2align_power", ".byte 1\n.p2align 3\n.byte 2\n", "01 00 00 00 00 00 00 00 02", ""},
    {"align_is_bytes", ".byte 1\n.align 4\n.byte 2\n", "01 00 00 00 02", "", false},
    {"p2align_maximum_skip", ".byte 1\n.p2align 4,,7\n.byte 2\n.p2align 2,,3\n.byte 3\n", "01 02 00 00 03", ""},
    // A 2-byte pattern fills an even gap; an odd gap is an error.
    {"balignw_pattern", ".byte 1, 2\n.balignw 4, 0x1234\n.byte 3, 4, 5, 6\n.balignl 16, 0x55667788\n.byte 9\n",
     "01 02 34 12 03 04 05 06 88 77 66 55 88 77 66 55 09", "", false},
    {"balignw_odd_gap", ".byte 1\n.balignw 4, 0x1234\n.byte 2\n", "",
     "x.s: Assembler messages:\nx.s:2: Error: alignment padding (3 bytes) not a multiple of 2\n", false},
    {"balignw_odd_gap_beyond_maximum_skip", ".byte 1\n.balignw 4, 0x1234, 2\n.byte 2\n", "01 02", "", false},
    {"space_of_a_label", "y: .byte 1\n.space y\n", "",
     "x.s: Assembler messages:\nx.s:2: Error: .space specifies non-absolute value\n", false},
    {"space_of_later_constant", ".space n, 7\nn = 2\n", "07 07", "", false},
    {"balign_not_power_of_two", ".byte 1\n.balign 3\n.byte 2\n", "01 02",
     "x.s: Assembler messages:\nx.s:2: Error: alignment not a power of 2\n", false},
    {"expression_ranks", ".long 1+2*3, (1+2)*3, 1<<4|1, 7&3^1, -1>>28, 1==1, 2>1, 1&&0, 0||3\n",
     "07 00 00 00 09 00 00 00 11 00 00 00 02 00 00 00 0f 00 00 00 ff ff ff ff ff ff ff ff 00 00 00 00 01 00 00 00",
     "", false},
    {"folding_wraps_at_32_bits", ".long 0xffffffff + 2, 0x80000000 * 2\n", "01 00 00 00 00 00 00 00", "", false},
    {"division_by_zero", ".long 5 / 0\n", "05 00 00 00",
     "x.s: Assembler messages:\nx.s:1: Warning: division by zero\n", false},
    {"difference_across_frags", "a: .rept 1200\n.long 0x01010101\n.endr\nb: .long b - a, a - b\n.uleb128 b - a\n",
     "", ""},
    // Bytes above 0x7f are name characters, also right after blanks.
    {"names_with_high_bytes", "  .byte 1\n  x\xc3\xa9 = 2\n  .byte   x\xc3\xa9\n", "01 02", "", false},
    {"local_labels", "1: .byte 1b - 1b\n1: .byte 1b - . , 1f - .\n1: .byte 0\n", "00 00 01 00", ""},
    {"character_constant", ".byte 'a, 'b'\n", "61 62", "", false},
    {"octal_binary_hex", ".byte 010, 0b101, 0x1f, 0\n", "08 05 1f 00", ""},
};

TEST(AsData, TableOfSourcesAndBytes) {
  for (const DataCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    std::string src = "\t.data\n" + c.src;
    // The messages count lines from the directive above.
    std::string expect_err = c.err;
    for (size_t at = 0; (at = expect_err.find("x.s:", at)) != std::string::npos; at += 4) {
      size_t colon = expect_err.find(':', at + 4);
      if (colon == std::string::npos || expect_err[at + 4] == ' ') continue;
      int line = std::stoi(expect_err.substr(at + 4, colon - at - 4));
      expect_err.replace(at + 4, colon - at - 4, std::to_string(line + 1));
    }
    RunResult r = assemble(dir, "x.s", src);
    EXPECT_EQ(r.err, expect_err);
    EXPECT_EQ(r.status, c.err.find("Error") != std::string::npos ? 1 : 0);
    if (r.status != 0) continue;
    std::string ours = section_bytes(dir.file("x.s.o"), ".data");
    if (!c.bytes.empty()) EXPECT_EQ(ours, c.bytes);
    if (c.peer) {
      EXPECT_TRUE(assemble_peer(dir, "x.s", src));
      EXPECT_EQ(ours, section_bytes(dir.file("x.s.mc.o"), ".data"));
    }
  }
}

TEST(AsData, IncludeAndIncbin) {
  ScratchDir dir;
  dir.write("inc/part.s", ".byte 0x11\n.long bad +\n");
  dir.write("blob", "0123456789");
  std::string src = ".data\n.include \"part.s\"\n.incbin \"blob\", 4\n.incbin \"blob\", 2, 3\n"
                    ".incbin \"blob\", 4, 10\n.incbin \"blob\", 1, 0\n.byte 0x22\n";
  RunResult r = assemble(dir, "x.s", src, {"-I", "inc", "-Z"});
  // The header names the file of the first message.
  EXPECT_EQ(r.err,
            "inc/part.s: Assembler messages:\n"
            "inc/part.s:2: Warning: missing operand; zero assumed\n"
            "x.s:5: Error: skip (4) or count (10) invalid for file size (10)\n"
            "x.s:6: Warning: .incbin count zero, ignoring `blob'\n"
            "x.s:7: Warning: 1 error, 2 warnings, generating bad object file\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(section_bytes(dir.file("x.s.o"), ".data"), "11 00 00 00 00 34 35 36 37 38 39 32 33 34 22");
}

TEST(AsData, StatementsMarkersAndPositions) {
  ScratchDir dir;
  std::string src =
      "# 12 \"f.c\"\n"
      ".data\n"
      ".byte 1 ; .byte 2 # comment\n"
      "#APP\n"
      "  .byte 3   /* c */ ;.byte 4\n"
      "#NO_APP\n"
      "x: y: .byte 5\n"
      ".BYTE 6\n"
      ".foo 1, 2\n"
      ".byte 7 junk\n"
      "99999999999999999999999: .byte 8\n";  // a local label number too large stays one label
  RunResult r = assemble(dir, "x.s", src, {"-Z"});
  EXPECT_EQ(r.err,
            "f.c: Assembler messages:\n"
            "f.c:19: Error: unknown pseudo-op: `.foo'\n"
            "f.c:20: Error: junk at end of line, first unrecognized character is `j'\n"
            "f.c:21: Warning: 2 errors, 0 warnings, generating bad object file\n");
  EXPECT_EQ(section_bytes(dir.file("x.s.o"), ".data"), "01 02 03 04 05 06 07 08");
}

// .startof.(NAME) and .sizeof.(NAME) are undefined symbols for the linker, a new one
// for each use; a malformed operand is an error.
TEST(AsData, StartofAndSizeofOperands) {
  ScratchDir dir;
  RunResult r = assemble(dir, "x.s", ".data\n.long .startof.(.text)\n.long .SIZEOF. ( .data ) + 4\n"
                                     ".long .startof.(.text)\n");
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.status, 0);
  std::string object = dir.file("x.s.o");
  EXPECT_EQ(section_bytes(object, ".data"), "00 00 00 00 04 00 00 00 00 00 00 00");
  std::string relocs = readobj(object, {"-r"});
  EXPECT_NE(relocs.find("0x0 R_386_32 .startof..text"), std::string::npos) << relocs;
  EXPECT_NE(relocs.find("0x4 R_386_32 .sizeof..data"), std::string::npos) << relocs;
  EXPECT_NE(relocs.find("0x8 R_386_32 .startof..text"), std::string::npos) << relocs;
  std::string symbols = readobj(object, {"--symbols"});
  size_t first = symbols.find("Name: .startof..text");
  ASSERT_NE(first, std::string::npos) << symbols;
  EXPECT_NE(symbols.find("Name: .startof..text", first + 1), std::string::npos) << symbols;
  EXPECT_NE(symbol_entry(symbols, ".sizeof..data").find("Undefined"), std::string::npos) << symbols;

  const std::string head = "x.s: Assembler messages:\n";
  const std::string bad = ": Error: syntax error in .startof. or .sizeof.\n";
  expect_messages({
      {"no_closing_bracket", {}, "", head + "x.s:1" + bad, 1, ".long .sizeof.(x\n"},
      {"no_bracket", {}, "", head + "x.s:1" + bad, 1, ".long .startof. + 1\n"},
      {"no_name", {}, "", head + "x.s:1" + bad + "x.s:1: Error: junk at end of line, first unrecognized character is `)'\n",
       1, ".long .startof.()\n"},
  });
}

// A .org back or a .space that comes to a negative size is known only once the frags
// have settled: it is reported once, whatever the number of rounds, and the space then
// takes no bytes.
TEST(AsData, OrgBackwardsAndNegativeSpaceReportedOnce) {
  const std::string head = "x.s: Assembler messages:\n";
  expect_messages({
      {"org_backwards", {}, "", head + "x.s:4: Error: attempt to move .org backwards\n", 1,
       ".data\n.org 4\n.byte 1\n.org 2\n"},
      {"negative_space", {}, "", head + "x.s:2: Warning: .space or .fill with negative value, ignored\n", 0,
       ".data\n.space e - s\ns: .byte 0\ne = s - 1\n"},
  });
  ScratchDir dir;
  ASSERT_EQ(assemble(dir, "x.s", ".data\n.space e - s\ns: .byte 7\ne = s - 1\n").status, 0);
  EXPECT_EQ(section_bytes(dir.file("x.s.o"), ".data"), "07");
}

}  // namespace
}  // namespace ixo::test

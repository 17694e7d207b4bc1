// Conditionals, macros and repetition: the bytes they give, checked against llvm-mc, and
// their messages at the right lines.
#include <gtest/gtest.h>

#include "tests/as/as_util.h"

namespace ixo::test {
namespace {

struct SourceCase {
  std::string name;
  std::string src;
  std::string bytes;
  bool peer = true;  // llvm-mc gives the same .data
};

// Worked values: in counter_and_paste, \@ is 0 and then 1 over the two calls, and \x\()0 joins the
// argument to a 0, so 1 becomes 10 (0a) and 2 becomes 20 (14). In altmacro_percent_value, %
// evaluates first, so with n = 4 the second argument is the text -2, stored as 2d 32. In if_forms
// each conditional that holds emits the next number, so a gap in the bytes points at the form that
// failed.
const SourceCase kCases[] = {
    {"defaults_and_keywords", ".macro m a, b=2\n.byte \\a, \\b\n.endm\nm 1\nm 3, 4\nm b=5, a=6\n", "01 02 03 04 06 05"},
    {"required_and_vararg", ".macro v first:req, rest:vararg\n.byte \\first, \\rest\n.endm\nv 7, 8, 9\n", "07 08 09"},
    {"counter_and_paste", ".macro c x\n.byte \\@, \\x\\()0\n.endm\nc 1\nc 2\n", "00 0a 01 14"},
    {"recursion", ".macro rec n\n.if \\n\n.byte \\n\nrec \\n-1\n.endif\n.endm\nrec 3\n", "03 02 01"},
    {"exitm", ".macro e\n.byte 1\n.exitm\n.byte 2\n.endm\ne\n.byte 3\n", "01 03"},
    {"nested_definition", ".macro outer\n.macro inner\n.byte 9\n.endm\n.endm\nouter\ninner\n", "09"},
    {"purgem_and_redefine", ".macro p\n.byte 1\n.endm\np\n.purgem p\n.macro p\n.byte 2\n.endm\np\n", "01 02"},
    {"irp_irpc_rept", ".irp r, 1, 2\n.byte \\r\n.endr\n.irpc c, 34\n.byte \\c\n.endr\n.rept 2\n.byte 5\n.endr\n.rept 0\n.byte 6\n.endr\n",
     "01 02 03 04 05 05"},
    {"nested_rept", ".rept 2\n.rept 2\n.byte 1\n.endr\n.byte 2\n.endr\n", "01 01 02 01 01 02"},
    {"irp_without_values", ".irp r\n.byte 7\\r\n.endr\n", "07", false},
    {"altmacro_percent_value", ".altmacro\nn = 4\n.macro m a, b\n.byte \\a\n.ascii \"\\b\"\n.endm\nm %(1+2), %n*2-10\n",
     "03 2d 32"},
    {"altmacro_local", ".altmacro\n.macro l\nLOCAL x\nx: .long x\n.endm\nl\nl\n", "", false},
    {"elseif_chain", ".if 0\n.byte 1\n.elseif 1\n.byte 2\n.elseif 1\n.byte 3\n.else\n.byte 4\n.endif\n", "02"},
    {"dead_nested", ".if 0\n.if 1\n.byte 1\n.else\n.byte 2\n.endif\n.foo\n.endif\n.byte 3\n", "03"},
    {"if_forms", ".set s, 1\n.ifdef s\n.byte 1\n.endif\n.ifndef nothere\n.byte 2\n.endif\n.ifc a,a\n.byte 3\n.endif\n"
                 ".ifnc a,b\n.byte 4\n.endif\n.ifb\n.byte 5\n.endif\n.ifnb x\n.byte 6\n.endif\n.ifeqs \"x\",\"x\"\n.byte 7\n"
                 ".endif\n.ifnes \"x\",\"y\"\n.byte 8\n.endif\n.iflt -1\n.byte 9\n.endif\n.ifge 0\n.byte 10\n.endif\n",
     "01 02 03 04 05 06 07 08 09 0a"},
};

TEST(AsMacro, TableOfSourcesAndBytes) {
  for (const SourceCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    std::string src = "\t.data\n" + c.src;
    RunResult r = assemble(dir, "x.s", src);
    // The message text is checked before the status, so a source that fails to assemble still
    // shows its errors. The ASSERT after it leaves the whole test, and the rows after a failing
    // one are then not run.
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.status, 0);
    std::string ours = section_bytes(dir.file("x.s.o"), ".data");
    // altmacro_local leaves the bytes empty and turns the peer off, so here it only has to
    // assemble silently; its bytes are checked in LocalNamesAreUniquePerExpansion.
    if (!c.bytes.empty()) EXPECT_EQ(ours, c.bytes);
    if (c.peer) {
      EXPECT_TRUE(assemble_peer(dir, "x.s", src));
      // The peer is compared with our output and not with the literal, so a wrong expectation in
      // the table and a real disagreement with llvm-mc fail separately.
      EXPECT_EQ(ours, section_bytes(dir.file("x.s.mc.o"), ".data"));
    }
  }
}

TEST(AsMacro, LocalNamesAreUniquePerExpansion) {
  ScratchDir dir;
  RunResult r = assemble(dir, "x.s", ".altmacro\n.data\n.macro l\nLOCAL x\nx: .long x\n.endm\nl\nl\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // Each .long holds the offset of its own label: 0 for the first expansion and 4 for the second,
  // little-endian. If both expansions shared the name x, the second label would be a redefinition.
  EXPECT_EQ(section_bytes(dir.file("x.s.o"), ".data"), "00 00 00 00 04 00 00 00");
}

TEST(AsMacro, MessagesAtTheirLines) {
  expect_messages({
      {"percent_not_absolute", {}, "",
       "x.s: Assembler messages:\nx.s:5: Error: % operator needs absolute expression\n", 1,
       ".altmacro\n.macro m a\n.byte 1\n.endm\nm %undefined_here\n"},
      {"mixed_arguments", {}, "",
       "x.s: Assembler messages:\nx.s:4: Error: can't mix positional and keyword arguments\n", 1,
       ".macro m a, b=2\n.byte \\a\n.endm\nm b=5, 1\n"},
      {"too_many", {}, "", "x.s: Assembler messages:\nx.s:4: Error: too many positional arguments\n", 1,
       ".macro m a, b=2\n.byte \\a\n.endm\nm 1, 2, 3\n"},
      {"unknown_keyword", {}, "",
       "x.s: Assembler messages:\nx.s:4: Error: Parameter named `c' does not exist for macro `m'\n", 1,
       ".macro m a, b=2\n.byte \\b\n.endm\nm c=3, b=4\n"},
      {"missing_required", {}, "",
       "x.s: Assembler messages:\nx.s:4: Error: Missing value for required parameter `a' of macro `m'\n", 1,
       ".macro m a:req\n.byte 1\n.endm\nm\n"},
      {"error_inside_expansion", {}, "",
       "x.s: Assembler messages:\nx.s:5: Error: unknown pseudo-op: `.bad'\n", 1,
       ".macro m\n.byte 1\n.bad\n.endm\nm\n"},
      {"end_of_file_in_conditional", {}, "",
       "x.s: Assembler messages:\nx.s:3: Error: end of file inside conditional\nx.s:2: Error: here is the start of the unterminated conditional\n",
       1, ".byte 1\n.if 1\n.byte 2\n"},
      {"else_without_if", {}, "", "x.s: Assembler messages:\nx.s:1: Error: \".else\" without matching \".if\"\n", 1,
       ".else\n"},
      {"duplicate_else", {}, "",
       "x.s: Assembler messages:\nx.s:4: Error: duplicate \"else\"\nx.s:3: Error: here is the previous \"else\"\n"
       "x.s:2: Error: here is the previous \"if\"\n",
       1, "\n.if 1\n.else\n.else\n.endif\n"},
      {"rept_without_endr", {}, "", "x.s: Assembler messages:\nx.s:2: Error: REPT without ENDR\n", 1, ".rept 2\n.byte 1\n"},
      {"unterminated_macro", {}, "",
       "x.s: Assembler messages:\nx.s:1: Error: unexpected end of file in macro `m' definition\n", 1, ".macro m\n.byte 1\n"},
      {"purge_unknown", {}, "",
       "x.s: Assembler messages:\nx.s:1: Warning: Attempt to purge non-existant macro `nope'\n", 0, ".purgem NOPE\n"},
      {"stray_endm", {}, "",
       "x.s: Assembler messages:\nx.s:1: Warning: .endm encountered without preceeding .macro\n", 0, ".endm\n"},
      {"dead_branch_errors_silent", {}, "", "", 0, ".if 0\n.foo\nbogus insn\n.endif\n"},
  });
}

// MRI macro syntax (-M): \N by position (letters count on from 10, \0 is the qualifier
// after NAME.), NARG, unnamed formals for arguments beyond the named ones, ==name for
// whether an argument was given, &&name, and a blank ending the argument list.
TEST(AsMacro, MriSyntax) {
  // Each statement in these sources starts with a blank, because MRI syntax takes a word in the
  // first column as a label.
  auto data = [](const char* src) { return std::string(" .data\n") + src; };
  // NARG counts the arguments given, not the defaults: m 7 yields 07 01 09, with b still filled in
  // as 9. A true ==name is all ones, hence ff. In the qualifier row, m.w stores w as 77, while
  // plain m 4 has an empty \0 and adds only 04. In comment_field the blank after 1 ends the list,
  // so NARG is 1 despite the comma further on.
  expect_data_bytes({
      {"positional_and_narg", {"-M"}, data(" .macro m a,b=9\n .byte \\1, NARG, \\2\n .endm\n m 5,6\n m 7\n"),
       "05 02 06 07 01 09"},
      {"given_or_not", {"-M"}, data(" .macro m a,b\n .byte ==a, ==b\n .endm\n m 5\n"), "ff 00"},
      {"qualifier", {"-M"}, data(" .macro m a\n .ascii \"\\0\"\n .byte \\1\n .endm\n m.w 3\n m 4\n"), "77 03 04"},
      {"unnamed_formals", {"-M"}, data(" .macro n\n .byte NARG, \\1, \\3\n .endm\n n 1,2,3\n"), "03 01 03"},
      {"double_ampersand", {"-M"}, data(" .macro m a\n .byte &&a, 1&2\n .endm\n m 6\n"), "06 00"},
      {"comment_field", {"-M"}, data(" .macro m a,b\n .byte NARG\n .endm\n m 1 2,3 the comment\n"), "01"},
  });
}

}  // namespace
}  // namespace ixo::test

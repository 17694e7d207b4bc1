// The scanner's start states: the same text scans differently in each.
#include <gtest/gtest.h>

#include "vinder/script/tokens.h"
#include "vinder/tests/linker_state.h"

using namespace vinder_unit;

namespace {

// Runs short texts through the script scanner and compares the tokens with strings written out by
// hand. The fixture's scan() loads a text, enters one start state through the function passed in,
// pulls tokens from yylex until it returns 0, then leaves the state. Names and INT values are
// spelled out, single-character tokens are quoted, and the rest show as # and their token number,
// so expectations build those from the token constants.
class VinderScanner : public LinkerState {
 protected:
  // The tokens of text in the state entered by `enter`, as "NAME(x) INT(16) '*' ...".
  std::string scan(const std::string& text, void (*enter)()) {
    lex_from_string(text.c_str());
    enter();
    std::string out;
    script_token_value v;
    for (int t = yylex(&v); t != 0; t = yylex(&v)) {
      if (!out.empty()) out += ' ';
      if (t == NAME || t == LNAME || t == VERS_TAG || t == VERS_IDENTIFIER)
        out += (t == NAME ? "NAME(" : t == LNAME ? "LNAME(" : t == VERS_TAG ? "TAG(" : "ID(") +
               std::string(v.name) + ")";
      else if (t == INT)
        out += "INT(" + std::to_string(v.integer) + (v.digits ? std::string("/") + v.digits : "") + ")";
      else if (t < 256)
        out += std::string("'") + static_cast<char>(t) + "'";
      else
        out += "#" + std::to_string(t);
    }
    // Pairs with the enter() call above: a test makes several scans in a row through the same
    // scanner, and each has to begin without the previous one's state.
    lex_leave_mode();
    return out;
  }
};

TEST_F(VinderScanner, StatesTable) {
  // Worked values: 0x10K is 16 * 1024 = 16384, 077 is octal, 7 * 8 + 7 = 63, and 12h is hex, 16 +
  // 2 = 18. The bare 0x10 also hands back its digit text, hence INT(16/10). In an expression '-'
  // continues a name, so a subtraction needs the spaces.
  struct { const char* text; void (*enter)(); const char* expect; } rows[] = {
      {".text*", lex_enter_script_mode, "NAME(.text*)"},
      {".text*", lex_enter_expression_mode, "NAME(.text) '*'"},
      {"*(.text)", lex_enter_script_mode, "'*' '(' NAME(.text) ')'"},
      {"foo=1", lex_enter_script_mode, "NAME(foo=1)"},
      {"a-b", lex_enter_expression_mode, "NAME(a-b)"},
      {"a - b", lex_enter_expression_mode, "NAME(a) '-' NAME(b)"},
      {"-lc", lex_enter_both_mode, "LNAME(c)"},
      {"0x10K 0x10 077 10M", lex_enter_expression_mode,
       "INT(16384) INT(16/10) INT(63) INT(10485760)"},
      {"$ff", lex_enter_expression_mode, "INT(255)"},
      {"$ff", lex_enter_both_mode, "INT(255)"},
      {"$ff", lex_enter_defsym_mode, "NAME($ff)"},
      {"12h", lex_enter_expression_mode, "INT(18)"},
      // Outside expressions the base letter is not part of a number.
      {"12h", lex_enter_both_mode, "INT(12) NAME(h)"},
      {"101b 12d 0ffh", lex_enter_mri_mode, "INT(5) INT(12) INT(255)"},
      {"\"quoted name\"", lex_enter_expression_mode, "NAME(quoted name)"},
      {"x /* note\n */ y", lex_enter_expression_mode, "NAME(x) NAME(y)"},
      {"a/*b", lex_enter_script_mode, "NAME(a/*b)"},
  };
  for (auto& r : rows) EXPECT_EQ(scan(r.text, r.enter), r.expect) << r.text;
  // The longest name wins over a keyword that is merely its beginning, so SECTIONSX stays one
  // NAME.
  EXPECT_EQ(scan("SECTIONSX SECTIONS", lex_enter_both_mode),
            "NAME(SECTIONSX) #" + std::to_string(SECTIONS));
  EXPECT_EQ(scan("<<= >>= += && ||", lex_enter_expression_mode),
            "#" + std::to_string(LSHIFTEQ) + " #" + std::to_string(RSHIFTEQ) + " #" +
                std::to_string(PLUSEQ) + " #" + std::to_string(ANDAND) + " #" +
                std::to_string(OROR));
}

// Colons are taken in pairs from the left: a:::b gives the name a::, then a single ':', then b,
// while the lone colon of a:b splits it at once.
TEST_F(VinderScanner, VersionStates) {
  // Inside a node "::" pairs belong to names and "extern" is a keyword; outside it is a tag.
  EXPECT_EQ(scan("V1 { a::b; a:b; a:::b; extern }", lex_enter_version_mode),
            "TAG(V1) '{' ID(a::b) ';' ID(a) ':' ID(b) ';' ID(a::) ':' ID(b) ';' #" +
                std::to_string(EXTERN) + " '}'");
  EXPECT_EQ(scan("extern", lex_enter_version_mode), "TAG(extern)");
  // In a version node '*' comes back as an identifier, unlike the quoted '*' of the expression
  // state.
  EXPECT_EQ(scan("{ global: *; }", lex_enter_version_mode),
            "'{' #" + std::to_string(GLOBAL) + " ':' ID(*) ';' '}'");
}

TEST_F(VinderScanner, InvalidCharacters) {
  // One capture spans both scans, so the messages must come out in the order of the calls.
  // Scanning goes on past a bad character, and the names on both sides still arrive.
  testing::internal::CaptureStderr();
  EXPECT_EQ(scan("a\tb", lex_enter_defsym_mode), "NAME(a) NAME(b)");
  EXPECT_EQ(scan("a @ b", lex_enter_script_mode), "NAME(a) NAME(b)");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "vinder:built in linker script:1: ignoring invalid character `\\011' in expression\n"
            "vinder:built in linker script:1: ignoring invalid character `@' in script\n");
}

TEST_F(VinderScanner, MriComments) {
  // Only a '#' comment swallows its newline; '*' and ';' comments leave it to end the line.
  const std::string load = "#" + std::to_string(LOAD), nl = "#" + std::to_string(NEWLINE),
                    end = "#" + std::to_string(ENDWORD), order = "#" + std::to_string(ORDER);
  // The newline after "note" goes with its comment, and the one after "whole line" ends the LOAD
  // line, so a single NEWLINE stands between a.o and END.
  EXPECT_EQ(scan("LOAD a.o # note\n* whole line\nEND\n", lex_enter_mri_mode),
            load + " NAME(a.o) " + nl + " " + end + " " + nl);
  EXPECT_EQ(scan("LOAD mem.o ; trailing\nORDER .text ; first\n", lex_enter_mri_mode),
            load + " NAME(mem.o) " + nl + " " + order + " NAME(.text) " + nl);
  // A lone ';' or '*' at the end of a line is punctuation, not a comment.
  EXPECT_EQ(scan("END ;\nEND *\n", lex_enter_mri_mode),
            end + " ';' " + nl + " " + end + " '*' " + nl);
}

}  // namespace

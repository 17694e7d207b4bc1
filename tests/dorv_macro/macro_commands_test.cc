// The macro commands on clang programs: definitions and their places against the source,
// expansions against the C preprocessor's own, the fallback scope of a file the macro
// information does not cover, and the texts without macro information.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

std::string fixture(const std::string& name) { return std::string(IXO_FIXTURE_DIR) + "/" + name; }
const std::string source = std::string(IXO_SOURCE_DIR) + "/tests/dorv_macro/fixtures/macros.c";

// Output with the listed source lines taken out: listing only moves the position here.
std::string without_listing(const std::string& out) {
  std::istringstream in(out);
  std::string line, kept;
  while (std::getline(in, line))
    if (line.empty() || !isdigit(static_cast<unsigned char>(line[0])) || line.find('\t') == std::string::npos)
      kept += line + "\n";
  return kept;
}

RunResult run(const std::string& program, std::initializer_list<std::string> commands) {
  ScratchDir dir;
  std::vector<std::string> args = dorv_batch(commands);
  if (!program.empty()) args.push_back(fixture(program));
  RunResult r = run_dorv({program, args}, dir);
  r.out = without_listing(r.out);
  return r;
}

// The preprocessor's expansion of the return expression of the named function.
std::string oracle(const std::string& function) {
  std::ifstream in(fixture("macro_program.i"));
  std::string line, head = "int " + function + "(void) { return ";
  while (std::getline(in, line))
    if (line.rfind(head, 0) == 0) return line.substr(head.size(), line.rfind("; }") - head.size());
  return "(no line for " + function + ")";
}

TEST(MacroCommands, DefinitionsInForceAtTheListingPosition) {
  // Listing ten lines around N leaves the position at N + 5.
  RunResult r = run("macro_program",
                    {"info source", "list macros.c:15", "info macro LIMIT", "info macro MAX", "info macro GUARDED",
                     "macro expand MAX(LIMIT, TWICE(w)) -NEG w", "list macros.c:35", "info macro LIMIT",
                     "macro exp MAX(LIMIT, TWICE(w)) -NEG w", "list macros.c:20", "info macro LIMIT",
                     "list macros.c:45", "info macro LIMIT", "info macro TWICE", "list macros.c:7",
                     "info macro ONCE"});
  std::string header = std::string(IXO_SOURCE_DIR) + "/tests/dorv_macro/fixtures/guard.h";
  EXPECT_EQ(r.out,
            "No current source file.\n"
            "Defined at " + source + ":5\n#define LIMIT 10\n"
            "Defined at " + source + ":7\n#define MAX(a, b) ((a) > (b) ? (a) : (b))\n"
            "Defined at " + header + ":3\n  included at " + source + ":3\n#define GUARDED 7\n"
            "expands to: " + oracle("first") + "\n"
            "Defined at " + source + ":31\n#define LIMIT 20\n"
            "expands to: " + oracle("second") + "\n"
            // Line 25 sits between the #undef at 30 and the first definition's start.
            "Defined at " + source + ":5\n#define LIMIT 10\n"
            "The symbol `LIMIT' has no definition as a C/C++ preprocessor macro\nat " + source + ":50\n"
            "Defined at " + source + ":6\n#define TWICE(x) ((x) + (x))\n"
            // Line 12 lies between the two #undefs of ONCE: the first ended it.
            "The symbol `ONCE' has no definition as a C/C++ preprocessor macro\nat " + source + ":12\n");
  EXPECT_EQ(oracle("first"), "((10) > (((w) + (w))) ? (10) : (((w) + (w)))) - - w");
  EXPECT_EQ(r.status, 0);
}

TEST(MacroCommands, InfoSourceTellsWhetherMacroInformationIsThere) {
  RunResult with = run("macro_program", {"list macros.c:15", "info source"});
  EXPECT_NE(with.out.find("Includes preprocessor macro info.\n"), std::string::npos) << with.out;
  RunResult without = run("macro_program_plain", {"list macros.c:15", "info source"});
  EXPECT_NE(without.out.find("Does not include preprocessor macro info.\n"), std::string::npos) << without.out;
}

TEST(MacroCommands, UncoveredFileFallsBackToTheEndOfTheMainFile) {
  // other.c comes from a #line directive: in the line table, not in the macro information.
  RunResult r = run("macro_program",
                    {"set complaints 10", "list other.c:1", "info macro LIMIT", "info macro NEG"});
  EXPECT_EQ(r.out,
            "The symbol `LIMIT' has no definition as a C/C++ preprocessor macro\nat " + source + ":51\n"
            "Defined at " + source + ":8\n#define NEG -\n");
  std::string complaint =
      "During symbol reading, symtab found for `other.c', but that file\n"
      "is not covered in the compilation unit's macro information.\n";
  EXPECT_NE(r.err.find(complaint + complaint), std::string::npos) << r.err;
}

TEST(MacroCommands, TextsWithoutMacroInformationAndRefusals) {
  const std::string none = "DORV has no preprocessor macro information for that code.";
  for (const char* program : {"", "macro_program_plain"}) {
    RunResult r = run(program, {"list macros.c:15", "macro expand X", "macro expand-once X", "info macro X"});
    SCOPED_TRACE(program);
    EXPECT_EQ(r.out, none + "\n" + none + "\n");
    EXPECT_NE(r.err.find(none + "\n"), std::string::npos) << r.err;
  }
  RunResult r = run("macro_program", {"list macros.c:15", "macro expand", "macro expand-once", "info macro",
                                      "macro exp1 LIMIT", "macro define X 1", "macro undef X", "macro list"});
  EXPECT_EQ(r.err,
            "You must follow the `macro expand' command with the expression you\nwant to expand.\n"
            "You must follow the `macro expand-once' command with the expression\nyou want to expand.\n"
            "You must follow the `info macro' command with the name of the macro\n"
            "whose definition you want to see.\n"
            "Expand-once not implemented yet.\n"
            "Command not implemented yet.\nCommand not implemented yet.\nCommand not implemented yet.\n");

  RunResult prefix = run("", {"macro"});
  EXPECT_EQ(prefix.err, "");
  EXPECT_EQ(prefix.out.rfind("\"macro\" must be followed by the name of a macro command.\n"
                             "List of macro subcommands:\n\n"
                             "macro define -- Define a new C/C++ preprocessor macro\n"
                             "macro expand -- Fully expand any C/C++ preprocessor macro invocations in EXPRESSION\n",
                             0),
            0u)
      << prefix.out;
  EXPECT_NE(prefix.out.find("macro undef -- Remove the definition"), std::string::npos);
}

// Expressions are read through the macros in force where they are evaluated: the return
// expression of each function, typed as written, gives what the compiled code returns, and
// a macro that expands to part of an expression is continued by the user's text.
TEST(MacroCommands, ExpressionsExpandTheMacrosInScope) {
  RunResult r = run("macro_program", {"break first", "break second", "run", "print MAX(LIMIT, TWICE(w)) -NEG w",
                                      "print NEG LIMIT * 2", "finish", "continue", "print MAX(LIMIT, TWICE(w)) -NEG w",
                                      "whatis TWICE(1.5)", "print GUARDED", "print TWICE(LIMIT", "print LIMIT LIMIT",
                                      "finish"});
  std::vector<std::string> values;
  std::istringstream out(r.out);
  for (std::string line; std::getline(out, line);)
    if (line.rfind("$", 0) == 0 || line.rfind("Value returned is ", 0) == 0 || line.rfind("type = ", 0) == 0)
      values.push_back(line);
  EXPECT_EQ(values, (std::vector<std::string>{"$1 = 13", "$2 = -20", "Value returned is $3 = 13", "$4 = 23",
                                               "type = double", "$5 = 7", "Value returned is $6 = 23"}))
      << r.out;
  // A syntax error inside an expansion is shown in the expansion's text.
  EXPECT_EQ(r.err, "Malformed argument list for macro `TWICE'.\nA syntax error in expression, near `20'.\n");
  // Without a process or a listing no scope applies; the program without macro
  // information knows none.
  EXPECT_EQ(run("macro_program", {"print LIMIT"}).err, "No symbol \"LIMIT\" in current context.\n");
  EXPECT_EQ(run("macro_program_plain", {"break first", "run", "print LIMIT"}).err,
            "No symbol \"LIMIT\" in current context.\n");
}

}  // namespace

// What only a terminal sees: the radix confirmations, and "x" continued by an empty line.
#include <gtest/gtest.h>

#include <string>

#include "tests/dorv/dorv_run.h"

using ixo::test::run_dorv_on_terminal;
using ixo::test::ScratchDir;

namespace {

// The settings build on each other within one session: "set radix" without a number puts both back
// to 10, so the first "show radix" gives one line, and output radix 8 then makes the second give
// two. Radix 7 is refused.
TEST(DorvPrintTerminal, RadixConfirmationsAndExamineContinued) {
  ScratchDir dir;
  std::string program = std::string(IXO_FIXTURE_DIR) + "/print_values";
  std::string out = run_dorv_on_terminal(
      {program}, "set output-radix 16\nset input-radix 10\nset radix\nshow radix\nset output-radix 8\nshow radix\n"
                 "set radix 7\nx/2xw runs\n\nquit\n",
      dir);
  // Each text is looked for anywhere in the terminal's output, so their order is not checked. Two
  // words of 4 bytes put the continued "x" at runs+8.
  for (const char* text : {"Output radix now set to decimal 16, hex 10, octal 20.\n",
                           "Input radix now set to decimal 10, hex a, octal 12.\n",
                           "Input and output radices now set to decimal 10, hex a, octal 12.\n",
                           "Input and output radices set to decimal 10, hex a, octal 12.\n",
                           "Output radix now set to decimal 8, hex 8, octal 10.\n",
                           "Input radix set to decimal 10, hex a, octal 12.\nOutput radix set to decimal 8, hex 8, "
                           "octal 10.\n",
                           "Unsupported output radix ``decimal 7''; output radix unchanged.\n", " <runs>:\t",
                           // The empty line goes on after the last unit.
                           " <runs+8>:\t"})
    EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
}

}  // namespace

// The maintenance commands that need no program, the demangling style, and the licence.
#include <gtest/gtest.h>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

// Fixes the options to -nx -q; the strings go into DorvCase by position, so their order must match
// its fields.
DorvCase typed(std::string name, std::string input, std::string out, std::string err = "") {
  return {std::move(name), {"-nx", "-q"}, std::move(input), std::move(out), std::move(err)};
}

TEST(DorvMaintenance, CommandsWithoutAProgram) {
  // Missing arguments of the maintenance commands are reported on the standard output, between the
  // prompts, while an undefined command and a bad setting go to the error string. A deprecated
  // command warns at its first use only: "echo a" prints the warning, "echo b" does not, and "echo
  // c" runs after the mark is taken off. Deprecating the alias q leaves "echo" silent, and that
  // case ends without a closing prompt because q, after its warning, still quits. "mt show" puts
  // the name of each setting before its sentence; "mt show profile" gives the sentence alone.
  expect_dorv_cases({
      typed("mt is maintenance and i its info", "mt i\n",
            "(dorv) \"maintenance info\" must be followed by the name of an info command.\n"
            "List of maintenance info subcommands:\n\n"
            "maintenance info breakpoints -- Status of all breakpoints\n"
            "maintenance info psymtabs -- List the partial symbol tables of every object file\n"
            "maintenance info sections -- List the ZEL sections of the exec and core files\n"
            "maintenance info symtabs -- List the symbol tables of every object file\n\n"
            "Type \"help maintenance info\" followed by maintenance info subcommand name for \n"
            "full documentation.\nType \"apropos word\" to search for commands related to \"word\".\n"
            "Command name abbreviations are allowed if unambiguous.\n(dorv) "),
      typed("demangle", "maintenance demangle _Z3fooi\nmt demangle _ZN1A1bEv\nmt demangle xyz\nmt demangle\n",
            "(dorv) foo(int)\n(dorv) A::b()\n(dorv) Can't demangle \"xyz\"\n"
            "(dorv) \"maintenance demangle\" takes an argument to demangle.\n(dorv) "),
      typed("time and space take numbers", "mt time\nmt space\nmt time 0\nmt space 0\n",
            "(dorv) \"maintenance time\" takes a numeric argument.\n"
            "(dorv) \"maintenance space\" takes a numeric argument.\n(dorv) (dorv) (dorv) "),
      typed("deprecating a command and an alias",
            "mt deprecate\nmt undeprecate\nmt deprecate nosuch\n"
            "mt deprecate echo \"say\"\necho a\\n\necho b\\n\nmt undeprecate echo\necho c\\n\n"
            "alias-check\n",
            "(dorv) \"maintenance deprecate\" takes an argument, \nthe command you want to deprecate, and "
            "optionally the replacement command \nenclosed in quotes.\n"
            "(dorv) \"maintenance undeprecate\" takes an argument, \nthe command you want to undeprecate.\n"
            "(dorv) Can't find command 'nosuch' to deprecate.\n"
            "(dorv) (dorv) Warning: command 'echo' is deprecated.\nUse 'say'.\n\na\n(dorv) b\n(dorv) (dorv) c\n(dorv) (dorv) ",
            "Undefined command: \"alias-check\".  Try \"help\".\n"),
      typed("deprecating an alias leaves its command", "mt deprecate q\necho x\\n\nq\n",
            "(dorv) (dorv) x\n(dorv) Warning: 'q', an alias for the command 'quit' is deprecated.\nNo alternative known.\n\n"),
      typed("settings", "show watchdog\nset watchdog 5\nshow watchdog\nmt show\nmt show profile\n",
            "(dorv) Watchdog timer is 0.\n(dorv) (dorv) Watchdog timer is 5.\n"
            "(dorv) dwarf2 max-cache-age:  The upper bound on the age of cached dwarf2 compilation units is 5.\n"
            "profile:  Internal profiling is off.\n(dorv) Internal profiling is off.\n(dorv) "),
      typed("demangling style", "show demangle-style\nset demangle-style none\nshow demangle-style\nset demangle-style\n",
            "(dorv) The current C++ demangling style is \"auto\".\n(dorv) (dorv) The current C++ demangling "
            "style is \"none\".\n(dorv) (dorv) ",
            "Requires an argument. Valid arguments are none, auto, ixo, lucid, arm, hp, edg, ixo-v3, java, kemb.\n"),
  });
}

TEST(DorvMaintenance, LicenceTexts) {
  ScratchDir dir;
  // Two commands print the licence in two parts, and the echo between them supplies the newline
  // that joins them. With -batch and all commands given by -ex, the session needs no input and
  // prints no prompts that would have to be taken out.
  RunResult r = run_dorv({"licence", {"-nx", "-batch", "-ex", "show copying", "-ex", "echo \\n", "-ex", "info warranty"}}, dir);
  // The expected text is the whole LICENSE file of the source tree, read when the test runs. The
  // tree must therefore be present, and an edit to that file fails the test unless what the two
  // commands print changes with it.
  EXPECT_EQ(r.out, read_file(std::string(IXO_SOURCE_DIR) + "/LICENSE"));
  EXPECT_EQ(r.err, "");
}

}  // namespace

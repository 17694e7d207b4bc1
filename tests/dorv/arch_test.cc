// The architecture settings, the register-group and architecture dumps, and the C++ ABI
// commands, as a user sees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

// Checks dorv's settings and dumps by comparing whole sessions as text. A typed case sends its
// input down a pipe, so the commands are not echoed and the expected output holds a "(dorv) "
// prompt for each command plus one for the end of input. Two prompts in a row therefore mean that
// a command printed nothing, often because its message went to the error text. The register-group
// and architecture dumps are run in batch mode instead, where no prompts get in the way of
// comparing or parsing them.
DorvCase typed(std::string name, std::string input, std::string out, std::string err = "") {
  return {std::move(name), {"-nx", "-q"}, std::move(input), std::move(out), std::move(err)};
}

TEST(DorvArch, EndianArchitectureAndOsabiSettings) {
  // In the endian row five commands give six prompts; "set endian middle" fails, so two prompts
  // stand together at the end. Setting the byte order or architecture prints the new state at
  // once, while setting the OS ABI is silent, which is why its rows show the value after each
  // change.
  expect_dorv_cases({
      typed("endian", "show endian\nset endian big\nshow endian\nset endian auto\nset endian middle\n",
            "(dorv) The target endianness is set automatically (currently little endian)\n"
            "(dorv) The target is assumed to be big endian\n"
            "(dorv) The target is assumed to be big endian\n"
            "(dorv) The target endianness is set automatically (currently little endian)\n(dorv) (dorv) ",
            "Undefined item: \"middle\".\n"),
      typed("architecture", "show architecture\nset architecture i386:intel\nset processor auto\nset architecture\n",
            "(dorv) The target architecture is set automatically (currently i386)\n"
            "(dorv) The target architecture is assumed to be i386:intel\n"
            "(dorv) The target architecture is set automatically (currently i386)\n(dorv) (dorv) ",
            "Requires an argument. Valid arguments are i386, i386:x86-64, i8086, i386:intel, "
            "i386:x86-64:intel, auto.\n"),
      typed("osabi", "show osabi\nset osabi none\nshow osabi\nset osabi default\nshow osabi\nset osabi auto\n"
            "show osabi\nset osabi Plan9\n",
            "(dorv) The current OS ABI is \"auto\" (currently \"Ixo/Linux\").\n"
            "The default OS ABI is \"Ixo/Linux\".\n"
            "(dorv) (dorv) The current OS ABI is \"none\".\nThe default OS ABI is \"Ixo/Linux\".\n"
            "(dorv) (dorv) The current OS ABI is \"Ixo/Linux\".\nThe default OS ABI is \"Ixo/Linux\".\n"
            "(dorv) (dorv) The current OS ABI is \"auto\" (currently \"Ixo/Linux\").\n"
            "The default OS ABI is \"Ixo/Linux\".\n(dorv) (dorv) ",
            "Undefined item: \"Plan9\".\n"),
      typed("osabi choices", "set osabi\n", "(dorv) (dorv) ",
            "Requires an argument. Valid arguments are auto, default, none, SVR4, DJGPP, Ixo/Linux.\n"),
      typed("debug arch", "show debug arch\nset debug arch 2\nshow debug arch\nset debug arch 0\n",
            "(dorv) Architecture debugging is 0.\n(dorv) (dorv) Architecture debugging is 2.\n(dorv) (dorv) ",
            // Evaluating the 0 asks the architecture for its integer sizes and byte order.
            "dorvarch_int_bit called\ndorvarch_long_bit called\ndorvarch_byte_order called\n"
            "dorvarch_byte_order called\ndorvarch_byte_order called\n"),
  });
}

TEST(DorvArch, RegisterGroups) {
  const std::string table =
      " Group      Type      \n sse        user      \n mmx        user      \n general    user      \n"
      " float      user      \n all        user      \n save       internal  \n restore    internal  \n"
      " vector     user      \n system     user      \n";
  ScratchDir dir;
  // Three runs of one command: to standard output, to a file in the run's directory, and to a path
  // that cannot be opened.
  RunResult r = run_dorv({"reggroups", {"-nx", "-batch", "-ex", "maintenance print reggroups", "-ex",
                                        "maintenance print reggroups groups.txt", "-ex",
                                        "maintenance print reggroups /nonexistent/dir/groups.txt"}},
                         dir);
  // Equality with a single table also shows that the two runs given a file name printed nothing
  // here.
  EXPECT_EQ(r.out, table);
  EXPECT_EQ(read_file(dir.path() + "/groups.txt"), table);
  EXPECT_EQ(r.err, "maintenance print reggroups: No such file or directory.\n");
}

TEST(DorvArch, ArchitectureDumpIsAlphabetical) {
  ScratchDir dir;
  RunResult r = run_dorv({"dump", {"-nx", "-batch", "-ex", "maintenance print architecture"}}, dir);
  std::istringstream in(r.out);
  std::vector<std::string> names;
  std::string line, previous;
  int lines = 0;
  while (std::getline(in, line)) {
    // The prefix is 15 characters long. The assertion ends the test on any other line, so that the
    // substr below cannot start past the end of a short one.
    ASSERT_EQ(line.rfind("dorvarch_dump: ", 0), 0u) << line;
    lines++;
    std::string rest = line.substr(15);
    std::string name = rest.substr(0, rest.find(' '));
    // Takes the method's name out of its predicate: "dorvarch_read_pc_p()" has 20 characters, and
    // dropping 9 in front and the 4 of "_p()" leaves "read_pc". The name is kept for the next line
    // and not added to the list, where it would upset the sort check.
    if (name.rfind("dorvarch_", 0) == 0) {
      // A predicate stands right before its method.
      previous = name.substr(9, name.size() - 9 - 4);
      continue;
    }
    // Cleared after one comparison, since components without a predicate follow no such line.
    if (!previous.empty()) EXPECT_EQ(name, previous);
    previous.clear();
    names.push_back(name);
  }
  EXPECT_EQ(lines, 136);  // the configuration, 100 components, 4 header fields, 31 predicates
  EXPECT_EQ(names.front(), "DORV_NM_FILE");
  // The configuration line is not a component, so it is left out of the order check.
  names.erase(names.begin());
  // This one entry stands out of alphabetical order. Its place is pinned by its neighbour, and it
  // is then removed so that the rest can be checked as sorted.
  auto at = std::find(names.begin(), names.end(), "zel_arch_info");
  ASSERT_NE(at, names.end());
  EXPECT_EQ(at[-1], "believe_pcc_promotion");
  names.erase(at);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(names.back(), "write_pc");
  EXPECT_NE(r.out.find("dorvarch_dump: zel_arch_info = i386\n"), std::string::npos);
  // The newline in these searches ends the value, so that num_regs = 42 would not match 420.
  EXPECT_NE(r.out.find("dorvarch_dump: long_double_format = floatformat_i387_ext\n"), std::string::npos);
  EXPECT_NE(r.out.find("dorvarch_dump: decr_pc_after_break = 0x1\n"), std::string::npos);
  EXPECT_NE(r.out.find("dorvarch_dump: num_regs = 42\n"), std::string::npos);
  EXPECT_NE(r.out.find("dorvarch_dump: dorvarch_read_pc_p() = 0\n"), std::string::npos);
}

TEST(DorvArch, BacktraceSettings) {
  // A limit of 0 is shown as unlimited, and 2147483647 is refused. Showing the whole prefix puts
  // the setting's name before each sentence; showing a single setting does not.
  expect_dorv_cases({
      typed("backtrace settings", "show backtrace\nset backtrace past-main on\nset backtrace limit 2\nshow backtrace limit\n"
            "set backtrace limit 0\nshow backtrace limit\nshow backtrace past-entry\nset backtrace limit 2147483647\n",
            "(dorv) limit:  An upper bound on the number of backtrace levels is unlimited.\n"
            "past-entry:  Whether backtraces should continue past the entry point of a program is off.\n"
            "past-main:  Whether backtraces should continue past \"main\" is off.\n"
            "(dorv) (dorv) (dorv) An upper bound on the number of backtrace levels is 2.\n"
            "(dorv) (dorv) An upper bound on the number of backtrace levels is unlimited.\n"
            "(dorv) Whether backtraces should continue past the entry point of a program is off.\n(dorv) (dorv) ",
            "integer 2147483647 out of range\n"),
      typed("debug frame", "show debug frame\n", "(dorv) Frame debugging is 0.\n(dorv) "),
      typed("struct convention and flavour", "show struct-convention\nset struct-convention reg\nshow struct-convention\n"
            "show disassembly-flavor\nset disassembly-flavor intel\nshow disassembly-flavor\n",
            "(dorv) The convention for returning small structs is \"default\".\n(dorv) (dorv) "
            "The convention for returning small structs is \"reg\".\n(dorv) The disassembly flavor is \"att\".\n"
            "(dorv) (dorv) The disassembly flavor is \"intel\".\n(dorv) "),
  });
}

TEST(DorvArch, CppAbi) {
  // A bare "set cp-abi" lists the choices and is no error. While auto is selected, show names the
  // ABI it stands for; after an explicit choice it gives that ABI's description.
  expect_dorv_cases({
      typed("cp-abi", "show cp-abi\nset cp-abi nosuch\nset cp-abi\nset cp-abi auto\nset cp-abi ixo-v3\nshow cp-abi\n",
            "(dorv) The currently selected C++ ABI is \"auto\" (currently \"ixo-v2\").\n(dorv) (dorv) "
            "The available C++ ABIs are:\n  auto          Automatically selected; currently \"ixo-v2\"\n"
            "  ixo-v2        C++ Version 2 ABI\n  ixo-v3        C++ Version 3 ABI\n(dorv) (dorv) (dorv) "
            "The currently selected C++ ABI is \"ixo-v3\" (Ixo C++ Version 3 ABI).\n(dorv) ",
            "Could not find \"nosuch\" in ABI list\n"),
  });
}

}  // namespace

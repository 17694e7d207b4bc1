// C++ names on clang programs: qualified names without a process, names found from inside
// functions through their namespaces and using directives (a cycle of directives ends),
// anonymous namespaces through their file, and the maintenance commands' texts.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

std::string fixture(const std::string& name) { return std::string(IXO_FIXTURE_DIR) + "/" + name; }

// The printed values and the errors, in order, without the breakpoint and stop lines.
std::string values(const std::string& program, std::initializer_list<std::string> commands) {
  ScratchDir dir;
  std::vector<std::string> args = dorv_batch(commands);
  args.push_back(fixture(program));
  // Errors go to standard error; the value lines are all that standard output keeps here.
  RunResult r = run_dorv({program, args}, dir);
  std::istringstream out(r.out);
  std::string line, kept;
  while (std::getline(out, line))
    if (line.rfind("$", 0) == 0) kept += line + "\n";
  return kept + r.err;
}

TEST(CplusNames, QualifiedNamesWithoutAProcess) {
  // A class in a namespace names its destructor by its own last component; the name is
  // checked as the expression is read.
  EXPECT_EQ(values("cplus_names", {"print N::x", "print N::M::x", "print x", "print N::M::y + N::x",
                                   "print A::nothing", "print sizeof(N::S)", "print N::S::~S", "print N::S::~T",
                                   "output 1 ? 2 : N::S::~N"}),
            "$1 = 1\n$2 = 2\n$3 = 3\n$4 = 21\n$5 = 4\n"
            "No symbol \"nothing\" in namespace \"A\".\n"
            "member pointers to destructors not implemented yet\n"
            "name of destructor must equal name of class\n"
            "name of destructor must equal name of class\n");
}

TEST(CplusNames, LinkageNamesBeforeTheirUnitIsRead) {
  // The partial symbols are searched by the demangled name and matched by the linkage
  // name, so the first question already reads the unit.
  ScratchDir dir;
  std::vector<std::string> args =
      dorv_batch({"whatis _ZNK5Point4normEv", "whatis _ZN5Point5Inner5countEv", "whatis _ZNK5Point4normEv"});
  args.push_back(fixture("cplus_plain"));
  RunResult r = run_dorv({"plain", args}, dir);
  EXPECT_EQ(r.out, "type = int (const Point *)\ntype = int (void)\ntype = int (const Point *)\n");
  EXPECT_EQ(r.err, "");
}

TEST(CplusNames, TypesInsideAUnionOrAStructure) {
  // The union's nested type is Holder::Part, as the structure's is Keeper::Piece: found by
  // that name in casts and sizeof, and printed with it.
  EXPECT_EQ(values("cplus_names", {"print sizeof(Holder::Part)", "print (Holder::Part *) 0",
                                   "print *(Holder::Part *) &held_part", "print sizeof(Keeper::Piece)",
                                   "print (Keeper::Piece *) 0", "print sizeof(Holder::Nothing)"}),
            "$1 = 4\n$2 = (Holder::Part *) 0x0\n$3 = {q = 7}\n$4 = 2\n$5 = (Keeper::Piece *) 0x0\n"
            "There is no field named Nothing\n");
}

TEST(CplusNames, EnumeratorsThroughTheirEnumeration) {
  EXPECT_EQ(values("cplus_names", {"print N::Kind::part", "print N::Kind::tool", "print N::kind == N::Kind::part",
                                   "print (int)N::Kind::part", "print N::Kind::none",
                                   "print &N::Kind::tool"}),
            "$1 = N::part\n$2 = N::tool\n$3 = true\n$4 = 5\n"
            "There is no field named none\n"
            "Attempt to take address of value not located in memory.\n");
}

TEST(CplusNames, TemplateInstanceNamedAsTyped) {
  // The arguments are read as the compiler writes them, whatever their spacing.
  EXPECT_EQ(values("cplus_names", {"break N::in_n", "run", "print N::twice<int>(4)", "print N::twice< int >(3)",
                                   "print twice< int >(5)", "print twice<char>(1)", "print N::twice<char>(1)"}),
            "$1 = 8\n$2 = 6\n$3 = 10\nNo symbol \"twice<char>\" in current context.\n"
            "No symbol \"twice<char>\" in namespace \"N\".\n");
}

TEST(CplusNames, InnermostNamespaceFirst) {
  EXPECT_EQ(values("cplus_names", {"break N::M::in_m", "run", "print x", "print y"}), "$1 = 2\n$2 = 20\n");
  EXPECT_EQ(values("cplus_names", {"break N::in_n", "run", "print x", "print M::y"}), "$1 = 1\n$2 = 20\n");
  EXPECT_EQ(values("cplus_names", {"break main", "run", "print x"}), "$1 = 3\n");
}

TEST(CplusNames, UsingDirectives) {
  // "using namespace U;" inside a function of Client makes U visible there, not globally.
  EXPECT_EQ(values("cplus_names", {"break Client::uses_u", "run", "print u_only"}), "$1 = 30\n");
  EXPECT_EQ(values("cplus_names", {"break main", "run", "print u_only"}),
            "No symbol \"u_only\" in current context.\n");
  // A and B use each other: both directions work and a name in neither ends the walk.
  EXPECT_EQ(values("cplus_names", {"break A::from_a", "run", "print b_value", "print a_value", "print B::a_value",
                                   "print nothing", "print A::nothing"}),
            "$1 = 11\n$2 = 10\n$3 = 10\n"
            "No symbol \"nothing\" in current context.\n"
            "No symbol \"nothing\" in namespace \"A\".\n");
}

TEST(CplusNames, AnonymousNamespacesThroughTheirFile) {
  EXPECT_EQ(values("cplus_names", {"break main", "run", "print hidden", "print Outer::inner_hidden",
                                   "print inner_hidden"}),
            "$1 = 5\n$2 = 6\nNo symbol \"inner_hidden\" in current context.\n");
  EXPECT_EQ(values("cplus_names", {"break Outer::use_inner", "run", "print inner_hidden"}), "$1 = 6\n");
}

TEST(CplusNames, MaintenanceCommands) {
  ScratchDir dir;
  RunResult r = run_dorv({"maint",
                          dorv_batch({"maintenance cplus first_component A<B::C>::D",
                                      "maintenance cp first_component operator()::x",
                                      "maintenance cplus first_component", "maintenance cplus namespace",
                                      "maintenance cplus"})},
                         dir);
  EXPECT_EQ(r.out,
            "A<B::C>\n"
            "operator()\n"
            "Possible namespaces:\n"
            "\"maintenance cplus\" must be followed by the name of a command.\n"
            "List of maintenance cplus subcommands:\n\n"
            "maintenance cplus first_component -- Print the first class/namespace component of NAME\n"
            "maintenance cplus namespace -- Print the list of possible C++ namespaces\n\n"
            "Type \"help maintenance cplus\" followed by maintenance cplus subcommand name \n"
            "for full documentation.\n"
            "Type \"apropos word\" to search for commands related to \"word\".\n"
            "Command name abbreviations are allowed if unambiguous.\n");
  EXPECT_EQ(r.err, "");
  // A unit without namespace information: its qualified names' scopes, deepest first.
  ScratchDir dir2;
  RunResult plain = run_dorv({"plain", {"-batch", "-nx", "-ex", "maintenance cplus namespace", fixture("cplus_plain")}}, dir2);
  EXPECT_EQ(plain.out, "Possible namespaces:\nPoint::Inner\nPoint\n");
}

}  // namespace

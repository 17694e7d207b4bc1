// Modula-2 in a batch run without a program: its place in the "set language" list, its
// constants and their types, and its errors.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

TEST(LangsModula2, ConstantsTypesAndErrors) {
  expect_dorv_cases({
      {"constants",
       dorv_batch({"set language modula-2", "print 0FFH", "print 17C", "print 10B", "whatis 5", "whatis -5",
                   "print -5", "print 7 DIV 2", "print 1.5", "show language"}),
       "",
       "$1 = 255\n$2 = 15 '\\017'\n$3 = 8\ntype = CARDINAL\ntype = INTEGER\n$4 = -5\n$5 = 3\n$6 = 1.5\n"
       "the current source language is \"modula-2\".\n",
       ""},
      {"errors",
       dorv_batch({"set language modula-2", "print 1E3", "print {1, 2}", "print x", "print -)", "whatis 5"}),
       "",
       "type = CARDINAL\n",
       "Invalid digit 'E' in number.\nSets are not implemented.\n"
       "No symbol table is loaded.  Use the \"symbol-file\" command.\n"
       "A syntax error in expression, near `)'.\n"},
  });
}

TEST(LangsModula2, ListedInSetLanguage) {
  ScratchDir dir;
  RunResult r = run_dorv({"list", dorv_batch({"set language"})}, dir);
  EXPECT_NE(r.out.find("\nmodula-2         Use the Modula-2 language\n"), std::string::npos) << r.out;
  EXPECT_LT(r.out.find("\nc                "), r.out.find("\nmodula-2 "));
}

}  // namespace

namespace {

// A unit marked as Modula-2: its frame sets the language, and open arrays print, index
// and answer HIGH through their contents pointer; a pointer to CHAR shows its text.
TEST(LangsModula2, OpenArraysOfAModula2Frame) {
  for (const char* fixture : {"langs_m2_open_no_pie", "langs_m2_open_pie"}) {
    SCOPED_TRACE(fixture);
    ScratchDir dir;
    std::vector<std::string> args =
        dorv_batch({"break main", "run", "show language", "print oc", "print oi", "ptype oi", "print oc[1]",
                    "print HIGH(oc)", "print HIGH(nums)", "print oi[2]", "print yes", "print letter", "ptype nums",
                    "print oc._m2_contents"});
    args.push_back(fixture_path(fixture));
    RunResult r = run_dorv({"open arrays", args}, dir);
    size_t from = r.out.find("the current source language");
    ASSERT_NE(from, std::string::npos) << r.out;
    std::string tail = std::regex_replace(r.out.substr(from), std::regex("0x[0-9a-f]+"), "ADDR");
    EXPECT_EQ(tail,
              "the current source language is \"auto; currently modula-2\".\n"
              "$1 = {\"hello\", HIGH = 4}\n"
              "$2 = {10, 20, 30, HIGH = 2}\n"
              "type = ARRAY OF int\n"
              "$3 = 101 'e'\n"
              "$4 = 4\n"
              "$5 = {10, 20, 30}\n"
              "$6 = 30\n"
              "$7 = TRUE\n"
              "$8 = 65 'A'\n"
              "type = ARRAY [0..2] OF int\n"
              "$9 = ADDR \"hello\"\n");
  }
}

}  // namespace

namespace {

// A set type of a unit's debugging information is read and printed by ranges of members.
TEST(LangsModula2, SetOfAUnit) {
  std::vector<std::string> args = dorv_batch({"set language modula-2", "print s", "ptype s", "whatis s"});
  args.push_back(fixture_path("langs_m2_set"));
  expect_dorv_cases({{"set", args, "", "$1 = {1..3, 7}\ntype = SET [0..31]\ntype = SET [0..31]\n", ""}});
}

}  // namespace

// Fortran in a batch run without a program: its place in the "set language" list, its
// constants, its errors, and "info common" without a frame.
#include <gtest/gtest.h>

#include <string>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

TEST(LangsFortran, ConstantsAndErrors) {
  expect_dorv_cases({
      {"constants",
       dorv_batch({"set language fortran", "print .TRUE.", "print (1.5, -2)", "print 'it''s'", "print 2 ** 3 ** 2",
                   "print -2 ** 2", "print sizeof(complex_32)", "whatis 1 .lt. 2"}),
       "",
       "$1 = .TRUE.\n$2 = (1.5,-2)\n$3 = 'it's'\n$4 = 512\n$5 = 4\n$6 = 24\ntype = logical*2\n",
       ""},
      {"errors", dorv_batch({"set language fortran", "print 1 .Eq. 1", "print ''", "info common"}), "", "",
       "A syntax error in expression, near `.Eq. 1'.\nInvalid character ''' in expression.\nNo frame selected\n"},
  });
}

TEST(LangsFortran, ListedInSetLanguage) {
  ScratchDir dir;
  RunResult r = run_dorv({"list", dorv_batch({"set language"})}, dir);
  size_t fortran = r.out.find("\nfortran          Use the Fortran language\n");
  EXPECT_NE(fortran, std::string::npos) << r.out;
  EXPECT_LT(r.out.find("\nminimal "), fortran);
  EXPECT_LT(fortran, r.out.find("\nmodula-2 "));
}

}  // namespace

// Internal problems: the report, its two questions, and what each answer does. A debugger
// whose input is not a terminal answers yes to both and aborts, leaving (here: not
// leaving, the core size is 0) a core file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include "dorv/errors/errors.h"
#include "dorv/tests/test_env.h"
#include "dorv/shell/top.h"
#include "dorv/output/ui_file.h"

namespace t = ixo::dorv::test;

namespace {

// In the child of a death test: no core file, standard input not a terminal, and the
// debugger's output on the standard error that the test matches.
void prepare_child() {
  struct rlimit none = {0, 0};
  setrlimit(RLIMIT_CORE, &none);
  int fd = open("/dev/null", O_RDONLY);
  dup2(fd, 0);
  close(fd);
  t::reset_output();
  dorv_stdout = stdio_fileopen(stderr);
  dorv_stderr = dorv_stdout;
  instream = stdin;
}

TEST(InternalProblemDeathTest, QuestionsTakeTheirDefaultWithoutATerminal) {
  EXPECT_EXIT(
      {
        prepare_child();
        internal_error("frob.cc", 42, "%s went wrong", "it");
      },
      testing::KilledBySignal(SIGABRT),
      "frob.cc:42: internal-error: it went wrong\n"
      "A problem internal to DORV has been detected,\n"
      "further debugging may prove unreliable.\n"
      "Quit this debugging session\\? \\(y or n\\) \\[answered Y; input not from terminal\\]\n"
      "frob.cc:42: internal-error: it went wrong\n"
      "A problem internal to DORV has been detected,\n"
      "further debugging may prove unreliable.\n"
      "Create a core file of DORV\\? \\(y or n\\) \\[answered Y; input not from terminal\\]\n");
}

TEST(InternalProblemDeathTest, ConfirmOffAnswersSilently) {
  EXPECT_EXIT(
      {
        prepare_child();
        caution = 0;
        internal_warning("w.cc", 1, "odd");
      },
      testing::KilledBySignal(SIGABRT), "^$");
}

TEST(InternalProblemDeathTest, QuittingWithoutACoreExitsWithOne) {
  EXPECT_EXIT(
      {
        prepare_child();
        internal_error_problem.should_dump_core = AUTO_BOOLEAN_FALSE;
        nomem(12);
      },
      testing::ExitedWithCode(1),
      "virtual memory exhausted: can't allocate 12 bytes.\n.*Quit this debugging session");
}

TEST(InternalProblem, GoingOnReturnsOrThrows) {
  t::reset_output();
  internal_warning_problem.should_quit = AUTO_BOOLEAN_FALSE;
  internal_warning_problem.should_dump_core = AUTO_BOOLEAN_FALSE;
  internal_warning("w.cc", 2, "only a warning");  // returns
  internal_error_problem.should_quit = AUTO_BOOLEAN_FALSE;
  internal_error_problem.should_dump_core = AUTO_BOOLEAN_FALSE;
  dorv_exception e = try_catch(RETURN_MASK_ALL, [] { internal_error("e.cc", 3, "bad"); });
  EXPECT_EQ(e.reason, REASON_ERROR);
  EXPECT_EQ(e.message, nullptr);
  // A second problem after a recovered one is reported afresh, not as a recursion.
  e = try_catch(RETURN_MASK_ALL, [] { internal_error("e.cc", 4, "again"); });
  EXPECT_EQ(e.reason, REASON_ERROR);
  internal_warning_problem = {"internal-warning", AUTO_BOOLEAN_AUTO, AUTO_BOOLEAN_AUTO};
  internal_error_problem = {"internal-error", AUTO_BOOLEAN_AUTO, AUTO_BOOLEAN_AUTO};
}

}  // namespace

// Questions answered from a terminal-like input: each case runs in a child whose standard
// input holds the typed answers and whose exit status is the answer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "dorv/errors/errors.h"
#include "dorv/tests/test_env.h"
#include "dorv/shell/top.h"
#include "dorv/output/ui_file.h"

namespace t = ixo::dorv::test;

namespace {

// Puts typed text on standard input through a pipe, so that questions can be checked in the child
// processes of death tests. The write end is closed, which makes reading past the text give end of
// file. Output goes to stderr because EXPECT_EXIT matches its pattern against that stream, while
// the exit status carries the answer.
void answer_from(const char* typed) {
  int fds[2];
  if (pipe(fds) != 0) _exit(100);
  if (write(fds[1], typed, strlen(typed)) < 0) _exit(100);
  close(fds[1]);
  dup2(fds[0], 0);
  close(fds[0]);
  t::reset_output();  // no input stream: questions are read as from the terminal
  dorv_stdout = stdio_fileopen(stderr);
}

TEST(QueryDeathTest, AnswersTypedAtTheTerminal) {
  EXPECT_EXIT(
      {
        answer_from("yes please\n");
        exit(query("Go %s? ", "on"));
      },
      testing::ExitedWithCode(1), "^Go on\\? \\(y or n\\) $");
  // 'M' matches neither answer, so the whole first line is dropped and the question is shown
  // again; 'N' then gives 0.
  EXPECT_EXIT(
      {
        answer_from("maybe\nN\n");
        exit(query("Go? "));
      },
      testing::ExitedWithCode(0), "^Go\\? \\(y or n\\) Please answer y or n\\.\nGo\\? \\(y or n\\) $");
  EXPECT_EXIT(
      {
        answer_from("\n");
        exit(nquery("Risky? "));
      },
      testing::ExitedWithCode(0), "^Risky\\? \\(y or \\[n\\]\\) $");
  EXPECT_EXIT(
      {
        answer_from("");
        exit(yquery("Sure? "));
      },
      testing::ExitedWithCode(1), "^Sure\\? \\(\\[y\\] or n\\) EOF \\[assumed Y\\]\n$");
  EXPECT_EXIT(
      {
        answer_from("\n");
        annotation_level = 2;
        exit(yquery("A? "));
      },
      testing::ExitedWithCode(1), "^\n\032\032pre-query\nA\\? \\(\\[y\\] or n\\) \n\032\032query\n\n\032\032post-query\n$");
}

// With instream set to stdin and /dev/null behind it, no terminal is found. The "Silent?" question
// adds nothing to the expected output, since caution is 0 there.
TEST(Query, WithoutATerminalTheDefaultIsTaken) {
  t::reset_output();
  instream = stdin;
  int fd = open("/dev/null", O_RDONLY);
  int saved = dup(0);
  dup2(fd, 0);
  close(fd);
  EXPECT_EQ(nquery("Delete %d? ", 3), 0);
  EXPECT_EQ(query("Quit? "), 1);
  caution = 0;
  EXPECT_EQ(nquery("Silent? "), 0);
  caution = 1;
  // Gives later tests their standard input back.
  dup2(saved, 0);
  close(saved);
  instream = nullptr;
  EXPECT_EQ(t::take_stdout(),
            "Delete 3? (y or [n]) [answered N; input not from terminal]\n"
            "Quit? (y or n) [answered Y; input not from terminal]\n");
}

}  // namespace

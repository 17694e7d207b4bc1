// The command line the shell runs to start the program: the file name between apostrophes
// whatever it holds, the argument string as typed.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "dorv/infrun/fork_child.h"

namespace {

TEST(ShellCommandLine, NameQuotedArgumentsAsTyped) {
  struct Case {
    const char* name;
    const char* args;
    const char* shell;
    const char* line;
  };
  const Case cases[] = {
      {"/tmp/prog", "", "/bin/sh", "exec '/tmp/prog' "},
      {"/tmp/my prog", "x > out", "/bin/sh", "exec '/tmp/my prog' x > out"},
      // An apostrophe is closed, escaped and reopened.
      {"/tmp/it's", "a", "/bin/sh", "exec '/tmp/it'\\''s' a"},
      // Only a csh-family shell expands "!" between apostrophes.
      {"/tmp/hi!", "!x", "/bin/sh", "exec '/tmp/hi!' !x"},
      {"/tmp/hi!", "!x", "/bin/tcsh", "exec '/tmp/hi\\!' !x"},
      {"/tmp/hi!", "", "/usr/local/bin/csh", "exec '/tmp/hi\\!' "},
      {"/tmp/a*b", "*", "/bin/bash", "exec '/tmp/a*b' *"},
  };
  for (const Case& c : cases) EXPECT_EQ(shell_command_line(c.name, c.args, c.shell), c.line) << c.name;
}

TEST(ShellCommandLine, TheShellRunsTheNamedProgram) {
  // A program whose name holds an apostrophe, a blank and "!" runs with its arguments
  // split and expanded by the shell.
  char dir_template[] = "/tmp/shell_line_XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  std::string dir = dir_template;
  std::string name = dir + "/it's a !name";
  ASSERT_EQ(symlink("/bin/echo", name.c_str()), 0);
  std::string line = shell_command_line(name.c_str(), "one  \"two three\" $((1+2))", "/bin/sh");
  setenv("LINE", line.c_str(), 1);
  FILE* out = popen("/bin/sh -c \"$LINE\"", "r");
  ASSERT_NE(out, nullptr);
  char buf[256] = {};
  size_t n = fread(buf, 1, sizeof buf - 1, out);
  EXPECT_EQ(pclose(out), 0);
  EXPECT_EQ(std::string(buf, n), "one two three 3\n");
  unlink(name.c_str());
  rmdir(dir.c_str());
}

}  // namespace

// The scripting layer: user-defined commands with arguments and documentation, control
// structures, hooks, command files with positioned errors, nesting limits and tracing.
#include <gtest/gtest.h>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

// Sources the script s.dv (written first) from the prompt, then types the rest.
DorvCase sourced(std::string name, std::string script, std::string out, std::string err = "",
                 std::string more = "") {
  // The "source" line is the first line of input, so every expected output starts with the prompt
  // that preceded it. Each line of more adds one prompt, and the end of input adds the last. With
  // "help greet\nshow user greet\ngreet\n" that makes five prompts. Lines in more need their own
  // newline.
  DorvCase c{std::move(name), {"-nx", "-q"}, "source s.dv\n" + more, std::move(out), std::move(err)};
  c.files = {{"s.dv", std::move(script), 0644}};
  return c;
}

TEST(DorvScripts, UserCommandsArgumentsAndDocumentation) {
  // Document text loses its blank lines, its "#" lines and the spaces around each line, and a body
  // shown by "show user" has lost its blank lines. A misplaced else ends the definition on the
  // spot, so the following "echo y" runs at the top level and "bad" later prints nothing.
  expect_dorv_cases({
      sourced("arguments, if and else, documentation, show user",
              "define greet\n  echo hello $arg0 and $arg1, $argc args\\n\n  if $argc\n    echo some\\n\n"
              "  else\n    echo none\\n\n  end\nend\n"
              "document greet\nSay hello.\n\n# dropped\n  Second line.  \nend\n"
              "greet a 'b c'\n",
              "(dorv) hello a and 'b c', 2 args\nsome\n"
              "(dorv) Say hello.\nSecond line.\n"
              "(dorv) User command greet:\n  echo hello $arg0 and $arg1, $argc args\\n\n  if $argc\n    echo some\\n\n"
              "  else\n    echo none\\n\n  end\n\n(dorv) (dorv) ",
              "Missing argument 0 in user function.\n", "help greet\nshow user greet\ngreet\n"),
      sourced("a missing argument stops the sourced file at its line",
              "define q3\necho $arg3\nend\nq3 a 'b \"c' \"d e\"\necho not reached\n", "(dorv) (dorv) f(dorv) ",
              "{dir}/s.dv:4: Error in sourced command file:\nMissing argument 3 in user function.\n",
              "q3 a 'b \"c' \"d e\" f\n"),
      sourced("eleven arguments", "define many\necho $argc\\n\nend\nmany 1 2 3 4 5 6 7 8 9 10\n",
              "(dorv) 10\n(dorv) (dorv) ", "user defined function may only have 10 arguments.\n",
              "many 1 2 3 4 5 6 7 8 9 10 11\n"),
      sourced("a command without a body leaves the caller's arguments",
              "define nobody\nend\ndefine outer\nnobody x y\necho $arg0 $argc\\n\nend\nouter a\n",
              "(dorv) a 1\n(dorv) "),
      sourced("names: folded to lower case, redefined, refused",
              "define Upper\necho up\\n\nend\nupper\ndefine upper\necho again\\n\nend\nUPPER\n",
              "(dorv) up\nRedefine command \"upper\"? (y or n) [answered Y; input not from terminal]\nagain\n"
              "(dorv) (dorv) (dorv) (dorv) (dorv) ",
              "Argument required (name of command to define).\nJunk in argument list: \".y\"\n"
              "Command \"echo\" is built-in.\nNot a user command.\n",
              "define\ndefine x.y\ndocument echo\nshow user echo\n"),
      sourced("an else outside an if leaves the command without a body",
              "define bad\necho x\nelse\necho y\\n\n", "(dorv) y\n(dorv) (dorv) (dorv) ", "",
              "bad\nshow user bad\n"),
  });
}

// The number of plus signs is the depth: one for a line of the sourced file, two inside the user
// command, three inside its while. "end" lines are not traced. Turning tracing on leaves no line,
// while turning it off does, as it is still on when that command is read.
TEST(DorvScripts, ControlStructuresHooksAndTracing) {
  // A loop_break inside an if leaves the enclosing while, so the echo after the inner end is
  // skipped as well. The hook bodies use echo themselves, yet [pre] and [post] appear once each.
  expect_dorv_cases({
      sourced("while, nested if, loop_break",
              "define loop\n  while 1\n    if 0\n      echo never\\n\n    else\n      echo in\\n\n      loop_break\n"
              "    end\n    echo never\\n\n  end\n  echo after\\n\nend\nloop\n"
              "if 1\n  while 1\n    loop_break\n  end\n  echo top-level\\n\nend\n",
              "(dorv) in\nafter\ntop-level\n(dorv) "),
      sourced("tracing nests with the depth",
              "define loop\n  while 1\n    loop_break\n  end\n  echo after\\n\nend\n"
              "set trace-commands on\nloop\nif 0\nend\nset trace-commands off\n",
              "(dorv) +loop\n++while 1\n+++loop_break\n++echo after\\n\nafter\n+if 0\n+set trace-commands off\n(dorv) "),
      sourced("hooks before and after, not run from inside themselves",
              "define hook-echo\necho [pre]\nend\ndefine hookpost-echo\necho [post]\\n\nend\necho body\n",
              "(dorv) [pre]body[post]\n(dorv) "),
      sourced("a hook of no command asks first",
              "define hook-nosuch\necho x\nend\n",
              "(dorv) Proceed? (y or n) [answered Y; input not from terminal]\n(dorv) User command hook-nosuch:\n  echo x\n\n"
              "(dorv) ",
              "warning: Your new `hook-nosuch' command does not hook any existing command.\n", "show user hook-nosuch\n"),
  });
}

// Builds a balanced script: nested_ifs(2) is "if 1", "if 1", "end", "end". All the openings come
// first, so line n of the script opens block n and a depth error can be checked by its line
// number.
std::string nested_ifs(int depth) {
  std::string s;
  for (int i = 0; i < depth; i++) s += "if 1\n";
  for (int i = 0; i < depth; i++) s += "end\n";
  return s;
}

TEST(DorvScripts, CommandFilesAndLimits) {
  DorvCase nested = sourced("a sourced file inside a sourced file", "echo one\\n\nsource inner.dv\necho no\\n\n",
                            "(dorv) one\ntwo\n(dorv) ",
                            "{dir}/s.dv:2: Error in sourced command file:\n{dir}/inner.dv:3: Error in sourced command file:\n"
                            "Undefined command: \"nosuch\".  Try \"help\".\n");
  // Added after s.dv, not in its place, because the source command needs both files.
  nested.files.push_back({"inner.dv", "echo two\\n\n\nnosuch\n", 0644});
  // The second "rec" is typed at the prompt, so its error comes without a file and line. At depth
  // 254 the error falls on the last "if 1", before the first end is read.
  expect_dorv_cases({
      nested,
      sourced("the call depth limit, and a fresh start afterwards",
              "define rec\nrec\nend\nset max-user-call-depth 5\nrec\n", "(dorv) (dorv) (dorv) ",
              "{dir}/s.dv:5: Error in sourced command file:\nMax user call depth exceeded -- command aborted.\n"
              "Max user call depth exceeded -- command aborted.\n",
              "rec\n"),
      sourced("253 nested blocks are read", nested_ifs(253) + "echo ok\\n\n", "(dorv) ok\n(dorv) "),
      sourced("254 are too deep", nested_ifs(254), "(dorv) (dorv) ",
              "{dir}/s.dv:254: Error in sourced command file:\nControl nesting too deep!\n"),
      sourced("conditions are required", "while\n", "(dorv) (dorv) ",
              "{dir}/s.dv:1: Error in sourced command file:\nif/while commands require arguments.\n"),
  });
}

}  // namespace

namespace {

// Piped input is read line by line; its end prints "quit" and leaves.
TEST(DorvScripts, EndOfPipedInputQuits) {
  ScratchDir dir;
  // Calls run_dorv directly to compare the raw output, including the "quit" after the last prompt,
  // which the expectations in the case tables leave out.
  RunResult r = run_dorv({"end of input", {"-nx", "-q"}, "echo a\\n\n"}, dir);
  EXPECT_EQ(r.out, "(dorv) a\n(dorv) quit\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

}  // namespace

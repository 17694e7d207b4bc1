// "set logging": the log file's bytes in copy and redirect modes, appending and
// overwriting, the state shown, files that cannot be opened, and interpreter switches.
#include <gtest/gtest.h>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

// One session and the three places where its text may end up. The log is always dorv.txt in the
// scratch directory, so the input must not name another file.
struct LogCase {
  std::string name;
  std::string input;
  // What reaches the screen. In copy mode this includes the error for "nosuch", in line with the
  // prompts; in redirect mode it holds just the text from before the start and after the stop, so
  // "Redirecting output" and "Done logging" follow each other with no prompt between them.
  std::string expect_out;
  std::string expect_err;
  // The whole file after the run, including what was left of old_log. It begins with the first
  // prompt after the start of logging and ends with the prompt at which logging was stopped; the
  // messages about starting and stopping are not in it.
  std::string expect_log;
  // An empty string means that no file is made, so a case cannot ask for a log file that exists
  // but is empty.
  std::string old_log = "";  // the log file's contents before the run, when it exists
};

// The prompts in the expected log count the commands read while it was open. With logging on, one
// command of the machine interface and one "echo after", the log is three prompts and "after": one
// prompt for each of the two commands and one for "set logging off". The result record
// ^done,value="2" is expected on the screen only.
TEST(DorvLogging, LogFileBytes) {
  const LogCase cases[] = {
      {"copy: output, prompts and errors reach the screen and the file",
       "set logging on\necho a\\n\nnosuch\nset logging off\necho b\\n\n",
       "(dorv) Copying output to dorv.txt.\n(dorv) a\n(dorv) Undefined command: \"nosuch\".  Try \"help\".\n"
       "(dorv) Done logging to dorv.txt.\n(dorv) b\n(dorv) ",
       "", "(dorv) a\n(dorv) Undefined command: \"nosuch\".  Try \"help\".\n(dorv) "},
      {"redirect: errors too go only to the file", "set logging redirect on\nset logging on\necho a\\n\nnosuch\nset logging off\n",
       "(dorv) (dorv) Redirecting output to dorv.txt.\nDone logging to dorv.txt.\n(dorv) ", "",
       "(dorv) a\n(dorv) Undefined command: \"nosuch\".  Try \"help\".\n(dorv) "},
      {"appending by default", "set logging redirect on\nset logging on\necho new\\n\nset logging off\n",
       "(dorv) (dorv) Redirecting output to dorv.txt.\nDone logging to dorv.txt.\n(dorv) ", "",
       "old\n(dorv) new\n(dorv) ", "old\n"},
      {"overwriting", "set logging overwrite on\nset logging redirect on\nset logging on\necho new\\n\nset logging off\n",
       "(dorv) (dorv) (dorv) Redirecting output to dorv.txt.\nDone logging to dorv.txt.\n(dorv) ", "",
       "(dorv) new\n(dorv) ", "old\n"},
      {"an interpreter switch keeps the logging",
       "set logging redirect on\nset logging on\ninterpreter-exec console \"echo in\\\\n\"\necho after\\n\n"
       "set logging off\n",
       "(dorv) (dorv) Redirecting output to dorv.txt.\nDone logging to dorv.txt.\n(dorv) ", "",
       "(dorv) in\n(dorv) after\n(dorv) "},
      {"the console is itself again after a command of the machine interface, logging on",
       "set logging on\ninterpreter-exec mi \"-data-evaluate-expression 1+1\"\necho after\\n\nset logging off\n",
       "(dorv) Copying output to dorv.txt.\n(dorv) ^done,value=\"2\"\n(dorv) \n(dorv) after\n"
       "(dorv) Done logging to dorv.txt.\n(dorv) ",
       "", "(dorv) (dorv) after\n(dorv) "},
      {"a log stopped under the machine interface is stopped for the console, which prints to the screen again",
       "set logging on\ninterpreter-exec mi \"-dorv-set logging off\"\necho after\\n\n"
       "interpreter-exec mi \"-data-evaluate-expression 1+1\"\n",
       "(dorv) Copying output to dorv.txt.\n(dorv) ^done\n(dorv) \n(dorv) after\n(dorv) ^done,value=\"2\"\n(dorv) \n(dorv) ",
       "", "(dorv) "},
      {"a second start appends to the same file",
       "set logging redirect on\nset logging on\necho 1\\n\nset logging off\nset logging on\necho 2\\n\nset logging off\n",
       "(dorv) (dorv) Redirecting output to dorv.txt.\nDone logging to dorv.txt.\n"
       "(dorv) Redirecting output to dorv.txt.\nDone logging to dorv.txt.\n(dorv) ",
       "", "(dorv) 1\n(dorv) (dorv) 2\n(dorv) "},
  };
  for (const LogCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a directory of its own: logs are appended to by default, so a dorv.txt left
    // by one case would show up in the next one's bytes.
    ScratchDir dir;
    // This has to come before the run, since the debugger must find the old contents when it opens
    // the log.
    if (!c.old_log.empty()) dir.write("dorv.txt", c.old_log);
    RunResult r = run_dorv({c.name, {"-nx", "-q"}, c.input}, dir);
    EXPECT_EQ(without_final_quit(r.out, c.expect_out), c.expect_out);
    EXPECT_EQ(r.err, c.expect_err);
    // Comparing the whole file tells appending from overwriting: with "old\n" there before, the
    // first must give "old\n(dorv) new\n(dorv) " and the second the same without "old\n".
    EXPECT_EQ(read_file(dir.path() + "/dorv.txt"), c.expect_log);
  }
}

TEST(DorvLogging, StateAndRefusals) {
  // A refused start still changes the settings. "set logging on other.txt" during logging leaves
  // dorv.txt open, but other.txt becomes the name for future logs and stays so after the stop. In
  // the same way, a file that cannot be opened is kept as the future name while logging stays off.
  // The second "set logging off" adds nothing to the screen but the next prompt.
  expect_dorv_cases({
      {"show logging, starting twice and stopping twice",
       {"-nx", "-q"},
       "show logging\nset logging on\nset logging on other.txt\nshow logging\nset logging off\nset logging off\n"
       "set logging overwrite on\nset logging redirect on\nshow logging\nshow logging file\nset logging\n",
       "(dorv) Future logs will be written to dorv.txt.\nLogs will be appended to the log file.\n"
       "Output will be logged and displayed.\n"
       "(dorv) Copying output to dorv.txt.\n"
       "(dorv) Already logging to dorv.txt.\n"
       "(dorv) Currently logging to \"dorv.txt\".\nFuture logs will be written to other.txt.\n"
       "Logs will be appended to the log file.\nOutput will be logged and displayed.\n"
       "(dorv) Done logging to dorv.txt.\n(dorv) (dorv) (dorv) "
       "(dorv) Future logs will be written to other.txt.\nLogs will overwrite the log file.\n"
       "Output will be sent only to the log file.\n"
       "(dorv) The current logfile is \"other.txt\".\n"
       "(dorv) \"set logging\" lets you log output to a file.\nUsage: set logging on [FILENAME]\n"
       "       set logging off\n       set logging file FILENAME\n       set logging overwrite [on|off]\n"
       "       set logging redirect [on|off]\n(dorv) "},
      {"a file that cannot be opened", {"-nx", "-q"}, "set logging on /nonexistent/log\nshow logging\n",
       "(dorv) (dorv) Future logs will be written to /nonexistent/log.\nLogs will be appended to the log file.\n"
       "Output will be logged and displayed.\n(dorv) ",
       "set logging: No such file or directory.\n"},
  });
}

// The machine interface's output cannot be redirected: starting says so (into the log,
// which is already in place), stopping has nothing to cancel and says nothing.
TEST(DorvLogging, UnderTheMachineInterface) {
  ScratchDir dir;
  // Redirecting is set before logging is started, because the warning checked below is about
  // redirection.
  RunResult r = run_dorv({"mi", {"-nx", "-q", "--interpreter=mi"},
                          "-dorv-set logging redirect on\n-dorv-set logging on\n-dorv-set logging off\n"},
                         dir);
  // One prompt at the start, then ^done and a prompt for each of the three commands: the warning
  // does not make "logging on" fail, and the records keep going to the standard output while the
  // log is open.
  EXPECT_EQ(r.out, "(dorv) \n^done\n(dorv) \n^done\n(dorv) \n^done\n(dorv) \n");
  EXPECT_EQ(r.err, "");
  // The warning is all that the log holds; no prompt or ^done is copied into it.
  EXPECT_EQ(read_file(dir.path() + "/dorv.txt"), "warning: Current output protocol does not support redirection\n");
}

}  // namespace

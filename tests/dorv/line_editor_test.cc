// The debugger on a pseudo-terminal of 80x24 with TERM=xterm and line editing on: the
// prompt, editing keys, history and its expansion, completion with Tab, the pager's
// continue prompt, interrupts, and the history file written at exit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/dorv/pty_terminal.h"
#include "tests/harness/harness.h"

using namespace ixo::test;

namespace {

using Terminal = PtyTerminal;

TEST(DorvLineEditor, EditingHistoryAndExpansion) {
  ScratchDir dir;
  Terminal t(dir);
  ASSERT_TRUE(t.expect(kPrompt));
  // Ctrl-A goes to the start of the line; Ctrl-B, Ctrl-D and Ctrl-E move and delete.
  // The editor redraws with control sequences, so only what the commands print is checked.
  ASSERT_TRUE(t.enter("cho hi\\n\x01" "e", "\nhi\n"));
  ASSERT_TRUE(t.enter("echo abXc\\n\x02\x02\x02\x02\x04\x05", "\nabc\n"));
  // Up arrow brings the last line back.
  ASSERT_TRUE(t.enter("\x1b[A", "\nabc\n"));
  ASSERT_TRUE(t.enter("set history expansion on"));
  ASSERT_TRUE(t.enter("!echo", "!echo\necho abc\\n\nabc\n"));
  ASSERT_TRUE(t.enter("!nosuch", "!nosuch: event not found\n"));
  t.send("show commands\r");
  ASSERT_TRUE(t.expect("    1  echo hi\\n\n    2  echo abc\\n\n    3  echo abc\\n\n    4  set history expansion on\n"
                       "    5  echo abc\\n\n"));
  ASSERT_TRUE(t.expect(kPrompt));
  // A backslash at the end continues the line at an empty prompt.
  t.send("echo con\\\rtinued\\n\r");
  ASSERT_TRUE(t.expect("\ncontinued\n"));
  ASSERT_TRUE(t.expect(kPrompt));
  EXPECT_EQ(t.quit(), 0);
}

// Types KEYS and Control-O: the line runs and prints SHOWS, and the prompt after it offers
// OFFERED.
::testing::AssertionResult operate(Terminal& t, const std::string& keys, const std::string& shows,
                                   const std::string& offered) {
  t.send(keys + "\x0f");
  if (::testing::AssertionResult r = t.expect(shows); !r) return r;
  if (::testing::AssertionResult r = t.expect(kPrompt); !r) return r;
  return t.expect(offered);
}

// Control-O runs the line taken from the history and offers the entry after it at the
// next prompt, so that a run of earlier commands is repeated with Control-O alone.
TEST(DorvLineEditor, OperateAndGetNext) {
  ScratchDir dir;
  Terminal t(dir);
  ASSERT_TRUE(t.expect(kPrompt));
  ASSERT_TRUE(t.enter("echo one\\n", "\none\n"));
  ASSERT_TRUE(t.enter("echo two\\n", "\ntwo\n"));
  ASSERT_TRUE(t.enter("echo three\\n", "\nthree\n"));
  ASSERT_TRUE(operate(t, "\x1b[A\x1b[A\x1b[A", "\none\n", "echo two\\n"));
  ASSERT_TRUE(operate(t, "", "\ntwo\n", "echo three\\n"));
  ASSERT_TRUE(t.enter("", "\nthree\n"));
  t.send("show commands\r");
  ASSERT_TRUE(t.expect("    4  echo one\\n\n    5  echo two\\n\n    6  echo three\\n\n"));
  ASSERT_TRUE(t.expect(kPrompt));
  EXPECT_EQ(t.quit(), 0);
}

// At the end of the history Control-O offers the accepted line again; in a limited history
// that is full, the accepted line pushes the oldest entry out, and the entry after the
// line taken from the history is still the one offered.
TEST(DorvLineEditor, OperateAndGetNextAtTheEdgesOfTheHistory) {
  ScratchDir dir;
  Terminal t(dir);
  ASSERT_TRUE(t.expect(kPrompt));
  ASSERT_TRUE(operate(t, "echo one\\n", "\none\n", "echo one\\n"));
  ASSERT_TRUE(t.enter("", "\none\n"));
  // The history holds "set history size 3", "echo two" and "echo three".
  ASSERT_TRUE(t.enter("set history size 3"));
  ASSERT_TRUE(t.enter("echo two\\n", "\ntwo\n"));
  ASSERT_TRUE(t.enter("echo three\\n", "\nthree\n"));
  ASSERT_TRUE(operate(t, "\x1b[A\x1b[A", "\ntwo\n", "echo three\\n"));
  ASSERT_TRUE(t.enter("", "\nthree\n"));
  EXPECT_EQ(t.quit(), 0);
}

TEST(DorvLineEditor, TabCompletesCommandsSettingsAndFileNames) {
  ScratchDir dir;
  dir.write("alpha.dv", "echo sourced\\n\n");
  dir.write("alpha.dv~", "echo backup\\n\n");
  Terminal t(dir);
  ASSERT_TRUE(t.expect(kPrompt));
  ASSERT_TRUE(t.enter("sho\tvers\t", "show version \nIxo dorv"));
  // Two Tabs list the values of a setting.
  t.send("set remotelogb\t\t\t");
  ASSERT_TRUE(t.expect("ascii  hex    octal"));
  ASSERT_TRUE(t.enter("he\t"));
  ASSERT_TRUE(t.enter("show remotelogbase", "\"hex\"."));
  // The backup file is never offered, so the name completes at once.
  ASSERT_TRUE(t.enter("source al\t", "source alpha.dv \nsourced\n"));
  EXPECT_EQ(t.quit(), 0);
}

TEST(DorvLineEditor, PagerAndInterrupts) {
  ScratchDir dir;
  dir.write("loop.dv",
            "define ticks\n  while 1\n    echo tick\\n\n    loop_continue\n    echo never\\n\n  end\nend\n");
  Terminal t(dir);
  ASSERT_TRUE(t.expect(kPrompt));
  t.send("help all\r");
  ASSERT_TRUE(t.expect("---Type <return> to continue, or q <return> to quit---"));
  t.send("\r");
  ASSERT_TRUE(t.expect("---Type <return> to continue, or q <return> to quit---"));
  ASSERT_TRUE(t.enter("q", "Quit\n"));
  t.send("help all\r");
  ASSERT_TRUE(t.expect("---Type <return> to continue, or q <return> to quit---"));
  t.send("\x03");
  ASSERT_TRUE(t.expect("Quit\n"));
  ASSERT_TRUE(t.expect(kPrompt));
  // At the prompt the typed text is dropped.
  t.send("echo partial");
  ASSERT_TRUE(t.expect("echo partial"));
  t.send("\x03");
  ASSERT_TRUE(t.expect("\nQuit\n"));
  ASSERT_TRUE(t.expect(kPrompt));
  ASSERT_TRUE(t.enter("echo fresh\\n", "\nfresh\n"));
  // A running loop stops at its next quit check.
  ASSERT_TRUE(t.enter("source loop.dv"));
  ASSERT_TRUE(t.enter("set height 0"));
  t.send("ticks\r");
  ASSERT_TRUE(t.expect("tick\ntick\n"));
  t.send("\x03");
  std::string before;
  ASSERT_TRUE(t.expect("Quit\n", &before));
  EXPECT_EQ(before.find("never"), std::string::npos);
  ASSERT_TRUE(t.expect(kPrompt));
  EXPECT_EQ(t.quit(), 0);
}

// With RUVIT in the environment (the debugger runs inside an editor's buffer) the pager
// never stops, though the width still comes from the terminal.
TEST(DorvLineEditor, RuvitTurnsPagePromptsOff) {
  ScratchDir dir;
  Terminal t(dir, {}, {{"RUVIT", "t"}});
  ASSERT_TRUE(t.expect(kPrompt));
  t.send("help all\r");
  std::string listing;
  ASSERT_TRUE(t.expect("\n" + std::string(kPrompt), &listing));
  EXPECT_EQ(listing.find("---Type <return>"), std::string::npos);
  EXPECT_NE(listing.find("Command class: user-defined"), std::string::npos);
  ASSERT_TRUE(t.enter("show width", "Number of characters dorv thinks are in a line is 80.\n"));
  EXPECT_EQ(t.quit(), 0);
}

TEST(DorvLineEditor, HistoryFileIsWrittenAtExit) {
  ScratchDir dir;
  {
    Terminal t(dir);
    ASSERT_TRUE(t.expect(kPrompt));
    ASSERT_TRUE(t.enter("set history save on"));
    ASSERT_TRUE(t.enter("echo one\\n"));
    EXPECT_EQ(t.quit(), 0);
  }
  EXPECT_EQ(read_file(dir.path() + "/.dorv_history"), "set history save on\necho one\\n\nquit\n");
  // The next session starts with it.
  Terminal t(dir);
  ASSERT_TRUE(t.expect(kPrompt));
  ASSERT_TRUE(t.enter("\x1b[A\x1b[A", "one\n"));
  EXPECT_EQ(t.quit(), 0);
}

// A body typed at the terminal: the prompts show the nesting; a question is answered.
TEST(DorvLineEditor, DefiningACommandAtTheTerminal) {
  ScratchDir dir;
  Terminal t(dir);
  ASSERT_TRUE(t.expect(kPrompt));
  t.send("define foo\r");
  ASSERT_TRUE(t.expect("Type commands for definition of \"foo\".\nEnd with a line saying just \"end\".\n>"));
  t.send("if 1\r");
  ASSERT_TRUE(t.expect("\n >"));
  t.send("echo x\\n\r");
  ASSERT_TRUE(t.expect("\n >"));
  t.send("end\r");
  ASSERT_TRUE(t.expect("\n>"));
  ASSERT_TRUE(t.enter("end"));
  ASSERT_TRUE(t.enter("foo", "\nx\n"));
  t.send("define foo\r");
  ASSERT_TRUE(t.expect("Redefine command \"foo\"? (y or n) "));
  ASSERT_TRUE(t.enter("n", "Command \"foo\" not redefined.\n"));
  EXPECT_EQ(t.quit(), 0);
}

// SIGQUIT is caught and has no effect; SIGTERM ends the debugger from the event loop.
TEST(DorvLineEditor, QuitAndTerminationSignals) {
  ScratchDir dir;
  Terminal t(dir);
  ASSERT_TRUE(t.expect(kPrompt));
  t.signal(SIGQUIT);
  ASSERT_TRUE(t.enter("echo alive\\n", "\nalive\n"));
  t.signal(SIGTERM);
  EXPECT_EQ(t.wait_exit(), 0);
}

// SIGTERM during a command of the command line ends the session at once, while a shell
// command still runs (it is left to finish), and the commands after it do not run.
TEST(DorvLineEditor, TerminationDuringACommandOfTheCommandLine) {
  ScratchDir dir;
  Terminal t(dir, {"-batch", "-ex", "shell echo RUNNING $$; exec sleep 60 </dev/null >/dev/null 2>&1", "-ex",
                   "echo NEXT\\n"});
  std::string pid;
  ASSERT_TRUE(t.expect("RUNNING "));
  ASSERT_TRUE(t.expect("\n", &pid));
  EXPECT_EQ(t.terminate_after(""), 0);
  EXPECT_EQ(kill(std::atoi(pid.c_str()), 0), 0) << "the shell command had ended first";
  kill(std::atoi(pid.c_str()), SIGKILL);
  EXPECT_FALSE(t.expect("NEXT"));
}

// Output of a shell command.
std::string shell_output(const std::string& command) {
  std::string out;
  FILE* f = popen(command.c_str(), "r");
  if (f == nullptr) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  pclose(f);
  return out;
}

// Waits up to 10 seconds for the tmux pane to show text (after the text after, if given).
bool pane_shows(const std::string& tmux, const std::string& text, const std::string& after = "") {
  for (int i = 0; i < 100; i++) {
    std::string pane = shell_output(tmux + " capture-pane -p -t t");
    size_t from = after.empty() ? 0 : pane.find(after);
    if (from != std::string::npos && pane.find(text, from) != std::string::npos) return true;
    usleep(100000);
  }
  return false;
}

// Job control needs a shell: the debugger runs under one in tmux, stops on Ctrl-Z at the
// prompt and shows the prompt again when the shell continues it.
TEST(DorvLineEditor, StopAtThePromptAndContinue) {
  if (std::system("command -v tmux >/dev/null") != 0) GTEST_SKIP() << "no tmux";
  ScratchDir dir;
  std::string tmux = "tmux -L ixo-dorv-" + std::to_string(getpid());
  std::string start = tmux + " new-session -d -x 80 -y 24 -s t 'env -i TERM=xterm HOME=" + dir.path() +
                      " PATH=/usr/bin:/bin sh'";
  ASSERT_EQ(std::system(start.c_str()), 0);
  // The debugger notes its process number, so that it can be reaped whatever happens to
  // the pane.
  std::system((tmux + " send-keys -t t 'cd " + dir.path() + " && sh -c \"echo \\$\\$ >dorv.pid; exec " +
               program_path("dorv") + " -nx -q\"' Enter")
                  .c_str());
  // The pane drops blanks at the ends of its lines.
  EXPECT_TRUE(pane_shows(tmux, "(dorv)"));
  std::system((tmux + " send-keys -t t C-z").c_str());
  EXPECT_TRUE(pane_shows(tmux, "Stopped"));
  std::system((tmux + " send-keys -t t fg Enter").c_str());
  EXPECT_TRUE(pane_shows(tmux, "(dorv)", "# fg\n")) << shell_output(tmux + " capture-pane -p -t t");
  std::system((tmux + " send-keys -t t 'echo back\\n' Enter").c_str());
  EXPECT_TRUE(pane_shows(tmux, "\nback\n(dorv)")) << shell_output(tmux + " capture-pane -p -t t");
  std::system((tmux + " send-keys -t t quit Enter").c_str());
  pid_t pid = 0;
  if (FILE* f = std::fopen((dir.path() + "/dorv.pid").c_str(), "r")) {
    if (std::fscanf(f, "%d", &pid) != 1) pid = 0;
    std::fclose(f);
  }
  EXPECT_GT(pid, 0);
  for (int i = 0; pid > 0 && i < 100 && kill(pid, 0) == 0; i++) usleep(100000);
  EXPECT_NE(kill(pid, 0), 0) << "the debugger did not leave at quit";
  if (pid > 0) kill(pid, SIGKILL);
  std::system((tmux + " kill-server").c_str());
}

}  // namespace

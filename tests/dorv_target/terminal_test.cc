// The program's terminal: a program that changes its terminal's modes has them at every
// resume while the debugger gets its own back at every stop; Ctrl-C typed at a shared
// terminal stops the program; a program on a terminal of its own gets the interrupts typed
// at the debugger's; without a terminal there is nothing to save; a hang-up kills the
// program and ends the debugger by the same signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/dorv/pty_terminal.h"
#include "tests/dorv_target/program_run.h"

using namespace ixo::test;

namespace {

// The modes of a terminal device as the program or the debugger left them.
termios modes_of(const std::string& device) {
  termios t{};
  int fd = open(device.c_str(), O_RDWR | O_NOCTTY);
  if (fd >= 0) {
    tcgetattr(fd, &t);
    close(fd);
  }
  return t;
}

void expect_same_modes(const termios& a, const termios& b) {
  EXPECT_EQ(a.c_iflag, b.c_iflag);
  EXPECT_EQ(a.c_oflag, b.c_oflag);
  EXPECT_EQ(a.c_lflag, b.c_lflag);
}

// The debugger without line editing, so that it leaves the terminal's modes alone while
// it reads a line.
std::vector<std::string> args_for(const std::string& program) { return {"-ex", "set editing off", program}; }
const std::map<std::string, std::string> kEnv = {{"SHELL", "/bin/sh"}, {"PATH", "/usr/bin:/bin"}};

TEST(DorvProgramTerminal, RawModeComesBackAtEachResumeAndCtrlCStops) {
  ScratchDir dir;
  build_program(dir, "rawmode.c", "rawmode.c", "rawmode");
  PtyTerminal t(dir, args_for("./rawmode"), kEnv);
  ASSERT_TRUE(t.expect(kPrompt));
  termios ours = modes_of(t.slave_name());
  ASSERT_NE(ours.c_lflag & ICANON, 0u);
  ASSERT_TRUE(t.enter("break stop_here"));
  t.send("run\r");
  ASSERT_TRUE(t.expect("Starting program: " + dir.file("rawmode") + " \n"));
  ASSERT_TRUE(t.expect("\nBreakpoint 1, stop_here () at rawmode.c:"));
  ASSERT_TRUE(t.expect(kPrompt));
  // The program made the terminal raw; at the stop the debugger's modes are back.
  expect_same_modes(modes_of(t.slave_name()), ours);
  t.send("info terminal\r");
  std::string info;
  ASSERT_TRUE(t.expect(kPrompt, &info));
  EXPECT_TRUE(std::regex_search(info, std::regex("\nInferior's terminal status \\(currently saved by DORV\\):\n"
                                                 "File descriptor flags = O_RDWR\n"
                                                 "Process group = [1-9][0-9]*\n")))
      << info;
  t.send("continue\r");
  ASSERT_TRUE(t.expect("Continuing.\n"));
  // The program found its raw mode again, went back to the modes it started with and
  // spins: the interrupt goes to it, not to the debugger.
  ASSERT_TRUE(t.expect("spinning\n"));
  t.send("\x03");
  ASSERT_TRUE(t.expect("\nProgram received signal SIGINT, Interrupt.\n"));
  ASSERT_TRUE(t.expect(kPrompt));
  ASSERT_TRUE(t.enter("print spin = 0", "$1 = 0\n"));
  ASSERT_TRUE(t.enter("continue", "\nProgram exited with code 03.\n"));
  expect_same_modes(modes_of(t.slave_name()), ours);
  EXPECT_EQ(t.quit(), 0);
}

TEST(DorvProgramTerminal, ProgramOnATerminalOfItsOwnGetsTheInterrupt) {
  ScratchDir dir;
  build_program(dir, "greet.c", "greet.c", "greet");
  ProgramTerminal other;
  ASSERT_FALSE(other.name().empty());
  PtyTerminal t(dir, args_for("./greet"), kEnv);
  ASSERT_TRUE(t.expect(kPrompt));
  ASSERT_TRUE(t.enter("set inferior-tty " + other.name()));
  ASSERT_TRUE(t.enter("show inferior-tty",
                      "Terminal for future runs of program being debugged is \"" + other.name() + "\".\n"));
  t.send("run\r");
  ASSERT_TRUE(other.expect("hello from a terminal\n"));
  // Typed at the debugger's terminal, forwarded to the program.
  t.send("\x03");
  std::string before;
  ASSERT_TRUE(t.expect("\nProgram received signal SIGINT, Interrupt.\n", &before));
  EXPECT_EQ(before.find("hello"), std::string::npos) << before;
  ASSERT_TRUE(t.expect(kPrompt));
  ASSERT_TRUE(t.enter("print spin = 0", "$1 = 0\n"));
  ASSERT_TRUE(t.enter("continue", "\nProgram exited normally.\n"));
  EXPECT_EQ(t.quit(), 0);
}

TEST(DorvProgramTerminal, AHangUpKillsTheProgramAndEndsTheDebuggerByItself) {
  ScratchDir dir;
  build_program(dir, "sleeper.c", "sleeper.c", "sleeper");
  PtyTerminal t(dir, args_for("./sleeper"), kEnv);
  ASSERT_TRUE(t.expect(kPrompt));
  ASSERT_TRUE(t.enter("break main"));
  t.send("run\r");
  ASSERT_TRUE(t.expect("\nBreakpoint 1, main () at sleeper.c:"));
  ASSERT_TRUE(t.expect(kPrompt));
  std::string info;
  t.send("info program\r");
  ASSERT_TRUE(t.expect(kPrompt, &info));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(info, m, std::regex("process ([0-9]+)"))) << info;
  // No question is asked: the program is killed without confirmation.
  t.signal(SIGHUP);
  EXPECT_EQ(t.wait_exit(), 128 + SIGHUP);
  EXPECT_FALSE(alive(m[1].str()));
}

}  // namespace

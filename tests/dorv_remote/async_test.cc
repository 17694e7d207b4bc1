// The asynchronous remote kinds against the project's stub: a program run in the background
// ("&") while the debugger takes commands, its breakpoint stop, interrupt and exit reported
// when they come; an interrupt typed during a command that waits; and scripts of commands
// that wait, which behave as on the plain kinds.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "tests/dorv/dorv_run.h"
#include "tests/dorv/pty_terminal.h"
#include "tests/dorv_remote/remote_session.h"

using namespace ixo::test;

namespace {

const char kPrograms[][16] = {"remote_prog", "remote_prog_pie"};

// Commands that wait for the program give the same session on both kinds.
TEST(AsyncTarget, CommandsThatWaitBehaveAsOnThePlainKind) {
  const std::vector<std::string> commands = {"break add", "continue",        "finish", "next 2",
                                             "delete",    "print add(1, 2)", "step",   "continue"};
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    Stub plain_stub({fixture_path(program)});
    RunResult plain = run_remote("remote", plain_stub.address(), program, commands);
    Stub async_stub({fixture_path(program)});
    RunResult async = run_remote("async", async_stub.address(), program, commands);
    EXPECT_NE(plain.out.find("Value returned is $1 = 47\n"), std::string::npos) << plain.out << plain.err;
    EXPECT_NE(plain.out.find("$2 = 3\n"), std::string::npos) << plain.out << plain.err;
    EXPECT_NE(plain.out.find("Program exited with code 01."), std::string::npos) << plain.out << plain.err;
    EXPECT_EQ(normalized(async.out), normalized(plain.out));
    EXPECT_EQ(async.err, plain.err);
    EXPECT_EQ(async_stub.client.wait_exit(), 0);
  }
}

void background_session(Stub& stub, const char* program) {
  std::string address = stub.address();
  SourceDir source;
  PtyTerminal t(source.dir, {fixture_path(program)});
  ASSERT_TRUE(t.enter("target async " + address));
  ASSERT_TRUE(t.enter("break spin", "Breakpoint 1 at"));
  ASSERT_TRUE(t.enter("continue", "Breakpoint 1, spin () at remote_prog.c:15"));
  // The prompt comes back while the program spins, and commands are taken.
  t.send("continue &\r");
  ASSERT_TRUE(t.expect("Continuing.\n"));
  ASSERT_TRUE(t.expect(kPrompt));
  ASSERT_TRUE(t.enter("show confirm", "Whether to confirm potentially dangerous operations is on."));
  ASSERT_TRUE(t.enter("print 1 + 1", "Cannot execute this command while the target is running."));
  ASSERT_TRUE(t.enter("info registers", "Cannot execute this command while the target is running."));
  ASSERT_TRUE(t.enter("continue &", "Cannot execute this command while the target is running."));
  // "interrupt" stops it; the stop is reported when it comes.
  t.send("interrupt\r");
  ASSERT_TRUE(t.expect("Program received signal SIGINT, Interrupt.\n"));
  ASSERT_TRUE(t.expect("spin () at remote_prog.c:15\n"));
  ASSERT_TRUE(t.enter("print forever = 0", "$1 = 0"));
  ASSERT_TRUE(t.enter("break 22", "Breakpoint 2 at"));
  t.send("continue &\r");
  ASSERT_TRUE(t.expect("Continuing.\n"));
  ASSERT_TRUE(t.expect("Breakpoint 2, main (argc=2, argv="));
  ASSERT_TRUE(t.expect("22\t  printf(\"counter %d bytes %d %d\\n\", counter, bytes[0], bytes[1]);\n"));
  // Stopped, the program takes every command again.
  ASSERT_TRUE(t.enter("print local", "$2 = 42"));
  // Its end, in the background too, takes the connection with it.
  t.send("continue &\r");
  ASSERT_TRUE(t.expect("Program exited with code 01.\n"));
  ASSERT_TRUE(t.enter("info registers", "The program has no registers now."));
  EXPECT_EQ(t.quit(), 0);
  EXPECT_EQ(stub.client.wait_exit(), 0);
}

// Whatever happens in the session, no spinning program is left behind.
TEST(AsyncTarget, AProgramInTheBackground) {
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    Stub stub({fixture_path(program), "spin"});
    background_session(stub, program);
    stub.kill_program();
  }
}

// Connects on the async kind and lets the program run in the background.
void continue_in_background(PtyTerminal& t, Stub& stub) {
  ASSERT_TRUE(t.enter("target async " + stub.address()));
  t.send("continue &\r");
  ASSERT_TRUE(t.expect("Continuing.\n"));
  ASSERT_TRUE(t.expect(kPrompt));
}

void quit_while_running(Stub& stub) {
  SourceDir source;
  PtyTerminal t(source.dir, {fixture_path("remote_prog")});
  continue_in_background(t, stub);
  if (::testing::Test::HasFatalFailure()) return;
  t.send("quit\r");
  ASSERT_TRUE(t.expect("The program is running.  Exit anyway? (y or n) "));
  t.send("y\r");
  EXPECT_EQ(t.wait_exit(), 0);
  // The stub hears the kill only once the program has stopped.
  EXPECT_TRUE(stub.client.wait_err("Killing inferior")) << stub.client.err();
}

void stub_gone_while_running(Stub& stub) {
  SourceDir source;
  PtyTerminal t(source.dir, {fixture_path("remote_prog")});
  continue_in_background(t, stub);
  if (::testing::Test::HasFatalFailure()) return;
  kill(stub.client.pid(), SIGKILL);
  // The end of the line (or its reset, when the stub left bytes unread) ends the program
  // for the debugger, which takes commands on.
  std::string before;
  ASSERT_TRUE(t.expect(kPrompt, &before));
  EXPECT_TRUE(before.find("Remote connection closed") != std::string::npos ||
              before.find("Remote communication error: Connection reset by peer") != std::string::npos)
      << before;
  ASSERT_TRUE(t.enter("info registers", "The program has no registers now."));
  EXPECT_EQ(t.quit(), 0);
}

TEST(AsyncTarget, AStubThatGoesAwayInTheBackground) {
  Stub stub({fixture_path("remote_prog"), "spin"});
  stub_gone_while_running(stub);
  stub.kill_program();
}

TEST(AsyncTarget, QuittingWhileTheProgramRunsKillsIt) {
  Stub stub({fixture_path("remote_prog"), "spin"});
  quit_while_running(stub);
  stub.kill_program();
}

TEST(AsyncTarget, ExtendedRunInTheBackgroundAndCountedSteps) {
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    Stub stub({"--multi"});
    std::string address = stub.address();
    SourceDir source;
    PtyTerminal t(source.dir, {fixture_path(program)});
    ASSERT_TRUE(t.enter("target extended-async " + address));
    ASSERT_TRUE(t.enter("set remote exec-file " + fixture_path(program)));
    ASSERT_TRUE(t.enter("break add", "Breakpoint 1 at"));
    // The breakpoint's commands run once the background command has stopped.
    t.send("commands 1\r");
    ASSERT_TRUE(t.expect(">"));
    t.send("print a + b\r");
    ASSERT_TRUE(t.expect(">"));
    ASSERT_TRUE(t.enter("end"));
    t.send("run &\r");
    ASSERT_TRUE(t.expect("Breakpoint 1, add (a=42, b=5) at remote_prog.c:10\n"));
    ASSERT_TRUE(t.expect("$1 = 47\n"));
    // Finishing and stepping in the background end in their own reports.
    t.send("finish &\r");
    ASSERT_TRUE(t.expect("Run till exit from #0  add (a=42, b=5) at remote_prog.c:10\n"));
    ASSERT_TRUE(t.expect("in main (argc=1, argv="));
    ASSERT_TRUE(t.expect("Value returned is $2 = 47\n"));
    t.send("next 2 &\r");
    ASSERT_TRUE(t.expect("22\t  printf("));
    t.send("advance 23 &\r");
    ASSERT_TRUE(t.expect("main (argc=1, argv="));
    ASSERT_TRUE(t.expect("23\t  return bytes[0];\n"));
    ASSERT_TRUE(t.enter("print counter", "$3 = 47"));
    t.send("continue &\r");
    ASSERT_TRUE(t.expect("Program exited with code 01.\n"));
    // The extended kind stays connected and runs it again, waiting this time.
    t.send("run\r");
    ASSERT_TRUE(t.expect("Breakpoint 1, add (a=42, b=5) at remote_prog.c:10\n"));
    ASSERT_TRUE(t.expect(kPrompt));
    t.send("kill\r");
    ASSERT_TRUE(t.expect("Kill the program being debugged? (y or n) "));
    ASSERT_TRUE(t.enter("y"));
    EXPECT_EQ(t.quit(), 0);
  }
}

// An interrupt typed while a command waits stops the program.
void interrupt_while_waiting(Stub& stub) {
  std::string address = stub.address();
  SourceDir source;
  PtyTerminal t(source.dir, {fixture_path("remote_prog")});
  ASSERT_TRUE(t.enter("target async " + address));
  ASSERT_TRUE(t.enter("break spin", "Breakpoint 1 at"));
  ASSERT_TRUE(t.enter("continue", "Breakpoint 1, spin () at remote_prog.c:15"));
  // The resume on the line shows that the program runs.
  ASSERT_TRUE(t.enter("set debug remote 1"));
  t.send("continue\r");
  ASSERT_TRUE(t.expect("Sending packet: $vCont;c"));
  ASSERT_TRUE(t.expect("Ack\n"));
  t.send("\x03");
  ASSERT_TRUE(t.expect("Program received signal SIGINT, Interrupt.\n"));
  ASSERT_TRUE(t.expect("spin () at remote_prog.c:15\n"));
  ASSERT_TRUE(t.expect(kPrompt));
  ASSERT_TRUE(t.enter("set debug remote 0"));
  ASSERT_TRUE(t.enter("print forever = 0", "$1 = 0"));
  ASSERT_TRUE(t.enter("continue", "Program exited with code 01."));
  EXPECT_EQ(t.quit(), 0);
}

TEST(AsyncTarget, AnInterruptWhileACommandWaits) {
  Stub stub({fixture_path("remote_prog"), "spin"});
  interrupt_while_waiting(stub);
  stub.kill_program();
}

}  // namespace

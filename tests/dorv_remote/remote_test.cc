// The debugger's remote targets against the project's stub on 127.0.0.1: a session of
// breakpoints, stack, printing and changing variables and registers to the program's
// exit; kill, detach, the maintenance packet and the support settings; an interrupt typed
// during continue; and the extended target's run and attach.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/dorv/dorv_run.h"
#include "tests/dorv/pty_terminal.h"
#include "tests/dorv_remote/remote_session.h"

using namespace ixo::test;

namespace {

const char kStopInAdd[] = "\nBreakpoint 1, add (a=42, b=5) at remote_prog.c:10\n10\t  int sum = a + b;\n";

TEST(RemoteTarget, ASessionFromBreakpointToExit) {
  for (const char* program : {"remote_prog", "remote_prog_pie"}) {
    SCOPED_TRACE(program);
    Stub stub({fixture_path(program)});
    RunResult r = run_remote("remote", stub.address(), program,
                             {"break add", "continue", "bt", "print counter", "print a", "finish", "print local",
                              "set debug remote 1", "set var bytes[0] = 0x7d", "set debug remote 0", "print bytes",
                              "continue"});
    EXPECT_EQ(normalized(r.out),
              "[New Thread N]\nADDR in ?? () from /lib/ld-linux.so.2\n"
              "Breakpoint 1 at ADDR: file remote_prog.c, line 10.\n" +
                  std::string(kStopInAdd) +
                  "#0  add (a=42, b=5) at remote_prog.c:10\n"
                  "#1  ADDR in main (argc=1, argv=ADDR) at remote_prog.c:20\n"
                  "$1 = 5\n$2 = 42\n"
                  "ADDR in main (argc=1, argv=ADDR) at remote_prog.c:20\n"
                  "20\t  counter = add(local, counter);\n"
                  "Value returned is $3 = 47\n"
                  "$4 = 42\n"
                  "$5 = \"}\\002\\003\\004\"\n"
                  "\nProgram exited with code 0175.\n");
    // The byte '}' travels escaped in the binary write.
    EXPECT_TRUE(std::regex_search(r.err, std::regex("Sending packet: \\$X[0-9a-f]+,1:\\}\\]#[0-9a-f]{2}")))
        << r.err;
    EXPECT_TRUE(stub.client.wait_out("counter 47 bytes 125 2\n")) << stub.client.out();
    EXPECT_EQ(stub.client.wait_exit(), 0);
  }
}

TEST(RemoteTarget, RegistersGoInTheBlockWhenTheStubRefusesSingleOnes) {
  Stub stub({fixture_path("remote_prog")});
  RunResult r = run_remote("remote", stub.address(), "remote_prog",
                           {"break add", "set debug remote 1", "continue", "set var $ecx = 0x1234",
                            "set debug remote 0", "maintenance packet g", "print $ecx", "kill"});
  // The stub refuses 'P' once (the pc moved back over the breakpoint) and every later
  // write sends the whole block.
  EXPECT_NE(r.err.find("Packet P (set-register) is NOT supported\n"), std::string::npos) << r.err;
  size_t refused = r.err.find("Packet P (set-register) is NOT supported\n");
  EXPECT_EQ(r.err.find("Sending packet: $P", refused), std::string::npos);
  EXPECT_NE(r.err.find("Sending packet: $G", refused), std::string::npos);
  // ecx is the second word of the block.
  EXPECT_TRUE(std::regex_search(r.out, std::regex("received: \"[0-9a-f]{8}34120000")));
  EXPECT_NE(r.out.find("$1 = 4660\n"), std::string::npos) << r.out;
  EXPECT_TRUE(stub.client.wait_err("Killing inferior")) << stub.client.err();
}

// Watchpoints of a remote program go to the stub as Z2; ours refuses it, and the
// watchpoint is then stepped as a software one. With no hardware watchpoints allowed,
// `watch` makes a software one at once and never asks.
TEST(RemoteTarget, WatchpointsGoToTheStubAndFallBackToSoftware) {
  for (bool limited : {false, true}) {
    SCOPED_TRACE(limited ? "limit 0" : "refused");
    Stub stub({fixture_path("remote_prog")});
    std::vector<std::string> before;
    if (limited) before.push_back("set remote hardware-watchpoint-limit 0");
    RunResult r = run_remote("remote", stub.address(), "remote_prog",
                             {"break add", "continue", "watch counter", "set debug remote 1", "continue",
                              "set debug remote 0", "kill"},
                             before);
    EXPECT_NE(r.out.find(limited ? "\nWatchpoint 2: counter\n" : "\nHardware watchpoint 2: counter\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\nOld value = 5\nNew value = 47\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("Sending packet: $Z2,") != std::string::npos, !limited) << r.err;
    stub.kill_program();
  }
}

// A software watchpoint on a local is stepped through its function's return: at the
// return instruction the frame pointer is already the caller's, and the local is not read
// there, so the next stop is the end of its scope.
TEST(RemoteTarget, ASoftwareWatchpointOnALocalEndsWithItsScope) {
  Stub stub({fixture_path("remote_prog")});
  RunResult r = run_remote("remote", stub.address(), "remote_prog",
                           {"break add", "continue", "watch sum", "continue", "continue", "continue"});
  size_t changed = r.out.find("\nNew value = 47\n");
  ASSERT_NE(changed, std::string::npos) << r.out;
  size_t left = r.out.find("\nWatchpoint 2 deleted because the program has left the block in\n"
                           "which its expression is valid.\n");
  ASSERT_NE(left, std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Old value", changed), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nProgram exited with code 01.\n", left), std::string::npos) << r.out;
}

// A read watchpoint has no software form: when the stub refuses Z3 the continue that
// steps off a breakpoint stops, and says why.
TEST(RemoteTarget, ARefusedReadWatchpointStopsWithItsReason) {
  Stub stub({fixture_path("remote_prog")});
  RunResult r = run_remote("remote", stub.address(), "remote_prog", {"break add", "continue", "rwatch counter",
                                                                      "continue", "kill"});
  EXPECT_NE(r.out.find("Hardware read watchpoint 2: counter\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("Warning:\nCould not insert hardware watchpoint 2.\n"
                       "Could not insert hardware breakpoints:\n"
                       "You may have requested too many hardware breakpoints/watchpoints.\n"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(stub.client.wait_err("Killing inferior")) << stub.client.err();
}

TEST(RemoteTarget, NegotiationDescriptionAndMemoryBreakpoints) {
  Stub stub({fixture_path("remote_prog")});
  RunResult r = run_remote("remote", stub.address(), "remote_prog", {"break add", "continue", "continue"},
                           {"set debug remote 1"});
  EXPECT_NE(r.err.find("Sending packet: $qSupported#37...Ack\nPacket received: PacketSize=7cf;"), std::string::npos)
      << r.err;
  // The target description comes from the stub.
  EXPECT_NE(r.err.find("Sending packet: $qXfer:features:read:target.xml:0,"), std::string::npos);
  // The stub has no 'Z0': breakpoints go into memory, and no 'Z0' is sent again.
  size_t refused = r.err.find("Packet Z0 (software-breakpoint) is NOT supported\n");
  ASSERT_NE(refused, std::string::npos);
  EXPECT_EQ(r.err.find("Sending packet: $Z0", refused), std::string::npos);
  EXPECT_NE(r.out.find(kStopInAdd), std::string::npos) << r.out;
}

TEST(RemoteTarget, KillDetachAndTheMaintenancePacket) {
  {
    Stub stub({fixture_path("remote_prog")});
    RunResult r = run_remote("remote", stub.address(), "remote_prog",
                             {"show remote verbose-resume-packet", "break add", "continue",
                              "show remote verbose-resume-packet", "maintenance packet qC", "kill",
                              "info registers", "maintenance packet qC"});
    EXPECT_TRUE(std::regex_search(
        r.out, std::regex("Support for the `vCont' packet is auto-detected, currently unknown.\n"
                          "Breakpoint 1 at 0x[0-9a-f]+: file remote_prog.c, line 10.\n")))
        << r.out;
    EXPECT_NE(r.out.find("Support for the `vCont' packet is auto-detected, currently enabled.\n"), std::string::npos);
    EXPECT_TRUE(std::regex_search(r.out, std::regex("sending: \"qC\"\nreceived: \"QC[0-9a-f]+\"\n")));
    EXPECT_TRUE(stub.client.wait_err("Killing inferior")) << stub.client.err();
    EXPECT_EQ(r.err,
              "The program has no registers now.\n"
              "command can only be used with remote target\n");
  }
  {
    Stub stub({fixture_path("remote_prog")});
    RunResult r =
        run_remote("remote", stub.address(), "remote_prog",
                   {"break add", "continue", "detach 2", "detach", "info registers"});
    // An argument is refused before anything is sent.
    EXPECT_EQ(r.err, "Argument given to \"detach\" when remotely debugging.\nThe program has no registers now.\n");
    EXPECT_TRUE(stub.client.wait_err("Detaching from inferior")) << stub.client.err();
    // Without the breakpoint the program runs on to its end.
    EXPECT_TRUE(stub.client.wait_out("counter 47 bytes 1 2\n")) << stub.client.out();
  }
}

TEST(RemoteTarget, DisconnectLeavesTheProgramToTheStub) {
  Stub stub({fixture_path("remote_prog")});
  RunResult r = run_remote("remote", stub.address(), "remote_prog",
                           {"break add", "continue", "disconnect", "info registers", "info target"});
  EXPECT_EQ(r.err, "The program has no registers now.\n");
  EXPECT_EQ(r.out.find("Debugging a target over a serial line."), std::string::npos) << r.out;
  // The stub sees the line close and waits for the next client.
  EXPECT_TRUE(stub.client.wait_err("Remote side has terminated connection.")) << stub.client.err();
}

TEST(RemoteTarget, TheAsynchronousKindsOpenAndRunAsThePlainOnes) {
  SourceDir source;
  RunResult help = run_dorv(DorvCase{"", dorv_batch({"help target"}), ""}, source.dir);
  for (const char* line : {"target async -- Use a remote computer via a serial line",
                           "target extended-async -- Use a remote computer via a serial line",
                           "target extended-remote -- Use a remote computer via a serial line",
                           "target remote -- Use a remote computer via a serial line"})
    EXPECT_NE(help.out.find(line), std::string::npos) << line << "\n" << help.out;
  Stub stub({fixture_path("remote_prog")});
  RunResult r = run_remote("async", stub.address(), "remote_prog", {"break add", "continue", "info target", "kill"});
  EXPECT_NE(r.out.find(kStopInAdd), std::string::npos) << r.out << r.err;
  EXPECT_NE(r.out.find("Debugging a target over a serial line.\n"), std::string::npos) << r.out;
  Stub multi({"--multi"});
  r = run_remote("extended-async", multi.address(), "remote_prog",
                 {"set remote exec-file " + fixture_path("remote_prog"), "break add", "run", "kill"});
  EXPECT_NE(r.out.find(kStopInAdd), std::string::npos) << r.out << r.err;
}

TEST(RemoteTarget, AStubThatGoesAwayEndsTheWait) {
  for (const char* kind : {"remote", "async"}) {
    SCOPED_TRACE(kind);
    Stub stub({fixture_path("remote_prog"), "spin"});
    std::string address = stub.address();
    // Killed once the debugger is connected and the program runs.
    std::thread killer([&] {
      if (stub.client.wait_err("Remote debugging from host")) usleep(500 * 1000);
      kill(stub.client.pid(), SIGKILL);
    });
    RunResult r = run_remote(kind, address, "remote_prog", {"continue", "info registers"});
    killer.join();
    EXPECT_EQ(r.err, "Remote connection closed\nThe program has no registers now.\n");
    stub.kill_program();
  }
}

TEST(RemoteTarget, OpeningErrorsLeaveNoTargetPushed) {
  SourceDir source;
  RunResult r = run_dorv(DorvCase{"", dorv_batch({"target remote", "maintenance packet qC", "info target",
                                                   "target remote pc", "target remote lpt1"}),
                                  ""},
                         source.dir);
  EXPECT_EQ(r.err,
            "To open a remote debug connection, you need to specify what\n"
            "serial device is attached to the remote system\n"
            "(e.g. /dev/ttyS0, /dev/ttya, COM1, etc.).\n"
            "command can only be used with remote target\n"
            // Names of interfaces this program does not have.
            "pc: No such device.\nlpt1: No such device.\n");
  // The stub in extended mode has no program: the plain target refuses it.
  Stub stub({"--multi"});
  r = run_remote("remote", stub.address(), "", {"maintenance packet qC"});
  EXPECT_EQ(r.err,
            "The target is not running (try extended-remote?)\n"
            "command can only be used with remote target\n");
}

// Opens the remote target and continues the program into its loop, where the debugger
// waits for a stop reply.
::testing::AssertionResult continue_into_the_loop(PtyTerminal& t, Stub& stub) {
  if (!t.enter("target remote " + stub.address())) return ::testing::AssertionFailure() << "no target";
  t.send("continue\r");
  if (!t.expect("Continuing.\n")) return ::testing::AssertionFailure() << "no continue";
  usleep(500 * 1000);
  return ::testing::AssertionSuccess();
}

void interrupt_during_continue(Stub& stub) {
  SourceDir source;
  PtyTerminal t(source.dir, {fixture_path("remote_prog")});
  ASSERT_TRUE(continue_into_the_loop(t, stub));
  t.send("\x03");
  std::string before;
  ASSERT_TRUE(t.expect("Program received signal SIGINT, Interrupt.\n", &before));
  ASSERT_TRUE(t.expect("in spin () at remote_prog.c:15\n"));
  ASSERT_TRUE(t.expect(kPrompt));
  ASSERT_TRUE(t.enter("print forever = 0", "$1 = 0"));
  ASSERT_TRUE(t.enter("continue", "Program exited with code 01."));
  EXPECT_EQ(t.quit(), 0);
}

// Whatever happened above, no spinning program is left behind.
TEST(RemoteTarget, AnInterruptDuringContinueStopsTheProgram) {
  Stub stub({fixture_path("remote_prog"), "spin"});
  interrupt_during_continue(stub);
  stub.kill_program();
}

// SIGTERM while the debugger waits for a program that never stops: the program is stopped
// and killed through the stub, and the debugger ends without waiting for the program. A
// stub that answers nothing (stopped here) holds it no longer than the time-out.
TEST(RemoteTarget, SigtermEndsTheDebuggerWhileTheProgramRuns) {
  for (bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "silent stub" : "stub");
    Stub stub({fixture_path("remote_prog"), "spin"});
    SourceDir source;
    PtyTerminal t(source.dir, {fixture_path("remote_prog")});
    ASSERT_TRUE(t.enter("set remotetimeout 1"));
    ASSERT_TRUE(continue_into_the_loop(t, stub));
    if (silent) kill(stub.client.pid(), SIGSTOP);
    t.signal(SIGTERM);
    EXPECT_EQ(t.wait_exit(), 0);
    if (silent)
      kill(stub.client.pid(), SIGCONT);
    else
      EXPECT_TRUE(stub.client.wait_err("Killing inferior")) << stub.client.err();
    stub.kill_program();
  }
}

// SIGTERM while connecting to a stub that never answers (a pipe to a command that reads
// nothing) ends the debugger without waiting for the stub's side to end, and the commands
// after it do not run.
TEST(RemoteTarget, SigtermEndsTheDebuggerWhileAConnectionWaits) {
  ScratchDir dir;
  PtyTerminal t(dir, {"-batch", "-ex", "target remote | echo WAITING >&2; exec sleep 60", "-ex", "echo NEXT\\n"});
  EXPECT_EQ(t.terminate_after("WAITING"), 0);
  EXPECT_FALSE(t.expect("NEXT"));
}

TEST(ExtendedRemoteTarget, RunTwiceOnOneConnectionThenAttach) {
  Stub stub({"--multi"});
  std::string program = fixture_path("remote_prog");
  RunResult r = run_remote("extended-remote", stub.address(), "remote_prog",
                           {"show remote exec-file", "set remote exec-file " + program, "break add", "run", "print a",
                            "continue", "run", "bt", "kill", "info registers"});
  EXPECT_EQ(normalized(r.out),
            "The remote pathname for \"run\" is \"\".\n"
            "Breakpoint 1 at ADDR: file remote_prog.c, line 10.\n"
            "[New Thread N]\n[Switching to Thread N]\n" +
                std::string(kStopInAdd) +
                "$1 = 42\n"
                "\nProgram exited with code 01.\n"
                "[New Thread N]\n[Switching to Thread N]\n" +
                kStopInAdd +
                "#0  add (a=42, b=5) at remote_prog.c:10\n"
                "#1  ADDR in main (argc=1, argv=ADDR) at remote_prog.c:20\n"
                "Kill the program being debugged? (y or n) [answered Y; input not from terminal]\n");
  EXPECT_EQ(r.err, "The program has no registers now.\n");
  EXPECT_TRUE(stub.client.wait_err("Killing inferior")) << stub.client.err();

  // A program of our own, spinning, taken over by the stub.
  pid_t child = fork();
  if (child == 0) {
    execl(program.c_str(), program.c_str(), "spin", static_cast<char*>(nullptr));
    _exit(127);
  }
  usleep(200 * 1000);
  Stub attach_stub({"--multi"});
  r = run_remote("extended-remote", attach_stub.address(), "remote_prog",
                 {"attach " + std::to_string(child), "print forever = 0", "detach"});
  EXPECT_TRUE(std::regex_search(r.out, std::regex("in spin \\(\\) at remote_prog.c:15\n"))) << r.out << r.err;
  EXPECT_NE(r.out.find("$1 = 0\n"), std::string::npos) << r.out;
  // Released, it leaves its loop and ends; a generous bound guards against a hang.
  int status = 0;
  pid_t got = 0;
  for (int i = 0; i < 600 && got == 0; i++) {
    got = waitpid(child, &status, WNOHANG);
    if (got == 0) usleep(50 * 1000);
  }
  if (got == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  EXPECT_EQ(got, child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

}  // namespace

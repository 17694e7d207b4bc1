// Running a program under the stub: stop replies and registers, memory writes the program
// then shows, its end, kill, detach, restart, attach, passed signals, interrupts and the
// monitor commands.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <regex>
#include <string>

#include "tests/dorvserver/stub_client.h"
#include "tests/harness/harness.h"

namespace t = ixo::test;

namespace {

// Debugs small fixture programs through the stub and checks its replies, its messages, the
// programs' output and which processes remain. ask returns the reply to a request; send returns
// only the acknowledgement, for requests that have no reply or whose reply comes later. Requests
// build on the stop before them, so their order matters. wait_exit comes before checks on the
// final output. process_gone probes with signal 0, which still succeeds on a zombie, so it is true
// only once the process has been reaped too.
bool process_gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

TEST(DorvserverRun, StopReplyRegistersAndExit) {
  std::string program = t::fixture_path("stub_regs");
  t::StubClient stub({"{comm}", program});
  ASSERT_TRUE(stub.connect()) << stub.err();
  std::regex created("Process " + program + " created; pid = (\\d+)\n");
  std::smatch m;
  std::string err = stub.err();
  ASSERT_TRUE(std::regex_search(err, m, created)) << err;
  // The pid from the stub's message is a second source to check the thread ids of the replies
  // against.
  unsigned long pid = std::stoul(m[1]);

  // The first stop is the exec's trap; the second the fixture's int3.
  std::string first = stub.ask("?");
  EXPECT_EQ(t::stop_thread(first), pid) << first;
  EXPECT_EQ(stub.ask("qC"), "QC" + t::hex_number(pid));
  std::string stop = stub.ask("c");
  // T05 is the signal, and the next 05 is already a register number. Registers 5, 4 and 8 are ebp,
  // esp and eip, each with four bytes as eight hex digits.
  std::regex form("T0505:[0-9a-f]{8};04:[0-9a-f]{8};08:[0-9a-f]{8};thread:" + t::hex_number(pid) + ";");
  EXPECT_TRUE(std::regex_match(stop, form)) << stop;

  std::string regs = stub.ask("g");
  // Two hex digits per byte: 624 digits are 312 bytes.
  ASSERT_EQ(regs.size(), 624u);
  const char* loaded[][2] = {{"eax", "11111111"}, {"ecx", "33333333"}, {"edx", "44444444"},
                             {"ebx", "22222222"}, {"esi", "55555555"}, {"edi", "66666666"}};
  // Positions count hex digits, eight to a register: ebx is register 3, so it starts at 24. The
  // loaded values repeat one digit and so read the same in either byte order.
  const int position[] = {0, 8, 16, 24, 48, 56};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(regs.substr(position[i], 8), loaded[i][1]) << loaded[i][0];
  // Register 8 starts at digit 64 and register 4 at digit 32; both must agree with the values in
  // the stop reply.
  EXPECT_EQ(regs.substr(64, 8), stop.substr(stop.find(";08:") + 4, 8));
  EXPECT_EQ(regs.substr(32, 8), stop.substr(stop.find(";04:") + 4, 8));

  // A register block written back reaches the program: ebx is read again after a step.
  std::string changed = regs;
  // This is 0xdeadbeef with the low byte first, as i386 keeps it in memory.
  changed.replace(24, 8, "efbeadde");
  EXPECT_EQ(stub.ask("G" + changed), "OK");
  EXPECT_EQ(stub.ask("g").substr(24, 8), "efbeadde");

  // 'M' and 'X' writes the program then prints; 'X' data carries escapes.
  auto symbols = t::read_symbols(program);
  // Eight characters and the closing NUL make the 9 of the request. That length counts bytes
  // before escaping, so the escaped data on the wire is longer.
  std::string text = std::string("a#b$c}d*") + '\0';
  EXPECT_EQ(stub.ask("X" + t::hex_number(symbols.at("message")) + ",9:" + t::escape_binary(text)),
            "OK");
  // 2a000000 is 42 with the low byte first, the number the program prints below.
  EXPECT_EQ(stub.ask("M" + t::hex_number(symbols.at("value")) + ",4:2a000000"), "OK");
  EXPECT_EQ(t::from_hex(stub.ask("m" + t::hex_number(symbols.at("message")) + ",9")), text);

  EXPECT_EQ(stub.ask("c"), "W03");
  EXPECT_EQ(stub.wait_exit(), 0);
  EXPECT_EQ(stub.out(), "a#b$c}d* 42\n");
  EXPECT_NE(stub.err().find("\nChild exited with status 3\nDORVserver exiting\n"), std::string::npos)
      << stub.err();
}

TEST(DorvserverRun, WrongSizedRegisterBlockWarns) {
  t::StubClient stub({"{comm}", t::fixture_path("stub_regs")});
  ASSERT_TRUE(stub.connect()) << stub.err();
  std::string regs = stub.ask("g");
  // The warning counts hex digits: 624 and the ten added here make 634. The reply is still OK, and
  // the block read afterwards is unchanged, so the surplus reaches no register.
  EXPECT_EQ(stub.ask("G" + regs + "0123456789"), "OK");
  EXPECT_TRUE(stub.wait_err(
      "dorvserver: Wrong sized register packet (expected 624 bytes, got 634)\n"));
  EXPECT_EQ(stub.ask("g"), regs);
  stub.send("k");
  EXPECT_EQ(stub.wait_exit(), 0);
}

TEST(DorvserverRun, KillNeverHangs) {
  // Stopped at its first trap.
  {
    t::StubClient stub({"{comm}", t::fixture_path("stub_regs")});
    ASSERT_TRUE(stub.connect()) << stub.err();
    // The pid has to be taken now, as there is no process left to ask about after the kill.
    pid_t pid = static_cast<pid_t>(t::stop_thread(stub.ask("?")));
    EXPECT_EQ(stub.send("k"), '+');
    EXPECT_EQ(stub.wait_exit(), 0);
    EXPECT_NE(stub.err().find("Killing inferior\n"), std::string::npos);
    EXPECT_TRUE(process_gone(pid));
  }
  // Running a loop, stopped by the interrupt byte.
  {
    t::StubClient stub({"{comm}", t::fixture_path("stub_loop")});
    ASSERT_TRUE(stub.connect()) << stub.err();
    pid_t pid = static_cast<pid_t>(t::stop_thread(stub.ask("?")));
    // A continue is answered only at the next stop, so ask would wait here for a reply that the
    // interrupt below has yet to cause.
    ASSERT_EQ(stub.send("c"), '+');
    // Seeing the output first proves that the program is running, so the interrupt does not meet
    // it at its first stop.
    ASSERT_TRUE(stub.wait_out("looping"));
    // The interrupt is a bare byte outside the packet framing and gets no acknowledgement. The
    // stop it causes is read with receive and carries signal 2, SIGINT.
    stub.write_raw("\x03");
    std::string stop = stub.receive();
    EXPECT_EQ(stop.substr(0, 3), "T02") << stop;
    EXPECT_EQ(t::stop_thread(stop), static_cast<unsigned long>(pid));
    EXPECT_EQ(stub.send("k"), '+');
    EXPECT_EQ(stub.wait_exit(), 0);
    EXPECT_TRUE(process_gone(pid));
  }
  // Exited, under the extended protocol: the stub stays and reports the kill.
  {
    t::StubClient stub({"{comm}", t::fixture_path("stub_regs")});
    ASSERT_TRUE(stub.connect()) << stub.err();
    // Without the extended protocol the stub would exit once the program has ended, and there
    // would be nothing left to kill.
    EXPECT_EQ(stub.ask("!"), "OK");
    EXPECT_EQ(stub.ask("c").substr(0, 3), "T05");
    EXPECT_EQ(stub.ask("c"), "W03");
    EXPECT_EQ(stub.send("k"), '+');
    // The kill replaces the earlier W03 as the last status: X09 is an end by signal 9, SIGKILL.
    EXPECT_EQ(stub.ask("?"), "X09");
    EXPECT_EQ(stub.ask("qRcmd," + t::to_hex("exit")), "OK");
    EXPECT_EQ(stub.wait_exit(), 0);
  }
}

TEST(DorvserverRun, DetachLetsTheProgramFinish) {
  t::StubClient stub({"{comm}", t::fixture_path("stub_regs")});
  ASSERT_TRUE(stub.connect()) << stub.err();
  EXPECT_EQ(stub.ask("c").substr(0, 3), "T05");
  EXPECT_EQ(stub.ask("D"), "OK");
  EXPECT_EQ(stub.wait_exit(), 0);
  // The fixture's own text and number, since this test writes nothing to its memory.
  EXPECT_EQ(stub.out(), "original 7\n");
  EXPECT_NE(stub.err().find("Detaching from inferior\n"), std::string::npos);
}

TEST(DorvserverRun, ExtendedProtocolDetachRestartAndRun) {
  std::string program = t::fixture_path("stub_regs");
  t::StubClient stub({"{comm}", program});
  ASSERT_TRUE(stub.connect()) << stub.err();
  EXPECT_EQ(stub.ask("!"), "OK");
  unsigned long first = t::stop_thread(stub.ask("?"));
  // 'R' sends no reply; the program is started afresh.
  EXPECT_EQ(stub.send("R00"), '+');
  // As the restart sends no reply, the new stop has to be asked for. A different thread id proves
  // that this is a new process.
  std::string restarted = stub.ask("?");
  EXPECT_EQ(restarted.substr(0, 3), "T05");
  EXPECT_NE(t::stop_thread(restarted), first);
  EXPECT_TRUE(stub.wait_err("DORVserver restarting\n"));
  // Detach keeps the stub serving and counts as an exit with 0; the program runs on
  // from its int3.
  EXPECT_EQ(stub.ask("c").substr(0, 3), "T05");
  EXPECT_EQ(stub.ask("D"), "OK");
  EXPECT_TRUE(stub.wait_err("\nChild exited with status 0\n"));
  EXPECT_EQ(stub.ask("?"), "W00");
  // The detached program runs on its own, so its output may come later than the reply to the
  // detach and must be waited for.
  ASSERT_TRUE(stub.wait_out("original 7\n"));
  // vRun with a program and arguments, then with an empty name for the same program.
  std::string run = stub.ask("vRun;" + t::to_hex(program) + ";" + t::to_hex("arg"));
  EXPECT_EQ(run.substr(0, 3), "T05") << run;
  // A run is refused while a process is being debugged, so the kill below has to come before the
  // next one.
  EXPECT_EQ(stub.ask("vRun;"), "E01");
  EXPECT_TRUE(stub.wait_err("Already debugging a process\n"));
  EXPECT_EQ(stub.send("k"), '+');
  EXPECT_EQ(stub.ask("?"), "X09");
  // The empty name stands for the program of the last run, which is started again after its kill.
  EXPECT_EQ(stub.ask("vRun;").substr(0, 3), "T05");
  EXPECT_EQ(stub.send("k"), '+');
  // A program that cannot be executed ends before its first stop.
  EXPECT_EQ(stub.ask("vRun;" + t::to_hex("/nonexistent/prog")), "E01");
  // 7f is exit status 127, from the child whose exec failed.
  EXPECT_EQ(stub.ask("?"), "W7f");
  EXPECT_EQ(stub.ask("qRcmd," + t::to_hex("exit")), "OK");
  EXPECT_EQ(stub.wait_exit(), 0);
}

TEST(DorvserverRun, AttachToARunningProgram) {
  // The loop is a child of this test and not of the stub, so the stub can reach it only by
  // attaching.
  pid_t loop = fork();
  if (loop == 0) {
    int devnull = open("/dev/null", O_WRONLY);
    // Keeps the loop's output out of that of the test.
    dup2(devnull, 1);
    std::string path = t::fixture_path("stub_loop");
    execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    // If exec fails, the copy must end here, without running the rest of the test or the parent's
    // exit handlers.
    _exit(127);
  }
  ASSERT_GT(loop, 0);
  {
    t::StubClient stub({"--multi", "{comm}"});
    ASSERT_TRUE(stub.connect()) << stub.err();
    EXPECT_EQ(stub.ask("!"), "OK");
    // The pid goes out in hex, while the stub's message below gives it in decimal.
    std::string stop = stub.ask("vAttach;" + t::hex_number(static_cast<unsigned long>(loop)));
    EXPECT_EQ(stop.substr(0, 3), "T05") << stop;
    EXPECT_EQ(t::stop_thread(stop), static_cast<unsigned long>(loop));
    EXPECT_TRUE(stub.wait_err("Attached; pid = " + std::to_string(loop) + "\n"));
    // A second attach fails as long as the first process is being debugged.
    EXPECT_EQ(stub.ask("vAttach;" + t::hex_number(static_cast<unsigned long>(loop))), "E01");
    EXPECT_EQ(stub.send("k"), '+');
    EXPECT_EQ(stub.ask("?"), "X09");
    EXPECT_EQ(stub.ask("vAttach;0"), "E01");
    EXPECT_EQ(stub.ask("qRcmd," + t::to_hex("exit")), "OK");
    EXPECT_EQ(stub.wait_exit(), 0);
  }
  int status;
  // The test is the parent, so the killed loop stays a zombie until it is reaped here. That is why
  // its wait status is checked and not process_gone.
  EXPECT_EQ(waitpid(loop, &status, 0), loop);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST(DorvserverRun, PassedSignalsGoStraightToTheProgram) {
  // SIGUSR1 is target signal 30 (0x1e).
  {
    t::StubClient stub({"{comm}", t::fixture_path("stub_signal")});
    ASSERT_TRUE(stub.connect()) << stub.err();
    // The list holds hex target signals, here 14 and 30. With SIGUSR1 in it the program runs to
    // its end without a stop, so the continue is answered by the exit itself.
    EXPECT_EQ(stub.ask("QPassSignals:e;1e;"), "OK");
    EXPECT_EQ(stub.ask("c"), "W00");
    EXPECT_EQ(stub.wait_exit(), 0);
    // The program prints Linux's own number for SIGUSR1, 10, and not the protocol's 30.
    EXPECT_EQ(stub.out(), "handled 10\n");
  }
  {
    t::StubClient stub({"{comm}", t::fixture_path("stub_signal")});
    ASSERT_TRUE(stub.connect()) << stub.err();
    EXPECT_EQ(stub.ask("QPassSignals:"), "OK");
    // With an empty list the same signal stops the program first. Continuing with C1e then
    // delivers it, so the handler runs and the output is the same as above.
    EXPECT_EQ(stub.ask("c").substr(0, 3), "T1e");
    EXPECT_EQ(stub.ask("C1e"), "W00");
    EXPECT_EQ(stub.wait_exit(), 0);
    EXPECT_EQ(stub.out(), "handled 10\n");
  }
}

TEST(DorvserverRun, MonitorCommands) {
  t::StubClient stub({"{comm}", t::fixture_path("stub_regs")});
  ASSERT_TRUE(stub.connect()) << stub.err();
  const std::vector<std::string> help = {
      "The following monitor commands are supported:\n",
      "  set debug <0|1>\n",
      "    Enable general debugging messages\n",
      "  set remote-debug <0|1>\n",
      "    Enable remote protocol debugging messages\n",
      "  exit\n",
      "    Quit DORVserver\n",
  };
  // Collects the output packets that come before the final reply. Each is O and hex text, and "OK"
  // starts with the same letter, so it must be told apart or the loop would take it for output and
  // wait for more. Packets are kept separate, so the rows also check how the text is split.
  auto monitor = [&](const std::string& command, std::vector<std::string>* lines) {
    std::string reply = stub.ask("qRcmd," + t::to_hex(command));
    while (!reply.empty() && reply[0] == 'O' && reply != "OK") {
      lines->push_back(t::from_hex(reply.substr(1)));
      reply = stub.receive();
    }
    return reply;
  };
  struct Row {
    std::string command;
    std::vector<std::string> lines;
    std::string reply;
  } rows[] = {
      {"set debug 1", {"Debug output enabled.\n"}, "OK"},
      {"set debug 0", {"Debug output disabled.\n"}, "OK"},
      {"set remote-debug 1", {"Protocol debug output enabled.\n"}, "OK"},
      {"set remote-debug 0", {"Protocol debug output disabled.\n"}, "OK"},
      {"help", help, "OK"},
      {"frobnicate", {}, "E01"},
  };
  // Row 5 is the unknown command: its own message comes first and then the whole help. The index
  // depends on the order of the rows above, so a row put before it means changing it.
  rows[5].lines.push_back("Unknown monitor command.\n\n");
  rows[5].lines.insert(rows[5].lines.end(), help.begin(), help.end());
  for (const Row& row : rows) {
    std::vector<std::string> lines;
    EXPECT_EQ(monitor(row.command, &lines), row.reply) << row.command;
    EXPECT_EQ(lines, row.lines) << row.command;
  }
  pid_t pid = static_cast<pid_t>(t::stop_thread(stub.ask("?")));
  std::vector<std::string> none;
  // The reply arrives before the stub exits, and the program still stopped under it must be gone
  // afterwards.
  EXPECT_EQ(monitor("exit", &none), "OK");
  EXPECT_EQ(stub.wait_exit(), 0);
  EXPECT_TRUE(process_gone(pid));
}

}  // namespace

namespace {

TEST(DorvserverRun, SteppingSignalsAndTheEndBySignal) {
  t::StubClient stub({"{comm}", t::fixture_path("stub_loop")});
  ASSERT_TRUE(stub.connect()) << stub.err();
  std::string first = stub.ask("?");
  unsigned long pid = t::stop_thread(first);
  unsigned long eip = t::stop_register(first, "08");
  // One instruction at a time, with 's' and with a vCont step of the thread.
  std::string step = stub.ask("s");
  EXPECT_EQ(step.substr(0, 3), "T05") << step;
  unsigned long after = t::stop_register(step, "08");
  EXPECT_NE(after, eip);
  // The same single step, this time addressed to one thread by its hex id.
  step = stub.ask("vCont;s:" + t::hex_number(pid));
  EXPECT_EQ(step.substr(0, 3), "T05") << step;
  EXPECT_NE(t::stop_register(step, "08"), after);
  EXPECT_EQ(stub.ask("Hc-1"), "OK");
  // The auxiliary vector as the kernel gives it.
  std::string auxv = t::read_file("/proc/" + std::to_string(pid) + "/auxv");
  // 7cd is 1997 bytes, more than the vector holds, so the reply starts with l for the last part. A
  // part with more to follow starts with m.
  std::string reply = stub.ask("qXfer:auxv:read::0,7cd");
  EXPECT_EQ(reply[0], 'l');
  EXPECT_EQ(t::unescape_binary(reply.substr(1)), auxv);
  // An entry of a 32-bit program is two 4-byte words, so offset 8 with length 8 is the second
  // entry.
  reply = stub.ask("qXfer:auxv:read::8,8");
  EXPECT_EQ(reply[0], 'm');
  EXPECT_EQ(t::unescape_binary(reply.substr(1)), auxv.substr(8, 8));
  // Offsets at 4 GiB and beyond are no offsets within the vector.
  EXPECT_EQ(stub.ask("qXfer:auxv:read::" + t::hex_number(auxv.size()) + ",10"), "l");
  // Cut to 32 bits, this offset would become 0 and return the start of the vector. It must fail,
  // unlike an offset equal to the size, which gives an empty last part.
  EXPECT_EQ(stub.ask("qXfer:auxv:read::100000000,10"), "E01");
  EXPECT_EQ(stub.ask("qXfer:auxv:read::ffffffffffffffff,10"), "E01");
  // Continuing with SIGTERM (target 15) ends the program by that signal.
  EXPECT_EQ(stub.ask("C0f"), "X0f");
  EXPECT_EQ(stub.wait_exit(), 0);
  EXPECT_NE(stub.err().find("\nChild terminated with signal = 0xf (SIGTERM)\nDORVserver exiting\n"),
            std::string::npos)
      << stub.err();
}

TEST(DorvserverRun, ListeningBeyondLoopbackWarns) {
  // Binds every interface; port 0 lets the system choose a free one.
  t::StubClient stub({"0.0.0.0:0", t::fixture_path("stub_regs")});
  ASSERT_TRUE(stub.connect()) << stub.err();
  EXPECT_NE(stub.err().find("dorvserver: listening on a non-loopback address; anyone who can "
                            "connect controls the program\n"),
            std::string::npos)
      << stub.err();
  stub.send("k");
  EXPECT_EQ(stub.wait_exit(), 0);
  // The host part defaults to the loopback address, without a warning.
  t::StubClient quiet({":0", t::fixture_path("stub_regs")});
  ASSERT_TRUE(quiet.connect()) << quiet.err();
  EXPECT_EQ(quiet.err().find("non-loopback"), std::string::npos);
  quiet.send("k");
  EXPECT_EQ(quiet.wait_exit(), 0);
}

}  // namespace

// A 64-bit program is refused, started or attached: the i386 register requests would
// read it wrongly and the write-back before it runs on would corrupt it.
TEST(DorvserverRun, A64BitProgramIsRefused) {
  const std::string wide = "/bin/sleep";
  // The four magic bytes of an ELF file and its class byte, where 2 means 64-bit. On a system
  // whose sleep is 32-bit the test has nothing to refuse and is skipped.
  std::string header = t::read_file(wide).substr(0, 5);
  if (header != "\177ELF\002") GTEST_SKIP() << wide << " is not a 64-bit program";
  t::RunResult started = t::run({.program = "dorvserver", .args = {"127.0.0.1:0", wide, "30"}});
  EXPECT_EQ(started.status, 1);
  EXPECT_NE(started.err.find("Cannot debug " + wide + ": it is a 64-bit program\nExiting\n"), std::string::npos)
      << started.err;
  // The refusal must come before the port is opened, so no client can reach a program the stub
  // cannot handle.
  EXPECT_EQ(started.err.find("Listening"), std::string::npos) << started.err;

  pid_t sleeper = fork();
  if (sleeper == 0) {
    execl(wide.c_str(), wide.c_str(), "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Once it runs the program itself, not this test's copy.
  for (int i = 0; i < 200 && t::read_file("/proc/" + std::to_string(sleeper) + "/cmdline").find("sleep") ==
                                 std::string::npos;
       i++)
    usleep(10 * 1000);
  t::RunResult attached =
      t::run({.program = "dorvserver", .args = {"127.0.0.1:0", "--attach", std::to_string(sleeper)}});
  EXPECT_EQ(attached.status, 1);
  EXPECT_NE(attached.err.find("Cannot attach to process " + std::to_string(sleeper) + ": it is a 64-bit process\n"),
            std::string::npos)
      << attached.err;
  // Left as it was: still running, and not traced.
  EXPECT_EQ(waitpid(sleeper, nullptr, WNOHANG), 0);
  // Ends and reaps the sleeper now; otherwise it would outlive the check by up to 30 seconds.
  kill(sleeper, SIGKILL);
  waitpid(sleeper, nullptr, 0);

  // Under the extended protocol the run fails and the stub serves on.
  t::StubClient stub({"--multi", "{comm}"});
  ASSERT_TRUE(stub.connect()) << stub.err();
  EXPECT_EQ(stub.ask("!"), "OK");
  EXPECT_EQ(stub.ask("vRun;" + t::to_hex(wide) + ";" + t::to_hex("30")), "E01");
  // A run is refused while a process is being debugged, so this success also shows that the
  // refused program left nothing behind in the stub.
  EXPECT_EQ(stub.ask("vRun;" + t::to_hex(t::fixture_path("stub_regs"))).substr(0, 3), "T05");
  EXPECT_EQ(stub.send("k"), '+');
  EXPECT_EQ(stub.ask("?"), "X09") << stub.err();
  EXPECT_EQ(stub.ask("qRcmd," + t::to_hex("exit")), "OK");
  EXPECT_EQ(stub.wait_exit(), 0);
}

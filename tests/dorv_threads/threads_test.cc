// Threaded programs under the debugger with the C library's thread-debugging library:
// the layer's messages and target, thread switches at breakpoints hit by two threads,
// the thread commands, thread-local values, kill, and programs without threads or
// without a loadable library.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/dorv_target/program_run.h"

using namespace ixo::test;

namespace {

const std::string kThread = "Thread 0x[0-9a-f]+ \\(LWP (\\d+)\\)";

std::vector<std::smatch> matches(const std::string& text, const std::string& pattern) {
  std::regex re(pattern);
  std::vector<std::smatch> out;
  for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it) out.push_back(*it);
  return out;
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// A run of the fixture: the output of the set-up commands, then one section per question.
struct Session {
  ScratchDir dir;
  RunResult r;
  std::vector<std::string> sections;
  std::string pid;

  void run(const std::string& fixture, const std::vector<std::string>& setup,
           const std::vector<std::string>& questions, const std::vector<std::string>& env = {},
           const std::vector<std::string>& program_args = {}) {
    std::vector<std::string> args;
    for (const std::string& c : setup) args.insert(args.end(), {"-ex", c});
    for (const std::string& q : questions) args.insert(args.end(), {"-ex", "echo ==\\n", "-ex", q});
    if (!program_args.empty()) args.push_back("--args");
    args.push_back(fixture_path(fixture));
    args.insert(args.end(), program_args.begin(), program_args.end());
    r = run_under_dorv(dir, args, env);
    size_t start = r.out.find("==\n"), at;
    if (start == std::string::npos) return;
    start += 3;
    while ((at = r.out.find("==\n", start)) != std::string::npos) {
      sections.push_back(r.out.substr(start, at - start));
      start = at + 3;
    }
    sections.push_back(r.out.substr(start));
    // The threaded fixture says its pid.
    if (fixture == "threads_static" || fixture == "threads_dynamic") pid = trimmed(dir.read("pid"));
  }
};

TEST(Threads, MessagesSwitchesAndBothHits) {
  Session s;
  s.run("threads_static", {"break meet", "run"},
        {"maintenance print target-stack", "continue", "continue", "maintenance print target-stack"});
  EXPECT_EQ(s.r.err, "");
  ASSERT_EQ(s.sections.size(), 4u) << s.r.out;
  const std::string& start = s.r.out;
  EXPECT_EQ(matches(start, "\\[Thread debugging using libthread_db enabled\\]\n").size(), 1u);
  // One message per thread, the main thread (whose LWP is the process) among them.
  std::set<std::string> lwps;
  for (const std::smatch& m : matches(start, "\\[New " + kThread + "\\]\n")) lwps.insert(m[1].str());
  EXPECT_EQ(lwps.size(), 3u) << start;
  EXPECT_EQ(lwps.count(s.pid), 1u) << start;
  EXPECT_EQ(matches(start, "\\[New ").size(), 3u);

  // The two workers stop at meet, each announced by the switch to it; neither hit is lost.
  std::vector<std::smatch> hits = matches(start, "\\[Switching to " + kThread + "\\]\n\nBreakpoint 1, meet \\(id=(\\d)\\)");
  ASSERT_EQ(hits.size(), 2u) << start;
  EXPECT_NE(hits[0][1].str(), hits[1][1].str());
  EXPECT_EQ(std::set<std::string>({hits[0][2].str(), hits[1][2].str()}), std::set<std::string>({"1", "2"}));
  EXPECT_EQ(s.sections[0].find("The current target stack is:\n  - multi-thread (multi-threaded child process.)\n"),
            0u)
      << s.sections[0];
  // Each worker's death is reported, while the program runs on to its end.
  EXPECT_EQ(matches(s.sections[1] + s.sections[2], "\\[" + kThread + " exited\\]\n").size(), 2u) << s.r.out;
  EXPECT_NE(s.sections[2].find("hits 3\n"), std::string::npos);
  EXPECT_EQ(s.sections[2].substr(s.sections[2].size() - 26), "\nProgram exited normally.\n");
  EXPECT_EQ(s.sections[3], "The current target stack is:\n  - exec (Local exec file)\n  - None (None)\n");
}

TEST(Threads, ListCommandsLocalValuesAndKill) {
  Session s;
  s.run("threads_static", {"break meet", "run"},
        {"info threads", "thread apply all print 1", "thread apply 3-1 print 2", "thread apply 7 print 3",
         "thread 3", "print tls_value", "thread 2", "print tls_value", "thread 1", "print tls_value", "kill",
         "shell test -d /proc/$(cat pid) && echo alive || echo gone"});
  ASSERT_EQ(s.sections.size(), 12u) << s.r.out;
  EXPECT_EQ(s.r.err, "warning: Unknown thread 7.\n");

  // Numbers decrease from the newest; one row is current; every row shows its frame.
  std::vector<std::smatch> rows = matches(s.sections[0], "(\\* |  )(\\d) " + kThread + "  ");
  ASSERT_EQ(rows.size(), 3u) << s.sections[0];
  int current = 0;
  for (size_t i = 0; i < rows.size(); i++) {
    EXPECT_EQ(rows[i][2].str(), std::to_string(3 - i));
    current += rows[i][1].str() == "* ";
  }
  EXPECT_EQ(current, 1);
  EXPECT_EQ(rows[2][3].str(), s.pid);

  std::vector<std::smatch> blocks = matches(s.sections[1], "\nThread (\\d) \\(" + kThread + "\\):\n\\$\\d+ = 1\n");
  ASSERT_EQ(blocks.size(), 3u) << s.sections[1];
  for (size_t i = 0; i < blocks.size(); i++) EXPECT_EQ(blocks[i][1].str(), std::to_string(3 - i));
  // A range from high to low runs nothing, and so does an unknown thread.
  EXPECT_EQ(s.sections[2], "");
  EXPECT_EQ(s.sections[3], "");

  // Each thread has its own value of the thread-local variable.
  EXPECT_EQ(s.sections[4].find("[Switching to thread 3 (Thread 0x"), 0u) << s.sections[4];
  EXPECT_EQ(s.sections[5], "$4 = 2\n");
  EXPECT_EQ(s.sections[7], "$5 = 1\n");
  EXPECT_EQ(s.sections[9], "$6 = 7\n");
  // Killed, no LWP of the program is left.
  EXPECT_EQ(s.sections[11], "gone\n");
}

// With the scheduler locked, the one thread let run ends: the others go on, and the other
// worker's hit on the breakpoint is reported.
TEST(Threads, LockedThreadThatEnds) {
  for (const std::string fixture : {"threads_static", "threads_dynamic"}) {
    SCOPED_TRACE(fixture);
    Session s;
    s.run(fixture, {"break meet", "run", "set scheduler-locking on"}, {"continue", "continue"});
    EXPECT_EQ(s.r.status, 0) << s.r.err;
    EXPECT_EQ(s.r.err, "");
    ASSERT_EQ(s.sections.size(), 2u) << s.r.out;
    std::vector<std::smatch> first = matches(s.r.out, "\nBreakpoint 1, meet \\(id=(\\d)\\)");
    ASSERT_EQ(first.size(), 2u) << s.r.out;
    EXPECT_NE(first[0][1].str(), first[1][1].str());
    EXPECT_EQ(matches(s.sections[0], "^\\[" + kThread + " exited\\]\n\\[Switching to " + kThread +
                                         "\\]\n\nBreakpoint 1, meet \\(id=\\d\\)")
                  .size(),
              1u)
        << s.sections[0];
    EXPECT_NE(s.sections[1].find("hits 3\n"), std::string::npos) << s.sections[1];
    EXPECT_NE(s.sections[1].find("\nProgram exited normally.\n"), std::string::npos) << s.sections[1];
  }
}

// A watchpoint on a worker's local is the worker's: a stop of the main thread (at a
// breakpoint, or a step of a software watchpoint) checks it, and its condition, in the
// worker's frame, and it ends only when the worker leaves the function. In software and
// in hardware; the condition holds at both changes.
TEST(Threads, WatchedLocalOfAWorker) {
  for (const std::string hardware : {"0", "1"}) {
    for (const std::string condition : {"", " if count > 5"}) {
      SCOPED_TRACE("can-use-hw-watchpoints " + hardware + condition);
      Session s;
      s.run("threads_watched_local",
            {"break 13", "run", "set can-use-hw-watchpoints " + hardware, "watch count" + condition, "break tick"},
            {"continue", "continue", "continue", "continue", "continue"});
      EXPECT_EQ(s.r.err, "");
      ASSERT_EQ(s.sections.size(), 5u) << s.r.out;
      const std::string watch = hardware == "1" ? "Hardware watchpoint 2: count\n" : "Watchpoint 2: count\n";
      EXPECT_EQ(s.sections[0].find(watch + "\nOld value = 0\nNew value = 10\nworker (arg=0x0)"), 0u)
          << s.sections[0];
      EXPECT_EQ(matches(s.sections[1], "^\\[Switching to " + kThread + "\\]\n\nBreakpoint 3, tick \\(\\)(\n    | )at ").size(), 1u)
          << s.sections[1];
      EXPECT_NE(s.sections[2].find(watch + "\nOld value = 10\nNew value = 20\n"), std::string::npos) << s.sections[2];
      EXPECT_NE(s.sections[3].find("\nWatchpoint 2 deleted because the program has left the block in\n"
                                   "which its expression is valid.\n"),
                std::string::npos)
          << s.sections[3];
      EXPECT_NE(s.sections[4].find("\nProgram exited normally.\n"), std::string::npos) << s.sections[4];
    }
  }
}

TEST(Threads, DetachLeavesNoTracedLwp) {
  // The workers linger after meet, so that every LWP is still there after the detach.
  Session s;
  s.run("threads_static", {"break meet", "run"},
        {"detach", "shell grep -h TracerPid /proc/$(cat pid)/task/*/status", "maintenance print target-stack"}, {},
        {"2"});
  EXPECT_EQ(s.r.err, "");
  ASSERT_EQ(s.sections.size(), 3u) << s.r.out;
  EXPECT_EQ(s.sections[1], "TracerPid:\t0\nTracerPid:\t0\nTracerPid:\t0\n");
  EXPECT_EQ(s.sections[2].find("The current target stack is:\n  - exec (Local exec file)\n"), 0u) << s.sections[2];
}

// A worker that takes a passed signal while it steps off the breakpoint at hit gets a
// step-resume breakpoint, kept in its saved state while the other worker's hit is shown;
// that stop deletes it, and no pointer to it may be left behind. The pause before each
// resume leaves a timer signal pending for the thread that steps off the breakpoint.
TEST(Threads, PassedSignalWhileSteppingOffABreakpoint) {
  const std::vector<std::string> setup = {"handle SIGALRM nostop noprint pass", "break hit", "run"};
  struct Case {
    std::string name;
    std::vector<std::string> setup, commands;
  };
  std::vector<Case> cases = {
      {"continue", {}, {"continue", "continue", "continue", "continue", "continue", "continue"}},
      {"next with the scheduler locked for steps", {"set scheduler-locking step"}, {"next", "continue", "continue"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> all = setup;
    all.insert(all.end(), c.setup.begin(), c.setup.end());
    std::vector<std::string> questions;
    for (const std::string& command : c.commands) questions.insert(questions.end(), {"shell sleep 0.01", command});
    Session s;
    s.run("threads_alarm", all, questions);
    EXPECT_EQ(s.r.status, 0) << s.r.out << s.r.err;
    EXPECT_EQ(s.r.err, "");
    ASSERT_EQ(s.sections.size(), questions.size()) << s.r.out;
    // Every resume ends at a hit of the breakpoint (the interrupted one shown again once
    // the handler is done), at the next line, or at the program's end.
    for (size_t i = 1; i < s.sections.size(); i += 2)
      EXPECT_TRUE(std::regex_search(s.sections[i], std::regex(R"(\nBreakpoint 1, hit \(id=[12]\)\s+at |)"
                                                               R"(^\d+\t\}\n$|\nProgram exited normally\.\n)")))
          << s.sections[i];
  }
}

TEST(Threads, ThreadEventsCanBeSilenced) {
  Session s;
  s.run("threads_static", {"set print thread-events off", "break meet", "run"}, {"continue", "continue"});
  EXPECT_EQ(s.r.err, "");
  EXPECT_EQ(matches(s.r.out, "\\[New ").size(), 0u) << s.r.out;
  EXPECT_EQ(matches(s.r.out, " exited\\]").size(), 0u) << s.r.out;
  EXPECT_EQ(matches(s.r.out, "Breakpoint 1, meet").size(), 2u) << s.r.out;
  EXPECT_NE(s.r.out.find("\nProgram exited normally.\n"), std::string::npos);
}

// Every dynamic program has the thread library in its C library: the layer comes with
// the C library's symbols.
TEST(Threads, DynamicPrograms) {
  Session s;
  s.run("threads_dynamic", {"break meet", "run"},
        {"thread 2", "print tls_value", "thread 3", "print tls_value", "continue", "continue"});
  EXPECT_EQ(s.r.err, "");
  ASSERT_EQ(s.sections.size(), 6u) << s.r.out;
  EXPECT_EQ(matches(s.r.out, "\\[Thread debugging using libthread_db enabled\\]\n").size(), 1u) << s.r.out;
  EXPECT_EQ(matches(s.r.out, "\\[New " + kThread + "\\]\n").size(), 3u) << s.r.out;
  EXPECT_EQ(s.sections[1], "$1 = 1\n");
  EXPECT_EQ(s.sections[3], "$2 = 2\n");
  EXPECT_EQ(matches(s.r.out, "\nBreakpoint 1, meet").size(), 2u) << s.r.out;
  EXPECT_NE(s.sections[5].find("hits 3\n"), std::string::npos) << s.sections[5];
  EXPECT_NE(s.sections[5].find("\nProgram exited normally.\n"), std::string::npos);

  // Without threads of its own: its one thread, the main one.
  Session plain;
  plain.run("threads_plain_dynamic", {"break main", "run"}, {"info threads"});
  EXPECT_EQ(plain.r.err, "");
  ASSERT_EQ(plain.sections.size(), 1u) << plain.r.out;
  EXPECT_EQ(matches(plain.r.out, "\\[New ").size(), 1u) << plain.r.out;
  EXPECT_EQ(matches(plain.sections[0], "^\\* 1 " + kThread + "  main \\(\\)").size(), 1u) << plain.sections[0];
  EXPECT_EQ(matches(plain.sections[0], "(\\* |  )\\d+ Thread").size(), 1u) << plain.sections[0];
}

TEST(Threads, ProgramWithoutThreadsIsSilent) {
  ScratchDir dir;
  RunResult r = run_under_dorv(dir, ex({"break main", "run", "info threads", "continue"}) +
                                        std::vector<std::string>{fixture_path("threads_plain")});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.find("Thread"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nProgram exited normally.\n"), std::string::npos) << r.out;
}

TEST(Threads, LibraryThatDoesNotLoad) {
  ScratchDir dir;
  dir.write("lib/libthread_db.so.1", "");
  RunResult r = run_under_dorv(dir, ex({"run"}) + std::vector<std::string>{fixture_path("threads_static")},
                               {"LD_LIBRARY_PATH=" + dir.file("lib")});
  EXPECT_EQ(r.err.find("\n\ndlopen failed on 'libthread_db.so.1' - " + dir.file("lib/libthread_db.so.1")), 0u)
      << r.err;
  EXPECT_NE(r.err.find("\nDORV will not be able to debug pthreads.\n\n"), std::string::npos);
  // The program still runs, without thread debugging.
  EXPECT_EQ(r.out.find("[Thread debugging"), std::string::npos);
  EXPECT_EQ(r.out.find("[New Thread"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("hits 3\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nProgram exited normally.\n"), std::string::npos) << r.out;
}

TEST(Threads, DeathEventsMarkThreadsExiting) {
  // Stopped at the library's death notification, the dying thread is marked until the
  // list is pruned.
  Session s;
  s.run("threads_static", {"break __nptl_death_event", "run"}, {"info threads", "thread"});
  EXPECT_EQ(s.r.err, "");
  ASSERT_EQ(s.sections.size(), 2u) << s.r.out;
  std::smatch current;
  ASSERT_TRUE(std::regex_search(s.sections[1], current, std::regex("\\[Current thread is (\\d) \\(")))
      << s.sections[1];
  EXPECT_EQ(matches(s.sections[0], "\\* " + current[1].str() + " " + kThread + " \\(Exiting\\)  0x[0-9a-f]+ in "
                                   "__nptl_death_event")
                .size(),
            1u)
      << s.sections[0];
  // The main thread is not dying.
  EXPECT_EQ(matches(s.sections[0], "  1 Thread 0x[0-9a-f]+ \\(LWP " + s.pid + "\\)  ").size(), 1u) << s.sections[0];
}

TEST(Threads, WatchpointHitByTwoThreadsAtOnce) {
  // Both workers store into hits together: the one reported stops for its own thread's
  // watchpoint; the other's trap, left pending, is still read as a watchpoint hit (not
  // a stray SIGTRAP) although another thread has been resumed since.
  Session s;
  s.run("threads_static", {"break meet", "run", "delete 1", "watch hits thread 2", "watch hits thread 3"},
        {"continue", "continue", "continue"});
  // One report, or two when the second worker's store comes after the first report.
  size_t reports = matches(s.r.out, "\nHardware watchpoint [23]: hits\n\nOld value = \\d\nNew value = \\d\n").size();
  EXPECT_TRUE(reports == 1 || reports == 2) << s.r.out;
  EXPECT_EQ(s.r.err, reports == 1 ? "The program is not being run.\n" : "") << s.r.out;
  EXPECT_EQ(s.r.out.find("SIGTRAP"), std::string::npos) << s.r.out;
  EXPECT_NE(s.r.out.find("hits 3\n"), std::string::npos) << s.r.out;
  EXPECT_NE(s.r.out.find("\nProgram exited normally.\n"), std::string::npos) << s.r.out;
}

// The fixture started outside the debugger, in DIR, with its workers lingering.
class Lingering {
 public:
  Lingering(const ScratchDir& dir, const std::string& program) {
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(dir.path().c_str()) != 0) _exit(127);
      execl(program.c_str(), program.c_str(), "60", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Ready once all three threads sleep, and go on sleeping: they sleep a moment at the
    // barrier too, before they run on to their long sleep.
    for (int i = 0, calm = 0; i < 500 && calm < 10; i++) {
      calm = all_sleeping() ? calm + 1 : 0;
      usleep(20000);
    }
  }
  ~Lingering() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  std::string pid() const { return std::to_string(pid_); }
  // After a detach the threads run a moment before they sleep again: waits up to ten
  // seconds for them to, so that a loaded machine does not fail the check.
  bool sleeping_again() const {
    for (int i = 0; i < 500; i++) {
      if (all_sleeping()) return true;
      usleep(20000);
    }
    return false;
  }
  bool all_sleeping() const {
    std::error_code ec;
    int threads = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + pid() + "/task", ec)) {
      std::ifstream stat(task.path() / "stat");
      std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
      size_t close = text.rfind(')');
      if (close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'S') return false;
      threads++;
    }
    return threads == 3;
  }

 private:
  pid_t pid_;
};

TEST(Threads, AttachToAThreadedProgram) {
  ScratchDir dir;
  Lingering program(dir, fixture_path("threads_static"));
  ASSERT_TRUE(program.all_sleeping());
  RunResult r = run_under_dorv(
      dir, ex({"attach " + program.pid(), "echo ==\\n", "info threads", "echo ==\\n", "thread", "echo ==\\n", "detach",
               "shell grep -h TracerPid /proc/" + program.pid() + "/task/*/status"}) +
               std::vector<std::string>{fixture_path("threads_static")});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(matches(r.out, "\\[Thread debugging using libthread_db enabled\\]\n").size(), 1u) << r.out;
  EXPECT_EQ(matches(r.out, "\\[New " + kThread + "\\]\n").size(), 3u) << r.out;
  std::vector<std::string> parts;
  for (size_t start = 0, at; (at = r.out.find("==\n", start)) != std::string::npos; start = at + 3)
    parts.push_back(r.out.substr(at + 3, r.out.find("==\n", at + 3) - at - 3));
  ASSERT_EQ(parts.size(), 3u) << r.out;
  // Every thread is listed; the one stopped by the attach, the process itself, is current.
  EXPECT_EQ(matches(parts[0], "  [23] " + kThread + "  ").size(), 2u) << parts[0];
  EXPECT_EQ(matches(parts[0], "\\* 1 Thread 0x[0-9a-f]+ \\(LWP " + program.pid() + "\\)  ").size(), 1u) << parts[0];
  EXPECT_EQ(matches(parts[1], "^\\[Current thread is 1 \\(Thread 0x[0-9a-f]+ \\(LWP " + program.pid() + "\\)\\)\\]\n$")
                .size(),
            1u)
      << parts[1];
  EXPECT_EQ(parts[2].substr(parts[2].find("TracerPid")), "TracerPid:\t0\nTracerPid:\t0\nTracerPid:\t0\n") << parts[2];
  EXPECT_TRUE(program.sleeping_again());
}

TEST(Threads, LocalStorageNotYetAllocated) {
  // The worker was made before the library was loaded and has not used its variable.
  Session s;
  std::string lib = fixture_path("threads_tls_lib.so");
  s.run("threads_tls", {"break ready", "run"}, {"print lib_tls", "thread 2", "print lib_tls", "thread 1",
                                                "print lib_tls"},
        {}, {lib});
  ASSERT_EQ(s.sections.size(), 5u) << s.r.out;
  EXPECT_EQ(s.sections[0], "$1 = 9\n");
  std::smatch worker;
  ASSERT_TRUE(std::regex_search(s.sections[1], worker, std::regex("^\\[Switching to thread 2 \\((Thread [^\n]*\\))\\)\\]")))
      << s.sections[1];
  EXPECT_EQ(s.sections[2], "");
  EXPECT_EQ(s.r.err, "The inferior has not yet allocated storage for thread-local variables in\n"
                     "the shared library `" + lib + "'\nfor " + worker[1].str() + "\n");
  EXPECT_EQ(s.sections[4], "$2 = 9\n");
}


// The C library keeps older interfaces of pthread_create under hidden versions beside the
// default one that the program calls: a breakpoint by name, planted before the library is
// loaded, lands on the default and is hit.
TEST(Threads, LibraryFunctionByNameIsTheDefaultVersion) {
  Session s;
  s.run("threads_dynamic", {"set breakpoint pending on", "break pthread_create", "run"}, {"bt 1", "kill"});
  ASSERT_EQ(s.sections.size(), 2u) << s.r.out;
  EXPECT_TRUE(std::regex_search(s.sections[0], std::regex("^#0  0x[0-9a-f]+ in pthread_create[@ (]")))
      << s.sections[0];
  EXPECT_TRUE(std::regex_search(s.r.out, std::regex("\nBreakpoint 1, 0x[0-9a-f]+ in pthread_create"))) << s.r.out;
}


TEST(Threads, LwpDebuggingLinesNameTheirStep) {
  // Every line of the lin-lwp log begins with the tag of the step that wrote it; a new
  // thread's clone event and the liveness checks of the thread list are among them.
  Session s;
  s.run("threads_static", {"set debug lin-lwp 1", "break meet", "run"}, {"info threads", "kill"});
  const std::set<std::string> tags = {"LLR", "LLW", "SC",  "SWC", "FC", "CBC", "SEL",  "LHEW",
                                      "WL",  "LLAL", "LLA", "DC", "RC", "KC",  "KWC", "LLTA"};
  std::set<std::string> seen;
  for (const std::smatch& line : matches(s.r.err, "(^|\n)([^\n]*)")) {
    if (line[2].str().empty()) continue;
    std::string tag = line[2].str().substr(0, line[2].str().find(": "));
    EXPECT_EQ(tags.count(tag), 1u) << line[2].str();
    seen.insert(tag);
  }
  for (const char* tag : {"LHEW", "LLTA", "LLW", "LLR", "KC"}) EXPECT_EQ(seen.count(tag), 1u) << tag << "\n" << s.r.err;
}

}  // namespace

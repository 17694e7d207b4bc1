// Threads under the stub: the thread list against the kernel's, per-thread resumption,
// threads that end, and the thread-debugging library once "qSymbol::" has been served:
// thread-local addresses, a static program, and the creation-event breakpoint forced on.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/dorvserver/stub_client.h"
#include "tests/harness/harness.h"

namespace t = ixo::test;

namespace {

std::set<unsigned long> kernel_threads(unsigned long pid) {
  std::set<unsigned long> tids;
  std::string path = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') tids.insert(std::stoul(e->d_name));
    closedir(d);
  }
  return tids;
}

char thread_state(unsigned long pid, unsigned long tid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() ? text[paren + 2] : '?';
}

// Base addresses of the libraries of a process, by file, from its maps.
std::map<std::string, unsigned long> library_bases(unsigned long pid) {
  std::map<std::string, unsigned long> bases;
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string range, perms, offset, dev, inode, path;
    fields >> range >> perms >> offset >> dev >> inode >> path;
    if (path.find(".so") == std::string::npos || bases.count(path)) continue;
    if (std::stoul(offset, nullptr, 16) != 0) continue;
    bases[path] = std::stoul(range.substr(0, range.find('-')), nullptr, 16);
  }
  return bases;
}

// The debugger's side of symbol look-ups: the program's own symbols and those of its
// libraries at their load addresses.
class SymbolServer {
 public:
  SymbolServer(const std::string& program, unsigned long pid) {
    for (const auto& [name, value] : t::read_symbols(program)) symbols_[name] = value;
    for (const auto& [path, base] : library_bases(pid))
      for (const auto& [name, value] : t::read_symbols(path))
        if (!symbols_.count(name)) symbols_[name] = base + value;
  }
  bool find(const std::string& name, unsigned long* value) const {
    auto it = symbols_.find(name);
    if (it == symbols_.end()) return false;
    *value = it->second;
    return true;
  }
  // Offers look-ups and answers the stub's requests until it says "OK".
  std::string serve(t::StubClient& stub, std::vector<std::string>* asked) const {
    std::string reply = stub.ask("qSymbol::");
    for (int i = 0; i < 1000 && reply.rfind("qSymbol:", 0) == 0; ++i) {
      std::string hexname = reply.substr(8);
      std::string name = t::from_hex(hexname);
      asked->push_back(name);
      unsigned long value;
      reply = find(name, &value) ? stub.ask("qSymbol:" + t::hex_number(value) + ":" + hexname)
                                 : stub.ask("qSymbol::" + hexname);
    }
    return reply;
  }

 private:
  std::map<std::string, unsigned long> symbols_;
};

// "who tid address" lines the fixture printed.
std::map<unsigned long, std::pair<std::string, unsigned long>> reports(const std::string& out) {
  std::map<unsigned long, std::pair<std::string, unsigned long>> lines;
  std::regex re("(\\w+) (\\d+) 0x([0-9a-f]+)\n");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), re); it != std::sregex_iterator(); ++it)
    lines[std::stoul((*it)[2])] = {(*it)[1], std::stoul((*it)[3], nullptr, 16)};
  return lines;
}

std::set<unsigned long> stub_threads(t::StubClient& stub) {
  std::set<unsigned long> ids;
  std::string reply = stub.ask("qfThreadInfo");
  for (int i = 0; i < 100 && reply[0] == 'm'; ++i) {
    ids.insert(std::stoul(reply.substr(1), nullptr, 16));
    reply = stub.ask("qsThreadInfo");
  }
  EXPECT_EQ(reply, "l");
  return ids;
}

// The first link map entry, the program's own, through the dynamic linker's r_debug.
unsigned long program_link_map(t::StubClient& stub, const SymbolServer& symbols) {
  unsigned long r_debug;
  if (!symbols.find("_r_debug", &r_debug)) return 0;
  std::string word = t::from_hex(stub.ask("m" + t::hex_number(r_debug + 4) + ",4"));
  unsigned long v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(word[i]);
  return v;
}

TEST(DorvserverThreads, ListSelectTlsAndEnd) {
  std::string program = t::fixture_path("stub_threads");
  t::StubClient stub({"{comm}", program});
  ASSERT_TRUE(stub.connect()) << stub.err();
  unsigned long pid = t::stop_thread(stub.ask("?"));
  std::string stop = stub.ask("c");
  ASSERT_EQ(stop.substr(0, 3), "T05") << stop;
  EXPECT_EQ(t::stop_thread(stop), pid);
  ASSERT_TRUE(stub.wait_out("main "));
  auto printed = reports(stub.out());

  // Every LWP, as the kernel lists them; the current-thread query names the first.
  std::set<unsigned long> listed = stub_threads(stub);
  EXPECT_EQ(listed, kernel_threads(pid));
  EXPECT_EQ(listed.size(), 4u);
  EXPECT_EQ(stub.ask("qC"), "QC" + t::hex_number(pid));
  for (unsigned long tid : listed) EXPECT_EQ(stub.ask("T" + t::hex_number(tid)), "OK");
  for (const auto& [tid, line] : printed)
    if (line.first == "short") EXPECT_EQ(stub.ask("T" + t::hex_number(tid)), "E01");

  // Thread-local addresses once the symbols are served.
  SymbolServer symbols(program, pid);
  std::vector<std::string> asked;
  EXPECT_EQ(symbols.serve(stub, &asked), "OK");
  EXPECT_FALSE(asked.empty());
  EXPECT_EQ(stub.err().find("dorvserver: "), std::string::npos) << stub.err();
  unsigned long offset;
  ASSERT_TRUE(symbols.find("tls_value", &offset));
  unsigned long lm = program_link_map(stub, symbols);
  ASSERT_NE(lm, 0u);
  int checked = 0;
  for (const auto& [tid, line] : printed) {
    if (line.first == "short") continue;
    std::string addr = stub.ask("qGetTLSAddr:" + t::hex_number(tid) + "," + t::hex_number(offset) +
                                "," + t::hex_number(lm));
    EXPECT_EQ(addr, t::hex_number(line.second)) << line.first << " " << tid;
    ++checked;
  }
  EXPECT_EQ(checked, 4);

  // One thread resumed alone: the others stay stopped with their registers as they were.
  std::map<unsigned long, std::string> regs;
  for (unsigned long tid : listed) {
    ASSERT_EQ(stub.ask("Hg" + t::hex_number(tid)), "OK");
    regs[tid] = stub.ask("g");
  }
  stop = stub.ask("vCont;c:" + t::hex_number(pid));
  EXPECT_EQ(stop.substr(0, 3), "T05") << stop;
  EXPECT_EQ(t::stop_thread(stop), pid);
  for (unsigned long tid : listed) {
    if (tid == pid) continue;
    EXPECT_EQ(thread_state(pid, tid), 't') << tid;
    ASSERT_EQ(stub.ask("Hg" + t::hex_number(tid)), "OK");
    EXPECT_EQ(stub.ask("g"), regs[tid]) << tid;
  }

  // The workers' ends are not reported; only the program's.
  EXPECT_EQ(stub.ask("Hc-1"), "OK");
  EXPECT_EQ(stub.ask("c"), "W00");
  EXPECT_EQ(stub.wait_exit(), 0);
}

// One thread continued alone ('Hc'): a worker's end is no stop and no exit of the
// program, and the resume of a thread that has ended resumes them all; the main thread
// that ends the process while a worker is stopped gives the program's exit.
TEST(DorvserverThreads, ThreadContinuedAloneEnds) {
  std::string program = t::fixture_path("stub_lone");
  t::StubClient stub({"{comm}", program});
  ASSERT_TRUE(stub.connect()) << stub.err();
  std::string stop = stub.ask("c");
  ASSERT_EQ(stop.substr(0, 3), "T05") << stop;
  unsigned long pid = t::stop_thread(stop);
  std::set<unsigned long> listed = stub_threads(stub);
  ASSERT_EQ(listed.size(), 2u);
  unsigned long worker = *listed.begin() == pid ? *listed.rbegin() : *listed.begin();

  EXPECT_EQ(stub.ask("M" + t::hex_number(t::read_symbols(program).at("go")) + ",4:01000000"), "OK");
  ASSERT_EQ(stub.ask("Hc" + t::hex_number(worker)), "OK");
  stop = stub.ask("c");
  ASSERT_EQ(stop.substr(0, 3), "T05") << stop;
  EXPECT_EQ(t::stop_thread(stop), pid);
  EXPECT_EQ(thread_state(pid, pid), 't');
  listed = stub_threads(stub);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed.count(worker), 0u);
  EXPECT_EQ(listed, kernel_threads(pid));

  ASSERT_EQ(stub.ask("Hc" + t::hex_number(pid)), "OK");
  EXPECT_EQ(stub.ask("c"), "W05");
  EXPECT_EQ(stub.wait_exit(), 0);
  EXPECT_TRUE(kernel_threads(pid).empty());
}

// Two runs in one session: the second program's thread-local addresses come from its
// own libraries, wherever this run loaded them, not from what the first run taught.
TEST(DorvserverThreads, SecondRunGetsItsOwnThreadLibraryView) {
  std::string program = t::fixture_path("stub_threads");
  t::StubClient stub({"--multi", "{comm}"});
  ASSERT_TRUE(stub.connect()) << stub.err();
  ASSERT_EQ(stub.ask("!"), "OK");
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(stub.ask("vRun;" + t::to_hex(program)).substr(0, 3), "T05") << run;
    std::string stop = stub.ask("c");
    ASSERT_EQ(stop.substr(0, 3), "T05") << stop;
    unsigned long pid = t::stop_thread(stop);
    ASSERT_TRUE(stub.wait_out("main " + std::to_string(pid) + " "));
    SymbolServer symbols(program, pid);
    std::vector<std::string> asked;
    ASSERT_EQ(symbols.serve(stub, &asked), "OK");
    unsigned long offset;
    ASSERT_TRUE(symbols.find("tls_value", &offset));
    unsigned long lm = program_link_map(stub, symbols);
    auto printed = reports(stub.out());
    int checked = 0;
    for (unsigned long tid : stub_threads(stub)) {
      ASSERT_TRUE(printed.count(tid)) << tid;
      EXPECT_EQ(stub.ask("qGetTLSAddr:" + t::hex_number(tid) + "," + t::hex_number(offset) + "," +
                         t::hex_number(lm)),
                t::hex_number(printed[tid].second))
          << "run " << run << " thread " << tid;
      ++checked;
    }
    EXPECT_EQ(checked, 4);
    stub.send("k");
    ASSERT_EQ(stub.ask("?"), "X09");
  }
  EXPECT_EQ(stub.ask("qRcmd," + t::to_hex("exit")), "OK");
  EXPECT_EQ(stub.wait_exit(), 0);
}

// A detach with every thread's registers read: all of them are written back before any
// LWP runs, since the main one, once let go, ends the process at its next trap. Repeated,
// as a detach that let the main LWP go first failed only when it died quickly enough.
TEST(DorvserverThreads, DetachWritesEveryThreadBackFirst) {
  for (int round = 0; round < 4; ++round) {
    t::StubClient stub({"{comm}", t::fixture_path("stub_threads")});
    ASSERT_TRUE(stub.connect()) << stub.err();
    ASSERT_EQ(stub.ask("c").substr(0, 3), "T05");
    std::set<unsigned long> listed = stub_threads(stub);
    ASSERT_EQ(listed.size(), 4u);
    for (unsigned long tid : listed) {
      ASSERT_EQ(stub.ask("Hg" + t::hex_number(tid)), "OK");
      ASSERT_EQ(stub.ask("g").size(), 624u);
    }
    EXPECT_EQ(stub.ask("D"), "OK");
    EXPECT_EQ(stub.wait_exit(), 0);
    EXPECT_EQ(stub.err().find("Warning"), std::string::npos) << stub.err();
  }
}

TEST(DorvserverThreads, StaticProgramHasOnlyItsMainThread) {
  std::string program = t::fixture_path("stub_regs_static");
  t::StubClient stub({"{comm}", program});
  ASSERT_TRUE(stub.connect()) << stub.err();
  unsigned long pid = t::stop_thread(stub.ask("c"));
  SymbolServer symbols(program, pid);
  std::vector<std::string> asked;
  EXPECT_EQ(symbols.serve(stub, &asked), "OK");
  EXPECT_EQ(stub_threads(stub), std::set<unsigned long>{pid});
  EXPECT_EQ(stub.ask("c"), "W03");
  EXPECT_EQ(stub.wait_exit(), 0);
  EXPECT_EQ(stub.err().find("dorvserver: "), std::string::npos) << stub.err();
}

// With creation events forced on (as on a kernel without clone events) the stub plants
// its own breakpoint on the library's creation event, hides it from memory reads, keeps
// writes over it in its shadow, and steps threads over it when they hit it.
TEST(DorvserverThreads, CreationEventBreakpointForcedOn) {
  std::string program = t::fixture_path("stub_threads");
  t::StubClient stub({"--thread-events", "{comm}", program});
  ASSERT_TRUE(stub.connect()) << stub.err();
  // Stop at the program's start, with the C library loaded: step into main by a
  // breakpoint of the debugger's own, written into memory.
  unsigned long pid = t::stop_thread(stub.ask("?"));
  auto own = t::read_symbols(program);
  std::string main_at = t::hex_number(own.at("main"));
  std::string original = stub.ask("m" + main_at + ",1");
  EXPECT_EQ(stub.ask("M" + main_at + ",1:cc"), "OK");
  std::string stop = stub.ask("c");
  ASSERT_EQ(stop.substr(0, 3), "T05") << stop;
  EXPECT_EQ(stub.ask("M" + main_at + ",1:" + original), "OK");
  std::string regs = stub.ask("g");
  regs.replace(64, 8, t::to_hex(std::string(reinterpret_cast<const char*>(&own.at("main")), 4)));
  EXPECT_EQ(stub.ask("G" + regs), "OK");

  SymbolServer symbols(program, pid);
  std::vector<std::string> asked;
  EXPECT_EQ(symbols.serve(stub, &asked), "OK");
  unsigned long event;
  ASSERT_TRUE(symbols.find("__nptl_create_event", &event));
  std::string at = t::hex_number(event);
  std::string shown = stub.ask("m" + at + ",1");
  auto in_memory = [&] {
    int fd = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY);
    unsigned char c = 0;
    EXPECT_EQ(pread(fd, &c, 1, static_cast<off_t>(event)), 1);
    close(fd);
    return c;
  };
  EXPECT_EQ(in_memory(), 0xcc);
  EXPECT_NE(shown, "cc");
  // A write there lands in the shadow: memory keeps the breakpoint.
  EXPECT_EQ(stub.ask("M" + at + ",1:" + shown), "OK");
  EXPECT_EQ(in_memory(), 0xcc);
  EXPECT_EQ(stub.ask("m" + at + ",1"), shown);

  // Threads are created through the breakpoint without a stop being reported; the debug
  // output shows the hits.
  auto monitor = [&](const std::string& command) {
    std::string reply = stub.ask("qRcmd," + t::to_hex(command));
    while (reply[0] == 'O' && reply != "OK") reply = stub.receive();
    return reply;
  };
  EXPECT_EQ(monitor("set debug 1"), "OK");
  stop = stub.ask("c");
  EXPECT_EQ(monitor("set debug 0"), "OK");
  std::size_t hits = 0;
  for (std::size_t at = 0; (at = stub.err().find("Thread creation event.\n", at)) != std::string::npos; ++at)
    ++hits;
  EXPECT_EQ(hits, 4u) << stub.err();
  EXPECT_EQ(stop.substr(0, 3), "T05") << stop;
  EXPECT_EQ(t::stop_thread(stop), pid);
  EXPECT_EQ(stub_threads(stub), kernel_threads(pid));
  EXPECT_EQ(stub.ask("c").substr(0, 3), "T05");
  EXPECT_EQ(stub.ask("c"), "W00");
  EXPECT_EQ(stub.wait_exit(), 0);
}

}  // namespace

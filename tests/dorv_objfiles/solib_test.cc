// Shared libraries of running dynamic programs: the library table against lldb's list and
// llvm-readobj's sections, breakpoints and backtraces in the libraries, a relocated
// position-independent main program, the settings that choose which copy of a library is
// read, and damaged lists in memory and in core files.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

const char kHeader[] = "From        To          Syms Read   Shared Object Library\n";

struct Row {
  bool has_range = false;
  unsigned long low = 0, high = 0;
  std::string syms;
  std::string name;
};

// The rows of "info sharedlibrary" by library name.
std::map<std::string, Row> library_rows(const std::string& out) {
  std::map<std::string, Row> rows;
  static const std::regex row(R"(^(?:0x([0-9a-f]{8})  0x([0-9a-f]{8})  | {24})(Yes|No) {9,10}(/.*)$)");
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    Row r;
    r.has_range = m[1].matched;
    if (r.has_range) {
      r.low = std::stoul(m[1], nullptr, 16);
      r.high = std::stoul(m[2], nullptr, 16);
    }
    r.syms = m[3];
    r.name = m[4];
    rows[r.name] = r;
  }
  return rows;
}

std::string canonical(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) != nullptr ? buf : path;
}

// The libraries lldb lists for the program stopped at main, as canonical paths.
std::set<std::string> lldb_libraries(const std::string& program) {
  RunResult r = run({"/usr/bin/lldb-14", {"-b", "-o", "b main", "-o", "run", "-o", "image list", "-o", "kill", program}});
  std::set<std::string> out;
  static const std::regex row(R"(^\[\s*(\d+)\] \S+ 0x[0-9a-f]+ (\S+))");
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, row) && m[1] != "0" && m[2] != "[vdso]") out.insert(canonical(m[2]));
  }
  return out;
}

// The address and size of a file's ".text" by llvm-readobj.
std::pair<unsigned long, unsigned long> text_section(const std::string& file) {
  RunResult r = run({"/usr/bin/llvm-readobj", {"--sections", file}});
  std::istringstream in(r.out);
  bool in_text = false;
  unsigned long address = 0;
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (line.find("Name: .text ") != std::string::npos) in_text = true;
    if (!in_text) continue;
    if (std::regex_search(line, m, std::regex(R"(Address: 0x([0-9A-F]+))"))) address = std::stoul(m[1], nullptr, 16);
    if (std::regex_search(line, m, std::regex(R"(Size: (\d+))"))) return {address, std::stoul(m[1])};
  }
  return {0, 0};
}

// Runs the debugger in batch mode on a fixture program with the commands in order.
RunResult dorv(const std::string& program, const std::vector<std::string>& commands, const ScratchDir& dir) {
  std::vector<std::string> args = {"-nx", "-batch"};
  for (const std::string& c : commands) {
    args.push_back("-ex");
    args.push_back(c);
  }
  args.push_back(fixture_path(program));
  return run_dorv({"solib", args}, dir);
}

std::string lib_path() { return fixture_path("libsolib.so"); }

TEST(SharedLibraries, TableMatchesLldbAndTheLibrarySections) {
  for (const char* program : {"solib_pie", "solib_nopie"}) {
    SCOPED_TRACE(program);
    ScratchDir dir;
    RunResult r = dorv(program, {"info sharedlibrary", "break main", "run", "info sharedlibrary", "kill"}, dir);
    EXPECT_EQ(r.err, "");
    // Before the run there are none; the stop at main proves the main program's
    // breakpoint was moved with it.
    EXPECT_EQ(r.out.rfind("No shared libraries loaded at this time.\n", 0), 0u) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(\nBreakpoint 1, main \(\)\s+at )"))) << r.out;
    EXPECT_NE(r.out.find(kHeader), std::string::npos) << r.out;
    std::map<std::string, Row> rows = library_rows(r.out);
    std::set<std::string> ours;
    for (const auto& [name, row] : rows) {
      ours.insert(canonical(name));
      EXPECT_EQ(row.syms, "Yes") << name;
      EXPECT_TRUE(row.has_range) << name;
    }
    EXPECT_EQ(ours, lldb_libraries(fixture_path(program))) << r.out;
    ASSERT_EQ(rows.count(lib_path()), 1u) << r.out;
    auto [text_addr, text_size] = text_section(lib_path());
    const Row& lib = rows[lib_path()];
    EXPECT_EQ(lib.high - lib.low, text_size);
    EXPECT_EQ((lib.low - text_addr) % 0x1000, 0u);
    EXPECT_NE(lib.low, text_addr);
  }
}

TEST(SharedLibraries, BreakpointsAndBacktracesInLibraries) {
  ScratchDir dir;
  RunResult r = dorv("solib_pie", {"set breakpoint pending on", "break solib_hidden", "break compare", "run", "bt",
                                   "delete 2", "break puts", "continue", "bt", "continue", "bt", "kill"},
                     dir);
  EXPECT_EQ(r.err, "Function \"solib_hidden\" not defined.\n");
  const std::string& out = r.out;
  EXPECT_NE(out.find("Breakpoint 1 (solib_hidden) pending.\n"), std::string::npos) << out;
  // The callback under the C library's qsort: the frames between carry its names, and
  // the library's file name since they have no line information.
  std::smatch m;
  EXPECT_TRUE(std::regex_search(out, m, std::regex(R"(\n#0  compare \(a=0x[0-9a-f]+, b=0x[0-9a-f]+\)\s+at .*solib_main\.c:8\n(#\d+  0x[0-9a-f]+ in \S+ \(\) from /\S+/libc\.so\.6\n)*#\d+  0x[0-9a-f]+ in qsort \(\) from /\S+/libc\.so\.6\n#\d+  0x[0-9a-f]+ in main \(\)\s+at .*solib_main\.c:12\n)")))
      << out;
  EXPECT_TRUE(std::regex_search(out, std::regex(R"(\nBreakpoint 3, 0x[0-9a-f]+ in puts \(\) from /\S+/libc\.so\.6\n#0  0x[0-9a-f]+ in puts \(\) from /\S+/libc\.so\.6\n#1  0x[0-9a-f]+ in main \(\)\s+at .*solib_main\.c:13\n)")))
      << out;
  EXPECT_TRUE(std::regex_search(out, std::regex(R"(\nBreakpoint 1, solib_hidden \(x=0\)\s+at .*solib_lib\.c:8\n.*\n#0  solib_hidden \(x=0\)\s+at .*solib_lib\.c:8\n#1  0x[0-9a-f]+ in solib_func \(x=0\)\s+at .*solib_lib\.c:10\n#2  0x[0-9a-f]+ in main \(\)\s+at .*solib_main\.c:14\n)")))
      << out;
}

// Which copy of the library is read, and what happens to those that cannot be found.
// A breakpoint in a library page that is gone cannot be planted: it is disabled with the
// library's breakpoints instead of stopping the program from running.
TEST(SharedLibraries, BreakpointThatCannotBePlantedInALibraryIsDisabled) {
  ScratchDir dir;
  RunResult r = dorv("unmapped_prog", {"break after_unmap", "run", "break *unmapped_area", "continue"}, dir);
  EXPECT_NE(r.out.find("\nBreakpoint 2 at 0x"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("unmapped\n\nProgram exited normally.\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err,
            "Warning:\n"
            "Cannot insert breakpoint 2.\n"
            "Temporarily disabling shared library breakpoints:\n"
            "breakpoint #2\n");
}

TEST(SharedLibraries, SysrootSearchPathAndAutoAdd) {
  ScratchDir dir;
  std::string alt = read_file(fixture_path("libsolib_alt.so"));
  std::string rooted = dir.write("root" + lib_path(), alt);
  std::string searched = dir.write("alt/libsolib.so", alt);
  std::string not_library = dir.write("text/libsolib.so", "not a library\n");
  mkdir(dir.file("empty").c_str(), 0755);
  const std::string mapping_error = "Error while mapping shared library sections:\n";
  struct Case {
    const char* name;
    std::vector<std::string> settings;
    std::string lib_name;  // the row of the test library
    std::string lib_syms;
    bool alt_symbols;
    bool others_found;
    std::string lib_error = "";  // what mapping the test library reports
  };
  const Case cases[] = {
      {"system root", {"set sysroot " + dir.file("root")}, rooted, "Yes", true, false},
      {"search path after the system root",
       {"set sysroot " + dir.file("empty"), "set solib-search-path " + dir.file("alt")},
       searched, "Yes", true, false},
      {"nothing found", {"set sysroot " + dir.file("empty")}, lib_path(), "No", false, false},
      // The file found is kept out of the list's records: no symbols are read for it.
      {"not a library",
       {"set sysroot " + dir.file("empty"), "set solib-search-path " + dir.file("text")},
       not_library, "No", false, false,
       mapping_error + "\"" + not_library + "\": not in executable format: File format not recognized.\n"},
      {"auto-solib-add off", {"set auto-solib-add off"}, lib_path(), "No", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> commands = c.settings;
    for (const char* cmd : {"break main", "run", "info sharedlibrary", "print solib_alt_only", "continue"})
      commands.push_back(cmd);
    RunResult r = dorv("solib_nopie", commands, dir);
    std::map<std::string, Row> rows = library_rows(r.out);
    ASSERT_EQ(rows.count(c.lib_name), 1u) << r.out;
    EXPECT_EQ(rows[c.lib_name].syms, c.lib_syms);
    EXPECT_EQ(rows[c.lib_name].has_range, c.lib_syms == "Yes" || c.others_found);
    for (const auto& [name, row] : rows) {
      if (name == c.lib_name) continue;
      EXPECT_EQ(row.has_range, c.others_found) << name;
      EXPECT_EQ(row.syms, "No") << name;
    }
    EXPECT_EQ(r.out.find("$1 = {int (void)} 0x") != std::string::npos, c.alt_symbols) << r.out;
    // A library that cannot be opened is reported and the program runs on to its end.
    EXPECT_EQ(r.err.find(mapping_error + "/lib/i386-linux-gnu/libc.so.6: No such file or directory.\n") !=
                  std::string::npos,
              !c.others_found)
        << r.err;
    // Without the dynamic linker's file the library event is caught at the program's start.
    EXPECT_EQ(r.err.find("warning: Unable to find dynamic linker breakpoint function.\nDORV will be unable to debug "
                         "shared library initializers\nand track explicitly loaded dynamic code.\n") != std::string::npos,
              !c.others_found)
        << r.err;
    if (!c.lib_error.empty()) EXPECT_NE(r.err.find(c.lib_error), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Error while reading shared library symbols"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("\nsorted\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Program exited normally."), std::string::npos) << r.out;
  }
}

TEST(SharedLibraries, ManualLoadingAndUnloading) {
  ScratchDir dir;
  RunResult r = dorv("solib_pie", {"set auto-solib-add off", "break main", "run", "sharedlibrary libsolib",
                                   "info sharedlibrary", "nosharedlibrary", "print solib_variant", "sharedlibrary",
                                   "info sharedlibrary", "print solib_variant", "show auto-solib-add", "kill"},
                     dir);
  std::string out = r.out;
  size_t second = out.find(kHeader, out.find(kHeader) + 1);
  ASSERT_NE(second, std::string::npos) << out << r.err << r.status;
  std::map<std::string, Row> partial = library_rows(out.substr(0, second));
  std::map<std::string, Row> full = library_rows(out.substr(second));
  ASSERT_EQ(partial.count(lib_path()), 1u) << out;
  for (const auto& [name, row] : partial) EXPECT_EQ(row.syms, name == lib_path() ? "Yes" : "No") << name;
  ASSERT_EQ(full.size(), partial.size()) << out;
  for (const auto& [name, row] : full) EXPECT_EQ(row.syms, "Yes") << name;
  EXPECT_NE(r.err.find("No symbol \"solib_variant\" in current context."), std::string::npos) << r.err;
  EXPECT_NE(out.find("$1 = 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Autoloading of shared library symbols is off.\n"), std::string::npos) << out;
}

// What "sharedlibrary" says: from a terminal, the pattern that matched nothing and each
// library read or already read; from a script, nothing.
TEST(SharedLibraries, LoadingMessagesOnlyAtATerminal) {
  ScratchDir dir;
  std::string out = run_dorv_on_terminal(
      {fixture_path("solib_nopie")},
      "set auto-solib-add off\nbreak main\nrun\nsharedlibrary nosuch\nsharedlibrary libsolib\n"
      "sharedlibrary libsolib\nkill\ny\nquit\n",
      dir);
  EXPECT_NE(out.find("\n(dorv) No loaded shared libraries match the pattern `nosuch'.\n(dorv) Loaded symbols for " +
                     lib_path() + "\n(dorv) Symbols already loaded for " + lib_path() + "\n"),
            std::string::npos)
      << out;
  RunResult r = dorv("solib_nopie",
                     {"set auto-solib-add off", "break main", "run", "sharedlibrary nosuch", "sharedlibrary libsolib",
                      "sharedlibrary libsolib", "info sharedlibrary", "kill"},
                     dir);
  EXPECT_EQ(r.out.find("shared libraries match"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Loaded symbols for"), std::string::npos) << r.out;
  EXPECT_EQ(library_rows(r.out)[lib_path()].syms, "Yes") << r.out;
}

// A library's path names of 511 characters fit the list's records; one more is refused
// with the mapping error, and the program runs on.
TEST(SharedLibraries, LibraryPathLengthLimit) {
  for (size_t length : {511u, 512u}) {
    SCOPED_TRACE(length);
    ScratchDir dir;
    mkdir(dir.file("empty").c_str(), 0755);
    // DIR/aaa.../libsolib.so, the directory split into components the system accepts.
    const std::string base = "/libsolib.so";
    std::string relative;
    size_t want = length - dir.path().size() - base.size();
    while (relative.size() < want) {
      size_t part = std::min<size_t>(200, want - relative.size() - 1);
      relative += "/" + std::string(part, 'a');
    }
    ASSERT_EQ(dir.path().size() + relative.size() + base.size(), length);
    std::string path = dir.write(relative.substr(1) + base, read_file(lib_path()));
    RunResult r = dorv("solib_nopie",
                       {"set sysroot " + dir.file("empty"), "set solib-search-path " + dir.path() + relative,
                        "break main", "run", "info sharedlibrary", "continue"},
                       dir);
    std::map<std::string, Row> rows = library_rows(r.out);
    const std::string too_long = "Error while mapping shared library sections:\nFull path name length of shared "
                                 "library exceeds SO_NAME_MAX_PATH_SIZE in so_list structure.\n";
    if (length == 511) {
      EXPECT_EQ(rows[path].syms, "Yes") << r.out;
      EXPECT_EQ(r.err.find(too_long), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(rows.count(path), 0u) << r.out;
      EXPECT_EQ(rows[lib_path()].syms, "No") << r.out;
      EXPECT_NE(r.err.find(too_long), std::string::npos) << r.err;
    }
    EXPECT_NE(r.out.find("Program exited normally."), std::string::npos) << r.out;
  }
}

// At the first library event the dynamic linker has not yet listed the libraries: the
// list holds the dynamic linker alone, named by the program's interpreter and placed at
// the base the kernel gave it.
TEST(SharedLibraries, DynamicLinkerAloneAtTheFirstEvent) {
  ScratchDir dir;
  const std::string ld = "/lib/ld-linux.so.2";
  RunResult r =
      dorv("solib_nopie", {"set stop-on-solib-events 1", "run", "info sharedlibrary", "info auxv", "kill"}, dir);
  EXPECT_NE(r.out.find("Stopped due to shared library event\n"), std::string::npos) << r.out;
  std::map<std::string, Row> rows = library_rows(r.out);
  ASSERT_EQ(rows.size(), 1u) << r.out;
  ASSERT_EQ(rows.count(ld), 1u) << r.out;
  std::smatch m;
  static const std::regex at_base(R"(\n7\s+AT_BASE\s+Base address of interpreter\s+0x([0-9a-f]+)\n)");
  ASSERT_TRUE(std::regex_search(r.out, m, at_base)) << r.out;
  unsigned long base = std::stoul(m[1], nullptr, 16);
  auto [text_addr, text_size] = text_section(ld);
  EXPECT_EQ(rows[ld].low, base + text_addr);
  EXPECT_EQ(rows[ld].high, base + text_addr + text_size);
}

// The program's own records at main, by their link_map fields (l_name 1, l_next 3, l_prev 4):
// $b the test library's, $c the C library's, $d the dynamic linker's.
const std::vector<std::string> kChain = {
    "set $m = ((unsigned int **) &_r_debug)[1]", "set $a = (unsigned int *) $m[3]",
    "set $b = (unsigned int *) $a[3]",           "set $c = (unsigned int *) $b[3]",
    "set $d = (unsigned int *) $c[3]",           "output (char *) $b[1]",
    "echo \\n",                                  "output (char *) $c[1]",
    "echo \\n",                                  "output (char *) $d[1]",
    "echo \\n",                                  "output $b",
    "echo \\n",                                  "output $c",
    "echo \\n"};

// A damaged list in the program's memory, and in the core file the kernel writes of the
// program: the walk ends at the damage with one warning, and the libraries read before it
// stay listed.
TEST(SharedLibraries, CorruptLinkMapEndsTheWalk) {
  const std::string libc = "/lib/i386-linux-gnu/libc.so.6";
  const std::string ld = "/lib/ld-linux.so.2";
  struct Case {
    const char* name;
    const char* damage;
    const char* warning;  // with the address of the record named by `at`
    char at;
    std::set<std::string> listed;
  };
  const Case cases[] = {
      {"a cycle", "set var $d[3] = $b", "an entry seen before", 'b', {lib_path(), libc, ld}},
      {"an unreadable entry", "set var $c[3] = 16", "an unreadable entry", '0', {lib_path(), libc}},
      {"a broken back link", "set var $c[4] = 0", "an entry whose l_prev does not point back", 'c', {lib_path()}},
  };
  rlimit saved;
  getrlimit(RLIMIT_CORE, &saved);
  rlimit unlimited = {saved.rlim_max, saved.rlim_max};
  setrlimit(RLIMIT_CORE, &unlimited);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    std::vector<std::string> commands = {"break main", "run"};
    commands.insert(commands.end(), kChain.begin(), kChain.end());
    for (const char* cmd : {c.damage, "info sharedlibrary", "signal SIGABRT"}) commands.push_back(cmd);
    RunResult live = dorv("solib_nopie", commands, dir);
    std::smatch m;
    const std::string quoted = "\n0x[0-9a-f]+ \"", pointer = R"(\(unsigned int \*\) 0x([0-9a-f]+)\n)";
    ASSERT_TRUE(std::regex_search(
        live.out, m,
        std::regex(quoted + lib_path() + "\"" + quoted + libc + "\"" + quoted + ld + "\"\n" + pointer + pointer)))
        << live.out;
    std::string at = c.at == 'b' ? m[1].str() : c.at == 'c' ? m[2].str() : "10";
    std::string warning = "warning: Corrupted shared library list: " + std::string(c.warning) + " at 0x" + at +
                          " in the r_map chain\n";
    // The dynamic linker's event breakpoint, and the thread library's event breakpoints in
    // the C library, go with their library when the walk no longer reaches it.
    std::string unloaded;
    for (const std::string& lib : {ld, libc})
      if (c.listed.count(lib) == 0)
        unloaded += "warning: Temporarily disabling breakpoints for unloaded shared library \"" + lib + "\"\n";
    EXPECT_EQ(live.err, warning + unloaded);
    std::set<std::string> listed;
    for (const auto& [name, row] : library_rows(live.out)) listed.insert(name);
    EXPECT_EQ(listed, c.listed) << live.out;
    EXPECT_NE(live.out.find("Program terminated with signal SIGABRT, Aborted."), std::string::npos) << live.out;

    RunResult core = run_dorv(
        {"core", {"-nx", "-batch", "-ex", "info sharedlibrary", fixture_path("solib_nopie"), dir.file("core")}}, dir);
    // The list is read several times as the core file is opened at start-up (where warnings
    // begin on a line of their own); the damage is reported once.
    EXPECT_EQ(core.err, "\n" + warning);
    listed.clear();
    for (const auto& [name, row] : library_rows(core.out)) listed.insert(name);
    EXPECT_EQ(listed, c.listed) << core.out;
  }
  setrlimit(RLIMIT_CORE, &saved);
}

}  // namespace

// Shared objects built by vinder (through clang -shared) beside ld.lld's: a library that
// needs another, loaded into a program linked against it and through dlopen; preemption
// and -Bsymbolic; sonames and run paths; the search for the libraries a library needs;
// --as-needed and --no-add-needed; version scripts with C and C++ patterns and their
// errors; --dynamic-list and --export-dynamic; thread-local variables across modules and
// text relocations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/vinder/dynamic_readers.h"
#include "tests/vinder/vinder_run.h"

using namespace ixo::test;
using namespace vinder_test;

namespace {

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
}

bool exists(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0;
}

// Dynamic symbols without the absolute symbols that name this linker's version
// definitions ("V1@@V1"), which ld.lld does not make.
std::set<std::string> exported(const std::string& path) {
  std::set<std::string> out;
  for (const std::string& s : dynamic_symbols(path)) {
    size_t at = s.find("@@");
    if (at != std::string::npos && s.compare(at + 2, s.find(' ') - at - 2, s, 0, at) == 0)
      continue;
    out.insert(s);
  }
  return out;
}

// The loader's search path for the programs: ld.lld writes DT_RUNPATH, which serves
// only the program's own needs, not those of liby.so.
std::map<std::string, std::string> libpath(ScratchDir& dir) {
  return {{"LD_LIBRARY_PATH", dir.file("v")}};
}

const char kYScript[] = "VERS_1 { global: y_value; y_hook; y_calls_hook; y_counter; local: *; };\n";

// libx.so.1, and liby.so (which needs it) with the version script, linked by vinder or
// ld.lld into `dir`; liby_sym.so is liby.so bound -Bsymbolic.
struct libraries {
  std::string x, y, y_symbolic;
};

libraries build_libraries(ScratchDir& dir, bool with_vinder) {
  std::string tag = with_vinder ? "v" : "l";
  std::string sub = dir.file(tag);
  mkdir(sub.c_str(), 0755);
  std::string script = sub + "/y.map";
  write_file(script, kYScript);
  libraries l{sub + "/libx.so.1", sub + "/liby.so", sub + "/liby_sym.so"};
  RunResult r = clang_link(false, with_vinder, {"-shared", "-Wl,-soname,libx.so.1"},
                           {fixture("vinder_shlib_x")}, l.x);
  EXPECT_EQ(r.status, 0) << r.err;
  for (bool symbolic : {false, true}) {
    std::vector<std::string> flags = {"-shared", symbolic ? "-Wl,-soname,liby_sym.so" : "-Wl,-soname,liby.so",
                                      "-Wl,--version-script," + script};
    if (symbolic) flags.push_back("-Wl,-Bsymbolic");
    r = clang_link(false, with_vinder, flags, {fixture("vinder_shlib_y"), l.x},
                   symbolic ? l.y_symbolic : l.y);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }
  return l;
}

// A library may leave symbols to others, but a program linked against it must bring
// them: a library symbol that no input defines fails the program's link, naming the
// library, as with ld.lld; --allow-shlib-undefined lets it through and
// --warn-unresolved-symbols makes it a warning.
TEST(VinderShared, UndefinedSymbolsOfLibrariesFailPrograms) {
  ScratchDir dir;
  std::string lib = dir.file("liby.so");
  RunResult r = clang_link(false, true, {"-shared", "-Wl,-soname,liby.so"}, {fixture("vinder_shlib_y")}, lib);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string main = fixture("vinder_shlib_main");
  for (bool with_vinder : {true, false}) {
    r = clang_link(false, with_vinder, {}, {main, lib}, dir.file(with_vinder ? "p.v" : "p.l"));
    EXPECT_NE(r.status, 0) << with_vinder;
    EXPECT_NE(r.err.find(lib + ": undefined reference to"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("x_value"), std::string::npos) << r.err;
  }
  r = clang_link(false, true, {"-Wl,--allow-shlib-undefined"}, {main, lib}, dir.file("p.v"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  r = clang_link(false, true, {"-Wl,--warn-unresolved-symbols"}, {main, lib}, dir.file("p.v"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(lib + ": warning: undefined reference to `x_value'"), std::string::npos) << r.err;
}

// The loader binds a plain reference to a hidden definition of a library's base or first
// version, so a symbol a needed library leaves undefined is met by one; a hidden later
// version is not, and fails the program's link.
TEST(VinderShared, HiddenFirstVersionMeetsNeededLibrarysReference) {
  ScratchDir dir;
  for (bool first : {true, false}) {
    SCOPED_TRACE(first);
    write_file(dir.file("v.map"), first ? "V1 { global: foo; };\n" : "V0 { }; V1 { global: foo; };\n");
    std::string hv = dir.file("libhv.so"), use = dir.file("libuse.so"), top = dir.file("libtop.so");
    RunResult r = run_vinder({"-shared", "-soname", "libhv.so", "--version-script", dir.file("v.map"),
                              "-o", hv, fixture("vinder_hidden_version")});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_vinder({"-shared", "-soname", "libuse.so", "-o", use, fixture("vinder_calls_foo"), hv});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_vinder({"-shared", "-soname", "libtop.so", "-o", top, fixture("vinder_start"), use});
    ASSERT_EQ(r.status, 0) << r.err;
    // The program names libtop.so alone: libuse.so and libhv.so come in as its needs.
    r = run_vinder({"-o", dir.file("prog"), "-rpath-link", dir.path(), fixture("vinder_start"), top});
    if (first) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err.find("undefined reference"), std::string::npos) << r.err;
    } else {
      EXPECT_NE(r.status, 0);
      EXPECT_NE(r.err.find("libuse.so: undefined reference to `foo'"), std::string::npos) << r.err;
    }
  }
}

TEST(VinderShared, LibrariesLoadPreemptAndMatchLld) {
  ScratchDir dir;
  libraries ours = build_libraries(dir, true), peer = build_libraries(dir, false);
  ASSERT_FALSE(HasFailure());

  // The exports: what the version script names, with its version; no helper.
  std::set<std::string> syms = exported(ours.y);
  EXPECT_EQ(syms, exported(peer.y));
  EXPECT_TRUE(syms.count("y_value@@VERS_1 Global D"));
  for (const std::string& s : syms) EXPECT_EQ(s.find("y_hidden_helper"), std::string::npos) << s;
  EXPECT_EQ(exported(ours.x), exported(peer.x));
  EXPECT_EQ(needed(ours.y), needed(peer.y));
  EXPECT_EQ(version_needs(ours.y), version_needs(peer.y));
  std::string dynamic = readobj({"-d", ours.y});
  EXPECT_NE(dynamic.find("Library soname: [liby.so]"), std::string::npos) << dynamic;
  std::string versions = readobj({"-V", ours.y});
  EXPECT_NE(versions.find("Name: VERS_1"), std::string::npos) << versions;
  EXPECT_NE(versions.find("Name: liby.so"), std::string::npos) << versions;
  for (const std::string& lib : {ours.x, ours.y}) {
    std::set<std::string> lint_peer = elflint(lib == ours.x ? peer.x : peer.y);
    for (const std::string& finding : elflint(lib)) EXPECT_TRUE(lint_peer.count(finding)) << finding;
  }

  // Programs linked against each library: the program's y_hook preempts the library's
  // unless the library binds symbolically; the library opened by dlopen works.
  const struct {
    const char* name;
    const std::string* lib;
    const char* output;
  } programs[] = {
      {"plain", &ours.y, "y_value=45 hook=2 counter=3\n"},
      {"symbolic", &ours.y_symbolic, "y_value=45 hook=1 counter=3\n"},
  };
  for (const auto& p : programs) {
    SCOPED_TRACE(p.name);
    std::string prog = dir.file(std::string("prog-") + p.name);
    std::string rpath = "-Wl,-rpath," + dir.file("v");
    RunResult l = clang_link(false, true, {rpath}, {fixture("vinder_shlib_main"), *p.lib}, prog);
    ASSERT_EQ(l.status, 0) << l.err;
    EXPECT_EQ(l.err, "");
    RunResult r = run_program(prog, {}, "", libpath(dir));
    EXPECT_EQ(r.out, p.output) << r.err;
    std::string with_peer = prog + ".lld";
    ASSERT_EQ(clang_link(false, false, {rpath}, {fixture("vinder_shlib_main"), *p.lib}, with_peer).status, 0);
    EXPECT_EQ(run_program(with_peer, {}, "", libpath(dir)).out, p.output);
    EXPECT_EQ(dynamic_symbols(prog), dynamic_symbols(with_peer));
    EXPECT_EQ(version_needs(prog), version_needs(with_peer));
    EXPECT_EQ(run_program(prog, {ours.y}, "", libpath(dir)).out, "dlopen y_value=45\n");
  }
}

TEST(VinderShared, RunPathsAndNewTags) {
  ScratchDir dir;
  libraries ours = build_libraries(dir, true);
  ASSERT_FALSE(HasFailure());
  const struct {
    std::vector<std::string> flags;
    bool rpath, runpath;
  } cases[] = {
      {{}, true, false},
      {{"-Wl,--enable-new-dtags"}, true, true},
      {{"-Wl,--disable-new-dtags"}, true, false},
  };
  for (const auto& c : cases) {
    std::string prog = dir.file("rp");
    std::vector<std::string> flags = {"-Wl,-rpath,/a", "-Wl,-rpath,/b", "-Wl,-rpath,/a",
                                      "-Wl,-rpath-link," + dir.file("v")};
    flags.insert(flags.end(), c.flags.begin(), c.flags.end());
    RunResult l = clang_link(false, true, flags, {fixture("vinder_shlib_main"), ours.y}, prog);
    ASSERT_EQ(l.status, 0) << l.err;
    std::string dynamic = readobj({"-d", prog});
    EXPECT_EQ(dynamic.find("Library rpath: [/a:/b]") != std::string::npos, c.rpath) << dynamic;
    EXPECT_EQ(dynamic.find("Library runpath: [/a:/b]") != std::string::npos, c.runpath) << dynamic;
  }
}

// The library liby.so needs is found through -rpath-link, -rpath or the loader's
// configuration, else a warning names it; a program that calls it directly gets it
// in its NEEDED list unless liby.so came under --no-add-needed; --as-needed drops a
// library the program does not use.
const char kLibc[] = "/lib/i386-linux-gnu/libc.so.6";
const char kLoader[] = "/lib/i386-linux-gnu/ld-linux.so.2";

TEST(VinderShared, NeededLibraries) {
  ScratchDir dir;
  libraries ours = build_libraries(dir, true);
  ASSERT_FALSE(HasFailure());
  std::string libs = dir.file("v");

  // The loader configuration under a sysroot, through an include.
  std::string root = dir.file("root");
  for (const char* d : {"", "/etc", "/etc/conf.d", "/opt", "/opt/libs"})
    mkdir((root + d).c_str(), 0755);
  write_file(root + "/etc/ld.so.conf", "# comment\ninclude conf.d/*.conf\n");
  write_file(root + "/etc/conf.d/one.conf", "/opt/libs/\n/nowhere=libc5\n");
  ASSERT_EQ(run_program("/bin/cp", {ours.x, root + "/opt/libs/libx.so.1"}).status, 0);

  const std::string prog_x = fixture("vinder_shlib_prog_x");
  const struct {
    const char* name;
    std::vector<std::string> args;
    bool found;
  } searches[] = {
      {"rpath-link", {"-rpath-link", libs}, true},
      {"rpath", {"-rpath", libs}, true},
      {"loader configuration", {"--sysroot=" + root}, true},
      {"nowhere", {}, false},
  };
  for (const auto& s : searches) {
    SCOPED_TRACE(s.name);
    std::vector<std::string> args = {"-o", dir.file("search"), "-e", "main",
                                     "-dynamic-linker", "/lib/ld-linux.so.2"};
    args.insert(args.end(), s.args.begin(), s.args.end());
    args.insert(args.end(), {prog_x, "liby.so", kLibc, kLoader});
    RunResult r = run_vinder(args, libs);
    const std::string warning =
        "vinder: warning: libx.so.1, needed by liby.so, not found (try using -rpath or -rpath-link)\n";
    if (s.found) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      std::vector<std::string> n = needed(dir.file("search"));
      EXPECT_EQ(n, (std::vector<std::string>{"liby.so", "libc.so.6", "ld-linux.so.2", "libx.so.1"}));
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err.rfind(warning, 0), 0u) << r.err;
      EXPECT_NE(r.err.find("undefined reference to `x_value'"), std::string::npos) << r.err;
    }
  }

  // A loaded library of another version of the needed name may clash with the one found.
  std::string other = dir.file("x2");
  mkdir(other.c_str(), 0755);
  ASSERT_EQ(clang_link(false, true, {"-shared", "-Wl,-soname,libx.so.2"}, {fixture("vinder_shlib_x")},
                       other + "/libx.so.2")
                .status,
            0);
  RunResult conflict = run_vinder({"-o", dir.file("conflict"), "-e", "main", "-dynamic-linker",
                                   "/lib/ld-linux.so.2", "-rpath-link", libs, prog_x,
                                   other + "/libx.so.2", "liby.so", kLibc, kLoader},
                                  libs);
  EXPECT_EQ(conflict.status, 0) << conflict.err;
  EXPECT_EQ(conflict.err, "vinder: warning: libx.so.1, needed by liby.so, may conflict with libx.so.2\n");

  // "$ORIGIN" in a library's run path is the library's own directory; in -rpath, the
  // output's. Neither lies under the sysroot.
  std::string o = dir.file("o");
  mkdir(o.c_str(), 0755);
  ASSERT_EQ(run_program("/bin/cp", {ours.x, o + "/libx.so.1"}).status, 0);
  ASSERT_EQ(clang_link(false, true, {"-shared", "-Wl,-rpath,$ORIGIN", "-Wl,--version-script," + libs + "/y.map"},
                       {fixture("vinder_shlib_y"), o + "/libx.so.1"}, o + "/liby.so")
                .status,
            0);
  const struct {
    const char* name;
    std::vector<std::string> args;
  } origins[] = {
      {"library run path", {"--sysroot=" + root, "o/liby.so"}},
      {"-rpath", {"-rpath", "$ORIGIN/o", "liby.so"}},
  };
  for (const auto& c : origins) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"-o", dir.file("origin"), "-e", "main", "-dynamic-linker",
                                     "/lib/ld-linux.so.2", prog_x};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {kLibc, kLoader});
    RunResult r = run_vinder(args, c.args.back() == "liby.so" ? libs : dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }

  // The program runs with the library found for it. Under --no-add-needed that library
  // may not supply the program's definitions: the link fails naming it and the symbol;
  // a program that needs nothing of it links without it in NEEDED.
  std::string prog = dir.file("px");
  RunResult l = clang_link(false, true, {"-Wl,-rpath," + libs}, {prog_x, ours.y}, prog);
  ASSERT_EQ(l.status, 0) << l.err;
  EXPECT_EQ(run_program(prog, {}).status, 0);
  l = clang_link(false, true, {"-Wl,-rpath," + libs, "-Wl,--no-add-needed"}, {prog_x, ours.y}, prog);
  EXPECT_NE(l.status, 0);
  EXPECT_NE(l.err.find(ours.x + ": may not supply the definition of `x_value'"), std::string::npos) << l.err;
  l = clang_link(false, true, {"-Wl,-rpath," + libs, "-Wl,--no-add-needed"},
                 {fixture("vinder_shlib_main"), ours.y}, prog);
  ASSERT_EQ(l.status, 0) << l.err;
  std::vector<std::string> n = needed(prog);
  EXPECT_EQ(std::count(n.begin(), n.end(), "libx.so.1"), 0);
  EXPECT_EQ(run_program(prog, {}, "", libpath(dir)).status, 0);
  for (bool with_vinder : {true, false}) {
    std::string out = dir.file(with_vinder ? "asn.v" : "asn.l");
    l = clang_link(false, with_vinder, {"-Wl,-rpath," + libs, "-Wl,--as-needed"},
                   {fixture("vinder_shlib_main"), ours.x, ours.y}, out);
    ASSERT_EQ(l.status, 0) << l.err;
    n = needed(out);
    EXPECT_EQ(std::count(n.begin(), n.end(), "libx.so.1"), 0) << with_vinder;
    EXPECT_EQ(std::count(n.begin(), n.end(), "liby.so"), 1) << with_vinder;
  }
}

TEST(VinderShared, VersionScripts) {
  ScratchDir dir;
  // C++ patterns: a glob and a quoted demangled name inside extern "C++"; a second
  // version that depends on the first.
  std::string script = dir.file("cxx.map");
  write_file(script,
             "V1 { global: extern \"C++\" { ns::f*; \"ns::g(int)\"; }; c_name; local: *; };\n"
             "V2 { global: extern \"C++\" { \"plain(int)\"; }; } V1;\n");
  std::string ours = dir.file("cxx.v.so"), peer = dir.file("cxx.l.so");
  for (bool with_vinder : {true, false}) {
    RunResult r = clang_link(true, with_vinder, {"-shared", "-Wl,--version-script," + script},
                             {fixture("vinder_shlib_cxx")}, with_vinder ? ours : peer);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  std::set<std::string> syms = exported(ours);
  EXPECT_EQ(syms, exported(peer));
  EXPECT_TRUE(syms.count("_ZN2ns1gEi@@V1 Global D"));
  EXPECT_FALSE(syms.count("_ZN2ns1gEc@@V1 Global D"));
  EXPECT_TRUE(syms.count("_Z5plaini@@V2 Global D"));
  std::string versions = readobj({"-V", ours});
  EXPECT_NE(versions.find("Predecessors: [V1]"), std::string::npos) << versions;

  // Versions written by .symver take their nodes; a node nothing uses is weak; in a
  // shared object a version the script lacks is refused.
  write_file(script, "V1 { global: foo_*; }; V2 { } V1; V3 { };\n");
  for (bool with_vinder : {true, false}) {
    RunResult r = run_vinder({"-shared", "-o", with_vinder ? ours : peer, "--version-script",
                              script, fixture("vinder_symver")});
    if (!with_vinder)
      r = run_program("/usr/bin/ld.lld", {"-shared", "-o", peer, "--version-script", script,
                                          fixture("vinder_symver")});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  EXPECT_EQ(exported(ours), exported(peer));
  versions = readobj({"-V", ours});
  size_t v3 = versions.find("Name: V3\n");
  ASSERT_NE(v3, std::string::npos) << versions;
  EXPECT_NE(versions.rfind("Weak (0x2)", v3), std::string::npos) << versions;
  EXPECT_EQ(versions.find("Weak (0x2)"), versions.rfind("Weak (0x2)")) << versions;
  // The plain name refers to the default version, whichever object comes first.
  for (bool symver_first : {true, false}) {
    std::string prog = dir.file("use_foo");
    std::vector<std::string> inputs = {fixture("vinder_symver"), fixture("vinder_use_foo")};
    if (!symver_first) std::swap(inputs[0], inputs[1]);
    RunResult l = run_vinder({"-o", prog, inputs[0], inputs[1]});
    ASSERT_EQ(l.status, 0) << l.err;
    EXPECT_EQ(run_program(prog, {}).status, 7) << symver_first;
  }
  write_file(script, "V1 { global: foo_*; };\n");
  RunResult missing = run_vinder({"-shared", "-o", ours, "--version-script", script,
                                  fixture("vinder_symver")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find(": version node not found for symbol foo@@V2\n"), std::string::npos)
      << missing.err;

  // Faults of a script: the message, status 1 and no output.
  const struct {
    const char* script;
    const char* message;
  } errors[] = {
      {"VERS_1 { global: foo; }; VERS_2 { local: foo; } VERS_1;",
       "vinder: duplicate expression `foo' in version information\n"},
      {"V { global: foo; }; V { global: bar; };", "vinder: duplicate version tag `V'\n"},
      {"V2 { global: foo; } V;", "vinder: unable to find version dependency `V'\n"},
      {"{ global: foo; local: *; }; V { global: bar; };",
       "vinder: anonymous version tag cannot be combined with other version tags\n"},
      {"V { global: extern \"Fortran\" { foo; }; };",
       "vinder: unknown language `Fortran' in version information\n"},
  };
  for (const auto& e : errors) {
    SCOPED_TRACE(e.script);
    write_file(dir.file("bad.map"), e.script);
    std::string out = dir.file("bad.so");
    RunResult r = run_vinder({"-shared", "-o", out, "--version-script", dir.file("bad.map"),
                              fixture("vinder_shlib_cxx")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, e.message);
    EXPECT_FALSE(exists(out));
  }
  // --no-undefined-version: a name the script gives no symbol for.
  write_file(dir.file("bad.map"), "V1 { global: c_name; nothere; local: *; };");
  RunResult r = run_vinder({"-shared", "-o", dir.file("u.so"), "--no-undefined-version",
                            "--version-script", dir.file("bad.map"), fixture("vinder_shlib_cxx")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("vinder: nothere: undefined version: V1\n", 0), 0u) << r.err;
  EXPECT_FALSE(exists(dir.file("u.so")));
}

// --default-symver: the library's soname becomes a version of its own, after the base
// definition of the same name, and its symbols take it; a program records the need. Each
// definition has its own auxiliary record. The validator refuses a version named like
// the base (and then the symbols' index of it), which is what the option asks for.
// A non-default version of a name defined where the plain name is: the plain name hides
// behind the version, so the library exports the version alone and a program's plain
// reference finds nothing to bind to.
TEST(VinderShared, NonDefaultVersionTakesOverThePlainName) {
  ScratchDir dir;
  std::string obj = assemble(dir, "v1", "\t.text\n\t.globl foo\n\t.type foo,@function\nfoo:\n\tmovl $3, %eax\n\tret\n"
                                        "\t.globl bar\n\t.type bar,@function\nbar:\n\tret\n"
                                        "\t.symver foo, foo@V1\n");
  std::string script = dir.write("v.map", "V1 { global: *; }; V2 { global: bar; } V1;\n");
  std::string lib = dir.file("libv.so");
  RunResult r = run_vinder({"-shared", "-soname", "libv.so", "--version-script", script, "-o", lib, obj});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::set<std::string> syms = exported(lib);
  EXPECT_TRUE(syms.count("foo@V1 Global D"));
  for (const std::string& s : syms) EXPECT_NE(s.rfind("foo@@", 0), 0u) << s;
  EXPECT_FALSE(syms.count("foo Global D"));
  for (auto& sym : records(readobj({"--symbols", lib}), "Symbol"))
    if (sym["Name"] == "foo") EXPECT_NE(sym["Binding"], "Global (0x1)");
  r = run_vinder({"-o", dir.file("prog"), fixture("vinder_use_foo"), lib});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("undefined reference to `foo'"), std::string::npos) << r.err;
}

TEST(VinderShared, DefaultSymbolVersion) {
  ScratchDir dir;
  mkdir(dir.file("v").c_str(), 0755);
  std::string lib = dir.file("v/libx.so.1"), prog = dir.file("prog");
  RunResult r = clang_link(false, true, {"-shared", "-Wl,-soname,libx.so.1", "-Wl,--default-symver"},
                           {fixture("vinder_shlib_x")}, lib);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(dynamic_symbols(lib).count("x_value@@libx.so.1 Global D"));
  std::string versions = readobj({"-V", lib});
  for (const char* index : {"Index: 1\n", "Index: 2\n"}) {
    size_t at = versions.find(index);
    ASSERT_NE(at, std::string::npos) << versions;
    const std::string name = "Name: libx.so.1\n";
    EXPECT_EQ(versions.compare(versions.find("Name: ", at), name.size(), name), 0) << versions;
  }
  std::string peer = dir.file("libx.lld.so");  // ld.lld has no --default-symver
  ASSERT_EQ(clang_link(false, false, {"-shared", "-Wl,-soname,libx.so.1"}, {fixture("vinder_shlib_x")}, peer)
                .status,
            0);
  std::set<std::string> lint_peer = elflint(peer);
  for (const std::string& finding : elflint(lib))
    EXPECT_TRUE(lint_peer.count(finding) ||
                finding.find("duplicate version name 'libx.so.1'") != std::string::npos ||
                finding.find("invalid version index 2") != std::string::npos)
        << finding;
  ASSERT_EQ(clang_link(false, true, {"-pie"}, {fixture("vinder_default_symver_main"), lib}, prog).status, 0);
  EXPECT_TRUE(version_needs(prog).count("Name: libx.so.1"));
  EXPECT_EQ(run_program(prog, {}, "", libpath(dir)).status, 0);
}

// A library without versions (no version words at all), linked under
// --default-imported-symver: the symbols the program takes from it need the version
// named after its soname; without the option the program needs no version of it. The
// program runs against the library rebuilt with that version (--default-symver). The
// library's own references stay unversioned (it has no needs to name a version).
TEST(VinderShared, DefaultImportedVersion) {
  ScratchDir dir;
  mkdir(dir.file("u").c_str(), 0755);
  mkdir(dir.file("v").c_str(), 0755);
  std::string plain = dir.file("u/libx.so.1"), versioned = dir.file("v/libx.so.1");
  // Its references need nothing by version: a weak one stays a plain reference.
  std::string weak = assemble(dir, "weak", "\t.weak elsewhere\n\t.data\n\t.long elsewhere\n");
  RunResult r = run_vinder({"-shared", "-soname", "libx.so.1", "-o", plain, fixture("vinder_shlib_x"), weak});
  ASSERT_EQ(r.status, 0) << r.err;
  r = clang_link(false, true, {"-shared", "-Wl,-soname,libx.so.1", "-Wl,--default-symver"},
                 {fixture("vinder_shlib_x")}, versioned);
  ASSERT_EQ(r.status, 0) << r.err;
  for (bool option : {true, false}) {
    SCOPED_TRACE(option);
    std::string prog = dir.file(option ? "with" : "without");
    std::vector<std::string> flags = {"-pie"};
    if (option) flags.push_back("-Wl,--default-imported-symver");
    r = clang_link(false, true, flags, {fixture("vinder_default_symver_main"), plain}, prog);
    ASSERT_EQ(r.status, 0) << r.err;
    std::set<std::string> needs = version_needs(prog);
    EXPECT_EQ(needs.count("Name: libx.so.1"), option ? 1u : 0u);
    EXPECT_EQ(needs.count("FileName: libx.so.1"), option ? 1u : 0u);
    std::string versions = readobj({"-V", prog});
    EXPECT_EQ(versions.find("Name: x_value@libx.so.1\n") != std::string::npos, option) << versions;
    EXPECT_EQ(run_program(prog, {}, "", libpath(dir)).status, 0);
  }
}

// A program's dynamic symbols under --dynamic-list and --export-dynamic, as ld.lld
// gives them.
TEST(VinderShared, DynamicListAndExportDynamic) {
  ScratchDir dir;
  libraries ours = build_libraries(dir, true);
  ASSERT_FALSE(HasFailure());
  write_file(dir.file("list"), "{ exported_a; };\n");
  const struct {
    const char* flag;
    bool a, b;
  } cases[] = {
      {"-Wl,--dynamic-list", true, false},
      {"-Wl,--export-dynamic", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag);
    std::vector<std::string> flags = {"-Wl,-rpath," + dir.file("v")};
    flags.push_back(std::string(c.flag) + (c.b ? "" : "=" + dir.file("list")));
    std::string prog = dir.file("dl.v"), peer = dir.file("dl.l");
    ASSERT_EQ(clang_link(false, true, flags, {fixture("vinder_shlib_main"), ours.y}, prog).status, 0);
    ASSERT_EQ(clang_link(false, false, flags, {fixture("vinder_shlib_main"), ours.y}, peer).status, 0);
    std::set<std::string> syms = dynamic_symbols(prog);
    EXPECT_EQ(syms.count("exported_a Global D"), c.a ? 1u : 0u);
    EXPECT_EQ(syms.count("exported_b Global D"), c.b ? 1u : 0u);
    EXPECT_EQ(syms, dynamic_symbols(peer));
    EXPECT_EQ(run_program(prog, {}, "", libpath(dir)).out, "y_value=45 hook=2 counter=3\n");
  }
}

// The C++ dynamic lists: operator new and delete, or type information and its names, go to
// a program's dynamic symbols; given twice, or beside a list of one's own, both apply.
TEST(VinderShared, CppDynamicLists) {
  ScratchDir dir;
  write_file(dir.file("list"), "{ extern \"C++\" { \"other(int)\"; }; };\n");
  const struct {
    std::vector<std::string> options;
    std::set<std::string> exported;
  } cases[] = {
      {{}, {}},
      {{"--dynamic-list-cpp-new"}, {"_Znwj", "_ZdlPv"}},
      {{"--dynamic-list-cpp-typeinfo"}, {"_ZTI1A", "_ZTS1A"}},
      {{"--dynamic-list-cpp-new", "--dynamic-list-cpp-new", "--dynamic-list=list"},
       {"_Znwj", "_ZdlPv", "_Z5otheri"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"-o", "prog", fixture("vinder_cpp_runtime_names"), fixture("vinder_lib32.so")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult v = run_vinder(args, dir.path());
    ASSERT_EQ(v.status, 0) << v.err;
    std::set<std::string> names;
    for (const std::string& s : dynamic_symbols(dir.file("prog")))
      if (s.rfind("_Z", 0) == 0) names.insert(s.substr(0, s.find(' ')));
    EXPECT_EQ(names, c.exported) << (c.options.empty() ? "" : c.options[0]);
  }
}

// The loader's thread-local relocations of an output: "type symbol" ("-" for none).
std::multiset<std::string> tls_relocations(const std::string& path) {
  std::multiset<std::string> out;
  for (const std::string& raw : lines_of(readobj({"-r", path}))) {
    std::string l = trim(raw);
    size_t at = l.find(" R_386_TLS_");
    if (at != std::string::npos) out.insert(l.substr(at + 1));
  }
  return out;
}

// What tls_shlib_main.c prints with a library built from tls_shlib.c or tls_desc_lib.s.
const char kTlsOutput[] = "main 66 2312 44 12\nthread 66 2312 1\nmain 2413 1\n";

// A library's thread-local variables in every access model its code may use: the module
// and offset pairs of dynamic access, the thread-pointer offsets of initial exec, and
// local exec in code that is not position-independent (the loader patches the text).
// Programs, fixed and position-independent, reach the library's variables from two
// threads and see the same variable as the library does.
TEST(VinderShared, ThreadLocalVariablesAcrossModules) {
  ScratchDir dir;
  mkdir(dir.file("v").c_str(), 0755);
  std::string other = dir.file("v/libtlsother.so");
  ASSERT_EQ(clang_link(false, true, {"-shared"}, {fixture("vinder_tls_shlib_other")}, other).status, 0);
  const struct {
    const char* model;
    bool text;  // the loader relocates the code: ld.lld refuses such a library
    std::multiset<std::string> relocations;
  } cases[] = {
      {"gd",
       false,
       {"R_386_TLS_DTPMOD32 -", "R_386_TLS_DTPMOD32 tl_exported", "R_386_TLS_DTPOFF32 tl_exported",
        "R_386_TLS_DTPMOD32 tl_other", "R_386_TLS_DTPOFF32 tl_other"}},
      {"ie",
       false,
       {"R_386_TLS_TPOFF -", "R_386_TLS_TPOFF -", "R_386_TLS_TPOFF tl_exported",
        "R_386_TLS_TPOFF tl_other"}},
      {"le", true, {}},
      {"abs", true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    std::string object = fixture(std::string("vinder_tls_shlib_") + c.model);
    std::string lib = dir.file("v/libtls.so"), peer = dir.file(std::string("libtls-") + c.model + ".lld.so");
    RunResult r = clang_link(false, true, {"-shared", "-Wl,-soname,libtls.so"}, {object, other}, lib);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string flags = readobj({"-d", lib});
    EXPECT_EQ(flags.find("STATIC_TLS") != std::string::npos, c.model != std::string("gd")) << flags;
    if (c.text) {
      EXPECT_NE(flags.find("TEXTREL"), std::string::npos) << flags;
      for (const std::string& rel : tls_relocations(lib))
        EXPECT_EQ(rel.rfind("R_386_TLS_TPOFF", 0), 0u) << rel;
    } else {
      EXPECT_EQ(flags.find("TEXTREL"), std::string::npos) << flags;
      EXPECT_EQ(tls_relocations(lib), c.relocations);
      ASSERT_EQ(clang_link(false, false, {"-shared"}, {object, other}, peer).status, 0);
      EXPECT_EQ(tls_relocations(peer), c.relocations);
      std::set<std::string> lint_peer = elflint(peer);
      for (const std::string& finding : elflint(lib)) EXPECT_TRUE(lint_peer.count(finding)) << finding;
    }
    for (const char* main : {"vinder_tls_shlib_main", "vinder_tls_shlib_main_pie"}) {
      SCOPED_TRACE(main);
      std::string prog = dir.file(std::string(main) + "." + c.model);
      bool pie = std::string(main).find("pie") != std::string::npos;
      RunResult l = clang_link(false, true, {pie ? "-pie" : "-no-pie", "-pthread"},
                               {fixture(main), lib, other}, prog);
      ASSERT_EQ(l.status, 0) << l.err;
      EXPECT_EQ(l.err, "");
      RunResult run = run_program(prog, {}, "", libpath(dir));
      EXPECT_EQ(run.out, kTlsOutput) << run.err;
      // The program's own access to the library's variable: a thread-pointer offset the
      // loader supplies.
      EXPECT_EQ(tls_relocations(prog), std::multiset<std::string>{"R_386_TLS_TPOFF tl_exported"});
    }
  }
}

// The records of one relocation section as llvm-readobj lists them ("0x2810 R_386_TLS_DESC -").
std::vector<std::string> section_relocations(const std::string& path, const std::string& name) {
  std::vector<std::string> out;
  bool in = false;
  for (const std::string& raw : lines_of(readobj({"-r", path}))) {
    std::string l = trim(raw);
    if (l.rfind("Section (", 0) == 0) in = l.find(") " + name + " {") != std::string::npos;
    else if (in && l.rfind("0x", 0) == 0) out.push_back(l);
  }
  return out;
}

// TLS descriptors. A library's descriptor code keeps its descriptors: 8 bytes each in
// ".got.plt" after the jump slots, their R_386_TLS_DESC records after the jump slots'
// records in ".rel.plt", without a symbol for the variables bound in the library. A
// variable also reached by initial exec is reached that way by its descriptor code too.
// The library works linked in and through dlopen, lazily and bound at once. A program's
// descriptor code becomes local exec for its own variables and initial exec for the
// library's.
TEST(VinderShared, ThreadLocalDescriptors) {
  ScratchDir dir;
  mkdir(dir.file("v").c_str(), 0755);
  std::string other = dir.file("v/libtlsother.so"), lib = dir.file("v/libtls.so");
  std::string peer = dir.file("libtls.lld.so");
  ASSERT_EQ(clang_link(false, true, {"-shared"}, {fixture("vinder_tls_shlib_other")}, other).status, 0);
  std::vector<std::string> lib_flags = {"-shared", "-Wl,-soname,libtls.so"};
  std::vector<std::string> lib_inputs = {fixture("vinder_tls_desc_lib"), other};
  RunResult r = clang_link(false, true, lib_flags, lib_inputs, lib);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(tls_relocations(lib),
            (std::multiset<std::string>{"R_386_TLS_DESC tl_exported", "R_386_TLS_DTPMOD32 tl_exported",
                                        "R_386_TLS_DTPOFF32 tl_exported", "R_386_TLS_DESC -",
                                        "R_386_TLS_TPOFF -", "R_386_TLS_DESC tl_other"}));
  std::string dynamic = readobj({"-d", lib});
  EXPECT_NE(dynamic.find("JMPREL"), std::string::npos) << dynamic;
  size_t at = dynamic.find("PLTGOT");
  ASSERT_NE(at, std::string::npos) << dynamic;
  unsigned long got_plt = std::stoul(dynamic.substr(dynamic.find("0x", at)), nullptr, 16);
  // The header, the jump slots (of ___tls_get_addr and the start files' functions), then
  // the descriptors.
  std::vector<std::string> plt = section_relocations(lib, ".rel.plt");
  size_t slots = 0;
  while (slots < plt.size() && plt[slots].find(" R_386_JUMP_SLOT ") != std::string::npos) ++slots;
  ASSERT_EQ(plt.size(), slots + 3) << ::testing::PrintToString(plt);
  for (size_t i = 0; i < slots; ++i) EXPECT_EQ(std::stoul(plt[i], nullptr, 16), got_plt + 12 + 4 * i);
  std::set<unsigned long> descriptors;
  for (size_t i = slots; i < plt.size(); ++i) {
    EXPECT_NE(plt[i].find(" R_386_TLS_DESC "), std::string::npos) << plt[i];
    descriptors.insert(std::stoul(plt[i], nullptr, 16));
  }
  unsigned long first = got_plt + 12 + 4 * slots;
  EXPECT_EQ(descriptors, (std::set<unsigned long>{first, first + 8, first + 16}));
  // Without any PLT entry, ".rel.plt" still reaches the loader.
  std::string bare = dir.file("bare.so");
  ASSERT_EQ(run_vinder({"-shared", fixture("vinder_tls_desc_prog"), "-o", bare}).status, 0);
  std::string bare_dynamic = readobj({"-d", bare});
  for (const char* entry : {"PLTGOT", "PLTRELSZ 24 (bytes)", "JMPREL"})
    EXPECT_NE(bare_dynamic.find(entry), std::string::npos) << entry << "\n" << bare_dynamic;
  EXPECT_EQ(section_relocations(bare, ".rel.plt").size(), 3u);
  // The validator knows no R_386_TLS_DESC, which ld.lld puts in ".rel.dyn", and the
  // sizes of the GOTs differ: findings are compared without numbers or those names.
  auto lint = [](const std::string& path) {
    std::set<std::string> out;
    for (std::string f : elflint(path)) {
      for (const char* rel : {"'.rel.plt'", "'.rel.dyn'"})
        if (size_t at = f.find(rel); at != std::string::npos) f.replace(at, 10, "'.rel'");
      f.erase(std::remove_if(f.begin(), f.end(), [](char ch) { return std::isdigit(ch); }), f.end());
      out.insert(f);
    }
    return out;
  };
  ASSERT_EQ(clang_link(false, false, lib_flags, lib_inputs, peer).status, 0);
  std::set<std::string> lint_peer = lint(peer);
  for (const std::string& finding : lint(lib)) EXPECT_TRUE(lint_peer.count(finding)) << finding;

  std::string opener = dir.file("opener");
  ASSERT_EQ(clang_link(false, true, {"-pthread", "-ldl"}, {fixture("vinder_tls_desc_dlopen")}, opener).status, 0);
  for (bool now : {false, true}) {
    SCOPED_TRACE(now ? "bound at once" : "lazily");
    std::map<std::string, std::string> env = libpath(dir);
    if (now) env["LD_BIND_NOW"] = "1";
    for (const char* main : {"vinder_tls_shlib_main", "vinder_tls_shlib_main_pie"}) {
      SCOPED_TRACE(main);
      std::string prog = dir.file(main);
      bool pie = std::string(main).find("pie") != std::string::npos;
      RunResult l = clang_link(false, true, {pie ? "-pie" : "-no-pie", "-pthread"},
                               {fixture(main), lib, other}, prog);
      ASSERT_EQ(l.status, 0) << l.err;
      RunResult run = run_program(prog, {}, "", env);
      EXPECT_EQ(run.out, kTlsOutput) << run.err;
    }
    RunResult run = run_program(opener, {lib}, "", env);
    EXPECT_EQ(run.out, "main 66 2312\nthread 66 2312\nmain 2413\n") << run.err;
  }

  for (const char* mode : {"-pie", "-no-pie"}) {
    SCOPED_TRACE(mode);
    std::string prog = dir.file(std::string("desc") + mode);
    RunResult l = clang_link(false, true, {mode},
                             {fixture("vinder_tls_desc_main"), fixture("vinder_tls_desc_prog"), lib, other}, prog);
    ASSERT_EQ(l.status, 0) << l.err;
    EXPECT_EQ(l.err, "");
    EXPECT_EQ(run_program(prog, {}, "", libpath(dir)).out, "1111 1112\n");
    EXPECT_EQ(tls_relocations(prog), std::multiset<std::string>{"R_386_TLS_TPOFF32 tl_exported"});
  }
}

// A library whose code is not position-independent: the loader relocates its text, which
// DT_TEXTREL tells it to make writable first.
TEST(VinderShared, TextRelocations) {
  ScratchDir dir;
  mkdir(dir.file("v").c_str(), 0755);
  std::string lib = dir.file("v/libtextrel.so"), prog = dir.file("prog");
  RunResult quiet = clang_link(false, true, {"-shared"}, {fixture("vinder_textrel_lib")}, lib);
  ASSERT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err.find("DT_TEXTREL"), std::string::npos) << quiet.err;
  std::string dynamic = readobj({"-d", lib});
  EXPECT_NE(dynamic.find("TEXTREL"), std::string::npos) << dynamic;
  // Asked for, the warning names what the loader will have to do; the library is still made.
  RunResult warned = clang_link(false, true, {"-shared", "-Wl,--warn-shared-textrel"},
                                {fixture("vinder_textrel_lib")}, lib);
  ASSERT_EQ(warned.status, 0);
  EXPECT_NE(warned.err.find(": warning: creating a DT_TEXTREL in a shared object.\n"), std::string::npos)
      << warned.err;
  ASSERT_EQ(clang_link(false, true, {"-no-pie"}, {fixture("vinder_textrel_main"), lib}, prog).status, 0);
  RunResult r = run_program(prog, {}, "", libpath(dir));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "6\n");
}

// A copy of the shared object `path` in which every dynamic symbol, defined ones or
// undefined ones, takes the version number `number`.
std::string with_version_words(const ScratchDir& dir, const std::string& path, bool defined, uint16_t number) {
  std::string b = read_file(path);
  uint32_t shoff = get(b, 0x20, 4), shnum = get(b, 0x30, 2);
  uint32_t dynsym = 0, versym = 0, count = 0;
  for (uint32_t i = 0; i < shnum; ++i) {
    size_t h = shoff + i * 40;
    if (get(b, h + 4, 4) == 11) {  // SHT_DYNSYM
      dynsym = get(b, h + 16, 4);
      count = get(b, h + 20, 4) / 16;
    }
    if (get(b, h + 4, 4) == 0x6fffffff) versym = get(b, h + 16, 4);  // SHT_REZ_versym
  }
  for (uint32_t i = 1; i < count; ++i) {
    if ((get(b, dynsym + 16 * i + 14, 2) != 0) != defined) continue;
    b[versym + 2 * i] = static_cast<char>(number & 0xff);
    b[versym + 2 * i + 1] = static_cast<char>(number >> 8);
  }
  return dir.write(defined ? "bad_def.so" : "bad_need.so", b);
}

// A shared input's version word must name one of its versions: a definition's one of its
// definitions, an undefined symbol's one of its needs. Another is refused with the
// symbol's name and nothing is written.
TEST(VinderShared, VersionNumbersThatNameNoVersion) {
  ScratchDir dir;
  const std::string lib = fixture("elf_lib.so");
  ASSERT_EQ(run_vinder({"-shared", "-o", dir.file("ok.so"), lib}).status, 0);
  struct Case {
    bool defined;
    const char* message;
  } cases[] = {{true, ": invalid version 80 (max 3)\n"}, {false, ": invalid needed version 80\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::string bad = with_version_words(dir, lib, c.defined, 80);
    RunResult r = run_vinder({"-shared", "-o", dir.file("out.so"), bad});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(bad + ": "), std::string::npos) << r.err;
    EXPECT_NE(access(dir.file("out.so").c_str(), F_OK), 0);
  }
}

// A library variable of size 0 that a program reads from its text cannot be copied into
// the program: the link says so and leaves the reference to the loader.
TEST(VinderShared, ZeroSizeVariableIsNotCopied) {
  ScratchDir dir;
  ASSERT_EQ(run_vinder({"-shared", "-o", "libz.so", fixture("vinder_zero_size_lib")}, dir.path()).status, 0);
  RunResult r = run_vinder({"-o", "prog", fixture("vinder_zero_size_main"), "libz.so"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("dynamic variable `zv' is zero size\n"), std::string::npos) << r.err;
  std::string relocs = readobj({"-r", dir.file("prog")});
  EXPECT_EQ(relocs.find("R_386_COPY"), std::string::npos) << relocs;
  EXPECT_NE(relocs.find("R_386_32 zv"), std::string::npos) << relocs;
}

// A library variable that a program reads from its text is copied into the program;
// a PROVIDE of the same name overrides the library's definition, and then the loader has
// nothing to do for it: no record, not even an empty one, and no text relocation.
TEST(VinderShared, ProvideOverridesALibraryVariable) {
  ScratchDir dir;
  ASSERT_EQ(run_vinder({"-shared", "-o", "libv.so", fixture("vinder_sized_var_lib")}, dir.path()).status, 0);
  write_file(dir.file("provide.ld"), "PROVIDE(zv = 0x1234);\n");
  const struct {
    bool provide;
    const char* relocations;  // "" for none
  } cases[] = {{false, "R_386_COPY zv"}, {true, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.provide ? "with PROVIDE" : "without");
    std::vector<std::string> args = {"-o", "prog", fixture("vinder_zero_size_main"), "libv.so"};
    if (c.provide) args.push_back("provide.ld");
    RunResult r = run_vinder(args, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> records;
    for (const std::string& raw : lines_of(readobj({"-r", dir.file("prog")}))) {
      std::string l = trim(raw);
      size_t at = l.find(" R_386_");
      if (at != std::string::npos) records.push_back(l.substr(at + 1));
    }
    EXPECT_EQ(records, c.relocations[0] ? std::vector<std::string>{c.relocations} : std::vector<std::string>{});
    EXPECT_EQ(readobj({"-d", dir.file("prog")}).find("TEXTREL"), std::string::npos);
  }
}

// "Section Size" of the symbol `name` in llvm-readobj's listing `what` (--symbols or
// --dyn-syms).
std::string symbol_section_and_size(const std::string& path, const char* what, const std::string& name) {
  std::map<std::string, std::string> symbol = record_named(readobj({what, path}), "Symbol", name);
  return symbol.empty() ? "" : symbol["Section"] + " " + symbol["Size"];
}

// A library whose only contents are uninitialised data still exports its variable in
// its ".bss". A program's common of the same name takes the library's larger size, in
// either order of the inputs, so that the library's own accesses stay inside the
// program's copy; so does a program's copy of a variable that two libraries define with
// different sizes. --warn-common tells of the two sizes.
TEST(VinderShared, LibraryUninitialisedDataMeetsACommon) {
  ScratchDir dir;
  ASSERT_EQ(run_vinder({"-shared", "-o", "libcm.so", fixture("vinder_bss_only_lib")}, dir.path()).status, 0);
  EXPECT_EQ(symbol_section_and_size(dir.file("libcm.so"), "--dyn-syms", "cm"), ".bss 16");
  // The common of eight bytes, allocated in a library.
  ASSERT_EQ(run_vinder({"-shared", "-o", "libc8.so", fixture("vinder_common_main")}, dir.path()).status, 0);
  const struct {
    std::vector<std::string> inputs;
  } cases[] = {{{"libcm.so", fixture("vinder_common_main")}},
               {{fixture("vinder_common_main"), "libcm.so"}},
               {{fixture("vinder_cm_ref_main"), "libc8.so", "libcm.so"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inputs[0]);
    std::vector<std::string> args = {"--warn-common", "-o", "prog"};
    args.insert(args.end(), c.inputs.begin(), c.inputs.end());
    RunResult r = run_vinder(args, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("common of `cm'"), std::string::npos) << r.err;
    EXPECT_EQ(symbol_section_and_size(dir.file("prog"), "--symbols", "cm"), ".bss 16");
    EXPECT_EQ(symbol_section_and_size(dir.file("prog"), "--dyn-syms", "cm"), ".bss 16");
  }
}

// A position-independent program's local-dynamic code becomes local exec: the offsets
// are from the thread pointer, not from the start of the block.
TEST(VinderShared, LocalDynamicCodeInPositionIndependentProgram) {
  ScratchDir dir;
  std::string prog = dir.file("ld-pie");
  RunResult l = clang_link(false, true, {"-pie"}, {fixture("vinder_tls_ld"), fixture("vinder_tls_def")}, prog);
  ASSERT_EQ(l.status, 0) << l.err;
  EXPECT_EQ(run_program(prog, {}).out, "11 5 7 9\n");
}

// llvm-readobj's listing of the symbol `name` in the symbol table, from its value to its
// section's name, with the lines joined by spaces; empty when it has none.
std::string symbol_listing(const std::string& path, const std::string& name) {
  std::string listing = readobj({"--symbols", path}), out;
  size_t at = listing.find("Name: " + name + " (");
  if (at == std::string::npos) return out;
  std::vector<std::string> lines = lines_of(listing.substr(at, listing.find('}', at) - at));
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string l = trim(lines[i]);
    if (l.rfind("Section: ", 0) == 0) l = l.substr(0, l.find(" ("));
    if (!l.empty()) out += (out.empty() ? "" : " ") + l;
  }
  return out;
}

// Local-dynamic code that reaches its variables through a TLS descriptor asks for the one
// of "_TLS_MODULE_BASE_", which the link defines at the start of the module's TLS block:
// hidden, local, not exported. In a library the loader resolves the descriptor; in a
// program, where the offsets become offsets from the thread pointer, the descriptor
// access becomes that pointer itself. A relocatable link keeps the reference, thread-local
// still, for the link that makes the module.
TEST(VinderShared, LocalDynamicDescriptorsReachTheModuleBase) {
  ScratchDir dir;
  mkdir(dir.file("v").c_str(), 0755);
  const std::string code = fixture("vinder_tls_module_base"), main = fixture("vinder_tls_module_base_main");
  const char kValues[] = "57 69\n";
  std::string lib = dir.file("v/libmb.so");
  RunResult r = clang_link(false, true, {"-shared"}, {code}, lib);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(symbol_listing(lib, "_TLS_MODULE_BASE_"),
            "Value: 0x0 Size: 0 Binding: Local (0x0) Type: TLS (0x6) Other [ (0x2) STV_HIDDEN (0x2) ] "
            "Section: .tdata");
  for (const std::string& sym : dynamic_symbols(lib)) EXPECT_EQ(sym.find("_TLS_MODULE_BASE_"), std::string::npos);
  EXPECT_EQ(tls_relocations(lib), std::multiset<std::string>{"R_386_TLS_DESC -"});
  std::string user = dir.file("user");
  ASSERT_EQ(clang_link(false, false, {}, {main, lib}, user).status, 0);
  EXPECT_EQ(run_program(user, {}, "", libpath(dir)).out, kValues);

  std::string relocatable = dir.file("mb.o");
  r = run_vinder({"-r", "-o", relocatable, code});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(symbol_listing(relocatable, "_TLS_MODULE_BASE_"),
            "Value: 0x0 Size: 0 Binding: Global (0x1) Type: TLS (0x6) Other: 0 Section: Undefined");
  for (const char* mode : {"-pie", "-no-pie"}) {
    for (const std::string& input : {code, relocatable}) {
      SCOPED_TRACE(std::string(mode) + " " + input);
      std::string prog = dir.file("prog");
      RunResult l = clang_link(false, true, {mode}, {main, input}, prog);
      ASSERT_EQ(l.status, 0) << l.err;
      EXPECT_EQ(l.err, "");
      EXPECT_EQ(run_program(prog, {}).out, kValues);
      EXPECT_EQ(tls_relocations(prog), std::multiset<std::string>{});
    }
  }
}

// A program's symbol that its library refers to must be exported: one that is hidden or
// internal to the program fails the link, naming the symbol, its file and its visibility;
// default and protected ones link and run.
TEST(VinderShared, LibraryReferenceToAProgramsLocalSymbol) {
  ScratchDir dir;
  mkdir(dir.file("v").c_str(), 0755);
  std::string lib = dir.file("v/libq.so");
  ASSERT_EQ(clang_link(false, true, {"-shared"}, {fixture("vinder_dso_ref_lib")}, lib).status, 0);
  const struct {
    const char* visibility;
    const char* refused;  // the visibility word of the message; null: links
  } cases[] = {{"", nullptr}, {"\t.protected v\n", nullptr}, {"\t.hidden v\n", "hidden"},
               {"\t.internal v\n", "internal"}};
  for (const auto& c : cases) {
    for (const char* mode : {"-pie", "-no-pie"}) {
      SCOPED_TRACE(std::string(c.visibility) + mode);
      std::string src = dir.write("v.s", std::string("\t.data\n\t.globl v\n") + c.visibility +
                                             "\t.p2align 2\n\t.type v,@object\n\t.size v,4\nv:\n\t.long 42\n");
      std::string object = dir.file("v.o"), prog = dir.file("prog");
      ASSERT_EQ(run_program("/usr/bin/clang", {"-m32", "-c", "-o", object, src}).status, 0);
      std::remove(prog.c_str());
      RunResult l = clang_link(false, true, {mode}, {fixture("vinder_dso_ref_main"), object, lib}, prog);
      if (!c.refused) {
        ASSERT_EQ(l.status, 0) << l.err;
        EXPECT_EQ(run_program(prog, {}, "", libpath(dir)).out, "42\n");
        continue;
      }
      EXPECT_NE(l.status, 0);
      EXPECT_NE(l.err.find(prog + ": " + c.refused + " symbol `v' in " + object + " is referenced by DSO\n"),
                std::string::npos)
          << l.err;
      EXPECT_FALSE(exists(prog));
    }
  }
}

// What cannot be linked is refused with no output: descriptor or general-dynamic code a
// program's link cannot rewrite (also in an input the relocation scan skips), an offset
// in this module's block or from its thread pointer for another module's variable, and a
// symbol reached both through an ordinary GOT word and as a thread-local variable.
TEST(VinderShared, ThreadLocalAccessesRefused) {
  ScratchDir dir;
  std::string def = dir.file("libtlsdef.so");
  ASSERT_EQ(clang_link(false, true, {"-shared"}, {fixture("vinder_tls_def")}, def).status, 0);
  // With a machine of no known kind the input is read by the generic vector, which knows
  // no relocations: it is refused before its code is scanned or relocated.
  std::string unscanned = dir.file("gd-unknown-machine.o");
  {
    std::ifstream in(fixture("vinder_tls_gd_at_start"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 20u);
    bytes[18] = '\x03';
    bytes[19] = '\xae';
    std::ofstream(unscanned, std::ios::binary) << bytes;
  }
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{fixture("vinder_tls_desc")},
       ": TLS transition from R_386_TLS_GOTDESC to R_386_TLS_IE_32 against `v' at 0x2 in section "
       "`.text' failed\n"},
      {{"-shared", fixture("vinder_tls_ld"), def},
       ": unresolvable R_386_TLS_LDO_32 relocation against symbol `shared_tls'\n"},
      {{fixture("vinder_tls_gd_at_start")},
       ": TLS transition from R_386_TLS_GD to R_386_TLS_LE_32 against `a local symbol' at 0x0 "
       "in section `.text' failed\n"},
      {{unscanned}, "gd-unknown-machine.o: Relocations in generic ELF (EM: 44547)\n"},
      {{"-shared", fixture("vinder_tls_and_got")},
       ": `x' accessed both as normal and thread local symbol\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::string out = dir.file("t.so");
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", out});
    RunResult r = run_vinder(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("File format not recognized"), std::string::npos) << r.err;
    EXPECT_FALSE(exists(out));
  }
}

}  // namespace

// Dynamic programs: C and C++ programs linked by clang against the machine's shared
// libraries with vinder as its linker, run under the machine's loader, and compared with
// ld.lld's output of the same objects: the dynamic symbols, the NEEDED list, the version
// needs, eu-elflint's findings, the relative relocations first in ".rel.dyn", and the
// hash styles.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "tests/vinder/vinder_run.h"

using namespace ixo::test;
using namespace vinder_test;

namespace {

RunResult clang_link(bool cxx, bool with_vinder, const std::vector<std::string>& flags,
                     const std::vector<std::string>& objects, const std::string& out) {
  std::vector<std::string> args = {"-m32", "-o", out};
  args.push_back(with_vinder ? "--ld-path=" + program_path("vinder") : "-fuse-ld=lld");
  args.insert(args.end(), flags.begin(), flags.end());
  args.insert(args.end(), objects.begin(), objects.end());
  return run_program(cxx ? "/usr/bin/clang++" : "/usr/bin/clang", args);
}

std::string readobj(const std::vector<std::string>& args) {
  return run_program("/usr/bin/llvm-readobj", args).out;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a);
}

// "name binding U|D" for every dynamic symbol but the null one.
std::set<std::string> dynamic_symbols(const std::string& path) {
  std::set<std::string> out;
  std::string name, binding;
  for (const std::string& raw : lines_of(readobj({"--dyn-syms", path}))) {
    std::string l = trim(raw);
    if (l.rfind("Name: ", 0) == 0) name = l.substr(6, l.rfind(" (") - 6);
    else if (l.rfind("Binding: ", 0) == 0) binding = l.substr(9, l.find(' ', 9) - 9);
    else if (l.rfind("Section: ", 0) == 0 && !name.empty())
      out.insert(name + " " + binding + (l.find("Undefined") != std::string::npos ? " U" : " D"));
  }
  return out;
}

std::vector<std::string> needed(const std::string& path) {
  std::vector<std::string> out;
  for (const std::string& l : lines_of(readobj({"-d", path}))) {
    size_t at = l.find("Shared library: [");
    if (at != std::string::npos) out.push_back(l.substr(at + 17, l.rfind(']') - at - 17));
  }
  return out;
}

std::set<std::string> version_needs(const std::string& path) {
  std::set<std::string> out;
  std::string listing = readobj({"-V", path});
  size_t from = listing.find("VersionRequirements");
  if (from == std::string::npos) return out;
  for (const std::string& l : lines_of(listing.substr(from)))
    if (trim(l).rfind("Name: ", 0) == 0 || trim(l).rfind("FileName: ", 0) == 0) out.insert(trim(l));
  return out;
}

// eu-elflint's findings, without the line about this system's own build-id note owner.
std::set<std::string> elflint(const std::string& path) {
  std::set<std::string> out;
  for (std::string l : lines_of(run_program("/usr/bin/eu-elflint", {"--gnu-ld", path}).out)) {
    if (l.find("owner name 'REZ'") != std::string::npos) continue;
    size_t idx = l.find("section [");
    if (idx != std::string::npos) l = l.substr(l.find(']', idx) + 1);  // section numbers differ
    out.insert(l);
  }
  return out;
}

struct dyn_case {
  const char* name;
  bool cxx;
  std::vector<std::string> objects;
  std::vector<std::string> flags;
  const char* output;
};

const char kCOutput[] = "through a pointer\n10 20 30 len=1 args=1\nenviron=1 getenv=yes\n";
const char kCxxOutput[] = "alpha=4\nbeta=2\ncaught value 7\nhello world 11 42\n";

TEST(VinderDynamic, ProgramsRunAndMatchLld) {
  const dyn_case cases[] = {
      {"c-no-pie", false, {fixture("vinder_dyn_prog")}, {"-no-pie"}, kCOutput},
      {"c-no-pie-now", false, {fixture("vinder_dyn_prog")}, {"-no-pie", "-Wl,-z,now"}, kCOutput},
      {"c-pie", false, {fixture("vinder_dyn_prog_pie")}, {}, kCOutput},
      {"c-pie-now", false, {fixture("vinder_dyn_prog_pie")}, {"-Wl,-z,now"}, kCOutput},
      {"c++-no-pie", true, {fixture("vinder_dyn_cxx_main"), fixture("vinder_dyn_cxx_other")},
       {"-no-pie"}, kCxxOutput},
      {"c++-pie", true, {fixture("vinder_dyn_cxx_main_pie"), fixture("vinder_dyn_cxx_other_pie")},
       {}, kCxxOutput},
  };
  ScratchDir dir;
  for (const dyn_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string ours = dir.file(std::string(c.name) + ".v"), peer = dir.file(std::string(c.name) + ".lld");
    RunResult l = clang_link(c.cxx, true, c.flags, c.objects, ours);
    ASSERT_EQ(l.status, 0) << l.err;
    EXPECT_EQ(l.err, "");
    ASSERT_EQ(clang_link(c.cxx, false, c.flags, c.objects, peer).status, 0);
    RunResult r = run_program(ours, {}, "", {{"VINDER_DYN", "yes"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.output);
    EXPECT_EQ(run_program(peer, {}, "", {{"VINDER_DYN", "yes"}}).out, c.output);

    EXPECT_EQ(dynamic_symbols(ours), dynamic_symbols(peer));
    EXPECT_EQ(needed(ours), needed(peer));
    EXPECT_EQ(version_needs(ours), version_needs(peer));
    std::set<std::string> lint_ours = elflint(ours), lint_peer = elflint(peer);
    for (const std::string& finding : lint_ours) EXPECT_TRUE(lint_peer.count(finding)) << finding;

    std::string dynamic = readobj({"-d", ours});
    bool now = std::find(c.flags.begin(), c.flags.end(), "-Wl,-z,now") != c.flags.end();
    EXPECT_EQ(dynamic.find("BIND_NOW") != std::string::npos, now);
    std::string interp = run_program("/usr/bin/llvm-readobj", {"-x", ".interp", ours}).out;
    EXPECT_NE(interp.find("/lib/ld-linux.so"), std::string::npos);
  }
}

// The relative relocations of ".rel.dyn" come first and DT_RELCOUNT counts them; with
// -z nocombreloc there is no count.
TEST(VinderDynamic, RelativeRelocationsFirstAndCounted) {
  ScratchDir dir;
  std::string out = dir.file("pie");
  ASSERT_EQ(clang_link(false, true, {}, {fixture("vinder_dyn_prog_pie")}, out).status, 0);
  std::vector<std::string> types;
  bool in_dyn = false;
  for (const std::string& l : lines_of(readobj({"-r", out}))) {
    if (l.find(".rel.dyn {") != std::string::npos) in_dyn = true;
    else if (trim(l) == "}") in_dyn = false;
    else if (in_dyn) types.push_back(lines_of(trim(l) + "\n")[0].substr(trim(l).find(' ') + 1));
  }
  size_t relative = 0;
  while (relative < types.size() && types[relative].rfind("R_386_RELATIVE", 0) == 0) ++relative;
  ASSERT_GT(relative, 0u);
  for (size_t i = relative; i < types.size(); ++i)
    EXPECT_EQ(types[i].rfind("R_386_RELATIVE", 0), std::string::npos) << i;
  std::string dynamic = readobj({"-d", out});
  size_t at = dynamic.find("RELCOUNT");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(std::stoul(dynamic.substr(at + 8)), relative);
  RunResult r = run_program(out, {}, "", {{"VINDER_DYN", "yes"}});
  EXPECT_EQ(r.out, kCOutput);

  std::string apart = dir.file("apart");
  ASSERT_EQ(clang_link(false, true, {"-Wl,-z,nocombreloc"}, {fixture("vinder_dyn_prog_pie")}, apart).status, 0);
  EXPECT_EQ(readobj({"-d", apart}).find("RELCOUNT"), std::string::npos);
  EXPECT_EQ(run_program(apart, {}, "", {{"VINDER_DYN", "yes"}}).out, kCOutput);
}

// Each hash style gives its tables and the program runs; the System V table's bucket
// count comes from the fixed table; an unknown style is refused.
TEST(VinderDynamic, HashStyles) {
  ScratchDir dir;
  const struct {
    const char* style;
    bool sysv, rez;
  } styles[] = {{"sysv", true, false}, {"rez", false, true}, {"both", true, true}};
  for (const auto& s : styles) {
    SCOPED_TRACE(s.style);
    std::string out = dir.file(s.style);
    RunResult l = clang_link(false, true, {"-no-pie", std::string("-Wl,--hash-style=") + s.style},
                             {fixture("vinder_dyn_prog")}, out);
    ASSERT_EQ(l.status, 0) << l.err;
    EXPECT_EQ(run_program(out, {}, "", {{"VINDER_DYN", "yes"}}).out, kCOutput);
    std::string dynamic = readobj({"-d", out});
    EXPECT_EQ(dynamic.find(" HASH ") != std::string::npos, s.sysv);
    EXPECT_EQ(dynamic.find("GNU_HASH") != std::string::npos, s.rez);
    size_t symbols = dynamic_symbols(out).size() + 1;
    if (s.sysv) {
      unsigned expect = symbols < 3 ? 1 : symbols < 17 ? 3 : symbols < 37 ? 17 : 37;
      EXPECT_NE(readobj({"--hash-table", out}).find("Num Buckets: " + std::to_string(expect)),
                std::string::npos);
    }
  }
  RunResult bad = run_vinder({"--hash-style=fast", "-o", dir.file("x"), fixture("vinder_start")});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("invalid hash style `fast'"), std::string::npos) << bad.err;
}

}  // namespace

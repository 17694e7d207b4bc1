// ELF links with the built-in scripts: static C and C++ programs against the machine's
// C library linked by clang with vinder as its linker (beside ld.lld on the same objects),
// the TLS access models, the default script printed by --verbose, the symbol merge
// warnings and the relocation errors.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>

#include "tests/vinder/vinder_run.h"

using namespace ixo::test;
using namespace vinder_test;

namespace {

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd = "") {
  RunSpec spec;
  spec.program = program;
  spec.args = args;
  spec.cwd = cwd;
  return run(spec);
}

// clang links `objects` statically into `out`, with vinder or with ld.lld.
RunResult clang_link(bool cxx, bool with_vinder, const std::vector<std::string>& objects,
                     const std::string& out) {
  std::vector<std::string> args = {"-m32", "-static", "-o", out};
  args.push_back(with_vinder ? "--ld-path=" + program_path("vinder") : "-fuse-ld=lld");
  args.insert(args.end(), objects.begin(), objects.end());
  return run_program(cxx ? "/usr/bin/clang++" : "/usr/bin/clang", args);
}

std::string readobj(const std::vector<std::string>& args) {
  return run_program("/usr/bin/llvm-readobj", args).out;
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

struct program_case {
  const char* name;
  bool cxx;
  std::vector<std::string> objects;
  const char* output;
};

// The symbol records of llvm-readobj's listing whose name is `name`.
int count_symbols(const std::string& listing, const std::string& name) {
  int n = 0;
  for (size_t at = 0; (at = listing.find("Name: " + name + " (", at)) != std::string::npos; ++at) ++n;
  return n;
}

TEST(VinderElf, StaticProgramsRunAsWithLld) {
  const program_case cases[] = {
      {"c", false, {fixture("vinder_static_prog")},
       "10 20 30 [static link] 11 tls=42 erange=1\ngoodbye\n"},
      {"tls-gd", false, {fixture("vinder_tls_gd"), fixture("vinder_tls_def")}, "11 5 7 9\n"},
      {"tls-ld", false, {fixture("vinder_tls_ld"), fixture("vinder_tls_def")}, "11 5 7 9\n"},
      {"tls-ie", false, {fixture("vinder_tls_ie"), fixture("vinder_tls_def")}, "11 5 7 9\n"},
      {"c++", true, {fixture("vinder_cxx_main"), fixture("vinder_cxx_other")},
       "alpha=4\nbeta=2\ncaught value 7\nhello world 11 42\n"},
  };
  ScratchDir dir;
  for (const program_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string ours = dir.file(std::string(c.name) + ".v"), peer = dir.file(std::string(c.name) + ".lld");
    RunResult l = clang_link(c.cxx, true, c.objects, ours);
    ASSERT_EQ(l.status, 0) << l.err;
    EXPECT_EQ(l.err, "");
    ASSERT_EQ(clang_link(c.cxx, false, c.objects, peer).status, 0);
    RunResult r = run_program(ours, {});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.output);
    EXPECT_EQ(run_program(peer, {}).out, c.output);

    std::string segments = readobj({"-l", ours});
    EXPECT_NE(segments.find("VirtualAddress: 0x8048000"), std::string::npos);
    EXPECT_NE(segments.find("PT_TLS"), std::string::npos);
    std::string symbols = readobj({"--symbols", ours});
    for (const char* name : {"_edata", "__bss_start", "_end", "main"})
      EXPECT_EQ(count_symbols(symbols, name), 1) << name;
    if (std::string(c.name) == "c++")  // the inline template once, from one COMDAT group
      EXPECT_EQ(count_symbols(symbols, "_Z5twiceIiET_S0_"), 1);
  }
  // After the change to local exec no call of the general-dynamic helper is left.
  RunResult dump = run_program(program_path("ovik"), {"-d", dir.file("tls-gd.v")});
  ASSERT_EQ(dump.status, 0);
  EXPECT_NE(dump.out.find("<get_shared>:"), std::string::npos);
  EXPECT_EQ(dump.out.find("call") != std::string::npos &&
                dump.out.find("___tls_get_addr>") != std::string::npos &&
                dump.out.find("<get_shared>:") < dump.out.find("___tls_get_addr>"),
            false);
}

// The default script as --verbose prints it, between its two lines of 50 "=".
TEST(VinderElf, VerboseScriptServesLld) {
  RunResult v = run_vinder({"--verbose"});
  const std::string rule(50, '=');
  size_t head = v.out.find("using internal linker script:\n" + rule + "\n");
  ASSERT_NE(head, std::string::npos) << v.out;
  size_t start = head + std::string("using internal linker script:\n").size() + rule.size() + 1;
  size_t end = v.out.find("\n" + rule + "\n", start);
  ASSERT_NE(end, std::string::npos);
  std::string script = v.out.substr(start, end + 1 - start);
  EXPECT_NE(script.find("ENTRY(_start)"), std::string::npos);
  ScratchDir dir;
  dir.write("default.ld", script);
  RunResult l = run_program("/usr/bin/clang",
                            {"-m32", "-static", "-fuse-ld=lld", "-Wl,-T," + dir.file("default.ld"),
                             fixture("vinder_static_prog"), "-o", dir.file("p")});
  ASSERT_EQ(l.status, 0) << l.err;
  EXPECT_EQ(run_program(dir.file("p"), {}).out,
            "10 20 30 [static link] 11 tls=42 erange=1\ngoodbye\n");
}

TEST(VinderElf, MergeRulesWarnOrFail) {
  ScratchDir dir;
  std::string a = fixture("vinder_merge_a"), b = fixture("vinder_merge_b");
  RunResult r = run_vinder({"-o", dir.file("m"), a, b});
  EXPECT_EQ(r.status, 0) << r.err;
  // b's x lies at the start of a section aligned to 1.
  EXPECT_EQ(r.err, "vinder: Warning: alignment 1 of symbol `x' in " + b + " is smaller than 4 in " + a +
                       "\nvinder: Warning: size of symbol `x' changed from 4 in " + a + " to 8 in " + b + "\n");
  // A thread-local definition against an ordinary reference stops the link.
  std::string ta = fixture("vinder_tls_clash_a"), tb = fixture("vinder_tls_clash_b");
  r = run_vinder({"-o", dir.file("t"), ta, tb});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("vinder: t: TLS definition in " + ta + " section .tbss mismatches non-TLS reference in " + tb),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(exists(dir.file("t")));
}

// A copy of `object` whose first relocation record has type `type`.
std::string with_relocation_type(const ScratchDir& dir, const std::string& object, uint8_t type) {
  std::string bytes = read_file(object);
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
  };
  uint32_t shoff = u32(0x20);
  unsigned shnum = static_cast<uint8_t>(bytes[0x30]) | static_cast<uint8_t>(bytes[0x31]) << 8;
  for (unsigned i = 0; i < shnum; ++i) {
    size_t h = shoff + i * 40;
    if (u32(h + 4) != 9) continue;  // SHT_REL
    bytes[u32(h + 16) + 4] = static_cast<char>(type);
    break;
  }
  return dir.write("x.o", bytes);
}

TEST(VinderElf, RelocationErrorsWriteNothing) {
  ScratchDir dir;
  with_relocation_type(dir, fixture("vinder_truncate"), 0x7f);
  RunResult r = run_vinder({"-o", "out", "--defsym", "big=1", "x.o"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("vinder: x.o: unrecognized relocation (0x7f) in section `.text'\n"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(exists(dir.file("out")));

  r = run_vinder({"-o", "out", "--defsym", "big=0x1234", fixture("vinder_truncate")}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(":(.text+0x1): relocation truncated to fit: R_386_8 against symbol `big'"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(exists(dir.file("out")));
  r = run_vinder({"-o", "out", "--defsym", "big=0x12", fixture("vinder_truncate")}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace

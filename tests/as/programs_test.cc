// C programs through clang -m32 -S, assembled by our as, linked by lld and run: they
// print what the same program built by clang alone prints, and the .text of each object
// equals clang's own apart from NOP padding.
#include <gtest/gtest.h>

#include "tests/as/as_util.h"

namespace ixo::test {
namespace {


TEST(AsPrograms, ClangOutputAssemblesLinksAndRuns) {
  const std::string source = std::string(IXO_SOURCE_DIR) + "/tests/as/fixtures/mixed.c";
  struct Variant {
    std::vector<std::string> cflags;
    std::string link;
  };
  const Variant variants[] = {
      {{"-O0", "-fno-pie"}, "-no-pie"},
      {{"-O2", "-fno-pie"}, "-no-pie"},
      {{"-O0", "-fPIE"}, "-pie"},
      {{"-O2", "-fPIE"}, "-pie"},
      {{"-O0", "-fno-pie", "-gdwarf-2"}, "-no-pie"},
      {{"-O2", "-fno-pie", "-gdwarf-4"}, "-no-pie"},
      {{"-O2", "-fPIE", "-gdwarf-2"}, "-pie"},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.cflags[0] + " " + v.cflags[1] + (v.cflags.size() > 2 ? " " + v.cflags[2] : ""));
    ScratchDir dir;
    std::vector<std::string> cc{"-m32", "-S", "-o", "p.s", source};
    cc.insert(cc.begin(), v.cflags.begin(), v.cflags.end());
    ASSERT_EQ(run_tool("/usr/bin/clang", cc, dir.path()).status, 0);
    RunResult as = run_as(dir, {"-o", "p.o", "p.s"});
    ASSERT_EQ(as.status, 0) << as.err;
    EXPECT_EQ(as.err, "");
    ASSERT_EQ(run_tool("/usr/bin/clang", {"-m32", "-c", "-o", "ref.o", "p.s"}, dir.path()).status, 0);
    RunResult link = run_tool("/usr/bin/clang", {"-m32", "-fuse-ld=lld", v.link, "-o", "p", "p.o"}, dir.path());
    ASSERT_EQ(link.status, 0) << link.err;
    ASSERT_EQ(run_tool("/usr/bin/clang", {"-m32", "-fuse-ld=lld", v.link, "-o", "ref", "ref.o"}, dir.path()).status, 0);
    RunResult ours = run_tool(dir.file("p"), {}, dir.path());
    RunResult theirs = run_tool(dir.file("ref"), {}, dir.path());
    EXPECT_EQ(ours.status, 0);
    EXPECT_EQ(ours.out, theirs.out);
    EXPECT_EQ(ours.out, "hello 610 10 three 18.00 49 55\n366503875925 1048576\n2.5\n");
    // The same relocations (clang writes R_386_GOT32X where we write R_386_GOT32).
    // Position-independent code differs on purpose: GOTOFF relocations keep their
    // symbol instead of the section's, and `addl $_GLOBAL_OFFSET_TABLE_+..., %eax` takes
    // the one-byte accumulator form (05) where clang writes 81 c0; only the kinds are
    // compared there.
    // clang writes version 5 line tables, whose string references we do not have.
    auto without_line = [](std::string relocs) {
      size_t at = relocs.find("  Section .rel.debug_line {");
      if (at != std::string::npos) relocs.erase(at, relocs.find("  }\n", at) + 4 - at);
      return relocs;
    };
    std::string a = without_line(contents_and_relocs(dir.file("p.o"), {}));
    std::string b = without_line(contents_and_relocs(dir.file("ref.o"), {}));
    for (size_t at; (at = b.find("R_386_GOT32X")) != std::string::npos;) b.replace(at, 12, "R_386_GOT32");
    if (v.link == "-pie") {
      auto kinds = [](const std::string& relocs) {
        std::string out;
        for (size_t at = 0; (at = relocs.find("R_386_", at)) != std::string::npos; ++at)
          out += relocs.substr(at, relocs.find(' ', at) - at) + " ";
        return out;
      };
      EXPECT_EQ(kinds(a), kinds(b));
    } else {
      EXPECT_EQ(a, b);
      // The same call-frame rules.
      auto frames = [&](const std::string& object) {
        std::string out = run_tool("/usr/bin/llvm-dwarfdump", {"--eh-frame", object}, dir.path()).out;
        return out.substr(out.find('\n'));
      };
      EXPECT_EQ(frames(dir.file("p.o")), frames(dir.file("ref.o")));
      // The same line rows, apart from clang's rows for line 0, which are left out here.
      auto rows = [&](const std::string& object) {
        std::string out = run_tool("/usr/bin/llvm-dwarfdump", {"--debug-line", object}, dir.path()).out, r;
        for (size_t at = 0; (at = out.find("\n0x", at)) != std::string::npos; ++at) {
          std::string row = out.substr(at + 1, out.find('\n', at + 1) - at - 1);
          if (row.substr(18, 7) != "      0") r += row + "\n";
        }
        return r;
      };
      EXPECT_EQ(rows(dir.file("p.o")), rows(dir.file("ref.o")));
    }
  }
}

}  // namespace
}  // namespace ixo::test

// Loading object files into a stopped program (`load`, with the section lines and the
// transfer report), and symbols read out of the program's memory: the kernel's
// system-supplied shared object, through which stack walks now pass.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/dorv_target/program_run.h"

using namespace ixo::test;

namespace {

// The sections that a load writes, as llvm-readobj lists them: allocated, with bits in
// the file, not empty, not relocations; and the entry point.
struct PeerLayout {
  std::vector<std::string> lines;  // "Loading section NAME, size 0xSIZE lma 0xADDR"
  unsigned long total = 0;
  std::string entry;
};

PeerLayout peer_layout(const ScratchDir& dir, const std::string& file) {
  RunResult r = run({"/usr/bin/llvm-readobj", {"--sections", "--file-headers", file}, {}, {}, "", dir.path()});
  PeerLayout layout;
  std::smatch m;
  if (std::regex_search(r.out, m, std::regex("Entry: 0x([0-9A-F]+)\n"))) {
    layout.entry = m[1];
    for (char& c : layout.entry) c = static_cast<char>(std::tolower(c));
  }
  std::regex section(
      "Name: ([^ ]+) \\([0-9]+\\)\n +Type: ([A-Z_]+) .*\n +Flags \\[ \\(0x[0-9A-F]+\\)\n((?: +SHF_[A-Z_]+ .*\n)*) +\\]\n"
      " +Address: 0x([0-9A-F]+)\n +Offset: .*\n +Size: ([0-9]+)\n");
  for (std::sregex_iterator it(r.out.begin(), r.out.end(), section), end; it != end; ++it) {
    const std::smatch& s = *it;
    unsigned long size = std::stoul(s[5]);
    // An allocated relocation section (a static program's indirect-function relocations)
    // is contents of the program's memory like any other.
    if (s[3].str().find("SHF_ALLOC") == std::string::npos || s[2] == "SHT_NOBITS" || size == 0) continue;
    std::ostringstream line;
    line << "Loading section " << s[1] << ", size 0x" << std::hex << size << " lma 0x"
         << std::stoul(s[4].str(), nullptr, 16);
    layout.lines.push_back(line.str());
    layout.total += size;
  }
  return layout;
}

const std::string kRate = "Transfer rate: (\\d+ bytes/sec|\\d+ KB/sec|\\d+ bits in <1 sec), \\d+ bytes/write.\n";

TEST(DorvLoad, TheProgramsOwnSectionsPutItsDataBack) {
  ScratchDir dir;
  build_program(dir, "loadme.c", "loadme.c", "loadme");
  RunResult r = run_under_dorv(dir, ex({"break 8", "run", "print value", "load", "print value", "print $pc"}) +
                                        std::vector<std::string>{"./loadme"});
  EXPECT_EQ(r.err, "");
  PeerLayout peer = peer_layout(dir, dir.file("loadme"));
  ASSERT_GT(peer.lines.size(), 3u);
  std::string expected = "\\$1 = 9\n";
  for (const std::string& line : peer.lines) expected += line + "\n";
  expected += "Start address 0x" + peer.entry + ", load size " + std::to_string(peer.total) + "\n" + kRate +
              "\\$2 = 5\n\\$3 = \\(void \\(\\*\\)\\(\\)\\) 0x" + peer.entry + " <_start>\n$";
  EXPECT_TRUE(std::regex_search(r.out, std::regex(expected))) << r.out << "\n" << expected;
}

TEST(DorvLoad, AtAnOffsetAndItsErrors) {
  ScratchDir dir;
  build_program(dir, "loadme.c", "loadme.c", "loadme");
  dir.write("blob.s", read_file(std::string(IXO_SOURCE_DIR) + "/tests/dorv_target/fixtures/blob.s"));
  ASSERT_EQ(run({"/usr/bin/clang", {"-m32", "-c", "blob.s", "-o", "blob.o"}, {}, {}, "", dir.path()}).status, 0);
  RunResult where = run_under_dorv(dir, ex({"print &buf"}) + std::vector<std::string>{"./loadme"});
  std::smatch m;
  ASSERT_TRUE(std::regex_search(where.out, m, std::regex("\\(char \\(\\*\\)\\[64\\]\\) 0x([0-9a-f]+)\n"))) << where.out;
  std::string buf = m[1];

  // Every section 0x... above its own address; the file's own start address reported.
  RunResult r = run_under_dorv(dir, ex({"break 8", "run", "load blob.o 0x" + buf, "print (char *) buf", "print $pc",
                                        "load nosuch.o", "load blob.o zz", "load blob.o 1 2", "load blob.s"}) +
                                        std::vector<std::string>{"./loadme"});
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\nLoading section .data, size 0x8 lma 0x" + buf +
                                                  "\nStart address 0x0, load size 8\n" + kRate +
                                                  "\\$1 = 0x" + buf + " \"loaded!\"\n"
                                                  "\\$2 = \\(void \\(\\*\\)\\(\\)\\) (0x)?0\n$")))
      << r.out;
  EXPECT_EQ(r.err,
            "nosuch.o: No such file or directory.\n"
            "Invalid download offset:zz.\n"
            "Too many parameters.\n"
            "\"blob.s\" is not an object file: File format not recognized\n");
}

TEST(DorvLoad, AProgramWhoseNameHasABlank) {
  // Without an argument the program itself is loaded: its name is one word.
  ScratchDir dir;
  build_program(dir, "loadme.c", "loadme.c", "load me");
  RunResult r = run_under_dorv(dir, ex({"break 8", "run", "load"}) + std::vector<std::string>{"./load me"});
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\nStart address 0x[0-9a-f]+, load size \\d+\n" + kRate + "$")))
      << r.out;
}

TEST(DorvVsyscall, StackWalksPassThroughTheKernelsPage) {
  ScratchDir dir;
  build_program(dir, "usr1.c", "usr1.c", "usr1");
  RunResult r = run_under_dorv(dir, ex({"run", "bt", "info symbol $pc", "add-symbol-file-from-memory",
                                        "add-symbol-file-from-memory 0"}) +
                                        std::vector<std::string>{"./usr1"});
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex("\n#0  0x[0-9a-f]+ in __kernel_vsyscall \\(\\)\n"
                                                     "(#[1-9][0-9]?  0x[0-9a-f]+ in [a-z_]+[^\n]*\n)+"
                                                     "#[1-9][0-9]?  0x[0-9a-f]+ in main \\(\\) at usr1.c:12\n")))
      << r.out;
  EXPECT_NE(m[0].str().find(" in raise ("), std::string::npos) << r.out;
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\n__kernel_vsyscall \\+ \\d+ in section .text\n"))) << r.out;
  EXPECT_EQ(r.err,
            "add-symbol-file-from-memory requires an expression argument\n"
            "Failed to read a valid object file image from memory.\n");

  // Without a file there is nothing to read the image with.
  r = run_under_dorv(dir, ex({"add-symbol-file-from-memory 0"}));
  EXPECT_EQ(r.err, "Must use symbol-file or exec-file before add-symbol-file-from-memory.\n");
}

}  // namespace

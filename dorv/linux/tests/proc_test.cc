// Transfers through /proc and the maps-line reader, on the test's own process.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/auxv.h>
#include <unistd.h>
#include <vector>

#include "dorv/linux/linux_proc.h"
#include "dorv/linux/proc_maps.h"
#include "dorv/target/ptid.h"

namespace {

// Compares what the /proc readers return with values the test can get directly, such as its own
// buffer and getauxval. The transfer calls take no process argument, so the two transfer tests
// first construct an OwnProcess, which points the global inferior_ptid at getpid(). Its destructor
// puts the saved value back, even when an ASSERT leaves the test early. The maps test needs no
// process, since it parses fixed strings and a temporary file.
struct OwnProcess {
  ptid_t saved = inferior_ptid;
  OwnProcess() { inferior_ptid = pid_to_ptid(getpid()); }
  ~OwnProcess() { inferior_ptid = saved; }
};

TEST(ProcTransfer, MemoryOfThreeWordsOrMoreOnly) {
  OwnProcess own;
  const char text[] = "twelve bytes and more";
  unsigned char buf[sizeof text] = {};
  auto address = static_cast<ULONGEST>(reinterpret_cast<uintptr_t>(text));
  // Twelve bytes, three words of four, is the smallest length served here; the same read of 11
  // returns 0.
  EXPECT_EQ(linux_proc_xfer_partial(nullptr, TARGET_OBJECT_MEMORY, nullptr, buf, nullptr, address, 12), 12);
  EXPECT_EQ(std::memcmp(buf, text, 12), 0);
  // Shorter reads, writes and other objects are left to the ptrace transfer.
  std::memset(buf, 0, sizeof buf);
  EXPECT_EQ(linux_proc_xfer_partial(nullptr, TARGET_OBJECT_MEMORY, nullptr, buf, nullptr, address, 11), 0);
  // The buffer was cleared, so a refused read that still copied data would leave 't' here.
  EXPECT_EQ(buf[0], 0);
  // Sixteen bytes is over the minimum, so the 0 comes from the write direction and not from the
  // length.
  EXPECT_EQ(linux_proc_xfer_partial(nullptr, TARGET_OBJECT_MEMORY, nullptr, nullptr, buf, address, 16), 0);
  EXPECT_EQ(linux_proc_xfer_partial(nullptr, TARGET_OBJECT_AUXV, nullptr, buf, nullptr, 0, 16), 0);
  // Unmapped memory: nothing is read, so nothing is claimed.
  EXPECT_EQ(linux_proc_xfer_partial(nullptr, TARGET_OBJECT_MEMORY, nullptr, buf, nullptr, 0, 16), 0);
}

TEST(ProcTransfer, AuxiliaryVectorWithOffsets) {
  OwnProcess own;
  std::vector<uint32_t> words(512);
  LONGEST n = procfs_xfer_auxv(nullptr, TARGET_OBJECT_AUXV, nullptr, reinterpret_cast<unsigned char*>(words.data()),
                               nullptr, 0, static_cast<LONGEST>(words.size() * 4));
  ASSERT_GT(n, 16);
  ASSERT_EQ(n % 8, 0);
  bool found = false;
  // Entries are pairs of 32-bit words, type then value; the bound keeps words[i + 1] within the n
  // bytes filled.
  for (LONGEST i = 0; i + 1 < n / 4; i += 2)
    if (words[i] == AT_PAGESZ) found = words[i + 1] == getauxval(AT_PAGESZ);
  EXPECT_TRUE(found);
  uint32_t tail[2] = {};
  // The offset counts bytes: 8 skips one pair, so the tail must match words[2] and words[3].
  EXPECT_EQ(procfs_xfer_auxv(nullptr, TARGET_OBJECT_AUXV, nullptr, reinterpret_cast<unsigned char*>(tail), nullptr,
                             8, 8),
            8);
  EXPECT_EQ(tail[0], words[2]);
  EXPECT_EQ(tail[1], words[3]);
  // Reading exactly at the end gives 0, distinct from the -1 for a process that can't be read.
  EXPECT_EQ(procfs_xfer_auxv(nullptr, TARGET_OBJECT_AUXV, nullptr, reinterpret_cast<unsigned char*>(tail), nullptr,
                             static_cast<ULONGEST>(n), 8),
            0);
  // This pid is above the Linux maximum, so it has no /proc entry; the destructor of own undoes
  // the change.
  inferior_ptid = pid_to_ptid(999999999);
  EXPECT_EQ(procfs_xfer_auxv(nullptr, TARGET_OBJECT_AUXV, nullptr, reinterpret_cast<unsigned char*>(tail), nullptr,
                             0, 8),
            -1);
}

TEST(ProcMaps, LinesWithAndWithoutNames) {
  struct Case {
    std::string line;
    bool ok;
    unsigned long long start, end, offset, inode;
    std::string perms, name;
  } cases[] = {
      {"08048000-08049000 r-xp 00001000 08:01 1234       /bin/a prog (x) y", true, 0x8048000, 0x8049000, 0x1000, 1234,
       "r-xp", "/bin/a prog (x) y"},
      {"f7f00000-f7f01000 rw-p 00000000 00:00 0 ", true, 0xf7f00000, 0xf7f01000, 0, 0, "rw-p", ""},
      {"ffffe000-fffff000 r--p 00000000 00:00 0                  [vdso]", true, 0xffffe000, 0xfffff000, 0, 0, "r--p",
       "[vdso]"},
      {"7f0000000000-7f0000001000 ---p 00000000 00:00 0", true, 0x7f0000000000ULL, 0x7f0000001000ULL, 0, 0, "---p",
       ""},
      {"garbage", false, 0, 0, 0, 0, "", ""},
      {"", false, 0, 0, 0, 0, "", ""},
  };
  for (const Case& c : cases) {
    proc_mapping m;
    EXPECT_EQ(parse_mapping(c.line, &m), c.ok) << c.line;
    // After a failed parse the contents of m are left unchecked.
    if (!c.ok) continue;
    EXPECT_EQ(m.start, c.start) << c.line;
    EXPECT_EQ(m.end, c.end) << c.line;
    EXPECT_EQ(m.offset, c.offset) << c.line;
    EXPECT_EQ(m.inode, c.inode) << c.line;
    EXPECT_EQ(m.permissions, c.perms) << c.line;
    EXPECT_EQ(m.filename, c.name) << c.line;
  }
  // A line longer than any fixed buffer is read whole.
  std::string name(10000, 'n');
  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  // The name fills over 10000 characters, so a reader that stopped partway would take the rest as
  // the next mapping instead of 3000-4000.
  fprintf(f, "1000-2000 r--p 00000000 00:00 7 /%s\n3000-4000 rw-p 00000000 00:00 0\n", name.c_str());
  rewind(f);
  proc_mapping m;
  ASSERT_TRUE(read_mapping(f, &m));
  EXPECT_EQ(m.filename, "/" + name);
  ASSERT_TRUE(read_mapping(f, &m));
  EXPECT_EQ(m.start, 0x3000u);
  // With both lines consumed, end of file is reported as false.
  EXPECT_FALSE(read_mapping(f, &m));
  fclose(f);
}

}  // namespace

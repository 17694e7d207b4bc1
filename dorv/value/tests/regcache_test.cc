// The register cache against a small architecture (three raw registers, two pseudo
// registers over the first) and a target that records every register transfer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dorv/arch/reggroups.h"
#include "dorv/errors/errors.h"
#include "dorv/cli/command.h"
#include "dorv/target/target.h"
#include "dorv/shell/top.h"
#include "dorv/output/ui_file.h"
#include "dorv/value/regcache.h"
#include "dorv/value/tests/value_env.h"

namespace t = ixo::dorv::test;

namespace {

// Checks the register cache by comparing the log of target calls with what each cache operation
// should cost. The fixture installs a small architecture and a recording target, whose fetch,
// prepare and store functions append to the log and move bytes between the cache and an array.
// Tests act on a cache, then take and clear the log, so each comparison covers only the steps
// since the previous one. The raw register numbers come first and index the target's array; the
// pseudo registers follow and reach the target only through eax.
enum { R_EAX, R_PC, R_FLAGS, P_LO, P_HI, NUM_RAW = 3, NUM_PSEUDO = 2 };

const char* reg_name(dorvarch*, int regnum) {
  static const char* const names[] = {"eax", "pc", "flags", "lo", "hi"};
  return names[regnum];
}

// The null name is deliberate: the dump test expects it to appear as footnote *1 in the type
// column.
type* nameless_short() {
  static type* t = init_type(TYPE_CODE_INT, 2, 0, nullptr, nullptr);
  return t;
}

// The types also set the layout: sizes 4, 4, 2, 2 and 2 give the offsets 0, 4, 8, 10 and 12 seen
// in the dump.
type* reg_type(dorvarch*, int regnum) {
  switch (regnum) {
    case R_FLAGS: return builtin_type_int16;
    case P_LO: return builtin_type_int16;
    case P_HI: return nameless_short();
    default: return builtin_type_int32;
  }
}

// The pseudo registers are the halves of eax.
void pseudo_read(dorvarch*, regcache* cache, int regnum, unsigned char* buf) {
  // Offset 0 is the low half only because the architecture is little-endian. With eax bytes 01 02
  // 03 04, lo is 0x0201 and hi is 0x0403.
  regcache_raw_read_part(cache, R_EAX, regnum == P_LO ? 0 : 2, 2, buf);
}
void pseudo_write(dorvarch*, regcache* cache, int regnum, const unsigned char* buf) {
  regcache_raw_write_part(cache, R_EAX, regnum == P_LO ? 0 : 2, 2, buf);
}

// Snapshots keep "lo" but not "hi".
int reggroup_p(dorvarch* arch, int regnum, reggroup* group) {
  // Leaving hi out of both groups makes a snapshot compute it from the saved eax, while lo is
  // stored in its own right.
  if (group == save_reggroup || group == restore_reggroup) return regnum != P_HI;
  return default_register_reggroup_p(arch, regnum, group);
}

// Built on first use and shared by the tests, so a test must not change it.
dorvarch* test_arch() {
  static dorvarch* arch = nullptr;
  if (arch != nullptr) return arch;
  t::init_architecture();
  dorvarch_info info;
  dorvarch_info_init(&info);
  info.zel_arch_info = &zel_i386_arch;
  info.byte_order = ZEL_ENDIAN_LITTLE;
  arch = dorvarch_alloc(&info, nullptr);
  set_dorvarch_num_regs(arch, NUM_RAW);
  set_dorvarch_num_pseudo_regs(arch, NUM_PSEUDO);
  set_dorvarch_register_name(arch, reg_name);
  set_dorvarch_register_type(arch, reg_type);
  set_dorvarch_pseudo_register_read(arch, pseudo_read);
  set_dorvarch_pseudo_register_write(arch, pseudo_write);
  set_dorvarch_register_reggroup_p(arch, reggroup_p);
  set_dorvarch_pc_regnum(arch, R_PC);
  // Only what the cache uses is set, so the vector is taken as it is, unverified.
  arch->initialized_p = 1;
  return arch;
}

// The target: each register's bytes are its number repeated, until stored.
struct RecordingTarget {
  std::vector<std::string> calls;
  std::vector<ptid_t> ptids;
  unsigned char stored[NUM_RAW][4] = {};
  bool fail_fetch = false;
};
RecordingTarget* target = nullptr;

// The call and the current thread are logged before the failure check, so a failed fetch still
// leaves a trace. The supply call is what makes the register valid in the cache.
void fetch(regcache* cache, int regnum) {
  target->calls.push_back("fetch " + std::to_string(regnum));
  target->ptids.push_back(inferior_ptid);
  if (target->fail_fetch) error("fetch failed");
  unsigned char buf[4];
  memcpy(buf, target->stored[regnum], 4);
  regcache_raw_supply(cache, regnum, buf);
}
void prepare(regcache*) { target->calls.push_back("prepare"); }
void store(regcache* cache, int regnum) {
  target->calls.push_back("store " + std::to_string(regnum));
  // Collecting into the array makes the new bytes what the next fetch returns, so tests can check
  // a write from both sides.
  regcache_raw_collect(cache, regnum, target->stored[regnum]);
}
const regcache_target_ops recording_ops = {fetch, prepare, store};

class Regcache : public testing::Test {
 protected:
  void SetUp() override {
    saved_arch_ = current_dorvarch;
    deprecated_current_dorvarch_select_hack(test_arch());
    target = &target_;
    // eax starts as 0x11111111, pc as 0x22222222 and the two bytes of flags as 0x3333, so a mix-up
    // of registers shows in the value.
    for (int r = 0; r < NUM_RAW; r++) memset(target_.stored[r], 0x11 * (r + 1), 4);
    regcache_target = &recording_ops;
    // Drops whatever was cached before, so the first read in a test has to reach the recording
    // target.
    registers_changed();
    inferior_ptid = {42, 42, 0};
  }
  void TearDown() override {
    // Cached registers go before the previous ops and architecture return, so none of this test's
    // values outlive it.
    registers_changed();
    regcache_target = saved_ops_;
    inferior_ptid = null_ptid;
    deprecated_current_dorvarch_select_hack(saved_arch_);
  }
  // Hands over the log and leaves it empty, which is why repeated checks within a test do not add
  // up.
  std::vector<std::string> take_calls() { return std::exchange(target_.calls, {}); }

  RecordingTarget target_;
  dorvarch* saved_arch_ = nullptr;
  // Initialized when the fixture is constructed, before SetUp replaces the global, so it holds the
  // ops to restore.
  const regcache_target_ops* saved_ops_ = regcache_target;
};

using Calls = std::vector<std::string>;

TEST_F(Regcache, ARegisterIsFetchedOnceAndUnchangedWritesCostNothing) {
  regcache* cache = get_current_regcache();
  ULONGEST v;
  regcache_raw_read_unsigned(cache, R_PC, &v);
  regcache_raw_read_unsigned(cache, R_PC, &v);
  EXPECT_EQ(v, 0x22222222u);
  // Two reads with one fetch show that the second came from the cache.
  EXPECT_EQ(take_calls(), (Calls{"fetch 1"}));
  EXPECT_EQ(get_current_regcache(), cache);

  // The same value as the cached one, so neither prepare nor store is expected.
  regcache_raw_write_unsigned(cache, R_PC, 0x22222222u);
  EXPECT_EQ(take_calls(), Calls{});
  regcache_raw_write_unsigned(cache, R_PC, 0x08048000u);
  EXPECT_EQ(take_calls(), (Calls{"prepare", "store 1"}));
  // Little-endian storage puts the low byte 00 of 0x08048000 first and the high byte 08 last.
  EXPECT_EQ(target_.stored[R_PC][0], 0x00);
  EXPECT_EQ(target_.stored[R_PC][3], 0x08);
  EXPECT_EQ(read_pc(), 0x08048000u);
  write_pc(0x08048010u);
  // The log holds only the write, so read_pc above was answered from the cache.
  EXPECT_EQ(take_calls(), (Calls{"prepare", "store 1"}));

  // After the program ran, every register is fetched again.
  registers_changed();
  // The cache is asked for again after registers_changed, not reused through the old pointer.
  cache = get_current_regcache();
  regcache_raw_read_unsigned(cache, R_PC, &v);
  EXPECT_EQ(v, 0x08048010u);
  EXPECT_EQ(take_calls(), (Calls{"fetch 1"}));
}

// A writable cache of no thread (core-file sets, unwinder tests) keeps what it is given and
// never goes to the target.
TEST_F(Regcache, ACacheOfNoThreadNeverAsksTheTarget) {
  regcache* cache = regcache_xmalloc_live(test_arch());
  const unsigned char four[4] = {1, 2, 3, 4};
  regcache_raw_supply(cache, R_EAX, four);
  regcache_raw_write_unsigned(cache, R_PC, 0x08048000u);
  ULONGEST v;
  regcache_raw_read_unsigned(cache, R_PC, &v);
  EXPECT_EQ(v, 0x08048000u);
  regcache_raw_read_unsigned(cache, R_EAX, &v);
  EXPECT_EQ(v, 0x04030201u);
  // The recording target is still installed, so an empty log proves that neither the supply, the
  // write nor the reads went to it.
  EXPECT_EQ(take_calls(), Calls{});
  regcache_xfree(cache);
}

TEST_F(Regcache, PartialWritesReadAndWriteTheWholeRegister) {
  regcache* cache = get_current_regcache();
  const unsigned char two[2] = {0xaa, 0xbb};
  regcache_raw_write_part(cache, R_EAX, 2, 2, two);
  // The fetch comes first because the two bytes outside the write must be kept: 11 11 11 11
  // becomes 11 11 aa bb.
  EXPECT_EQ(take_calls(), (Calls{"fetch 0", "prepare", "store 0"}));
  const unsigned char expected[4] = {0x11, 0x11, 0xaa, 0xbb};
  EXPECT_EQ(memcmp(target_.stored[R_EAX], expected, 4), 0);
  unsigned char part[2];
  // Offset 1 straddles the old and the new bytes, so the result must be 11 aa.
  regcache_raw_read_part(cache, R_EAX, 1, 2, part);
  EXPECT_EQ(part[0], 0x11);
  EXPECT_EQ(part[1], 0xaa);
  // A write of the whole register through the part routine needs no read.
  registers_changed();
  cache = get_current_regcache();
  const unsigned char four[4] = {1, 2, 3, 4};
  regcache_raw_write_part(cache, R_EAX, 0, 4, four);
  EXPECT_EQ(take_calls(), (Calls{"prepare", "store 0"}));
  // A zero-length write is accepted and does nothing.
  regcache_raw_write_part(cache, R_EAX, 0, 0, four);
  EXPECT_EQ(take_calls(), Calls{});
  // Pseudo registers go through the raw register they live in.
  LONGEST hi;
  regcache_cooked_read_signed(cache, P_HI, &hi);
  EXPECT_EQ(hi, 0x0403);
  // Writing -1 to lo sets the first two bytes of eax to ff and keeps 03 04. There is no fetch,
  // since eax is already valid from the whole write.
  regcache_cooked_write_signed(cache, P_LO, -1);
  EXPECT_EQ(take_calls(), (Calls{"prepare", "store 0"}));
  EXPECT_EQ(target_.stored[R_EAX][0], 0xff);
  EXPECT_EQ(target_.stored[R_EAX][2], 3);
}

TEST_F(Regcache, ThreadsTheirPtidsAndFailedFetches) {
  regcache* a = get_current_regcache();
  ULONGEST v;
  regcache_raw_read_unsigned(a, R_EAX, &v);
  // Another thread gets a cache of its own; the first thread's registers are gone.
  regcache* b = get_thread_regcache({7, 7, 0});
  regcache_raw_read_unsigned(b, R_EAX, &v);
  // The current thread's eax was read at the start, yet it is fetched again because the other
  // thread's cache took its place.
  regcache_raw_read_unsigned(get_current_regcache(), R_EAX, &v);
  EXPECT_EQ(take_calls(), (Calls{"fetch 0", "fetch 0", "fetch 0"}));
  ASSERT_EQ(target_.ptids.size(), 3u);
  EXPECT_EQ(target_.ptids[1].pid, 7);
  EXPECT_EQ(target_.ptids[2].pid, 42);
  // The fetch sees the cache's thread; the current thread comes back, also on error.
  regcache* c = get_thread_regcache({9, 9, 0});
  target_.fail_fetch = true;
  EXPECT_EQ(t::error_text([&] { regcache_raw_read_unsigned(c, R_PC, &v); }), "fetch failed");
  EXPECT_EQ(target_.ptids.back().pid, 9);
  EXPECT_EQ(inferior_ptid.pid, 42);
  // A failed fetch must leave the register invalid, or a later read would return bytes that were
  // never supplied.
  EXPECT_EQ(regcache_valid_p(c, R_PC), 0);
}

TEST_F(Regcache, SupplyWithoutBytesIsZeroAndValid) {
  regcache* cache = get_current_regcache();
  regcache_raw_supply(cache, R_FLAGS, nullptr);
  EXPECT_EQ(regcache_valid_p(cache, R_FLAGS), 1);
  // Starting from 5 shows that the read really stores the zero.
  LONGEST v = 5;
  regcache_raw_read_signed(cache, R_FLAGS, &v);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(take_calls(), Calls{});
  // Invalidating one register brings back the fetch that the supply had made unnecessary.
  regcache_invalidate(cache, R_FLAGS);
  regcache_raw_read_signed(cache, R_FLAGS, &v);
  EXPECT_EQ(take_calls(), (Calls{"fetch 2"}));
}

TEST_F(Regcache, SnapshotsKeepWhatTheySaved) {
  regcache* live = get_current_regcache();
  regcache* snap = regcache_dup(live);
  // Saving read every register of the save group, pseudo "lo" included.
  EXPECT_EQ(take_calls(), (Calls{"fetch 0", "fetch 1", "fetch 2"}));
  EXPECT_EQ(regcache_valid_p(snap, P_LO), 1);
  EXPECT_EQ(regcache_valid_p(snap, P_HI), 0);
  // The live registers change; the snapshot does not.
  regcache_raw_write_unsigned(live, R_EAX, 0x44332211u);
  // Discards the log of the live write, so the empty log checked below speaks only of the
  // snapshot.
  take_calls();
  LONGEST lo, hi;
  regcache_cooked_read_signed(snap, P_LO, &lo);
  regcache_cooked_read_signed(snap, P_HI, &hi);
  EXPECT_EQ(lo, 0x1111);
  EXPECT_EQ(hi, 0x1111);  // computed from the saved eax
  EXPECT_EQ(take_calls(), Calls{});
  regcache* copy = regcache_dup_no_passthrough(snap);
  regcache_cooked_read_signed(copy, P_LO, &lo);
  EXPECT_EQ(lo, 0x1111);
  // Restoring writes back what changed, through the live cache.
  regcache_cpy(live, snap);
  // Only eax differs from the snapshot. Restoring pc, flags and lo writes bytes the live cache
  // already holds, so those cause no store.
  EXPECT_EQ(take_calls(), (Calls{"prepare", "store 0"}));
  EXPECT_EQ(target_.stored[R_EAX][3], 0x11);
  regcache_xfree(copy);
  regcache_xfree(snap);
  // Freeing a null cache is allowed.
  regcache_xfree(nullptr);
}

TEST_F(Regcache, MisuseIsAnInternalProblem) {
  regcache* a = regcache_xmalloc_live(test_arch());
  regcache* b = get_current_regcache();
  // Both caches are writable here, and a copy needs at least one read-only side. EXPECT_DEATH runs
  // the statement in a child process, so this test carries on with its caches intact.
  EXPECT_DEATH((t::internal_problem_child(), regcache_cpy(a, b)), "src->readonly_p \\|\\| dst->readonly_p");
  // The same cache on both sides is writable too, so this message shows that identity is checked
  // before the read-only rule.
  EXPECT_DEATH((t::internal_problem_child(), regcache_cpy(b, b)), "src != dst");
  regcache* snap = regcache_xmalloc(test_arch());
  unsigned char buf[4] = {};
  EXPECT_DEATH((t::internal_problem_child(), regcache_raw_write(snap, 0, buf)), "!regcache->readonly_p");
  // Number 3 is lo, a valid cooked register but past the three raw ones.
  EXPECT_DEATH((t::internal_problem_child(), regcache_raw_read(b, 3, buf)),
               "regnum >= 0 && regnum < regcache->descr->nr_raw_registers");
  regcache_xfree(snap);
  regcache_xfree(a);
}

std::string dump(regcache_dump_what what) {
  return t::printed([&](ui_file* file) { regcache_dump(get_current_regcache(), file, what); });
}

TEST_F(Regcache, DumpsHeaderRowsAndFootnotes) {
  // Rel restarts at 0 for the pseudo registers, and raw registers not yet fetched print as
  // <invalid>.
  EXPECT_EQ(dump(regcache_dump_raw),
            " Name         Nr  Rel Offset    Size  Type            Raw value\n"
            " eax           0    0      0       4 int32_t         <invalid>\n"
            " pc            1    1      4       4 int32_t         <invalid>\n"
            " flags         2    2      8       2 int16_t         <invalid>\n"
            " lo            3    0     10       2 int16_t         <cooked>\n"
            " hi            4    1     12       2 *1              <cooked>\n"
            "*1: Register type's name NULL.\n");
  // Dumping raw contents must not fetch anything.
  EXPECT_EQ(take_calls(), Calls{});
  ULONGEST v;
  regcache_raw_read_unsigned(get_current_regcache(), R_PC, &v);
  std::string raw = dump(regcache_dump_raw);
  EXPECT_NE(raw.find(" pc            1    1      4       4 int32_t         0x22222222\n"), std::string::npos);
  std::string cooked = dump(regcache_dump_cooked);
  EXPECT_NE(cooked.find(" Type            Cooked value\n"), std::string::npos);
  // A cooked dump does read through: hi comes from eax, which this test never read itself.
  EXPECT_NE(cooked.find(" hi            4    1     12       2 *1              0x1111\n"), std::string::npos);
  std::string groups = dump(regcache_dump_groups);
  EXPECT_NE(groups.find(" Type            Groups\n"), std::string::npos);
  EXPECT_NE(groups.find(" eax           0    0      0       4 int32_t         general,all,save,restore\n"),
            std::string::npos)
      << groups;
  std::string none = dump(regcache_dump_none);
  // Without a last column the header still ends in the padding of the Type column.
  EXPECT_EQ(none.substr(0, none.find('\n') + 1), " Name         Nr  Rel Offset    Size  Type            \n");
}

TEST_F(Regcache, FlushregsAndTheDumpCommands) {
  ULONGEST v;
  regcache_raw_read_unsigned(get_current_regcache(), R_PC, &v);
  t::reset_output();
  execute_command(const_cast<char*>("flushregs"), 1);
  EXPECT_EQ(t::take_stdout(), "Register cache flushed.\n");
  regcache_raw_read_unsigned(get_current_regcache(), R_PC, &v);
  // The second fetch is the proof of the flush; without it the read would have been answered from
  // the cache.
  EXPECT_EQ(take_calls(), (Calls{"fetch 1", "fetch 1"}));
  execute_command(const_cast<char*>("maintenance print raw-registers"), 0);
  EXPECT_NE(t::take_stdout().find(" pc            1    1      4       4 int32_t         0x22222222\n"),
            std::string::npos);
  std::string path = testing::TempDir() + "regdump.txt";
  std::string command = "maintenance print registers " + path;
  // The command must have written out and closed the file by the time it returns, because it is
  // read back right away.
  execute_command(command.data(), 0);
  FILE* f = fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char line[128] = {};
  ASSERT_NE(fgets(line, sizeof line, f), nullptr);
  fclose(f);
  EXPECT_EQ(std::string(line), " Name         Nr  Rel Offset    Size  Type            \n");
  std::string bad = "maintenance print registers /nonexistent/dir/x";
  // A file that cannot be opened is reported as an error with its path and the system's reason.
  EXPECT_EQ(t::error_text([&] { execute_command(bad.data(), 0); }),
            "/nonexistent/dir/x: No such file or directory.");
}

}  // namespace

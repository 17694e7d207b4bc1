// The life of an open file: opening in each way, directions, ids, the arena, in-memory
// files, the open-file cache, seeking and closing with execute permissions.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "zel/libzel/file_map.h"
#include "zel/libzel/libzel.h"
#include "zel/tests/test_util.h"

namespace {

using zel_test::read_file;
using zel_test::ScratchDir;
using zel_test::write_file;

TEST(Open, DirectionsFromModes) {
  ScratchDir dir;
  std::string name = dir.file("f");
  write_file(name, "data");
  const std::pair<const char*, zel_direction> cases[] = {
      {"a+", both_direction}, {"ab", write_direction}, {"rb", read_direction},
      {"r+", both_direction}, {"r", read_direction}};
  for (auto [mode, direction] : cases) {
    zel* f = zel_fopen(name.c_str(), "srec", mode, -1);
    ASSERT_NE(f, nullptr) << mode;
    EXPECT_EQ(f->direction, direction) << mode;
    EXPECT_TRUE(f->cacheable);
    EXPECT_TRUE(zel_close_all_done(f));
  }
}

TEST(Open, FailuresAndIds) {
  uint32_t id = _zel_next_file_id();
  EXPECT_EQ(zel_openr("/nonexistent/file", nullptr), nullptr);
  EXPECT_EQ(zel_get_error(), zel_error_system_call);
  EXPECT_EQ(zel_openr("/dev/null", "no-such-target"), nullptr);
  EXPECT_EQ(zel_get_error(), zel_error_invalid_target);
  zel* f = zel_openr("/dev/null", nullptr);
  ASSERT_NE(f, nullptr);
  // Each failed open got as far as making a record.
  EXPECT_EQ(f->id, id + 2);
  EXPECT_EQ(f->format, zel_unknown);
  EXPECT_EQ(f->arch_info, &zel_default_arch_struct);
  EXPECT_TRUE(zel_close(f));
}

TEST(Open, DescriptorsAndStreamsAreNotCacheable) {
  int fd = open("/dev/null", O_RDONLY);
  zel* f = zel_fdopenr("/dev/null", nullptr, fd);
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->cacheable);
  EXPECT_EQ(f->direction, read_direction);
  EXPECT_TRUE(zel_close(f));
  FILE* s = fopen("/dev/null", "r");
  zel* g = zel_openstreamr("null", nullptr, s);
  ASSERT_NE(g, nullptr);
  EXPECT_FALSE(g->cacheable);
  EXPECT_FALSE(g->opened_once);
  EXPECT_TRUE(zel_close(g));
}

TEST(Open, CallbackFiles) {
  static const char kData[] = "S00600004844521B\r\n";
  struct Calls {
    int closes = 0;
  } calls;
  auto open_cb = [](zel*, void* c) -> void* { return c; };
  auto pread_cb = [](zel*, void*, void* buf, file_ptr n, file_ptr off) -> file_ptr {
    file_ptr len = sizeof kData - 1;
    if (off >= len) return 0;
    if (n > len - off) n = len - off;
    memcpy(buf, kData + off, static_cast<size_t>(n));
    return n;
  };
  auto close_cb = [](zel*, void* c) -> int {
    ++static_cast<Calls*>(c)->closes;
    return 0;
  };
  zel* f = zel_openr_iovec("cb", "srec", open_cb, &calls, pread_cb, close_cb, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(zel_check_format(f, zel_object));
  EXPECT_EQ(f->section_count, 0u);
  EXPECT_TRUE(zel_close(f));
  EXPECT_EQ(calls.closes, 1);
  // A null handle from the open callback fails the open.
  auto open_null = [](zel*, void*) -> void* { return nullptr; };
  EXPECT_EQ(zel_openr_iovec("cb", "srec", open_null, nullptr, pread_cb, nullptr, nullptr), nullptr);
}

TEST(Arena, AllocationsAndOverflow) {
  zel* f = _zel_new_zel();
  EXPECT_EQ(zel_alloc2(f, 0x10000, 0x10000), nullptr);
  EXPECT_EQ(zel_get_error(), zel_error_memory_exhausted);
  EXPECT_NE(zel_alloc2(f, 0x10000, 0), nullptr);
  auto* z = static_cast<uint8_t*>(zel_zalloc2(f, 10, 10));
  for (int i = 0; i < 100; ++i) EXPECT_EQ(z[i], 0);
  void* first = zel_alloc(f, 16);
  zel_alloc(f, 10000);
  zel_release(f, first);
  EXPECT_EQ(zel_alloc(f, 16), first);
  _zel_delete_zel(f);
}

TEST(InMemory, GrowthSeekAndReadBack) {
  zel* tmpl = _zel_new_zel();
  tmpl->target = zel_find_target("binary", nullptr);
  zel* f = zel_create("mem", tmpl);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->format, zel_object);
  ASSERT_TRUE(zel_make_writable(f));
  EXPECT_FALSE(zel_make_writable(f));
  EXPECT_EQ(zel_get_error(), zel_error_invalid_operation);
  auto* bim = static_cast<zel_in_memory*>(f->stream);
  char one = 'a';
  EXPECT_EQ(zel_bwrite(&one, 1, f), 1u);
  uint8_t* buffer = bim->buffer;
  std::vector<char> more(127, 'b');
  EXPECT_EQ(zel_bwrite(more.data(), 127, f), 127u);
  EXPECT_EQ(bim->buffer, buffer);  // 128 bytes fit the first block
  // A seek past the end of a file being written leaves zeros in the gap.
  EXPECT_EQ(zel_seek(f, 200, SEEK_SET), 0);
  EXPECT_EQ(bim->size, 200u);
  EXPECT_EQ(bim->buffer[150], 0);
  EXPECT_EQ(zel_tell(f), 200);
  EXPECT_EQ(zel_get_size(f), 200);

  f->direction = read_direction;
  EXPECT_EQ(zel_seek(f, 201, SEEK_SET), -1);
  EXPECT_EQ(zel_get_error(), zel_error_file_truncated);
  EXPECT_EQ(f->position, 200);
  ASSERT_EQ(zel_seek(f, 190, SEEK_SET), 0);
  char buf[20];
  EXPECT_EQ(zel_bread(buf, 20, f), 10u);
  EXPECT_EQ(zel_get_error(), zel_error_file_truncated);
  free(bim->buffer);
  free(bim);
  f->stream = nullptr;
  _zel_delete_zel(f);
  _zel_delete_zel(tmpl);
}

TEST(InMemory, WrittenThenReadBackAsAnObject) {
  zel_test::InMemoryFile mem("mem", "srec");
  zel* f = mem.file;
  ASSERT_NE(f, nullptr);
  zel_section* s = zel_make_section_with_flags(f, ".sec1", SEC_HAS_CONTENTS | SEC_ALLOC | SEC_LOAD);
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(zel_set_section_size(f, s, 4));
  s->vma = s->lma = 0x100;
  ASSERT_TRUE(zel_set_section_contents(f, s, "abcd", 0, 4));
  ASSERT_TRUE(zel_make_readable(f));
  // Recognised afresh from the bytes that were written, as a file being read.
  EXPECT_EQ(f->direction, read_direction);
  EXPECT_EQ(f->format, zel_object);
  EXPECT_EQ(f->flags & ZEL_IN_MEMORY, ZEL_IN_MEMORY);
  ASSERT_EQ(f->section_count, 1u);
  zel_section* back = f->sections;
  EXPECT_EQ(back->vma, 0x100u);
  char buf[4] = {};
  ASSERT_EQ(back->size, 4u);
  ASSERT_TRUE(zel_get_section_contents(f, back, buf, 0, 4));
  EXPECT_EQ(std::string(buf, 4), "abcd");
  void* contents = f->stream;
  EXPECT_TRUE(zel_close(f));
  zel_test::InMemoryFile::free_contents(contents);
}

TEST(InMemory, ReadableOnlyAfterWriting) {
  zel* f = zel_openr("/dev/null", nullptr);
  EXPECT_FALSE(zel_make_writable(f));
  EXPECT_FALSE(zel_make_readable(f));
  EXPECT_EQ(zel_get_error(), zel_error_invalid_operation);
  zel_close(f);
}

TEST(Cache, AtMostTenStreamsAndTransparentReopen) {
  ScratchDir dir;
  std::vector<std::string> names;
  std::vector<zel*> files;
  for (int i = 0; i < 12; ++i) {
    names.push_back(dir.file("f" + std::to_string(i)));
    write_file(names.back(), std::string(100, static_cast<char>('A' + i)));
  }
  int before = zel_cache_open_count();
  for (auto& n : names) {
    files.push_back(zel_openr(n.c_str(), nullptr));
    ASSERT_NE(files.back(), nullptr);
    EXPECT_LE(zel_cache_open_count(), zel_cache_max_open);
  }
  char c;
  ASSERT_EQ(zel_seek(files[0], 0, SEEK_SET), 0);
  ASSERT_EQ(zel_bread(&c, 1, files[0]), 1u);
  for (size_t i = 1; i < files.size(); ++i) {
    ASSERT_EQ(zel_bread(&c, 1, files[i]), 1u);
    EXPECT_EQ(c, static_cast<char>('A' + i));
    EXPECT_LE(zel_cache_open_count(), zel_cache_max_open);
  }
  // The first file was closed to make room; it goes on where it stopped.
  EXPECT_EQ(files[0]->stream, nullptr);
  EXPECT_EQ(zel_tell(files[0]), 1);
  char two[2];
  ASSERT_EQ(zel_bread(two, 2, files[0]), 2u);
  EXPECT_EQ(zel_tell(files[0]), 3);
  EXPECT_TRUE(zel_cache_close_all());
  EXPECT_EQ(zel_cache_open_count(), 0);
  ASSERT_EQ(zel_bread(&c, 1, files[5]), 1u);
  EXPECT_EQ(c, 'F');
  for (zel* f : files) EXPECT_TRUE(zel_close(f));
  EXPECT_EQ(zel_cache_open_count(), before > 0 ? before : 0);
}

// Reads of a file opened for reading come out of its mapping, or the cache's read blocks
// when it is not mapped: every mix of positions and lengths (inside one block, across
// blocks, larger than a block, from past the end) gives the file's bytes, the counts and
// the truncation error that plain reads give, also after the stream was closed to make
// room and reopened.
class CacheReads : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    budget_ = zel_file_map_budget();
    if (!GetParam()) zel_file_map_set_budget(0);
  }
  void TearDown() override { zel_file_map_set_budget(budget_); }
  size_t budget_;
};

INSTANTIATE_TEST_SUITE_P(MappedOrNot, CacheReads, testing::Bool());

TEST_P(CacheReads, AgreeWithTheFileAtEveryPosition) {
  ScratchDir dir;
  std::string data(70000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
  std::string name = dir.file("data");
  write_file(name, data);
  zel* f = zel_openr(name.c_str(), nullptr);
  ASSERT_NE(f, nullptr);
  struct Read {
    file_ptr at;
    zel_size_type size;
  };
  const Read reads[] = {{0, 60},     {60, 16},      {16380, 10},    {16384, 16384}, {1, 40000},
                        {69990, 10}, {69995, 10},   {70000, 4},     {80000, 4},     {5, 1},
                        {0, 70000},  {32760, 100},  {16383, 1}};
  std::vector<char> buf(80000);
  for (int pass = 0; pass < 2; ++pass) {
    for (const Read& r : reads) {
      SCOPED_TRACE("at " + std::to_string(r.at) + " size " + std::to_string(r.size));
      ASSERT_EQ(zel_seek(f, r.at, SEEK_SET), 0);
      zel_set_error(zel_error_none);
      size_t want = r.at >= 70000 ? 0 : std::min<size_t>(r.size, 70000 - r.at);
      ASSERT_EQ(zel_bread(buf.data(), r.size, f), want);
      EXPECT_EQ(std::string(buf.data(), want), data.substr(std::min<size_t>(r.at, 70000), want));
      EXPECT_EQ(zel_get_error(), want < r.size ? zel_error_file_truncated : zel_error_none);
      EXPECT_EQ(zel_tell(f), r.at + static_cast<file_ptr>(want));
    }
    // Relative moves, then the second pass after the stream was closed and reopened.
    ASSERT_EQ(zel_seek(f, 100, SEEK_SET), 0);
    ASSERT_EQ(zel_seek(f, 50, SEEK_CUR), 0);
    ASSERT_EQ(zel_bread(buf.data(), 3, f), 3u);
    EXPECT_EQ(std::string(buf.data(), 3), data.substr(150, 3));
    EXPECT_NE(zel_seek(f, -1000, SEEK_CUR), 0);
    EXPECT_TRUE(zel_cache_close_all());
  }
  // Small reads that take turns between distant places (a section's contents, its
  // relocations, its symbols), more places than there are blocks.
  uint32_t seed = 99;
  file_ptr places[6] = {0, 9000, 30000, 45000, 52000, 69000};
  for (int op = 0; op < 3000; ++op) {
    seed = seed * 1103515245u + 12345u;
    file_ptr& at = places[(seed >> 8) % (op < 1500 ? 2 : 6)];
    size_t size = 1 + (seed >> 16) % 300;
    size_t want = std::min<size_t>(size, 70000 - std::min<file_ptr>(at, 70000));
    ASSERT_EQ(zel_seek(f, at, SEEK_SET), 0);
    ASSERT_EQ(zel_bread(buf.data(), size, f), want) << op;
    ASSERT_EQ(std::string(buf.data(), want), data.substr(at, want)) << op;
    at = (at + static_cast<file_ptr>(want)) % 70000;
  }
  EXPECT_EQ(zel_file_map_total() != 0, GetParam());
  EXPECT_TRUE(zel_close(f));
  EXPECT_EQ(zel_file_map_total(), 0u);
}

// Writes gathered by the cache, in scattered order with gaps, large and small, some of
// them filled in place through a window, with reads and flushes between them and the
// stream closed and reopened, leave the file as the same writes made one by one: for a
// new file, one holding data already, and a descriptor that cannot be read.
TEST(Cache, GatheredWritesAgreeWithTheWritesInOrder) {
  ScratchDir dir;
  std::string old(150000, '\0');
  for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<char>('a' + i % 23);
  enum { kNew, kExisting, kWriteOnly };
  for (int kind : {kNew, kExisting, kWriteOnly}) {
    SCOPED_TRACE(kind);
    std::string name = dir.file("out" + std::to_string(kind));
    std::string model;
    zel* f = nullptr;
    if (kind == kNew) {
      f = zel_openw(name.c_str(), "binary");
    } else if (kind == kExisting) {
      write_file(name, old);
      model = old;
      f = zel_fopen(name.c_str(), "binary", "r+", -1);
    } else {
      int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      f = zel_fopen(name.c_str(), "binary", "wb", fd);
    }
    ASSERT_NE(f, nullptr);
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) % n;
    };
    std::vector<char> buf;
    int windows = 0;
    for (int op = 0; op < 3000; ++op) {
      uint32_t what = next(100);
      if (what < 2) {
        EXPECT_TRUE(zel_cache_close_all());
        continue;
      }
      if (what < 4) {
        EXPECT_EQ(zel_flush(f), 0);
        continue;
      }
      // Mostly near the last write (the pieces of one section after another), sometimes
      // anywhere: before, inside or past what was written.
      file_ptr at = what < 60 ? zel_tell(f) + static_cast<file_ptr>(next(40))
                              : static_cast<file_ptr>(next(200000));
      size_t size = what < 95 ? 1 + next(300) : 60000 + next(20000);
      ASSERT_EQ(zel_seek(f, at, SEEK_SET), 0);
      if (what < 10 && kind != kWriteOnly) {
        buf.assign(size, 0);
        size_t want = static_cast<size_t>(at) < model.size() ? std::min<size_t>(size, model.size() - at) : 0;
        ASSERT_EQ(zel_bread(buf.data(), size, f), want) << op;
        ASSERT_EQ(std::string(buf.data(), want), model.substr(std::min<size_t>(at, model.size()), want)) << op;
        continue;
      }
      buf.resize(size);
      for (char& c : buf) c = static_cast<char>('A' + next(26));
      // Some through a window, filled in place; some windows given up, after they were
      // filled with bytes that must never reach the file.
      bool failed = false;
      void* window = what >= 10 && what < 40 ? zel_bwrite_window(f, size, &failed) : nullptr;
      ASSERT_FALSE(failed);
      if (window && what < 15) {
        std::memset(window, '#', size);
        continue;
      }
      if (window) {
        std::memcpy(window, buf.data(), size);
        ASSERT_TRUE(zel_bwrite_commit(f, size));
        ++windows;
      } else {
        ASSERT_EQ(zel_bwrite(buf.data(), size, f), size);
      }
      if (model.size() < at + size) model.resize(at + size, '\0');
      model.replace(at, size, buf.data(), size);
    }
    EXPECT_TRUE(zel_close_all_done(f));
    EXPECT_EQ(read_file(name) == model, true);
    EXPECT_GT(windows, 100);
  }
}

// A write that a gathered run takes, and that reaches into another run, makes that run
// go out first: otherwise its older bytes, written out after, would cover the new ones.
TEST(Cache, AWriteReachingAnotherRunWritesThatRunOutFirst) {
  ScratchDir dir;
  std::string name = dir.file("out");
  zel* f = zel_openw(name.c_str(), "binary");
  ASSERT_NE(f, nullptr);
  auto write_at = [f](file_ptr at, size_t n, char c) {
    std::string bytes(n, c);
    ASSERT_EQ(zel_seek(f, at, SEEK_SET), 0);
    ASSERT_EQ(zel_bwrite(bytes.data(), n, f), n);
  };
  write_at(10000, 10, 'a');
  write_at(10010, 10, 'a');
  // Too large for the first run to take with the gap between.
  write_at(50000, 30000, 'b');
  // The first run takes it (the second starts above it), and it covers the second's head.
  write_at(49995, 10, 'c');
  EXPECT_TRUE(zel_close_all_done(f));
  std::string want(80000, '\0');
  want.replace(10000, 20, 20, 'a');
  want.replace(50000, 30000, 30000, 'b');
  want.replace(49995, 10, 10, 'c');
  EXPECT_EQ(read_file(name) == want, true);
}

// A stream flushed while a window is open sends the window's run out: the window's
// bytes, committed after that, start the run again and reach the file, and the file's
// own bytes between the run's earlier writes and the window stay as they were (read back
// to fill the gap, or left alone on a descriptor that cannot be read).
TEST(Cache, AWindowCommittedAfterItsRunWentOutLeavesTheBytesBelowIt) {
  ScratchDir dir;
  const std::string old(300, 'o');
  for (bool readable : {true, false}) {
    SCOPED_TRACE(readable);
    std::string name = dir.file(readable ? "rw" : "wo");
    write_file(name, old);
    zel* f = readable ? zel_fopen(name.c_str(), "binary", "r+", -1)
                      : zel_fopen(name.c_str(), "binary", "wb", open(name.c_str(), O_WRONLY));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(zel_seek(f, 0, SEEK_SET), 0);
    ASSERT_EQ(zel_bwrite("0123456789", 10, f), 10u);
    ASSERT_EQ(zel_seek(f, 50, SEEK_SET), 0);
    bool failed = false;
    auto* window = static_cast<char*>(zel_bwrite_window(f, 5, &failed));
    ASSERT_FALSE(failed);
    ASSERT_NE(window, nullptr);
    std::memcpy(window, "WWWWW", 5);
    EXPECT_EQ(zel_flush(f), 0);
    ASSERT_TRUE(zel_bwrite_commit(f, 5));
    EXPECT_EQ(zel_tell(f), 55);
    EXPECT_TRUE(zel_close_all_done(f));
    std::string want = old;
    want.replace(0, 10, "0123456789");
    want.replace(50, 5, "WWWWW");
    EXPECT_EQ(read_file(name), want);
  }
}

// A stream whose write block has a window open is not closed to make room while the
// caller fills the window (the window lies in the block, which closing frees).
TEST(Cache, AnOpenWindowKeepsItsStreamOpen) {
  ScratchDir dir;
  std::string name = dir.file("out");
  zel* out = zel_openw(name.c_str(), "binary");
  ASSERT_NE(out, nullptr);
  bool failed = false;
  auto* window = static_cast<char*>(zel_bwrite_window(out, 5, &failed));
  ASSERT_NE(window, nullptr);
  std::vector<zel*> inputs;
  for (int i = 0; i < zel_cache_max_open + 2; ++i) {
    std::string input = dir.file("in" + std::to_string(i));
    write_file(input, "x");
    inputs.push_back(zel_openr(input.c_str(), nullptr));
    ASSERT_NE(inputs.back(), nullptr);
    char c;
    ASSERT_EQ(zel_bread(&c, 1, inputs.back()), 1u);
  }
  EXPECT_NE(out->stream, nullptr);
  std::memcpy(window, "hello", 5);
  ASSERT_TRUE(zel_bwrite_commit(out, 5));
  EXPECT_EQ(zel_tell(out), 5);
  for (zel* f : inputs) EXPECT_TRUE(zel_close(f));
  EXPECT_TRUE(zel_close_all_done(out));
  EXPECT_EQ(read_file(name), "hello");
}

// A write just short of 4 GiB past a gathered run is a run of its own: its distance
// from the run, taken in 32 bits, wrapped round to fit into it.
TEST(Cache, WritesFarPastARunDoNotWrapIntoIt) {
  ScratchDir dir;
  std::string name = dir.file("far");
  zel* f = zel_openw(name.c_str(), "binary");
  ASSERT_NE(f, nullptr);
  const file_ptr far = (static_cast<file_ptr>(1) << 32) - 8;
  ASSERT_EQ(zel_bwrite("0123456789abcdef", 16, f), 16u);
  ASSERT_EQ(zel_seek(f, far, SEEK_SET), 0);
  ASSERT_EQ(zel_bwrite("ABCDEFGHIJKLMNOP", 16, f), 16u);
  EXPECT_TRUE(zel_close_all_done(f));
  std::ifstream in(name, std::ios::binary);
  char head[16], tail[16];
  in.read(head, 16);
  in.seekg(far);
  in.read(tail, 16);
  ASSERT_TRUE(in);
  EXPECT_EQ(std::string(head, 16), "0123456789abcdef");
  EXPECT_EQ(std::string(tail, 16), "ABCDEFGHIJKLMNOP");
}

TEST(Cache, VanishedFileIsReportedOnReopen) {
  ScratchDir dir;
  std::string name = dir.file("gone");
  write_file(name, "1234");
  zel* f = zel_openr(name.c_str(), nullptr);
  zel_cache_close_all();
  unlink(name.c_str());
  testing::internal::CaptureStderr();
  char c;
  EXPECT_EQ(zel_bread(&c, 1, f), 0u);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("ZEL: reopening " + name + ": "), std::string::npos) << err;
  zel_close_all_done(f);
}

TEST(Cache, WriteFilesReplaceNonEmptyOnes) {
  ScratchDir dir;
  std::string name = dir.file("out");
  std::string link = dir.file("link");
  write_file(name, "old contents");
  ASSERT_EQ(::link(name.c_str(), link.c_str()), 0);
  zel* f = zel_openw(name.c_str(), "binary");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(zel_close_all_done(f));
  // The old file was removed, not truncated in place: its other name keeps it.
  EXPECT_EQ(read_file(link), "old contents");
  EXPECT_EQ(read_file(name), "");
}

TEST(Close, ExecutePermissionFollowsTheUmask) {
  ScratchDir dir;
  const struct {
    mode_t umask_value;
    mode_t expected;
  } cases[] = {{022, 0755}, {077, 0744}};
  for (const auto& c : cases) {
    std::string name = dir.file("exe" + std::to_string(c.umask_value));
    write_file(name, "");
    chmod(name.c_str(), 0644);
    mode_t old = umask(c.umask_value);
    zel* f = zel_openw(name.c_str(), "binary");
    ASSERT_TRUE(zel_set_format(f, zel_object));
    f->flags |= EXEC_P;
    chmod(name.c_str(), 0644);
    EXPECT_TRUE(zel_close(f));
    umask(old);
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.expected);
  }
  // A file opened for both directions never has its mode changed.
  std::string both = dir.file("both");
  write_file(both, "");
  chmod(both.c_str(), 0600);
  zel* f = zel_fopen(both.c_str(), "binary", "r+", -1);
  ASSERT_TRUE(zel_check_format(f, zel_object));
  EXPECT_TRUE(f->output_has_begun);
  f->flags |= EXEC_P;
  EXPECT_TRUE(zel_close(f));
  struct stat st;
  ASSERT_EQ(stat(both.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace

namespace {

TEST(MemberIo, ReadsStayInsideTheMember) {
  ScratchDir dir;
  std::string name = dir.file("archive");
  // Ten bytes of header, a member of 60 bytes, then the next member's bytes.
  write_file(name, std::string(10, 'h') + std::string(60, 'm') + std::string(30, 'n'));
  zel* archive = zel_openr(name.c_str(), "binary");
  ASSERT_NE(archive, nullptr);
  archive->format = zel_archive;
  zel* member = _zel_new_zel_contained_in(archive);
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->direction, read_direction);
  EXPECT_EQ(member->target, archive->target);
  member->origin = 10;
  static uint32_t member_data[2] = {0, 60};
  member->member_data = member_data;
  member->filename = "m.o";

  std::vector<char> buf(100);
  ASSERT_EQ(zel_seek(member, 0, SEEK_SET), 0);
  EXPECT_EQ(zel_bread(buf.data(), 100, member), 60u);
  EXPECT_EQ(std::string(buf.data(), 60), std::string(60, 'm'));
  EXPECT_EQ(zel_tell(member), 60);
  // From inside the member only what is left of it comes back.
  ASSERT_EQ(zel_seek(member, 50, SEEK_SET), 0);
  EXPECT_EQ(zel_bread(buf.data(), 100, member), 10u);
  EXPECT_EQ(zel_bread(buf.data(), 100, member), 0u);
  // The shared stream is repositioned even when the member's position already matches.
  ASSERT_EQ(zel_seek(archive, 0, SEEK_SET), 0);
  member->position = 0;
  ASSERT_EQ(zel_seek(member, 0, SEEK_SET), 0);
  ASSERT_EQ(zel_bread(buf.data(), 1, member), 1u);
  EXPECT_EQ(buf[0], 'm');
  member->member_data = nullptr;
  _zel_delete_zel(member);
  // A file of its own is only left alone when the whole 64-bit position matches.
  archive->format = zel_object;
  ASSERT_EQ(zel_seek(archive, 0, SEEK_SET), 0);
  ASSERT_EQ(zel_seek(archive, 0x100000000LL, SEEK_SET), 0);
  EXPECT_EQ(zel_tell(archive), 0x100000000LL);
  EXPECT_TRUE(zel_close(archive));
}

}  // namespace

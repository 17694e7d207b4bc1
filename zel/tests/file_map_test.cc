// Input files read through their mappings: a mapping outlives the stream the cache
// closes, the budget bounds them, and a file truncated under its mapping reads as
// truncated instead of killing the process.
#include <fcntl.h>
#include <sys/wait.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "zel/libzel/file_map.h"
#include "zel/libzel/libzel.h"
#include "zel/tests/test_util.h"

namespace {

using zel_test::ScratchDir;
using zel_test::write_file;

std::string pattern(size_t size, unsigned seed) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * seed + i / 4093);
  return data;
}

std::string read_at(zel* f, file_ptr at, size_t size) {
  std::string out(size, '\0');
  if (zel_seek(f, at, SEEK_SET) != 0) return "<seek>";
  out.resize(zel_bread(out.data(), size, f));
  return out;
}

// Writes `data` (64 bytes or more) to `name` and opens the file, read once so that it is
// mapped; null when that fails.
zel* open_mapped(const std::string& name, const std::string& data) {
  write_file(name, data);
  zel* f = zel_openr(name.c_str(), nullptr);
  if (f != nullptr && read_at(f, 0, 64) != data.substr(0, 64)) {
    zel_close(f);
    return nullptr;
  }
  return f;
}

// More files than the cache keeps streams for: each is read from its mapping with its
// stream closed, none is opened again (a file removed meanwhile still reads), and letting
// go of every file drops the mappings, which come back on the next read.
TEST(FileMap, ReadsNeedNoReopenedStream) {
  ScratchDir dir;
  std::vector<std::string> names, data;
  std::vector<zel*> files;
  for (int i = 0; i < 14; ++i) {
    names.push_back(dir.file("f" + std::to_string(i)));
    data.push_back(pattern(9000 + 1000 * i, 3 + i));
    write_file(names.back(), data.back());
    files.push_back(zel_openr(names.back().c_str(), nullptr));
    ASSERT_NE(files.back(), nullptr);
    EXPECT_EQ(read_at(files.back(), 0, 16), data.back().substr(0, 16));
  }
  EXPECT_EQ(files[0]->stream, nullptr);
  unlink(names[0].c_str());
  int open = zel_cache_open_count();
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < files.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(read_at(files[i], 4000, 3000), data[i].substr(4000, 3000));
    }
  EXPECT_EQ(zel_cache_open_count(), open);
  size_t mapped = zel_file_map_total();
  EXPECT_GT(mapped, 0u);

  EXPECT_TRUE(zel_cache_close_all());
  EXPECT_EQ(zel_file_map_total(), 0u);
  EXPECT_EQ(read_at(files[5], 100, 50), data[5].substr(100, 50));
  EXPECT_GT(zel_file_map_total(), 0u);
  for (zel* f : files) EXPECT_TRUE(zel_close(f));
  EXPECT_EQ(zel_file_map_total(), 0u);
}

// Small files opened in a row, more than the cache keeps streams for, and read only
// later (as an archiver opens its members, then writes them): each is read whole into
// memory once, when its stream is closed to make room, and none is opened again, so they
// read as they were when opened though every name is gone. The status the archiver
// writes in a member's header is that of the same file, as first seen.
TEST(FileMap, SmallFilesReadBeforeTheirStreamsClose) {
  ScratchDir dir;
  std::vector<std::string> names, data;
  std::vector<zel*> files;
  for (int i = 0; i < 14; ++i) {
    names.push_back(dir.file("s" + std::to_string(i)));
    data.push_back(pattern(100 + 700 * i, 11 + i));
    write_file(names.back(), data.back());
    files.push_back(zel_openr(names.back().c_str(), nullptr));
    ASSERT_NE(files.back(), nullptr);
    // Nor does a file opened and not yet looked at hold an arena or a section table.
    EXPECT_EQ(files.back()->arena, nullptr);
    EXPECT_EQ(files.back()->section_table.arena, nullptr);
  }
  ASSERT_EQ(files[0]->stream, nullptr);
  for (const std::string& name : names) unlink(name.c_str());
  int open = zel_cache_open_count();
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    struct stat status;
    // A file whose stream is still open was not read yet.
    ASSERT_EQ(zel_cache_status(files[i], &status), files[i]->stream == nullptr);
    if (files[i]->stream != nullptr) continue;
    EXPECT_EQ(status.st_size, static_cast<off_t>(data[i].size()));
    EXPECT_EQ(read_at(files[i], 0, data[i].size()), data[i]);
    EXPECT_EQ(read_at(files[i], 50, 40), data[i].substr(50, 40));
    // Past the end the read is short, and says so.
    zel_set_error(zel_error_none);
    EXPECT_EQ(read_at(files[i], static_cast<file_ptr>(data[i].size()) - 5, 20),
              data[i].substr(data[i].size() - 5));
    EXPECT_EQ(zel_get_error(), zel_error_file_truncated);
  }
  EXPECT_EQ(zel_cache_open_count(), open);
  for (zel* f : files) EXPECT_TRUE(zel_close(f));
  EXPECT_EQ(zel_file_map_total(), 0u);
}

// Past the budget the least recently read mapping goes and its file is read otherwise;
// a file larger than the whole budget is never mapped. Every file reads the same.
TEST(FileMap, BudgetBoundsTheMappings) {
  ScratchDir dir;
  size_t budget = zel_file_map_budget();
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  zel_file_map_set_budget(5 * page);
  const size_t sizes[] = {2 * page, 2 * page - 10, 2 * page, 9 * page + 7};
  std::vector<std::string> data;
  std::vector<zel*> files;
  for (size_t i = 0; i < 4; ++i) {
    std::string name = dir.file("f" + std::to_string(i));
    data.push_back(pattern(sizes[i], 5 + i));
    write_file(name, data.back());
    files.push_back(zel_openr(name.c_str(), nullptr));
    ASSERT_NE(files.back(), nullptr);
  }
  for (int round = 0; round < 3; ++round)
    for (size_t i = 0; i < files.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(read_at(files[i], 0, sizes[i]), data[i]);
      EXPECT_LE(zel_file_map_total(), 5 * page);
    }
  EXPECT_EQ(zel_file_map_total(), 4 * page);
  for (zel* f : files) EXPECT_TRUE(zel_close(f));
  zel_file_map_set_budget(budget);
}

// Another process truncates a file while it is mapped: reading the lost pages gives the
// truncation error, as a short read does, and the bytes still there read as before.
TEST(FileMap, TruncatedWhileMappedReadsAsTruncated) {
  ScratchDir dir;
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::string name = dir.file("shrinks");
  std::string data = pattern(6 * page + 100, 7);
  zel* f = open_mapped(name, data);
  ASSERT_NE(f, nullptr);
  ASSERT_GT(zel_file_map_total(), 0u);
  ASSERT_EQ(truncate(name.c_str(), static_cast<off_t>(2 * page + 10)), 0);

  struct Case {
    file_ptr at;
    size_t size;
    size_t at_most;  // bytes that may come back
  };
  const Case cases[] = {
      {static_cast<file_ptr>(4 * page), 100, 0},        // a lost page
      {static_cast<file_ptr>(page), 4 * page, 2 * page},  // from intact pages into lost ones
      {static_cast<file_ptr>(6 * page), 100, 0},        // the old last page
      {static_cast<file_ptr>(3 * page), 10, 0},         // below the first page found lost
  };
  std::vector<char> buf(6 * page);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    zel_set_error(zel_error_none);
    ASSERT_EQ(zel_seek(f, c.at, SEEK_SET), 0);
    zel_size_type got = zel_bread(buf.data(), c.size, f);
    EXPECT_LE(got, c.at_most);
    EXPECT_EQ(zel_get_error(), zel_error_file_truncated);
  }
  zel_set_error(zel_error_none);
  EXPECT_EQ(read_at(f, 0, 2 * page + 10), data.substr(0, 2 * page + 10));
  EXPECT_EQ(zel_get_error(), zel_error_none);
  EXPECT_TRUE(zel_close(f));
}

// Pages of a view let go leave the process, not the mapping: the bytes read the same from
// the file again, through the view and through reads, and once the file shrinks the lost
// ones read as truncated as other pages do.
TEST(FileMap, ViewsLetGoReadAgainFromTheFile) {
  ScratchDir dir;
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const std::string data = pattern(6 * page + 100, 11);
  zel* f = open_mapped(dir.file("viewed"), data);
  ASSERT_NE(f, nullptr);
  zel_file_view view;
  // From inside the first page to inside the fifth: pages 1 to 3 go.
  ASSERT_TRUE(zel_view_bytes(f, 100, 4 * page, &view));
  ASSERT_EQ(std::string(reinterpret_cast<const char*>(view.data), view.size), data.substr(100, 4 * page));
  zel_file_view_let_go(view);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.data), view.size), data.substr(100, 4 * page));
  EXPECT_TRUE(zel_file_view_intact(view));
  EXPECT_EQ(read_at(f, 0, data.size()), data);
  zel_file_view_let_go(view);
  ASSERT_EQ(truncate(dir.file("viewed").c_str(), static_cast<off_t>(2 * page)), 0);
  zel_set_error(zel_error_none);
  std::vector<char> buf(page);
  ASSERT_EQ(zel_seek(f, static_cast<file_ptr>(3 * page), SEEK_SET), 0);
  EXPECT_EQ(zel_bread(buf.data(), 100, f), 0u);
  EXPECT_EQ(zel_get_error(), zel_error_file_truncated);
  EXPECT_EQ(read_at(f, 0, 2 * page), data.substr(0, 2 * page));
  EXPECT_TRUE(zel_close(f));
}

// Whether the child died of the bus error: by the signal, or through the report of a
// handler that was there before ours (the address sanitizer's).
bool died_of_bus_error(int status) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  if (WIFEXITED(status)) return WEXITSTATUS(status) == 1;
#endif
#endif
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS;
}

// A SIGBUS that is not about a mapping of ours still ends the process (neither zeros
// read in its place nor the faulting access made again for ever).
TEST(FileMapDeathTest, OtherBusErrorsKeepTheirAction) {
  ScratchDir dir;
  std::string name = dir.file("mine");
  // Large enough to be mapped rather than read into memory.
  write_file(name, std::string(64 * 1024, 'x'));
  zel* f = zel_openr(name.c_str(), nullptr);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(read_at(f, 0, 10), std::string(10, 'x'));  // the handler is in place
  std::string other = dir.file("other");
  write_file(other, std::string(100, 'y'));
  EXPECT_EXIT(
      {
        int fd = open(other.c_str(), O_RDONLY);
        auto* p = static_cast<volatile char*>(mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, fd, 0));
        if (p == MAP_FAILED || truncate(other.c_str(), 0) != 0) _exit(2);
        _exit(p[0] == 'y' ? 3 : 4);
      },
      died_of_bus_error, "");
  EXPECT_TRUE(zel_close(f));
}

}  // namespace

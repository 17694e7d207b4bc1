// The ELF string table: tail sharing, reference counting, and the bytes it writes.
#include "zel/elf/elf_strtab.h"

#include <cstdarg>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zel/tests/test_util.h"
#include "zel/zel.h"

namespace {

// Builds string tables through the add, finalise, offset and emit calls, then compares the sizes,
// offsets and bytes that result. Taking an offset after finalising uses up one reference, so the
// tests balance adds against offset calls, or leave them unbalanced to provoke a report. Reports
// are tallied in this global because the handler is a plain function with no state of its own.
int g_reports = 0;
void count_reports(const char*, ...) { ++g_reports; }

// Counts the library's assertion reports while it lives.
struct ReportCounter {
  // The initialiser installs the counting handler and keeps the previous one for the destructor to
  // restore.
  zel_error_handler_type old = zel_set_error_handler(count_reports);
  ReportCounter() { g_reports = 0; }
  ~ReportCounter() { zel_set_error_handler(old); }
};

std::string emitted(elf_strtab* tab) {
  zel_test::ScratchDir dir;
  std::string path = dir.file("t");
  zel* f = zel_openw(path.c_str(), "binary");
  // EXPECT rather than ASSERT, since a fatal assertion cannot return from a function with a
  // result.
  EXPECT_NE(f, nullptr);
  EXPECT_TRUE(_zel_elf_strtab_emit(f, tab));
  // Closed before the read, so that the file is complete when its bytes are compared.
  zel_close_all_done(f);
  return zel_test::read_file(path);
}

TEST(ElfStrtab, TailsShareTheBytesOfTheLongestString) {
  struct Case {
    std::vector<const char*> strings;
    std::vector<size_t> offsets;
    std::string bytes;
  } cases[] = {
      {{"bar", "foobar", "obar"}, {4, 1, 3}, std::string("\0foobar\0", 8)},
      {{"ab", "b", "cb"}, {1, 2, 4}, std::string("\0ab\0cb\0", 7)},
      {{"x", "y"}, {1, 3}, std::string("\0x\0y\0", 5)},
  };
  for (const Case& c : cases) {
    elf_strtab* tab = _zel_elf_strtab_init();
    ASSERT_NE(tab, nullptr);
    std::vector<size_t> idx;
    for (const char* s : c.strings) idx.push_back(_zel_elf_strtab_add(tab, s, false));
    // Indices follow the order of adding and start at 1, slot 0 being the empty string's.
    for (size_t i = 0; i < idx.size(); ++i) EXPECT_EQ(idx[i], i + 1);
    _zel_elf_strtab_finalize(tab);
    EXPECT_EQ(_zel_elf_strtab_size(tab), c.bytes.size());
    for (size_t i = 0; i < idx.size(); ++i)
      EXPECT_EQ(_zel_elf_strtab_offset(tab, idx[i]), c.offsets[i]) << c.strings[i];
    ReportCounter reports;
    EXPECT_EQ(emitted(tab), c.bytes);
    // One add and one offset call per string leave no reference over to report.
    EXPECT_EQ(g_reports, 0);
    _zel_elf_strtab_free(tab);
  }
}

TEST(ElfStrtab, ReferencesDecideWhatIsWritten) {
  elf_strtab* tab = _zel_elf_strtab_init();
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(_zel_elf_strtab_add(tab, "", false), 0u);
  size_t a = _zel_elf_strtab_add(tab, "alpha", true);
  size_t dropped = _zel_elf_strtab_add(tab, "gone", true);
  EXPECT_EQ(_zel_elf_strtab_add(tab, "alpha", true), a);  // same string, same index
  // Slot 0, "alpha" and "gone".
  EXPECT_EQ(_zel_elf_strtab_size(tab), 3u);               // slots before finalisation
  _zel_elf_strtab_delref(tab, dropped);
  _zel_elf_strtab_finalize(tab);
  // The leading NUL plus the six bytes of "alpha" with its terminator.
  EXPECT_EQ(_zel_elf_strtab_size(tab), 7u);  // "gone" takes no bytes
  EXPECT_EQ(_zel_elf_strtab_offset(tab, 0), 0u);
  EXPECT_EQ(_zel_elf_strtab_offset(tab, a), 1u);
  {
    ReportCounter reports;
    _zel_elf_strtab_offset(tab, dropped);  // no reference left: reported
    EXPECT_EQ(g_reports, 1);
    // One of the two references of "alpha" is still unconsumed: writing reports it.
    EXPECT_EQ(emitted(tab), std::string("\0alpha\0", 7));
    EXPECT_EQ(g_reports, 2);
  }
  _zel_elf_strtab_free(tab);
}

TEST(ElfStrtab, ManyStringsGrowTheIndexArray) {
  elf_strtab* tab = _zel_elf_strtab_init();
  ASSERT_NE(tab, nullptr);
  std::vector<std::string> names;
  for (int i = 0; i < 1000; ++i) names.push_back("s" + std::to_string(i));
  for (const std::string& n : names) _zel_elf_strtab_add(tab, n.c_str(), true);
  // Drops the references from adding, so the loop below gives each string exactly one.
  _zel_elf_strtab_clear_all_refs(tab);
  for (size_t i = 1; i <= names.size(); ++i) _zel_elf_strtab_addref(tab, i);
  _zel_elf_strtab_finalize(tab);
  std::vector<size_t> offsets;
  for (size_t i = 1; i <= names.size(); ++i) offsets.push_back(_zel_elf_strtab_offset(tab, i));
  std::string bytes = emitted(tab);
  for (size_t i = 0; i < names.size(); ++i) {
    ASSERT_LT(offsets[i], bytes.size());
    // The comparison stops at the NUL, so it also checks that each string is terminated.
    EXPECT_STREQ(bytes.c_str() + offsets[i], names[i].c_str());
  }
  _zel_elf_strtab_free(tab);
}

}  // namespace

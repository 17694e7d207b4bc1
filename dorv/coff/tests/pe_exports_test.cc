// The export reader on lld-link's export-only library with damaged export data: only what
// lies inside the file and the directory is read; a directory that cannot be found or read
// gives no exports, and an entry outside its table is skipped while the others are read.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "dorv/coff/coff_pe_read.h"
#include "dorv/coff/tests/coff_table.h"
#include "dorv/objfiles/minsyms.h"

using namespace coff_reader_test;

namespace {

// The library and where its export data lies.
struct Library {
  std::string bytes;
  size_t opthdr = 0;     // file offset of the optional header
  uint32_t export_rva = 0;
  size_t directory = 0;  // file offset of the export directory
  Library() {
    bytes = ixo::test::read_file(ixo::test::fixture_path("coff_exports.dll"));
    size_t pe = coff_test::get32(bytes, 0x3c);
    opthdr = pe + 24;
    export_rva = coff_test::get32(bytes, opthdr + 96);
    size_t sections = opthdr + (coff_test::get32(bytes, pe + 20) & 0xffff);
    unsigned count = coff_test::get32(bytes, pe + 6) & 0xffff;
    for (unsigned i = 0; i < count; i++) {
      size_t h = sections + 40 * i;
      uint32_t vaddr = coff_test::get32(bytes, h + 12), raw = coff_test::get32(bytes, h + 16);
      if (export_rva >= vaddr && export_rva < vaddr + raw)
        directory = coff_test::get32(bytes, h + 20) + (export_rva - vaddr);
    }
  }
  // The file offset of an address inside the export data.
  size_t at(uint32_t rva) const { return directory + (rva - export_rva); }
  size_t field(unsigned offset) const { return directory + offset; }
};

std::set<std::string> minimal_symbols(const std::string& bytes) {
  Loaded l(bytes);
  std::set<std::string> names;
  EXPECT_NE(l.obj, nullptr) << l.error;
  if (l.obj == nullptr) return names;
  minimal_symbol* m;
  ALL_OBJFILE_MSYMBOLS(l.obj, m) names.insert(m->ginfo.name);
  return names;
}

const std::set<std::string> kAll = {"coff_exports!open_x", "open_x", "coff_exports!close_x", "close_x",
                                    "coff_exports!counter", "counter", "coff_exports!zeroed", "zeroed"};

TEST(PeExports, DamagedExportData) {
  Library lib;
  ASSERT_NE(lib.directory, 0u);
  uint32_t names = coff_test::get32(lib.bytes, lib.field(32));
  uint32_t ordinals = coff_test::get32(lib.bytes, lib.field(36));
  struct Case {
    const char* what;
    std::function<void(std::string&)> patch;
    std::set<std::string> expected;
    bool at_least = false;  // other names may come too
  };
  std::set<std::string> without_close = kAll;
  without_close.erase("close_x");
  without_close.erase("coff_exports!close_x");
  const Case cases[] = {
      {"intact", [](std::string&) {}, kAll},
      {"no data directories", [&](std::string& b) { coff_test::put32(b, lib.opthdr + 92, 0); }, {}},
      {"an export directory of size 0", [&](std::string& b) { coff_test::put32(b, lib.opthdr + 100, 0); }, {}},
      {"an export directory in no section", [&](std::string& b) { coff_test::put32(b, lib.opthdr + 96, 0x7fff0000); },
       {}},
      {"a size past its section is cut to it",
       [&](std::string& b) { coff_test::put32(b, lib.opthdr + 100, 0x7fffffff); }, kAll},
      {"the DLL name outside the directory", [&](std::string& b) { coff_test::put32(b, lib.field(12), 0xfffffff0); },
       {}},
      {"the address table outside the directory",
       [&](std::string& b) { coff_test::put32(b, lib.field(28), 0x10); }, {}},
      {"the name table outside the directory", [&](std::string& b) { coff_test::put32(b, lib.field(32), 0x10); }, {}},
      // The names are sorted: close_x, counter, fwd_sleep, open_x, zeroed.
      {"one name outside the directory", [&](std::string& b) { coff_test::put32(b, lib.at(names), 0xfffffff0); },
       without_close},
      {"one ordinal past the address table", [&](std::string& b) { coff_test::put16(b, lib.at(ordinals), 0xffff); },
       without_close},
      // Entries past the real ones read whatever the directory holds.
      {"a name count far past the tables", [&](std::string& b) { coff_test::put32(b, lib.field(24), 0xffffffff); },
       kAll, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = lib.bytes;
    c.patch(bytes);
    std::set<std::string> got = minimal_symbols(bytes);
    if (c.at_least)
      for (const std::string& want : c.expected) EXPECT_TRUE(got.count(want)) << want;
    else
      EXPECT_EQ(got, c.expected);
  }
}

// Files of other formats are left alone.
TEST(PeExports, OnlyPeImagesAreRead) {
  ixo::dorv::test::init_architecture();
  std::string elf = ixo::test::fixture_path("dwarf_types");
  objfile* obj = nullptr;
  try_catch(RETURN_MASK_ALL, [&] { obj = symbol_file_add(elf.c_str(), 0, nullptr, 0, 0); });
  ASSERT_NE(obj, nullptr);
  EXPECT_FALSE(pe_export_target_p(obj->ozel));
  int before = obj->stats.n_minsyms;
  init_minimal_symbol_collection();
  cleanup* back_to = make_cleanup_discard_minimal_symbols();
  read_pe_exported_syms(obj);
  do_cleanups(back_to);
  EXPECT_EQ(obj->stats.n_minsyms, before);
  free_objfile(obj);
}

}  // namespace

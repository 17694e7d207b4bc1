// The SVR4 back end over a scripted process whose memory holds the dynamic linker's
// records for a real program and library: each library's load offset with the prelink
// check, and the link-map record of an objfile by which thread-local storage is found.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/solib.h"
#include "dorv/objfiles/solib_svr4.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/target/exec.h"
#include "dorv/target/fake_target.h"
#include "dorv/target/target.h"
#include "dorv/target/tests/target_test_env.h"
#include "dorv/tests/test_env.h"
#include "zel/zel.h"

namespace t = ixo::dorv::test;

namespace {

const std::string kProgram = std::string(IXO_FIXTURE_DIR) + "/solib_nopie";
const std::string kLibrary = std::string(IXO_FIXTURE_DIR) + "/libsolib.so";
const std::string kOtherLibrary = std::string(IXO_FIXTURE_DIR) + "/libsolib_alt.so";

constexpr uint32_t kDtDebug = 21;

// Where a file's section lies, by the file itself.
struct Range {
  CORE_ADDR vma = 0;
  CORE_ADDR size = 0;
};

Range section_range(const std::string& path, const char* name) {
  Range r;
  zel* file = zel_openr(path.c_str(), nullptr);
  if (file == nullptr) return r;
  if (zel_check_format(file, zel_object))
    if (zel_section* s = zel_get_section_by_name(file, name)) r = {s->vma, s->size};
  zel_close(file);
  return r;
}

// The program stopped with the dynamic linker's records in its memory: r_debug, then a
// chain of link_map records (the main program's first, with an empty name), each followed
// by its name. The memory starts at the program's ".dynamic", whose DT_DEBUG entry points
// at r_debug.
class Svr4Process {
 public:
  struct Entry {
    std::string name;
    uint32_t l_addr;
    uint32_t l_ld;
  };

  explicit Svr4Process(const std::vector<Entry>& libraries) {
    t::reset_target_stack();
    EXPECT_EQ(t::run_command(("file " + kProgram).c_str()), "");
    zel_section* dyn = exec_zel != nullptr ? zel_get_section_by_name(exec_zel, ".dynamic") : nullptr;
    if (dyn == nullptr) {
      ADD_FAILURE() << "no .dynamic in " << kProgram;
      return;
    }
    process_.memory_base = dyn->vma;
    process_.memory.assign(0x4000, 0);
    std::vector<unsigned char> contents(dyn->size);
    EXPECT_TRUE(zel_get_section_contents(exec_zel, dyn, contents.data(), 0, dyn->size));
    std::memcpy(process_.memory.data(), contents.data(), contents.size());
    CORE_ADDR at = (dyn->vma + dyn->size + 15) & ~CORE_ADDR{15};
    CORE_ADDR r_debug = at;
    at += 20;
    for (size_t off = 0; off + 8 <= contents.size(); off += 8)
      if (get32(dyn->vma + off) == kDtDebug) put32(dyn->vma + off + 4, r_debug);
    std::vector<Entry> chain = {{"", 0, static_cast<uint32_t>(dyn->vma)}};
    chain.insert(chain.end(), libraries.begin(), libraries.end());
    CORE_ADDR prev = 0;
    for (size_t i = 0; i < chain.size(); i++) {
      CORE_ADDR record = at;
      CORE_ADDR name = record + 20;
      at = (name + chain[i].name.size() + 1 + 15) & ~CORE_ADDR{15};
      put32(record, chain[i].l_addr);
      put32(record + 4, name);
      put32(record + 8, chain[i].l_ld);
      put32(record + 12, i + 1 < chain.size() ? at : 0);
      put32(record + 16, prev);
      std::memcpy(&process_.memory[name - process_.memory_base], chain[i].name.c_str(), chain[i].name.size() + 1);
      records_.push_back(record);
      prev = record;
    }
    put32(r_debug, 1);
    put32(r_debug + 4, records_[0]);
    push_fake_target(&process_, 4242);
  }
  ~Svr4Process() {
    clear_solib();
    free_all_objfiles();
  }

  // The address of the I'th link_map record (0: the main program's).
  CORE_ADDR record(size_t i) const { return records_.at(i); }

 private:
  void put32(CORE_ADDR addr, uint32_t v) {
    for (int i = 0; i < 4; i++)
      process_.memory.at(addr - process_.memory_base + i) = static_cast<unsigned char>(v >> (8 * i));
  }
  uint32_t get32(CORE_ADDR addr) const {
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--) v = (v << 8) | process_.memory.at(addr - process_.memory_base + i);
    return v;
  }

  fake_process process_;
  std::vector<CORE_ADDR> records_;
  // Declared last so that the scripted process leaves the stack before its memory goes.
  t::StackGuard guard_;
};

// "info sharedlibrary"'s row of the test library: its text range.
std::string library_row(const std::string& out) {
  size_t at = out.find(kLibrary);
  if (at == std::string::npos) return "";
  size_t start = out.rfind('\n', at);
  return out.substr(start == std::string::npos ? 0 : start + 1, 22);
}

std::string range_text(CORE_ADDR low, CORE_ADDR high) {
  char buf[64];
  snprintf(buf, sizeof buf, "0x%08lx  0x%08lx", static_cast<unsigned long>(low), static_cast<unsigned long>(high));
  return buf;
}

TEST(Svr4LoadOffset, DynamicSectionCheckAndPrelink) {
  Range dyn = section_range(kLibrary, ".dynamic");
  Range text = section_range(kLibrary, ".text");
  ASSERT_NE(dyn.vma, 0u);
  ASSERT_NE(text.size, 0u);
  const uint32_t base = 0xf7000000;
  const std::string where = ".dynamic section for \"" + kLibrary + "\" is not at the expected address";
  struct Case {
    const char* name;
    uint32_t l_addr, l_ld;
    CORE_ADDR offset;  // the offset the library is read at
    std::string warnings;
  };
  const Case cases[] = {
      {"where the record says", base, static_cast<uint32_t>(base + dyn.vma), base, ""},
      // The library was moved by whole segments after the record was written.
      {"prelinked", base, static_cast<uint32_t>(base + 0x20000 + dyn.vma), base + 0x20000,
       "warning: " + where + "\nwarning: difference appears to be caused by prelink, adjusting expectations\n"},
      {"another library", base, static_cast<uint32_t>(base + 4 + dyn.vma), base,
       "warning: " + where + " (wrong library or version mismatch?)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Svr4Process process({{kLibrary, c.l_addr, c.l_ld}});
    t::take_stderr();
    EXPECT_EQ(t::run_command("info sharedlibrary"), "");
    std::string out = t::take_stdout();
    EXPECT_EQ(library_row(out), range_text(text.vma + c.offset, text.vma + text.size + c.offset)) << out;
    EXPECT_EQ(t::take_stderr(), c.warnings);
  }
}

CORE_ADDR tls_address(ptid_t, CORE_ADDR lm, CORE_ADDR offset) { return lm + offset; }

TEST(Svr4ObjfileLinkMap, MainProgramAndLibrariesByName) {
  Range dyn = section_range(kLibrary, ".dynamic");
  Svr4Process process({{kLibrary, 0xf7000000, static_cast<uint32_t>(0xf7000000 + dyn.vma)}});
  objfile* lib = symbol_file_add(kLibrary.c_str(), 0, nullptr, 0, OBJF_SHARED);
  objfile* other = symbol_file_add(kOtherLibrary.c_str(), 0, nullptr, 0, OBJF_SHARED);
  ASSERT_NE(symfile_objfile, nullptr);
  ASSERT_NE(lib, nullptr);
  ASSERT_NE(other, nullptr);
  // The main program's record is the one without a name.
  EXPECT_EQ(svr4_fetch_objfile_link_map(symfile_objfile), process.record(0));
  EXPECT_EQ(svr4_fetch_objfile_link_map(lib), process.record(1));
  EXPECT_EQ(svr4_fetch_objfile_link_map(other), 0u);

  // The thread-local storage of an objfile is asked for by its record.
  fake_ops.to_get_thread_local_address = tls_address;
  update_current_target();
  EXPECT_EQ(target_translate_tls_address(lib, 8), process.record(1) + 8);
  EXPECT_EQ(target_translate_tls_address(symfile_objfile, 4), process.record(0) + 4);
  dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { target_translate_tls_address(other, 8); });
  fake_ops.to_get_thread_local_address = nullptr;
  update_current_target();
  ASSERT_LT(e.reason, 0);
  EXPECT_STREQ(e.message, ("Cannot find shared library `" + std::string(other->name) +
                           "' in dynamic linker's load module list")
                              .c_str());
}

}  // namespace

// The dynamic symbols of an a.out shared object. The only a.out vector answers no dynamic
// symbol table, so the objects here are generated a.out files whose vector is a copy of
// the real one with a dynamic table of its own: a stripped shared object takes those
// symbols as minimal symbols, by section kind and moved by the objfile's offsets; one with
// symbols of its own, or a file that is not a shared object, does not. Common symbols
// are the other minimal symbols that come from outside the file: the target places them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dorv/arch/tests/arch_env.h"
#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/target/target.h"
#include "tests/dorv_stabs/aout_writer.h"
#include "tests/harness/harness.h"
#include "zel/flags.h"
#include "zel/target.h"
#include "zel/zel.h"

using ixo::test::AoutWriter;
using ixo::test::ScratchDir;

namespace {

// The dynamic table the test vector answers, and how often it was asked for it.
struct DynamicTable {
  zel_symbol symbols[5];
  zel_symbol* pointers[6];
  int asked = 0;
  bool fails = false;
} table;

long dynamic_upper_bound(zel*) {
  table.asked++;
  return sizeof table.pointers;
}

long dynamic_canonicalize(zel* file, zel_symbol** out) {
  if (table.fails) {
    zel_set_error(zel_error_bad_value);
    return -1;
  }
  struct Row {
    const char* name;
    const char* section;
    zel_vma value;
    uint32_t flags;
  } rows[] = {
      {"_lib_entry", ".text", 2, SYM_GLOBAL},
      {"_lib_helper", ".text", 5, SYM_LOCAL},
      {"_lib_table", ".data", 0, SYM_GLOBAL},
      {"_lib_count", ".bss", 0, SYM_LOCAL},
      {"_lib_version", nullptr, 3, SYM_GLOBAL},
  };
  int n = 0;
  for (const Row& r : rows) {
    zel_section* sec = r.section != nullptr ? zel_get_section_by_name(file, r.section) : &zel_abs_section;
    table.symbols[n] = {file, r.name, r.value, r.flags | SYM_DYNAMIC, sec, nullptr};
    out[n] = &table.symbols[n];
    n++;
  }
  out[n] = nullptr;
  return n;
}

struct Loaded {
  std::vector<std::string> rows;  // "name address kind"
  std::string error;
};

// Loads W as a symbol file, through the test vector when WITH_TABLE, with offsets 0x1000,
// 0x2000 and 0x3000 for its text, data and bss.
Loaded load(const AoutWriter& w, bool with_table) {
  ixo::dorv::test::init_architecture();
  zel_init();
  ScratchDir dir;
  std::string path = dir.write("lib.so", w.bytes());
  zel* file = zel_openr(path.c_str(), "default");
  EXPECT_TRUE(file != nullptr && zel_check_format(file, zel_object));
  static zel_target vector;
  if (with_table) {
    vector = *file->target;
    vector._zel_get_dynamic_symtab_upper_bound = dynamic_upper_bound;
    vector._zel_canonicalize_dynamic_symtab = dynamic_canonicalize;
    file->target = &vector;
  }
  std::vector<CORE_ADDR> offsets(file->section_count);
  const char* names[] = {".text", ".data", ".bss"};
  for (int i = 0; i < 3; i++) offsets[zel_get_section_by_name(file, names[i])->index] = 0x1000 * (i + 1);
  Loaded out;
  objfile* obj = nullptr;
  dorv_exception e = try_catch(RETURN_MASK_ALL, [&] {
    obj = symbol_file_add_with_addrs_or_offsets(file, 0, nullptr, offsets.data(), static_cast<int>(offsets.size()),
                                                0, 0);
  });
  if (e.reason != 0) out.error = e.message != nullptr ? e.message : "?";
  if (obj == nullptr) return out;
  const char* kinds[] = {"unknown", "text", "data", "bss", "abs", "solib_trampoline", "file_text", "file_data",
                         "file_bss"};
  for (int i = 0; i < obj->minimal_symbol_count; i++) {
    const minimal_symbol& m = obj->msymbols[i];
    char address[32];
    snprintf(address, sizeof address, "0x%llx", static_cast<unsigned long long>(m.ginfo.value.address));
    out.rows.push_back(std::string(m.ginfo.name) + " " + address + " " + kinds[m.type]);
  }
  free_objfile(obj);
  return out;
}

AoutWriter shared_object(bool stripped) {
  AoutWriter w;
  w.dynamic = true;
  if (!stripped) w.entries = {{"_own", 0x05, 0, 4}};
  return w;
}

TEST(StabsDynamicSymbols, StrippedSharedObjectTakesTheDynamicTable) {
  table = {};
  Loaded l = load(shared_object(true), true);
  EXPECT_EQ(l.error, "");
  // The absolute symbol lies in no allocated section and is left out.
  EXPECT_EQ(l.rows, (std::vector<std::string>{"lib_entry 0x1002 text", "lib_helper 0x1005 file_text",
                                              "lib_table 0x2008 data", "lib_count 0x300c file_bss"}));
  EXPECT_EQ(table.asked, 1);
}

TEST(StabsDynamicSymbols, OnlyStrippedSharedObjectsUseIt) {
  struct Case {
    const char* what;
    AoutWriter file;
    bool with_table;
    std::vector<std::string> rows;
    int asked;
  } cases[] = {
      {"symbols of its own", shared_object(false), true, {"own 0x1004 text"}, 1},
      {"not a shared object", AoutWriter{}, true, {}, 0},
      // The real vector answers that it has no dynamic table.
      {"the a.out vector", shared_object(true), false, {}, 0},
  };
  for (const Case& c : cases) {
    table = {};
    Loaded l = load(c.file, c.with_table);
    EXPECT_EQ(l.error, "") << c.what;
    EXPECT_EQ(l.rows, c.rows) << c.what;
    EXPECT_EQ(table.asked, c.asked) << c.what;
  }
}

TEST(StabsDynamicSymbols, UnreadableTableIsAnError) {
  table = {};
  table.fails = true;
  Loaded l = load(shared_object(true), true);
  EXPECT_NE(l.error.find("Can't read symbols from "), std::string::npos) << l.error;
  EXPECT_NE(l.error.find("lib.so: "), std::string::npos) << l.error;
}

// The target that places common symbols, and the names it was asked for.
std::vector<std::string> looked_up;

int lookup_common(char* name, CORE_ADDR* addrp) {
  looked_up.push_back(name);
  if (std::string(name) != "_shared_buf") return 1;
  *addrp = 0x5000;
  return 0;
}

TEST(StabsCommonSymbols, TheTargetPlacesThem) {
  ixo::dorv::test::init_architecture();
  static target_ops placer{};
  placer.to_shortname = placer.to_longname = "placer";
  placer.to_doc = "";
  placer.to_stratum = process_stratum;
  placer.to_lookup_symbol = lookup_common;
  placer.to_magic = OPS_MAGIC;
  push_target(&placer);
  looked_up.clear();
  AoutWriter w;
  // A common symbol's value is its size; an undefined symbol (size 0) is not looked up.
  w.entries = {{"_shared_buf", 0x01, 0, 16}, {"_unplaced", 0x01, 0, 4}, {"_undefined", 0x01, 0, 0}};
  Loaded l = load(w, false);
  unpush_target(&placer);
  EXPECT_EQ(l.error, "");
  // Found: a global bss symbol at the target's address, which no offset moves.
  EXPECT_EQ(l.rows, (std::vector<std::string>{"shared_buf 0x5000 bss"}));
  EXPECT_EQ(looked_up, (std::vector<std::string>{"_shared_buf", "_unplaced"}));
}

}  // namespace

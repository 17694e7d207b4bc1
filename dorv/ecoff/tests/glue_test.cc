// The ECOFF symbol-file glue on a file opened from memory and presented as an Alpha
// ECOFF executable: the read hook reads the symbolic information through the back end's
// swap record (or reports that it could not), and the dynamic tables give trampolines
// always and every symbol when the file is stripped.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dorv/ecoff/mdebugread.h"
#include "dorv/ecoff/tests/ecoff_builder.h"
#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "tests/harness/harness.h"
#include "zel/arch.h"
#include "zel/zel.h"

using namespace ecoff_test;

namespace {

// The fixture's bytes, served to the library from memory.
zel* open_in_memory(const std::string& bytes) {
  auto* copy = new std::string(bytes);
  zel* file = zel_openr_iovec(
      "alpha.o", "default", [](zel*, void* closure) { return closure; }, copy,
      [](zel*, void* stream, void* buf, file_ptr nbytes, file_ptr offset) -> file_ptr {
        const std::string& data = *static_cast<std::string*>(stream);
        if (offset < 0 || static_cast<size_t>(offset) >= data.size()) return 0;
        size_t n = std::min(static_cast<size_t>(nbytes), data.size() - static_cast<size_t>(offset));
        memcpy(buf, data.data() + offset, n);
        return static_cast<file_ptr>(n);
      },
      [](zel*, void* stream) {
        delete static_cast<std::string*>(stream);
        return 0;
      },
      [](zel*, void* stream, struct stat* sb) {
        memset(sb, 0, sizeof *sb);
        sb->st_size = static_cast<off_t>(static_cast<std::string*>(stream)->size());
        return 0;
      });
  EXPECT_TRUE(file != nullptr && zel_check_format(file, zel_object));
  return file;
}

const zel_arch_info kAlpha = {64, 64, 8, zel_arch_alpha, 0, "alpha", "alpha", 4, true, nullptr, nullptr, nullptr};

// The opened file as an Alpha ECOFF one: its architecture, a vector of the ECOFF flavour
// whose back end has SWAP, and the back end's per-file data; all put back before the
// objfile closes the file.
struct AsAlphaEcoff {
  zel* file;
  const zel_arch_info* arch;
  const zel_target* target;
  void* private_data;
  zel_target ecoff_target;
  ecoff_backend_data backend;
  ecoff_tdata tdata{};
  AsAlphaEcoff(zel* f, const ecoff_swap_ops* swap)
      : file(f), arch(f->arch_info), target(f->target), private_data(f->private_data), ecoff_target(*f->target),
        backend{swap} {
    ecoff_target.flavour = zel_target_ecoff_flavour;
    ecoff_target.backend_data = &backend;
    file->arch_info = &kAlpha;
    file->target = &ecoff_target;
    file->private_data = &tdata;
  }
  ~AsAlphaEcoff() {
    file->arch_info = arch;
    file->target = target;
    file->private_data = private_data;
  }
};

sym_fns* ecoff_reader() {
  for (sym_fns* sf = symtab_fns; sf != nullptr; sf = sf->next)
    if (sf->sym_flavour == zel_target_ecoff_flavour) return sf;
  return nullptr;
}

// A swap record whose read fills the information from the builder.
Builder* current_builder;
bool read_from_builder(zel*, zel_section*, ecoff_symbolic_info* info) {
  *info = *current_builder->build();
  return true;
}

std::string fixture_bytes() { return ixo::test::read_file(IXO_FIXTURE_DIR "/ecoff_alpha_dynamic.o"); }

// Each name of the table: its type and address, or "none".
std::vector<std::string> minimal_symbols(objfile* obj) {
  std::vector<std::string> out;
  for (const char* name : {"puts", "zero_got", "text_sym", ".hidden", "local_undef", "with_value", "data_sym", "bss_sym",
                           "abs_sym", "from_ecoff"}) {
    minimal_symbol* m = lookup_minimal_symbol(name, nullptr, obj);
    char row[64];
    if (m == nullptr)
      snprintf(row, sizeof row, "%s none", name);
    else
      snprintf(row, sizeof row, "%s %d 0x%x", name, MSYMBOL_TYPE(m), static_cast<unsigned>(SYMBOL_VALUE_ADDRESS(m)));
    out.push_back(row);
  }
  return out;
}

TEST(EcoffGlue, TheReadHookAndTheDynamicTables) {
  // A file that is not stripped: the externals of the symbolic information, and from the
  // dynamic tables the undefined global functions only (through the GOT when their value
  // is 0: entry 1 - 1 + 2 holds 0x1200; the next entry is 0).
  {
    Objfile o(open_in_memory(fixture_bytes()));
    ecoff_swap_ops swap = test_swap;
    swap.read_debug_info = read_from_builder;
    AsAlphaEcoff as(o.obj->ozel, &swap);
    o.obj->ozel->symbol_count = 5;
    Builder b;
    b.file("a.c", 0x10);
    b.ext(0, "from_ecoff", stGlobal, scData, 0x24);
    current_builder = &b;
    sym_fns* reader = ecoff_reader();
    ASSERT_NE(reader, nullptr);
    dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { reader->sym_read(o.obj, 1); });
    ASSERT_EQ(e.reason, 0) << e.message;
    EXPECT_EQ(minimal_symbols(o.obj),
              (std::vector<std::string>{"puts 5 0x1200", "zero_got none", "text_sym none", ".hidden none",
                                        "local_undef none", "with_value 5 0x3000", "data_sym none", "bss_sym none",
                                        "abs_sym none", "from_ecoff 2 0x24"}));
  }
  // Stripped: every kind, the text, data and bss offsets added.
  {
    Objfile o(open_in_memory(fixture_bytes()));
    AsAlphaEcoff as(o.obj->ozel, &test_swap);
    o.obj->ozel->symbol_count = 0;
    o.obj->section_offsets[o.obj->sect_index_text] = 0x100000;
    o.obj->section_offsets[o.obj->sect_index_data] = 0x200000;
    o.obj->section_offsets[o.obj->sect_index_bss] = 0x300000;
    init_minimal_symbol_collection();
    read_alphacoff_dynamic_symtab(o.obj->section_offsets, o.obj);
    install_minimal_symbols(o.obj);
    EXPECT_EQ(minimal_symbols(o.obj),
              (std::vector<std::string>{"puts 5 0x1200", "zero_got none", "text_sym 1 0x100040", ".hidden none",
                                        "local_undef none", "with_value 5 0x3000", "data_sym 2 0x200010",
                                        "bss_sym 8 0x300008", "abs_sym 4 0x77", "from_ecoff none"}));
  }
  // Another architecture never reads them; a failed read of the symbolic information is
  // the error the hook gives.
  {
    Objfile o(open_in_memory(fixture_bytes()));
    o.obj->ozel->symbol_count = 0;
    init_minimal_symbol_collection();
    read_alphacoff_dynamic_symtab(o.obj->section_offsets, o.obj);
    install_minimal_symbols(o.obj);
    EXPECT_EQ(lookup_minimal_symbol("puts", nullptr, o.obj), nullptr);
    AsAlphaEcoff as(o.obj->ozel, &test_swap);
    dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { ecoff_reader()->sym_read(o.obj, 1); });
    ASSERT_LT(e.reason, 0);
    EXPECT_EQ(std::string(e.message),
              std::string("Error reading symbol table: ") + zel_errmsg(zel_error_invalid_operation));
  }
}

}  // namespace

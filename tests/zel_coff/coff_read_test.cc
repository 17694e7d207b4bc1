// PE/EFI images and wrapped COFF objects made by clang and lld-link, read through the
// library and compared with llvm-readobj: the vector that takes each file, sections,
// symbols and relocations, with the library's own rules where the two differ (sizes clipped
// to the virtual size, addresses with the image base, class-104 symbols read as static).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/zel_coff/coff_test_util.h"
#include "zel/coff/coff_backend.h"

using namespace coff_test;

namespace {

// Objects are wrapped: every file position lies 132 bytes further on than in the plain
// object the peer reads.
struct Input {
  const char* name;
  const char* peer_file;
  uint32_t position_delta;
};
const Input kInputs[] = {
    {"coff_app.efi", "coff_app.efi.lld", 8 * 0},
    {"coff_lib.dll", "coff_lib.dll.lld", 0},
    {"coff_relocs.obj", "coff_relocs.obj.plain", 132},
    {"coff_comdat.obj", "coff_comdat.obj.plain", 132},
    {"coff_app.obj", "coff_app.obj.plain", 132},
};

Object good_object_for_signature() {
  Object obj;
  obj.sections.push_back(text_section());
  obj.symbols.push_back(sym("_start", 1, 2));
  return obj;
}

// Opens an input through the library and reads its plain form with the peer.
void load(const Input& in, ZelPtr* file, PeerFile* peer) {
  file->reset(open_object(fixture(in.name)));
  ASSERT_NE(*file, nullptr) << zel_errmsg(zel_get_error());
  ASSERT_TRUE(read_with_peer(fixture(in.peer_file), peer));
}

TEST(CoffRecognition, EachFileGoesToOneVector) {
  struct Case {
    const char* file;
    const char* vector;  // null: not recognised
  };
  const Case cases[] = {
      {"coff_app.efi", "efi-app-ia32"},     {"coff_bsdrv.efi", "efi-bsdrv-ia32"},
      {"coff_rtdrv.efi", "efi-rtdrv-ia32"}, {"coff_lib.dll", "efi-app-ia32"},
      {"coff_relocs.obj", "efi-app-ia32"},  {"coff_comdat.obj", "efi-app-ia32"},
      // A plain object has no MS-DOS header. lld's images have their signature at 0x78,
      // closer to the start than the 128 bytes of a whole window.
      {"coff_relocs.obj.plain", nullptr},   {"coff_app.efi.lld", "efi-app-ia32"},
      {"coff_bsdrv.efi.lld", "efi-bsdrv-ia32"}, {"coff_lib.dll.lld", "efi-app-ia32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ZelPtr file(open_object(fixture(c.file)));
    if (c.vector == nullptr) {
      EXPECT_EQ(file, nullptr);
      EXPECT_EQ(zel_get_error(), zel_error_format_not_recognized);
      continue;
    }
    ASSERT_NE(file, nullptr) << zel_errmsg(zel_get_error());
    EXPECT_STREQ(file->target->name, c.vector);
    EXPECT_EQ(zel_get_arch(file.get()), zel_arch_i386);
  }
}

// An image whose signature lies at 0x78, as lld-link writes it, reads as the same image
// with its headers moved to 0x80: the same sections, symbols and private headers, by
// every program; so does a hand-made object with its signature at 0x40, right after the
// MS-DOS header.
TEST(CoffRecognition, SignatureBelowTheWholeWindow) {
  for (const char* tool : {"ovik", "tesko", "size"}) {
    SCOPED_TRACE(tool);
    std::vector<std::string> args;
    if (std::string(tool) == "ovik") args = {"-h", "-p", "-t"};
    else if (std::string(tool) == "tesko") args = {"-a"};
    auto listing = [&](const std::string& name) {
      std::vector<std::string> a = args;
      a.push_back(fixture(name));
      ixo::test::RunResult r = ixo::test::run({std::string(IXO_BIN_DIR) + "/" + tool, a});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      std::string out = r.out;
      for (size_t at; (at = out.find(fixture(name))) != std::string::npos;) out.replace(at, fixture(name).size(), "FILE");
      return out;
    };
    EXPECT_EQ(listing("coff_app.efi.lld"), listing("coff_app.efi"));
  }
  Object near = good_object_for_signature();
  near.lfanew = 0x40;
  Built b(near);
  ASSERT_NE(b.get(), nullptr) << zel_errmsg(zel_get_error());
  EXPECT_NE(zel_get_section_by_name(b.get(), ".text"), nullptr);
  EXPECT_EQ(read_symbols(b.get()).size(), 1u);
}

TEST(CoffRecognition, ImageFlagsAndStart) {
  ZelPtr file(open_object(fixture("coff_app.efi")));
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->flags & EXEC_P);
  EXPECT_TRUE(file->flags & D_PAGED);
  PeerFile peer;
  ASSERT_TRUE(read_with_peer(fixture("coff_app.efi.lld"), &peer));
  EXPECT_EQ(peer.image_base, pe_data(file.get())->pe_opthdr.ImageBase);
  EXPECT_EQ(pe_data(file.get())->pe_opthdr.Subsystem, 10);
  EXPECT_EQ(file->start_address, peer.image_base + 0x1000);
  ZelPtr obj(open_object(fixture("coff_relocs.obj")));
  ASSERT_NE(obj, nullptr);
  EXPECT_FALSE(obj->flags & EXEC_P);
  EXPECT_TRUE(obj->flags & HAS_RELOC);
  EXPECT_TRUE(obj->flags & HAS_SYMS);
}

TEST(CoffRead, SectionsAgreeWithPeer) {
  for (const Input& in : kInputs) {
    SCOPED_TRACE(in.name);
    ZelPtr file;
    PeerFile peer;
    ASSERT_NO_FATAL_FAILURE(load(in, &file, &peer));
    ASSERT_EQ(file->section_count, peer.sections.size());
    bool image = (file->flags & EXEC_P) != 0;
    zel_section* s = file->sections;
    for (const PeerSection& p : peer.sections) {
      SCOPED_TRACE(p.name);
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(p.name, s->name);
      EXPECT_EQ(coff_target_index(s), static_cast<int>(p.number));
      uint32_t size = p.raw_size;
      if (image && p.virtual_size != 0 && (size == 0 || size > p.virtual_size)) size = p.virtual_size;
      EXPECT_EQ(s->size, size);
      EXPECT_EQ(s->vma, p.virtual_address != 0 ? p.virtual_address + peer.image_base : 0);
      EXPECT_EQ(s->contents_position, p.raw_pointer != 0 ? p.raw_pointer + in.position_delta : 0);
      EXPECT_EQ(s->relocation_count, p.relocation_count);
      uint32_t align = (p.characteristics >> 20) & 15;
      if (align >= 1 && align <= 14) EXPECT_EQ(s->alignment_power, align - 1);
      EXPECT_EQ((s->flags & SEC_CODE) != 0, (p.characteristics & 0x20000020) != 0);
      EXPECT_EQ((s->flags & SEC_READONLY) == 0, (p.characteristics & 0x80000000) != 0);
      s = s->next;
    }
  }
}

TEST(CoffRead, SymbolsAgreeWithPeer) {
  for (const Input& in : kInputs) {
    SCOPED_TRACE(in.name);
    ZelPtr file;
    PeerFile peer;
    ASSERT_NO_FATAL_FAILURE(load(in, &file, &peer));
    std::vector<zel_symbol*> syms = read_symbols(file.get());
    ASSERT_EQ(syms.size(), peer.symbols.size());
    for (size_t i = 0; i < syms.size(); ++i) {
      const PeerSymbol& p = peer.symbols[i];
      SCOPED_TRACE(p.name);
      coff_symbol_entry ent;
      ASSERT_TRUE(zel_coff_get_syment(file.get(), syms[i], &ent));
      // A file symbol is named by the file name of its auxiliary entries.
      if (p.storage_class == 103)
        EXPECT_TRUE(std::string(syms[i]->name).find(".c") != std::string::npos) << syms[i]->name;
      else
        EXPECT_EQ(p.name, syms[i]->name);
      EXPECT_EQ(ent.n_scnum, p.section);
      EXPECT_EQ(ent.n_sclass, p.storage_class == 104 ? 3u : p.storage_class);
      EXPECT_EQ(ent.n_numaux, p.aux_count);
      // Values stay section-relative; common symbols keep their size.
      EXPECT_EQ(syms[i]->value, p.section == 0 && p.value == 0 ? 0 : p.value);
      if (p.section > 0) EXPECT_EQ(coff_target_index(syms[i]->section), p.section);
    }
  }
}

TEST(CoffRead, SymbolClassesOfTheRelocationFixture) {
  ZelPtr file(open_object(fixture("coff_relocs.obj")));
  ASSERT_NE(file, nullptr);
  std::map<std::string, zel_symbol*> by_name;
  for (zel_symbol* s : read_symbols(file.get())) by_name[s->name] = s;
  ASSERT_TRUE(by_name.count("_start") && by_name.count("_local_fn") &&
              by_name.count("_external_fn") && by_name.count("_common_buf") &&
              by_name.count(".text"));
  EXPECT_EQ(by_name["_start"]->flags, SYM_GLOBAL);
  EXPECT_EQ(by_name["_local_fn"]->flags, SYM_LOCAL);
  EXPECT_EQ(by_name["_local_fn"]->value, 0x15u);
  EXPECT_EQ(by_name["_external_fn"]->section, &zel_und_section);
  EXPECT_TRUE(zel_is_com_section(by_name["_common_buf"]->section));
  EXPECT_EQ(by_name["_common_buf"]->value, 8u);
  EXPECT_EQ(by_name[".text"]->flags, SYM_LOCAL);
  coff_aux_entry aux;
  ASSERT_TRUE(zel_coff_get_auxent(file.get(), by_name[".text"], 0, &aux));
  EXPECT_EQ(aux.x_scn.x_scnlen, 0x16u);
  EXPECT_FALSE(zel_coff_get_auxent(file.get(), by_name[".text"], 1, &aux));
  EXPECT_EQ(zel_get_error(), zel_error_invalid_operation);
}

TEST(CoffRead, RelocationsAgreeWithPeerAndCarryTheAddendRules) {
  static const std::map<std::string, std::string> kTypes = {
      {"IMAGE_REL_I386_DIR32", "dir32"},
      {"IMAGE_REL_I386_DIR32NB", "rva32"},
      {"IMAGE_REL_I386_SECREL", "secrel32"},
      {"IMAGE_REL_I386_REL32", "DISP32"},
  };
  for (const Input& in : kInputs) {
    SCOPED_TRACE(in.name);
    ZelPtr file;
    PeerFile peer;
    ASSERT_NO_FATAL_FAILURE(load(in, &file, &peer));
    std::vector<zel_symbol*> syms = read_symbols(file.get());
    syms.push_back(nullptr);
    std::vector<PeerReloc> ours;
    for (zel_section* s = file->sections; s != nullptr; s = s->next) {
      long size = zel_get_reloc_upper_bound(file.get(), s);
      ASSERT_GT(size, 0);
      std::vector<zel_reloc_entry*> rel(static_cast<size_t>(size) / sizeof(zel_reloc_entry*));
      long n = zel_canonicalize_reloc(file.get(), s, rel.data(), syms.data());
      ASSERT_GE(n, 0);
      for (long i = 0; i < n; ++i)
        ours.push_back({static_cast<unsigned>(coff_target_index(s)), rel[i]->address,
                        rel[i]->howto->name, (*rel[i]->symbol_slot)->name});
    }
    ASSERT_EQ(ours.size(), peer.relocs.size());
    for (size_t i = 0; i < ours.size(); ++i) {
      EXPECT_EQ(ours[i].section, peer.relocs[i].section);
      EXPECT_EQ(ours[i].offset, peer.relocs[i].offset);
      ASSERT_TRUE(kTypes.count(peer.relocs[i].type)) << peer.relocs[i].type;
      EXPECT_EQ(ours[i].type, kTypes.at(peer.relocs[i].type));
      EXPECT_EQ(ours[i].symbol, peer.relocs[i].symbol);
    }
  }

  // The addends: minus value and section address for a defined symbol, 0 for an undefined
  // one, minus the size for a common, plus the section's address for pc-relative types.
  ZelPtr file(open_object(fixture("coff_relocs.obj")));
  ASSERT_NE(file, nullptr);
  std::vector<zel_symbol*> syms = read_symbols(file.get());
  syms.push_back(nullptr);
  std::map<std::string, std::vector<std::pair<std::string, int32_t>>> got;
  for (zel_section* s = file->sections; s != nullptr; s = s->next) {
    std::vector<zel_reloc_entry*> rel(s->relocation_count + 1);
    long n = zel_canonicalize_reloc(file.get(), s, rel.data(), syms.data());
    for (long i = 0; i < n; ++i)
      got[s->name].push_back({std::string(rel[i]->howto->name) + " " + (*rel[i]->symbol_slot)->name,
                              static_cast<int32_t>(rel[i]->addend)});
  }
  using V = std::vector<std::pair<std::string, int32_t>>;
  EXPECT_EQ(got[".text"], (V{{"DISP32 _external_fn", 0}, {"dir32 _common_buf", -8},
                             {"DISP32 _common_buf", -8}}));
  EXPECT_EQ(got[".data"], (V{{"dir32 _local_fn", -0x15}, {"dir32 _external_fn", 0},
                             {"rva32 _local_fn", -0x15}, {"secrel32 _data_word", 0}}));
}

TEST(CoffRead, ComdatSectionsRecordTheirSymbol) {
  ZelPtr file(open_object(fixture("coff_comdat.obj")));
  ASSERT_NE(file, nullptr);
  std::vector<std::string> comdats;
  for (zel_section* s = file->sections; s != nullptr; s = s->next) {
    coff_comdat_info* c = zel_coff_get_comdat_section(file.get(), s);
    if (c == nullptr) continue;
    EXPECT_TRUE(s->flags & SEC_LINK_ONCE) << s->name;
    comdats.push_back(c->name);
  }
  EXPECT_EQ(comdats, (std::vector<std::string>{"?twice@@YAHH@Z", "??$add@H@@YAHHH@Z"}));
}

}  // namespace

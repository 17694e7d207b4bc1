/*
 * Lays out a made-up object's ECOFF symbol tables in memory and runs the first reading pass over
 * them. Symbols, auxiliary words and procedure descriptors go to the newest file, so a file must
 * be started before they are added; externals name their file by number instead. The layout step
 * packs the collected records into raw tables, gives each file descriptor the bases of its own
 * slices, and spoils chosen descriptors last. The resulting pointers reach into the builder's own
 * buffers, so the builder must stay alive, and not be laid out again, while they are in use.
 */
#include "dorv/ecoff/tests/ecoff_builder.h"

#include <gtest/gtest.h>

#include <cstring>

#include "dorv/ecoff/mdebugread.h"
#include "dorv/errors/exceptions.h"
#include "dorv/arch/tests/arch_env.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/symtab/complaints.h"
#include "dorv/tests/test_env.h"
#include "zel/zel.h"

namespace ecoff_test {

namespace {

// Least significant byte first on any host: 0x1234 goes out as 34 12 00 00.
void put(std::vector<uint8_t>& out, uint32_t w) {
  for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
}
// The third word packs st from bit 0, sc from bit 6 and index from bit 12: st 6, sc 1 and index 2
// give 6 | 0x40 | 0x2000 = 0x2046.
void put_sym(std::vector<uint8_t>& out, const SYMR& s) {
  put(out, s.iss);
  put(out, s.value);
  put(out, s.st | s.sc << 6 | s.index << 12);
}

}  // namespace

// Qualifiers 4 and 5 sit below 0 to 3 in the word, and those not given become tqNil. With tqNil as
// 0, tir_word(6, {1}) gives 6 << 2 | 1 << 16 = 0x10018.
uint32_t tir_word(unsigned bt, std::vector<unsigned> tqs, bool bitfield, bool continued) {
  tqs.resize(6, tqNil);
  return (bitfield ? 1u : 0u) | (continued ? 2u : 0u) | bt << 2 | tqs[4] << 8 | tqs[5] << 12 | tqs[0] << 16 |
         tqs[1] << 20 | tqs[2] << 24 | tqs[3] << 28;
}
// The file number keeps its low 12 bits and the index starts at bit 12, so rndx_word(1, 5) is
// 0x5001.
uint32_t rndx_word(unsigned rfd, unsigned index) { return (rfd & 0xfff) | index << 12; }

int Builder::file(const std::string& name, zel_vma adr, bool bigend) {
  files.push_back({});
  files.back().name = name;
  files.back().adr = adr;
  files.back().bigend = bigend;
  return static_cast<int>(files.size()) - 1;
}

int Builder::sym(const char* name, unsigned st, unsigned sc, zel_vma value, unsigned index) {
  Sym s{};
  s.s.st = st;
  s.s.sc = sc;
  s.s.value = value;
  s.s.index = index;
  s.named = name != nullptr;
  // The flag keeps a null name apart from an empty one: null ends up with iss 0, while "" gets a
  // string offset of its own in build.
  if (name != nullptr) s.name = name;
  cur().syms.push_back(s);
  return static_cast<int>(cur().syms.size()) - 1;
}

int Builder::aux(uint32_t word) {
  cur().aux.push_back(word);
  return static_cast<int>(cur().aux.size()) - 1;
}

// The file number is stored unchecked, so a test can pass -1 or a number past the last file.
int Builder::ext(int ifd, const char* name, unsigned st, unsigned sc, zel_vma value, unsigned index) {
  Ext e{};
  e.ifd = ifd;
  e.name = name;
  e.s.st = st;
  e.s.sc = sc;
  e.s.value = value;
  e.s.index = index;
  exts.push_back(e);
  return static_cast<int>(exts.size()) - 1;
}

void Builder::pdr(int isym, zel_vma adr, int lnLow, int lnHigh, long line_offset, int iline) {
  PDR p{};
  p.isym = isym;
  p.adr = adr;
  p.lnLow = lnLow;
  p.lnHigh = lnHigh;
  p.cbLineOffset = line_offset;
  p.iline = iline;
  p.regmask = 0x1234;
  p.frameoffset = 32;
  p.framereg = 29;
  cur().pdrs.push_back(p);
}

ecoff_symbolic_info* Builder::build() {
  // Emptying every buffer first lets build run again on the same builder without doubling its
  // tables.
  info_ = {};
  fdr_raw_.clear(), sym_raw_.clear(), ext_raw_.clear(), pdr_raw_.clear(), rfd_raw_.clear(), line_raw_.clear();
  aux_raw_.clear(), ss_.clear(), ssext_.clear();
  // Relative-file tables start at entry 1: a table at 0 reads as none.
  int nsym = 0, naux = 0, npdr = 0, nrfd = 1;
  put(rfd_raw_, 0);
  for (File& f : files) {
    // Each file's string space starts with an empty string, so that iss 0 is no name.
    int issBase = static_cast<int>(ss_.size());
    ss_.push_back('\0');
    // String offsets are relative to the file's own space. For "main.c" the name is at 1 and ends
    // with its null at 7, so the first named symbol gets iss 8.
    int rss = static_cast<int>(ss_.size() - issBase);
    ss_ += f.name;
    ss_.push_back('\0');
    for (Sym& s : f.syms) {
      s.s.iss = 0;
      if (s.named) {
        s.s.iss = static_cast<int>(ss_.size() - issBase);
        ss_ += s.name;
        ss_.push_back('\0');
      }
      put_sym(sym_raw_, s.s);
    }
    for (uint32_t w : f.aux) {
      aux_ext a;
      // Auxiliary words alone follow the file's byte order: 0x00010018 becomes 00 01 00 18 when
      // big-endian and 18 00 01 00 when little-endian.
      for (int i = 0; i < 4; i++) a.bytes[i] = static_cast<uint8_t>(f.bigend ? w >> (24 - 8 * i) : w >> (8 * i));
      aux_raw_.push_back(a);
    }
    for (const PDR& p : f.pdrs) {
      // Sixteen words in a fixed order that the swap record must read back. The two register
      // numbers pass through uint16_t so that a negative one does not sign-extend over the upper
      // half.
      for (uint32_t w : {p.adr, static_cast<uint32_t>(p.isym), static_cast<uint32_t>(p.iline),
                         static_cast<uint32_t>(p.regmask), static_cast<uint32_t>(p.regoffset),
                         static_cast<uint32_t>(p.iopt), static_cast<uint32_t>(p.fregmask),
                         static_cast<uint32_t>(p.fregoffset), static_cast<uint32_t>(p.frameoffset),
                         static_cast<uint32_t>(static_cast<uint16_t>(p.framereg)),
                         static_cast<uint32_t>(static_cast<uint16_t>(p.pcreg)), static_cast<uint32_t>(p.lnLow),
                         static_cast<uint32_t>(p.lnHigh), static_cast<uint32_t>(p.cbLineOffset), 0u, 0u})
        put(pdr_raw_, w);
    }
    // With no_rfd_table set the base reads as none, yet the entries are still written and counted
    // below.
    int rfdBase = f.no_rfd_table || f.rfds.empty() ? 0 : nrfd;
    for (int32_t r : f.rfds) put(rfd_raw_, static_cast<uint32_t>(r));
    int lineOffset = static_cast<int>(line_raw_.size());
    line_raw_.insert(line_raw_.end(), f.lines.begin(), f.lines.end());
    // The position of a word is its meaning: the patch step at the end of build rewrites words 4,
    // 5 and 12 to 15 by number, so reordering here must be matched there.
    const uint32_t fdr_words[kFdrWords] = {
        f.adr, static_cast<uint32_t>(f.stripped ? -1 : rss), static_cast<uint32_t>(issBase),
        static_cast<uint32_t>(ss_.size() - issBase), static_cast<uint32_t>(nsym),
        static_cast<uint32_t>(f.syms.size()), 0, static_cast<uint32_t>(f.lines.size() * 2 + 4), 0, 0,
        static_cast<uint32_t>(npdr), static_cast<uint32_t>(f.pdrs.size()), static_cast<uint32_t>(naux),
        static_cast<uint32_t>(f.aux.size()), static_cast<uint32_t>(rfdBase), static_cast<uint32_t>(f.rfds.size()),
        static_cast<uint32_t>(f.lang) | (f.bigend ? 0x80u : 0u), static_cast<uint32_t>(lineOffset),
        static_cast<uint32_t>(f.lines.size()), 0, 0, 0};
    for (uint32_t w : fdr_words) put(fdr_raw_, w);
    // The totals grow only after the descriptor is written, so that it holds where its slices
    // start and not where they end.
    nsym += static_cast<int>(f.syms.size());
    naux += static_cast<int>(f.aux.size());
    npdr += static_cast<int>(f.pdrs.size());
    nrfd += static_cast<int>(f.rfds.size());
  }
  for (Ext& e : exts) {
    // There is no leading empty string here, so the first external really does have its name at
    // iss 0.
    e.s.iss = static_cast<int>(ssext_.size());
    ssext_ += e.name;
    ssext_.push_back('\0');
    put(ext_raw_, 0);
    put(ext_raw_, static_cast<uint32_t>(e.ifd));
    put_sym(ext_raw_, e.s);
  }
  HDRR& h = info_.symbolic_header;
  h.ifdMax = static_cast<int>(files.size());
  h.isymMax = nsym;
  h.iauxMax = naux;
  h.ipdMax = npdr;
  h.crfd = nrfd;
  h.iextMax = static_cast<int>(exts.size());
  h.issMax = static_cast<int>(ss_.size());
  h.issExtMax = static_cast<int>(ssext_.size());
  h.cbLine = static_cast<int>(line_raw_.size());
  // Pointers are taken once all tables are complete, because a growing vector or string may move
  // its storage.
  info_.line = line_raw_.data();
  info_.external_pdr = pdr_raw_.data();
  info_.external_sym = sym_raw_.data();
  info_.external_aux = aux_raw_.data();
  info_.ss = ss_.data();
  info_.ssext = ssext_.data();
  info_.external_fdr = fdr_raw_.data();
  info_.external_rfd = rfd_raw_.data();
  info_.external_ext = ext_raw_.data();
  for (auto& [fd, patch] : fdr_patches) {
    FDR f;
    // A patch edits a decoded copy, and just the six base and count fields set below are stored
    // back; changes to other fields are lost.
    test_swap.swap_fdr_in(nullptr, fdr_raw_.data() + fd * kFdrWords * 4, &f);
    patch(f);
    uint8_t* p = fdr_raw_.data() + fd * kFdrWords * 4;
    auto set = [p](int word, uint32_t v) { memcpy(p + 4 * word, &v, 4); };
    set(4, f.isymBase), set(5, f.csym), set(12, f.iauxBase), set(13, f.caux), set(14, f.rfdBase), set(15, f.crfd);
  }
  return &info_;
}

Objfile::Objfile(const char* path) {
  // A reader error is turned into a test failure here instead of escaping from the constructor.
  dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { make(path); });
  EXPECT_EQ(e.reason, 0) << (e.message != nullptr ? e.message : "");
}

Objfile::Objfile(zel* file) {
  dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { make_from(file); });
  EXPECT_EQ(e.reason, 0) << (e.message != nullptr ? e.message : "");
}

void Objfile::make(const char* path) {
  // Start-up registers the readers (the ELF one opens the objfile) and makes the types.
  ixo::dorv::test::init_architecture();
  zel_init();
  zel* file = zel_openr(path, "default");
  EXPECT_TRUE(file != nullptr && zel_check_format(file, zel_object));
  make_from(file);
}

void Objfile::make_from(zel* file) {
  ixo::dorv::test::init_architecture();
  obj = allocate_objfile(file, 0);
  obj->flags &= ~OBJF_REORDERED;
  obj->num_sections = static_cast<int>(file->section_count);
  obj->section_offsets = static_cast<CORE_ADDR*>(obstack_alloc(&obj->objfile_obstack, sizeof(CORE_ADDR) * obj->num_sections));
  // Obstack memory is not cleared, and zero offsets make the addresses in the tests equal the
  // builder's values.
  memset(obj->section_offsets, 0, sizeof(CORE_ADDR) * obj->num_sections);
  init_objfile_sect_indices(obj);
  init_filename_language_table();
  init_psymbol_list(obj, 0);
  stop_whining = 0;
  // Complaint state is shared by the whole program, and the tests compare exact counts.
  clear_complaints(symfile_complaints, 0, 0);
}

Objfile::~Objfile() { free_objfile(obj); }

void read_psymtabs(objfile* obj, Builder& b) {
  // Collection must be open before the pass records minimal symbols, and lookups find them only
  // after the install step.
  init_minimal_symbol_collection();
  mdebug_build_psymtabs(obj, &test_swap, b.build());
  install_minimal_symbols(obj);
}

}  // namespace ecoff_test

#include "dorv/ecoff/tests/ecoff_builder.h"

#include <gtest/gtest.h>

#include <cstring>

#include "dorv/ecoff/mdebugread.h"
#include "dorv/exceptions.h"
#include "dorv/arch/tests/arch_env.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/symtab/complaints.h"
#include "dorv/tests/test_env.h"
#include "zel/zel.h"

namespace ecoff_test {

namespace {

void put(std::vector<uint8_t>& out, uint32_t w) {
  for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
}
uint32_t get(const void* p, int word) {
  const auto* b = static_cast<const uint8_t*>(p) + 4 * word;
  return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

constexpr uint32_t kSymWords = 3, kFdrWords = 22, kExtWords = 5, kPdrWords = 16, kRfdWords = 1;

uint32_t sym_flags(const SYMR& s) { return s.st | s.sc << 6 | s.index << 12; }
void put_sym(std::vector<uint8_t>& out, const SYMR& s) {
  put(out, s.iss);
  put(out, s.value);
  put(out, sym_flags(s));
}
void get_sym(const void* p, SYMR* s) {
  s->iss = static_cast<int32_t>(get(p, 0));
  s->value = get(p, 1);
  uint32_t f = get(p, 2);
  s->st = f & 0x3f;
  s->sc = (f >> 6) & 0x1f;
  s->reserved = 0;
  s->index = f >> 12;
}

void swap_sym_in(zel*, const void* p, SYMR* s) { get_sym(p, s); }
void swap_ext_in(zel*, const void* p, EXTR* e) {
  memset(e, 0, sizeof *e);
  uint32_t f = get(p, 0);
  e->jmptbl = f & 1;
  e->cobol_main = (f >> 1) & 1;
  e->weakext = (f >> 2) & 1;
  e->ifd = static_cast<int32_t>(get(p, 1));
  get_sym(static_cast<const uint8_t*>(p) + 8, &e->asym);
}
void swap_fdr_in(zel*, const void* p, FDR* f) {
  memset(f, 0, sizeof *f);
  f->adr = get(p, 0);
  f->rss = static_cast<int32_t>(get(p, 1));
  f->issBase = static_cast<int32_t>(get(p, 2));
  f->cbSs = static_cast<int32_t>(get(p, 3));
  f->isymBase = static_cast<int32_t>(get(p, 4));
  f->csym = static_cast<int32_t>(get(p, 5));
  f->ilineBase = static_cast<int32_t>(get(p, 6));
  f->cline = static_cast<int32_t>(get(p, 7));
  f->ioptBase = static_cast<int32_t>(get(p, 8));
  f->copt = static_cast<int32_t>(get(p, 9));
  f->ipdFirst = static_cast<uint16_t>(get(p, 10));
  f->cpd = static_cast<int16_t>(get(p, 11));
  f->iauxBase = static_cast<int32_t>(get(p, 12));
  f->caux = static_cast<int32_t>(get(p, 13));
  f->rfdBase = static_cast<int32_t>(get(p, 14));
  f->crfd = static_cast<int32_t>(get(p, 15));
  uint32_t flags = get(p, 16);
  f->lang = flags & 0x1f;
  f->fBigendian = (flags >> 7) & 1;
  f->cbLineOffset = static_cast<int32_t>(get(p, 17));
  f->cbLine = static_cast<int32_t>(get(p, 18));
}
void swap_pdr_in(zel*, const void* p, PDR* r) {
  memset(r, 0, sizeof *r);
  r->adr = get(p, 0);
  r->isym = static_cast<int32_t>(get(p, 1));
  r->iline = static_cast<int32_t>(get(p, 2));
  r->regmask = static_cast<int32_t>(get(p, 3));
  r->regoffset = static_cast<int32_t>(get(p, 4));
  r->iopt = static_cast<int32_t>(get(p, 5));
  r->fregmask = static_cast<int32_t>(get(p, 6));
  r->fregoffset = static_cast<int32_t>(get(p, 7));
  r->frameoffset = static_cast<int32_t>(get(p, 8));
  r->framereg = static_cast<int16_t>(get(p, 9));
  r->pcreg = static_cast<int16_t>(get(p, 10));
  r->lnLow = static_cast<int32_t>(get(p, 11));
  r->lnHigh = static_cast<int32_t>(get(p, 12));
  r->cbLineOffset = static_cast<int32_t>(get(p, 13));
}
void swap_rfd_in(zel*, const void* p, RFDT* r) { *r = static_cast<int32_t>(get(p, 0)); }
uint32_t aux_in(int bigend, const aux_ext* a) { return bigend ? zel_getb32(a->bytes) : zel_getl32(a->bytes); }
void swap_tir_in(int bigend, const aux_ext* a, TIR* t) {
  uint32_t w = aux_in(bigend, a);
  t->fBitfield = w & 1;
  t->continued = (w >> 1) & 1;
  t->bt = (w >> 2) & 0x3f;
  t->tq4 = (w >> 8) & 0xf;
  t->tq5 = (w >> 12) & 0xf;
  t->tq0 = (w >> 16) & 0xf;
  t->tq1 = (w >> 20) & 0xf;
  t->tq2 = (w >> 24) & 0xf;
  t->tq3 = (w >> 28) & 0xf;
}
void swap_rndx_in(int bigend, const aux_ext* a, RNDXR* r) {
  uint32_t w = aux_in(bigend, a);
  r->rfd = w & 0xfff;
  r->index = w >> 12;
}
bool read_debug_info(zel*, zel_section*, ecoff_symbolic_info*) {
  zel_set_error(zel_error_invalid_operation);
  return false;
}

}  // namespace

const ecoff_swap_ops test_swap = {
    kPdrWords * 4, kSymWords * 4, kFdrWords * 4, kRfdWords * 4, kExtWords * 4, swap_pdr_in, swap_sym_in,
    swap_fdr_in,   swap_rfd_in,   swap_ext_in,   swap_tir_in,   swap_rndx_in, read_debug_info,
};

uint32_t tir_word(unsigned bt, std::vector<unsigned> tqs, bool bitfield, bool continued) {
  tqs.resize(6, tqNil);
  return (bitfield ? 1u : 0u) | (continued ? 2u : 0u) | bt << 2 | tqs[4] << 8 | tqs[5] << 12 | tqs[0] << 16 |
         tqs[1] << 20 | tqs[2] << 24 | tqs[3] << 28;
}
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
  if (name != nullptr) s.name = name;
  cur().syms.push_back(s);
  return static_cast<int>(cur().syms.size()) - 1;
}

int Builder::aux(uint32_t word) {
  cur().aux.push_back(word);
  return static_cast<int>(cur().aux.size()) - 1;
}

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
      for (int i = 0; i < 4; i++) a.bytes[i] = static_cast<uint8_t>(f.bigend ? w >> (24 - 8 * i) : w >> (8 * i));
      aux_raw_.push_back(a);
    }
    for (const PDR& p : f.pdrs) {
      for (uint32_t w : {p.adr, static_cast<uint32_t>(p.isym), static_cast<uint32_t>(p.iline),
                         static_cast<uint32_t>(p.regmask), static_cast<uint32_t>(p.regoffset),
                         static_cast<uint32_t>(p.iopt), static_cast<uint32_t>(p.fregmask),
                         static_cast<uint32_t>(p.fregoffset), static_cast<uint32_t>(p.frameoffset),
                         static_cast<uint32_t>(static_cast<uint16_t>(p.framereg)),
                         static_cast<uint32_t>(static_cast<uint16_t>(p.pcreg)), static_cast<uint32_t>(p.lnLow),
                         static_cast<uint32_t>(p.lnHigh), static_cast<uint32_t>(p.cbLineOffset), 0u, 0u})
        put(pdr_raw_, w);
    }
    int rfdBase = f.no_rfd_table || f.rfds.empty() ? 0 : nrfd;
    for (int32_t r : f.rfds) put(rfd_raw_, static_cast<uint32_t>(r));
    int lineOffset = static_cast<int>(line_raw_.size());
    line_raw_.insert(line_raw_.end(), f.lines.begin(), f.lines.end());
    const uint32_t fdr_words[kFdrWords] = {
        f.adr, static_cast<uint32_t>(f.stripped ? -1 : rss), static_cast<uint32_t>(issBase),
        static_cast<uint32_t>(ss_.size() - issBase), static_cast<uint32_t>(nsym),
        static_cast<uint32_t>(f.syms.size()), 0, static_cast<uint32_t>(f.lines.size() * 2 + 4), 0, 0,
        static_cast<uint32_t>(npdr), static_cast<uint32_t>(f.pdrs.size()), static_cast<uint32_t>(naux),
        static_cast<uint32_t>(f.aux.size()), static_cast<uint32_t>(rfdBase), static_cast<uint32_t>(f.rfds.size()),
        static_cast<uint32_t>(f.lang) | (f.bigend ? 0x80u : 0u), static_cast<uint32_t>(lineOffset),
        static_cast<uint32_t>(f.lines.size()), 0, 0, 0};
    for (uint32_t w : fdr_words) put(fdr_raw_, w);
    nsym += static_cast<int>(f.syms.size());
    naux += static_cast<int>(f.aux.size());
    npdr += static_cast<int>(f.pdrs.size());
    nrfd += static_cast<int>(f.rfds.size());
  }
  for (Ext& e : exts) {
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
    swap_fdr_in(nullptr, fdr_raw_.data() + fd * kFdrWords * 4, &f);
    patch(f);
    uint8_t* p = fdr_raw_.data() + fd * kFdrWords * 4;
    auto set = [p](int word, uint32_t v) { memcpy(p + 4 * word, &v, 4); };
    set(4, f.isymBase), set(5, f.csym), set(12, f.iauxBase), set(13, f.caux), set(14, f.rfdBase), set(15, f.crfd);
  }
  return &info_;
}

Objfile::Objfile() {
  dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { make(); });
  EXPECT_EQ(e.reason, 0) << (e.message != nullptr ? e.message : "");
}

void Objfile::make() {
  // Start-up registers the readers (the ELF one opens the objfile) and makes the types.
  ixo::dorv::test::init_architecture();
  zel_init();
  zel* abfd = zel_openr("/usr/lib/i386-linux-gnu/libc.so.6", "default");
  EXPECT_TRUE(abfd != nullptr && zel_check_format(abfd, zel_object));
  obj = allocate_objfile(abfd, 0);
  obj->flags &= ~OBJF_REORDERED;
  obj->num_sections = static_cast<int>(abfd->section_count);
  obj->section_offsets = static_cast<CORE_ADDR*>(obstack_alloc(&obj->objfile_obstack, sizeof(CORE_ADDR) * obj->num_sections));
  memset(obj->section_offsets, 0, sizeof(CORE_ADDR) * obj->num_sections);
  init_objfile_sect_indices(obj);
  init_filename_language_table();
  init_psymbol_list(obj, 0);
  stop_whining = 0;
  clear_complaints(symfile_complaints, 0, 0);
}

Objfile::~Objfile() { free_objfile(obj); }

void read_psymtabs(objfile* obj, Builder& b) {
  init_minimal_symbol_collection();
  mdebug_build_psymtabs(obj, &test_swap, b.build());
  install_minimal_symbols(obj);
}

}  // namespace ecoff_test

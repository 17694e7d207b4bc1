// The test back end's swap record: every field of a record one 32-bit little-endian word
// (bit fields packed into one word), auxiliary words in the byte order asked for.
#include <cstring>

#include "dorv/ecoff/tests/test_swap.h"
#include "zel/zel.h"

namespace ecoff_test {

namespace {

// Bytes are combined by shifting, so the result does not depend on the host's byte order or on
// alignment. The top byte is widened to unsigned first, since shifting a value of 0x80 or more by
// 24 would reach an int's sign bit.
uint32_t get(const void* p, int word) {
  const auto* b = static_cast<const uint8_t*>(p) + 4 * word;
  return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

// The third word packs st in bits 0 to 5, sc in bits 6 to 10 and index in bits 12 to 31; bit 11 is
// ignored. For example, 0xf046 gives st 6, sc 1 and index 15.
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
  // The embedded symbol starts at byte 8, after the two words read above; with its three words
  // this makes up the five of kExtWords.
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
  // The first procedure index is unsigned and the count below is signed, so the same low bits
  // 0xffff read as 65535 here and as -1 there.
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
// Unlike the other records, auxiliary words have a byte order chosen per call, so one table can be
// read either way.
uint32_t aux_in(int bigend, const aux_ext* a) { return bigend ? zel_getb32(a->bytes) : zel_getl32(a->bytes); }
// The qualifiers are not in numeric order: tq4 and tq5 sit below tq0. The word 0x00110008 has bt 2
// with tq0 and tq1 both 1.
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
// The low 12 bits are the relative file and the upper 20 the index, so 0x1001 means file 1, index
// 1.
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

// The initializer is positional: five record sizes in bytes, then the functions, in the order
// ecoff_swap_ops declares them. A symbol is 3 * 4 = 12 bytes.
const ecoff_swap_ops test_swap = {
    kPdrWords * 4, kSymWords * 4, kFdrWords * 4, kRfdWords * 4, kExtWords * 4, swap_pdr_in, swap_sym_in,
    swap_fdr_in,   swap_rfd_in,   swap_ext_in,   swap_tir_in,   swap_rndx_in, read_debug_info,
};

}  // namespace ecoff_test

// Bounded access to one file's ECOFF symbolic information. The header's counts bound
// every table; the file descriptors are checked against them once, when they are swapped
// in, so that a descriptor's own counts can be trusted afterwards.
#include <cstring>

#include "dorv/ecoff/mdebug_internal.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/symtab/complaints.h"
#include "dorv/text/utils.h"
#include "zel/zel.h"

// Keeps one global state for the file being read and turns that file's table indexes into
// host-form records, strings and section offsets. mdebug_set_current has to run first, because the
// accessors take the tables, the swap operations and the objfile from that state. A lookup
// compares its index with a count, finds the raw entry by base and entry size, and swaps it into
// the caller's record. A bad index is answered with false, -1, a null pointer or an empty string,
// so callers can chain lookups and test the last one.
mdebug_reader_state mdebug_state;
// This strong definition takes the place of the weak one in the stabs entries at link time. It is
// set while a partial symtab is being expanded.
objfile* current_objfile;

// The cast is unchecked, so pst has to belong to this reader; psymtab_to_symtab_1 compares
// read_symtab before it treats a dependency as one of its own.
ecoff_psymtab_private* PST_PRIVATE(partial_symtab* pst) {
  return static_cast<ecoff_psymtab_private*>(pst->read_symtab_private);
}

// Stores the pointers without copying what they point to, so the tables must outlive the reading.
void mdebug_set_current(objfile* objfile, zel* file, const ecoff_swap_ops* swap, ecoff_symbolic_info* info,
                        pending_type** pending) {
  mdebug_state.objfile = objfile;
  mdebug_state.cur_zel = file;
  mdebug_state.debug_swap = swap;
  mdebug_state.debug_info = info;
  mdebug_state.pending_list = pending;
  // A descriptor of the previous file would not match the new tables. The caller selects one after
  // this call.
  mdebug_state.cur_fdr = nullptr;
  mdebug_state.cur_fd = -1;
}

namespace {

const HDRR& header() { return mdebug_state.debug_info->symbolic_header; }

// A count of zero or less admits no index; a count of 5 admits 0 to 4.
bool inside(long index, long count) { return index >= 0 && index < count; }

// A string of a string space of size bytes at offset, or "" when it does not lie whole
// inside the space.
const char* string_in(const char* space, long size, long offset) {
  if (space == nullptr || !inside(offset, size)) return "";
  // The search stops at the end of the space: with size 10 and offset 7, three bytes are looked
  // at.
  const void* nul = memchr(space + offset, '\0', static_cast<size_t>(size - offset));
  return nul != nullptr ? space + offset : "";
}

}  // namespace

// The result points into the swapped-in array and is not a copy. The null test of info comes first
// because header() goes through the same pointer.
FDR* mdebug_fdr(long fd) {
  ecoff_symbolic_info* info = mdebug_state.debug_info;
  if (info == nullptr || info->fdr == nullptr || !inside(fd, header().ifdMax)) return nullptr;
  return info->fdr + fd;
}

// Works by pointer subtraction, so fdr must come from the current file's array. A null fdr gives
// -1, the number that also stands for no file.
int mdebug_fdr_index(const FDR* fdr) {
  return fdr == nullptr ? -1 : static_cast<int>(fdr - mdebug_state.debug_info->fdr);
}

// index counts from the file's first symbol: isymBase 100 and index 3 read entry 103. On false,
// out and raw are left untouched. raw receives the address of the unswapped record, which the
// pending types use as the symbol's identity.
bool mdebug_local_symbol(const FDR* fdr, long index, SYMR* out, const void** raw) {
  if (fdr == nullptr || !inside(index, fdr->csym)) return false;
  const ecoff_swap_ops* swap = mdebug_state.debug_swap;
  // The size of an external record is known only from the swap record, so the address is computed
  // in bytes.
  const char* p = static_cast<const char*>(mdebug_state.debug_info->external_sym) +
                  static_cast<size_t>(fdr->isymBase + index) * swap->external_sym_size;
  swap->swap_sym_in(mdebug_state.cur_zel, p, out);
  if (raw != nullptr) *raw = p;
  return true;
}

// iss is relative to the file's own strings: issBase 200 and iss 5 give offset 205 of the whole
// space.
const char* mdebug_local_string(const FDR* fdr, long iss) {
  if (fdr == nullptr || !inside(iss, fdr->cbSs)) return "";
  return string_in(mdebug_state.debug_info->ss, header().issMax, fdr->issBase + iss);
}

const char* mdebug_external_string(long iss) {
  return string_in(mdebug_state.debug_info->ssext, header().issExtMax, iss);
}

// Makes a file's auxiliary index absolute without checking it against the table. An overflowing
// sum gives -1, which the auxiliary accessors refuse.
long mdebug_aux_index(const FDR* fdr, long index) {
  long absolute;
  if (fdr == nullptr || __builtin_add_overflow(fdr->iauxBase, index, &absolute)) return -1;
  return absolute;
}

// The byte order is an argument because it belongs to the file descriptor (fBigendian) and not to
// the table as a whole.
bool mdebug_aux_word(long index, bool bigend, uint32_t* out) {
  if (!inside(index, header().iauxMax) || mdebug_state.debug_info->external_aux == nullptr) return false;
  const aux_ext* a = mdebug_state.debug_info->external_aux + index;
  *out = bigend ? zel_getb32(a->bytes) : zel_getl32(a->bytes);
  return true;
}

namespace {

// An auxiliary entry converted by one of the swap record's auxiliary operations.
template <typename Record>
bool aux_record(long index, bool bigend, void (*swap)(int, const aux_ext*, Record*), Record* out) {
  if (!inside(index, header().iauxMax) || mdebug_state.debug_info->external_aux == nullptr) return false;
  swap(bigend, mdebug_state.debug_info->external_aux + index, out);
  return true;
}

}  // namespace

// Takes an absolute index, as mdebug_aux_index returns it.
bool mdebug_aux_tir(long index, bool bigend, TIR* out) {
  return aux_record(index, bigend, mdebug_state.debug_swap->swap_tir_in, out);
}

bool mdebug_aux_rndx(long index, bool bigend, RNDXR* out) {
  return aux_record(index, bigend, mdebug_state.debug_swap->swap_rndx_in, out);
}

// index is absolute, so callers add the file's ipdFirst before the call.
bool mdebug_pdr(long index, PDR* out) {
  if (!inside(index, header().ipdMax)) return false;
  const ecoff_swap_ops* swap = mdebug_state.debug_swap;
  swap->swap_pdr_in(mdebug_state.cur_zel,
                    static_cast<const char*>(mdebug_state.debug_info->external_pdr) +
                        static_cast<size_t>(index) * swap->external_pdr_size,
                    out);
  return true;
}

// index is absolute here too; get_rfd adds rfdBase.
bool mdebug_rfd(long index, RFDT* out) {
  if (!inside(index, header().crfd)) return false;
  const ecoff_swap_ops* swap = mdebug_state.debug_swap;
  swap->swap_rfd_in(mdebug_state.cur_zel,
                    static_cast<const char*>(mdebug_state.debug_info->external_rfd) +
                        static_cast<size_t>(index) * swap->external_rfd_size,
                    out);
  return true;
}

// fdr must not be null. The two special values are tested before the string lookup, since 0 would
// otherwise pass as an ordinary offset.
const char* fdr_name(const FDR* fdr) {
  if (fdr->rss == -1) return "<stripped file>";
  if (fdr->rss == 0) return "<NFY>";
  return mdebug_local_string(fdr, fdr->rss);
}

// Translates a file number as used inside file fd into an absolute one. With rfdBase 40, rf 2
// reads entry 42 and takes the number stored there; with rfdBase 0 there is no table, and rf is
// already absolute.
int get_rfd(int fd, long rf) {
  const FDR* fh = mdebug_fdr(fd);
  if (fh == nullptr) return -1;
  long target = rf;
  if (fh->rfdBase != 0) {
    RFDT rfd;
    if (!inside(rf, fh->crfd) || !mdebug_rfd(fh->rfdBase + rf, &rfd)) return -1;
    target = rfd;
  }
  // The number comes from the file on both paths, so it is checked once more; a result other than
  // -1 can be handed to mdebug_fdr.
  return mdebug_fdr(target) != nullptr ? static_cast<int>(target) : -1;
}

namespace {

bool offset_of(int index, const char* what, CORE_ADDR* out) {
  objfile* objfile = mdebug_state.objfile;
  // A section that was not found fails with a complaint instead of an error, so that the caller
  // can drop one symbol and go on. out is not written then.
  if (index < 0 || index >= objfile->num_sections) {
    complaint(symfile_complaints, "%s", what);
    return false;
  }
  *out = objfile->section_offsets[index];
  return true;
}

}  // namespace

bool mdebug_text_offset(CORE_ADDR* out) {
  return offset_of(mdebug_state.objfile->sect_index_text, _("sect_index_text not initialized"), out);
}
bool mdebug_data_offset(CORE_ADDR* out) {
  return offset_of(mdebug_state.objfile->sect_index_data, _("sect_index_data not initialized"), out);
}
bool mdebug_bss_offset(CORE_ADDR* out) {
  return offset_of(mdebug_state.objfile->sect_index_bss, _("Section index is uninitialized"), out);
}
// This section's index is looked up by name at each call, not read from a field of the objfile.
bool mdebug_sbss_offset(CORE_ADDR* out) {
  return offset_of(get_section_index(mdebug_state.objfile, ".sbss"), _("Section index is uninitialized"), out);
}

bool mdebug_class_offset(unsigned sc, bool is_end, CORE_ADDR* out) {
  *out = 0;
  // The value of an end symbol in text is a length from the procedure's start, not an address, so
  // it gets offset 0 and needs no text section.
  if (sc_is_text(sc)) return is_end || mdebug_text_offset(out);
  if (sc_is_data(sc)) return mdebug_data_offset(out);
  if (sc == scBss || sc == scSBss) return mdebug_bss_offset(out);
  // The remaining classes are not moved with a section: true with offset 0. False means that a
  // needed section is absent.
  return true;
}

// Tells from one member whether its block is an enumeration, going by the lack of a real type. An
// auxiliary entry that cannot be read counts as no enumeration.
bool member_marks_enum(const FDR* fdr, const SYMR* member, zel_vma block_value) {
  if (member->st != stMember) return false;
  if (member->index == indexNil) return true;
  if (member->index == 0 && block_value == 0) return true;
  TIR tir;
  if (!mdebug_aux_tir(mdebug_aux_index(fdr, member->index), fdr->fBigendian, &tir)) return false;
  // The qualifier has to be nil as well: a pointer to void also has void as its basic type, but is
  // an ordinary structure member.
  return tir.tq0 == tqNil &&
         (tir.bt == btNil || tir.bt == btVoid || (tir.bt == btEnum && block_value == 0));
}

// The complaint helpers from here on report and return, so the caller still has to skip or repair
// the symbol itself.
void index_complaint(const char* name) { complaint(symfile_complaints, _("bad aux index at symbol %s"), name); }
void unknown_ext_complaint(const char* name) {
  complaint(symfile_complaints, _("unknown external symbol %s"), name);
}
void basic_type_complaint(int bt, const char* name) {
  complaint(symfile_complaints, _("cannot map ECOFF basic type 0x%x for %s"), bt, name);
}
void bad_tag_guess_complaint(const char* name) {
  complaint(symfile_complaints, _("guessed tag type of %s incorrectly"), name);
}
void bad_rfd_entry_complaint(const char* name, int file, int index) {
  complaint(symfile_complaints, _("bad rfd entry for %s: file %d, index %d"), name, file, index);
}
void unexpected_type_code_complaint(const char* name) {
  complaint(symfile_complaints, _("unexpected type code for %s"), name);
}
void function_outside_compilation_unit_complaint(const char* name) {
  complaint(symfile_complaints, _("function `%s' appears to be defined outside of all compilation units"), name);
}

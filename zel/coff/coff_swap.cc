// The plain swap routines of the PE/EFI back end: symbol, auxiliary, line-number and
// relocation entries and the 152-byte file-header window, between their little-endian
// external form and the in-memory records. The optional and section headers, whose
// conversion adjusts image values, are in pe_headers.cc.
#include <cstring>
#include <ctime>

#include "zel/coff/coff_backend.h"

namespace {

constexpr uint32_t dos_stub_words[16] = {
    0x0eba1f0e, 0xcd09b400, 0x4c01b821, 0x685421cd, 0x70207369, 0x72676f72,
    0x63206d61, 0x6f6e6e61, 0x65622074, 0x6e757220, 0x206e6920, 0x20534f44,
    0x65646f6d, 0x0a0d0d2e, 0x24,       0};

inline const uint8_t* b(const void* p) { return static_cast<const uint8_t*>(p); }
inline uint8_t* b(void* p) { return static_cast<uint8_t*>(p); }

// A section symbol (class 104) names its section: find it by name, or make an empty one
// numbered after the highest existing number.
void resolve_section_symbol(zel* file, coff_symbol_entry* in) {
  in->n_value = 0;
  if (in->n_scnum == 0) {
    char name[9];
    std::memcpy(name, in->n_name_u.n_name, 8);
    name[8] = 0;
    int highest = 0;
    for (zel_section* s = file->sections; s != nullptr; s = s->next) {
      if (std::strcmp(s->name, name) == 0) {
        in->n_scnum = static_cast<int16_t>(coff_target_index(s));
        break;
      }
      if (coff_target_index(s) > highest) highest = coff_target_index(s);
    }
    if (in->n_scnum == 0) {
      char* copy = static_cast<char*>(zel_alloc(file, 9));
      if (copy == nullptr) return;
      std::memcpy(copy, name, 9);
      zel_section* sec =
          zel_make_section_anyway_with_flags(file, copy, SEC_HAS_CONTENTS | SEC_ALLOC | SEC_DATA | SEC_LOAD);
      if (sec == nullptr) return;
      sec->vma = sec->lma = 0;
      sec->size = 0;
      sec->contents_position = sec->relocations_position = sec->lines_position = 0;
      sec->relocation_count = sec->line_number_count = 0;
      sec->alignment_power = 2;
      sec->format_index = highest + 1;
      in->n_scnum = static_cast<int16_t>(sec->format_index);
    }
  }
  in->n_sclass = C_STAT;
}

}  // namespace

void _zel_pei_swap_sym_in(zel* file, const void* ext, coff_symbol_entry* in) {
  const uint8_t* e = b(ext);
  if (e[0] == 0) {
    in->n_name_u.n.zeroes = 0;
    in->n_name_u.n.offset = H_GET_32(file, e + 4);
  } else {
    std::memcpy(in->n_name_u.n_name, e, 8);
  }
  in->n_value = H_GET_32(file, e + 8);
  in->n_scnum = static_cast<int16_t>(H_GET_16(file, e + 12));
  in->n_type = static_cast<uint16_t>(H_GET_16(file, e + 14));
  in->n_sclass = e[16];
  in->n_numaux = e[17];
  in->n_flags = 0;
  if (in->n_sclass == C_SECTION) resolve_section_symbol(file, in);
}

unsigned _zel_pei_swap_sym_out(zel* file, const coff_symbol_entry* in, void* ext) {
  uint8_t* e = b(ext);
  if (in->n_name_u.n_name[0] == 0) {
    H_PUT_32(file, 0, e);
    H_PUT_32(file, static_cast<uint32_t>(in->n_name_u.n.offset), e + 4);
  } else {
    std::memcpy(e, in->n_name_u.n_name, 8);
  }
  H_PUT_32(file, in->n_value, e + 8);
  H_PUT_16(file, static_cast<uint16_t>(in->n_scnum), e + 12);
  H_PUT_16(file, in->n_type, e + 14);
  e[16] = in->n_sclass;
  e[17] = in->n_numaux;
  return COFF_SYMESZ;
}

namespace {

bool aux_has_fcn_fields(int type, int sclass) {
  return sclass == C_BLOCK || sclass == C_FCN || coff_isfcn(static_cast<unsigned>(type)) ||
         sclass == C_STRTAG || sclass == C_UNTAG || sclass == C_ENTAG;
}

bool aux_is_section_form(int type, int sclass) {
  return (sclass == C_STAT || sclass == C_LEAFSTAT || sclass == C_HIDDEN) && type == 0;
}

}  // namespace

void _zel_pei_swap_aux_in(zel* file, const void* ext, int type, int sclass, int, int,
                          coff_aux_entry* in) {
  const uint8_t* e = b(ext);
  std::memset(in, 0, sizeof *in);
  if (sclass == C_FILE) {
    if (e[0] == 0) {
      in->x_file.x_n.x_zeroes = 0;
      in->x_file.x_n.x_offset = H_GET_32(file, e + 4);
    } else {
      std::memcpy(in->x_file.x_fname, e, COFF_FILNMLEN);
    }
    return;
  }
  if (aux_is_section_form(type, sclass)) {
    in->x_scn.x_scnlen = H_GET_32(file, e);
    in->x_scn.x_nreloc = static_cast<uint16_t>(H_GET_16(file, e + 4));
    in->x_scn.x_nlinno = static_cast<uint16_t>(H_GET_16(file, e + 6));
    in->x_scn.x_checksum = H_GET_32(file, e + 8);
    in->x_scn.x_associated = static_cast<uint16_t>(H_GET_16(file, e + 12));
    in->x_scn.x_comdat = e[14];
    return;
  }
  in->x_sym.x_tagndx = H_GET_32(file, e);
  in->x_sym.x_tvndx = static_cast<uint16_t>(H_GET_16(file, e + 16));
  if (aux_has_fcn_fields(type, sclass)) {
    in->x_sym.x_fcnary.x_fcn.x_lnnoptr = H_GET_32(file, e + 8);
    in->x_sym.x_fcnary.x_fcn.x_endndx = H_GET_32(file, e + 12);
  } else {
    for (int i = 0; i < 4; ++i)
      in->x_sym.x_fcnary.x_dimen[i] = static_cast<uint16_t>(H_GET_16(file, e + 8 + 2 * i));
  }
  if (coff_isfcn(static_cast<unsigned>(type))) {
    in->x_sym.x_misc.x_fsize = H_GET_32(file, e + 4);
  } else {
    in->x_sym.x_misc.x_lnsz.x_lnno = static_cast<uint16_t>(H_GET_16(file, e + 4));
    in->x_sym.x_misc.x_lnsz.x_size = static_cast<uint16_t>(H_GET_16(file, e + 6));
  }
}

unsigned _zel_pei_swap_aux_out(zel* file, const coff_aux_entry* in, int type, int sclass, int,
                               int, void* ext) {
  uint8_t* e = b(ext);
  std::memset(e, 0, COFF_AUXESZ);
  if (sclass == C_FILE) {
    if (in->x_file.x_fname[0] == 0) {
      H_PUT_32(file, 0, e);
      H_PUT_32(file, in->x_file.x_n.x_offset, e + 4);
    } else {
      std::memcpy(e, in->x_file.x_fname, COFF_FILNMLEN);
    }
    return COFF_AUXESZ;
  }
  if (aux_is_section_form(type, sclass)) {
    H_PUT_32(file, in->x_scn.x_scnlen, e);
    H_PUT_16(file, in->x_scn.x_nreloc, e + 4);
    H_PUT_16(file, in->x_scn.x_nlinno, e + 6);
    H_PUT_32(file, in->x_scn.x_checksum, e + 8);
    H_PUT_16(file, in->x_scn.x_associated, e + 12);
    e[14] = in->x_scn.x_comdat;
    return COFF_AUXESZ;
  }
  H_PUT_32(file, static_cast<uint32_t>(in->x_sym.x_tagndx), e);
  H_PUT_16(file, in->x_sym.x_tvndx, e + 16);
  if (aux_has_fcn_fields(type, sclass)) {
    H_PUT_32(file, in->x_sym.x_fcnary.x_fcn.x_lnnoptr, e + 8);
    H_PUT_32(file, static_cast<uint32_t>(in->x_sym.x_fcnary.x_fcn.x_endndx), e + 12);
  } else {
    for (int i = 0; i < 4; ++i) H_PUT_16(file, in->x_sym.x_fcnary.x_dimen[i], e + 8 + 2 * i);
  }
  if (coff_isfcn(static_cast<unsigned>(type))) {
    H_PUT_32(file, in->x_sym.x_misc.x_fsize, e + 4);
  } else {
    H_PUT_16(file, in->x_sym.x_misc.x_lnsz.x_lnno, e + 4);
    H_PUT_16(file, in->x_sym.x_misc.x_lnsz.x_size, e + 6);
  }
  return COFF_AUXESZ;
}

void _zel_pei_swap_lineno_in(zel* file, const void* ext, coff_line_record* in) {
  in->l_addr.l_paddr = H_GET_32(file, b(ext));
  in->l_lnno = static_cast<uint16_t>(H_GET_16(file, b(ext) + 4));
}

unsigned _zel_pei_swap_lineno_out(zel* file, const coff_line_record* in, void* ext) {
  H_PUT_32(file, in->l_addr.l_paddr, b(ext));
  H_PUT_16(file, in->l_lnno, b(ext) + 4);
  return COFF_LINESZ;
}

void coff_swap_reloc_in(zel* file, const void* ext, coff_reloc_record* in) {
  in->r_vaddr = H_GET_32(file, b(ext));
  in->r_symndx = static_cast<int32_t>(H_GET_32(file, b(ext) + 4));
  in->r_type = static_cast<uint16_t>(H_GET_16(file, b(ext) + 8));
  in->r_offset = 0;
}

unsigned coff_swap_reloc_out(zel* file, const coff_reloc_record* in, void* ext) {
  H_PUT_32(file, in->r_vaddr, b(ext));
  H_PUT_32(file, static_cast<uint32_t>(in->r_symndx), b(ext) + 4);
  H_PUT_16(file, in->r_type, b(ext) + 8);
  return COFF_RELSZ;
}

void coff_swap_filehdr_in(zel* file, const void* ext, coff_file_header* in) {
  const uint8_t* e = b(ext) + COFF_DOS_HEADER_SIZE + 4;
  in->f_magic = static_cast<uint16_t>(H_GET_16(file, e));
  in->f_nscns = static_cast<uint16_t>(H_GET_16(file, e + 2));
  in->f_timdat = static_cast<int32_t>(H_GET_32(file, e + 4));
  in->f_symptr = H_GET_32(file, e + 8);
  in->f_nsyms = static_cast<int32_t>(H_GET_32(file, e + 12));
  in->f_opthdr = static_cast<uint16_t>(H_GET_16(file, e + 16));
  in->f_flags = static_cast<uint16_t>(H_GET_16(file, e + 18));
  // A symbol count without a table means the symbols were stripped.
  if (in->f_nsyms != 0 && in->f_symptr == 0) {
    in->f_nsyms = 0;
    in->f_flags |= IMAGE_FILE_LOCAL_SYMS_STRIPPED;
  }
}

namespace {

unsigned put_coff_header(zel* file, const coff_file_header* in, uint8_t* e) {
  H_PUT_16(file, in->f_magic, e);
  H_PUT_16(file, in->f_nscns, e + 2);
  H_PUT_32(file, static_cast<uint32_t>(in->f_timdat), e + 4);
  H_PUT_32(file, in->f_symptr, e + 8);
  H_PUT_32(file, static_cast<uint32_t>(in->f_nsyms), e + 12);
  H_PUT_16(file, in->f_opthdr, e + 16);
  H_PUT_16(file, in->f_flags, e + 18);
  return COFF_PE_FILHSZ;
}

}  // namespace

unsigned _zel_pei_only_swap_filehdr_out(zel* file, coff_file_header* in, void* ext) {
  if (pe_data(file)->has_reloc_section) in->f_flags &= ~IMAGE_FILE_RELOCS_STRIPPED;
  if (pe_data(file)->dll) in->f_flags |= IMAGE_FILE_DLL;
  in->e_magic = IMAGE_DOS_SIGNATURE;
  in->e_cblp = 0x90;
  in->e_cp = 3;
  in->e_crlc = 0;
  in->e_cparhdr = 4;
  in->e_minalloc = 0;
  in->e_maxalloc = 0xffff;
  in->e_ss = 0;
  in->e_sp = 0xb8;
  in->e_csum = 0;
  in->e_ip = 0;
  in->e_cs = 0;
  in->e_lfarlc = 0x40;
  in->e_ovno = 0;
  std::memset(in->e_res, 0, sizeof in->e_res);
  in->e_oemid = in->e_oeminfo = 0;
  std::memset(in->e_res2, 0, sizeof in->e_res2);
  in->e_lfanew = 0x80;
  std::memcpy(in->dos_message, dos_stub_words, sizeof dos_stub_words);
  in->nt_signature = IMAGE_NT_SIGNATURE;
  in->f_timdat = static_cast<int32_t>(std::time(nullptr));

  uint8_t* e = b(ext);
  const uint16_t words[14] = {in->e_magic, in->e_cblp,     in->e_cp,     in->e_crlc, in->e_cparhdr,
                              in->e_minalloc, in->e_maxalloc, in->e_ss, in->e_sp,   in->e_csum,
                              in->e_ip,    in->e_cs,       in->e_lfarlc, in->e_ovno};
  for (int i = 0; i < 14; ++i) H_PUT_16(file, words[i], e + 2 * i);
  for (int i = 0; i < 4; ++i) H_PUT_16(file, in->e_res[i], e + 28 + 2 * i);
  H_PUT_16(file, in->e_oemid, e + 36);
  H_PUT_16(file, in->e_oeminfo, e + 38);
  for (int i = 0; i < 10; ++i) H_PUT_16(file, in->e_res2[i], e + 40 + 2 * i);
  H_PUT_32(file, in->e_lfanew, e + 60);
  for (int i = 0; i < 16; ++i) H_PUT_32(file, in->dos_message[i], e + 64 + 4 * i);
  H_PUT_32(file, in->nt_signature, e + 128);
  put_coff_header(file, in, e + 132);
  return COFF_FILHSZ;
}

unsigned _zel_pe_only_swap_filehdr_out(zel* file, coff_file_header* in, void* ext) {
  return put_coff_header(file, in, b(ext));
}

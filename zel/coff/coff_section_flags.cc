// Section characteristics to library section flags and back, and the COMDAT rules: a
// COMDAT section's selection lives in the auxiliary entry of its section symbol, and its
// COMDAT symbol is the next symbol of the section (for ".text$foo", the one named "_foo").
#include <algorithm>
#include <cstring>

#include "zel/coff/coff_backend.h"

namespace {

struct unhandled_bit {
  uint32_t bit;
  const char* name;
};
constexpr unhandled_bit unhandled[] = {
    {0x1, "STYP_DSECT"},          {0x4, "STYP_GROUP"},
    {0x10, "STYP_COPY"},          {0x100, "IMAGE_SCN_LNK_OTHER"},
    {0x400, "STYP_OVER"},         {0x4000000, "IMAGE_SCN_MEM_NOT_CACHED"},
};

// The first raw symbol entry whose section number is INDEX (the entry count when none). The
// walk that finds a COMDAT section's symbols starts there, so that a file of many COMDAT
// sections is read in one pass over its symbols, not one per section.
uint32_t first_symbol_of(zel* file, int index) {
  coff_file_data* cd = coff_data(file);
  uint32_t count = cd->raw_syment_count;
  if (cd->first_symbol_of_section == nullptr) {
    const coff_backend_record* bk = coff_backend(file);
    auto scnum_at = [&](uint32_t i, unsigned* numaux) {
      coff_symbol_entry isym{};
      bk->_zel_coff_swap_sym_in(file, cd->external_syms + uint64_t{i} * COFF_SYMESZ, &isym);
      *numaux = isym.n_numaux;
      return isym.n_scnum;
    };
    int highest = 0;
    unsigned numaux;
    for (uint32_t i = 0; i < count; i += 1 + numaux) highest = std::max<int>(highest, scnum_at(i, &numaux));
    auto* first = static_cast<uint32_t*>(
        zel_alloc2(file, static_cast<zel_size_type>(highest) + 1, sizeof(uint32_t)));
    if (first == nullptr) return 0;  // the plain walk from the start
    for (int n = 0; n <= highest; ++n) first[n] = count;
    for (uint32_t i = 0; i < count; i += 1 + numaux) {
      int n = scnum_at(i, &numaux);
      if (n > 0 && first[n] == count) first[n] = i;
    }
    cd->first_symbol_of_section = first;
    cd->first_symbol_count = static_cast<uint32_t>(highest) + 1;
  }
  if (index <= 0 || static_cast<uint32_t>(index) >= cd->first_symbol_count) return count;
  return cd->first_symbol_of_section[index];
}

// Records the COMDAT symbol of SECTION and the duplicates rule of its selection.
uint32_t handle_COMDAT(zel* file, uint32_t sec_flags, const char* name, zel_section* section) {
  sec_flags |= SEC_LINK_ONCE;
  if (!_zel_coff_get_external_symbols(file)) return sec_flags;
  const coff_backend_record* bk = coff_backend(file);
  coff_file_data* cd = coff_data(file);
  const uint8_t* esym = cd->external_syms;
  uint32_t count = cd->raw_syment_count;
  int seen_state = 0;
  const char* target_name = nullptr;
  uint32_t start = first_symbol_of(file, coff_target_index(section));
  for (uint32_t i = start; i < count;) {
    const uint8_t* raw = esym + uint64_t{i} * COFF_SYMESZ;
    coff_symbol_entry isym{};
    bk->_zel_coff_swap_sym_in(file, raw, &isym);
    uint32_t this_index = i;
    i += 1 + isym.n_numaux;
    if (isym.n_scnum != coff_target_index(section)) continue;
    char buf[9];
    const char* symname = _zel_coff_internal_syment_name(file, &isym, buf);
    if (symname == nullptr) {
      // Names that cannot be read leave the section without a COMDAT record.
      _zel_error_handler(ZEL_TEXT("%B: warning: COMDAT section `%s' has no section symbol"),
                         file, name);
      return sec_flags;
    }
    if (seen_state == 0) {
      if (isym.n_sclass != C_STAT || isym.n_type != 0 || isym.n_value != 0 ||
          isym.n_numaux == 0 || this_index + 1 >= count) {
        _zel_error_handler(ZEL_TEXT("%B: warning: COMDAT section `%s' has no section symbol"),
                           file, name);
        return sec_flags;
      }
      if (std::strcmp(name, symname) != 0)
        _zel_error_handler(
            ZEL_TEXT("%B: warning: COMDAT symbol '%s' does not match section name '%s'"), file,
            symname, name);
      coff_aux_entry aux{};
      bk->_zel_coff_swap_aux_in(file, raw + COFF_SYMESZ, isym.n_type, isym.n_sclass, 0,
                                isym.n_numaux, &aux);
      const char* dollar = std::strchr(name, '$');
      if (dollar != nullptr) {
        seen_state = 2;
        target_name = dollar + 1;
      } else {
        seen_state = 1;
      }
      switch (aux.x_scn.x_comdat) {
        case IMAGE_COMDAT_SELECT_NODUPLICATES:
        case IMAGE_COMDAT_SELECT_ASSOCIATIVE:
          sec_flags &= ~SEC_LINK_ONCE;
          break;
        case IMAGE_COMDAT_SELECT_SAME_SIZE:
          sec_flags = (sec_flags & ~SEC_LINK_DUPLICATES) | SEC_LINK_DUPLICATES_SAME_SIZE;
          break;
        case IMAGE_COMDAT_SELECT_EXACT_MATCH:
          sec_flags = (sec_flags & ~SEC_LINK_DUPLICATES) | SEC_LINK_DUPLICATES_SAME_CONTENTS;
          break;
        default:
          sec_flags = (sec_flags & ~SEC_LINK_DUPLICATES) | SEC_LINK_DUPLICATES_DISCARD;
          break;
      }
      continue;
    }
    if (seen_state == 2 && (symname[0] == 0 || std::strcmp(symname + 1, target_name) != 0))
      continue;
    auto* comdat = static_cast<coff_comdat_info*>(zel_alloc(file, sizeof(coff_comdat_info)));
    char* copy = copy_name(file, symname, std::strlen(symname));
    if (comdat == nullptr || copy == nullptr || !coff_section_extra_make(file, section))
      return sec_flags;
    comdat->name = copy;
    comdat->symbol = static_cast<long>(this_index);
    coff_section_data(section)->comdat = comdat;
    break;
  }
  return sec_flags;
}

const char* comdat_name_of(const zel_section* section) {
  if (!coff_has_data(section->owner)) return nullptr;
  coff_section_extra* extra = coff_section_data(section);
  return extra != nullptr && extra->comdat != nullptr ? extra->comdat->name : nullptr;
}

struct register_comdat_hook {
  register_comdat_hook() { _zel_coff_comdat_name_hook = comdat_name_of; }
} register_comdat_hook_instance;

}  // namespace

bool styp_to_sec_flags(zel* file, const coff_section_header* hdr, const char* name,
                       zel_section* section, uint32_t* flags_ptr) {
  uint32_t styp = static_cast<uint32_t>(hdr->s_flags);
  uint32_t sec_flags = SEC_READONLY;
  bool result = true;
  for (uint32_t bit = 1; bit != 0 && styp != 0; bit <<= 1) {
    if (!(styp & bit)) continue;
    styp &= ~bit;
    const unhandled_bit* u = nullptr;
    for (const unhandled_bit& x : unhandled)
      if (x.bit == bit) u = &x;
    if (u != nullptr) {
      _zel_error_handler(ZEL_TEXT("%B (%s): Section flag %s (0x%x) ignored"), file, name,
                         u->name, static_cast<unsigned>(bit));
      result = false;
      continue;
    }
    switch (bit) {
      case 0x2: sec_flags |= SEC_NEVER_LOAD; break;
      case IMAGE_SCN_CNT_CODE: sec_flags |= SEC_CODE | SEC_ALLOC | SEC_LOAD; break;
      case IMAGE_SCN_CNT_INITIALIZED_DATA: sec_flags |= SEC_DATA | SEC_ALLOC | SEC_LOAD; break;
      case IMAGE_SCN_CNT_UNINITIALIZED_DATA: sec_flags |= SEC_ALLOC; break;
      case 0x200: sec_flags |= SEC_DEBUGGING; break;
      case 0x800: sec_flags |= SEC_EXCLUDE; break;
      case IMAGE_SCN_LNK_COMDAT: sec_flags = handle_COMDAT(file, sec_flags, name, section); break;
      case IMAGE_SCN_MEM_DISCARDABLE:
        if (std::strncmp(name, ".reloc", 6) != 0) sec_flags |= SEC_DEBUGGING;
        break;
      case 0x8000000:
        _zel_error_handler(
            ZEL_TEXT("%B: Warning: Ignoring section flag IMAGE_SCN_MEM_NOT_PAGED in section %s"),
            file, name);
        break;
      case IMAGE_SCN_MEM_SHARED: sec_flags |= SEC_COFF_SHARED; break;
      case IMAGE_SCN_MEM_EXECUTE: sec_flags |= SEC_CODE; break;
      case IMAGE_SCN_MEM_WRITE: sec_flags &= ~SEC_READONLY; break;
      default: break;  // read, no padding, alignment, relocation overflow
    }
  }
  *flags_ptr = sec_flags;
  return result;
}

uint32_t sec_to_styp_flags(const char* name, uint32_t sec_flags) {
  if (std::strncmp(name, ".debug", 6) == 0 || std::strncmp(name, ".rez.linkonce.wi.", 17) == 0)
    sec_flags = SEC_DEBUGGING;
  uint32_t styp = 0;
  if (sec_flags & SEC_CODE) styp |= IMAGE_SCN_CNT_CODE;
  if (sec_flags & SEC_DATA) styp |= IMAGE_SCN_CNT_INITIALIZED_DATA;
  if ((sec_flags & SEC_ALLOC) && !(sec_flags & SEC_LOAD)) styp |= IMAGE_SCN_CNT_UNINITIALIZED_DATA;
  if (sec_flags & SEC_IS_COMMON) styp |= IMAGE_SCN_LNK_COMDAT;
  if (sec_flags & SEC_DEBUGGING) styp |= IMAGE_SCN_MEM_DISCARDABLE;
  if (sec_flags & SEC_EXCLUDE) styp |= 0x800;
  if (sec_flags & SEC_NEVER_LOAD) styp |= 0x800;
  if (sec_flags & SEC_LINK_ONCE) styp |= IMAGE_SCN_LNK_COMDAT;
  if (sec_flags & (SEC_ALLOC | SEC_LOAD)) {
    styp |= IMAGE_SCN_MEM_READ;
    if (!(sec_flags & SEC_READONLY)) styp |= IMAGE_SCN_MEM_WRITE;
    if (sec_flags & SEC_CODE) styp |= IMAGE_SCN_MEM_EXECUTE;
    if (sec_flags & SEC_COFF_SHARED) styp |= IMAGE_SCN_MEM_SHARED;
  }
  return styp;
}

coff_comdat_info* zel_coff_get_comdat_section(zel* file, zel_section* section) {
  if (file == nullptr || file->target->flavour != zel_target_coff_flavour) return nullptr;
  coff_section_extra* extra = coff_section_data(section);
  return extra != nullptr ? extra->comdat : nullptr;
}

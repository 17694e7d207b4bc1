// The ELF private data of a new file, the per-section ELF data of a new section, and the
// table of special section names through which a section made for writing gets its ELF
// type and flags.
#include <cstring>

#include "zel/elf/elf_internal.h"

namespace {

constexpr uint32_t W = SHF_WRITE, A = SHF_ALLOC, X = SHF_EXECINSTR, T = SHF_TLS;

#define SS(name, rule, type, attr) \
  elf_special_section { name, sizeof(name) - 1, rule, type, attr }
#define SS_END elf_special_section { nullptr, 0, 0, 0, 0 }

const elf_special_section special_sections_b[] = {SS(".bss", -2, SHT_NOBITS, A | W), SS_END};
const elf_special_section special_sections_c[] = {SS(".comment", 0, SHT_PROGBITS, 0), SS_END};
const elf_special_section special_sections_d[] = {
    SS(".data", -2, SHT_PROGBITS, A | W),     SS(".data1", 0, SHT_PROGBITS, A | W),
    SS(".debug", 0, SHT_PROGBITS, 0),         SS(".debug_line", 0, SHT_PROGBITS, 0),
    SS(".debug_info", 0, SHT_PROGBITS, 0),    SS(".debug_abbrev", 0, SHT_PROGBITS, 0),
    SS(".debug_aranges", 0, SHT_PROGBITS, 0), SS(".dynamic", 0, SHT_DYNAMIC, A),
    SS(".dynstr", 0, SHT_STRTAB, A),          SS(".dynsym", 0, SHT_DYNSYM, A),
    SS_END};
const elf_special_section special_sections_f[] = {
    SS(".fini", 0, SHT_PROGBITS, A | X), SS(".fini_array", 0, SHT_FINI_ARRAY, A | W), SS_END};
const elf_special_section special_sections_g[] = {SS(".got", 0, SHT_PROGBITS, A | W), SS_END};
const elf_special_section special_sections_h[] = {SS(".hash", 0, SHT_HASH, A), SS_END};
const elf_special_section special_sections_i[] = {
    SS(".init", 0, SHT_PROGBITS, A | X), SS(".init_array", 0, SHT_INIT_ARRAY, A | W),
    SS(".interp", 0, SHT_PROGBITS, 0), SS_END};
const elf_special_section special_sections_l[] = {SS(".line", 0, SHT_PROGBITS, 0), SS_END};
const elf_special_section special_sections_n[] = {
    SS(".note.REZ-stack", 0, SHT_PROGBITS, 0), SS(".note", -1, SHT_NOTE, 0), SS_END};
const elf_special_section special_sections_p[] = {
    SS(".preinit_array", 0, SHT_PREINIT_ARRAY, A | W), SS(".plt", 0, SHT_PROGBITS, A | X), SS_END};
// The system's own ".rez." sections share the table of their second letter with the
// read-only data and relocation sections; no prefix of one family matches the other.
const elf_special_section special_sections_r[] = {
    SS(".rodata", -2, SHT_PROGBITS, A),           SS(".rodata1", 0, SHT_PROGBITS, A),
    SS(".rela", -1, SHT_RELA, 0),                 SS(".rel", -1, SHT_REL, 0),
    SS(".rez.linkonce.b", -2, SHT_NOBITS, A | W), SS(".rez.version", 0, SHT_REZ_versym, 0),
    SS(".rez.version_d", 0, SHT_REZ_verdef, 0),   SS(".rez.version_r", 0, SHT_REZ_verneed, 0),
    SS(".rez.liblist", 0, SHT_REZ_LIBLIST, A),    SS(".rez.conflict", 0, SHT_RELA, A),
    SS(".rez.hash", 0, SHT_REZ_HASH, A),          SS_END};
const elf_special_section special_sections_s[] = {
    SS(".shstrtab", 0, SHT_STRTAB, 0), SS(".strtab", 0, SHT_STRTAB, 0),
    SS(".symtab", 0, SHT_SYMTAB, 0),
    // Head ".stab" and tail "str": ".stabstr", ".stab.indexstr" and the like.
    elf_special_section{".stabstr", 5, 3, SHT_STRTAB, 0}, SS_END};
const elf_special_section special_sections_t[] = {
    SS(".text", -2, SHT_PROGBITS, A | X), SS(".tbss", -2, SHT_NOBITS, A | W | T),
    SS(".tdata", -2, SHT_PROGBITS, A | W | T), SS_END};

#undef SS
#undef SS_END

// Tables by the second character of the name, 'b' to 't'.
const elf_special_section* const special_sections[] = {
    special_sections_b, special_sections_c, special_sections_d, nullptr,
    special_sections_f, special_sections_g, special_sections_h, special_sections_i,
    nullptr,            nullptr,            special_sections_l, nullptr,
    special_sections_n, nullptr,            special_sections_p, nullptr,
    special_sections_r, special_sections_s, special_sections_t,
};

}  // namespace

const elf_special_section* _zel_elf_get_special_section(const char* name,
                                                        const elf_special_section* spec,
                                                        bool rela) {
  size_t len = std::strlen(name);
  for (size_t i = 0; spec[i].prefix; ++i) {
    const elf_special_section& row = spec[i];
    size_t plen = static_cast<size_t>(row.prefix_length);
    if (len < plen || std::memcmp(name, row.prefix, plen) != 0) continue;
    int rule = row.suffix_length;
    if (rule <= 0) {
      if (name[plen] != 0) {
        if (rule == 0) continue;
        if (name[plen] != '.' && (rule == -2 || (row.type == SHT_REL && rela))) continue;
      }
      return &row;
    }
    size_t tail = static_cast<size_t>(rule);
    if (len < plen + tail) continue;
    if (std::memcmp(name + len - tail, row.prefix + std::strlen(row.prefix) - tail, tail) == 0)
      return &row;
  }
  return nullptr;
}

const elf_special_section* _zel_elf_get_sec_type_attr(zel* file, zel_section* sec) {
  if (!sec->name) return nullptr;
  const elf_backend_data* bed = get_elf_backend_data(file);
  if (bed->special_sections) {
    const elf_special_section* ssect =
        _zel_elf_get_special_section(sec->name, bed->special_sections, sec->use_rela);
    if (ssect) return ssect;
  }
  if (sec->name[0] != '.') return nullptr;
  int c = sec->name[1];
  if (c < 'b' || c > 't') return nullptr;
  const elf_special_section* spec = special_sections[c - 'b'];
  if (!spec) return nullptr;
  return _zel_elf_get_special_section(sec->name, spec, sec->use_rela);
}

bool _zel_elf_new_section_hook(zel* file, zel_section* sec) {
  elf_section_data* sdata = elf_section_data_of(sec);
  if (!sdata) {
    sdata = static_cast<elf_section_data*>(zel_zalloc(file, sizeof(elf_section_data)));
    if (!sdata) return false;
    sec->backend_section_data = sdata;
  }
  const elf_backend_data* bed = get_elf_backend_data(file);
  sec->use_rela = bed->default_use_rela();
  if ((sec->flags == SEC_NO_FLAGS && file->direction != read_direction) ||
      (sec->flags & SEC_LINKER_CREATED) != 0) {
    const elf_special_section* ssect = bed->get_sec_type_attr(file, sec);
    if (ssect) {
      sdata->this_header.sh_type = ssect->type;
      sdata->this_header.sh_flags = ssect->attr;
    }
  }
  return _zel_generic_new_section_hook(file, sec);
}

bool zel_elf_allocate_object(zel* file, size_t object_size, elf_object_id object_id) {
  if (object_size < sizeof(elf_object_data)) zel_assert(__FILE__, __LINE__);
  void* data = zel_zalloc(file, static_cast<zel_size_type>(object_size));
  if (!data) return false;
  file->private_data = data;
  elf_object_data* t = elf_tdata(file);
  t->object_id = object_id;
  t->program_header_size = 0xffffffffu;
  return true;
}

bool zel_elf_make_generic_object(zel* file) {
  return zel_elf_allocate_object(file, sizeof(elf_object_data), ELF_GENERIC_OBJECT_ID);
}

bool zel_elf_mkcorefile(zel* file) { return zel_elf_make_generic_object(file); }

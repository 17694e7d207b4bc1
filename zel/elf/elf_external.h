// The on-disk ELF32 records, byte for byte. Fields are byte arrays in the file's byte
// order and are read and written only through the swap routines of elf32_swap.cc.
#pragma once

#include <cstdint>

struct elf32_external_ehdr {
  uint8_t e_ident[16];
  uint8_t e_type[2];
  uint8_t e_machine[2];
  uint8_t e_version[4];
  uint8_t e_entry[4];
  uint8_t e_phoff[4];
  uint8_t e_shoff[4];
  uint8_t e_flags[4];
  uint8_t e_ehsize[2];
  uint8_t e_phentsize[2];
  uint8_t e_phnum[2];
  uint8_t e_shentsize[2];
  uint8_t e_shnum[2];
  uint8_t e_shstrndx[2];
};

struct elf32_external_shdr {
  uint8_t sh_name[4];
  uint8_t sh_type[4];
  uint8_t sh_flags[4];
  uint8_t sh_addr[4];
  uint8_t sh_offset[4];
  uint8_t sh_size[4];
  uint8_t sh_link[4];
  uint8_t sh_info[4];
  uint8_t sh_addralign[4];
  uint8_t sh_entsize[4];
};

struct elf32_external_phdr {
  uint8_t p_type[4];
  uint8_t p_offset[4];
  uint8_t p_vaddr[4];
  uint8_t p_paddr[4];
  uint8_t p_filesz[4];
  uint8_t p_memsz[4];
  uint8_t p_flags[4];
  uint8_t p_align[4];
};

struct elf32_external_sym {
  uint8_t st_name[4];
  uint8_t st_value[4];
  uint8_t st_size[4];
  uint8_t st_info[1];
  uint8_t st_other[1];
  uint8_t st_shndx[2];
};

// One word of the extended section-index table (SHT_SYMTAB_SHNDX).
struct elf_external_sym_shndx {
  uint8_t est_shndx[4];
};

struct elf32_external_rel {
  uint8_t r_offset[4];
  uint8_t r_info[4];
};

struct elf32_external_rela {
  uint8_t r_offset[4];
  uint8_t r_info[4];
  uint8_t r_addend[4];
};

struct elf32_external_dyn {
  uint8_t d_tag[4];
  uint8_t d_val[4];
};

// Note header: name size, descriptor size, type; the name and descriptor follow, each
// padded to a multiple of 4.
struct elf_external_note {
  uint8_t namesz[4];
  uint8_t descsz[4];
  uint8_t type[4];
};

// Symbol-version records (the same in both ELF classes).
struct elf_external_verdef {
  uint8_t vd_version[2];
  uint8_t vd_flags[2];
  uint8_t vd_ndx[2];
  uint8_t vd_cnt[2];
  uint8_t vd_hash[4];
  uint8_t vd_aux[4];
  uint8_t vd_next[4];
};

struct elf_external_verdaux {
  uint8_t vda_name[4];
  uint8_t vda_next[4];
};

struct elf_external_verneed {
  uint8_t vn_version[2];
  uint8_t vn_cnt[2];
  uint8_t vn_file[4];
  uint8_t vn_aux[4];
  uint8_t vn_next[4];
};

struct elf_external_vernaux {
  uint8_t vna_hash[4];
  uint8_t vna_flags[2];
  uint8_t vna_other[2];
  uint8_t vna_name[4];
  uint8_t vna_next[4];
};

struct elf_external_versym {
  uint8_t vs_vers[2];
};

static_assert(sizeof(elf32_external_ehdr) == 52);
static_assert(sizeof(elf32_external_shdr) == 40);
static_assert(sizeof(elf32_external_phdr) == 32);
static_assert(sizeof(elf32_external_sym) == 16);
static_assert(sizeof(elf32_external_rel) == 8);
static_assert(sizeof(elf32_external_rela) == 12);
static_assert(sizeof(elf32_external_dyn) == 8);
static_assert(sizeof(elf_external_verdef) == 20);
static_assert(sizeof(elf_external_verdaux) == 8);
static_assert(sizeof(elf_external_verneed) == 16);
static_assert(sizeof(elf_external_vernaux) == 16);

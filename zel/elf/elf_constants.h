// Numbers of the ELF format: identification bytes, file types, section, segment, symbol,
// relocation, dynamic-entry, note and version constants. The format's own names are kept
// so that code reads like the format's documents; nothing here depends on the host.
#pragma once

#include <cstdint>

// Identification bytes (e_ident).
constexpr unsigned EI_MAG0 = 0, EI_MAG1 = 1, EI_MAG2 = 2, EI_MAG3 = 3;
constexpr unsigned EI_CLASS = 4, EI_DATA = 5, EI_VERSION = 6, EI_OSABI = 7, EI_ABIVERSION = 8;
constexpr unsigned EI_NIDENT = 16;
constexpr uint8_t ELFMAG0 = 0x7f, ELFMAG1 = 'E', ELFMAG2 = 'L', ELFMAG3 = 'F';
constexpr uint8_t ELFCLASSNONE = 0, ELFCLASS32 = 1, ELFCLASS64 = 2;
constexpr uint8_t ELFDATANONE = 0, ELFDATA2LSB = 1, ELFDATA2MSB = 2;
constexpr uint8_t EV_NONE = 0, EV_CURRENT = 1;
constexpr uint8_t ELFOSABI_NONE = 0, ELFOSABI_LINUX = 3, ELFOSABI_FREEBSD = 9;

// File types (e_type).
constexpr unsigned ET_NONE = 0, ET_REL = 1, ET_EXEC = 2, ET_DYN = 3, ET_CORE = 4;

// Machines (e_machine) this library names.
constexpr unsigned EM_NONE = 0, EM_SPARC = 2, EM_386 = 3, EM_PPC = 20, EM_X86_64 = 62;

// Special section indices.
constexpr unsigned SHN_UNDEF = 0;
constexpr unsigned SHN_LORESERVE = 0xff00;
constexpr unsigned SHN_LOPROC = 0xff00, SHN_HIPROC = 0xff1f;
constexpr unsigned SHN_LOOS = 0xff20, SHN_HIOS = 0xff3f;
constexpr unsigned SHN_ABS = 0xfff1, SHN_COMMON = 0xfff2, SHN_XINDEX = 0xffff;
constexpr unsigned SHN_HIRESERVE = 0xffff;
// Values a copied symbol's section index holds for the special tables of its file.
constexpr unsigned SHN_REZ_SYMTAB = 0xff40, SHN_REZ_DYNSYM = 0xff41, SHN_REZ_STRTAB = 0xff42,
                   SHN_REZ_SHSTRTAB = 0xff43, SHN_REZ_SYMTAB_SHNDX = 0xff44;

// Section types (sh_type).
constexpr uint32_t SHT_NULL = 0, SHT_PROGBITS = 1, SHT_SYMTAB = 2, SHT_STRTAB = 3,
                   SHT_RELA = 4, SHT_HASH = 5, SHT_DYNAMIC = 6, SHT_NOTE = 7, SHT_NOBITS = 8,
                   SHT_REL = 9, SHT_SHLIB = 10, SHT_DYNSYM = 11, SHT_INIT_ARRAY = 14,
                   SHT_FINI_ARRAY = 15, SHT_PREINIT_ARRAY = 16, SHT_GROUP = 17,
                   SHT_SYMTAB_SHNDX = 18;
constexpr uint32_t SHT_LOOS = 0x60000000, SHT_HIOS = 0x6fffffff;
constexpr uint32_t SHT_REZ_ATTRIBUTES = 0x6ffffff5, SHT_REZ_HASH = 0x6ffffff6,
                   SHT_REZ_LIBLIST = 0x6ffffff7, SHT_REZ_verdef = 0x6ffffffd,
                   SHT_REZ_verneed = 0x6ffffffe, SHT_REZ_versym = 0x6fffffff;
// Sections of clang's objects: the address-significant symbols (ULEB128 symbol indices)
// and the call-graph profile.
constexpr uint32_t SHT_LLVM_CALL_GRAPH_PROFILE = 0x6fff4c09, SHT_LLVM_ADDRSIG = 0x6fff4c03;
constexpr uint32_t SHT_LOPROC = 0x70000000, SHT_HIPROC = 0x7fffffff;
constexpr uint32_t SHT_LOUSER = 0x80000000, SHT_HIUSER = 0xffffffff;

// Section flags (sh_flags).
constexpr uint32_t SHF_WRITE = 0x1, SHF_ALLOC = 0x2, SHF_EXECINSTR = 0x4, SHF_MERGE = 0x10,
                   SHF_STRINGS = 0x20, SHF_INFO_LINK = 0x40, SHF_LINK_ORDER = 0x80,
                   SHF_OS_NONCONFORMING = 0x100, SHF_GROUP = 0x200, SHF_TLS = 0x400,
                   SHF_EXCLUDE = 0x80000000;  // left out of linked output
// The contents are a compression header and compressed data.
constexpr uint32_t SHF_COMPRESSED = 0x800;

// Section group flags.
constexpr uint32_t GRP_COMDAT = 0x1;

// Segment types (p_type) and flags (p_flags).
constexpr uint32_t PT_NULL = 0, PT_LOAD = 1, PT_DYNAMIC = 2, PT_INTERP = 3, PT_NOTE = 4,
                   PT_SHLIB = 5, PT_PHDR = 6, PT_TLS = 7;
constexpr uint32_t PT_REZ_EH_FRAME = 0x6474e550, PT_REZ_STACK = 0x6474e551,
                   PT_REZ_RELRO = 0x6474e552;
constexpr uint32_t PF_X = 0x1, PF_W = 0x2, PF_R = 0x4;

// Symbol binding, type and visibility (st_info, st_other).
constexpr unsigned STB_LOCAL = 0, STB_GLOBAL = 1, STB_WEAK = 2;
// A global of which the dynamic loader keeps one definition in the whole process.
constexpr unsigned STB_REZ_UNIQUE = 10;
constexpr unsigned STT_NOTYPE = 0, STT_OBJECT = 1, STT_FUNC = 2, STT_SECTION = 3,
                   STT_FILE = 4, STT_COMMON = 5, STT_TLS = 6, STT_RELC = 8, STT_SRELC = 9;
// An indirect function: its value is a resolver that returns the function's address.
constexpr unsigned STT_REZ_IFUNC = 10;
constexpr unsigned STV_DEFAULT = 0, STV_INTERNAL = 1, STV_HIDDEN = 2, STV_PROTECTED = 3;
constexpr unsigned ELF_ST_BIND(unsigned info) { return info >> 4; }
constexpr unsigned ELF_ST_TYPE(unsigned info) { return info & 0xf; }
constexpr unsigned ELF_ST_INFO(unsigned bind, unsigned type) { return (bind << 4) | (type & 0xf); }
constexpr unsigned ELF_ST_VISIBILITY(unsigned other) { return other & 0x3; }

// ELF32 relocation info (r_info).
constexpr uint32_t ELF32_R_SYM(uint32_t info) { return info >> 8; }
constexpr uint32_t ELF32_R_TYPE(uint32_t info) { return info & 0xff; }
constexpr uint32_t ELF32_R_INFO(uint32_t sym, uint32_t type) { return (sym << 8) | (type & 0xff); }

// Dynamic-entry tags (d_tag).
constexpr uint32_t DT_NULL = 0, DT_NEEDED = 1, DT_PLTRELSZ = 2, DT_PLTGOT = 3, DT_HASH = 4,
                   DT_STRTAB = 5, DT_SYMTAB = 6, DT_RELA = 7, DT_RELASZ = 8, DT_RELAENT = 9,
                   DT_STRSZ = 10, DT_SYMENT = 11, DT_INIT = 12, DT_FINI = 13, DT_SONAME = 14,
                   DT_RPATH = 15, DT_SYMBOLIC = 16, DT_REL = 17, DT_RELSZ = 18, DT_RELENT = 19,
                   DT_PLTREL = 20, DT_DEBUG = 21, DT_TEXTREL = 22, DT_JMPREL = 23,
                   DT_BIND_NOW = 24, DT_INIT_ARRAY = 25, DT_FINI_ARRAY = 26,
                   DT_INIT_ARRAYSZ = 27, DT_FINI_ARRAYSZ = 28, DT_RUNPATH = 29, DT_FLAGS = 30,
                   DT_PREINIT_ARRAY = 32, DT_PREINIT_ARRAYSZ = 33;
constexpr uint32_t DT_CHECKSUM = 0x6ffffdf8, DT_PLTPADSZ = 0x6ffffdf9,
                   DT_MOVEENT = 0x6ffffdfa, DT_MOVESZ = 0x6ffffdfb, DT_FEATURE = 0x6ffffdfc,
                   DT_POSFLAG_1 = 0x6ffffdfd, DT_SYMINSZ = 0x6ffffdfe, DT_SYMINENT = 0x6ffffdff;
constexpr uint32_t DT_REZ_HASH = 0x6ffffef5, DT_CONFIG = 0x6ffffefa, DT_DEPAUDIT = 0x6ffffefb,
                   DT_AUDIT = 0x6ffffefc, DT_PLTPAD = 0x6ffffefd, DT_MOVETAB = 0x6ffffefe,
                   DT_SYMINFO = 0x6ffffeff;
constexpr uint32_t DT_VERSYM = 0x6ffffff0, DT_RELACOUNT = 0x6ffffff9, DT_RELCOUNT = 0x6ffffffa,
                   DT_FLAGS_1 = 0x6ffffffb, DT_VERDEF = 0x6ffffffc, DT_VERDEFNUM = 0x6ffffffd,
                   DT_VERNEED = 0x6ffffffe, DT_VERNEEDNUM = 0x6fffffff;
constexpr uint32_t DT_AUXILIARY = 0x7ffffffd, DT_USED = 0x7ffffffe, DT_FILTER = 0x7fffffff;

// DT_FLAGS bits.
constexpr uint32_t DF_ORIGIN = 0x1, DF_SYMBOLIC = 0x2, DF_TEXTREL = 0x4, DF_BIND_NOW = 0x8,
                   DF_STATIC_TLS = 0x10;

// Note types.
constexpr uint32_t NT_PRSTATUS = 1, NT_FPREGSET = 2, NT_PRPSINFO = 3, NT_AUXV = 6,
                   NT_PSINFO = 13, NT_WIN32PSTATUS = 18, NT_PPC_VMX = 0x100,
                   NT_PRXFPREG = 0x46e62b7f;
constexpr uint32_t NT_REZ_BUILD_ID = 3;

// Symbol versions.
constexpr uint16_t VER_NDX_LOCAL = 0, VER_NDX_GLOBAL = 1, VERSYM_HIDDEN = 0x8000,
                   VERSYM_VERSION = 0x7fff;
constexpr uint16_t VER_FLG_BASE = 0x1, VER_FLG_WEAK = 0x2;

// i386 relocation types.
enum elf_i386_reloc_type : unsigned {
  R_386_NONE = 0, R_386_32 = 1, R_386_PC32 = 2, R_386_GOT32 = 3, R_386_PLT32 = 4,
  R_386_COPY = 5, R_386_GLOB_DAT = 6, R_386_JUMP_SLOT = 7, R_386_RELATIVE = 8,
  R_386_GOTOFF = 9, R_386_GOTPC = 10, R_386_TLS_TPOFF = 14, R_386_TLS_IE = 15,
  R_386_TLS_GOTIE = 16, R_386_TLS_LE = 17, R_386_TLS_GD = 18, R_386_TLS_LDM = 19,
  R_386_16 = 20, R_386_PC16 = 21, R_386_8 = 22, R_386_PC8 = 23, R_386_TLS_LDO_32 = 32,
  R_386_TLS_IE_32 = 33, R_386_TLS_LE_32 = 34, R_386_TLS_DTPMOD32 = 35,
  R_386_TLS_DTPOFF32 = 36, R_386_TLS_TPOFF32 = 37, R_386_TLS_GOTDESC = 39,
  R_386_TLS_DESC_CALL = 40, R_386_TLS_DESC = 41, R_386_IRELATIVE = 42, R_386_GOT32X = 43,
  R_386_REZ_VTINHERIT = 250,
  R_386_REZ_VTENTRY = 251,
};

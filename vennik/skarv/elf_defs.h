// The ELF constants the displayer needs: identification bytes, header values, section,
// segment, symbol, dynamic-tag and note numbers of the generic ABI and of the processor
// supplements it knows. Our own table: the displayer shares no header with any other ELF
// reader.
#pragma once

#include <cstdint>

namespace skarv {

// e_ident
inline constexpr int EI_CLASS = 4, EI_DATA = 5, EI_VERSION = 6, EI_OSABI = 7, EI_ABIVERSION = 8;
// Length of the identification array at the start of an ELF header; the EI_ indexes above all lie
// below it.
inline constexpr int EI_NIDENT = 16;
// Each value belongs to its own identification byte, so the equal numbers do not clash: ELFCLASS64
// is compared with byte EI_CLASS, ELFDATA2MSB with byte EI_DATA.
inline constexpr uint8_t ELFCLASS64 = 2, ELFDATA2MSB = 2, ELFOSABI_HPUX = 1;

// e_type
inline constexpr unsigned ET_REL = 1, ET_EXEC = 2, ET_DYN = 3, ET_CORE = 4;

// e_machine values the displays test by number.
enum : unsigned {
  // The list is not in strict numeric order, so a new entry needs its explicit number. The
  // enumerators are plain unsigned values and compare directly with elf_header.e_machine.
  EM_SPARC = 2, EM_386 = 3, EM_68K = 4, EM_486 = 6, EM_860 = 7, EM_MIPS = 8, EM_S370 = 9,
  // dynamic.cc handles EM_MIPS_RS3_LE together with EM_MIPS, so a test for one of them usually has
  // to name both.
  EM_MIPS_RS3_LE = 10, EM_OLD_SPARCV9 = 11, EM_PARISC = 15, EM_960 = 19, EM_SPARC32PLUS = 18,
  EM_PPC = 20, EM_PPC64 = 21, EM_S390 = 22, EM_SPU = 23, EM_MCORE = 39, EM_ARM = 40,
  // relocate_debug_section tests EM_H8_300 to EM_H8_500 as a range, which works because 46 to 49
  // are all H8 values.
  EM_OLD_ALPHA = 41, EM_SH = 42, EM_SPARCV9 = 43, EM_ARC = 45, EM_H8_300 = 46,
  EM_H8_300H = 47, EM_H8S = 48, EM_H8_500 = 49, EM_IA_64 = 50, EM_68HC12 = 53,
  EM_X86_64 = 62, EM_68HC11 = 70, EM_VAX = 75, EM_CRIS = 76, EM_MMIX = 80, EM_AVR = 83,
  EM_FR30 = 84, EM_D10V = 85, EM_D30V = 86, EM_V850 = 87, EM_M32R = 88, EM_MN10300 = 89,
  EM_MN10200 = 90, EM_PJ = 91, EM_OPENRISC = 92, EM_XTENSA = 94, EM_IP2K = 101,
  EM_MSP430 = 105, EM_BLACKFIN = 106, EM_ALTERA_NIOS2 = 113, EM_CRX = 114, EM_CR16 = 115,
  EM_SCORE = 135, EM_AVR_OLD = 4183, EM_MSP430_OLD = 4185, EM_MT = 9520, EM_FR30_ALT = 13104,
  EM_XC16X = 18056, EM_FRV = 21569, EM_DLX = 23205, EM_D10V_ALT = 30288,
  EM_D30V_ALT = 30326, EM_IP2K_OLD = 33303, EM_OR32 = 33906, EM_ALPHA = 36902,
  EM_M32R_OLD = 36929, EM_V850_OLD = 36992, EM_S390_OLD = 41872, EM_XTENSA_OLD = 43975,
  EM_XSTORMY16 = 44357, EM_MN10300_OLD = 48879, EM_MN10200_OLD = 57005, EM_MEP = 61453,
  EM_M32C = 65200, EM_IQ2000 = 65210, EM_NIOS32 = 65211, EM_PJ_OLD = 99
};

// Section numbers
inline constexpr uint32_t SHN_UNDEF = 0, SHN_LORESERVE = 0xff00, SHN_ABS = 0xfff1,
                          SHN_COMMON = 0xfff2, SHN_XINDEX = 0xffff, SHN_HIRESERVE = 0xffff;

// sh_type
enum : uint32_t {
  SHT_NULL = 0, SHT_PROGBITS = 1, SHT_SYMTAB = 2, SHT_STRTAB = 3, SHT_RELA = 4, SHT_HASH = 5,
  SHT_DYNAMIC = 6, SHT_NOTE = 7, SHT_NOBITS = 8, SHT_REL = 9, SHT_SHLIB = 10, SHT_DYNSYM = 11,
  SHT_INIT_ARRAY = 14, SHT_FINI_ARRAY = 15, SHT_PREINIT_ARRAY = 16, SHT_GROUP = 17,
  SHT_SYMTAB_SHNDX = 18, SHT_REZ_ATTRIBUTES = 0x6ffffff5, SHT_REZ_HASH = 0x6ffffff6,
  SHT_REZ_LIBLIST = 0x6ffffff7, SHT_REZ_verdef = 0x6ffffffd, SHT_REZ_verneed = 0x6ffffffe,
  // Numbers from SHT_LOPROC upwards are specific to a processor, so the same value can mean
  // something else on another machine. Check e_machine before relying on a name such as
  // SHT_IA_64_UNWIND.
  SHT_REZ_versym = 0x6fffffff, SHT_LOPROC = 0x70000000, SHT_IA_64_UNWIND = 0x70000001,
  SHT_ARM_ATTRIBUTES = 0x70000003, SHT_MIPS_OPTIONS = 0x7000000d
};

// sh_flags
inline constexpr uint64_t SHF_WRITE = 1, SHF_ALLOC = 2, SHF_EXECINSTR = 4, SHF_GROUP = 0x200,
                          SHF_TLS = 0x400, SHF_MASKOS = 0x0ff00000, SHF_MASKPROC = 0xf0000000,
                          SHF_X86_64_LARGE = 0x10000000;

// p_type
enum : uint32_t {
  PT_NULL = 0, PT_LOAD = 1, PT_DYNAMIC = 2, PT_INTERP = 3, PT_NOTE = 4, PT_SHLIB = 5,
  PT_PHDR = 6, PT_TLS = 7
};

// Symbol types
enum : unsigned { STT_NOTYPE = 0, STT_OBJECT = 1, STT_FUNC = 2, STT_SECTION = 3 };

// Dynamic tags
enum : uint64_t {
  // The underlying type is 64 bits wide to match d_tag. Tags 0 to 33 double as indexes into
  // generic_tag_names in dynamic.cc, so a number and its name there must change together.
  DT_NULL = 0, DT_NEEDED = 1, DT_PLTRELSZ = 2, DT_PLTGOT = 3, DT_HASH = 4, DT_STRTAB = 5,
  DT_SYMTAB = 6, DT_RELA = 7, DT_RELASZ = 8, DT_RELAENT = 9, DT_STRSZ = 10, DT_SYMENT = 11,
  DT_INIT = 12, DT_FINI = 13, DT_SONAME = 14, DT_RPATH = 15, DT_SYMBOLIC = 16, DT_REL = 17,
  DT_RELSZ = 18, DT_RELENT = 19, DT_PLTREL = 20, DT_DEBUG = 21, DT_TEXTREL = 22,
  DT_JMPREL = 23, DT_BIND_NOW = 24, DT_INIT_ARRAY = 25, DT_FINI_ARRAY = 26,
  DT_INIT_ARRAYSZ = 27, DT_FINI_ARRAYSZ = 28, DT_RUNPATH = 29, DT_FLAGS = 30,
  // Tag 31 is left out, and generic_tag_names keeps an empty slot for it.
  DT_PREINIT_ARRAY = 32, DT_PREINIT_ARRAYSZ = 33,
  DT_REZ_PRELINKED = 0x6ffffdf5, DT_REZ_CONFLICTSZ = 0x6ffffdf6, DT_REZ_LIBLISTSZ = 0x6ffffdf7,
  DT_CHECKSUM = 0x6ffffdf8, DT_PLTPADSZ = 0x6ffffdf9, DT_MOVEENT = 0x6ffffdfa,
  DT_MOVESZ = 0x6ffffdfb, DT_FEATURE = 0x6ffffdfc, DT_POSFLAG_1 = 0x6ffffdfd,
  DT_SYMINSZ = 0x6ffffdfe, DT_SYMINENT = 0x6ffffdff, DT_ADDRRNGLO = 0x6ffffe00,
  DT_REZ_HASH = 0x6ffffef5, DT_TLSDESC_PLT = 0x6ffffef6, DT_TLSDESC_GOT = 0x6ffffef7,
  DT_REZ_CONFLICT = 0x6ffffef8, DT_REZ_LIBLIST = 0x6ffffef9, DT_CONFIG = 0x6ffffefa,
  DT_DEPAUDIT = 0x6ffffefb, DT_AUDIT = 0x6ffffefc, DT_PLTPAD = 0x6ffffefd,
  // From DT_VERSYM up to DT_VERNEEDNUM the tags span sixteen numbers, which record_value maps to
  // elements 15 down to 0 of version_tag_values.
  DT_MOVETAB = 0x6ffffefe, DT_SYMINFO = 0x6ffffeff, DT_VERSYM = 0x6ffffff0,
  DT_RELACOUNT = 0x6ffffff9, DT_RELCOUNT = 0x6ffffffa, DT_FLAGS_1 = 0x6ffffffb,
  DT_VERDEF = 0x6ffffffc, DT_VERDEFNUM = 0x6ffffffd, DT_VERNEED = 0x6ffffffe,
  // The last three tags lie inside the processor range 0x70000000 to 0x7fffffff although their
  // meaning is generic, so code has to test for them before it treats a tag as processor specific.
  DT_VERNEEDNUM = 0x6fffffff, DT_AUXILIARY = 0x7ffffffd, DT_USED = 0x7ffffffe,
  DT_FILTER = 0x7fffffff
};

}  // namespace skarv

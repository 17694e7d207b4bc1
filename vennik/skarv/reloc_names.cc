// Relocation type names by machine, as each processor's ELF supplement spells them.
// A table is a list of runs: a first type number and the names of consecutive types.
#include <cstring>

#include "vennik/skarv/displays.h"
#include "vennik/skarv/elf_defs.h"

namespace skarv {

namespace {

struct Run {
  unsigned first;
  std::initializer_list<const char*> names;
};

const char* lookup(const std::initializer_list<Run>& runs, uint32_t type) {
  for (const Run& r : runs)
    if (type >= r.first && type - r.first < r.names.size()) return r.names.begin()[type - r.first];
  return nullptr;
}

const char* i386_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0,
       {"R_386_NONE", "R_386_32", "R_386_PC32", "R_386_GOT32", "R_386_PLT32", "R_386_COPY",
        "R_386_GLOB_DAT", "R_386_JUMP_SLOT", "R_386_RELATIVE", "R_386_GOTOFF", "R_386_GOTPC",
        "R_386_32PLT"}},
      {14, {"R_386_TLS_TPOFF",    "R_386_TLS_IE",       "R_386_TLS_GOTIE",
            "R_386_TLS_LE",       "R_386_TLS_GD",       "R_386_TLS_LDM",
            "R_386_16",           "R_386_PC16",         "R_386_8",
            "R_386_PC8",          "R_386_TLS_GD_32",    "R_386_TLS_GD_PUSH",
            "R_386_TLS_GD_CALL",  "R_386_TLS_GD_POP",   "R_386_TLS_LDM_32",
            "R_386_TLS_LDM_PUSH", "R_386_TLS_LDM_CALL", "R_386_TLS_LDM_POP",
            "R_386_TLS_LDO_32",   "R_386_TLS_IE_32",    "R_386_TLS_LE_32",
            "R_386_TLS_DTPMOD32", "R_386_TLS_DTPOFF32", "R_386_TLS_TPOFF32"}},
      {39, {"R_386_TLS_GOTDESC", "R_386_TLS_DESC_CALL", "R_386_TLS_DESC"}},
      {200, {"R_386_USED_BY_INTEL_200"}},
      {250, {"R_386_REZ_VTINHERIT", "R_386_REZ_VTENTRY"}},
  };
  return lookup(runs, t);
}

const char* x86_64_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0, {"R_X86_64_NONE",       "R_X86_64_64",       "R_X86_64_PC32",     "R_X86_64_GOT32",
           "R_X86_64_PLT32",      "R_X86_64_COPY",     "R_X86_64_GLOB_DAT", "R_X86_64_JUMP_SLOT",
           "R_X86_64_RELATIVE",   "R_X86_64_GOTPCREL", "R_X86_64_32",       "R_X86_64_32S",
           "R_X86_64_16",         "R_X86_64_PC16",     "R_X86_64_8",        "R_X86_64_PC8",
           "R_X86_64_DTPMOD64",   "R_X86_64_DTPOFF64", "R_X86_64_TPOFF64",  "R_X86_64_TLSGD",
           "R_X86_64_TLSLD",      "R_X86_64_DTPOFF32", "R_X86_64_GOTTPOFF", "R_X86_64_TPOFF32",
           "R_X86_64_PC64",       "R_X86_64_GOTOFF64", "R_X86_64_GOTPC32",  "R_X86_64_GOT64",
           "R_X86_64_GOTPCREL64", "R_X86_64_GOTPC64",  "R_X86_64_GOTPLT64", "R_X86_64_PLTOFF64"}},
      {34, {"R_X86_64_GOTPC32_TLSDESC", "R_X86_64_TLSDESC_CALL", "R_X86_64_TLSDESC"}},
      {250, {"R_X86_64_REZ_VTINHERIT", "R_X86_64_REZ_VTENTRY"}},
  };
  return lookup(runs, t);
}

const char* sparc_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0,
       {"R_SPARC_NONE",
        "R_SPARC_8",
        "R_SPARC_16",
        "R_SPARC_32",
        "R_SPARC_DISP8",
        "R_SPARC_DISP16",
        "R_SPARC_DISP32",
        "R_SPARC_WDISP30",
        "R_SPARC_WDISP22",
        "R_SPARC_HI22",
        "R_SPARC_22",
        "R_SPARC_13",
        "R_SPARC_LO10",
        "R_SPARC_GOT10",
        "R_SPARC_GOT13",
        "R_SPARC_GOT22",
        "R_SPARC_PC10",
        "R_SPARC_PC22",
        "R_SPARC_WPLT30",
        "R_SPARC_COPY",
        "R_SPARC_GLOB_DAT",
        "R_SPARC_JMP_SLOT",
        "R_SPARC_RELATIVE",
        "R_SPARC_UA32",
        "R_SPARC_PLT32",
        "R_SPARC_HIPLT22",
        "R_SPARC_LOPLT10",
        "R_SPARC_PCPLT32",
        "R_SPARC_PCPLT22",
        "R_SPARC_PCPLT10",
        "R_SPARC_10",
        "R_SPARC_11",
        "R_SPARC_64",
        "R_SPARC_OLO10",
        "R_SPARC_HH22",
        "R_SPARC_HM10",
        "R_SPARC_LM22",
        "R_SPARC_PC_HH22",
        "R_SPARC_PC_HM10",
        "R_SPARC_PC_LM22",
        "R_SPARC_WDISP16",
        "R_SPARC_WDISP19",
        "R_SPARC_UNUSED_42",
        "R_SPARC_7",
        "R_SPARC_5",
        "R_SPARC_6",
        "R_SPARC_DISP64",
        "R_SPARC_PLT64",
        "R_SPARC_HIX22",
        "R_SPARC_LOX10",
        "R_SPARC_H44",
        "R_SPARC_M44",
        "R_SPARC_L44",
        "R_SPARC_REGISTER",
        "R_SPARC_UA64",
        "R_SPARC_UA16",
        "R_SPARC_TLS_GD_HI22",
        "R_SPARC_TLS_GD_LO10",
        "R_SPARC_TLS_GD_ADD",
        "R_SPARC_TLS_GD_CALL",
        "R_SPARC_TLS_LDM_HI22",
        "R_SPARC_TLS_LDM_LO10",
        "R_SPARC_TLS_LDM_ADD",
        "R_SPARC_TLS_LDM_CALL",
        "R_SPARC_TLS_LDO_HIX22",
        "R_SPARC_TLS_LDO_LOX10",
        "R_SPARC_TLS_LDO_ADD",
        "R_SPARC_TLS_IE_HI22",
        "R_SPARC_TLS_IE_LO10",
        "R_SPARC_TLS_IE_LD",
        "R_SPARC_TLS_IE_LDX",
        "R_SPARC_TLS_IE_ADD",
        "R_SPARC_TLS_LE_HIX22",
        "R_SPARC_TLS_LE_LOX10",
        "R_SPARC_TLS_DTPMOD32",
        "R_SPARC_TLS_DTPMOD64",
        "R_SPARC_TLS_DTPOFF32",
        "R_SPARC_TLS_DTPOFF64",
        "R_SPARC_TLS_TPOFF32",
        "R_SPARC_TLS_TPOFF64"}},
      {250, {"R_SPARC_REZ_VTINHERIT", "R_SPARC_REZ_VTENTRY", "R_SPARC_REV32"}},
  };
  return lookup(runs, t);
}

const char* m68k_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0, {"R_68K_NONE",       "R_68K_32",       "R_68K_16",       "R_68K_8",
           "R_68K_PC32",       "R_68K_PC16",     "R_68K_PC8",      "R_68K_GOT32",
           "R_68K_GOT16",      "R_68K_GOT8",     "R_68K_GOT32O",   "R_68K_GOT16O",
           "R_68K_GOT8O",      "R_68K_PLT32",    "R_68K_PLT16",    "R_68K_PLT8",
           "R_68K_PLT32O",     "R_68K_PLT16O",   "R_68K_PLT8O",    "R_68K_COPY",
           "R_68K_GLOB_DAT",   "R_68K_JMP_SLOT", "R_68K_RELATIVE", "R_68K_REZ_VTINHERIT",
           "R_68K_REZ_VTENTRY"}},
  };
  return lookup(runs, t);
}

const char* mips_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0,
       {"R_MIPS_NONE",
        "R_MIPS_16",
        "R_MIPS_32",
        "R_MIPS_REL32",
        "R_MIPS_26",
        "R_MIPS_HI16",
        "R_MIPS_LO16",
        "R_MIPS_GPREL16",
        "R_MIPS_LITERAL",
        "R_MIPS_GOT16",
        "R_MIPS_PC16",
        "R_MIPS_CALL16",
        "R_MIPS_GPREL32",
        "R_MIPS_UNUSED1",
        "R_MIPS_UNUSED2",
        "R_MIPS_UNUSED3",
        "R_MIPS_SHIFT5",
        "R_MIPS_SHIFT6",
        "R_MIPS_64",
        "R_MIPS_GOT_DISP",
        "R_MIPS_GOT_PAGE",
        "R_MIPS_GOT_OFST",
        "R_MIPS_GOT_HI16",
        "R_MIPS_GOT_LO16",
        "R_MIPS_SUB",
        "R_MIPS_INSERT_A",
        "R_MIPS_INSERT_B",
        "R_MIPS_DELETE",
        "R_MIPS_HIGHER",
        "R_MIPS_HIGHEST",
        "R_MIPS_CALL_HI16",
        "R_MIPS_CALL_LO16",
        "R_MIPS_SCN_DISP",
        "R_MIPS_REL16",
        "R_MIPS_ADD_IMMEDIATE",
        "R_MIPS_PJUMP",
        "R_MIPS_RELGOT",
        "R_MIPS_JALR",
        "R_MIPS_TLS_DTPMOD32",
        "R_MIPS_TLS_DTPREL32",
        "R_MIPS_TLS_DTPMOD64",
        "R_MIPS_TLS_DTPREL64",
        "R_MIPS_TLS_GD",
        "R_MIPS_TLS_LDM",
        "R_MIPS_TLS_DTPREL_HI16",
        "R_MIPS_TLS_DTPREL_LO16",
        "R_MIPS_TLS_GOTTPREL",
        "R_MIPS_TLS_TPREL32",
        "R_MIPS_TLS_TPREL64",
        "R_MIPS_TLS_TPREL_HI16",
        "R_MIPS_TLS_TPREL_LO16",
        "R_MIPS_GLOB_DAT"}},
      {100,
       {"R_MIPS16_26", "R_MIPS16_GPREL", "R_MIPS16_GOT16", "R_MIPS16_CALL16", "R_MIPS16_HI16",
        "R_MIPS16_LO16"}},
      {126, {"R_MIPS_COPY", "R_MIPS_JUMP_SLOT"}},
      {248, {"R_MIPS_PC32"}},
      {250, {"R_MIPS_REZ_REL16_S2"}},
      {253, {"R_MIPS_REZ_VTINHERIT", "R_MIPS_REZ_VTENTRY"}},
  };
  return lookup(runs, t);
}

const char* ppc_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0, {"R_PPC_NONE",           "R_PPC_ADDR32",          "R_PPC_ADDR24",     "R_PPC_ADDR16",
           "R_PPC_ADDR16_LO",      "R_PPC_ADDR16_HI",       "R_PPC_ADDR16_HA",  "R_PPC_ADDR14",
           "R_PPC_ADDR14_BRTAKEN", "R_PPC_ADDR14_BRNTAKEN", "R_PPC_REL24",      "R_PPC_REL14",
           "R_PPC_REL14_BRTAKEN",  "R_PPC_REL14_BRNTAKEN",  "R_PPC_GOT16",      "R_PPC_GOT16_LO",
           "R_PPC_GOT16_HI",       "R_PPC_GOT16_HA",        "R_PPC_PLTREL24",   "R_PPC_COPY",
           "R_PPC_GLOB_DAT",       "R_PPC_JMP_SLOT",        "R_PPC_RELATIVE",   "R_PPC_LOCAL24PC",
           "R_PPC_UADDR32",        "R_PPC_UADDR16",         "R_PPC_REL32",      "R_PPC_PLT32",
           "R_PPC_PLTREL32",       "R_PPC_PLT16_LO",        "R_PPC_PLT16_HI",   "R_PPC_PLT16_HA",
           "R_PPC_SDAREL16",       "R_PPC_SECTOFF",         "R_PPC_SECTOFF_LO", "R_PPC_SECTOFF_HI",
           "R_PPC_SECTOFF_HA",     "R_PPC_ADDR30"}},
      {67, {"R_PPC_TLS",
            "R_PPC_DTPMOD32",
            "R_PPC_TPREL16",
            "R_PPC_TPREL16_LO",
            "R_PPC_TPREL16_HI",
            "R_PPC_TPREL16_HA",
            "R_PPC_TPREL32",
            "R_PPC_DTPREL16",
            "R_PPC_DTPREL16_LO",
            "R_PPC_DTPREL16_HI",
            "R_PPC_DTPREL16_HA",
            "R_PPC_DTPREL32",
            "R_PPC_GOT_TLSGD16",
            "R_PPC_GOT_TLSGD16_LO",
            "R_PPC_GOT_TLSGD16_HI",
            "R_PPC_GOT_TLSGD16_HA",
            "R_PPC_GOT_TLSLD16",
            "R_PPC_GOT_TLSLD16_LO",
            "R_PPC_GOT_TLSLD16_HI",
            "R_PPC_GOT_TLSLD16_HA",
            "R_PPC_GOT_TPREL16",
            "R_PPC_GOT_TPREL16_LO",
            "R_PPC_GOT_TPREL16_HI",
            "R_PPC_GOT_TPREL16_HA",
            "R_PPC_GOT_DTPREL16",
            "R_PPC_GOT_DTPREL16_LO",
            "R_PPC_GOT_DTPREL16_HI",
            "R_PPC_GOT_DTPREL16_HA"}},
      {101,
       {"R_PPC_EMB_NADDR32", "R_PPC_EMB_NADDR16", "R_PPC_EMB_NADDR16_LO", "R_PPC_EMB_NADDR16_HI",
        "R_PPC_EMB_NADDR16_HA", "R_PPC_EMB_SDAI16", "R_PPC_EMB_SDA2I16", "R_PPC_EMB_SDA2REL",
        "R_PPC_EMB_SDA21", "R_PPC_EMB_MRKREF", "R_PPC_EMB_RELSEC16", "R_PPC_EMB_RELST_LO",
        "R_PPC_EMB_RELST_HI", "R_PPC_EMB_RELST_HA", "R_PPC_EMB_BIT_FLD", "R_PPC_EMB_RELSDA"}},
      {249,
       {"R_PPC_REL16", "R_PPC_REL16_LO", "R_PPC_REL16_HI", "R_PPC_REL16_HA", "R_PPC_REZ_VTINHERIT",
        "R_PPC_REZ_VTENTRY", "R_PPC_TOC16"}},
  };
  return lookup(runs, t);
}

const char* ppc64_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0,
       {"R_PPC64_NONE", "R_PPC64_ADDR32", "R_PPC64_ADDR24", "R_PPC64_ADDR16", "R_PPC64_ADDR16_LO",
        "R_PPC64_ADDR16_HI", "R_PPC64_ADDR16_HA", "R_PPC64_ADDR14", "R_PPC64_ADDR14_BRTAKEN",
        "R_PPC64_ADDR14_BRNTAKEN", "R_PPC64_REL24", "R_PPC64_REL14", "R_PPC64_REL14_BRTAKEN",
        "R_PPC64_REL14_BRNTAKEN", "R_PPC64_GOT16", "R_PPC64_GOT16_LO", "R_PPC64_GOT16_HI",
        "R_PPC64_GOT16_HA"}},
      {19, {"R_PPC64_COPY", "R_PPC64_GLOB_DAT", "R_PPC64_JMP_SLOT", "R_PPC64_RELATIVE"}},
      {24,
       {"R_PPC64_UADDR32", "R_PPC64_UADDR16", "R_PPC64_REL32", "R_PPC64_PLT32", "R_PPC64_PLTREL32",
        "R_PPC64_PLT16_LO", "R_PPC64_PLT16_HI", "R_PPC64_PLT16_HA"}},
      {33,
       {"R_PPC64_SECTOFF",
        "R_PPC64_SECTOFF_LO",
        "R_PPC64_SECTOFF_HI",
        "R_PPC64_SECTOFF_HA",
        "R_PPC64_REL30",
        "R_PPC64_ADDR64",
        "R_PPC64_ADDR16_HIGHER",
        "R_PPC64_ADDR16_HIGHERA",
        "R_PPC64_ADDR16_HIGHEST",
        "R_PPC64_ADDR16_HIGHESTA",
        "R_PPC64_UADDR64",
        "R_PPC64_REL64",
        "R_PPC64_PLT64",
        "R_PPC64_PLTREL64",
        "R_PPC64_TOC16",
        "R_PPC64_TOC16_LO",
        "R_PPC64_TOC16_HI",
        "R_PPC64_TOC16_HA",
        "R_PPC64_TOC",
        "R_PPC64_PLTGOT16",
        "R_PPC64_PLTGOT16_LO",
        "R_PPC64_PLTGOT16_HI",
        "R_PPC64_PLTGOT16_HA",
        "R_PPC64_ADDR16_DS",
        "R_PPC64_ADDR16_LO_DS",
        "R_PPC64_GOT16_DS",
        "R_PPC64_GOT16_LO_DS",
        "R_PPC64_PLT16_LO_DS",
        "R_PPC64_SECTOFF_DS",
        "R_PPC64_SECTOFF_LO_DS",
        "R_PPC64_TOC16_DS",
        "R_PPC64_TOC16_LO_DS",
        "R_PPC64_PLTGOT16_DS",
        "R_PPC64_PLTGOT16_LO_DS",
        "R_PPC64_TLS",
        "R_PPC64_DTPMOD64",
        "R_PPC64_TPREL16",
        "R_PPC64_TPREL16_LO",
        "R_PPC64_TPREL16_HI",
        "R_PPC64_TPREL16_HA",
        "R_PPC64_TPREL64",
        "R_PPC64_DTPREL16",
        "R_PPC64_DTPREL16_LO",
        "R_PPC64_DTPREL16_HI",
        "R_PPC64_DTPREL16_HA",
        "R_PPC64_DTPREL64",
        "R_PPC64_GOT_TLSGD16",
        "R_PPC64_GOT_TLSGD16_LO",
        "R_PPC64_GOT_TLSGD16_HI",
        "R_PPC64_GOT_TLSGD16_HA",
        "R_PPC64_GOT_TLSLD16",
        "R_PPC64_GOT_TLSLD16_LO",
        "R_PPC64_GOT_TLSLD16_HI",
        "R_PPC64_GOT_TLSLD16_HA",
        "R_PPC64_GOT_TPREL16_DS",
        "R_PPC64_GOT_TPREL16_LO_DS",
        "R_PPC64_GOT_TPREL16_HI",
        "R_PPC64_GOT_TPREL16_HA",
        "R_PPC64_GOT_DTPREL16_DS",
        "R_PPC64_GOT_DTPREL16_LO_DS",
        "R_PPC64_GOT_DTPREL16_HI",
        "R_PPC64_GOT_DTPREL16_HA",
        "R_PPC64_TPREL16_DS",
        "R_PPC64_TPREL16_LO_DS",
        "R_PPC64_TPREL16_HIGHER",
        "R_PPC64_TPREL16_HIGHERA",
        "R_PPC64_TPREL16_HIGHEST",
        "R_PPC64_TPREL16_HIGHESTA",
        "R_PPC64_DTPREL16_DS",
        "R_PPC64_DTPREL16_LO_DS",
        "R_PPC64_DTPREL16_HIGHER",
        "R_PPC64_DTPREL16_HIGHERA",
        "R_PPC64_DTPREL16_HIGHEST",
        "R_PPC64_DTPREL16_HIGHESTA"}},
      {253, {"R_PPC64_REZ_VTINHERIT", "R_PPC64_REZ_VTENTRY"}},
  };
  return lookup(runs, t);
}

const char* s390_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0, {"R_390_NONE",        "R_390_8",         "R_390_12",          "R_390_16",
           "R_390_32",          "R_390_PC32",      "R_390_GOT12",       "R_390_GOT32",
           "R_390_PLT32",       "R_390_COPY",      "R_390_GLOB_DAT",    "R_390_JMP_SLOT",
           "R_390_RELATIVE",    "R_390_GOTOFF32",  "R_390_GOTPC",       "R_390_GOT16",
           "R_390_PC16",        "R_390_PC16DBL",   "R_390_PLT16DBL",    "R_390_PC32DBL",
           "R_390_PLT32DBL",    "R_390_GOTPCDBL",  "R_390_64",          "R_390_PC64",
           "R_390_GOT64",       "R_390_PLT64",     "R_390_GOTENT",      "R_390_GOTOFF16",
           "R_390_GOTOFF64",    "R_390_GOTPLT12",  "R_390_GOTPLT16",    "R_390_GOTPLT32",
           "R_390_GOTPLT64",    "R_390_GOTPLTENT", "R_390_PLTOFF16",    "R_390_PLTOFF32",
           "R_390_PLTOFF64",    "R_390_TLS_LOAD",  "R_390_TLS_GDCALL",  "R_390_TLS_LDCALL",
           "R_390_TLS_GD32",    "R_390_TLS_GD64",  "R_390_TLS_GOTIE12", "R_390_TLS_GOTIE32",
           "R_390_TLS_GOTIE64", "R_390_TLS_LDM32", "R_390_TLS_LDM64",   "R_390_TLS_IE32",
           "R_390_TLS_IE64",    "R_390_TLS_IEENT", "R_390_TLS_LE32",    "R_390_TLS_LE64",
           "R_390_TLS_LDO32",   "R_390_TLS_LDO64", "R_390_TLS_DTPMOD",  "R_390_TLS_DTPOFF",
           "R_390_TLS_TPOFF",   "R_390_20",        "R_390_GOT20",       "R_390_GOTPLT20",
           "R_390_TLS_GOTIE20"}},
      {250, {"R_390_REZ_VTINHERIT", "R_390_REZ_VTENTRY"}},
  };
  return lookup(runs, t);
}

const char* arm_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0,
       {"R_ARM_NONE",
        "R_ARM_PC24",
        "R_ARM_ABS32",
        "R_ARM_REL32",
        "R_ARM_LDR_PC_G0",
        "R_ARM_ABS16",
        "R_ARM_ABS12",
        "R_ARM_THM_ABS5",
        "R_ARM_ABS8",
        "R_ARM_SBREL32",
        "R_ARM_THM_CALL",
        "R_ARM_THM_PC8",
        "R_ARM_BREL_ADJ",
        "R_ARM_SWI24",
        "R_ARM_THM_SWI8",
        "R_ARM_XPC25",
        "R_ARM_THM_XPC22",
        "R_ARM_TLS_DTPMOD32",
        "R_ARM_TLS_DTPOFF32",
        "R_ARM_TLS_TPOFF32",
        "R_ARM_COPY",
        "R_ARM_GLOB_DAT",
        "R_ARM_JUMP_SLOT",
        "R_ARM_RELATIVE",
        "R_ARM_GOTOFF32",
        "R_ARM_BASE_PREL",
        "R_ARM_GOT_BREL",
        "R_ARM_PLT32",
        "R_ARM_CALL",
        "R_ARM_JUMP24",
        "R_ARM_THM_JUMP24",
        "R_ARM_BASE_ABS",
        "R_ARM_ALU_PCREL7_0",
        "R_ARM_ALU_PCREL15_8",
        "R_ARM_ALU_PCREL23_15",
        "R_ARM_LDR_SBREL_11_0",
        "R_ARM_ALU_SBREL_19_12",
        "R_ARM_ALU_SBREL_27_20",
        "R_ARM_TARGET1",
        "R_ARM_SBREL31",
        "R_ARM_V4BX",
        "R_ARM_TARGET2",
        "R_ARM_PREL31",
        "R_ARM_MOVW_ABS_NC",
        "R_ARM_MOVT_ABS",
        "R_ARM_MOVW_PREL_NC",
        "R_ARM_MOVT_PREL",
        "R_ARM_THM_MOVW_ABS_NC",
        "R_ARM_THM_MOVT_ABS",
        "R_ARM_THM_MOVW_PREL_NC",
        "R_ARM_THM_MOVT_PREL",
        "R_ARM_THM_JUMP19",
        "R_ARM_THM_JUMP6",
        "R_ARM_THM_ALU_PREL_11_0",
        "R_ARM_THM_PC12",
        "R_ARM_ABS32_NOI",
        "R_ARM_REL32_NOI",
        "R_ARM_ALU_PC_G0_NC",
        "R_ARM_ALU_PC_G0",
        "R_ARM_ALU_PC_G1_NC",
        "R_ARM_ALU_PC_G1",
        "R_ARM_ALU_PC_G2",
        "R_ARM_LDR_PC_G1",
        "R_ARM_LDR_PC_G2",
        "R_ARM_LDRS_PC_G0",
        "R_ARM_LDRS_PC_G1",
        "R_ARM_LDRS_PC_G2",
        "R_ARM_LDC_PC_G0",
        "R_ARM_LDC_PC_G1",
        "R_ARM_LDC_PC_G2",
        "R_ARM_ALU_SB_G0_NC",
        "R_ARM_ALU_SB_G0",
        "R_ARM_ALU_SB_G1_NC",
        "R_ARM_ALU_SB_G1",
        "R_ARM_ALU_SB_G2",
        "R_ARM_LDR_SB_G0",
        "R_ARM_LDR_SB_G1",
        "R_ARM_LDR_SB_G2",
        "R_ARM_LDRS_SB_G0",
        "R_ARM_LDRS_SB_G1",
        "R_ARM_LDRS_SB_G2",
        "R_ARM_LDC_SB_G0",
        "R_ARM_LDC_SB_G1",
        "R_ARM_LDC_SB_G2",
        "R_ARM_MOVW_BREL_NC",
        "R_ARM_MOVT_BREL",
        "R_ARM_MOVW_BREL",
        "R_ARM_THM_MOVW_BREL_NC",
        "R_ARM_THM_MOVT_BREL",
        "R_ARM_THM_MOVW_BREL"}},
      {94,
       {"R_ARM_PLT32_ABS", "R_ARM_GOT_ABS", "R_ARM_GOT_PREL", "R_ARM_GOT_BREL12", "R_ARM_GOTOFF12",
        "R_ARM_GOTRELAX", "R_ARM_REZ_VTENTRY", "R_ARM_REZ_VTINHERIT", "R_ARM_THM_JUMP11",
        "R_ARM_THM_JUMP8", "R_ARM_TLS_GD32", "R_ARM_TLS_LDM32", "R_ARM_TLS_LDO32", "R_ARM_TLS_IE32",
        "R_ARM_TLS_LE32", "R_ARM_TLS_LDO12", "R_ARM_TLS_LE12", "R_ARM_TLS_IE12GP"}},
      {128, {"R_ARM_ME_TOO"}},
      {249,
       {"R_ARM_RXPC25", "R_ARM_RSBREL32", "R_ARM_THM_RPC22", "R_ARM_RREL32", "R_ARM_RABS32",
        "R_ARM_RPC24", "R_ARM_RBASE"}},
  };
  return lookup(runs, t);
}

const char* sh_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0,
       {"R_SH_NONE", "R_SH_DIR32", "R_SH_REL32", "R_SH_DIR8WPN", "R_SH_IND12W", "R_SH_DIR8WPL",
        "R_SH_DIR8WPZ", "R_SH_DIR8BP", "R_SH_DIR8W", "R_SH_DIR8L", "R_SH_LOOP_START",
        "R_SH_LOOP_END"}},
      {22,
       {"R_SH_REZ_VTINHERIT", "R_SH_REZ_VTENTRY", "R_SH_SWITCH8", "R_SH_SWITCH16", "R_SH_SWITCH32",
        "R_SH_USES",          "R_SH_COUNT",       "R_SH_ALIGN",   "R_SH_CODE",     "R_SH_DATA",
        "R_SH_LABEL",         "R_SH_DIR16",       "R_SH_DIR8",    "R_SH_DIR8UL",   "R_SH_DIR8UW",
        "R_SH_DIR8U",         "R_SH_DIR8SW",      "R_SH_DIR8S",   "R_SH_DIR4UL",   "R_SH_DIR4UW",
        "R_SH_DIR4U",         "R_SH_PSHA",        "R_SH_PSHL",    "R_SH_DIR5U",    "R_SH_DIR6U",
        "R_SH_DIR6S",         "R_SH_DIR10S",      "R_SH_DIR10SW", "R_SH_DIR10SL",  "R_SH_DIR10SQ"}},
      {53, {"R_SH_DIR16S"}},
      {144,
       {"R_SH_TLS_GD_32", "R_SH_TLS_LD_32", "R_SH_TLS_LDO_32", "R_SH_TLS_IE_32", "R_SH_TLS_LE_32",
        "R_SH_TLS_DTPMOD32", "R_SH_TLS_DTPOFF32", "R_SH_TLS_TPOFF32"}},
      {160, {"R_SH_GOT32",          "R_SH_PLT32",           "R_SH_COPY",
             "R_SH_GLOB_DAT",       "R_SH_JMP_SLOT",        "R_SH_RELATIVE",
             "R_SH_GOTOFF",         "R_SH_GOTPC",           "R_SH_GOTPLT32",
             "R_SH_GOT_LOW16",      "R_SH_GOT_MEDLOW16",    "R_SH_GOT_MEDHI16",
             "R_SH_GOT_HI16",       "R_SH_GOTPLT_LOW16",    "R_SH_GOTPLT_MEDLOW16",
             "R_SH_GOTPLT_MEDHI16", "R_SH_GOTPLT_HI16",     "R_SH_PLT_LOW16",
             "R_SH_PLT_MEDLOW16",   "R_SH_PLT_MEDHI16",     "R_SH_PLT_HI16",
             "R_SH_GOTOFF_LOW16",   "R_SH_GOTOFF_MEDLOW16", "R_SH_GOTOFF_MEDHI16",
             "R_SH_GOTOFF_HI16",    "R_SH_GOTPC_LOW16",     "R_SH_GOTPC_MEDLOW16",
             "R_SH_GOTPC_MEDHI16",  "R_SH_GOTPC_HI16",      "R_SH_GOT10BY4",
             "R_SH_GOTPLT10BY4",    "R_SH_GOT10BY8",        "R_SH_GOTPLT10BY8",
             "R_SH_COPY64",         "R_SH_GLOB_DAT64",      "R_SH_JMP_SLOT64",
             "R_SH_RELATIVE64"}},
      {242,
       {"R_SH_SHMEDIA_CODE", "R_SH_PT_16", "R_SH_IMMS16", "R_SH_IMMU16", "R_SH_IMM_LOW16",
        "R_SH_IMM_LOW16_PCREL", "R_SH_IMM_MEDLOW16", "R_SH_IMM_MEDLOW16_PCREL", "R_SH_IMM_MEDHI16",
        "R_SH_IMM_MEDHI16_PCREL", "R_SH_IMM_HI16", "R_SH_IMM_HI16_PCREL", "R_SH_64",
        "R_SH_64_PCREL"}},
  };
  return lookup(runs, t);
}

const char* alpha_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0,
       {"R_ALPHA_NONE", "R_ALPHA_REFLONG", "R_ALPHA_REFQUAD", "R_ALPHA_GPREL32", "R_ALPHA_LITERAL",
        "R_ALPHA_LITUSE", "R_ALPHA_GPDISP", "R_ALPHA_BRADDR", "R_ALPHA_HINT", "R_ALPHA_SREL16",
        "R_ALPHA_SREL32", "R_ALPHA_SREL64"}},
      {17, {"R_ALPHA_GPRELHIGH", "R_ALPHA_GPRELLOW", "R_ALPHA_GPREL16"}},
      {24,
       {"R_ALPHA_COPY", "R_ALPHA_GLOB_DAT", "R_ALPHA_JMP_SLOT", "R_ALPHA_RELATIVE", "R_ALPHA_BRSGP",
        "R_ALPHA_TLSGD", "R_ALPHA_TLSLDM", "R_ALPHA_DTPMOD64", "R_ALPHA_GOTDTPREL",
        "R_ALPHA_DTPREL64", "R_ALPHA_DTPRELHI", "R_ALPHA_DTPRELLO", "R_ALPHA_DTPREL16",
        "R_ALPHA_GOTTPREL", "R_ALPHA_TPREL64", "R_ALPHA_TPRELHI", "R_ALPHA_TPRELLO",
        "R_ALPHA_TPREL16"}},
  };
  return lookup(runs, t);
}

const char* ia64_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0, {"R_IA64_NONE"}},
      {33,
       {"R_IA64_IMM14", "R_IA64_IMM22", "R_IA64_IMM64", "R_IA64_DIR32MSB", "R_IA64_DIR32LSB",
        "R_IA64_DIR64MSB", "R_IA64_DIR64LSB"}},
      {42,
       {"R_IA64_GPREL22", "R_IA64_GPREL64I", "R_IA64_GPREL32MSB", "R_IA64_GPREL32LSB",
        "R_IA64_GPREL64MSB", "R_IA64_GPREL64LSB"}},
      {50, {"R_IA64_LTOFF22", "R_IA64_LTOFF64I"}},
      {58, {"R_IA64_PLTOFF22", "R_IA64_PLTOFF64I"}},
      {62, {"R_IA64_PLTOFF64MSB", "R_IA64_PLTOFF64LSB"}},
      {67,
       {"R_IA64_FPTR64I", "R_IA64_FPTR32MSB", "R_IA64_FPTR32LSB", "R_IA64_FPTR64MSB",
        "R_IA64_FPTR64LSB", "R_IA64_PCREL60B", "R_IA64_PCREL21B", "R_IA64_PCREL21M",
        "R_IA64_PCREL21F", "R_IA64_PCREL32MSB", "R_IA64_PCREL32LSB", "R_IA64_PCREL64MSB",
        "R_IA64_PCREL64LSB"}},
      {82,
       {"R_IA64_LTOFF_FPTR22", "R_IA64_LTOFF_FPTR64I", "R_IA64_LTOFF_FPTR32MSB",
        "R_IA64_LTOFF_FPTR32LSB", "R_IA64_LTOFF_FPTR64MSB", "R_IA64_LTOFF_FPTR64LSB"}},
      {92,
       {"R_IA64_SEGREL32MSB", "R_IA64_SEGREL32LSB", "R_IA64_SEGREL64MSB", "R_IA64_SEGREL64LSB"}},
      {100,
       {"R_IA64_SECREL32MSB", "R_IA64_SECREL32LSB", "R_IA64_SECREL64MSB", "R_IA64_SECREL64LSB"}},
      {108, {"R_IA64_REL32MSB", "R_IA64_REL32LSB", "R_IA64_REL64MSB", "R_IA64_REL64LSB"}},
      {116, {"R_IA64_LTV32MSB", "R_IA64_LTV32LSB", "R_IA64_LTV64MSB", "R_IA64_LTV64LSB"}},
      {121, {"R_IA64_PCREL21BI", "R_IA64_PCREL22", "R_IA64_PCREL64I"}},
      {128, {"R_IA64_IPLTMSB", "R_IA64_IPLTLSB"}},
      {132, {"R_IA64_COPY"}},
      {134, {"R_IA64_SUB", "R_IA64_LTOFF22X"}},
      {145, {"R_IA64_TPREL14", "R_IA64_TPREL22", "R_IA64_TPREL64I"}},
      {150, {"R_IA64_TPREL64MSB", "R_IA64_TPREL64LSB"}},
      {154, {"R_IA64_LTOFF_TPREL22"}},
      {166, {"R_IA64_DTPMOD64MSB", "R_IA64_DTPMOD64LSB"}},
      {170, {"R_IA64_LTOFF_DTPMOD22"}},
      {177,
       {"R_IA64_DTPREL14", "R_IA64_DTPREL22", "R_IA64_DTPREL64I", "R_IA64_DTPREL32MSB",
        "R_IA64_DTPREL32LSB", "R_IA64_DTPREL64MSB", "R_IA64_DTPREL64LSB"}},
      {186, {"R_IA64_LTOFF_DTPREL22"}},
  };
  return lookup(runs, t);
}

const char* parisc_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0,
       {"R_PARISC_NONE", "R_PARISC_DIR32", "R_PARISC_DIR21L", "R_PARISC_DIR17R",
        "R_PARISC_DIR17F"}},
      {6,
       {"R_PARISC_DIR14R", "R_PARISC_DIR14F", "R_PARISC_PCREL12F", "R_PARISC_PCREL32",
        "R_PARISC_PCREL21L", "R_PARISC_PCREL17R", "R_PARISC_PCREL17F", "R_PARISC_PCREL17C",
        "R_PARISC_PCREL14R", "R_PARISC_PCREL14F"}},
      {18, {"R_PARISC_DPREL21L", "R_PARISC_DPREL14WR", "R_PARISC_DPREL14DR"}},
      {22, {"R_PARISC_DPREL14R", "R_PARISC_DPREL14F"}},
      {26, {"R_PARISC_DLTREL21L"}},
      {30, {"R_PARISC_DLTREL14R", "R_PARISC_DLTREL14F"}},
      {34, {"R_PARISC_DLTIND21L"}},
      {38,
       {"R_PARISC_DLTIND14R", "R_PARISC_DLTIND14F", "R_PARISC_SETBASE", "R_PARISC_SECREL32",
        "R_PARISC_BASEREL21L", "R_PARISC_BASEREL17R", "R_PARISC_BASEREL17F"}},
      {46,
       {"R_PARISC_BASEREL14R", "R_PARISC_BASEREL14F", "R_PARISC_SEGBASE", "R_PARISC_SEGREL32",
        "R_PARISC_PLTOFF21L"}},
      {54, {"R_PARISC_PLTOFF14R", "R_PARISC_PLTOFF14F"}},
      {57, {"R_PARISC_LTOFF_FPTR32", "R_PARISC_LTOFF_FPTR21L"}},
      {62, {"R_PARISC_LTOFF_FPTR14R"}},
      {64, {"R_PARISC_FPTR64", "R_PARISC_PLABEL32", "R_PARISC_PLABEL21L"}},
      {70, {"R_PARISC_PLABEL14R"}},
      {72,
       {"R_PARISC_PCREL64", "R_PARISC_PCREL22C", "R_PARISC_PCREL22F", "R_PARISC_PCREL14WR",
        "R_PARISC_PCREL14DR", "R_PARISC_PCREL16F", "R_PARISC_PCREL16WF", "R_PARISC_PCREL16DF",
        "R_PARISC_DIR64"}},
      {83,
       {"R_PARISC_DIR14WR", "R_PARISC_DIR14DR", "R_PARISC_DIR16F", "R_PARISC_DIR16WF",
        "R_PARISC_DIR16DF", "R_PARISC_GPREL64"}},
      {91,
       {"R_PARISC_DLTREL14WR", "R_PARISC_DLTREL14DR", "R_PARISC_GPREL16F", "R_PARISC_GPREL16WF",
        "R_PARISC_GPREL16DF", "R_PARISC_LTOFF64"}},
      {99,
       {"R_PARISC_DLTIND14WR", "R_PARISC_DLTIND14DR", "R_PARISC_LTOFF16F", "R_PARISC_LTOFF16WF",
        "R_PARISC_LTOFF16DF", "R_PARISC_SECREL64"}},
      {107, {"R_PARISC_BASEREL14WR", "R_PARISC_BASEREL14DR"}},
      {112, {"R_PARISC_SEGREL64"}},
      {115,
       {"R_PARISC_PLTOFF14WR", "R_PARISC_PLTOFF14DR", "R_PARISC_PLTOFF16F", "R_PARISC_PLTOFF16WF",
        "R_PARISC_PLTOFF16DF", "R_PARISC_LTOFF_FPTR64"}},
      {123,
       {"R_PARISC_LTOFF_FPTR14WR", "R_PARISC_LTOFF_FPTR14DR", "R_PARISC_LTOFF_FPTR16F",
        "R_PARISC_LTOFF_FPTR16WF", "R_PARISC_LTOFF_FPTR16DF", "R_PARISC_COPY", "R_PARISC_IPLT",
        "R_PARISC_EPLT"}},
      {153, {"R_PARISC_TPREL32", "R_PARISC_TPREL21L"}},
      {158, {"R_PARISC_TPREL14R"}},
      {162, {"R_PARISC_LTOFF_TP21L"}},
      {166, {"R_PARISC_LTOFF_TP14R", "R_PARISC_LTOFF_TP14F"}},
      {216, {"R_PARISC_TPREL64"}},
      {219,
       {"R_PARISC_TPREL14WR", "R_PARISC_TPREL14DR", "R_PARISC_TPREL16F", "R_PARISC_TPREL16WF",
        "R_PARISC_TPREL16DF", "R_PARISC_LTOFF_TP64"}},
      {227,
       {"R_PARISC_LTOFF_TP14WR", "R_PARISC_LTOFF_TP14DR", "R_PARISC_LTOFF_TP16F",
        "R_PARISC_LTOFF_TP16WF", "R_PARISC_LTOFF_TP16DF", "R_PARISC_REZ_VTENTRY",
        "R_PARISC_REZ_VTINHERIT", "R_PARISC_TLS_GD21L", "R_PARISC_TLS_GD14R", "R_PARISC_TLS_GDCALL",
        "R_PARISC_TLS_LDM21L", "R_PARISC_TLS_LDM14R", "R_PARISC_TLS_LDMCALL", "R_PARISC_TLS_LDO21L",
        "R_PARISC_TLS_LDO14R", "R_PARISC_TLS_DTPMOD32", "R_PARISC_TLS_DTPMOD64",
        "R_PARISC_TLS_DTPOFF32", "R_PARISC_TLS_DTPOFF64"}},
  };
  return lookup(runs, t);
}

const char* blackfin_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0,
       {"R_unused0",
        "R_pcrel5m2",
        "R_unused1",
        "R_pcrel10",
        "R_pcrel12_jump",
        "R_rimm16",
        "R_luimm16",
        "R_huimm16",
        "R_pcrel12_jump_s",
        "R_pcrel24_jump_x",
        "R_pcrel24",
        "R_unusedb",
        "R_unusedc",
        "R_pcrel24_jump_l",
        "R_pcrel24_call_x",
        "R_var_eq_symb",
        "R_byte_data",
        "R_byte2_data",
        "R_byte4_data",
        "R_pcrel11",
        "R_BFIN_GOT17M4",
        "R_BFIN_GOTHI",
        "R_BFIN_GOTLO",
        "R_BFIN_FUNCDESC",
        "R_BFIN_FUNCDESC_GOT17M4",
        "R_BFIN_FUNCDESC_GOTHI",
        "R_BFIN_FUNCDESC_GOTLO",
        "R_BFIN_FUNCDESC_VALUE",
        "R_BFIN_FUNCDESC_GOTOFF17M4",
        "R_BFIN_FUNCDESC_GOTOFFHI",
        "R_BFIN_FUNCDESC_GOTOFFLO",
        "R_BFIN_GOTOFF17M4",
        "R_BFIN_GOTOFFHI",
        "R_BFIN_GOTOFFLO"}},
      {64, {"R_pltpc", "R_got", "R_BFIN_REZ_VTINHERIT", "R_BFIN_REZ_VTENTRY"}},
      {224, {"R_push",   "R_const",  "R_add",  "R_sub",  "R_mult",   "R_div",  "R_mod",
             "R_lshift", "R_rshift", "R_and",  "R_or",   "R_xor",    "R_land", "R_lor",
             "R_len",    "R_neg",    "R_comp", "R_page", "R_hwpage", "R_addr"}},
  };
  return lookup(runs, t);
}

}  // namespace

const char* parisc_reloc_type_name(uint32_t type) { return parisc_name(type); }
const char* ia64_reloc_type_name(uint32_t type) { return ia64_name(type); }
const char* mips_reloc_type_name(uint32_t type) { return mips_name(type); }

const char* reloc_type_name(unsigned machine, uint32_t type) {
  switch (machine) {
    case EM_386:
    case EM_486:
      return i386_name(type);
    case EM_X86_64:
      return x86_64_name(type);
    case EM_SPARC:
    case EM_OLD_SPARCV9:
    case EM_SPARC32PLUS:
    case EM_SPARCV9:
      return sparc_name(type);
    case EM_68K:
      return m68k_name(type);
    case EM_PPC:
      return ppc_name(type);
    case EM_PPC64:
      return ppc64_name(type);
    case EM_S390:
    case EM_S390_OLD:
      return s390_name(type);
    case EM_ARM:
      return arm_name(type);
    case EM_SH:
      return sh_name(type);
    case EM_ALPHA:
      return alpha_name(type);
    case EM_BLACKFIN:
      return blackfin_name(type);
    case EM_MIPS:
    case EM_MIPS_RS3_LE:
      return mips_reloc_type_name(type);
    case EM_PARISC:
      return parisc_reloc_type_name(type);
    case EM_IA_64:
      return ia64_reloc_type_name(type);
  }
  return nullptr;
}

}  // namespace skarv

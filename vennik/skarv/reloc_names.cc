// Relocation type names by machine, as each processor's ELF supplement spells them (the
// vtable-inheritance and vtable-entry types of every processor carry this system's REZ).
// Machines without a table here show their types as unrecognized.
// A table is a list of runs: a first type number and the names of consecutive types.
#include <cstring>

#include "vennik/skarv/displays.h"
#include "vennik/skarv/elf_defs.h"

namespace skarv {

namespace {

// Turns a machine code and a relocation type number into the type's name. reloc_type_name picks
// the processor's function by machine; that function holds a static table of runs and hands it to
// lookup, which finds the run covering the number and indexes into its names. A number between
// runs or past the last one, or a machine with no case, comes back as nullptr. The tables are
// constant and no other state is kept between calls, so the order of calls does not matter. MIPS,
// PA-RISC and IA-64 also have entry points of their own that skip the choice of machine.
struct Run {
  // The type number of names[0]; names[i] stands for first + i. Dropping or inserting a name in
  // the middle therefore renumbers the rest of its run, and a hole in the numbering needs either a
  // placeholder name or a new run.
  unsigned first;
  // An initializer_list does not own its elements: copying a Run copies a reference to the same
  // array of pointers. That array lives as long as the list it was written for, so a table has to
  // be written in place in a static list and not put together from temporaries.
  std::initializer_list<const char*> names;
};

// Takes the runs by reference and returns a pointer to a string literal, which stays valid for the
// life of the program and must not be freed. The runs must not overlap, since the first one that
// covers the type wins; their order is otherwise free, though the tables here keep them ascending.
const char* lookup(const std::initializer_list<Run>& runs, uint32_t type) {
  // The test against first has to come before the subtraction: both sides are unsigned, so a type
  // below first would wrap to a huge offset. With i386 type 26, the run at 0 has 12 names and 26
  // is too large for it; the run at 14 gives offset 12, below its 24 names, so the result is
  // R_386_TLS_GD_CALL.
  for (const Run& r : runs)
    if (type >= r.first && type - r.first < r.names.size()) return r.names.begin()[type - r.first];
  // Reached for a number in a hole or beyond the last run. It is the one sign of an unknown type,
  // so a caller has to test for nullptr before printing the result as a string.
  return nullptr;
}

// The run at 0 covers 0 to 11 and the one at 14 covers 14 to 37, so types 12, 13 and 38 find no
// name. The high runs at 200 and 250 stand apart so that the wide gaps below them need no
// placeholders.
const char* i386_name(uint32_t t) {
  // Being static, the table is set up once and not on each call, and the arrays of names behind it
  // last as long as the program. The functions below keep their tables in the same way.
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

// The first run holds 32 names, types 0 to 31, set four to a row, so the row times four plus the
// column gives the number: R_X86_64_PC64 opens the seventh row and is type 24. The TLS descriptor
// names start again at 34.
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

// Digits in a name are not its type number: R_SPARC_13 is type 11 and R_SPARC_64 is type 32. The
// whole 32-bit value is compared, so a type with extra data in its higher bits has to be reduced
// to the bare type first; 33 is R_SPARC_OLO10, but 0x121, which is 289, gives nullptr.
const char* sparc_name(uint32_t t) {
  // R_SPARC_UNUSED_42 is there to hold slot 42. Without it R_SPARC_7 would move from 43 to 42, and
  // the 36 names after that would slip down by one as well. The run's last name,
  // R_SPARC_TLS_TPOFF64, belongs to type 79, which is a quick check after an edit.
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

// One unbroken run of 25 names, 0 to 24. The vtable pair follows R_68K_RELATIVE directly at 23 and
// 24, where other tables give it a high run of its own, so a name added before it would shift
// both.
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

// Expects a single type. A 64-bit MIPS entry can pack several one-byte types into one word, and
// lookup compares the full value, so a caller has to pass the bytes one at a time. For 0x1805, the
// low byte 5 gives R_MIPS_HI16 and the next byte, 24, gives R_MIPS_SUB, while the whole number
// 6149 gives nullptr.
const char* mips_name(uint32_t t) {
  // The three R_MIPS_UNUSED names fill slots 13 to 15 and keep R_MIPS_SHIFT5 at 16. The first run
  // ends with R_MIPS_GLOB_DAT at 51. The R_MIPS16 names start at 100, and the runs at 248, 250 and
  // 253 are short because the numbers between them, 249, 251 and 252, have no name here.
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

// The 32-bit table. The embedded types, with EMB in their names, form the run 101 to 116, and the
// last run goes from 249 to 255, the highest number that fits the one-byte type field of a 32-bit
// ELF entry.
const char* ppc_name(uint32_t t) {
  // The TLS run starts at 67 with the marker type R_PPC_TLS. After that the names largely go in
  // groups of four, plain, LO, HI and HA: type 81 is offset 14 in the run, which is
  // R_PPC_GOT_TLSGD16_HI. A new group has to keep that order to get the right numbers.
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

// Shares much of its numbering with ppc_name but is a separate table, because the same number can
// mean different things: 37 is R_PPC_ADDR30 there and R_PPC64_REL30 here, and 101 is
// R_PPC_EMB_NADDR32 there and R_PPC64_DTPREL16_DS here. Choosing the wrong one gives a plausible
// but false name, not nullptr.
const char* ppc64_name(uint32_t t) {
  // The breaks at 18, 23 and 32 fall on numbers that ppc_name gives to R_PPC_PLTREL24,
  // R_PPC_LOCAL24PC and R_PPC_SDAREL16. Those have no name here, so the list is split around them.
  // The long run from 33 has 74 names and ends at 106 with R_PPC64_DTPREL16_HIGHESTA.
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

// One table holds both the 32-bit and the 64-bit names, such as R_390_32 at 4 and R_390_64 at 22;
// the class of the object plays no part in the choice. The first run has 61 names, 0 to 60, so
// R_390_TLS_GOTIE20 is its last.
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

// Related names need not be neighbours: R_ARM_LDR_PC_G0 is type 4, but R_ARM_LDR_PC_G1 and
// R_ARM_LDR_PC_G2 are 62 and 63. The list follows the numbers, so sorting it by name or by family
// would break the lookup.
const char* arm_name(uint32_t t) {
  // The first run has 90 names, 0 to 89, and the next begins at 94. In that second run the vtable
  // pair is the other way round from most tables: R_ARM_REZ_VTENTRY is 100 and R_ARM_REZ_VTINHERIT
  // is 101. Putting them in the usual order would swap their meanings.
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

// The numbering comes in blocks: 0 to 11, 22 to 51, 53 alone, TLS from 144 to 151, the GOT and PLT
// types from 160 to 196, and 242 to 255. Type 52 has no name, which is why R_SH_DIR16S needs a run
// of its own at 53.
const char* sh_name(uint32_t t) {
  // In the block at 160 the names sit three to a row, so R_SH_GOT_LOW16, first in the fourth row,
  // is 160 + 9 = 169. The wide fields are split into LOW16, MEDLOW16, MEDHI16 and HI16 in that
  // order, and in the block at 242 each of those is followed by its PCREL form.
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

// Has no vtable names, unlike most of the tables. The first run ends at 11, so a type such as 16
// is past it and still below the run at 17, and gets nullptr.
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

// The numbers are sparse, hence the many short runs. In many of them the low three bits tell the
// form of the field: 34, 42, 50 and 58 all leave 2 when divided by 8 and are the 22-bit types
// IMM22, GPREL22, LTOFF22 and PLTOFF22. This helps when checking the first number of a run.
const char* ia64_name(uint32_t t) {
  // An example from the run at 42: type 46 is offset 4, R_IA64_GPREL64MSB. That run has six names
  // and ends at 47, so 48 fails there, lies below the next start at 50, and finds no name. MSB and
  // LSB versions are separate types, with MSB on the lower number.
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

// The numbering has many small holes, so a run may hold a single name. The first run stops at 4
// and the next starts at 6, which leaves type 5 without a name; joining the two would move
// R_PARISC_DIR14R and the nine names after it one number too low.
const char* parisc_name(uint32_t t) {
  // The last run covers 227 to 245 and mixes families: five LTOFF_TP names, then
  // R_PARISC_REZ_VTENTRY at 232 before R_PARISC_REZ_VTINHERIT at 233, then the TLS types from 234.
  // As with ARM, the entry type comes before the inheritance type.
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

// The names keep their mixed spelling, and several have no processor prefix, so text that searches
// for BFIN will miss them. Type 0 is called R_unused0 here and not by a NONE name, so it too comes
// back as a real string.
const char* blackfin_name(uint32_t t) {
  // R_unused0, R_unused1, R_unusedb and R_unusedc hold the slots 0, 2, 11 and 12, the last two
  // matching their hexadecimal digits b and c. The run at 224 has 20 names for operators and
  // operands, from R_push to R_addr at 243.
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

// Where this table has a name, its numbers for GOT32 (7), PLT32 (13) and the six from COPY to
// VTENTRY (19 to 24) are the same as in m68k_name. The slots between have no names here, so they
// are left as gaps.
const char* vax_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0,
       {"R_VAX_NONE", "R_VAX_32", "R_VAX_16", "R_VAX_8", "R_VAX_PC32", "R_VAX_PC16", "R_VAX_PC8",
        "R_VAX_GOT32"}},
      {13, {"R_VAX_PLT32"}},
      {19,
       {"R_VAX_COPY", "R_VAX_GLOB_DAT", "R_VAX_JMP_SLOT", "R_VAX_RELATIVE", "R_VAX_REZ_VTINHERIT",
        "R_VAX_REZ_VTENTRY"}},
  };
  return lookup(runs, t);
}

// A single run of 20 names, 0 to 19. The vtable pair is at 7 and 8 in the middle, before the
// dynamic types COPY to RELATIVE at 9 to 12, so new names belong at the end.
const char* cris_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0,
       {"R_CRIS_NONE",
        "R_CRIS_8",
        "R_CRIS_16",
        "R_CRIS_32",
        "R_CRIS_8_PCREL",
        "R_CRIS_16_PCREL",
        "R_CRIS_32_PCREL",
        "R_CRIS_REZ_VTINHERIT",
        "R_CRIS_REZ_VTENTRY",
        "R_CRIS_COPY",
        "R_CRIS_GLOB_DAT",
        "R_CRIS_JUMP_SLOT",
        "R_CRIS_RELATIVE",
        "R_CRIS_16_GOT",
        "R_CRIS_32_GOT",
        "R_CRIS_16_GOTPLT",
        "R_CRIS_32_GOTPLT",
        "R_CRIS_32_GOTREL",
        "R_CRIS_32_PLT_GOTREL",
        "R_CRIS_32_PLT_PCREL"}},
  };
  return lookup(runs, t);
}

// Nine names, 0 to 8. The number in a name is a width and says nothing about its place:
// R_MSP430_32 is type 1 and R_MSP430_16 is type 3.
const char* msp430_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0,
       {"R_MSP430_NONE", "R_MSP430_32", "R_MSP430_10_PCREL", "R_MSP430_16", "R_MSP430_16_PCREL",
        "R_MSP430_16_BYTE", "R_MSP430_16_PCREL_BYTE", "R_MSP430_2X_PCREL", "R_MSP430_RL_PCREL"}},
  };
  return lookup(runs, t);
}

// 26 names, 0 to 25. From 6 to 17 they go in threes, LO8, HI8 and HH8, for four forms in turn:
// plain, NEG, PM and PM_NEG. Type 13 is thus the second of the PM group that starts at 12,
// R_AVR_HI8_LDI_PM.
const char* avr_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0,
       {"R_AVR_NONE",
        "R_AVR_32",
        "R_AVR_7_PCREL",
        "R_AVR_13_PCREL",
        "R_AVR_16",
        "R_AVR_16_PM",
        "R_AVR_LO8_LDI",
        "R_AVR_HI8_LDI",
        "R_AVR_HH8_LDI",
        "R_AVR_LO8_LDI_NEG",
        "R_AVR_HI8_LDI_NEG",
        "R_AVR_HH8_LDI_NEG",
        "R_AVR_LO8_LDI_PM",
        "R_AVR_HI8_LDI_PM",
        "R_AVR_HH8_LDI_PM",
        "R_AVR_LO8_LDI_PM_NEG",
        "R_AVR_HI8_LDI_PM_NEG",
        "R_AVR_HH8_LDI_PM_NEG",
        "R_AVR_CALL",
        "R_AVR_LDI",
        "R_AVR_6",
        "R_AVR_6_ADIW",
        "R_AVR_MS8_LDI",
        "R_AVR_MS8_LDI_NEG",
        "R_AVR_LO8_LDI_GS",
        "R_AVR_HI8_LDI_GS"}},
  };
  return lookup(runs, t);
}

// 30 names, 0 to 29, in one run. The two numbers inside the OFFSET names are part of the spelling,
// and near-twins such as R_V850_TDA_7_8_OFFSET (14) and R_V850_TDA_7_7_OFFSET (15) differ by one
// digit, so take care when editing here.
const char* v850_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0,
       {"R_V850_NONE",
        "R_V850_9_PCREL",
        "R_V850_22_PCREL",
        "R_V850_HI16_S",
        "R_V850_HI16",
        "R_V850_LO16",
        "R_V850_32",
        "R_V850_16",
        "R_V850_8",
        "R_V850_SDA_16_16_OFFSET",
        "R_V850_SDA_15_16_OFFSET",
        "R_V850_ZDA_16_16_OFFSET",
        "R_V850_ZDA_15_16_OFFSET",
        "R_V850_TDA_6_8_OFFSET",
        "R_V850_TDA_7_8_OFFSET",
        "R_V850_TDA_7_7_OFFSET",
        "R_V850_TDA_16_16_OFFSET",
        "R_V850_TDA_4_5_OFFSET",
        "R_V850_TDA_4_4_OFFSET",
        "R_V850_SDA_16_16_SPLIT_OFFSET",
        "R_V850_ZDA_16_16_SPLIT_OFFSET",
        "R_V850_CALLT_6_7_OFFSET",
        "R_V850_CALLT_16_16_OFFSET",
        "R_V850_REZ_VTINHERIT",
        "R_V850_REZ_VTENTRY",
        "R_V850_LONGCALL",
        "R_V850_LONGJUMP",
        "R_V850_ALIGN",
        "R_V850_REL32",
        "R_V850_LO16_SPLIT_OFFSET"}},
  };
  return lookup(runs, t);
}

// Types 33 to 44 repeat types 1 to 12 with RELA in the name, 32 higher: R_M32R_SDA16 is 10 and
// R_M32R_SDA16_RELA is 42. R_M32R_REL32 at 45 has no partner in the first run. A name inserted in
// one of the two runs would break this match.
const char* m32r_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0,
       {"R_M32R_NONE", "R_M32R_16", "R_M32R_32", "R_M32R_24", "R_M32R_10_PCREL", "R_M32R_18_PCREL",
        "R_M32R_26_PCREL", "R_M32R_HI16_ULO", "R_M32R_HI16_SLO", "R_M32R_LO16", "R_M32R_SDA16",
        "R_M32R_REZ_VTINHERIT", "R_M32R_REZ_VTENTRY"}},
      {33,
       {"R_M32R_16_RELA", "R_M32R_32_RELA", "R_M32R_24_RELA", "R_M32R_10_PCREL_RELA",
        "R_M32R_18_PCREL_RELA", "R_M32R_26_PCREL_RELA", "R_M32R_HI16_ULO_RELA",
        "R_M32R_HI16_SLO_RELA", "R_M32R_LO16_RELA", "R_M32R_SDA16_RELA",
        "R_M32R_RELA_REZ_VTINHERIT", "R_M32R_RELA_REZ_VTENTRY", "R_M32R_REL32"}},
      {48,
       {"R_M32R_GOT24", "R_M32R_26_PLTREL", "R_M32R_COPY", "R_M32R_GLOB_DAT", "R_M32R_JMP_SLOT",
        "R_M32R_RELATIVE", "R_M32R_GOTOFF", "R_M32R_GOTPC24", "R_M32R_GOT16_HI_ULO",
        "R_M32R_GOT16_HI_SLO", "R_M32R_GOT16_LO", "R_M32R_GOTPC_HI_ULO", "R_M32R_GOTPC_HI_SLO",
        "R_M32R_GOTPC_LO", "R_M32R_GOTOFF_HI_ULO", "R_M32R_GOTOFF_HI_SLO", "R_M32R_GOTOFF_LO"}},
  };
  return lookup(runs, t);
}

// The slot types follow a formula inside the run that starts at 15: SLOTn_OP is 20 + n and
// SLOTn_ALT is 35 + n, for n from 0 to 14. Type 38, for example, is offset 23 and gives
// R_XTENSA_SLOT3_ALT. Types 7, 13 and 14 have no name.
const char* xtensa_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0,
       {"R_XTENSA_NONE", "R_XTENSA_32", "R_XTENSA_RTLD", "R_XTENSA_GLOB_DAT", "R_XTENSA_JMP_SLOT",
        "R_XTENSA_RELATIVE", "R_XTENSA_PLT"}},
      {8,
       {"R_XTENSA_OP0", "R_XTENSA_OP1", "R_XTENSA_OP2", "R_XTENSA_ASM_EXPAND",
        "R_XTENSA_ASM_SIMPLIFY"}},
      {15, {"R_XTENSA_REZ_VTINHERIT", "R_XTENSA_REZ_VTENTRY", "R_XTENSA_DIFF8",
            "R_XTENSA_DIFF16",        "R_XTENSA_DIFF32",      "R_XTENSA_SLOT0_OP",
            "R_XTENSA_SLOT1_OP",      "R_XTENSA_SLOT2_OP",    "R_XTENSA_SLOT3_OP",
            "R_XTENSA_SLOT4_OP",      "R_XTENSA_SLOT5_OP",    "R_XTENSA_SLOT6_OP",
            "R_XTENSA_SLOT7_OP",      "R_XTENSA_SLOT8_OP",    "R_XTENSA_SLOT9_OP",
            "R_XTENSA_SLOT10_OP",     "R_XTENSA_SLOT11_OP",   "R_XTENSA_SLOT12_OP",
            "R_XTENSA_SLOT13_OP",     "R_XTENSA_SLOT14_OP",   "R_XTENSA_SLOT0_ALT",
            "R_XTENSA_SLOT1_ALT",     "R_XTENSA_SLOT2_ALT",   "R_XTENSA_SLOT3_ALT",
            "R_XTENSA_SLOT4_ALT",     "R_XTENSA_SLOT5_ALT",   "R_XTENSA_SLOT6_ALT",
            "R_XTENSA_SLOT7_ALT",     "R_XTENSA_SLOT8_ALT",   "R_XTENSA_SLOT9_ALT",
            "R_XTENSA_SLOT10_ALT",    "R_XTENSA_SLOT11_ALT",  "R_XTENSA_SLOT12_ALT",
            "R_XTENSA_SLOT13_ALT",    "R_XTENSA_SLOT14_ALT"}},
  };
  return lookup(runs, t);
}

// 24 names, 0 to 23, two to a row. R_MN10300_24 is at 9, after the vtable pair and away from the
// 32, 16 and 8 types at 1 to 3, so the widths are not in order.
const char* mn10300_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0, {"R_MN10300_NONE",        "R_MN10300_32",
           "R_MN10300_16",          "R_MN10300_8",
           "R_MN10300_PCREL32",     "R_MN10300_PCREL16",
           "R_MN10300_PCREL8",      "R_MN10300_REZ_VTINHERIT",
           "R_MN10300_REZ_VTENTRY", "R_MN10300_24",
           "R_MN10300_GOTPC32",     "R_MN10300_GOTPC16",
           "R_MN10300_GOTOFF32",    "R_MN10300_GOTOFF24",
           "R_MN10300_GOTOFF16",    "R_MN10300_PLT32",
           "R_MN10300_PLT16",       "R_MN10300_GOT32",
           "R_MN10300_GOT24",       "R_MN10300_GOT16",
           "R_MN10300_COPY",        "R_MN10300_GLOB_DAT",
           "R_MN10300_JMP_SLOT",    "R_MN10300_RELATIVE"}},
  };
  return lookup(runs, t);
}

// Agrees with mn10300_name in form for types 0 to 3 and then parts from it: 4 is R_MN10200_24 here
// and R_MN10300_PCREL32 there. The PCREL types also run upwards, 8, 16, 24, where the other table
// goes down from 32.
const char* mn10200_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0,
       {"R_MN10200_NONE", "R_MN10200_32", "R_MN10200_16", "R_MN10200_8", "R_MN10200_24",
        "R_MN10200_PCREL8", "R_MN10200_PCREL16", "R_MN10200_PCREL24"}},
  };
  return lookup(runs, t);
}

// Twelve names, 0 to 11. ADDR and REL forms are interleaved and not grouped: ADDR12 is 6, REL12 is
// 7, ADDR8 is 8 and REL8 is 9.
const char* i370_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0,
       {"R_I370_NONE", "R_I370_ADDR31", "R_I370_ADDR32", "R_I370_ADDR16", "R_I370_REL31",
        "R_I370_REL32", "R_I370_ADDR12", "R_I370_REL12", "R_I370_ADDR8", "R_I370_REL8",
        "R_I370_COPY", "R_I370_RELATIVE"}},
  };
  return lookup(runs, t);
}

// The strings begin with R_960 and not R_I960, unlike the function's own name, so a search of the
// output has to use the short form. The table covers 0 to 7.
const char* i960_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0,
       {"R_960_NONE", "R_960_12", "R_960_32", "R_960_IP24", "R_960_SUB", "R_960_OPTCALL",
        "R_960_OPTCALLX", "R_960_OPTCALLXA"}},
  };
  return lookup(runs, t);
}

const char* spu_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0,
       {"R_SPU_NONE", "R_SPU_ADDR10", "R_SPU_ADDR16", "R_SPU_ADDR16_HI", "R_SPU_ADDR16_LO",
        "R_SPU_ADDR18", "R_SPU_REL16", "R_SPU_ADDR7", "R_SPU_REL9", "R_SPU_REL9I", "R_SPU_ADDR10I",
        "R_SPU_ADDR16I", "R_SPU_REL32", "R_SPU_ADDR16X", "R_SPU_PPU32", "R_SPU_PPU64",
        "R_SPU_ADD_PIC"}},
  };
  return lookup(runs, t);
}

// 13 names, 0 to 12. R_MCORE_RELATIVE at 9 comes before COPY, GLOB_DAT and JUMP_SLOT, while
// cris_name, for one, has it after them; the order must not be copied from one table to another.
const char* mcore_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0,
       {"R_MCORE_NONE", "R_MCORE_ADDR32", "R_MCORE_PCRELIMM8BY4", "R_MCORE_PCRELIMM11BY2",
        "R_MCORE_PCRELIMM4BY2", "R_MCORE_PCREL32", "R_MCORE_PCRELJSR_IMM11BY2",
        "R_MCORE_REZ_VTINHERIT", "R_MCORE_REZ_VTENTRY", "R_MCORE_RELATIVE", "R_MCORE_COPY",
        "R_MCORE_GLOB_DAT", "R_MCORE_JUMP_SLOT"}},
  };
  return lookup(runs, t);
}

// Four names, so a type of 4 or more gives nullptr.
const char* arc_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0, {"R_ARC_NONE", "R_ARC_32", "R_ARC_B26", "R_ARC_B22_PCREL"}},
  };
  return lookup(runs, t);
}

// 37 names, 0 to 36. The expanding types list a base name and then its numbered forms, but the
// steps differ: R_MMIX_GETA is 13 and R_MMIX_GETA_1 is 14, whereas R_MMIX_CBRANCH is 17 and
// R_MMIX_CBRANCH_1 is 19, because R_MMIX_CBRANCH_J takes 18.
const char* mmix_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0,
       {"R_MMIX_NONE",
        "R_MMIX_8",
        "R_MMIX_16",
        "R_MMIX_24",
        "R_MMIX_32",
        "R_MMIX_64",
        "R_MMIX_PC_8",
        "R_MMIX_PC_16",
        "R_MMIX_PC_24",
        "R_MMIX_PC_32",
        "R_MMIX_PC_64",
        "R_MMIX_REZ_VTINHERIT",
        "R_MMIX_REZ_VTENTRY",
        "R_MMIX_GETA",
        "R_MMIX_GETA_1",
        "R_MMIX_GETA_2",
        "R_MMIX_GETA_3",
        "R_MMIX_CBRANCH",
        "R_MMIX_CBRANCH_J",
        "R_MMIX_CBRANCH_1",
        "R_MMIX_CBRANCH_2",
        "R_MMIX_CBRANCH_3",
        "R_MMIX_PUSHJ",
        "R_MMIX_PUSHJ_1",
        "R_MMIX_PUSHJ_2",
        "R_MMIX_PUSHJ_3",
        "R_MMIX_JMP",
        "R_MMIX_JMP_1",
        "R_MMIX_JMP_2",
        "R_MMIX_JMP_3",
        "R_MMIX_ADDR19",
        "R_MMIX_ADDR27",
        "R_MMIX_REG_OR_BYTE",
        "R_MMIX_REG",
        "R_MMIX_BASE_PLUS_OFFSET",
        "R_MMIX_LOCAL",
        "R_MMIX_PUSHJ_STUBBABLE"}},
  };
  return lookup(runs, t);
}

// 13 names, 0 to 12. In names like R_FR30_9_IN_8 both figures are part of the spelling; that one
// is type 7.
const char* fr30_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0,
       {"R_FR30_NONE", "R_FR30_8", "R_FR30_20", "R_FR30_32", "R_FR30_48", "R_FR30_6_IN_4",
        "R_FR30_8_IN_8", "R_FR30_9_IN_8", "R_FR30_10_IN_8", "R_FR30_9_PCREL", "R_FR30_12_PCREL",
        "R_FR30_REZ_VTINHERIT", "R_FR30_REZ_VTENTRY"}},
  };
  return lookup(runs, t);
}

// Nine names, 0 to 8. The R form of the 10-bit PC-relative type is 1 and the L form is 2, so
// swapping them would show the wrong one of the two without any sign of error.
const char* d10v_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0,
       {"R_D10V_NONE", "R_D10V_10_PCREL_R", "R_D10V_10_PCREL_L", "R_D10V_16", "R_D10V_18",
        "R_D10V_18_PCREL", "R_D10V_32", "R_D10V_REZ_VTINHERIT", "R_D10V_REZ_VTENTRY"}},
  };
  return lookup(runs, t);
}

// 13 names, 0 to 12, with no vtable types. The widths 9, 15 and 21 each have a PCREL type followed
// at once by its PCREL_R form, for example 8 and 9 for 21 bits.
const char* d30v_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0,
       {"R_D30V_NONE", "R_D30V_6", "R_D30V_9_PCREL", "R_D30V_9_PCREL_R", "R_D30V_15",
        "R_D30V_15_PCREL", "R_D30V_15_PCREL_R", "R_D30V_21", "R_D30V_21_PCREL", "R_D30V_21_PCREL_R",
        "R_D30V_32", "R_D30V_32_PCREL", "R_D30V_32_NORMAL"}},
  };
  return lookup(runs, t);
}

// Ten names spread over 0 to 3, 6 to 7 and 13 to 16. Types 4, 5 and 8 to 12 give nullptr.
const char* pj_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0, {"R_PJ_NONE", "R_PJ_DATA_DIR32", "R_PJ_CODE_REL32", "R_PJ_CODE_REL16"}},
      {6, {"R_PJ_CODE_DIR16", "R_PJ_CODE_DIR32"}},
      {13, {"R_PJ_CODE_HI16", "R_PJ_CODE_LO16", "R_PJ_REZ_VTINHERIT", "R_PJ_REZ_VTENTRY"}},
  };
  return lookup(runs, t);
}

// Nine names, 0 to 8, used for both OpenRISC machine codes in reloc_type_name. R_OR32_CONST is 4
// and R_OR32_CONSTH is 5.
const char* or32_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0,
       {"R_OR32_NONE", "R_OR32_32", "R_OR32_16", "R_OR32_8", "R_OR32_CONST", "R_OR32_CONSTH",
        "R_OR32_JUMPTARG", "R_OR32_REZ_VTINHERIT", "R_OR32_REZ_VTENTRY"}},
  };
  return lookup(runs, t);
}

// 21 names, 0 to 20, five to a row, so the third row starts at 10 with R_CRX_REGREL32.
// R_CRX_REL8_CMP takes slot 3 between the 8-bit and 16-bit types and pushes R_CRX_REL16 to 4.
const char* crx_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0, {"R_CRX_NONE",     "R_CRX_REL4",  "R_CRX_REL8",     "R_CRX_REL8_CMP", "R_CRX_REL16",
           "R_CRX_REL24",    "R_CRX_REL32", "R_CRX_REGREL12", "R_CRX_REGREL22", "R_CRX_REGREL28",
           "R_CRX_REGREL32", "R_CRX_ABS16", "R_CRX_ABS32",    "R_CRX_NUM8",     "R_CRX_NUM16",
           "R_CRX_NUM32",    "R_CRX_IMM16", "R_CRX_IMM32",    "R_CRX_SWITCH8",  "R_CRX_SWITCH16",
           "R_CRX_SWITCH32"}},
  };
  return lookup(runs, t);
}

// Seven names, 0 to 6. It has separate types for the 32-bit PC-relative form, R_MT_32_PCREL at 3,
// and the 16-bit one, R_MT_PC16 at 4, which are spelled differently.
const char* mt_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0,
       {"R_MT_NONE", "R_MT_16", "R_MT_32", "R_MT_32_PCREL", "R_MT_PC16", "R_MT_HI16", "R_MT_LO16"}},
  };
  return lookup(runs, t);
}

// 41 names, 0 to 40, then the vtable pair at 200 and 201. The order of halves is not uniform:
// R_FRV_LO16 is 4 and R_FRV_HI16 is 5, but the later groups put HI before LO, as in R_FRV_GPRELHI
// at 9 and R_FRV_GPRELLO at 10.
const char* frv_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0,
       {"R_FRV_NONE",
        "R_FRV_32",
        "R_FRV_LABEL16",
        "R_FRV_LABEL24",
        "R_FRV_LO16",
        "R_FRV_HI16",
        "R_FRV_GPREL12",
        "R_FRV_GPRELU12",
        "R_FRV_GPREL32",
        "R_FRV_GPRELHI",
        "R_FRV_GPRELLO",
        "R_FRV_GOT12",
        "R_FRV_GOTHI",
        "R_FRV_GOTLO",
        "R_FRV_FUNCDESC",
        "R_FRV_FUNCDESC_GOT12",
        "R_FRV_FUNCDESC_GOTHI",
        "R_FRV_FUNCDESC_GOTLO",
        "R_FRV_FUNCDESC_VALUE",
        "R_FRV_FUNCDESC_GOTOFF12",
        "R_FRV_FUNCDESC_GOTOFFHI",
        "R_FRV_FUNCDESC_GOTOFFLO",
        "R_FRV_GOTOFF12",
        "R_FRV_GOTOFFHI",
        "R_FRV_GOTOFFLO",
        "R_FRV_GETTLSOFF",
        "R_FRV_TLSDESC_VALUE",
        "R_FRV_GOTTLSDESC12",
        "R_FRV_GOTTLSDESCHI",
        "R_FRV_GOTTLSDESCLO",
        "R_FRV_TLSMOFF12",
        "R_FRV_TLSMOFFHI",
        "R_FRV_TLSMOFFLO",
        "R_FRV_GOTTLSOFF12",
        "R_FRV_GOTTLSOFFHI",
        "R_FRV_GOTTLSOFFLO",
        "R_FRV_TLSOFF",
        "R_FRV_TLSDESC_RELAX",
        "R_FRV_GETTLSOFF_RELAX",
        "R_FRV_TLSOFF_RELAX",
        "R_FRV_TLSMOFF"}},
      {200, {"R_FRV_REZ_VTINHERIT", "R_FRV_REZ_VTENTRY"}},
  };
  return lookup(runs, t);
}

// Ten names, 0 to 9. The vtable pair at 4 and 5 splits the plain types from the HI, LO and
// PC-relative ones, so R_DLX_RELOC_16_HI is 6 and not 4.
const char* dlx_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0,
       {"R_DLX_NONE", "R_DLX_RELOC_8", "R_DLX_RELOC_16", "R_DLX_RELOC_32", "R_DLX_REZ_VTINHERIT",
        "R_DLX_REZ_VTENTRY", "R_DLX_RELOC_16_HI", "R_DLX_RELOC_16_LO", "R_DLX_RELOC_16_PCREL",
        "R_DLX_RELOC_26_PCREL"}},
  };
  return lookup(runs, t);
}

// The first run has 13 names, 0 to 12, and the vtable pair has its own run at 128 and 129.
// R_XSTORMY16_24 is 8 and R_XSTORMY16_12 is 12, away from the other plain widths at 1 to 3.
const char* xstormy16_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0,
       {"R_XSTORMY16_NONE", "R_XSTORMY16_32", "R_XSTORMY16_16", "R_XSTORMY16_8", "R_XSTORMY16_PC32",
        "R_XSTORMY16_PC16", "R_XSTORMY16_PC8", "R_XSTORMY16_REL_12", "R_XSTORMY16_24",
        "R_XSTORMY16_FPTR16", "R_XSTORMY16_LO16", "R_XSTORMY16_HI16", "R_XSTORMY16_12"}},
      {128, {"R_XSTORMY16_REZ_VTINHERIT", "R_XSTORMY16_REZ_VTENTRY"}},
  };
  return lookup(runs, t);
}

// 22 names, 0 to 21, three to a row. Type 1 is spelled R_RELC, without the processor's prefix, and
// still needs its place to keep R_MEP_8 at 2.
const char* mep_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0, {"R_MEP_NONE",       "R_RELC",          "R_MEP_8",
           "R_MEP_16",         "R_MEP_32",        "R_MEP_PCREL8A2",
           "R_MEP_PCREL12A2",  "R_MEP_PCREL17A2", "R_MEP_PCREL24A2",
           "R_MEP_PCABS24A2",  "R_MEP_LOW16",     "R_MEP_HI16U",
           "R_MEP_HI16S",      "R_MEP_GPREL",     "R_MEP_TPREL",
           "R_MEP_TPREL7",     "R_MEP_TPREL7A2",  "R_MEP_TPREL7A4",
           "R_MEP_UIMM24",     "R_MEP_ADDR24A4",  "R_MEP_REZ_VTINHERIT",
           "R_MEP_REZ_VTENTRY"}},
  };
  return lookup(runs, t);
}

// 13 names, 0 to 12. R_M32C_8 is 6, after the PC-relative types, and not beside R_M32C_16 at 1.
const char* m32c_name(uint32_t t) {
  static const std::initializer_list<Run> runs = {
      {0,
       {"R_M32C_NONE", "R_M32C_16", "R_M32C_24", "R_M32C_32", "R_M32C_8_PCREL", "R_M32C_16_PCREL",
        "R_M32C_8", "R_M32C_LO16", "R_M32C_HI8", "R_M32C_HI16", "R_M32C_RL_JUMP", "R_M32C_RL_1ADDR",
        "R_M32C_RL_2ADDR"}},
  };
  return lookup(runs, t);
}

}  // namespace

// These three give other files direct access to tables that are otherwise hidden in the unnamed
// namespace. They take no machine code, so the caller must already know that the object is for
// that processor: type 1 is R_PARISC_DIR32 from the first, nullptr from the second and R_MIPS_16
// from the third.
const char* parisc_reloc_type_name(uint32_t type) { return parisc_name(type); }
const char* ia64_reloc_type_name(uint32_t type) { return ia64_name(type); }
const char* mips_reloc_type_name(uint32_t type) { return mips_name(type); }

// The machine decides the table and the type is then passed on unchanged, so masking or splitting
// packed type fields is left to the caller. The result does not tell an unknown machine from an
// unknown type of a known machine; both give nullptr.
const char* reloc_type_name(unsigned machine, uint32_t type) {
  // There is no default label; a machine that matches no case leaves the switch for the final
  // return. To add a processor, write its function above and add a case here, since a table
  // without a case cannot be reached through this function. Two labels with the same value do not
  // compile, so codes grouped below are distinct numbers.
  switch (machine) {
    case EM_386:
    case EM_486:
      return i386_name(type);
    case EM_X86_64:
      return x86_64_name(type);
    // Four machine codes share sparc_name, so the 64-bit and 32-bit objects of this family draw on
    // the same numbering. The two PowerPC codes below, by contrast, must stay apart because their
    // tables disagree.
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
    case EM_VAX:
      return vax_name(type);
    case EM_CRIS:
      return cris_name(type);
    // Where a processor has a second code with OLD or ALT in its name, both labels lead to the
    // same table, here and in the cases below. Dropping the second label would make objects with
    // that code lose their type names.
    case EM_MSP430:
    case EM_MSP430_OLD:
      return msp430_name(type);
    case EM_AVR:
    case EM_AVR_OLD:
      return avr_name(type);
    case EM_V850:
    case EM_V850_OLD:
      return v850_name(type);
    case EM_M32R:
    case EM_M32R_OLD:
      return m32r_name(type);
    case EM_XTENSA:
    case EM_XTENSA_OLD:
      return xtensa_name(type);
    case EM_MN10300:
    case EM_MN10300_OLD:
      return mn10300_name(type);
    case EM_MN10200:
    case EM_MN10200_OLD:
      return mn10200_name(type);
    case EM_S370:
      return i370_name(type);
    case EM_960:
      return i960_name(type);
    case EM_SPU:
      return spu_name(type);
    case EM_MCORE:
      return mcore_name(type);
    case EM_ARC:
      return arc_name(type);
    case EM_MMIX:
      return mmix_name(type);
    case EM_FR30:
    case EM_FR30_ALT:
      return fr30_name(type);
    case EM_D10V:
    case EM_D10V_ALT:
      return d10v_name(type);
    case EM_D30V:
    case EM_D30V_ALT:
      return d30v_name(type);
    case EM_PJ:
    case EM_PJ_OLD:
      return pj_name(type);
    case EM_OPENRISC:
    case EM_OR32:
      return or32_name(type);
    case EM_CRX:
      return crx_name(type);
    case EM_MT:
      return mt_name(type);
    case EM_FRV:
      return frv_name(type);
    case EM_DLX:
      return dlx_name(type);
    case EM_XSTORMY16:
      return xstormy16_name(type);
    case EM_MEP:
      return mep_name(type);
    case EM_M32C:
      return m32c_name(type);
    // Both MIPS codes go through the public function, as do PA-RISC and IA-64 below, so this path
    // and a direct call give the same answer. A packed 64-bit type word has to be split before it
    // gets here too.
    case EM_MIPS:
    case EM_MIPS_RS3_LE:
      return mips_reloc_type_name(type);
    case EM_PARISC:
      return parisc_reloc_type_name(type);
    case EM_IA_64:
      return ia64_reloc_type_name(type);
  }
  // Reached when the machine has no case above. Every case returns, so none falls through to the
  // next processor's table or to this line.
  return nullptr;
}

}  // namespace skarv

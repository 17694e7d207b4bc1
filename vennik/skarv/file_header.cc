// The ELF file header: magic check, the header lines, the extended section counts of
// section header 0, and the names of OS ABIs, file types, machines and e_flags bits.
#include <cinttypes>
#include <cstring>
#include <string>

#include "vennik/skarv/displays.h"
#include "vennik/skarv/elf_defs.h"

namespace skarv {

// Turns the numeric fields of an ELF file header into text, prints them, and then settles the
// section count and string table index that later code relies on. process_elf_file_header checks
// the magic first, prints if want_file_header is set, and only afterwards rewrites elf_header, so
// the listing shows the values as they were on entry. Extended values come from section_table[0]
// when a table is loaded, and that table is emptied before a successful return. The name functions
// return literals for known numbers and their own static buffer for others, so such a text lasts
// until the same function formats another unknown number.
const char* osabi_name(unsigned osabi) {
  switch (osabi) {
    case 0: return "UNIX - System V";
    case 1: return "UNIX - HP-UX";
    case 2: return "UNIX - NetBSD";
    case 3: return "UNIX - Linux";
    case 4: return "Ixo/Hurd";
    case 6: return "UNIX - Solaris";
    case 7: return "UNIX - AIX";
    case 8: return "UNIX - IRIX";
    case 9: return "UNIX - FreeBSD";
    case 10: return "UNIX - TRU64";
    case 11: return "Novell - Modesto";
    case 12: return "UNIX - OpenBSD";
    case 13: return "VMS - OpenVMS";
    case 14: return "HP - Non-Stop Kernel";
    case 15: return "Amiga Research OS";
    case 97: return "ARM";
    case 255: return "Standalone App";
  }
  // Thirty-two bytes hold the longest result: ten characters of prefix, eight hex digits for a
  // 32-bit value and the closing bracket come to 19, plus the terminator.
  static char buf[32];
  snprintf(buf, sizeof buf, "<unknown: %x>", osabi);
  return buf;
}

// Exact numbers are tried before the two reserved ranges, whose ends are both included. So 0xfe01
// gives "OS Specific: (fe01)", 0xffff gives "Processor Specific: (ffff)" and 5 gives "<unknown>:
// 5".
const char* file_type_name(unsigned e_type) {
  static char buf[32];
  switch (e_type) {
    case 0: return "NONE (None)";
    case 1: return "REL (Relocatable file)";
    case 2: return "EXEC (Executable file)";
    case 3: return "DYN (Shared object file)";
    case 4: return "CORE (Core file)";
  }
  if (e_type >= 0xfe00 && e_type <= 0xfeff)
    snprintf(buf, sizeof buf, "OS Specific: (%x)", e_type);
  else if (e_type >= 0xff00 && e_type <= 0xffff)
    snprintf(buf, sizeof buf, "Processor Specific: (%x)", e_type);
  else
    snprintf(buf, sizeof buf, "<unknown>: %x", e_type);
  return buf;
}

namespace {

// One row of the table that machine_name scans. The text points to a literal, so nothing here is
// owned or freed.
struct MachineName {
  unsigned number;
  const char* text;
};

// The rows are not in numeric order, because an alternative number often sits beside the usual one
// with the same text, such as 83 and 4183. A binary search would therefore miss entries. The scan
// takes the first match, so a number listed twice would hide its later row.
const MachineName machine_names[] = {
    {0, "None"}, {1, "WE32100"}, {2, "Sparc"}, {3, "Intel 80386"}, {4, "MC68000"},
    {5, "MC88000"}, {6, "Intel 80486"}, {7, "Intel 80860"}, {8, "MIPS R3000"},
    {9, "IBM System/370"}, {10, "MIPS R4000 big-endian"}, {11, "Sparc v9 (old)"},
    {15, "HPPA"}, {17, "Power PC (old)"}, {18, "Sparc v8+"}, {19, "Intel 90860"},
    {20, "PowerPC"}, {21, "PowerPC64"}, {22, "IBM S/390"}, {41872, "IBM S/390"}, {23, "SPU"},
    {36, "NEC V800"}, {37, "Fujitsu FR20"}, {38, "TRW RH32"}, {39, "MCORE"}, {40, "ARM"},
    {41, "Digital Alpha (old)"}, {42, "Renesas / SuperH SH"}, {43, "Sparc v9"},
    {44, "Siemens Tricore"}, {45, "ARC"}, {46, "Renesas H8/300"}, {47, "Renesas H8/300H"},
    {48, "Renesas H8S"}, {49, "Renesas H8/500"}, {50, "Intel IA-64"},
    {51, "Stanford MIPS-X"}, {52, "Motorola Coldfire"}, {53, "Motorola M68HC12"},
    {54, "Fujitsu Multimedia Accelerator"}, {55, "Siemens PCP"},
    {56, "Sony nCPU embedded RISC processor"}, {57, "Denso NDR1 microprocesspr"},
    {58, "Motorola Star*Core processor"}, {59, "Toyota ME16 processor"},
    {60, "STMicroelectronics ST100 processor"},
    {61, "Advanced Logic Corp. TinyJ embedded processor"},
    {62, "Advanced Micro Devices X86-64"}, {66, "Siemens FX66 microcontroller"},
    {67, "STMicroelectronics ST9+ 8/16 bit microcontroller"},
    {68, "STMicroelectronics ST7 8-bit microcontroller"},
    {69, "Motorola MC68HC16 Microcontroller"}, {70, "Motorola MC68HC11 Microcontroller"},
    {71, "Motorola MC68HC08 Microcontroller"}, {72, "Motorola MC68HC05 Microcontroller"},
    {73, "Silicon Graphics SVx"}, {74, "STMicroelectronics ST19 8-bit microcontroller"},
    {75, "Digital VAX"}, {76, "Axis Communications 32-bit embedded processor"},
    {77, "Infineon Technologies 32-bit embedded cpu"},
    {78, "Element 14 64-bit DSP processor"}, {79, "LSI Logic's 16-bit DSP processor"},
    {80, "Donald Knuth's educational 64-bit processor"},
    {81, "Harvard Universitys's machine-independent object format"}, {82, "Vitesse Prism"},
    {83, "Atmel AVR 8-bit microcontroller"}, {4183, "Atmel AVR 8-bit microcontroller"},
    {84, "Fujitsu FR30"}, {13104, "Fujitsu FR30"}, {85, "d10v"}, {30288, "d10v"},
    {86, "d30v"}, {30326, "d30v"}, {87, "NEC v850"}, {36992, "NEC v850"},
    {88, "Renesas M32R (formerly Mitsubishi M32r)"},
    {36929, "Renesas M32R (formerly Mitsubishi M32r)"}, {89, "mn10300"}, {48879, "mn10300"},
    {90, "mn10200"}, {57005, "mn10200"}, {91, "picoJava"}, {99, "picoJava"},
    {92, "OpenRISC"}, {33906, "OpenRISC"}, {94, "Tensilica Xtensa Processor"},
    {43975, "Tensilica Xtensa Processor"}, {101, "Ubicom IP2xxx 8-bit microcontrollers"},
    {33303, "Ubicom IP2xxx 8-bit microcontrollers"}, {106, "Analog Devices Blackfin"},
    {113, "Altera Nios II"}, {114, "National Semiconductor CRX microprocessor"},
    {115, "National Semiconductor's CR16"}, {135, "SUNPLUS S+Core"},
    {9520, "Morpho Techologies MT processor"}, {18056, "Infineon Technologies xc16x"},
    {21569, "Fujitsu FR-V"}, {23205, "OpenDLX"}, {36902, "Alpha"},
    {44357, "Sanyo Xstormy16 CPU core"}, {61453, "Toshiba MeP Media Engine"},
    {65200, "Renesas M32c"}, {65210, "Vitesse IQ2000"}, {65211, "Altera Nios"},
};

// Each non-empty fragment carries its own leading comma and space, so the joined text can follow
// the hex value directly and no decoder needs to know whether it is the first to add something.
void add(std::string& out, const char* text) { out += text; }

// The three architecture values below are exclusive and end the decoding at once; the low bits are
// read as ColdFire fields only when none of them matches. For example, 0x00810000 gives just ",
// cpu32", while 0x65 gives ", cf, isa B, float, emac" from the low digit 5, bit 0x40 and the mac
// field 0x20.
void decode_m68k(std::string& b, uint32_t f) {
  switch (f & 0x03818000) {
    case 0x01000000: add(b, ", m68000"); return;
    case 0x00810000: add(b, ", cpu32"); return;
    case 0x02000000: add(b, ", fido_a"); return;
  }
  // Slot 0 is null because the range test below rejects 0 before indexing. A new ISA needs both an
  // entry here and a higher bound there, or it prints as unknown.
  static const char* const isa[] = {nullptr, ", cf, isa A, nodiv", ", cf, isa A",
                                    ", cf, isa A+", ", cf, isa B, nousp", ", cf, isa B"};
  unsigned i = f & 0xf;
  add(b, i >= 1 && i <= 5 ? isa[i] : ", cf, isa unknown");
  if (f & 0x40) add(b, ", float");
  switch (f & 0x30) {
    case 0x10: add(b, ", mac"); break;
    case 0x20: add(b, ", emac"); break;
    case 0x30: add(b, ", unknown mac"); break;
  }
}

// Single bits are tested independently, but three fields hold one value each: the CPU in bits 16
// to 23, the ABI in bits 12 to 15 and the ISA in the top four bits. For example, 0x50001007 gives
// ", noreorder, pic, cpic, o32, mips32".
void decode_mips(std::string& b, uint32_t f) {
  if (f & 0x1) add(b, ", noreorder");
  if (f & 0x2) add(b, ", pic");
  if (f & 0x4) add(b, ", cpic");
  if (f & 0x10) add(b, ", ugen_reserved");
  if (f & 0x20) add(b, ", abi2");
  if (f & 0x80) add(b, ", odk first");
  if (f & 0x100) add(b, ", 32bitmode");
  // The field is compared as a whole, since its values share bits. Zero means that no CPU is named
  // and adds nothing, while an unlisted value is reported as unknown.
  switch (f & 0x00ff0000) {
    case 0: break;
    case 0x810000: add(b, ", 3900"); break;
    case 0x820000: add(b, ", 4010"); break;
    case 0x830000: add(b, ", 4100"); break;
    case 0x850000: add(b, ", 4650"); break;
    case 0x870000: add(b, ", 4120"); break;
    case 0x880000: add(b, ", 4111"); break;
    case 0x8a0000: add(b, ", sb1"); break;
    case 0x8b0000: add(b, ", octeon"); break;
    case 0x910000: add(b, ", 5400"); break;
    case 0x980000: add(b, ", 5500"); break;
    case 0x990000: add(b, ", 9000"); break;
    case 0xa00000: add(b, ", loongson-2e"); break;
    case 0xa10000: add(b, ", loongson-2f"); break;
    default: add(b, ", unknown CPU"); break;
  }
  switch (f & 0xf000) {
    case 0: break;
    case 0x1000: add(b, ", o32"); break;
    case 0x2000: add(b, ", o64"); break;
    case 0x3000: add(b, ", eabi32"); break;
    case 0x4000: add(b, ", eabi64"); break;
    default: add(b, ", unknown ABI"); break;
  }
  if (f & 0x08000000) add(b, ", mdmx");
  if (f & 0x04000000) add(b, ", mips16");
  static const char* const isa[] = {", mips1",  ", mips2",  ", mips3",    ", mips4",   ", mips5",
                                    ", mips32", ", mips64", ", mips32r2", ", mips64r2"};
  // The value is unsigned, so the shift brings in zeros and i lies between 0 and 15. Unlike the
  // CPU and ABI fields, zero is a named value here, so some ISA text is added on every call.
  unsigned i = (f & 0xf0000000) >> 28;
  add(b, i < 9 ? isa[i] : ", unknown ISA");
}

// The low 16 bits form one architecture number, and an unlisted number adds nothing, but the flags
// above it are decoded either way. For example, 0x00080214 gives ", PA-RISC 2.0, wide".
void decode_parisc(std::string& b, uint32_t f) {
  switch (f & 0xffff) {
    case 0x020b: add(b, ", PA-RISC 1.0"); break;
    case 0x0210: add(b, ", PA-RISC 1.1"); break;
    case 0x0214: add(b, ", PA-RISC 2.0"); break;
  }
  if (f & 0x10000) add(b, ", trapnil");
  if (f & 0x20000) add(b, ", ext");
  if (f & 0x40000) add(b, ", lsb");
  if (f & 0x80000) add(b, ", wide");
  if (f & 0x100000) add(b, ", no kabp");
  if (f & 0x400000) add(b, ", lazyswap");
}

// The top byte selects the EABI version, and the meaning of most other bits depends on it. Bits
// 0x1 and 0x2 are handled first because they are read the same way for every version. f is a local
// copy from which handled bits are cleared, so what is left is what the version's table has to
// explain. For example, 0x05000002 gives ", has entry point, Version5 EABI".
void decode_arm(std::string& b, uint32_t f) {
  bool unknown = false;
  uint32_t version = f & 0xff000000;
  f &= ~0xff000000u;
  if (f & 0x1) { add(b, ", relocatable executable"); f &= ~0x1u; }
  if (f & 0x2) { add(b, ", has entry point"); f &= ~0x2u; }
  struct Bit { uint32_t bit; const char* text; };
  // Consumes f from its lowest set bit upwards, so the texts come out in bit order whatever the
  // order of the table. A bit without an entry just sets the flag, so several of them still give a
  // single ", <unknown>" at the end.
  auto scan = [&](const Bit* bits, size_t n) {
    while (f) {
      // Negating an unsigned value and masking with it isolates the lowest set bit: 0x18 gives
      // 0x8, and clearing that leaves 0x10. Each pass removes one bit, so the loop ends.
      uint32_t low = f & -f;
      f &= ~low;
      bool known = false;
      for (size_t i = 0; i < n; ++i)
        if (bits[i].bit == low) { add(b, bits[i].text); known = true; }
      if (!known) unknown = true;
    }
  };
  switch (version) {
    case 0: {
      add(b, ", Ixo EABI");
      static const Bit bits[] = {{0x4, ", interworking enabled"}, {0x8, ", uses APCS/26"},
                                 {0x10, ", uses APCS/float"}, {0x20, ", position independent"},
                                 {0x40, ", 8 bit structure alignment"},
                                 {0x80, ", uses new ABI"}, {0x100, ", uses old ABI"},
                                 {0x200, ", software FP"}, {0x400, ", VFP"},
                                 {0x800, ", Maverick FP"}};
      scan(bits, std::size(bits));
      break;
    }
    case 0x01000000: {
      add(b, ", Version1 EABI");
      static const Bit bits[] = {{0x4, ", sorted symbol tables"}};
      scan(bits, std::size(bits));
      break;
    }
    case 0x02000000: {
      add(b, ", Version2 EABI");
      static const Bit bits[] = {{0x4, ", sorted symbol tables"},
                                 {0x8, ", dynamic symbols use segment index"},
                                 {0x10, ", mapping symbols precede others"}};
      scan(bits, std::size(bits));
      break;
    }
    case 0x03000000: add(b, ", Version3 EABI"); break;
    case 0x04000000:
    case 0x05000000: {
      // Versions 4 and 5 differ in their heading but share one bit table, so an entry added below
      // applies to both.
      add(b, version == 0x04000000 ? ", Version4 EABI" : ", Version5 EABI");
      static const Bit bits[] = {{0x400000, ", LE8"}, {0x800000, ", BE8"}};
      scan(bits, std::size(bits));
      break;
    }
    default:
      add(b, ", <unrecognized EABI>");
      // No table applies to an unrecognized version, so leftover bits are reported without being
      // named.
      if (f) unknown = true;
      break;
  }
  if (unknown) add(b, ", <unknown>");
}

void decode_sh(std::string& b, uint32_t f) {
  // The position of an entry is the machine number, so inserting or removing one would rename all
  // those after it. Null marks a number without a name: 9 gives ", sh4", while 7 gives ", unknown
  // ISA".
  static const char* const names[] = {
      nullptr,  ", sh1",     ", sh2",   ", sh3",   ", sh-dsp",  ", sh3-dsp",
      ", sh4al-dsp", nullptr, ", sh3e", ", sh4",   ", sh5",     ", sh2e",
      ", sh4a", ", sh2a",   nullptr,   nullptr,   ", sh4-nofpu", ", sh4a-nofpu",
      ", sh4-nommu-nofpu", ", sh2a-nofpu", ", sh3-nommu", ", sh2a-nofpu-or-sh4-nommu-nofpu",
      ", sh2a-nofpu-or-sh3-nommu", ", sh2a-or-sh4", ", sh2a-or-sh3e"};
  unsigned m = f & 0x1f;
  // The size test must come first: the mask lets values up to 31 through, and the table has 25
  // entries.
  add(b, m < std::size(names) && names[m] ? names[m] : ", unknown ISA");
}

void decode_sparcv9(std::string& b, uint32_t f) {
  if (f & 0x100) add(b, ", v8+");
  if (f & 0x200) add(b, ", ultrasparcI");
  if (f & 0x800) add(b, ", ultrasparcIII");
  if (f & 0x400) add(b, ", halr1");
  if (f & 0x800000) add(b, ", ledata");
  // The low two bits are a number, not flags, and the mask keeps the index inside the four
  // entries. The empty last entry adds nothing. For example, 0x202 gives ", ultrasparcI, rmo" and
  // 0x200 gives ", ultrasparcI, tso".
  static const char* const model[] = {", tso", ", pso", ", rmo", ""};
  add(b, model[f & 3]);
}

// The machine picks the decoder because the same bit means something else on each. Zero flags
// return before that, so a field whose zero value has a name, such as mips1 or tso, is named only
// when some other bit is set. Machines without a case add nothing.
void decode_flags(std::string& b, unsigned machine, uint32_t f) {
  if (f == 0) return;
  switch (machine) {
    case EM_68K: decode_m68k(b, f); break;
    case EM_MIPS:
    case EM_MIPS_RS3_LE: decode_mips(b, f); break;
    case EM_PARISC: decode_parisc(b, f); break;
    case EM_PPC:
      if (f & 0x80000000) add(b, ", emb");
      if (f & 0x10000) add(b, ", relocatable");
      if (f & 0x8000) add(b, ", relocatable-lib");
      break;
    case EM_ARM: decode_arm(b, f); break;
    case EM_SH: decode_sh(b, f); break;
    case EM_SPARCV9: decode_sparcv9(b, f); break;
    case EM_IA_64:
      add(b, f & 0x10 ? ", 64-bit" : ", 32-bit");
      if (f & 0x20) add(b, ", reduced fp model");
      // Bit 0x80 is tested first because its text already includes the constant gp; with both bits
      // set, as in 0xc0, the phrase must not appear twice.
      if (f & 0x80)
        add(b, ", no function descriptors, constant gp");
      else if (f & 0x40)
        add(b, ", constant gp");
      if (f & 0x100) add(b, ", absolute");
      break;
    case EM_VAX:
      if (f & 0x1) add(b, ", non-PIC");
      if (f & 0x100) add(b, ", D-Float");
      if (f & 0x200) add(b, ", G-Float");
      break;
    case EM_V850:
    case EM_V850_OLD:
      // Case 0 is reached only when a lower bit is set, since a value of zero has already returned
      // at the top.
      switch (f & 0xf0000000) {
        case 0: add(b, ", v850"); break;
        case 0x10000000: add(b, ", v850e"); break;
        case 0x20000000: add(b, ", v850e1"); break;
        default: add(b, ", unknown v850 architecture variant"); break;
      }
      break;
    case EM_M32R:
    case EM_M32R_OLD:
      if ((f & 0x30000000) == 0) add(b, ", m32r");
      break;
    case EM_PJ:
    case EM_PJ_OLD:
      if (f & 0x10) add(b, ", new calling convention");
      if (f & 0x20) add(b, ", ixo calling convention");
      break;
    case EM_FRV: {
      static const char* const cpu[] = {"", ", fr500", ", fr300", ", simple", ", tomcat",
                                        ", fr400", ", fr550", ", fr405", ", fr450"};
      unsigned c = (f & 0xff000000) >> 24;
      add(b, c < 9 ? cpu[c] : ", fr???");
      break;
    }
  }
}

const char* class_text(unsigned c) {
  static char buf[32];
  if (c == 0) return "none";
  if (c == 1) return "ELF32";
  if (c == 2) return "ELF64";
  snprintf(buf, sizeof buf, "<unknown: %x>", c);
  return buf;
}

// The buffer is separate from the one in class_text, so an unknown class and an unknown data
// encoding can be held at the same time.
const char* data_text(unsigned d) {
  static char buf[32];
  if (d == 0) return "none";
  if (d == 1) return "2's complement, little endian";
  if (d == 2) return "2's complement, big endian";
  snprintf(buf, sizeof buf, "<unknown: %x>", d);
  return buf;
}

}  // namespace

// Scans the table from the top, which is cheap enough for a lookup made once per listing. An
// unlisted number such as 12 gives "<unknown>: 0xc".
const char* machine_name(unsigned e_machine) {
  for (const MachineName& m : machine_names)
    if (m.number == e_machine) return m.text;
  static char buf[64];
  snprintf(buf, sizeof buf, "<unknown>: 0x%x", e_machine);
  return buf;
}

// The caller must have filled elf_header, and must have loaded at least section header 0 if
// extended values are to be resolved. A wrong magic is the one cause of a false return, and in
// that case neither elf_header nor the section table has been changed.
bool process_elf_file_header() {
  // This is a reference to the global, not a copy, so it would show the rewritten values if the
  // listing were moved below the code that settles them.
  const elf_header_record& h = elf_header;
  // The first byte is 0x7f, written as octal 177. An octal escape takes at most three digits, so
  // the E after it stands for itself.
  if (memcmp(h.e_ident, "\177ELF", 4) != 0) {
    error("Not an ELF file - it has the wrong magic bytes at the start\n");
    return false;
  }
  // Null means that no extended values are available. The pointer leads into section_table and is
  // valid only until the table is cleared at the end.
  const section_record* s0 = have_section_table && !section_table.empty() ? &section_table[0]
                                                                           : nullptr;
  if (want_file_header) {
    printf("ELF Header:\n");
    printf("  Magic:   ");
    for (int i = 0; i < EI_NIDENT; ++i) printf("%2.2x ", h.e_ident[i]);
    printf("\n");
    printf("  Class:                             %s\n", class_text(h.e_ident[EI_CLASS]));
    printf("  Data:                              %s\n", data_text(h.e_ident[EI_DATA]));
    unsigned v = h.e_ident[EI_VERSION];
    char vbuf[32];
    // The buffer is filled only for versions other than 0 and 1, and the choice in the next
    // statement reads it in just those cases.
    if (v != 0 && v != 1) snprintf(vbuf, sizeof vbuf, "<unknown: %x>", v);
    printf("  Version:                           %d %s\n", v,
           v == 1 ? "(current)" : v == 0 ? "" : vbuf);
    printf("  OS/ABI:                            %s\n", osabi_name(h.e_ident[EI_OSABI]));
    printf("  ABI Version:                       %d\n", h.e_ident[EI_ABIVERSION]);
    printf("  Type:                              %s\n", file_type_name(h.e_type));
    printf("  Machine:                           %s\n", machine_name(h.e_machine));
    printf("  Version:                           0x%" PRIx32 "\n", h.e_version);
    printf("  Entry point address:               ");
    // print_address_value writes no newline, which is why the following texts begin or end with
    // one.
    print_address_value(h.e_entry, hex_0x);
    printf("\n  Start of program headers:          ");
    print_address_value(h.e_phoff, signed_decimal);
    printf(" (bytes into file)\n  Start of section headers:          ");
    print_address_value(h.e_shoff, signed_decimal);
    printf(" (bytes into file)\n");
    std::string flags;
    decode_flags(flags, h.e_machine, h.e_flags);
    printf("  Flags:                             0x%" PRIx32 "%s\n", h.e_flags, flags.c_str());
    printf("  Size of this header:               %u (bytes)\n", h.e_ehsize);
    printf("  Size of program headers:           %u (bytes)\n", h.e_phentsize);
    printf("  Number of program headers:         %u\n", h.e_phnum);
    printf("  Size of section headers:           %u (bytes)\n", h.e_shentsize);
    printf("  Number of section headers:         %u", h.e_shnum);
    // A count of 0 with section header 0 present means that the real count is in its sh_size, so
    // both are shown. A file with 70000 sections prints "0 (70000)".
    if (s0 && h.e_shnum == 0) printf(" (%" PRIu64 ")", s0->sh_size);
    printf("\n");
    printf("  Section header string table index: %u", h.e_shstrndx);
    // SHN_XINDEX in the header says that the real index did not fit and is in sh_link of section
    // header 0; the listing shows both numbers.
    if (s0 && h.e_shstrndx == SHN_XINDEX)
      printf(" (%u)", s0->sh_link);
    else if (h.e_shstrndx != 0 &&
             // Checked against the count in effect, which section header 0 holds when
             // the header's field is 0.
             (h.e_shstrndx >= (s0 && h.e_shnum == 0 ? s0->sh_size : h.e_shnum) ||
              (h.e_shstrndx >= SHN_LORESERVE && h.e_shstrndx <= SHN_HIRESERVE)))
      printf(" <corrupt: out of range>");
    printf("\n");
  }
  if (s0) {
    // The count must be settled before the index, because the range test below uses it. With a
    // stored count of 0, an sh_size of 70000 and an index of 5, the reverse order would compare 5
    // with 0 and discard a good index.
    if (elf_header.e_shnum == 0) {
      // A count that does not fit the header's 32-bit field is no count at all.
      elf_header.e_shnum = s0->sh_size <= UINT32_MAX ? static_cast<uint32_t>(s0->sh_size) : 0;
    }
    if (elf_header.e_shstrndx == SHN_XINDEX)
      elf_header.e_shstrndx = s0->sh_link;
    else if (elf_header.e_shstrndx != 0 &&
             (elf_header.e_shstrndx >= elf_header.e_shnum ||
              (elf_header.e_shstrndx >= SHN_LORESERVE && elf_header.e_shstrndx <= SHN_HIRESERVE)))
      elf_header.e_shstrndx = 0;
  } else if (elf_header.e_shstrndx != 0 &&
             (elf_header.e_shstrndx >= elf_header.e_shnum ||
              (elf_header.e_shstrndx >= SHN_LORESERVE && elf_header.e_shstrndx <= SHN_HIRESERVE))) {
    // Index 0 is how ELF says that there is no section name table, so an index that cannot be used
    // is replaced by it and later code has one case to test.
    elf_header.e_shstrndx = 0;
  }
  // The table may hold no more than header 0, so it is dropped to let it be read again with the
  // settled count. s0 dangles from here on.
  section_table.clear();
  have_section_table = false;
  return true;
}

}  // namespace skarv

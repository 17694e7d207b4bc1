// The section table: reading it with the tables that hang off it (section names, dynamic
// symbols and strings, extended indexes), turning debug selections into dump requests,
// and the -S / -t listing with its type, index and flag texts.
#include <cinttypes>
#include <cstring>
#include <string>

#include "vennik/skarv/displays.h"
#include "vennik/skarv/elf_defs.h"

namespace skarv {

namespace {

// Loads the section headers and the tables reached through them into globals that other displays
// use, then prints the listing if it is wanted. process_section_table goes in a fixed order:
// headers, section names, the address size for frame data, then one pass that corrects entry
// sizes, picks up the dynamic symbols and strings, and requests debug dumps. Printing comes last,
// so rows show the corrected values. The text functions read machine-specific meanings from the
// current elf_header, and several return static buffers that their next call overwrites.
const char* mips_section_type_name(uint32_t t) {
  // Indexed by distance from 0x70000000, so position matters: each nullptr holds the place of a
  // number without a name, and removing one would shift the names after it.
  static const char* const names[] = {
      "MIPS_LIBLIST", "MIPS_MSYM", "MIPS_CONFLICT", "MIPS_GPTAB", "MIPS_UCODE", "MIPS_DEBUG",
      "MIPS_REGINFO", "MIPS_PACKAGE", "MIPS_PACKSYM", "MIPS_RELD", nullptr, "MIPS_IFACE",
      "MIPS_CONTENT", "MIPS_OPTIONS", nullptr, nullptr, "MIPS_SHDR", "MIPS_FDESC",
      "MIPS_EXTSYM", "MIPS_DENSE", "MIPS_PDESC", "MIPS_LOCSYM", "MIPS_AUXSYM", "MIPS_OPTSYM",
      "MIPS_LOCSTR", "MIPS_LINE", "MIPS_RFDESC", "MIPS_DELTASYM", "MIPS_DELTAINST",
      "MIPS_DELTACLASS", "MIPS_DWARF", "MIPS_DELTADECL", "MIPS_SYMBOL_LIB", "MIPS_EVENTS",
      "MIPS_TRANSLATE", "MIPS_PIXIE", "MIPS_XLATE", "MIPS_XLATE_DEBUG", "MIPS_WHIRL",
      "MIPS_EH_REGION", "MIPS_XLATE_OLD", "MIPS_PDR_EXCEPTION"};
  // The subtraction is unsigned, so a type below the base wraps to a huge index and fails the same
  // single bound test as one past the end. For example, 0x70000006 gives index 6, MIPS_REGINFO.
  uint32_t i = t - 0x70000000;
  return i < std::size(names) ? names[i] : nullptr;
}

// Returns null when the machine has no name for the type, which lets section_type_name fall back
// to a LOPROC+ number. The same value differs by machine: 0x70000001 is ARM_EXIDX on ARM but
// X86_64_UNWIND on x86-64.
const char* processor_section_type_name(uint32_t t) {
  switch (elf_header.e_machine) {
    case EM_MIPS:
    case EM_MIPS_RS3_LE: return mips_section_type_name(t);
    case EM_PARISC:
      switch (t) {
        case 0x70000000: return "PARISC_EXT";
        case 0x70000001: return "PARISC_UNWIND";
        case 0x70000002: return "PARISC_DOC";
        case 0x70000003: return "PARISC_ANNOT";
        case 0x70000004: return "PARISC_DLKM";
        case 0x70000008: return "PARISC_SYMEXTN";
        case 0x70000009: return "PARISC_STUBS";
      }
      return nullptr;
    case EM_ARM:
      switch (t) {
        case 0x70000001: return "ARM_EXIDX";
        case 0x70000002: return "ARM_PREEMPTMAP";
        case 0x70000003: return "ARM_ATTRIBUTES";
      }
      return nullptr;
    case EM_IA_64:
      // In this range bits 16 to 23 carry an OS ABI number, so 0x78010000 is named after ABI 1.
      // The range ends before 0x79000000, which the switch below names.
      if (t >= 0x78000000 && t <= 0x78ffffff) return osabi_name((t >> 16) & 0xff);
      switch (t) {
        case 0x70000000: return "IA_64_EXT";
        case 0x70000001: return "IA_64_UNWIND";
        case 0x79000000: return "IA_64_PRIORITY_INIT";
      }
      return nullptr;
    case EM_X86_64: return t == 0x70000001 ? "X86_64_UNWIND" : nullptr;
  }
  return nullptr;
}

}  // namespace

// Fixed numbers are tried first, then the processor, OS and user ranges by offset from their base.
// On x86-64, 0x70000005 has no name and becomes LOPROC+5.
const char* section_type_name(uint32_t t) {
  switch (t) {
    case 0: return "NULL";
    case 1: return "PROGBITS";
    case 2: return "SYMTAB";
    case 3: return "STRTAB";
    case 4: return "RELA";
    case 5: return "HASH";
    case 6: return "DYNAMIC";
    case 7: return "NOTE";
    case 8: return "NOBITS";
    case 9: return "REL";
    case 10: return "SHLIB";
    case 11: return "DYNSYM";
    case 14: return "INIT_ARRAY";
    case 15: return "FINI_ARRAY";
    case 16: return "PREINIT_ARRAY";
    case 17: return "GROUP";
    case 18: return "SYMTAB SECTION INDICIES";
    case 0x6ffffff0:
    case 0x6fffffff: return "VERSYM";
    case 0x6ffffff6: return "REZ_HASH";
    case 0x6ffffff7: return "REZ_LIBLIST";
    case 0x6ffffffc:
    case 0x6ffffffd: return "VERDEF";
    case 0x6ffffffe: return "VERNEED";
    // This and FILTER lie inside the processor range, so they must be matched before the range
    // test below, which would otherwise treat them as machine types.
    case 0x7ffffffd: return "AUXILIARY";
    case 0x7fffffff: return "FILTER";
  }
  static char buf[32];
  if (t >= 0x70000000 && t <= 0x7fffffff) {
    if (const char* name = processor_section_type_name(t)) return name;
    snprintf(buf, sizeof buf, "LOPROC+%x", t - 0x70000000);
  } else if (t >= 0x60000000 && t <= 0x6fffffff) {
    snprintf(buf, sizeof buf, "LOOS+%x", t - 0x60000000);
  } else if (t >= 0x80000000) {
    snprintf(buf, sizeof buf, "LOUSER+%x", t - 0x80000000);
  } else {
    snprintf(buf, sizeof buf, "<unknown>: %x", t);
  }
  return buf;
}

// Gives the short text for a section index. ABS, COMMON and the machine-specific codes come first
// because the range tests further down also cover them; an unclaimed 0xff05 falls through to
// PRC[0xff05], and an ordinary index is printed as a number.
const char* section_index_name(uint32_t n) {
  static char buf[32];
  unsigned m = elf_header.e_machine;
  if (n == 0) return "UND";
  if (n == SHN_ABS) return "ABS";
  if (n == SHN_COMMON) return "COM";
  if (n == 0xff00 && m == EM_IA_64 && elf_header.e_ident[EI_OSABI] == ELFOSABI_HPUX)
    return "ANSI_COM";
  if (n == 0xff02 && m == EM_X86_64) return "LARGE_COM";
  if (n == 0xff03 && m == EM_MIPS) return "SCOM";
  if (n == 0xff04 && m == EM_MIPS) return "SUND";
  if (n >= 0xff00 && n <= 0xff1f)
    snprintf(buf, sizeof buf, "PRC[0x%04x]", n);
  else if (n >= 0xff20 && n <= 0xff3f)
    snprintf(buf, sizeof buf, "OS [0x%04x]", n);
  else if (n >= 0xff40 && n <= 0xffff)
    snprintf(buf, sizeof buf, "RSV[0x%04x]", n);
  else
    snprintf(buf, sizeof buf, "%3d", n);
  return buf;
}

// Builds either a string of letters or, with section details, a bracketed value followed by words.
// Both walk the set bits from lowest to highest. The result stays valid until the next call.
const char* section_flags_text(uint64_t flags) {
  static char buf[1024];
  static const char letters[] = "WAXxMSILOGT";  // bits 0-10; bit 3 has no letter
  static const char* const names[] = {"WRITE", "ALLOC", "EXEC", nullptr, "MERGE", "STRINGS",
                                      "INFO LINK", "LINK ORDER", "OS NONCONF", "GROUP", "TLS"};
  std::string out;
  const bool x86_64 = elf_header.e_machine == EM_X86_64;
  if (!want_section_details) {
    uint64_t f = flags;
    while (f) {
      // Isolates the lowest set bit, which is then cleared so that the loop ends after at most 64
      // rounds. Flags 0x32 yield bits 1, 4 and 5, hence AMS.
      uint64_t bit = f & -f;
      f &= ~bit;
      int n = __builtin_ctzll(bit);
      if (n <= 10 && n != 3) {
        out += letters[n];
      } else if (x86_64 && bit == SHF_X86_64_LARGE) {
        out += 'l';
      } else if (bit & SHF_MASKOS) {
        out += 'o';
        // Drops the remaining OS bits so that several of them give a single o.
        f &= ~SHF_MASKOS;
      } else if (bit & SHF_MASKPROC) {
        out += 'p';
        // Drops the remaining processor bits and everything above bit 31, so p appears once and
        // ends the string.
        f &= ~(SHF_MASKPROC | ~uint64_t{0xffffffff});
      } else {
        out += 'x';
      }
    }
  } else {
    const int width = file_is_32bit ? 8 : 16;
    char tmp[64];
    snprintf(tmp, sizeof tmp, "[%*.*" PRIx32 "]: ", width, width, static_cast<uint32_t>(flags));
    out = tmp;
    // Remembers the length of the bracketed part; anything longer means a word has been added and
    // the next one needs a comma. Flags 6 in a 64-bit file give [0000000000000006]: ALLOC, EXEC.
    size_t prefix = out.size();
    // Bits without a word of their own are collected by kind and printed after the named ones,
    // each kind as one hexadecimal value.
    uint64_t os = 0, proc = 0, unknown = 0;
    uint64_t f = flags;
    while (f) {
      uint64_t bit = f & -f;
      f &= ~bit;
      int n = __builtin_ctzll(bit);
      if (n <= 10 && n != 3) {
        if (out.size() > prefix) out += ", ";
        out += names[n];
      } else if (bit & SHF_MASKOS) {
        os |= bit;
      } else if (bit & SHF_MASKPROC) {
        proc |= bit;
      } else {
        unknown |= bit;
      }
    }
    // Adds nothing for an empty group, so a label appears only when at least one of its bits is
    // set.
    auto gathered = [&](const char* label, uint64_t bits) {
      if (!bits) return;
      if (out.size() > prefix) out += ", ";
      snprintf(tmp, sizeof tmp, "%s (%*.*" PRIx32 ")", label, width, width,
               static_cast<uint32_t>(bits));
      out += tmp;
    };
    gathered("OS", os);
    gathered("PROC", proc);
    gathered("UNKNOWN", unknown);
  }
  // Copied out because the string is local and dies on return; snprintf cuts at the buffer size
  // and always terminates.
  snprintf(buf, sizeof buf, "%s", out.c_str());
  return buf;
}

namespace {

// Reports a wrong entry size but carries on with the expected one. The section is changed in
// place, so the listing shows the corrected size, and later divisions by sh_entsize cannot meet a
// zero from the file.
void check_entry_size(section_record& s, size_t index, uint64_t expected) {
  if (s.sh_entsize != expected)
    error("Section %d has invalid sh_entsize %" PRIx64 " (expected %" PRIx64 ")\n",
          static_cast<int>(index), s.sh_entsize, expected);
  s.sh_entsize = expected;
}

// Compares the whole name after .debug_, so .debug_line needs the line selection while
// .debug_lines matches no single selection. When all debug data is wanted, any .debug_ name is
// accepted, known or not.
void request_debug_dumps(const char* name, size_t index) {
  const dwarf_selection& d = debug_selection;
  if (strncmp(name, ".debug_", 7) == 0) {
    const char* kind = name + 7;
    bool want = want_all_debug;
    if (!want) {
      struct K { const char* name; bool on; };
      const K kinds[] = {{"info", d.info},       {"abbrev", d.abbrev},   {"line", d.line},
                         {"pubnames", d.pubnames}, {"aranges", d.aranges}, {"ranges", d.ranges},
                         {"frame", d.frames},    {"macinfo", d.macro},   {"str", d.str},
                         {"loc", d.loc}};
      for (const K& k : kinds)
        if (k.on && strcmp(kind, k.name) == 0) want = true;
    }
    if (want) request_section_dump(index, dump_dwarf);
  } else if (strncmp(name, ".rez.linkonce.wi.", 17) == 0) {
    if (want_all_debug || d.info) request_section_dump(index, dump_dwarf);
  } else if (strcmp(name, ".eh_frame") == 0) {
    // Looks at the frames selection alone; wanting all debug data does not by itself select this
    // section.
    if (d.frames) request_section_dump(index, dump_dwarf);
  }
}

// The branches here mirror those in print_section_line. A change to a column in one needs the same
// change in the other, or headings and rows drift apart.
void print_section_headings() {
  if (file_is_32bit) {
    if (want_section_details)
      printf("  [Nr] Name\n       Type            Addr     Off    Size   ES   Lk Inf Al\n");
    else
      printf("  [Nr] Name              Type            Addr     Off    Size   ES Flg Lk Inf Al\n");
  } else if (wide_output) {
    if (want_section_details)
      printf("  [Nr] Name\n       Type            Address          Off    Size   ES   Lk Inf Al\n");
    else
      printf("  [Nr] Name              Type            Address          Off    Size   ES Flg Lk "
             "Inf Al\n");
  } else if (want_section_details) {
    printf("  [Nr] Name\n       Type              Address          Offset            Link\n"
           "       Size              EntSize          Info              Align\n");
  } else {
    printf("  [Nr] Name              Type             Address           Offset\n"
           "       Size              EntSize          Flags  Link  Info  Align\n");
  }
  if (want_section_details) printf("       Flags\n");
}

// Prints `lead` and the value in `digits` hexadecimal digits when it is at most `limit`,
// else `lead` and the value as a whole address.
void print_field(const char* lead, int digits, uint64_t value, uint64_t limit) {
  // The limits differ by caller: in a wide row an offset of 0x80000000 is above INT32_MAX and
  // takes the full address form, while a size of 0x80000000 is within UINT32_MAX and stays short.
  if (value <= limit) {
    printf("%s%*.*" PRIx64, lead, digits, digits, value);
  } else {
    printf("%s", lead);
    print_address_value(value, hex_padded);
  }
}

// The end of a one-line section row: flags (unless they have a line of their own), link,
// info and alignment.
void print_flags_and_links(const section_record& s) {
  if (want_section_details)
    printf("  ");
  else
    printf(" %3s ", section_flags_text(s.sh_flags));
  printf("%2u %3u %2u\n", s.sh_link, s.sh_info, s.sh_addralign);
}

// Prints one section in the layout set by file class, width and detail. With details the name has
// a line to itself and is not clipped; otherwise it is cut to 17 characters to hold the columns.
void print_section_line(const section_record& s, size_t i) {
  const char* name = section_name_text(&s);
  if (want_section_details) {
    printf("  [%2u] %s\n", section_display_number(i), name);
    printf(file_is_32bit || wide_output ? "       %-15.15s " : "       %-15.15s  ",
           section_type_name(s.sh_type));
  } else {
    printf("  [%2u] %-17.17s %-15.15s ", section_display_number(i), name,
           section_type_name(s.sh_type));
  }
  if (file_is_32bit) {
    print_address_value(s.sh_addr, hex_padded);
    printf(" %6.6" PRIx64 " %6.6" PRIx64 " %2.2" PRIx64, s.sh_offset, s.sh_size, s.sh_entsize);
    print_flags_and_links(s);
  } else if (wide_output) {
    print_address_value(s.sh_addr, hex_padded);
    print_field(" ", 6, s.sh_offset, INT32_MAX);
    print_field(" ", 6, s.sh_size, UINT32_MAX);
    print_field(" ", 2, s.sh_entsize, UINT32_MAX);
    print_flags_and_links(s);
  } else if (!want_section_details) {
    // The standard 64-bit layout takes two lines, with size and entry size starting the second
    // under the headings printed earlier.
    printf(" ");
    print_address_value(s.sh_addr, hex_padded);
    print_field("  ", 8, s.sh_offset, INT32_MAX);
    printf("\n       ");
    print_address_value(s.sh_size, hex_padded);
    printf("  ");
    print_address_value(s.sh_entsize, hex_padded);
    printf(" %3s ", section_flags_text(s.sh_flags));
    printf("     %2u   %3u     %u\n", s.sh_link, s.sh_info, s.sh_addralign);
  } else {
    print_address_value(s.sh_addr, hex_padded);
    print_field("  ", 16, s.sh_offset, INT32_MAX);
    printf("  %u\n       ", s.sh_link);
    print_address_value(s.sh_size, hex_padded);
    printf(" ");
    print_address_value(s.sh_entsize, hex_padded);
    printf("  %-16u  %u\n", s.sh_info, s.sh_addralign);
  }
  if (want_section_details) printf("       %s\n", section_flags_text(s.sh_flags));
}

}  // namespace

// Returns false only when the headers cannot be read; a file without sections is a normal result.
// The loading is done whether or not a listing is wanted, because relocations and segments use the
// same globals.
bool process_section_table(FILE* file) {
  section_table.clear();
  have_section_table = false;
  if (elf_header.e_shnum == 0) {
    if (want_sections) printf("\nThere are no sections in this file.\n");
    return true;
  }
  if (want_sections && !want_file_header)
    printf("There are %d section headers, starting at offset 0x%" PRIx64 ":\n",
           static_cast<int>(elf_header.e_shnum), elf_header.e_shoff);
  if (!read_section_headers(file, elf_header.e_shnum)) return false;

  // Names must be loaded before anything below, since the address size choice, the .dynstr test
  // and the debug requests all look at section names.
  if (elf_header.e_shstrndx != 0 && valid_section_number(elf_header.e_shstrndx)) {
    const section_record* s = section_by_number(elf_header.e_shstrndx);
    if (s->sh_size != 0) {
      section_names.data = read_file_data(file, s->sh_offset, 1, s->sh_size, "string table");
      section_names.size = section_names.data ? s->sh_size : 0;
    }
  }
  // Emptied before the pass below, whose tests for duplicates rely on these values to tell whether
  // a table has been seen.
  dynamic_symbols.clear();
  have_dynamic_symbols = false;
  dynamic_symbol_count = 0;
  dynamic_strings = {};
  extended_index_section = nullptr;

  // Starts from the file class and is then adjusted where the header flags say otherwise. For
  // H8/300, flags of 0x810000 give 4 and 0x800000 give 2, while an unlisted value keeps the
  // default.
  frame_address_size = file_is_32bit ? 4 : 8;
  switch (elf_header.e_machine) {
    case EM_MIPS:
    case EM_MIPS_RS3_LE:
      if ((elf_header.e_flags & 0xf000) == 0x4000 && !find_section_by_name(".gcc_compiled_long32"))
        frame_address_size = 8;
      break;
    case EM_H8_300:
    case EM_H8_300H:
      switch (elf_header.e_flags & 0xff0000) {
        case 0x800000: case 0x830000: case 0x840000: case 0x860000: frame_address_size = 2; break;
        case 0x810000: case 0x820000: case 0x850000: frame_address_size = 4; break;
      }
      break;
  }

  // Copied after the switch so that it picks up the machine adjustments.
  dwarf_eh_addr_size = static_cast<int>(frame_address_size);

  // The sizes of a symbol entry in the two ELF classes; the REL and RELA sizes below follow the
  // same split.
  const unsigned sym_size = file_is_32bit ? 16 : 24;
  for (size_t i = 0; i < section_table.size(); ++i) {
    section_record& s = section_table[i];
    const char* name = section_name_text(&s);
    // Cases ending in continue are finished with the section; only those that break, or types not
    // listed, reach the debug request after the switch.
    switch (s.sh_type) {
      case SHT_SYMTAB: check_entry_size(s, i, sym_size); continue;
      case SHT_REL: check_entry_size(s, i, file_is_32bit ? 8 : 16); continue;
      case SHT_RELA: check_entry_size(s, i, file_is_32bit ? 12 : 24); continue;
      case SHT_GROUP: check_entry_size(s, i, 4); continue;
      case SHT_DYNSYM:
        check_entry_size(s, i, sym_size);
        // A second table is reported and ignored once one has been read. If the first could not be
        // read the flag is still false, so a later one gets its chance.
        if (have_dynamic_symbols) {
          error("File contains multiple dynamic symbol tables\n");
          continue;
        }
        // A first figure from the sizes, such as 96 / 24 = 4 symbols, then replaced by the number
        // actually read, or by zero on failure.
        dynamic_symbol_count = s.sh_size / s.sh_entsize;
        have_dynamic_symbols = read_symbols(file, s, dynamic_symbols);
        if (have_dynamic_symbols) dynamic_symbol_count = dynamic_symbols.size();
        else dynamic_symbol_count = 0;
        continue;
      case SHT_SYMTAB_SHNDX:
        if (extended_index_section)
          error("File contains multiple symtab shndx tables\n");
        else
          extended_index_section = &s;
        continue;
      case SHT_STRTAB:
        // Many string tables share this type, so the dynamic one is recognised by name. The others
        // break out and may still be requested as debug sections.
        if (strcmp(name, ".dynstr") == 0) {
          if (dynamic_strings.data) {
            error("File contains multiple dynamic string tables\n");
            continue;
          }
          dynamic_strings.data = read_file_data(file, s.sh_offset, 1, s.sh_size, "dynamic strings");
          dynamic_strings.size = dynamic_strings.data ? s.sh_size : 0;
          continue;
        }
        break;
    }
    if (want_all_debug || any_debug_selection()) request_debug_dumps(name, i);
  }

  if (!want_sections) return true;
  printf(elf_header.e_shnum > 1 ? "\nSection Headers:\n" : "\nSection Header:\n");
  print_section_headings();
  for (size_t i = 0; i < section_table.size(); ++i) print_section_line(section_table[i], i);
  if (!want_section_details)
    printf("Key to Flags:\n"
           "  W (write), A (alloc), X (execute), M (merge), S (strings)\n"
           "  I (info), L (link order), G (group), x (unknown)\n"
           "  O (extra OS processing required) o (OS specific), p (processor specific)\n");
  return true;
}

}  // namespace skarv

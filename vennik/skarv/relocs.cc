// The -r display: every REL and RELA section, or with -D the dynamic relocation tables,
// one line per entry with the type named by machine and the symbol it refers to.
#include <cinttypes>
#include <cstring>

#include "vennik/skarv/displays.h"
#include "vennik/skarv/elf_defs.h"

namespace skarv {

namespace {

// Walks the section table, or in dynamic mode the address and size pairs among the dynamic tag
// values, and hands each relocation table with its symbols and strings to
// print_relocation_entries. The style tells whether entries store an addend, or leaves that to be
// settled from the machine number. Section tables find their symbols through sh_link and the names
// through the symbol table's own sh_link, while dynamic tables share the global dynamic symbols
// and strings. The section and dynamic tables must be loaded beforehand.
enum reloc_style { style_rel, style_rela, style_undecided };

// Searches two lists of e_machine values. When neither holds the machine, known becomes false and
// so does the result, so the caller warns and goes on with REL. A new machine belongs in one list
// only, since a match in the RELA list ends the search.
bool machine_uses_rela(unsigned m, bool& known) {
  static const unsigned rela[] = {
      2, 4, 7, 18, 20, 21, 22, 23, 39, 42, 43, 46, 47, 48, 50, 62, 75, 76, 80, 83, 84, 86,
      87, 88, 89, 90, 94, 101, 105, 106, 113, 114, 115, 4183, 4185, 9520, 13104, 21569,
      30326, 33303, 36902, 36992, 41872, 43975, 44357, 48879, 57005, 61453, 65200, 65210,
      65211};
  static const unsigned rel[] = {3, 6, 8, 10, 19, 40, 85, 92, 135, 23205, 30288, 33906, 36929};
  known = true;
  for (unsigned r : rela)
    if (r == m) return true;
  for (unsigned r : rel)
    if (r == m) return false;
  known = false;
  return false;
}

// The name of the section a section symbol stands for.
const char* section_symbol_name(uint32_t shndx) {
  // Shared between calls: a formatted name lasts only until the next call that formats one.
  static char buf[32];
  const unsigned m = elf_header.e_machine;
  // Numbers on either side of the reserved range are real sections; one above it needs more than
  // 16 bits, so it cannot come straight from the symbol's own field. Inside the range the value is
  // a code and must not be used for a lookup.
  if (shndx < SHN_LORESERVE || shndx > SHN_HIRESERVE) {
    const section_record* s = section_by_number(shndx);
    if (!have_section_table || !s) return "<none>";
    return section_name_text(s);
  }
  if (shndx == SHN_ABS) return "ABS";
  if (shndx == SHN_COMMON) return "COMMON";
  // The same reserved number means different things on different machines, so each test includes
  // e_machine. On ARM, 0xff03 matches none of them and comes out as <section 0xff03>.
  if (m == EM_MIPS && shndx == 0xff03) return "SCOMMON";
  if (m == EM_MIPS && shndx == 0xff04) return "SUNDEF";
  if (m == EM_X86_64 && shndx == 0xff02) return "LARGE_COMMON";
  if (m == EM_IA_64 && elf_header.e_ident[EI_OSABI] == ELFOSABI_HPUX && shndx == 0xff00)
    return "ANSI_COM";
  snprintf(buf, sizeof buf, "<section 0x%x>", shndx);
  return buf;
}

// Reads the whole table before printing, so a failed read returns false with no column headings
// shown. Both pointers may be null: without symbols a nonzero symbol index is reported as bad, and
// without strings a named symbol shows its string table index.
bool print_relocation_entries(FILE* file, uint64_t offset, uint64_t size,
                              const std::vector<symbol_record>* symbols,
                              const StringTable* strings, reloc_style style) {
  if (style == style_undecided) {
    bool known;
    bool rela = machine_uses_rela(elf_header.e_machine, known);
    if (!known) warn("Don't know about relocations on this machine architecture\n");
    style = rela ? style_rela : style_rel;
  }
  const bool is_rela = style == style_rela;
  std::vector<relocation_record> rels;
  if (!(is_rela ? read_relocation_entries(file, offset, size, rels)
                : read_rel_entries(file, offset, size, rels)))
    return false;
  const unsigned m = elf_header.e_machine;
  if (file_is_32bit) {
    if (is_rela)
      printf(wide_output ? " Offset     Info    Type                Sym. Value  Symbol's Name + Addend\n"
                         : " Offset     Info    Type            Sym.Value  Sym. Name + Addend\n");
    else
      printf(wide_output ? " Offset     Info    Type                Sym. Value  Symbol's Name\n"
                         : " Offset     Info    Type            Sym.Value  Sym. Name\n");
  } else {
    if (is_rela)
      printf(wide_output ? "    Offset             Info             Type               Symbol's Value  Symbol's Name + Addend\n"
                         : "  Offset          Info           Type           Sym. Value    Sym. Name + Addend\n");
    else
      printf(wide_output ? "    Offset             Info             Type               Symbol's Value  Symbol's Name\n"
                         : "  Offset          Info           Type           Sym. Value    Sym. Name\n");
  }
  for (const relocation_record& r : rels) {
    const uint64_t info = relocation_info_word(r.r_info);
    uint32_t type, type2 = 0, type3 = 0;
    uint64_t symbol;
    int32_t type_data = 0;
    if (file_is_32bit) {
      // The low byte is the type and the upper 24 bits are the symbol, so 0x00000507 is type 7
      // against symbol 5.
      type = info & 0xff;
      symbol = (info >> 8) & 0xffffff;
      printf("%8.8" PRIx32 "  %8.8" PRIx32 " ", static_cast<uint32_t>(r.r_offset),
             static_cast<uint32_t>(info));
    } else {
      // The symbol fills the high half whatever the machine; only the low half is split
      // differently. On MIPS it packs up to three types, so a low half of 0x00001203 gives type 3,
      // type2 0x12 and type3 0.
      symbol = info >> 32;
      if (m == EM_MIPS) {
        type = info & 0xff;
        type2 = (info >> 8) & 0xff;
        type3 = (info >> 16) & 0xff;
      } else if (m == EM_SPARCV9) {
        type = info & 0xff;
        uint32_t d = (info >> 8) & 0xffffff;
        // Sign-extends the 24-bit data field by moving its top bit to bit 31 and shifting back:
        // 0xfffffc becomes 0xfffffc00, then -4.
        type_data = static_cast<int32_t>(d << 8) >> 8;
      } else {
        type = info & 0xffffffff;
      }
      // The narrow form asks for only four digits of each high half, so offset 0x400e28 prints as
      // 000000400e28. These are minimum widths, so larger high halves widen the column instead of
      // losing digits.
      printf(wide_output ? "%8.8" PRIx32 "%8.8" PRIx32 "  %8.8" PRIx32 "%8.8" PRIx32 " "
                         : "%4.4" PRIx32 "%8.8" PRIx32 "  %4.4" PRIx32 "%8.8" PRIx32 " ",
             static_cast<uint32_t>(r.r_offset >> 32), static_cast<uint32_t>(r.r_offset),
             static_cast<uint32_t>(info >> 32), static_cast<uint32_t>(info));
    }
    const char* name = reloc_type_name(m, type);
    // The precision clips as well as pads, which keeps later columns aligned; an 18-character name
    // loses its last letter in narrow output.
    if (name)
      printf(wide_output ? "%-22.22s" : "%-17.17s", name);
    else
      printf("unrecognized: %-7" PRIx32, type);

    // For this type the addend is a code for how the literal is used, so its meaning replaces the
    // symbol and addend columns.
    if (m == EM_ALPHA && name && strcmp(name, "R_ALPHA_LITUSE") == 0 && is_rela) {
      static const char* const uses[] = {"ADDR", "BASE", "BYTOFF", "JSR",
                                         "TLSGD", "TLSLDM", "JSRDIRECT"};
      if (r.r_addend <= 6)
        printf(" (%s)", uses[r.r_addend]);
      else
        printf(" <unknown addend: %" PRIx32 ">", static_cast<uint32_t>(r.r_addend));
    } else if (symbol != 0) {
      // Index 0 means no symbol and has been ruled out above. The bound must be tested before the
      // reference is taken, since the index comes straight from the file.
      if (!symbols || symbol >= symbols->size()) {
        printf(" bad symbol index: %08" PRIx32, static_cast<uint32_t>(symbol));
      } else {
        const symbol_record& sym = (*symbols)[symbol];
        printf(" ");
        print_address_value(sym.st_value, hex_padded);
        printf(file_is_32bit ? "   " : " ");
        if (sym.st_name) {
          if (!strings || !strings->data)
            printf("<string table index: %3" PRId64 ">", static_cast<int64_t>(sym.st_name));
          else if (sym.st_name >= strings->size)
            printf("<corrupt string table index: %3" PRId64 ">",
                   static_cast<int64_t>(sym.st_name));
          else
            print_fixed_width_symbol(22, strings->at(sym.st_name));
        } else if ((sym.st_info & 0xf) == STT_SECTION) {
          // A section symbol normally has no name of its own (st_name is 0), so the name of the
          // section it stands for is shown.
          print_fixed_width_symbol(22, section_symbol_name(sym.st_shndx));
        } else {
          print_fixed_width_symbol(22, "<null>");
        }
        // Printed as 32 unsigned bits, so an addend of -4 appears as fffffffc.
        if (is_rela) printf(" + %" PRIx32, static_cast<uint32_t>(r.r_addend));
      }
    } else if (is_rela) {
      // With no symbol, blanks fill the value and name columns so that the addend stands alone;
      // the width depends on the layout chosen above.
      int column = file_is_32bit ? (wide_output ? 34 : 28) : (wide_output ? 26 : 20);
      printf("%*c", column, ' ');
      print_address_value(r.r_addend, hex_padded);
    }
    // This type has a second addend, unpacked from the info word into type_data, which follows the
    // ordinary one.
    if (m == EM_SPARCV9 && name && strcmp(name, "R_SPARC_OLO10") == 0)
      printf(" + %" PRIx32, static_cast<uint32_t>(type_data));
    printf("\n");
    // One 64-bit MIPS entry can apply three operations in turn, so the second and third types get
    // lines of their own, even when they are zero.
    if (!file_is_32bit && m == EM_MIPS) {
      const char* n2 = mips_reloc_type_name(type2);
      const char* n3 = mips_reloc_type_name(type3);
      printf("                    Type2: ");
      if (n2) printf("%-17.17s", n2); else printf("unrecognized: %-7" PRIx32, type2);
      printf("\n                    Type3: ");
      if (n3) printf("%-17.17s", n3); else printf("unrecognized: %-7" PRIx32, type3);
      printf("\n");
    }
  }
  return true;
}

void dynamic_relocations(FILE* file) {
  struct Kind {
    const char* name;
    uint64_t table_tag, size_tag;
    reloc_style style;
  };
  const Kind kinds[] = {{"REL", DT_REL, DT_RELSZ, style_rel},
                        {"RELA", DT_RELA, DT_RELASZ, style_rela},
                        {"PLT", DT_JMPREL, DT_PLTRELSZ, style_undecided}};
  bool any = false;
  for (const Kind& k : kinds) {
    uint64_t address = dynamic_tag_values[k.table_tag];
    uint32_t size = static_cast<uint32_t>(dynamic_tag_values[k.size_tag]);
    reloc_style style = k.style;
    if (k.table_tag == DT_JMPREL) {
      uint64_t pltrel = dynamic_tag_values[DT_PLTREL];
      // The PLT table can have either layout, and DT_PLTREL holds the tag of the one used. Any
      // other value leaves the choice to the machine lists.
      style = pltrel == DT_RELA ? style_rela : pltrel == DT_REL ? style_rel : style_undecided;
    }
    if (size == 0) continue;
    any = true;
    printf("\n'%s' relocation section at offset 0x%" PRIx64 " contains %" PRId32 " bytes:\n",
           k.name, address, static_cast<int32_t>(size));
    StringTable* strings = dynamic_strings.data ? &dynamic_strings : nullptr;
    // The tag holds a virtual address, which has to be mapped to a file position before the
    // entries can be read.
    print_relocation_entries(file, vaddr_to_file_offset(file, address, size), size,
                             have_dynamic_symbols ? &dynamic_symbols : nullptr, strings, style);
  }
  if (!any) printf("\nThere are no dynamic relocations in this file.\n");
}

}  // namespace

bool process_relocation_sections(FILE* file) {
  if (!want_relocs) return true;
  if (use_dynamic) {
    dynamic_relocations(file);
    return true;
  }
  bool listed = false;
  for (const section_record& s : section_table) {
    if ((s.sh_type != SHT_RELA && s.sh_type != SHT_REL) || static_cast<uint32_t>(s.sh_size) == 0)
      continue;
    printf("\nRelocation section ");
    if (!section_names.data)
      printf("%d", static_cast<int>(s.sh_name));
    else
      printf("'%s'", section_name_text(&s));
    // The divisor is nonzero only because process_section_table has run first: check_entry_size
    // stores 8, 12, 16 or 24 there, whatever the file said.
    printf(" at offset 0x%" PRIx64 " contains %" PRIu64 " entries:\n", s.sh_offset,
           s.sh_size / s.sh_entsize);
    reloc_style style = s.sh_type == SHT_RELA ? style_rela : style_rel;
    // With no usable link the entries are still listed, but without symbols or strings.
    if (s.sh_link != 0 && section_number_to_index(s.sh_link) < section_table.size()) {
      const section_record& symsec = *section_by_number(s.sh_link);
      if (symsec.sh_type != SHT_SYMTAB && symsec.sh_type != SHT_DYNSYM) continue;
      std::vector<symbol_record> symbols;
      if (!read_symbols(file, symsec, symbols)) continue;
      StringTable strings;
      bool have_strings = false;
      if (section_number_to_index(symsec.sh_link) < section_table.size()) {
        const section_record& str = *section_by_number(symsec.sh_link);
        strings.data = read_file_data(file, str.sh_offset, 1, str.sh_size, "string table");
        // The size drops to zero along with missing data, so the pair stays consistent for the
        // bound checks on names.
        strings.size = strings.data ? str.sh_size : 0;
        have_strings = static_cast<bool>(strings.data);
      }
      print_relocation_entries(file, s.sh_offset, s.sh_size, &symbols,
                               have_strings ? &strings : nullptr, style);
    } else {
      print_relocation_entries(file, s.sh_offset, s.sh_size, nullptr, nullptr, style);
    }
    listed = true;
  }
  if (!listed) printf("\nThere are no relocations in this file.\n");
  return true;
}

}  // namespace skarv

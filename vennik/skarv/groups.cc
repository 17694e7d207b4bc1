// Section groups: the per-section group index (used by -g and by the IA-64 unwind
// display) and the -g listing.
#include <cinttypes>
#include <cstring>

#include "vennik/skarv/displays.h"
#include "vennik/skarv/elf_defs.h"

namespace skarv {

// Works out which section group each section belongs to and prints the groups if asked.
// process_group_sections counts the groups, then visits each one: it finds the signature through
// the linked symbol table, reads the member words and fills both vectors. Values in
// section_group_of are positions in section_groups, or -1 for no group, so the two must be filled
// and freed together. The section table has to be loaded first.
std::vector<section_group> section_groups;
// Indexed by position in section_table, not by the section number stored in the file; the two
// differ above the reserved range.
std::vector<int32_t> section_group_of;

void free_section_groups() {
  section_groups.clear();
  section_group_of.clear();
}

// A bad group is reported and skipped, so the others are still handled. Only a missing section
// table gives false.
bool process_group_sections(FILE* file) {
  // Static, so the message about section 0 appears once per run and not once per file.
  static bool warned_section_zero = false;
  if (!want_section_groups && !want_unwind) return true;
  if (elf_header.e_shnum == 0) {
    if (want_section_groups) printf("\nThere are no sections in this file.\n");
    return true;
  }
  if (!have_section_table) {
    error("Section headers are not available!\n");
    return false;
  }
  // This resets the index for the current object, but section_groups is not emptied here, so
  // free_section_groups has to run between objects.
  section_group_of.assign(section_table.size(), -1);
  size_t count = 0;
  for (const section_record& s : section_table)
    if (s.sh_type == SHT_GROUP) ++count;
  if (count == 0) {
    if (want_section_groups) printf("\nThere are no section groups in this file.\n");
    return true;
  }
  section_groups.reserve(count);

  // The symbol table and its strings are kept while consecutive groups use the same ones.
  const section_record* symtab = nullptr;
  std::vector<symbol_record> symbols;
  const section_record* strtab_section = nullptr;
  StringTable strtab;
  // Tells "not looked up yet" from "looked up and not valid", since strtab_section is null in both
  // cases.
  bool strtab_tried = false;

  for (size_t i = 0; i < section_table.size(); ++i) {
    const section_record& s = section_table[i];
    if (s.sh_type != SHT_GROUP) continue;
    const char* name = section_name_text(&s);
    const section_record* link = valid_section_number(s.sh_link) ? section_by_number(s.sh_link)
                                                                 : nullptr;
    if (!link || link->sh_type != SHT_SYMTAB) {
      error("Bad sh_link in group section `%s'\n", name);
      continue;
    }
    if (link != symtab) {
      symtab = link;
      // After a failed read the list is empty, so the sh_info test below rejects this group and
      // any directly following ones that use the same symbol table, without reading it again.
      if (!read_symbols(file, *symtab, symbols)) symbols.clear();
    }
    if (s.sh_info >= symbols.size()) {
      error("Bad sh_info in group section `%s'\n", name);
      continue;
    }
    const symbol_record& sym = symbols[s.sh_info];
    const char* signature;
    // A section symbol normally has no name of its own, so the name of the section it stands for
    // serves as the signature.
    if ((sym.st_info & 0xf) == STT_SECTION) {
      if (sym.st_shndx == 0 || (sym.st_shndx >= SHN_LORESERVE && sym.st_shndx <= SHN_HIRESERVE) ||
          !valid_section_number(sym.st_shndx)) {
        error("Bad sh_info in group section `%s'\n", name);
        continue;
      }
      signature = section_name_text(section_by_number(sym.st_shndx));
    } else {
      const section_record* str = valid_section_number(symtab->sh_link)
                                      ? section_by_number(symtab->sh_link)
                                      : nullptr;
      if (str != strtab_section || !strtab_tried) {
        strtab_section = str;
        strtab_tried = true;
        strtab = {};
        if (str) {
          strtab.data = read_file_data(file, str->sh_offset, 1, str->sh_size, "string table");
          strtab.size = strtab.data ? str->sh_size : 0;
        }
      }
      signature = strtab.has(sym.st_name) ? strtab.at(sym.st_name) : "<corrupt>";
    }
    Data contents = read_file_data(file, s.sh_offset, 1, s.sh_size, "section data");
    if (!contents) continue;
    uint64_t entries = s.sh_size / s.sh_entsize;
    // Words are read four bytes apart whatever sh_entsize says, so the count is cut to what the
    // data holds: 20 bytes give at most 5 words.
    if (entries * 4 > contents.size()) entries = contents.size() / 4;
    if (entries == 0) continue;
    // Word 0 holds the group's flags and the others are section numbers, hence the count less one
    // in the heading and the loop that starts at 1.
    uint32_t flags = read_target_value(contents.get(), 4);
    if (want_section_groups) {
      char kind[32];
      if (flags == 1)
        snprintf(kind, sizeof kind, "COMDAT");
      else
        snprintf(kind, sizeof kind, "[<unknown>: 0x%x]", flags);
      printf("\n%s group section [%5u] `%s' [%s] contains %u sections:\n", kind,
             static_cast<unsigned>(i), name, signature, static_cast<unsigned>(entries - 1));
      printf("   [Index]    Name\n");
    }
    // Taken before the push, so it is the position the new group is about to get.
    int32_t group_number = static_cast<int32_t>(section_groups.size());
    section_groups.push_back({{}, static_cast<uint32_t>(i)});
    section_group& group = section_groups.back();
    for (uint64_t j = 1; j < entries; ++j) {
      uint32_t number = read_target_value(contents.get() + 4 * j, 4);
      uint64_t index = section_number_to_index(number);
      // The raw number is tested because a reserved number maps to index 0 and would pass the
      // range check that follows.
      if (number >= SHN_LORESERVE && number <= SHN_HIRESERVE) {
        error("invalid section [%5u] in group section [%5u]\n", number, static_cast<unsigned>(i));
        continue;
      }
      if (index >= elf_header.e_shnum || index >= section_table.size()) {
        error("section [%5u] in group section [%5u] > maximum section [%5u]\n", number,
              static_cast<unsigned>(i), elf_header.e_shnum - 1);
        continue;
      }
      // A section stays with the first group that lists it, and a repeat is reported and left out.
      // Section 0 is the exception: it falls through and is assigned to the current group.
      if (section_group_of[index] >= 0) {
        unsigned earlier = section_groups[section_group_of[index]].group_index;
        if (number != 0) {
          error("section [%5u] in group section [%5u] already in group section [%5u]\n", number,
                static_cast<unsigned>(i), earlier);
          continue;
        }
        if (!warned_section_zero) {
          error("section 0 in group section [%5u]\n", earlier);
          warned_section_zero = true;
        }
      }
      section_group_of[index] = group_number;
      if (want_section_groups)
        printf("   [%5u]   %s\n", number, section_name_text(&section_table[index]));
      group.members.push_back(number);
    }
  }
  return true;
}

}  // namespace skarv

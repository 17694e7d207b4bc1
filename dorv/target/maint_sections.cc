// "maintenance info sections" (the sections of the exec and core files, or of every
// object file, with their flag words, filtered by names and flags) and "maintenance
// translate-address" (a section name and an address to the minimal symbol before it).
#include <cctype>
#include <cstring>
#include <string>

#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/expr/parse.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/symtab/symtab.h"
#include "dorv/target/core.h"
#include "dorv/target/exec.h"
#include "dorv/text/utils.h"
#include "zel/flags.h"
#include "zel/zel.h"

namespace {

// The flag words, in the order a section line gives them.
struct flag_word {
  uint32_t flag;
  // Serves both ways: printed for a section that has the flag, and matched against the words the
  // user typed.
  const char* word;
};
constexpr flag_word kFlagWords[] = {
    {SEC_ALLOC, "ALLOC"},
    {SEC_LOAD, "LOAD"},
    {SEC_RELOC, "RELOC"},
    {SEC_READONLY, "READONLY"},
    {SEC_CODE, "CODE"},
    {SEC_DATA, "DATA"},
    {SEC_ROM, "ROM"},
    {SEC_CONSTRUCTOR, "CONSTRUCTOR"},
    {SEC_HAS_CONTENTS, "HAS_CONTENTS"},
    {SEC_NEVER_LOAD, "NEVER_LOAD"},
    {SEC_COFF_SHARED_LIBRARY, "COFF_SHARED_LIBRARY"},
    {SEC_IS_COMMON, "IS_COMMON"},
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Whether WORD is one of TEXT's blank-separated words.
bool has_word(const char* text, const char* word) {
  size_t len = std::strlen(word);
  // strstr finds an empty word at every position, even at the terminator, and the step to p + 1
  // would then leave the string.
  if (len == 0) return false;
  // A hit inside a longer word does not end the search. Looking for ".text" in ".text2 .text", the
  // first hit is followed by '2' and fails, and the second one matches.
  for (const char* p = std::strstr(text, word); p != nullptr; p = std::strstr(p + 1, word)) {
    // The start of the text is tested first, so p[-1] is not read before the string.
    bool starts = p == text || is_blank(p[-1]);
    bool ends = p[len] == '\0' || is_blank(p[len]);
    if (starts && ends) return true;
  }
  return false;
}

// One match is enough: ".text DATA" passes the section .text and also any section with the DATA
// flag. Without a filter every section passes.
bool section_passes(const zel_section* sect, const char* filter) {
  if (filter == nullptr || *filter == '\0') return true;
  if (has_word(filter, sect->name)) return true;
  for (const flag_word& f : kFlagWords)
    if ((sect->flags & f.flag) != 0 && has_word(filter, f.word)) return true;
  return false;
}

// The addresses come from the caller because they differ by use: a file's own listing gives the
// section's vma, the ALLOBJ listing the address where it is loaded.
void print_section_line(CORE_ADDR start, CORE_ADDR end, const zel_section* sect) {
  printf_filtered("    0x%s", paddr(start));
  printf_filtered("->0x%s", paddr(end));
  printf_filtered(" at %s", hex_string_custom(static_cast<LONGEST>(sect->contents_position), 8));
  printf_filtered(": %s", sect->name);
  for (const flag_word& f : kFlagWords)
    if ((sect->flags & f.flag) != 0) printf_filtered(" %s", f.word);
  printf_filtered("\n");
}

void print_file_header(zel* file) {
  printf_filtered("    `%s', ", file->filename);
  wrap_here("        ");
  printf_filtered(_("file type %s.\n"), file->target->name);
}

void print_file_sections(zel* file, const char* filter) {
  for (zel_section* sect = file->sections; sect != nullptr; sect = sect->next)
    if (section_passes(sect, filter)) print_section_line(sect->vma, sect->vma + sect->size, sect);
}

void maintenance_info_sections(char* arg, int) {
  if (exec_zel != nullptr) {
    printf_filtered(_("Exec file:\n"));
    print_file_header(exec_zel);
    // ALLOBJ by itself means no filter. In "ALLOBJ .text" the whole argument stays the filter,
    // which works because ALLOBJ is no flag word, and .text still selects its sections.
    if (arg != nullptr && has_word(arg, "ALLOBJ")) {
      // Every object file, with its sections where they are loaded.
      const char* filter = std::strcmp(arg, "ALLOBJ") == 0 ? nullptr : arg;
      objfile* ofile;
      ALL_OBJFILES(ofile) {
        printf_filtered(_("  Object file: %s\n"), ofile->name);
        obj_section* osect;
        ALL_OBJFILE_OSECTIONS(ofile, osect) {
          if (section_passes(osect->the_zel_section, filter))
            print_section_line(osect->addr, osect->endaddr, osect->the_zel_section);
        }
      }
    } else {
      print_file_sections(exec_zel, arg);
    }
  }
  if (core_zel != nullptr) {
    printf_filtered(_("Core file:\n"));
    print_file_header(core_zel);
    print_file_sections(core_zel, arg);
  }
}

// Takes an address alone or a section name followed by an address, and tells them apart by the
// first character.
void maintenance_translate_address(char* arg, int) {
  if (arg == nullptr || *arg == '\0') error(_("requires argument (address or section + address)"));
  zel_section* sect = nullptr;
  std::string section_name;
  char* p = arg;
  // "0x401136" starts with a digit and is read as an address. ".text 0x401136" gives the section
  // name .text and leaves p at the address; a bare symbol name would be taken for a section and
  // fail for want of an address.
  if (!std::isdigit(static_cast<unsigned char>(*p))) {
    while (*p != '\0' && !std::isspace(static_cast<unsigned char>(*p))) p++;
    if (*p == '\0') error(_("Need to specify <section-name> and <address>"));
    section_name.assign(arg, p);
    while (std::isspace(static_cast<unsigned char>(*p))) p++;
    objfile* ofile;
    ALL_OBJFILES(ofile) {
      // The first object file with a section of that name wins, so for a name that many files
      // share, the order of the object files decides. Files without an open zel are skipped.
      if (ofile->ozel != nullptr) sect = zel_get_section_by_name(ofile->ozel, section_name.c_str());
      if (sect != nullptr) break;
    }
    if (sect == nullptr) error(_("Unknown section %s."), section_name.c_str());
  }
  // The rest of the argument is evaluated as an expression, so the address may be computed and
  // need not be a plain number.
  CORE_ADDR address = parse_and_eval_address(p);
  // With a section given, the lookup is tied to that section; otherwise the address alone picks
  // the symbol.
  minimal_symbol* sym =
      sect != nullptr ? lookup_minimal_symbol_by_pc_section(address, sect) : lookup_minimal_symbol_by_pc(address);
  // The result is the symbol and the distance from it: with main at 0x401130, the address 0x401136
  // prints as main+6.
  if (sym != nullptr)
    printf_filtered("%s+%s\n", SYMBOL_PRINT_NAME(sym), paddr_u(address - SYMBOL_VALUE_ADDRESS(sym)));
  else if (sect != nullptr)
    printf_filtered(_("no symbol at %s:0x%s\n"), sect->name, paddr(address));
  else
    printf_filtered(_("no symbol at 0x%s\n"), paddr(address));
}

}  // namespace

void _initialize_maint_sections() {
  // The help text repeats the words of kFlagWords by hand, so a flag word added to the table has
  // to be added here as well.
  add_cmd("sections", class_maintenance, maintenance_info_sections,
          _("List the ZEL sections of the exec and core files. \n"
            "Arguments may be any combination of:\n"
            "\t[one or more section names]\n"
            "\tALLOC LOAD RELOC READONLY CODE DATA ROM CONSTRUCTOR\n"
            "\tHAS_CONTENTS NEVER_LOAD COFF_SHARED_LIBRARY IS_COMMON\n"
            "Sections matching any argument will be listed (no argument\n"
            "implies all sections).  In addition, the special argument\n"
            "\tALLOBJ\n"
            "lists all sections from all object files, including shared libraries."),
          &maintenanceinfolist);
  add_cmd("translate-address", class_maintenance, maintenance_translate_address,
          _("Translate a section name and address to a symbol."), &maintenancelist);
}

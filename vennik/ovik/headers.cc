// The table-like displays of one file: the file header, the section table, the symbol
// tables and the relocations of each section and of the dynamic image.
#include <cstdlib>
#include <cstring>

#include "disassembler/dis_asm.h"
#include "support/demangle.h"
#include "support/xmalloc.h"
#include "support/xstring.h"
#include "vennik/common/common.h"
#include "vennik/ovik/ovik.h"
#include "zel/coff/efi_vectors.h"

namespace {

// Turns what the library knows about one object file into text on standard output. The symbol and
// relocation displays read the shared arrays syms and dynsyms, so those must be loaded before they
// run. Section displays have the callback shape that zel_map_over_sections expects and handle one
// section per call. Relocations travel from a size bound, through a check against the file size,
// into a temporary pointer array that the library fills and print_reloc_table prints. A negative
// size or count on that path ends the program.
struct flag_word {
  uint32_t bit;
  const char* word;
};

// Table order is print order: a file with both EXEC_P and HAS_SYMS set shows "EXEC_P, HAS_SYMS".
// Bits without an entry here show up only in the hexadecimal flags value.
const flag_word file_flag_words[] = {
    {HAS_RELOC, "HAS_RELOC"}, {EXEC_P, "EXEC_P"},       {HAS_LINENO, "HAS_LINENO"},
    {HAS_DEBUG, "HAS_DEBUG"}, {HAS_SYMS, "HAS_SYMS"},   {HAS_LOCALS, "HAS_LOCALS"},
    {DYNAMIC, "DYNAMIC"},     {WP_TEXT, "WP_TEXT"},     {D_PAGED, "D_PAGED"},
    {ZEL_IS_RELAXABLE, "ZEL_IS_RELAXABLE"},             {HAS_LOAD_PAGE, "HAS_LOAD_PAGE"},
};

// The architecture whose files show the two highest section-flag bits as block and
// clink marks; none of this system's targets provides it.
constexpr int kBlockClinkArch = 38;
constexpr int kCoffFlavour = 2;

// Prints each word with ", " between them.
class word_list {
 public:
  void add(const char* word) {
    printf("%s%s", separator_, word);
    separator_ = ", ";
  }

 private:
  // Empty until the first word is out, so the list gets no leading comma. It is not reset
  // afterwards, so each list needs a fresh object.
  const char* separator_ = "";
};

// Appends to the current output line and leaves the newline to the caller. The order of the tests
// fixes the order of the words.
void print_section_flags(zel* file, zel_section* section) {
  uint32_t f = section->flags;
  word_list words;
  // Both captures are by reference, so every call shares one word_list and its separator state.
  auto pf = [&](uint32_t bit, const char* word) {
    if ((f & bit) != 0) words.add(word);
  };
  pf(SEC_HAS_CONTENTS, "CONTENTS");
  pf(SEC_ALLOC, "ALLOC");
  pf(SEC_CONSTRUCTOR, "CONSTRUCTOR");
  pf(SEC_LOAD, "LOAD");
  pf(SEC_RELOC, "RELOC");
  pf(SEC_READONLY, "READONLY");
  pf(SEC_CODE, "CODE");
  pf(SEC_DATA, "DATA");
  pf(SEC_ROM, "ROM");
  pf(SEC_DEBUGGING, "DEBUGGING");
  pf(SEC_NEVER_LOAD, "NEVER_LOAD");
  pf(SEC_EXCLUDE, "EXCLUDE");
  pf(SEC_SORT_ENTRIES, "SORT_ENTRIES");
  if (zel_get_arch(file) == kBlockClinkArch) {
    pf(SEC_TIC54X_BLOCK, "BLOCK");
    pf(SEC_TIC54X_CLINK, "CLINK");
  }
  pf(SEC_SMALL_DATA, "SMALL_DATA");
  // The bit is named only for COFF files; in any other flavour it is passed over silently.
  if (file->target->flavour == kCoffFlavour) pf(SEC_COFF_SHARED, "SHARED");
  pf(SEC_THREAD_LOCAL, "THREAD_LOCAL");
  pf(SEC_GROUP, "GROUP");
  if ((f & SEC_LINK_ONCE) != 0) {
    // The duplicate policy is a field of several bits, so it is masked and compared as a whole
    // instead of being tested bit by bit. A value matching none of the three named policies prints
    // as SAME_CONTENTS.
    switch (f & SEC_LINK_DUPLICATES) {
      case SEC_LINK_DUPLICATES_DISCARD: words.add("LINK_ONCE_DISCARD"); break;
      case SEC_LINK_DUPLICATES_ONE_ONLY: words.add("LINK_ONCE_ONE_ONLY"); break;
      case SEC_LINK_DUPLICATES_SAME_SIZE: words.add("LINK_ONCE_SAME_SIZE"); break;
      default: words.add("LINK_ONCE_SAME_CONTENTS"); break;
    }
    // The COMDAT note bypasses the word list, so it follows the last word after a space, without a
    // comma. Sections for which the lookup gives null get no note.
    if (const coff_comdat_info* comdat = zel_coff_get_comdat_section(file, section))
      printf(" (COMDAT %s %ld)", comdat->name, static_cast<long>(comdat->symbol));
  }
}

// Prints one symbol in the owning format's full form, demangled when asked.
void print_full_symbol(zel* owner, zel_symbol* sym) {
  char* alloc = nullptr;
  const char* saved = sym->name;
  if (opt.demangle && saved != nullptr && *saved != '\0') {
    // The printer takes the name from the symbol itself, so the demangled text is put into
    // sym->name for the duration of the call. A null result leaves the original name in place.
    alloc = zel_demangle(owner, saved, DEMANGLE_PARAMS | DEMANGLE_ANSI);
    if (alloc != nullptr) sym->name = alloc;
  }
  zel_print_symbol(owner, stdout, sym, zel_print_symbol_all);
  putchar('\n');
  // Restoring must come before the free, or the shared symbol would keep pointing at released
  // memory.
  sym->name = saved;
  free(alloc);
}

// All ones in either option means no limit was given. Both ends are inclusive: with limits 0x10
// and 0x20, address 0x20 is still shown and 0x21 is not.
bool address_outside_range(zel_vma address) {
  if (opt.start_address != ~zel_vma(0) && address < opt.start_address) return true;
  if (opt.stop_address != ~zel_vma(0) && address > opt.stop_address) return true;
  return false;
}

}  // namespace

void dump_file_header(zel* file) {
  printf("architecture: %s, ", zel_printable_arch_mach(zel_get_arch(file), zel_get_mach(file)));
  printf("flags 0x%08x:\n", file->flags);
  word_list words;
  for (const flag_word& w : file_flag_words)
    if ((file->flags & w.bit) != 0) words.add(w.word);
  // The leading newline ends the line of flag words, which stays blank when no listed bit is set.
  printf("\nstart address 0x");
  zel_fprintf_vma(file, stdout, file->start_address);
  printf("\n");
}

void show_section_header_line(zel* file, zel_section* section, void* ignored) {
  (void)ignored;
  if ((section->flags & SEC_LINKER_CREATED) != 0) return;
  // The size is divided by the octets per addressable byte: 64 octets at two per byte print as
  // 00000020.
  printf("%3d %-13s %08lx  ", section->index, section->name,
         static_cast<unsigned long>(section->size / zel_octets_per_byte(file)));
  zel_fprintf_vma(file, stdout, section->vma);
  printf("  ");
  zel_fprintf_vma(file, stdout, section->lma);
  // The alignment is stored as an exponent, so a power of 4 prints as 2**4, meaning 16.
  printf("  %08lx  2**%u", static_cast<unsigned long>(section->contents_position),
         section->alignment_power);
  // Without the wide option the flag words go on a second, indented line; with it they stay on the
  // same line, under the extra Flags heading.
  if (!opt.wide) printf("\n                ");
  printf("  ");
  print_section_flags(file, section);
  printf("\n");
}

void show_section_table(zel* file) {
  printf("Sections:\n");
  printf("Idx Name          Size      VMA       LMA       File off  Algn");
  if (opt.wide) printf("  Flags");
  if ((file->flags & HAS_LOAD_PAGE) != 0) printf("  Pg");
  printf("\n");
  zel_map_over_sections(file, show_section_header_line, nullptr);
}

void show_symbol_table(bool dynamic) {
  zel_symbol** table = dynamic ? dynsyms : syms;
  long count = dynamic ? dynsymcount : symcount;
  printf("%s\n", dynamic ? "DYNAMIC SYMBOL TABLE:" : "SYMBOL TABLE:");
  if (count == 0) printf("no symbols\n");
  for (long i = 0; i < count; ++i) {
    zel_symbol* sym = table[i];
    // Null entries and symbols without an owner are reported by index and skipped, because the
    // later steps need both the symbol and its owner.
    if (sym == nullptr) {
      printf("no information for symbol number %ld\n", i);
      continue;
    }
    zel* owner = sym->owner;
    if (owner == nullptr) {
      printf("could not determine the type of symbol number %ld\n", i);
      continue;
    }
    if (!section_wanted(sym->section)) continue;
    if (opt.special_syms == 0 && zel_is_target_special_symbol(owner, sym)) continue;
    print_full_symbol(owner, sym);
  }
  printf("\n\n");
}

// Unlike print_full_symbol, this keeps the demangled text in a local and leaves the symbol
// untouched. With a null info the name goes to standard output, otherwise through the
// disassembler's output function.
void print_symbol_display_name(zel* file, disassemble_info* info, zel_symbol* sym) {
  const char* name = sym->name;
  char* alloc = nullptr;
  if (opt.demangle && name != nullptr && *name != '\0') {
    alloc = zel_demangle(file, name, DEMANGLE_PARAMS | DEMANGLE_ANSI);
    if (alloc != nullptr) name = alloc;
  }
  if (info != nullptr)
    info->output_func(info->output_stream, "%s", name);
  else
    printf("%s", name);
  free(alloc);
}

// Comparator for an array of entry pointers, hence the double indirection. Breaking ties by
// pointer matters because qsort does not promise to be stable.
int reloc_address_order(const void* a, const void* b) {
  const zel_reloc_entry* ra = *static_cast<zel_reloc_entry* const*>(a);
  const zel_reloc_entry* rb = *static_cast<zel_reloc_entry* const*>(b);
  if (ra->address != rb->address) return ra->address < rb->address ? -1 : 1;
  // Equal addresses keep the order in which the library stored the records.
  if (ra != rb) return ra < rb ? -1 : 1;
  return 0;
}

void print_reloc_table(zel* file, zel_section* section, zel_reloc_entry** relocs, long count) {
  static int offset_width = -1;
  if (offset_width < 0) {
    char buf[32];
    zel_sprintf_vma(file, buf, ~zel_vma(0));
    // Pads the heading to the width of a printed address: 16 digits give 9 columns, 8 digits give
    // 1.
    offset_width = static_cast<int>(strlen(buf)) - 7;
  }
  printf("OFFSET %*s TYPE %*s VALUE \n", offset_width, "", 12, "");

  char* last_function = nullptr;
  char* last_file = nullptr;
  unsigned last_line = 0;
  for (long i = 0; i < count; ++i) {
    zel_reloc_entry* q = relocs[i];
    if (address_outside_range(q->address)) continue;

    // Dynamic relocations arrive with a null section, so no line lookup is attempted for them.
    if (opt.line_numbers && section != nullptr) {
      const char* filename = nullptr;
      const char* function = nullptr;
      unsigned line = 0;
      if (zel_find_nearest_line(file, section, syms, q->address, &filename, &function,
                                &line)) {
        if (function != nullptr &&
            (last_function == nullptr || strcmp(function, last_function) != 0)) {
          printf("%s():\n", function);
          free(last_function);
          last_function = xstrdup(function);
        }
        if (line > 0 &&
            (line != last_line || (filename != nullptr && last_file != nullptr &&
                                   strcmp(filename, last_file) != 0))) {
          printf("%s:%u\n", filename != nullptr ? filename : "???", line);
          last_line = line;
          free(last_file);
          last_file = filename != nullptr ? xstrdup(filename) : nullptr;
        }
      }
    }

    zel_fprintf_vma(file, stdout, q->address);
    if (q->howto == nullptr)
      printf(" *unknown*         ");
    else if (q->howto->name != nullptr)
      printf(" %-16s  ", q->howto->name);
    else
      printf(" %-16d  ", static_cast<int>(q->howto->type));

    // Falls back step by step: the symbol's name, then its section's name in brackets, then
    // *unknown*.
    zel_symbol* sym = q->symbol_slot != nullptr ? *q->symbol_slot : nullptr;
    if (sym != nullptr && sym->name != nullptr)
      print_symbol_display_name(file, nullptr, sym);
    else if (sym != nullptr)
      printf("[%s]", sym->section != nullptr ? sym->section->name : "*unknown*");
    else
      printf("[%s]", "*unknown*");
    if (q->addend != 0) {
      printf("+0x");
      zel_fprintf_vma(file, stdout, q->addend);
    }
    printf("\n");
  }
  free(last_function);
  free(last_file);
}

namespace {

// The body of a relocation listing after its heading: " (none)" when there are none,
// else the table. `canonicalize` fills the array and answers the count.
template <typename Canonicalize>
void show_reloc_listing(zel* file, zel_section* section, long bytes, Canonicalize canonicalize) {
  // Runs before the allocation, so a size the file could not account for ends the program instead
  // of reaching xmalloc.
  checked_table_bytes(file, bytes);
  if (bytes == 0) {
    printf(" (none)\n\n");
    return;
  }
  auto** relocs = static_cast<zel_reloc_entry**>(xmalloc(bytes));
  long count = canonicalize(relocs);
  if (count < 0) fatal_library_error(file->filename);
  // The bound may be positive while no record comes back, so emptiness is tested a second time.
  if (count == 0) {
    printf(" (none)\n\n");
  } else {
    printf("\n");
    print_reloc_table(file, section, relocs, count);
    printf("\n\n");
  }
  free(relocs);
}

}  // namespace

void show_section_relocs(zel* file, zel_section* section, void* ignored) {
  (void)ignored;
  if (zel_is_abs_section(section) || zel_is_und_section(section) ||
      zel_is_com_section(section) || !section_wanted(section) ||
      (section->flags & SEC_RELOC) == 0)
    return;
  long bytes = zel_get_reloc_upper_bound(file, section);
  if (bytes < 0) fatal_library_error(file->filename);
  // The heading has no newline; show_reloc_listing completes the line with " (none)" or a line
  // break.
  printf("RELOCATION RECORDS FOR [%s]:", section->name);
  show_reloc_listing(file, section, bytes, [&](zel_reloc_entry** relocs) {
    return zel_canonicalize_reloc(file, section, relocs, syms);
  });
}

void show_dynamic_relocs(zel* file) {
  long bytes = zel_get_dynamic_reloc_upper_bound(file);
  if (bytes < 0) fatal_library_error(file->filename);
  printf("DYNAMIC RELOCATION RECORDS");
  // The null section turns off line lookup in the table, and names are resolved against dynsyms
  // instead of syms.
  show_reloc_listing(file, nullptr, bytes, [&](zel_reloc_entry** relocs) {
    return zel_canonicalize_dynamic_reloc(file, relocs, dynsyms);
  });
}

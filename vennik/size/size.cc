// size: prints the section sizes of object files, archive members and core files, as one
// summary line per file (berkeley) or a table of sections per file (sysv).
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/argv.h"
#include "support/xmalloc.h"
#include "vennik/common/common.h"

namespace {

// Opens each named file, or a.out when none is named, and prints its section sizes; an archive is
// walked member by member through the same routine as a single file. That routine tries its input
// as an object first and then as a core file. Common symbols are measured before either printer
// runs, because both read the result from a shared variable. Options, totals and the exit code are
// shared variables too, so the options are parsed before the first file is shown and the totals
// printed after the last.
const char kBugAddress[] = "<https://ixo.invalid/bugs>";

enum radix_kind { decimal = 10, octal = 8, hexadecimal = 16 };

bool berkeley_format = true;
radix_kind radix = decimal;
bool show_totals = false;
bool show_common = false;
const char* target = nullptr;

// A later failure overwrites an earlier one, so main returns the code of the last failure, or 0
// when none was recorded.
int return_code = 0;
// Counts lines over all files and archive members, so that the heading appears once.
int berkeley_lines = 0;
unsigned long total_text = 0, total_data = 0, total_bss = 0;
unsigned long text_size, data_size, bss_size;
unsigned long common_size;
int name_width, size_width, address_width;
unsigned long sysv_total;

// Starting at 200 keeps these values clear of the option letters, which getopt_long returns as
// character codes.
enum : int { OPTION_FORMAT = 200, OPTION_RADIX, OPTION_TARGET, OPTION_COMMON, OPTION_HELP };

const struct option long_options[] = {
    {"common", no_argument, nullptr, OPTION_COMMON},
    {"format", required_argument, nullptr, OPTION_FORMAT},
    {"radix", required_argument, nullptr, OPTION_RADIX},
    {"target", required_argument, nullptr, OPTION_TARGET},
    {"totals", no_argument, nullptr, 't'},
    {"version", no_argument, nullptr, 'V'},
    {"help", no_argument, nullptr, OPTION_HELP},
    {nullptr, 0, nullptr, 0},
};

// Does not return, so the option cases that call it need no break. The bug address is shown only
// with status 0, when help was asked for.
[[noreturn]] void usage(FILE* stream, int status) {
  fprintf(stream, "Usage: %s [option(s)] [file(s)]\n", program_name);
  fprintf(stream, " Displays the sizes of sections inside binary files\n");
  fprintf(stream, " If no input file(s) are specified, a.out is assumed\n");
  fprintf(stream,
          " The options are:\n"
          "  -A|-B     --format={sysv|berkeley}  Select output style (default is %s)\n"
          "  -o|-d|-x  --radix={8|10|16}         Display numbers in octal, decimal or hex\n"
          "  -t        --totals                  Display the total sizes (Berkeley only)\n"
          "            --common                  Display total size for *COM* syms\n"
          "            --target=<zelname>        Set the binary file format\n"
          "            @<file>                   Read options from <file>\n"
          "  -h        --help                    Display this information\n"
          "  -v        --version                 Display the program's version\n"
          "\n",
          "berkeley");
  list_known_targets(program_name, stream);
  if (status == 0) fprintf(stream, "Report bugs to %s\n", kBugAddress);
  exit(status);
}

// Octal and hexadecimal carry a prefix, which counts toward the column widths: 255 becomes 0377,
// 0xff or 255. Octal zero comes out as 00.
const char* number_format() {
  switch (radix) {
    case octal: return "0%lo";
    case hexadecimal: return "0x%lx";
    default: return "%lu";
  }
}

void print_size_number(int width, unsigned long value) {
  char buf[40];
  snprintf(buf, sizeof buf, number_format(), value);
  printf("%*s", width, buf);
}

// Relies on snprintf returning the length without the terminating NUL, which is the width
// print_size_number needs for this value in the current radix.
int number_length(unsigned long value) {
  char buf[40];
  return snprintf(buf, sizeof buf, number_format(), value);
}

void measure_common(zel* file) {
  // Cleared before the test below, so that a file that isn't measured doesn't show the figure of
  // the one before. Only files with symbols that are neither executable nor dynamic are measured.
  common_size = 0;
  if (!show_common || (file->flags & (EXEC_P | DYNAMIC | HAS_SYMS)) != HAS_SYMS) return;
  long bytes = zel_get_symtab_upper_bound(file);
  if (bytes < 0) fatal_library_error(file->filename);
  auto** syms = static_cast<zel_symbol**>(xmalloc(static_cast<size_t>(bytes)));
  long count = zel_canonicalize_symtab(file, syms);
  if (count < 0) fatal_library_error(file->filename);
  // The value of a common symbol is added as its size; section symbols are left out.
  for (long i = 0; i < count; ++i)
    if (zel_is_com_section(syms[i]->section) && (syms[i]->flags & SYM_SECTION_SYM) == 0)
      common_size += syms[i]->value;
  free(syms);
}

void print_member_name(zel* file) {
  fputs(file->filename, stdout);
  if (file->containing_archive != nullptr) printf(" (ex %s)", file->containing_archive->filename);
}

void print_berkeley(zel* file) {
  text_size = data_size = bss_size = 0;
  for (zel_section* sec = file->sections; sec != nullptr; sec = sec->next) {
    if ((sec->flags & SEC_ALLOC) == 0) continue;
    // The order of these tests matters: an allocated read-only section of 16 bytes adds 16 to text
    // even if it holds no code. A writable one with contents goes to data, and one without
    // contents to bss.
    if ((sec->flags & (SEC_CODE | SEC_READONLY)) != 0)
      text_size += sec->size;
    else if ((sec->flags & SEC_HAS_CONTENTS) != 0)
      data_size += sec->size;
    else
      bss_size += sec->size;
  }
  // Must come before the totals are updated, so that they include the common symbols.
  bss_size += common_size;
  if (berkeley_lines++ == 0)
    printf(radix == octal ? "   text\t   data\t    bss\t    oct\t    hex\tfilename\n"
                          : "   text\t   data\t    bss\t    dec\t    hex\tfilename\n");
  if (show_totals) {
    total_text += text_size;
    total_data += data_size;
    total_bss += bss_size;
  }
  print_size_number(7, text_size);
  putchar('\t');
  print_size_number(7, data_size);
  putchar('\t');
  print_size_number(7, bss_size);
  // The sum appears twice whatever the radix: in octal or decimal, then in hexadecimal. The line
  // is left open after the name, for the caller to end it or add the core file note.
  unsigned long sum = text_size + data_size + bss_size;
  printf(radix == octal ? "\t%7lo\t%7lx\t" : "\t%7lu\t%7lx\t", sum, sum);
  print_member_name(file);
}

// Leaves out the absolute, undefined and common pseudo-sections. Both passes in print_sysv must
// use the same test, or the measured widths would not match the rows printed.
bool sysv_counted(const zel_section* sec) {
  return !zel_is_abs_section(sec) && !zel_is_und_section(sec) && !zel_is_com_section(sec);
}

void print_sysv(zel* file) {
  name_width = 0;
  unsigned long sum = 0;
  unsigned long largest_vma = 0;
  // This pass only measures. Sizes 900 and 200 give a sum of 1100, so in decimal the size column
  // is four wide and the total row fits as well.
  for (zel_section* sec = file->sections; sec != nullptr; sec = sec->next) {
    if (!sysv_counted(sec)) continue;
    int len = static_cast<int>(strlen(sec->name));
    if (len > name_width) name_width = len;
    sum += sec->size;
    if (sec->vma > largest_vma) largest_vma = sec->vma;
  }
  if (show_common) {
    if (name_width < 5) name_width = 5;
    sum += common_size;
  }
  size_width = number_length(sum);
  address_width = number_length(largest_vma);
  // Four is the length of the headings "size" and "addr".
  if (size_width < 4) size_width = 4;
  if (address_width < 4) address_width = 4;

  printf("%s  ", file->filename);
  if (file->containing_archive != nullptr) printf(" (ex %s)", file->containing_archive->filename);
  printf(":\n%-*s   %*s   %*s\n", name_width, "section", size_width, "size", address_width,
         "addr");
  sysv_total = 0;
  for (zel_section* sec = file->sections; sec != nullptr; sec = sec->next) {
    if (!sysv_counted(sec)) continue;
    printf("%-*s   ", name_width, sec->name);
    print_size_number(size_width, sec->size);
    printf("   ");
    print_size_number(address_width, sec->vma);
    printf("\n");
    sysv_total += sec->size;
  }
  // The row appears whenever common symbols were asked for, even with a size of 0. It has no
  // address of its own, so 0 is shown.
  if (show_common) {
    printf("%-*s   ", name_width, "*COM*");
    print_size_number(size_width, common_size);
    printf("   ");
    print_size_number(address_width, 0);
    printf("\n");
    sysv_total += common_size;
  }
  printf("%-*s   ", name_width, "Total");
  print_size_number(size_width, sysv_total);
  printf("\n\n");
}

void print_file_sizes(zel* file) {
  measure_common(file);
  if (berkeley_format)
    print_berkeley(file);
  else
    print_sysv(file);
}

void report_unrecognised(zel* file, char** matching) {
  report_unrecognised_file(file->filename, matching);
  return_code = 3;
}

void display_size_object(zel* file) {
  // An archive inside an archive is passed over without a message.
  if (zel_check_format(file, zel_archive)) return;
  char** matching = nullptr;
  if (zel_check_format_matches(file, zel_object, &matching)) {
    print_file_sizes(file);
    printf("\n");
    return;
  }
  // The error is read before the next library call can replace it. An ambiguous file is reported
  // with its matching formats and not tried as a core file.
  if (zel_get_error() == zel_error_ambiguous_format) {
    report_unrecognised(file, matching);
    return;
  }
  free(matching);
  // Cleared after the free, so that the second check doesn't start with a dangling pointer.
  matching = nullptr;
  if (zel_check_format_matches(file, zel_core, &matching)) {
    print_file_sizes(file);
    fputs(" (core file", stdout);
    const char* command = zel_core_file_failing_command(file);
    if (command != nullptr) printf(" invoked as %s", command);
    // puts adds a line end of its own, so a blank line follows the note.
    puts(")\n");
    return;
  }
  report_unrecognised(file, matching);
}

void display_size_file(const char* name) {
  // An empty file stops here, before it is opened, and sets the exit code.
  if (regular_file_size(name) < 1) {
    return_code = 1;
    return;
  }
  zel* file = zel_openr(name, target);
  if (file == nullptr) {
    report_library_error(name);
    return_code = 1;
    return;
  }
  if (zel_check_format(file, zel_archive)) {
    if (!walk_archive_members(file, display_size_object)) {
      report_library_error(file->filename);
      return_code = 2;
    }
  } else {
    display_size_object(file);
  }
  if (!zel_close(file)) {
    report_library_error(name);
    return_code = 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  start_utility(&argc, &argv);

  bool show_version = false;
  bool show_help = false;
  int c;
  while ((c = getopt_long(argc, argv, "ABHhVvdfotx", long_options, nullptr)) != -1) {
    switch (c) {
      case 'A': berkeley_format = false; break;
      case 'B': berkeley_format = true; break;
      case OPTION_FORMAT:
        // Only the first letter counts, in either case, so "sysv" and "S" mean the same.
        switch (*optarg) {
          case 'B': case 'b': berkeley_format = true; break;
          case 'S': case 's': berkeley_format = false; break;
          default:
            warn_message("invalid argument to --format: %s", optarg);
            usage(stderr, 1);
        }
        break;
      case OPTION_TARGET: target = optarg; break;
      case OPTION_RADIX:
        if (strcmp(optarg, "10") == 0) {
          radix = decimal;
        } else if (strcmp(optarg, "8") == 0) {
          radix = octal;
        } else if (strcmp(optarg, "16") == 0) {
          radix = hexadecimal;
        } else {
          fprintf(stderr, "%s: Invalid radix: %s\n", program_name, optarg);
          usage(stderr, 1);
        }
        break;
      case OPTION_COMMON: show_common = true; break;
      case 'V':
      case 'v': show_version = true; break;
      case 'd': radix = decimal; break;
      case 'x': radix = hexadecimal; break;
      case 'o': radix = octal; break;
      case 't': show_totals = true; break;
      case 'f': break;
      case OPTION_HELP: show_help = true; break;
      default: usage(stderr, 1);
    }
  }

  // Acted on after the whole command line is parsed, so a bad option behind --help still ends in
  // the usage text with status 1.
  if (show_version) print_program_version("size");
  if (show_help) usage(stdout, 0);
  if (optind == argc)
    display_size_file("a.out");
  else
    for (; optind < argc; ++optind) display_size_file(argv[optind]);

  // print_sysv does not feed the totals, so they are printed only in the berkeley format.
  if (show_totals && berkeley_format) {
    print_size_number(7, total_text);
    putchar('\t');
    print_size_number(7, total_data);
    putchar('\t');
    print_size_number(7, total_bss);
    unsigned long sum = total_text + total_data + total_bss;
    printf(radix == octal ? "\t%7lo\t%7lx\t" : "\t%7lu\t%7lx\t", sum, sum);
    fputs("(TOTALS)\n", stdout);
  }
  // Output is buffered, so a failed write, as on a full disk, may show only at the flush; ferror
  // catches one that happened earlier.
  if (fflush(stdout) != 0 || ferror(stdout)) fatal_message("error writing standard output");
  return return_code;
}

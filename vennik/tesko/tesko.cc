// tesko: lists the symbols of object files and archive members. Start-up, options, and
// the walk over files and archive members; the exit status is the number of files that
// failed.
#include <getopt.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/argv.h"
#include "support/demangle.h"
#include "support/xmalloc.h"
#include "vennik/common/common.h"
#include "vennik/tesko/listing.h"
#include "zel/archive/archive.h"

extern "C" char __bss_start[];

namespace {

const char kBugAddress[] = "<https://ixo.invalid/bugs>";

enum : int {
  OPTION_TARGET = 200,
  OPTION_SIZE_SORT,
  OPTION_DEFINED_ONLY,
  OPTION_SPECIAL_SYMS,
  OPTION_STATS,
  OPTION_SYNTHETIC,
  OPTION_NO_DEMANGLE,
};

const struct option long_options[] = {
    {"debug-syms", no_argument, nullptr, 'a'},
    {"demangle", optional_argument, nullptr, 'C'},
    {"dynamic", no_argument, nullptr, 'D'},
    {"extern-only", no_argument, nullptr, 'g'},
    {"format", required_argument, nullptr, 'f'},
    {"help", no_argument, nullptr, 'h'},
    {"line-numbers", no_argument, nullptr, 'l'},
    {"no-cplus", no_argument, nullptr, OPTION_NO_DEMANGLE},
    {"no-demangle", no_argument, nullptr, OPTION_NO_DEMANGLE},
    {"no-sort", no_argument, nullptr, 'p'},
    {"numeric-sort", no_argument, nullptr, 'n'},
    {"print-armap", no_argument, nullptr, 's'},
    {"print-file-name", no_argument, nullptr, 'A'},
    {"print-size", no_argument, nullptr, 'S'},
    {"radix", required_argument, nullptr, 't'},
    {"reverse-sort", no_argument, nullptr, 'r'},
    {"size-sort", no_argument, nullptr, OPTION_SIZE_SORT},
    {"special-syms", no_argument, nullptr, OPTION_SPECIAL_SYMS},
    {"stats", no_argument, nullptr, OPTION_STATS},
    {"synthetic", no_argument, nullptr, OPTION_SYNTHETIC},
    {"target", required_argument, nullptr, OPTION_TARGET},
    {"defined-only", no_argument, nullptr, OPTION_DEFINED_ONLY},
    {"undefined-only", no_argument, nullptr, 'u'},
    {"portability", no_argument, nullptr, 'P'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

const char* const usage_lines[] = {
    "  -a, --debug-syms       Display debugger-only symbols",
    "  -A, --print-file-name  Print name of the input file before every symbol",
    "  -B                     Same as --format=bsd",
    "  -C, --demangle[=STYLE] Decode low-level symbol names into user-level names",
    "                          The STYLE, if specified, can be `auto' (the default),",
    "                          `ixo', `lucid', `arm', `hp', `edg', `ixo-v3', `java'",
    "                          or `kemb'",
    "      --no-demangle      Do not demangle low-level symbol names",
    "  -D, --dynamic          Display dynamic symbols instead of normal symbols",
    "      --defined-only     Display only defined symbols",
    "  -e                     (ignored)",
    "  -f, --format=FORMAT    Use the output format FORMAT.  FORMAT can be `bsd',",
    "                           `sysv' or `posix'.  The default is `bsd'",
    "  -g, --extern-only      Display only external symbols",
    "  -l, --line-numbers     Use debugging information to find a filename and",
    "                           line number for each symbol",
    "  -n, --numeric-sort     Sort symbols numerically by address",
    "  -o                     Same as -A",
    "  -p, --no-sort          Do not sort the symbols",
    "  -P, --portability      Same as --format=posix",
    "  -r, --reverse-sort     Reverse the sense of the sort",
    "  -S, --print-size       Print size of defined symbols",
    "  -s, --print-armap      Include index for symbols from archive members",
    "      --size-sort        Sort symbols by size",
    "      --special-syms     Include special symbols in the output",
    "      --synthetic        Display synthetic symbols as well",
    "  -t, --radix=RADIX      Use RADIX for printing symbol values",
    "      --target=ZELNAME   Specify the target object format as ZELNAME",
    "  -u, --undefined-only   Display only undefined symbols",
    "  -X 32_64               (ignored)",
    "  @FILE                  Read options from FILE",
    "  -h, --help             Display this information",
    "  -V, --version          Display this program's version number",
};

[[noreturn]] void usage(FILE* stream, int status) {
  fprintf(stream, "Usage: %s [option(s)] [file(s)]\n", program_name);
  fprintf(stream, " List symbols in [file(s)] (a.out by default).\n");
  fprintf(stream, " The options are:\n");
  for (const char* line : usage_lines) fprintf(stream, "%s\n", line);
  fprintf(stream, "\n");
  list_known_targets(program_name, stream);
  if (status == 0) fprintf(stream, "Report bugs to %s.\n", kBugAddress);
  exit(status);
}

void set_output_style(const char* name) {
  switch (*name) {
    case 'b': case 'B': format = &bsd_format; break;
    case 's': case 'S': format = &sysv_format; break;
    case 'p': case 'P': format = &posix_format; break;
    default: fatal_message("%s: invalid output format", name);
  }
}

void set_radix(const char* radix) {
  char letter;
  switch (*radix) {
    case 'x': return;
    case 'd': letter = 'd'; break;
    case 'o': letter = 'o'; break;
    default: fatal_message("%s: invalid radix", radix);
  }
  // Addresses are unsigned: the decimal form prints them as such.
  settings.value_format[4] = letter == 'd' ? 'u' : letter;
  settings.desc_format[3] = letter;
  settings.other_format[3] = letter;
}

void forget_line_caches() { lines.forget(); }

void display_object_symbols(zel* file, zel* archive, bool& failed) {
  symbol_listing listing;
  if (!listing.read(file)) {
    failed = true;
    return;
  }
  listing.filter(file);
  listing.sort();
  listing.print(archive);
}

void print_archive_index(zel* archive) {
  armap_entry* entry = nullptr;
  bool first = true;
  for (long i = zel_get_next_mapent(archive, -1, &entry); i >= 0;
       i = zel_get_next_mapent(archive, i, &entry)) {
    if (first) {
      printf("\nArchive index:\n");
      first = false;
    }
    zel* member = _zel_get_elt_at_index(archive, static_cast<unsigned long>(i));
    if (member == nullptr) fatal_library_error("zel_get_elt_at_index");
    if (entry != nullptr && entry->name != nullptr) {
      print_symbol_name(member, entry->name, "%s");
      printf(" in %s\n", member->filename);
    }
  }
}

// Lists every member of an archive; false when the walk over it failed.
bool display_archive(zel* archive) {
  format->archive_heading(archive->filename);
  if (settings.print_armap) print_archive_index(archive);
  bool failed = false;
  bool walked = walk_archive_members(
      archive,
      [&](zel* member) {
        char** matching = nullptr;
        if (zel_check_format_matches(member, zel_object, &matching)) {
          choose_print_width(member);
          format->member_heading(archive->filename, member->filename);
          display_object_symbols(member, archive, failed);
        } else {
          report_unrecognised_file(member->filename, matching);
        }
      },
      forget_line_caches);
  if (!walked) {
    report_library_error(archive->filename);
    failed = true;
  }
  return !failed;
}

bool display_symbol_file(const char* name) {
  if (regular_file_size(name) < 1) return false;
  zel* file = zel_openr(name, settings.target);
  if (file == nullptr) {
    report_library_error(name);
    return false;
  }
  bool ok = true;
  char** matching = nullptr;
  if (zel_check_format(file, zel_archive)) {
    ok = display_archive(file);
  } else if (zel_check_format_matches(file, zel_object, &matching)) {
    choose_print_width(file);
    format->object_heading(name);
    bool failed = false;
    display_object_symbols(file, nullptr, failed);
    ok = !failed;
  } else {
    report_unrecognised_file(name, matching);
    ok = false;
  }
  forget_line_caches();
  if (!zel_close(file)) fatal_library_error(name);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  start_utility(&argc, &argv);

  bool show_version = false;
  int c;
  while ((c = getopt_long(argc, argv, "aABCDef:gHhlnopPrSst:uvVvX:", long_options, nullptr)) !=
         -1) {
    switch (c) {
      case 'a': settings.debug_syms = true; break;
      case 'A':
      case 'o': settings.per_symbol_file_name = true; break;
      case 'B': format = &bsd_format; break;
      case 'C':
        settings.demangle = true;
        if (optarg != nullptr) set_demangling_style_or_die(optarg);
        break;
      case OPTION_NO_DEMANGLE: settings.demangle = false; break;
      case 'D': settings.dynamic = true; break;
      case OPTION_DEFINED_ONLY: settings.defined_only = true; break;
      case 'e': break;
      case 'f': set_output_style(optarg); break;
      case 'g': settings.external_only = true; break;
      case 'H':
      case 'h': usage(stdout, 0);
      case 'l': settings.line_numbers = true; break;
      case 'n':
      case 'v': settings.numeric_sort = true; break;
      case 'p': settings.no_sort = true; break;
      case 'P': format = &posix_format; break;
      case 'r': settings.reverse_sort = true; break;
      case 'S': settings.print_size = true; break;
      case 's': settings.print_armap = true; break;
      case OPTION_SIZE_SORT: settings.size_sort = true; break;
      case OPTION_SPECIAL_SYMS: settings.special_syms = true; break;
      case OPTION_STATS: settings.stats = true; break;
      case OPTION_SYNTHETIC: settings.synthetic = true; break;
      case 't': set_radix(optarg); break;
      case OPTION_TARGET: settings.target = optarg; break;
      case 'u': settings.undefined_only = true; break;
      case 'V': show_version = true; break;
      case 'X':
        if (strcmp(optarg, "32_64") != 0) fatal_message("Only -X 32_64 is supported");
        break;
      default: usage(stderr, 1);
    }
  }

  if (show_version) print_program_version("tesko");
  if (settings.size_sort && settings.undefined_only) {
    warn_message("Using the --size-sort and --undefined-only options together");
    warn_message("will produce no output, since undefined symbols have no size.");
    return 0;
  }
  if (optind == argc) return display_symbol_file("a.out") ? 0 : 1;
  if (argc - optind > 1) settings.file_per_file = true;
  int failures = 0;
  for (; optind < argc; ++optind)
    if (!display_symbol_file(argv[optind])) ++failures;
  if (settings.stats)
    warn_message("data size %ld", static_cast<long>(static_cast<char*>(sbrk(0)) - __bss_start));
  if (fflush(stdout) != 0 || ferror(stdout)) fatal_message("error writing standard output");
  // An exit status keeps only its low byte: a count of 256 failures must not read as 0.
  return failures > 255 ? 255 : failures;
}

// vexil: turns addresses in an executable or object into source file names and line
// numbers (and function names), from the command line or one per line of standard
// input; every answer is flushed at once, so the program can serve as a filter.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/argv.h"
#include "support/demangle.h"
#include "support/paths.h"
#include "support/xmalloc.h"
#include "vennik/common/common.h"

namespace {

const char kBugAddress[] = "<https://ixo.invalid/bugs>";

const char* target = nullptr;
const char* section_name = nullptr;
bool with_functions = false;
bool do_demangle = false;
bool base_names = false;
bool unwind_inlines = false;

zel_symbol** syms = nullptr;

// The lookup result for the current address.
zel_vma pc;
bool found;
const char* filename;
const char* functionname;
unsigned line;

const struct option long_options[] = {
    {"basenames", no_argument, nullptr, 's'},
    {"demangle", optional_argument, nullptr, 'C'},
    {"exe", required_argument, nullptr, 'e'},
    {"functions", no_argument, nullptr, 'f'},
    {"inlines", no_argument, nullptr, 'i'},
    {"section", required_argument, nullptr, 'j'},
    {"target", required_argument, nullptr, 'b'},
    {"help", no_argument, nullptr, 'H'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

[[noreturn]] void translator_usage(FILE* stream, int status) {
  fprintf(stream, "Usage: %s [option(s)] [addr(s)]\n", program_name);
  fprintf(stream, " Convert addresses into line number/file name pairs.\n");
  fprintf(stream, " If no addresses are specified on the command line, they will be read from stdin\n");
  fprintf(stream,
          " The options are:\n"
          "  @<file>                Read options from <file>\n"
          "  -b --target=<zelname>  Set the binary file format\n"
          "  -e --exe=<executable>  Set the input file name (default is a.out)\n"
          "  -i --inlines           Unwind inlined functions\n"
          "  -j --section=<name>    Read section-relative offsets instead of addresses\n"
          "  -s --basenames         Strip directory names\n"
          "  -f --functions         Show function names\n"
          "  -C --demangle[=style]  Demangle function names\n"
          "  -h --help              Display this information\n"
          "  -v --version           Display the program's version\n"
          "\n");
  list_known_targets(program_name, stream);
  if (status == 0) fprintf(stream, "Report bugs to %s\n", kBugAddress);
  exit(status);
}

void read_symbols(zel* file) {
  if ((file->flags & HAS_SYMS) == 0) return;
  void* minisyms = nullptr;
  unsigned size = 0;
  long count = zel_read_minisymbols(file, false, &minisyms, &size);
  if (count == 0) {
    free(minisyms);
    minisyms = nullptr;
    count = zel_read_minisymbols(file, true, &minisyms, &size);
  }
  if (count < 0) fatal_library_error(file->filename);
  if (count == 0 || size != sizeof(zel_symbol*)) {
    // Only plain symbol tables serve the line lookup.
    free(minisyms);
    return;
  }
  syms = static_cast<zel_symbol**>(minisyms);
}

void find_address_in_section(zel* file, zel_section* section, void*) {
  if (found) return;
  if ((section->flags & SEC_ALLOC) == 0) return;
  if (pc < section->vma || pc - section->vma >= section->size) return;
  found = zel_find_nearest_line(file, section, syms, pc - section->vma, &filename,
                                &functionname, &line);
}

void translate(zel* file, zel_section* section, const char* text) {
  pc = zel_scan_vma(text, nullptr, 16);
  found = false;
  filename = functionname = nullptr;
  line = 0;
  if (section != nullptr) {
    if ((section->flags & SEC_ALLOC) != 0 && pc < section->size)
      found = zel_find_nearest_line(file, section, syms, pc, &filename, &functionname, &line);
  } else {
    zel_map_over_sections(file, find_address_in_section, nullptr);
  }

  if (!found) {
    if (with_functions) printf("??\n");
    printf("??:0\n");
  } else {
    for (;;) {
      if (with_functions) {
        const char* name = functionname;
        char* alloc = nullptr;
        if (name == nullptr || *name == '\0') {
          name = "??";
        } else if (do_demangle) {
          alloc = zel_demangle(file, name, DEMANGLE_ANSI | DEMANGLE_PARAMS);
          if (alloc != nullptr) name = alloc;
        }
        printf("%s\n", name);
        free(alloc);
      }
      const char* path = filename;
      if (path != nullptr && base_names) {
        const char* slash = strrchr(path, '/');
        if (slash != nullptr) path = slash + 1;
      }
      printf("%s:%u\n", path != nullptr ? path : "??", line);
      if (!unwind_inlines) break;
      found = zel_find_inliner_info(file, &filename, &functionname, &line);
      if (!found) break;
    }
  }
  fflush(stdout);
}

// Reads one line of standard input; a line longer than the buffer is taken whole, its
// first part being the address.
bool read_address_line(char* buf, size_t size) {
  if (fgets(buf, static_cast<int>(size), stdin) == nullptr) return false;
  size_t len = strlen(buf);
  if (len > 0 && buf[len - 1] != '\n') {
    int c;
    while ((c = getchar()) != EOF && c != '\n') {
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  start_utility(&argc, &argv);

  const char* file_name = nullptr;
  int c;
  while ((c = getopt_long(argc, argv, "b:Ce:sfHhij:Vv", long_options, nullptr)) != -1) {
    switch (c) {
      case 0: break;
      case 'b': target = optarg; break;
      case 'C':
        do_demangle = true;
        if (optarg != nullptr) set_demangling_style_or_die(optarg);
        break;
      case 'e': file_name = optarg; break;
      case 's': base_names = true; break;
      case 'f': with_functions = true; break;
      case 'v':
      case 'V': print_program_version("vexil");
      case 'h':
      case 'H': translator_usage(stdout, 0);
      case 'i': unwind_inlines = true; break;
      case 'j': section_name = optarg; break;
      default: translator_usage(stderr, 1);
    }
  }
  if (file_name == nullptr) file_name = "a.out";

  if (regular_file_size(file_name) < 1) return 1;
  zel* file = zel_openr(file_name, target);
  if (file == nullptr) fatal_library_error(file_name);
  if (zel_check_format(file, zel_archive))
    fatal_message("%s: cannot get addresses from archive", file_name);
  char** matching = nullptr;
  if (!zel_check_format_matches(file, zel_object, &matching)) {
    report_unrecognised_file(zel_get_archive_filename(file), matching);
    return 1;
  }
  zel_section* section = nullptr;
  if (section_name != nullptr) {
    section = zel_get_section_by_name(file, section_name);
    if (section == nullptr) fatal_message("%s: cannot find section %s", file_name, section_name);
  }
  read_symbols(file);

  if (optind == argc) {
    char buf[100];
    while (read_address_line(buf, sizeof buf)) translate(file, section, buf);
  } else {
    for (; optind < argc; ++optind) translate(file, section, argv[optind]);
  }
  free(syms);
  zel_close(file);
  return 0;
}

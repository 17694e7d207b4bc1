// The dumper's driver: start-up, the option loop, the walk over files and archive
// members, format recognition and the fixed order of one file's displays.
#include <getopt.h>
#include <cstdlib>
#include <cstring>

#include "disassembler/dis_asm.h"
#include "support/argv.h"
#include "support/concat.h"
#include "support/demangle.h"
#include "support/xmalloc.h"
#include "vennik/dwarf/dwarf_display.h"
#include "vennik/common/common.h"
#include "vennik/debug/print.h"
#include "vennik/debug/read.h"
#include "vennik/ovik/ovik.h"

ovik_options opt;
int exit_status = 0;

zel_symbol** syms = nullptr;
long symcount = 0;
zel_symbol** dynsyms = nullptr;
long dynsymcount = 0;
zel_symbol* synthsyms = nullptr;
long synthcount = 0;

namespace {

const char kBugAddress[] = "<https://ixo.invalid/bugs>";

// The argument vector after @file expansion; option values point into it for the whole
// run.
char** arguments = nullptr;

// What the option loop found beyond the state in `opt`.
bool show_version = false;
bool show_formats = false;

enum : int {
  OPTION_ENDIAN = 150,
  OPTION_START_ADDRESS = 151,
  OPTION_STOP_ADDRESS = 152,
  OPTION_ADJUST_VMA = 153,
};

const struct option long_options[] = {
    {"adjust-vma", required_argument, nullptr, OPTION_ADJUST_VMA},
    {"all-headers", no_argument, nullptr, 'x'},
    {"private-headers", no_argument, nullptr, 'p'},
    {"architecture", required_argument, nullptr, 'm'},
    {"archive-headers", no_argument, nullptr, 'a'},
    {"debugging", no_argument, nullptr, 'g'},
    {"debugging-tags", no_argument, nullptr, 'e'},
    {"demangle", optional_argument, nullptr, 'C'},
    {"disassemble", no_argument, nullptr, 'd'},
    {"disassemble-all", no_argument, nullptr, 'D'},
    {"disassembler-options", required_argument, nullptr, 'M'},
    {"disassemble-zeroes", no_argument, nullptr, 'z'},
    {"dynamic-reloc", no_argument, nullptr, 'R'},
    {"dynamic-syms", no_argument, nullptr, 'T'},
    {"endian", required_argument, nullptr, OPTION_ENDIAN},
    {"file-headers", no_argument, nullptr, 'f'},
    {"file-start-context", no_argument, &opt.file_start_context, 1},
    {"full-contents", no_argument, nullptr, 's'},
    {"headers", no_argument, nullptr, 'h'},
    {"help", no_argument, nullptr, 'H'},
    {"info", no_argument, nullptr, 'i'},
    {"line-numbers", no_argument, nullptr, 'l'},
    {"no-show-raw-insn", no_argument, &opt.show_raw_insn, -1},
    {"prefix-addresses", no_argument, &opt.prefix_addresses, 1},
    {"reloc", no_argument, nullptr, 'r'},
    {"section", required_argument, nullptr, 'j'},
    {"section-headers", no_argument, nullptr, 'h'},
    {"show-raw-insn", no_argument, &opt.show_raw_insn, 1},
    {"source", no_argument, nullptr, 'S'},
    {"special-syms", no_argument, &opt.special_syms, 1},
    {"include", required_argument, nullptr, 'I'},
    {"dwarf", no_argument, nullptr, 'W'},
    {"stabs", no_argument, nullptr, 'G'},
    {"start-address", required_argument, nullptr, OPTION_START_ADDRESS},
    {"stop-address", required_argument, nullptr, OPTION_STOP_ADDRESS},
    {"syms", no_argument, nullptr, 't'},
    {"target", required_argument, nullptr, 'b'},
    {"version", no_argument, nullptr, 'V'},
    {"wide", no_argument, nullptr, 'w'},
    {nullptr, 0, nullptr, 0},
};

struct usage_line {
  const char* option;
  const char* text;
};

const usage_line mandatory_lines[] = {
    {"-a, --archive-headers", "Display archive header information"},
    {"-f, --file-headers", "Display the contents of the overall file header"},
    {"-p, --private-headers", "Display object format specific file header contents"},
    {"-h, --[section-]headers", "Display the contents of the section headers"},
    {"-x, --all-headers", "Display the contents of all headers"},
    {"-d, --disassemble", "Display assembler contents of executable sections"},
    {"-D, --disassemble-all", "Display assembler contents of all sections"},
    {"-S, --source", "Intermix source code with disassembly"},
    {"-s, --full-contents", "Display the full contents of all sections requested"},
    {"-g, --debugging", "Display debug information in object file"},
    {"-e, --debugging-tags", "Display debug information using ctags style"},
    {"-G, --stabs", "Display (in raw form) any STABS info in the file"},
    {"-W, --dwarf", "Display DWARF info in the file"},
    {"-t, --syms", "Display the contents of the symbol table(s)"},
    {"-T, --dynamic-syms", "Display the contents of the dynamic symbol table"},
    {"-r, --reloc", "Display the relocation entries in the file"},
    {"-R, --dynamic-reloc", "Display the dynamic relocation entries in the file"},
    {"@<file>", "Read options from <file>"},
    {"-v, --version", "Display this program's version number"},
    {"-i, --info", "List object formats and architectures supported"},
    {"-H, --help", "Display this information"},
};

const usage_line optional_lines_before_demangle[] = {
    {"-b, --target=ZELNAME", "Specify the target object format as ZELNAME"},
    {"-m, --architecture=MACHINE", "Specify the target architecture as MACHINE"},
    {"-j, --section=NAME", "Only display information for section NAME"},
    {"-M, --disassembler-options=OPT", "Pass text OPT on to the disassembler"},
    {"-EB --endian=big", "Assume big endian format when disassembling"},
    {"-EL --endian=little", "Assume little endian format when disassembling"},
    {"    --file-start-context", "Include context from start of file (with -S)"},
    {"-I, --include=DIR", "Add DIR to search list for source files"},
    {"-l, --line-numbers", "Include line numbers and filenames in output"},
    {"-C, --demangle[=STYLE]", "Decode mangled/processed symbol names"},
};

const char* const demangle_style_lines[] = {
    "The STYLE, if specified, can be `auto', `ixo',",
    "`lucid', `arm', `hp', `edg', `ixo-v3', `java'",
    "or `kemb'",
};

const usage_line optional_lines_after_demangle[] = {
    {"-w, --wide", "Format output for more than 80 columns"},
    {"-z, --disassemble-zeroes", "Do not skip blocks of zeroes when disassembling"},
    {"    --start-address=ADDR", "Only process data whose address is >= ADDR"},
    {"    --stop-address=ADDR", "Only process data whose address is <= ADDR"},
    {"    --prefix-addresses", "Print complete address alongside disassembly"},
    {"    --[no-]show-raw-insn", "Display hex alongside symbolic disassembly"},
    {"    --adjust-vma=OFFSET", "Add OFFSET to all displayed section addresses"},
    {"    --special-syms", "Include special symbols in symbol dumps"},
};

[[noreturn]] void dumper_usage(FILE* stream, int status) {
  fprintf(stream, "Usage: %s <option(s)> <file(s)>\n", program_name);
  fprintf(stream, " Display information from object <file(s)>.\n");
  fprintf(stream, " At least one of the following switches must be given:\n");
  for (const usage_line& l : mandatory_lines) fprintf(stream, "  %-25s%s\n", l.option, l.text);
  if (status != 2) {
    fprintf(stream, "\n The following switches are optional:\n");
    for (const usage_line& l : optional_lines_before_demangle)
      fprintf(stream, "  %-31s%s\n", l.option, l.text);
    for (const char* text : demangle_style_lines) fprintf(stream, "%34s%s\n", "", text);
    for (const usage_line& l : optional_lines_after_demangle)
      fprintf(stream, "  %-31s%s\n", l.option, l.text);
    fprintf(stream, "\n");
    list_known_targets(program_name, stream);
    list_known_architectures(program_name, stream);
    disassembler_usage(stream);
    if (status == 0) fprintf(stream, "Report bugs to %s.\n", kBugAddress);
  }
  exit(status);
}

// Grows an argument list by `step` entries whenever it is full.
void append_name(const char**& list, unsigned& count, unsigned& capacity, unsigned step,
                 const char* name) {
  if (count == capacity) {
    capacity += step;
    list = static_cast<const char**>(xrealloc(list, capacity * sizeof *list));
  }
  list[count++] = name;
}

void apply_vma_adjustment(zel* file, zel_section* section, void* has_relocs) {
  if ((section->flags & SEC_DEBUGGING) != 0) return;
  section->vma += opt.adjust_vma;
  if (*static_cast<bool*>(has_relocs)) section->lma += opt.adjust_vma;
  (void)file;
}

// Reads the static symbols (step 8 of a file's dump).
void load_static_symbols(zel* file) {
  if ((file->flags & HAS_SYMS) == 0) return;
  long bytes = checked_table_bytes(file, zel_get_symtab_upper_bound(file));
  if (bytes > 0) syms = static_cast<zel_symbol**>(xmalloc(bytes));
  symcount = zel_canonicalize_symtab(file, syms);
  if (symcount < 0) fatal_library_error(file->filename);
}

void load_dynamic_symbols(zel* file, long bytes) {
  if (bytes < 0) {
    if ((file->flags & DYNAMIC) != 0) fatal_library_error(file->filename);
    warn_message("%s: not a dynamic object", file->filename);
    dynsymcount = 0;
    return;
  }
  checked_table_bytes(file, bytes);
  if (bytes > 0) dynsyms = static_cast<zel_symbol**>(xmalloc(bytes));
  dynsymcount = zel_canonicalize_dynamic_symtab(file, dynsyms);
  if (dynsymcount < 0) fatal_library_error(file->filename);
}

void free_file_symbols() {
  free(syms);
  syms = nullptr;
  symcount = 0;
  free(dynsyms);
  dynsyms = nullptr;
  dynsymcount = 0;
  free(synthsyms);
  synthsyms = nullptr;
  synthcount = 0;
}

void dump_object_file(zel* file) {
  if (opt.adjust_vma != 0) {
    bool has_relocs = (file->flags & HAS_RELOC) != 0;
    zel_map_over_sections(file, apply_vma_adjustment, &has_relocs);
  }
  if (!opt.debugging_tags)
    printf("\n%s:     file format %s\n", file->filename, file->target->name);
  if (opt.archive_headers) print_member_listing_line(stdout, file, true);
  if (opt.file_header) dump_file_header(file);
  if (opt.private_headers) zel_print_private_zel_data(file, stdout);
  if (!opt.debugging_tags) putchar('\n');
  if (opt.section_headers) show_section_table(file);

  if (opt.syms || opt.relocs || opt.disassemble || opt.debugging || opt.dwarf)
    load_static_symbols(file);
  if (opt.dynamic_syms || opt.dynamic_relocs) {
    load_dynamic_symbols(file, zel_get_dynamic_symtab_upper_bound(file));
  } else if (opt.disassemble) {
    long bytes = zel_get_dynamic_symtab_upper_bound(file);
    if (bytes > 0) load_dynamic_symbols(file, bytes);
  }
  if (opt.disassemble) {
    synthcount = zel_get_synthetic_symtab(file, symcount, syms, dynsymcount, dynsyms,
                                          &synthsyms);
    if (synthcount < 0) synthcount = 0;
  }

  if (opt.syms) show_symbol_table(false);
  if (opt.dynamic_syms) show_symbol_table(true);
  if (opt.dwarf) dump_dwarf(file);
  if (opt.stabs) {
    show_stabs_pair(file, ".stab", ".stabstr");
    show_stabs_pair(file, ".stab.excl", ".stab.exclstr");
    show_stabs_pair(file, ".stab.index", ".stab.indexstr");
    show_stabs_pair(file, "$DORV_SYMBOLS$", "$DORV_STRINGS$");
  }
  if (opt.relocs && !opt.disassemble) zel_map_over_sections(file, show_section_relocs, nullptr);
  if (opt.dynamic_relocs && !opt.disassemble) show_dynamic_relocs(file);
  if (opt.full_contents) zel_map_over_sections(file, show_section_contents, nullptr);
  if (opt.disassemble) disassemble_file(file);
  if (opt.debugging) {
    if (debug_model* model = read_debugging_model(file, syms, symcount)) {
      if (!print_debugging_model(stdout, model, file, syms, zel_demangle,
                                 opt.debugging_tags)) {
        warn_message("%s: printing debugging information failed", file->filename);
        exit_status = 1;
      }
      debug_model_free(model);
    }
  }
  free_file_symbols();
}

void report_matches(char** matching) {
  list_matching_target_names(matching);
  free(matching);
}

void dump_recognised_object(zel* file) {
  char** matching = nullptr;
  if (zel_check_format_matches(file, zel_object, &matching)) {
    dump_object_file(file);
    return;
  }
  const char* name = file->filename;
  if (zel_get_error() == zel_error_ambiguous_format) {
    report_file_failure(name);
    report_matches(matching);
    return;
  }
  if (zel_get_error() != zel_error_format_not_recognized) {
    report_file_failure(name);
    return;
  }
  if (zel_check_format_matches(file, zel_core, &matching)) {
    dump_object_file(file);
    return;
  }
  report_file_failure(name);
  if (zel_get_error() == zel_error_ambiguous_format) report_matches(matching);
}

void dump_file_or_archive(const char* filename, const char* target) {
  if (regular_file_size(filename) < 1) {
    exit_status = 1;
    return;
  }
  zel* file = zel_openr(filename, target);
  if (file == nullptr) {
    report_file_failure(filename);
    return;
  }
  if (zel_check_format(file, zel_archive)) {
    printf("In archive %s:\n", file->filename);
    zel* previous = nullptr;
    for (;;) {
      zel_set_error(zel_error_none);
      zel* member = zel_openr_next_archived_file(file, previous);
      if (member == nullptr) {
        if (zel_get_error() != zel_error_no_more_archived_files)
          report_file_failure(file->filename);
        break;
      }
      dump_recognised_object(member);
      if (previous != nullptr) zel_close(previous);
      previous = member;
    }
    if (previous != nullptr) zel_close(previous);
  } else {
    dump_recognised_object(file);
  }
  zel_close(file);
}

}  // namespace

void report_file_failure(const char* name) {
  report_library_error(name);
  exit_status = 1;
}

bool section_wanted(zel_section* section) {
  if (opt.only_count == 0) return true;
  if (section == nullptr) return false;
  for (unsigned i = 0; i < opt.only_count; ++i)
    if (strcmp(section->name, opt.only[i]) == 0) return true;
  return false;
}

int main(int argc, char** argv) {
  program_name = argv[0];
  set_alloc_program_name(program_name);
  expandargv(&argc, &argv);
  arguments = argv;
  zel_init();
  set_default_target_or_die();

  const char* target = nullptr;
  bool seen_display = false;
  int c;
  while ((c = getopt_long(argc, argv, "pib:m:M:VvCdDlfaHhrRtTxsSI:j:wE:zgeGW", long_options,
                          nullptr)) != -1) {
    switch (c) {
      case 0: break;
      case 'm': opt.machine = optarg; break;
      case 'M':
        if (opt.disassembler_options == nullptr)
          opt.disassembler_options = optarg;
        else
          opt.disassembler_options = concat(opt.disassembler_options, ",", optarg, nullptr);
        break;
      case 'j': append_name(opt.only, opt.only_count, opt.only_capacity, 8, optarg); break;
      case 'I':
        if (*optarg != '\0') {
          unsigned capacity = opt.include_path_count;
          append_name(opt.include_paths, opt.include_path_count, capacity, 1, optarg);
        }
        break;
      case 'l': opt.line_numbers = true; break;
      case 'b': target = optarg; break;
      case 'C':
        opt.demangle = true;
        if (optarg != nullptr) {
          demangling_style style = cplus_demangle_name_to_style(optarg);
          if (style == unknown_demangling)
            fatal_message("unknown demangling style `%s'", optarg);
          cplus_demangle_set_style(style);
        }
        break;
      case 'w': opt.wide = true; break;
      case OPTION_ADJUST_VMA:
        opt.adjust_vma = static_cast<zel_signed_vma>(parse_address_arg(optarg, "--adjust-vma"));
        break;
      case OPTION_START_ADDRESS:
        opt.start_address = parse_address_arg(optarg, "--start-address");
        break;
      case OPTION_STOP_ADDRESS:
        opt.stop_address = parse_address_arg(optarg, "--stop-address");
        break;
      case 'E':
        if (strcmp(optarg, "B") == 0) {
          opt.endian = ZEL_ENDIAN_BIG;
        } else if (strcmp(optarg, "L") == 0) {
          opt.endian = ZEL_ENDIAN_LITTLE;
        } else {
          warn_message("unrecognized -E option");
          dumper_usage(stderr, 1);
        }
        break;
      case OPTION_ENDIAN: {
        size_t len = strlen(optarg);
        if (strncmp(optarg, "big", len) == 0) {
          opt.endian = ZEL_ENDIAN_BIG;
        } else if (strncmp(optarg, "little", len) == 0) {
          opt.endian = ZEL_ENDIAN_LITTLE;
        } else {
          warn_message("unrecognized --endian type `%s'", optarg);
          dumper_usage(stderr, 1);
        }
        break;
      }
      case 'f': opt.file_header = seen_display = true; break;
      case 'i': show_formats = seen_display = true; break;
      case 'V':
      case 'v': show_version = seen_display = true; break;
      case 'p': opt.private_headers = seen_display = true; break;
      case 'x':
        opt.private_headers = opt.syms = opt.relocs = opt.file_header = true;
        opt.archive_headers = opt.section_headers = seen_display = true;
        break;
      case 'W':
        opt.dwarf = seen_display = true;
        dwarf_flag_info = dwarf_flag_abbrev = dwarf_flag_lines = dwarf_flag_pubnames = 1;
        dwarf_flag_aranges = dwarf_flag_ranges = dwarf_flag_frames = dwarf_flag_macinfo = 1;
        dwarf_flag_str = dwarf_flag_loc = 1;
        break;
      case 'G': opt.stabs = seen_display = true; break;
      case 'z': opt.disassemble_zeroes = true; break;
      case 'd': opt.disassemble = seen_display = true; break;
      case 'D': opt.disassemble = opt.disassemble_all = seen_display = true; break;
      case 'S': opt.disassemble = opt.with_source = seen_display = true; break;
      case 'g': opt.debugging = seen_display = true; break;
      case 'e':
        opt.debugging = opt.debugging_tags = opt.demangle = seen_display = true;
        break;
      case 'a': opt.archive_headers = seen_display = true; break;
      case 'h': opt.section_headers = seen_display = true; break;
      case 's': opt.full_contents = seen_display = true; break;
      case 't': opt.syms = seen_display = true; break;
      case 'T': opt.dynamic_syms = seen_display = true; break;
      case 'r': opt.relocs = seen_display = true; break;
      case 'R': opt.dynamic_relocs = seen_display = true; break;
      case 'H': dumper_usage(stdout, 0);
      default: dumper_usage(stderr, 1);
    }
  }

  if (show_version) print_program_version("ovik");
  if (!seen_display) dumper_usage(stderr, 2);
  if (show_formats) return show_target_matrix();
  if (optind == argc)
    dump_file_or_archive("a.out", target);
  else
    for (; optind < argc; ++optind) dump_file_or_archive(argv[optind], target);
  return exit_status;
}

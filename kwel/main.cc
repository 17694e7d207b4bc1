// The assembler's driver: options, module start-up, the assembly of every input file
// into one object, the finishing steps and the exit status.
#include <getopt.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kwel/cfi.h"
#include "kwel/cond.h"
#include "kwel/config/i386_modes.h"
#include "kwel/config/obj_elf.h"
#include "kwel/config/tc_i386.h"
#include "kwel/dependency.h"
#include "kwel/directives.h"
#include "kwel/dwarf2.h"
#include "kwel/expr.h"
#include "kwel/fixup.h"
#include "kwel/frags.h"
#include "kwel/input.h"
#include "kwel/listing.h"
#include "kwel/macro.h"
#include "kwel/messages.h"
#include "kwel/read.h"
#include "kwel/settings.h"
#include "kwel/stabs.h"
#include "kwel/symbols.h"
#include "kwel/write.h"
#include "support/argv.h"
#include "support/hex_value.h"
#include "support/long_options.h"
#include "support/paths.h"
#include "support/run_time.h"
#include "support/xexit.h"
#include "support/xmalloc.h"
#include "support/xstring.h"
#include "zel/arch.h"
#include "zel/zel.h"

assembler_settings settings;

namespace {

constexpr const char* kTarget = "i486-pc-linux-rez";
constexpr const char* kVersion = IXO_PACKAGE_VERSION;

struct defsym_entry {
  const char* name;
  uint32_t value;
};
std::vector<defsym_entry> defsyms;  // command-line order
long start_time = 0;
// The end of the data segment at start-up, for the data size of the statistics.
void* start_break = nullptr;

enum {
  OPTION_ALTERNATE = 256, OPTION_AL, OPTION_DEBUG_PREFIX_MAP, OPTION_DEFSYM, OPTION_DUMP_CONFIG, OPTION_EMULATION,
  OPTION_EXECSTACK, OPTION_NOEXECSTACK, OPTION_FATAL_WARNINGS, OPTION_GDWARF2, OPTION_GSTABS, OPTION_GSTABS_PLUS,
  OPTION_HASH_SIZE, OPTION_HELP, OPTION_LHS_WIDTH, OPTION_LHS_WIDTH2, OPTION_RHS_WIDTH, OPTION_CONT_LINES,
  OPTION_MD, OPTION_NOCPP, OPTION_REDUCE_MEMORY, OPTION_STATISTICS, OPTION_STRIP_LOCAL_ABSOLUTE, OPTION_VERSION,
  OPTION_VERBOSE, OPTION_TARGET_HELP, OPTION_TRADITIONAL, OPTION_WARN, OPTION_MD_BASE,
};
static_assert(OPTION_MD_BASE <= kTargetOptionBase, "the target's option codes follow the driver's");

const struct option driver_long_options[] = {
    {"alternate", no_argument, nullptr, OPTION_ALTERNATE},
    {"a", optional_argument, nullptr, 'a'},
    {"al", optional_argument, nullptr, OPTION_AL},
    {"debug-prefix-map", required_argument, nullptr, OPTION_DEBUG_PREFIX_MAP},
    {"defsym", required_argument, nullptr, OPTION_DEFSYM},
    {"dump-config", no_argument, nullptr, OPTION_DUMP_CONFIG},
    {"emulation", required_argument, nullptr, OPTION_EMULATION},
    {"execstack", no_argument, nullptr, OPTION_EXECSTACK},
    {"noexecstack", no_argument, nullptr, OPTION_NOEXECSTACK},
    {"fatal-warnings", no_argument, nullptr, OPTION_FATAL_WARNINGS},
    {"gdwarf-2", no_argument, nullptr, OPTION_GDWARF2},
    {"gdwarf2", no_argument, nullptr, OPTION_GDWARF2},
    {"gen-debug", no_argument, nullptr, 'g'},
    {"gstabs", no_argument, nullptr, OPTION_GSTABS},
    {"gstabs+", no_argument, nullptr, OPTION_GSTABS_PLUS},
    {"hash-size", required_argument, nullptr, OPTION_HASH_SIZE},
    {"help", no_argument, nullptr, OPTION_HELP},
    {"itbl", required_argument, nullptr, 't'},
    {"keep-locals", no_argument, nullptr, 'L'},
    {"keep-locals", no_argument, nullptr, 'L'},
    {"listing-lhs-width", required_argument, nullptr, OPTION_LHS_WIDTH},
    {"listing-lhs-width2", required_argument, nullptr, OPTION_LHS_WIDTH2},
    {"listing-rhs-width", required_argument, nullptr, OPTION_RHS_WIDTH},
    {"listing-cont-lines", required_argument, nullptr, OPTION_CONT_LINES},
    {"MD", required_argument, nullptr, OPTION_MD},
    {"mri", no_argument, nullptr, 'M'},
    {"nocpp", no_argument, nullptr, OPTION_NOCPP},
    {"no-warn", no_argument, nullptr, 'W'},
    {"reduce-memory-overheads", no_argument, nullptr, OPTION_REDUCE_MEMORY},
    {"statistics", no_argument, nullptr, OPTION_STATISTICS},
    {"strip-local-absolute", no_argument, nullptr, OPTION_STRIP_LOCAL_ABSOLUTE},
    {"version", no_argument, nullptr, OPTION_VERSION},
    {"verbose", no_argument, nullptr, OPTION_VERBOSE},
    {"target-help", no_argument, nullptr, OPTION_TARGET_HELP},
    {"traditional-format", no_argument, nullptr, OPTION_TRADITIONAL},
    {"warn", no_argument, nullptr, OPTION_WARN},
    {nullptr, 0, nullptr, 0},
};

void show_version_once() {
  static bool shown = false;
  if (shown) return;
  shown = true;
  fprintf(stderr, "Ixo assembler version %s (%s) using ZEL version %s\n", kVersion, kTarget, "(Ixo) " IXO_PACKAGE_VERSION);
}

void show_usage(FILE* f) {
  fprintf(f, "Usage: %s [option...] [asmfile...]\n", settings.program_name);
  fputs("Options:\n"
        "  -a[sub-option...]\t  turn on listings\n"
        "                      \t  Sub-options [default hls]:\n"
        "                      \t  c      omit false conditionals\n"
        "                      \t  d      omit debugging directives\n"
        "                      \t  h      include high-level source\n"
        "                      \t  l      include assembly\n"
        "                      \t  m      include macro expansions\n"
        "                      \t  n      omit forms processing\n"
        "                      \t  s      include symbols\n"
        "                      \t  =FILE  list to FILE (must be last sub-option)\n"
        "\n"
        "  --alternate             initially turn on alternate macro syntax\n"
        "  -D                      produce assembler debugging messages\n"
        "  --debug-prefix-map OLD=NEW  Map OLD to NEW in debug information\n"
        "  --defsym SYM=VAL        define symbol SYM to given value\n"
        "  --execstack             require executable stack for this object\n"
        "  --noexecstack           don't require executable stack for this object\n"
        "  -f                      skip whitespace and comment preprocessing\n"
        "  -g --gen-debug          generate debugging information\n"
        "  --gstabs                generate STABS debugging information\n"
        "  --gstabs+               generate STABS debug info with IXO extensions\n"
        "  --gdwarf-2              generate DWARF2 debugging information\n"
        "  --hash-size=<value>     set the hash table size close to <value>\n"
        "  --help                  show this message and exit\n"
        "  --target-help           show target specific options\n"
        "  -I DIR                  add DIR to search list for .include directives\n"
        "  -J                      don't warn about signed overflow\n"
        "  -K                      warn when differences altered for long displacements\n"
        "  -L,--keep-locals        keep local symbols (e.g. starting with `L')\n"
        "  -M,--mri                assemble in MRI compatibility mode\n"
        "  --MD FILE               write dependency information in FILE (default none)\n"
        "  -nocpp                  ignored\n"
        "  -o OBJFILE              name the object-file output OBJFILE (default a.out)\n"
        "  -R                      fold data section into text section\n"
        "  --reduce-memory-overheads \n"
        "                          prefer smaller memory use at the cost of longer\n"
        "                          assembly times\n"
        "  --statistics            print various measured statistics from execution\n"
        "  --strip-local-absolute  strip local absolute symbols\n"
        "  --traditional-format    Use same format as native assembler when possible\n"
        "  --version               print assembler version number and exit\n"
        "  -W  --no-warn           suppress warnings\n"
        "  --warn                  don't suppress warnings\n"
        "  --fatal-warnings        treat warnings as errors\n"
        "  --itbl INSTTBL          extend instruction set to include instructions\n"
        "                          matching the specifications defined in file INSTTBL\n"
        "  -w                      ignored\n"
        "  -X                      ignored\n"
        "  -Z                      generate object file even after errors\n"
        "  --listing-lhs-width     set the width in words of the output data column of\n"
        "                          the listing\n"
        "  --listing-lhs-width2    set the width in words of the continuation lines\n"
        "                          of the output data column; ignored if smaller than\n"
        "                          the width of the first line\n"
        "  --listing-rhs-width     set the max width in characters of the lines from\n"
        "                          the source file\n"
        "  --listing-cont-lines    set the maximum number of continuation lines used\n"
        "                          for the output data column of the listing\n"
        "  @FILE                   read options from FILE\n",
        f);
  md_show_usage(f);
  fputc('\n', f);
  if (f == stdout) fprintf(f, "Report bugs to %s\n", "<bugs@ixo.invalid>");
}

void listing_sub_options(const char* arg) {
  if (arg) {
    for (const char* p = arg; *p; ++p) {
      switch (*p) {
        case 'c': settings.listing_bits |= LISTING_NOCOND; break;
        case 'd': settings.listing_bits |= LISTING_NODEBUG; break;
        case 'h': settings.listing_bits |= LISTING_HLL; break;
        case 'l': settings.listing_bits |= LISTING_LISTING; break;
        case 'm': settings.listing_bits |= LISTING_MACEXP; break;
        case 'n': settings.listing_bits |= LISTING_NOFORM; break;
        case 's': settings.listing_bits |= LISTING_SYMBOLS; break;
        case '=':
          settings.listing_file = p + 1;
          goto done;
        default: report_fatal("invalid listing option `%c'", *p);
      }
    }
  }
done:
  if (settings.listing_bits == 0) settings.listing_bits = LISTING_LISTING | LISTING_SYMBOLS | LISTING_HLL;
}

void parse_args(int* argcp, char*** argvp) {
  int argc = *argcp;
  char** argv = *argvp;
  std::vector<char*> files{argv[0]};
  std::string shortopts = std::string("-JLMRWZa::Dfg::I:o:vwXt:") + md_shortopts;
  const std::vector<option> long_options = join_long_options({driver_long_options, md_long_options});
  opterr = 1;
  for (;;) {
    int index = -1;
    int c = getopt_long_only(argc, argv, shortopts.c_str(), long_options.data(), &index);
    if (c == -1) break;
    const char* word = argv[optind - 1];
    switch (c) {
      case 1: files.push_back(strcmp(optarg, "-") == 0 ? const_cast<char*>("") : optarg); break;
      case '?': xexit(1);
      case 'J': case 'D': case 'w': case 'X': case OPTION_NOCPP: break;
      case 'L': settings.keep_locals = true; break;
      case 'M': settings.mri = true; break;
      case 'R': settings.fold_data_into_text = true; break;
      case 'W': settings.suppress_warnings = true; break;
      case 'Z': settings.keep_after_errors = true; break;
      case 'f': settings.no_preprocess = true; break;
      case 'g': settings.debug_info_kind = DEBUG_DWARF2; break;
      case 'I': include_path_add(optarg); break;
      case 'o': settings.output_name = xstrdup(optarg); break;
      case 'v': case OPTION_VERBOSE: show_version_once(); break;
      case 't': report_fatal("failed to read instruction table %s\n", optarg);
      case 'a':
      case OPTION_AL: {
        // "-a=FILE" keeps its "=": the sub-options come from the option word itself.
        const char* arg = optarg;
        const char* eq = strchr(word, '=');
        if (eq && optarg && strcmp(eq + 1, optarg) == 0) arg = eq;
        if (c == OPTION_AL) {
          settings.listing_bits |= LISTING_LISTING;
          if (optarg) settings.listing_file = optarg;
        } else {
          listing_sub_options(arg);
        }
        break;
      }
      case OPTION_ALTERNATE: {
        const char* w = word;
        while (*w == '-') ++w;
        if (strcmp(w, "alternate") == 0) settings.alternate_macros = true;
        else listing_sub_options(w + 1);
        break;
      }
      case OPTION_DEBUG_PREFIX_MAP: debug_prefix_map_add(optarg); break;
      case OPTION_DEFSYM: {
        char* eq = strchr(optarg, '=');
        if (!eq) report_fatal("bad defsym; format is --defsym name=value");
        *eq = 0;
        defsyms.push_back({optarg, zel_scan_vma(eq + 1, nullptr, 0)});
        break;
      }
      case OPTION_DUMP_CONFIG:
        fprintf(stderr, "alias = %s\n", kTarget);
        fprintf(stderr, "canonical = %s\n", kTarget);
        fprintf(stderr, "cpu-type = %s\n", "i486");
        fprintf(stderr, "zel-target = %s\n", target_format());
        xexit(0);
      case OPTION_EMULATION: report_fatal("emulations not handled in this configuration");
      case OPTION_EXECSTACK: settings.execstack = true; settings.noexecstack = false; break;
      case OPTION_NOEXECSTACK: settings.noexecstack = true; settings.execstack = false; break;
      case OPTION_FATAL_WARNINGS: settings.suppress_warnings = false; settings.fatal_warnings = true; break;
      case OPTION_WARN: settings.suppress_warnings = false; settings.fatal_warnings = false; break;
      case OPTION_GDWARF2: settings.debug_info_kind = DEBUG_DWARF2; break;
      case OPTION_GSTABS: settings.debug_info_kind = DEBUG_STABS; break;
      case OPTION_GSTABS_PLUS: settings.debug_info_kind = DEBUG_STABS; settings.stabs_extensions = true; break;
      case OPTION_HASH_SIZE: {
        unsigned long n = strtoul(optarg, nullptr, 0);
        if (n == 0) report_fatal("--hash-size needs a numeric argument");
        break;
      }
      case OPTION_HELP: show_usage(stdout); xexit(0);
      case OPTION_TARGET_HELP: md_show_usage(stdout); xexit(0);
      case OPTION_LHS_WIDTH:
        settings.listing_lhs_width = atoi(optarg);
        if (settings.listing_lhs_width > settings.listing_lhs_width2) settings.listing_lhs_width2 = settings.listing_lhs_width;
        break;
      case OPTION_LHS_WIDTH2: {
        int n = atoi(optarg);
        if (n > settings.listing_lhs_width) settings.listing_lhs_width2 = n;
        break;
      }
      case OPTION_RHS_WIDTH: settings.listing_rhs_width = atoi(optarg); break;
      case OPTION_CONT_LINES: settings.listing_cont_lines = atoi(optarg); break;
      case OPTION_MD: dependency_start(optarg); break;
      case OPTION_REDUCE_MEMORY: break;
      case OPTION_STATISTICS: settings.statistics = true; break;
      case OPTION_STRIP_LOCAL_ABSOLUTE: settings.strip_local_absolute = true; break;
      case OPTION_TRADITIONAL: settings.traditional_format = true; break;
      case OPTION_VERSION:
        printf("Ixo assembler %s\n", kVersion);
        printf("This program is free software; you may redistribute it under the terms of\n"
               "its licence.  This program has absolutely no warranty.\n");
        printf("This assembler was configured for a target of `%s'.\n", kTarget);
        xexit(0);
      case 'V': show_version_once(); break;
      default:
        if (!md_parse_option(c, optarg)) {
          report_error("unrecognized option -%c%s", c, optarg ? optarg : "");
          xexit(1);
        }
    }
  }
  files.push_back(nullptr);
  *argcp = static_cast<int>(files.size()) - 1;
  char** out = static_cast<char**>(xmalloc(files.size() * sizeof(char*)));
  for (size_t i = 0; i < files.size(); ++i) out[i] = files[i];
  *argvp = out;
}

void output_file_create(const char* name) {
  if (strcmp(name, "-") == 0) report_fatal("can't open a zel on stdout %s", name);
  stdoutput = zel_openw(name, target_format());
  if (!stdoutput) {
    if (zel_get_error() == zel_error_invalid_target) report_fatal("selected target format '%s' unknown", target_format());
    report_fatal("can't create %s: %s", name, zel_errmsg(zel_get_error()));
  }
  messages_set_output_name(name);
  zel_set_format(stdoutput, zel_object);
  zel_set_arch_mach(stdoutput, zel_arch_i386, target_mach());
}

void output_file_close(const char* name) {
  if (!stdoutput) return;
  zel* f = stdoutput;
  stdoutput = nullptr;
  if (!zel_close(f)) report_fatal("can't close %s: %s", name, zel_errmsg(zel_get_error()));
}

// Set once the run has decided what becomes of its output: before that, an exit (a fatal
// error, exhausted memory) must not leave a half-written object behind.
bool output_settled = false;

void close_output_at_exit() {
  if (!output_settled && stdoutput) {
    zel* f = stdoutput;
    stdoutput = nullptr;
    zel_close_all_done(f);
    unlink_if_ordinary(settings.output_name);
    return;
  }
  output_file_close(settings.output_name);
}

void dump_statistics() {
  long t = get_run_time() - start_time;
  fprintf(stderr, "%s: total time in assembly: %ld.%06ld\n", settings.program_name, t / 1000000, t % 1000000);
  fprintf(stderr, "%s: data size %ld\n", settings.program_name,
          static_cast<long>(static_cast<char*>(sbrk(0)) - static_cast<char*>(start_break)));
  print_frag_chains(stderr);
  fprintf(stderr, "fixups: %d\n", static_cast<int>(fixup_count()));
  symbols_print_statistics(stderr);
}

void assemble_input_files(int argc, char** argv) {
  need_pass_2 = false;
  text_section = subsection_enter(".text", 0);
  data_section = subsection_enter(".data", 0);
  bss_section = subsection_enter(".bss", 0);
  zel_set_section_flags(stdoutput, text_section, SEC_ALLOC | SEC_LOAD | SEC_RELOC | SEC_READONLY | SEC_CODE);
  zel_set_section_flags(stdoutput, data_section, SEC_ALLOC | SEC_LOAD | SEC_RELOC | SEC_DATA);
  zel_set_section_flags(stdoutput, bss_section, SEC_ALLOC);
  seg_info(bss_section)->flags |= SECINFO_BSS;
  subsection_switch(text_section, 0);
  target_start();
  obj_elf_begin();
  bool any = false;
  for (int i = 1; i < argc; ++i) {
    if (!argv[i]) continue;
    any = true;
    assemble_source_file(argv[i]);
  }
  if (!any) assemble_source_file("");
}

}  // namespace

int main(int argc, char** argv) {
  start_time = get_run_time();
  start_break = sbrk(0);
  settings.program_name = argv[0];
  set_alloc_program_name(argv[0]);
  expandargv(&argc, &argv);
  hex_init();
  zel_init();
  zel_set_error_program_name(argv[0]);
  parse_args(&argc, &argv);

  symbols_init();
  frags_init();
  subsegs_start();
  reader_init();
  input_scrub_begin();
  expr_module_init();
  cond_init();
  asm_macro_init(settings.alternate_macros, settings.mri);
  register_exit_cleanup(close_output_at_exit);
  if (settings.statistics) register_exit_cleanup(dump_statistics);

  output_file_create(settings.output_name);
  kwel_assert(stdoutput);
  // Entered newest first: each entry replaces the one of the same name, so the first on
  // the command line wins.
  for (auto it = defsyms.rbegin(); it != defsyms.rend(); ++it) {
    asm_symbol* s = symbol_new(it->name, &zel_abs_section, it->value, &zero_address_frag);
    symbol_make_volatile(s);
    symbol_table_insert(s);
  }
  assemble_input_files(argc, argv);
  cond_check_closed(-1);
  i386_arch_note_emit();
  create_object_attributes_section();
  if (settings.execstack || settings.noexecstack) {
    zel_section* old = now_seg;
    int32_t sub = now_subseg;
    zel_section* s = subsection_enter(".note.REZ-stack", 0);
    zel_set_section_flags(stdoutput, s, SEC_READONLY | (settings.execstack ? SEC_CODE : 0));
    subsection_switch(old, sub);
  }
  dwarf2_finish();
  stabs_finish();
  cfi_finish();
  bool keep = input_seen_a_file() && (settings.keep_after_errors || error_count() == 0);
  subsegs_finish();
  if (keep) write_object();
  fflush(stderr);
  listing_listing(settings.listing_file);
  if (settings.fatal_warnings && warning_count() && !error_count())
    report_error("%d warnings, treating warnings as errors", warning_count());
  if (error_count() && !settings.keep_after_errors) keep = false;
  if (!keep) {
    if (stdoutput) {
      // Nothing of this run may be left: drop the object without writing it.
      zel* f = stdoutput;
      stdoutput = nullptr;
      zel_close_all_done(f);
    }
    unlink_if_ordinary(settings.output_name);
  }
  output_settled = true;
  input_scrub_end();
  if (error_count()) xexit(1);
  dependency_write();
  xexit(0);
}

// kalvo's entry: the options and their symbol specifications, then reading the
// executable and the data files, the analyses, and the reports in their fixed order.
#include <getopt.h>

#include <cstdlib>
#include <cstring>

#include "kalvo/kalvo.h"
#include "support/argv.h"
#include "support/demangle.h"
#include "support/xmalloc.h"
#include "vennik/common/common.h"

namespace {

const char kBugAddress[] = "<https://ixo.invalid/bugs>";

const char* const default_excluded[] = {"_kalvo_mcount", "mcount",      "_mcount",  "__mcount",
                                        "__mcount_internal", "__mcleanup", "<locore>", "<hicore>"};

enum long_only : int { OPT_DEMANGLE = 256, OPT_NO_DEMANGLE };

const struct option long_options[] = {
    {"line", no_argument, nullptr, 'l'},
    {"no-static", no_argument, nullptr, 'a'},
    {"ignore-non-functions", no_argument, nullptr, 'D'},
    {"flat-profile", optional_argument, nullptr, 'p'},
    {"no-flat-profile", optional_argument, nullptr, 'P'},
    {"graph", optional_argument, nullptr, 'q'},
    {"no-graph", optional_argument, nullptr, 'Q'},
    {"exec-counts", optional_argument, nullptr, 'C'},
    {"no-exec-counts", optional_argument, nullptr, 'Z'},
    {"function-ordering", no_argument, nullptr, 'r'},
    {"file-ordering", required_argument, nullptr, 'R'},
    {"file-info", no_argument, nullptr, 'i'},
    {"sum", no_argument, nullptr, 's'},
    {"annotated-source", optional_argument, nullptr, 'A'},
    {"no-annotated-source", optional_argument, nullptr, 'J'},
    {"directory-path", required_argument, nullptr, 'I'},
    {"display-unused-functions", no_argument, nullptr, 'z'},
    {"min-count", required_argument, nullptr, 'm'},
    {"print-path", no_argument, nullptr, 'L'},
    {"separate-files", no_argument, nullptr, 'y'},
    {"static-call-graph", no_argument, nullptr, 'c'},
    {"table-length", required_argument, nullptr, 't'},
    {"time", required_argument, nullptr, 'n'},
    {"no-time", required_argument, nullptr, 'N'},
    {"width", required_argument, nullptr, 'w'},
    {"all-lines", no_argument, nullptr, 'x'},
    {"demangle", optional_argument, nullptr, OPT_DEMANGLE},
    {"no-demangle", no_argument, nullptr, OPT_NO_DEMANGLE},
    {"file-format", required_argument, nullptr, 'O'},
    {"brief", no_argument, nullptr, 'b'},
    {"debug", optional_argument, nullptr, 'd'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'v'},
    {"traditional", no_argument, nullptr, 'T'},
    {nullptr, 0, nullptr, 0},
};

void style_on(unsigned style) {
  settings.output_style |= style;
  settings.user_specified |= style;
}

// The -P, -Q, -J, -Z form: with a specification, it goes to the exclusion table and the
// style is on; without one, the style is off.
void exclusion_or_off(spec_table_id table, unsigned style) {
  if (optarg != nullptr) {
    add_symbol_spec(optarg, table);
    settings.output_style |= style;
  } else {
    settings.output_style &= ~style;
  }
  settings.user_specified |= style;
}

long decimal(const char* text) { return strtol(text, nullptr, 10); }

void choose_file_format(const char* name) {
  switch (name[0]) {
    case 'a': settings.file_format = FF_AUTO; break;
    case 'm': settings.file_format = FF_MAGIC; break;
    case 'b': settings.file_format = FF_BSD; break;
    case '4': settings.file_format = FF_BSD44; break;
    case 'p': settings.file_format = FF_PROF; break;
    default:
      fprintf(stderr, "%s: unknown file format %s\n", settings.whoami, name);
      profile_done(1);
  }
}

}  // namespace

void profile_usage(FILE* stream, int status) {
  fprintf(stream,
          "Usage: %s [-[abcDhilLsTvwxyz]] [-[ACeEfFJnNOpPqQZ][name]] [-I dirs]\n"
          "\t[-d[num]] [-k from/to] [-m min-count] [-t table-length]\n"
          "\t[--[no-]annotated-source[=name]] [--[no-]exec-counts[=name]]\n"
          "\t[--[no-]flat-profile[=name]] [--[no-]graph[=name]]\n"
          "\t[--[no-]time=name] [--all-lines] [--brief] [--debug[=level]]\n"
          "\t[--function-ordering] [--file-ordering]\n"
          "\t[--directory-path=dirs] [--display-unused-functions]\n"
          "\t[--file-format=name] [--file-info] [--help] [--line] [--min-count=n]\n"
          "\t[--no-static] [--print-path] [--separate-files]\n"
          "\t[--static-call-graph] [--sum] [--table-length=len] [--traditional]\n"
          "\t[--version] [--width=n] [--ignore-non-functions]\n"
          "\t[--demangle[=STYLE]] [--no-demangle] [@FILE]\n"
          "\t[image-file] [profile-file...]\n",
          settings.whoami);
  if (status == 0) fprintf(stream, "Report bugs to %s\n", kBugAddress);
  profile_done(status);
}

int main(int argc, char** argv) {
  settings.whoami = argv[0];
  program_name = argv[0];
  expandargv(&argc, &argv);
  set_alloc_program_name(settings.whoami);
  zel_init();

  int ch;
  while ((ch = getopt_long(argc, argv, "aA::bBcC::d::De:E:f:F:hiI:J::k:lLm:n:N:O:p::P::q::Q::rR:st:Tvw:xyzZ::",
                           long_options, nullptr)) != -1) {
    switch (ch) {
      case 'a': settings.no_local_functions = true; break;
      case 'A':
        if (optarg != nullptr) add_symbol_spec(optarg, INCL_ANNO);
        style_on(STYLE_ANNOTATED_SOURCE);
        break;
      case 'b': settings.descriptions = false; break;
      case 'B': style_on(STYLE_CALL_GRAPH); break;
      case 'c': settings.static_calls = true; break;
      case 'C':
        if (optarg != nullptr) add_symbol_spec(optarg, INCL_EXEC);
        style_on(STYLE_EXEC_COUNTS);
        break;
      case 'd':
        if (optarg != nullptr)
          settings.debug_level |= static_cast<unsigned>(decimal(optarg)) | ANYDEBUG;
        else
          settings.debug_level = ~0u;
        printf("[main] debug-level=0x%x\n", settings.debug_level);
        break;
      case 'D': settings.only_marked_functions = true; break;
      case 'e': add_symbol_spec(optarg, EXCL_GRAPH); break;
      case 'E':
        add_symbol_spec(optarg, EXCL_TIME);
        add_symbol_spec(optarg, EXCL_GRAPH);
        break;
      case 'f': add_symbol_spec(optarg, INCL_GRAPH); break;
      case 'F':
        add_symbol_spec(optarg, INCL_TIME);
        add_symbol_spec(optarg, INCL_GRAPH);
        break;
      case 'h': profile_usage(stdout, 0);
      case 'i': style_on(STYLE_FILE_INFO); break;
      case 'I': append_search_path(&src_search_list, optarg); break;
      case 'J': exclusion_or_off(EXCL_ANNO, STYLE_ANNOTATED_SOURCE); break;
      case 'k': add_symbol_spec(optarg, EXCL_ARCS); break;
      case 'l': settings.line_granularity = true; break;
      case 'L': settings.print_path = true; break;
      case 'm': settings.min_count = strtoul(optarg, nullptr, 10); break;
      case 'n': add_symbol_spec(optarg, INCL_TIME); break;
      case 'N': add_symbol_spec(optarg, EXCL_TIME); break;
      case 'O': choose_file_format(optarg); break;
      case 'p':
        if (optarg != nullptr) add_symbol_spec(optarg, INCL_FLAT);
        style_on(STYLE_FLAT_PROFILE);
        break;
      case 'P': exclusion_or_off(EXCL_FLAT, STYLE_FLAT_PROFILE); break;
      case 'q':
        if (optarg != nullptr)
          add_symbol_spec(optarg, strchr(optarg, '/') != nullptr ? INCL_ARCS : INCL_GRAPH);
        style_on(STYLE_CALL_GRAPH);
        break;
      case 'Q':
        exclusion_or_off(optarg != nullptr && strchr(optarg, '/') != nullptr ? EXCL_ARCS : EXCL_GRAPH,
                         STYLE_CALL_GRAPH);
        break;
      case 'r': style_on(STYLE_FUNCTION_ORDER); break;
      case 'R':
        settings.function_mapping_file = optarg;
        style_on(STYLE_FILE_ORDER);
        break;
      case 's': style_on(STYLE_SUMMARY_FILE); break;
      case 't': {
        long n = decimal(optarg);
        settings.table_length = n < 0 ? 0 : static_cast<int>(n);
        break;
      }
      case 'T': settings.traditional = true; break;
      case 'v': print_program_version("kalvo");
      case 'w': {
        long n = decimal(optarg);
        settings.output_width = n <= 0 ? 1 : static_cast<int>(n);
        break;
      }
      case 'x': settings.all_lines = true; break;
      case 'y': settings.separate_files = true; break;
      case 'z': settings.hide_zeros = false; break;
      case 'Z': exclusion_or_off(EXCL_EXEC, STYLE_EXEC_COUNTS); break;
      case OPT_DEMANGLE:
        settings.demangle = true;
        if (optarg != nullptr) {
          demangling_style style = cplus_demangle_name_to_style(optarg);
          if (style == unknown_demangling) {
            fprintf(stderr, "%s: unknown demangling style `%s'\n", settings.whoami, optarg);
            profile_done(1);
          }
          cplus_demangle_set_style(style);
        }
        break;
      case OPT_NO_DEMANGLE: settings.demangle = false; break;
      default: profile_usage(stderr, 1);
    }
  }

  if ((settings.user_specified & STYLE_FUNCTION_ORDER) &&
      (settings.user_specified & STYLE_FILE_ORDER)) {
    fprintf(stderr, "%s: Only one of --function-ordering and --file-ordering may be specified.\n",
            settings.whoami);
    profile_done(1);
  }
  // A summed file keeps basic-block counts only per line.
  if (settings.output_style & STYLE_SUMMARY_FILE) settings.line_granularity = true;
  if (const char* path = getenv("KALVO_PATH")) append_search_path(&src_search_list, path);

  const char* a_out_name = "a.out";
  const char* gmon_name = "gmon.out";
  if (optind < argc) a_out_name = argv[optind++];
  if (optind < argc) gmon_name = argv[optind++];

  for (const char* name : default_excluded) {
    add_symbol_spec(name, EXCL_TIME);
    add_symbol_spec(name, EXCL_GRAPH);
    add_symbol_spec(name, EXCL_FLAT);
  }

  open_executable_core(a_out_name);
  if (settings.static_calls) read_text_space();
  if (settings.line_granularity)
    core_create_line_syms();
  else
    core_create_function_syms();
  sym_id_parse();

  if (settings.file_format == FF_PROF) {
    fprintf(stderr, "%s: sorry, file format `prof' is not yet supported\n", settings.whoami);
    profile_done(1);
  }
  gmon_out_read(gmon_name);
  for (; optind < argc; ++optind) gmon_out_read(argv[optind]);

  if (settings.output_style == 0) {
    if (settings.input_seen & (INPUT_HISTOGRAM | INPUT_CALL_GRAPH)) {
      if (settings.input_seen & INPUT_HISTOGRAM) settings.output_style |= STYLE_FLAT_PROFILE;
      if (settings.input_seen & INPUT_CALL_GRAPH) settings.output_style |= STYLE_CALL_GRAPH;
    } else {
      settings.output_style = STYLE_EXEC_COUNTS;
    }
    settings.output_style &= ~settings.user_specified;
  }

  if (settings.output_style & STYLE_SUMMARY_FILE) write_profile_data_file("gmon.sum");

  profile_symbol** cg = nullptr;
  if (settings.input_seen & INPUT_HISTOGRAM) assign_samples();
  if (settings.input_seen & INPUT_CALL_GRAPH) cg = cg_assemble();

  if ((settings.output_style & STYLE_FLAT_PROFILE) && !(settings.input_seen & INPUT_HISTOGRAM)) {
    fprintf(stderr, "%s: gmon.out file is missing histogram\n", settings.whoami);
    profile_done(1);
  }
  if ((settings.output_style & STYLE_CALL_GRAPH) && !(settings.input_seen & INPUT_CALL_GRAPH)) {
    fprintf(stderr, "%s: gmon.out file is missing call-graph data\n", settings.whoami);
    profile_done(1);
  }

  bool have_graph = cg != nullptr;
  if (settings.traditional && (settings.output_style & STYLE_CALL_GRAPH) && have_graph)
    print_call_graph(cg);
  if (settings.output_style & STYLE_FLAT_PROFILE) print_flat_profile();
  if ((settings.output_style & STYLE_CALL_GRAPH) && have_graph) {
    if (!settings.traditional) print_call_graph(cg);
    print_function_index();
  }
  if (settings.output_style & STYLE_EXEC_COUNTS) print_block_execution_counts();
  if (settings.output_style & STYLE_ANNOTATED_SOURCE) print_annotated_source();
  if (settings.output_style & STYLE_FUNCTION_ORDER) print_function_ordering();
  if (settings.output_style & STYLE_FILE_ORDER) print_file_ordering();
  profile_done(0);
}

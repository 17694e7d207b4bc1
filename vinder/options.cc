// The option parser. Two passes per argument: one-or-two-dash matching against the main
// table and the short letters, then, for what that does not know, two-dash-only matching
// against the rows that may only be written with two dashes (so -omagic is -o magic).
#include "vinder/options.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "support/concat.h"
#include "support/demangle.h"
#include "support/safe_ctype.h"
#include "support/xexit.h"
#include "support/xmalloc.h"
#include "support/xstring.h"
#include "vinder/config.h"
#include "vinder/emul/emulation.h"
#include "vinder/messages.h"
#include "vinder/option_table.h"
#include "vinder/script/lexer.h"
#include "vinder/script/parser.h"
#include "vinder/script/tree.h"
#include "vinder/search.h"
#include "vinder/versions.h"
#include "zel/hash.h"

namespace {

// Turns the argument vector into linker state. parse_command_line builds getopt's tables, rewrites
// a few spellings, then loops over the arguments, offering the emulation new positions and option
// codes before its own switch. The switch writes to command_line, config, link_info and a few
// globals, or calls straight into the script and statement layers, so input files, scripts and
// groups take effect in command-line order. Settings that depend on several options are resolved
// after the loop: the -Y path and the unresolved-symbol reports, whose default is the level kept
// in report_level.
zel_report_method report_level = zel_report_error;

// The tables getopt reads, built once from the option table.
struct getopt_tables {
  // A leading '-' makes getopt return a non-option argument as code 1 at its place instead of
  // moving it to the end, so files and position-dependent options keep their order.
  char* shortopts;
  struct option* longopts;
  int nl;
  struct option* really_longopts;
  int nrl;
};

// Splits the option table into the short string and the two long arrays. The caller owns the three
// buffers and frees them after parsing.
getopt_tables build_tables() {
  getopt_tables t{};
  // The worst case per row is a letter and two colons, plus the leading '-' and the terminator: 10
  // rows need at most 32 bytes.
  t.shortopts = static_cast<char*>(xmalloc(2 + vinder_option_count * 3));
  // Both arrays have room for the whole table and an end marker, since the split between them is
  // not known yet.
  t.longopts = static_cast<struct option*>(xmalloc(sizeof(struct option) * (vinder_option_count + 1)));
  t.really_longopts =
      static_cast<struct option*>(xmalloc(sizeof(struct option) * (vinder_option_count + 1)));
  char* s = t.shortopts;
  *s++ = '-';
  for (unsigned i = 0; i < vinder_option_count; ++i) {
    const vinder_option& o = vinder_options[i];
    if (o.shortopt) {
      *s++ = o.shortopt;
      // One colon tells getopt that the letter needs an argument, two that the argument is
      // optional and must be attached: a row x gives x, x: or x::.
      if (o.opt.has_arg == required_argument) *s++ = ':';
      if (o.opt.has_arg == optional_argument) {
        *s++ = ':';
        *s++ = ':';
      }
    }
    if (!o.opt.name) continue;
    if (o.control == EXACTLY_TWO_DASHES)
      t.really_longopts[t.nrl++] = o.opt;
    else
      t.longopts[t.nl++] = o.opt;
  }
  *s = '\0';
  // getopt stops at an all-zero entry. xmalloc does not clear memory, so the marker has to be
  // written.
  t.longopts[t.nl] = {};
  t.really_longopts[t.nrl] = {};
  // The hook carries addresses of t's fields, not copies, so arrays the emulation replaces and
  // counts it raises end up in the returned tables.
  option_tables hook{&t.shortopts, &t.nl, &t.longopts, &t.nrl, &t.really_longopts};
  emulation_add_options(&hook);
  return t;
}

// -G without a number is --shared; -lNAME is --library=NAME.
void rewrite_arguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    // -G followed by a digit stays the small-data option: -G 8 is untouched, while -G main.o and a
    // final -G become --shared. The i + 1 == argc test comes first because argv[argc] is null.
    if (strcmp(argv[i], "-G") == 0 && (i + 1 == argc || !ISDIGIT(argv[i + 1][0])))
      argv[i] = xstrdup("--shared");
  }
  for (int i = 1; i < argc; ++i) {
    // Done before getopt runs, because single-dash long matching could take -lNAME for a long
    // option that starts the same way. -lm becomes --library=m; a bare -l is left to take the next
    // argument.
    if (argv[i][0] == '-' && argv[i][1] == 'l' && argv[i][2])
      argv[i] = concat("--library=", argv[i] + 2, nullptr);
  }
}

// Appends PATH to -rpath unless some component already equals it.
void add_rpath(const char* path) {
  // reconcat frees the old string, so it must be heap memory; the first path is therefore
  // duplicated rather than pointed to.
  if (!command_line.rpath) {
    command_line.rpath = xstrdup(path);
    return;
  }
  size_t len = strlen(path);
  for (const char* p = command_line.rpath; p;) {
    // The character after the match must end the component, or a prefix would count as a
    // duplicate. With ':' as separator, adding /lib to /lib64:/usr matches four characters, finds
    // '6', and goes on to give /lib64:/usr:/lib.
    if (strncmp(p, path, len) == 0 && (p[len] == '\0' || p[len] == config.path_separator))
      return;
    p = strchr(p, config.path_separator);
    if (p) ++p;
  }
  char sep[2] = {config.path_separator, '\0'};
  command_line.rpath = reconcat(command_line.rpath, command_line.rpath, sep, path, nullptr);
}

// Unlike add_rpath this does not look for duplicates; a repeated directory is appended again.
void add_rpath_link(const char* path) {
  if (!command_line.rpath_link) {
    command_line.rpath_link = xstrdup(path);
    return;
  }
  char sep[2] = {config.path_separator, '\0'};
  command_line.rpath_link =
      reconcat(command_line.rpath_link, command_line.rpath_link, sep, path, nullptr);
}

// Shared by -r, -i, -Ur and --task-link, which differ in the value of build_constructors.
// Relocatable output is not demand paged, does not keep text read-only and does not search for
// shared libraries.
void set_relocatable(bool constructors) {
  link_info.relocatable = 1;
  config.build_constructors = constructors;
  config.demand_paged = false;
  config.text_readonly = false;
  config.search_shared = false;
}

// A bucket count of 0 selects the hash library's default size. Failure is fatal, so callers use
// the result without checking it.
zel_hash_table* new_name_table(unsigned buckets) {
  auto* table = static_cast<zel_hash_table*>(xmalloc(sizeof(zel_hash_table)));
  bool ok = buckets ? zel_hash_table_init_n(table, zel_hash_newfunc, sizeof(zel_hash_entry), buckets)
                    : zel_hash_table_init(table, zel_hash_newfunc, sizeof(zel_hash_entry));
  if (!ok) link_report("%P%F: zel_hash_table_init failed: %E\n");
  return table;
}

// Creates the table on first use; until then the caller's pointer stays null.
void add_name(zel_hash_table** table, const char* name) {
  if (!*table) *table = new_name_table(61);
  if (!zel_hash_lookup(*table, name, true, true))
    link_report("%P%F: zel_hash_lookup failed: %E\n");
}

// --dynamic-list-data, once chosen, is not replaced by a list file. An earlier -Bsymbolic is
// cancelled, -Bsymbolic-functions is not, and a later -Bsymbolic sets it again.
void read_dynamic_list(const char* file) {
  read_script_file(file, input_dynamic_list);
  if (command_line.dynamic_list != dynamic_list_data) command_line.dynamic_list = dynamic_list;
  if (command_line.symbolic == symbolic) command_line.symbolic = symbolic_unset;
}

// The first message names the argument; the second carries %F and ends the link.
void unrecognized(const char* arg) {
  link_report("%P: unrecognized option '%s'\n", arg);
  link_report("%P%F: use the --help option for usage information\n");
}

// The first level is for references from object files, the second for those from shared libraries.
void set_unresolved(zel_report_method objects, zel_report_method shared) {
  link_info.unresolved_in_objects = objects;
  link_info.unresolved_in_shared = shared;
}

}  // namespace

// Parses the whole file at the point where its option appears. A version script or dynamic list
// leaves script_file_stream as it was before the call; for the other kinds the newly opened stream
// stays set.
void read_script_file(const char* name, int kind) {
  FILE* saved = script_file_stream;
  open_script_file(name);
  parser_input_kind = static_cast<parser_input_kinds>(kind);
  script_parse();
  if (kind == input_version_script || kind == input_dynamic_list) script_file_stream = saved;
}

// Runs the --defsym text through the script parser, with the lexer reading from the string.
// string_input_text and parsing_defsym are set just for the parse, and text must stay valid until
// script_parse returns.
void parse_defsym(const char* text) {
  string_input_text = text;
  parsing_defsym = true;
  lex_from_string(text);
  parser_input_kind = input_defsym;
  script_parse();
  parsing_defsym = false;
  string_input_text = nullptr;
}

// The text is hexadecimal, so -Ttext 1000 means 0x1000. The section name is copied, so callers may
// pass a temporary.
void set_section_start_option(const char* section, const char* text) {
  const char* end;
  zel_vma value = zel_scan_vma(text, &end, 16);
  // Anything left after the digits is fatal: 10zz is rejected rather than read as 0x10.
  if (*end) link_report("%P%F: invalid hex number `%s'\n", text);
  // A repeated section updates the record it already has, which keeps one record per name.
  for (section_start_setting* s = section_start_settings; s; s = s->next) {
    if (strcmp(s->name, section) == 0) {
      s->value = value;
      return;
    }
  }
  auto* s = stat_new<section_start_setting>();
  s->name = stat_strdup(section);
  s->value = value;
  s->next = section_start_settings;
  section_start_settings = s;
  lang_append_section_address(s->name, expr_number(value), s);
}

void add_wrap_symbol(const char* name) { add_name(&link_info.wrap_hash, name); }
void add_trace_symbol(const char* name) { add_name(&link_info.notice_hash, name); }

// Reads names separated by white space into keep_hash and switches stripping to zel_strip_some. A
// file that cannot be opened is reported with %X, which marks the link as failed but lets parsing
// go on, and the strip mode stays unchanged.
void add_keep_symbols_file(const char* filename) {
  if (link_info.strip == zel_strip_some) link_report("%X%P: error: duplicate retain-symbols-file\n");
  FILE* f = fopen(filename, "r");
  if (!f) {
    // %E prints the library's own error, which a failed fopen does not set, so it is set before
    // the message.
    zel_set_error(zel_error_system_call);
    link_report("%X%P: %s: %E\n", filename);
    return;
  }
  if (!link_info.keep_hash) link_info.keep_hash = new_name_table(0);
  size_t room = 100;
  char* word = static_cast<char*>(xmalloc(room));
  int c = getc(f);
  while (c != EOF) {
    while (c != EOF && ISSPACE(c)) c = getc(f);
    // White space at the end of the file leads to no further word; stopping at this point keeps an
    // empty name out of the table.
    if (c == EOF) break;
    size_t len = 0;
    while (c != EOF && !ISSPACE(c)) {
      // Keeps a byte for the terminator: with room 100 a word of 99 characters fits, and the 100th
      // character doubles the buffer to 200.
      if (len + 1 >= room) word = static_cast<char*>(xrealloc(word, room *= 2));
      word[len++] = static_cast<char>(c);
      c = getc(f);
    }
    word[len] = '\0';
    if (!zel_hash_lookup(link_info.keep_hash, word, true, true))
      link_report("%P%F: zel_hash_lookup for insertion failed: %E\n");
  }
  free(word);
  fclose(f);
  // Tested before strip is overwritten, or an earlier -s or -S would be replaced without a word.
  if (link_info.strip != zel_strip_none)
    link_report("%P: `-retain-symbols-file' overrides `-s' and `-S'\n");
  link_info.strip = zel_strip_some;
}

// Applies the arguments from left to right. Many options keep optarg itself rather than a copy, so
// argv and the strings rewrite_arguments puts into it must live as long as the settings do.
void parse_command_line(int argc, char** argv) {
  getopt_tables t = build_tables();
  rewrite_arguments(argc, argv);
  opterr = 0;
  optind = 0;  // a full start of getopt's state
  // -1 differs from the starting optind of 0, so the emulation is asked about the first argument
  // too.
  int last_optind = -1;
  for (;;) {
    // In a cluster such as -sx getopt holds a position inside the argument and optind stands
    // still. Comparing it keeps the emulation from being asked about the same argument again
    // halfway through.
    if (last_optind != optind && emulation_parse_args(argc, argv)) {
      last_optind = optind;
      continue;
    }
    // Where this option began. With optind 0 getopt starts at index 1, so 0 is mapped to 1 before
    // it is used on argv.
    int start = optind == 0 ? 1 : optind;
    last_optind = optind;
    int longind;
    int optc = getopt_long_only(argc, argv, t.shortopts, t.longopts, &longind);
    // The first pass may have moved optind past the argument it did not know, so it goes back
    // before the second. If that fails too, optc stays '?' and argv[start] is the argument to
    // report.
    if (optc == '?') {
      optind = start;
      optc = getopt_long(argc, argv, "-", t.really_longopts, &longind);
    }
    if (optc == -1) break;
    // The emulation sees the code before the switch, so it can claim its own options or take over
    // a shared one.
    if (emulation_handle_option(optc)) continue;
    switch (optc) {
      case '?': unrecognized(argv[start]); break;
      case 1: lang_append_input_file(optarg, lang_input_file_is_file_enum, nullptr); break;
      case 'a':
        if (strcmp(optarg, "archive") == 0) config.search_shared = false;
        else if (strcmp(optarg, "shared") == 0 || strcmp(optarg, "default") == 0)
          config.search_shared = true;
        else link_report("%P%F: unrecognized -a option `%s'\n", optarg);
        break;
      case 'A': add_search_arch(optarg); break;
      case 'b': lang_append_target(optarg); break;
      case 'c': read_script_file(optarg, input_mri_script); break;
      case 'd': case OPTION_dp: command_line.define_common = true; break;
      case 'e': lang_set_entry(optarg, true); break;
      case 'E': link_info.export_dynamic = 1; break;
      case OPTION_EB: lang_set_endian(true, "-EB"); break;
      case OPTION_EL: lang_set_endian(false, "-EL"); break;
      case 'f': {
        // The list ends with a null pointer. With two filters present n is 2, four slots are
        // allocated, and slots 2 and 3 get the new name and the new end.
        size_t n = 0;
        while (command_line.auxiliary_filters && command_line.auxiliary_filters[n]) ++n;
        command_line.auxiliary_filters = static_cast<char**>(
            xrealloc(command_line.auxiliary_filters, sizeof(char*) * (n + 2)));
        command_line.auxiliary_filters[n] = optarg;
        command_line.auxiliary_filters[n + 1] = nullptr;
        break;
      }
      case 'F': command_line.filter = optarg; break;
      case 'g': break;
      case 'G': {
        char* end;
        // Base 0 lets strtoul read 8, 010 and 0x8 as the same number.
        small_data_size = static_cast<int>(strtoul(optarg, &end, 0));
        if (*end) link_report("%P%F: invalid number `%s'\n", optarg);
        break;
      }
      case 'h': command_line.soname = optarg; break;
      case 'I': command_line.dynamic_linker = optarg; break;
      case 'l': lang_append_input_file(optarg, lang_input_file_is_l_enum, nullptr); break;
      case 'L': add_search_dir(optarg, true); break;
      // Accepted so that getopt consumes them; this switch does nothing more with them.
      case OPTION_sysroot: case 'm': case OPTION_Qy: case OPTION_qmagic: break;
      case 'M': config.map_file_name = "-"; break;
      case 'n':
        config.demand_paged = false;
        config.search_shared = false;
        break;
      case 'N':
        config.text_readonly = false;
        config.demand_paged = false;
        config.search_shared = false;
        break;
      // Undoes -N except for search_shared, which stays false: -N followed by this option still
      // skips shared libraries until something like -Bdynamic turns them on again.
      case OPTION_no_omagic:
        config.text_readonly = true;
        config.demand_paged = true;
        break;
      case 'o': lang_set_output_file(optarg, false); break;
      // -O0 turns optimizing off and -O1 or -O2 turns it on; the level itself is not kept.
      case 'O': link_info.optimize = strtoul(optarg, nullptr, 0) != 0; break;
      case 'q': link_info.emit_relocations = 1; break;
      case 'r': case 'i':
        // When more letters follow -r in the same argument, getopt leaves optind where it was. A
        // mistyped -rpath shows up that way and is refused instead of being read as -r plus
        // further letters; -r alone moves optind on.
        if (optind == start) link_report("%P%F: bad -rpath option\n");
        set_relocatable(false);
        break;
      case 'R': {
        struct stat st;
        // The file system tells the two meanings of -R apart: an existing non-directory is read
        // for its symbols alone, while a directory, or a path stat fails on, becomes an rpath
        // entry.
        if (stat(optarg, &st) == 0 && !S_ISDIR(st.st_mode))
          lang_append_input_file(optarg, lang_input_file_is_symbols_only_enum, nullptr);
        else
          add_rpath(optarg);
        break;
      }
      case 's': link_info.strip = zel_strip_all; break;
      case 'S': link_info.strip = zel_strip_debugger; break;
      case OPTION_strip_discarded: link_info.strip_discarded = 1; break;
      case OPTION_no_strip_discarded: link_info.strip_discarded = 0; break;
      case 't': trace_file_opens = true; break;
      case 'T': read_script_file(optarg, input_script); break;
      case OPTION_default_script: case OPTION_dT: command_line.default_script = optarg; break;
      case 'u': lang_require_symbol(optarg); break;
      case OPTION_unique:
        if (optarg) lang_note_unique_section(optarg);
        else config.unique_orphans = true;
        break;
      case OPTION_Ur: set_relocatable(true); break;
      case 'v':
        // The argument as typed decides: plain -v prints the version and carries on, other
        // spellings that give this code print it and exit.
        if (strcmp(argv[start], "-v") == 0) {
          print_linker_version(0);
          version_printed = true;
        } else {
          print_linker_version(2);
          xexit(0);
        }
        break;
      case 'V':
        print_linker_version(1);
        version_printed = true;
        break;
      case 'x': link_info.discard = zel_discard_all; break;
      case 'X': link_info.discard = zel_discard_local_labels; break;
      case OPTION_discard_none: link_info.discard = zel_discard_none; break;
      case 'y': add_trace_symbol(optarg); break;
      case 'Y': {
        const char* p = optarg;
        // The prefix is dropped and the rest kept until the loop ends: -Y P,/a:/b stores /a:/b. A
        // later -Y replaces an earlier one.
        if (p[0] == 'P' && p[1] == ',') p += 2;
        free(saved_y_path);
        saved_y_path = xstrdup(p);
        break;
      }
      case '(':
        if (lang_group_open()) link_report("%P%F: may not nest groups (--help for usage)\n");
        lang_open_group();
        break;
      case ')':
        if (!lang_group_open())
          link_report("%P%F: group ended before it began (--help for usage)\n");
        lang_close_group();
        break;
      case OPTION_accept_unknown_input_arch: command_line.accept_unknown_input_arch = true; break;
      case OPTION_no_accept_unknown_input_arch:
        command_line.accept_unknown_input_arch = false;
        break;
      case OPTION_add_needed: add_needed = true; break;
      case OPTION_no_add_needed: add_needed = false; break;
      case OPTION_as_needed: as_needed = true; break;
      case OPTION_no_as_needed: as_needed = false; break;
      case OPTION_assert:
        // The four known words are accepted without further effect; another word is fatal.
        if (strcmp(optarg, "definitions") != 0 && strcmp(optarg, "nodefinitions") != 0 &&
            strcmp(optarg, "nosymbolic") != 0 && strcmp(optarg, "pure-text") != 0)
          link_report("%P%F: unrecognized -assert option `%s'\n", optarg);
        break;
      case OPTION_Bdynamic: case OPTION_dy: case OPTION_call_shared:
        config.search_shared = true;
        break;
      case OPTION_Bstatic: case OPTION_dn: case OPTION_non_shared: case OPTION_static:
        config.search_shared = false;
        break;
      case OPTION_Bsymbolic: command_line.symbolic = symbolic; break;
      case OPTION_Bsymbolic_functions: command_line.symbolic = symbolic_functions; break;
      case OPTION_check_sections: command_line.check_sections = true; break;
      case OPTION_no_check_sections: command_line.check_sections = false; break;
      case OPTION_cref:
        command_line.cref = true;
        link_info.notice_all = 1;
        break;
      case OPTION_defsym: parse_defsym(optarg); break;
      case OPTION_demangle:
        demangle_names = true;
        if (optarg) {
          enum demangling_style style = cplus_demangle_name_to_style(optarg);
          if (style == unknown_demangling)
            link_report("%F%P: unknown demangling style `%s'", optarg);
          cplus_demangle_set_style(style);
        }
        break;
      case OPTION_embedded_relocs: break;
      case OPTION_fatal_warnings: config.fatal_warnings = true; break;
      case OPTION_fini: link_info.fini_function = optarg; break;
      case OPTION_init: link_info.init_function = optarg; break;
      case OPTION_force_exe_suffix: command_line.force_exe_suffix = true; break;
      case OPTION_gc_sections: link_info.gc_sections = 1; break;
      case OPTION_no_gc_sections: link_info.gc_sections = 0; break;
      case OPTION_print_gc_sections: link_info.print_gc_sections = 1; break;
      case OPTION_no_print_gc_sections: link_info.print_gc_sections = 0; break;
      case OPTION_hash_size: {
        char* end;
        config.hash_size = static_cast<unsigned>(strtoul(optarg, &end, 0));
        if (config.hash_size == 0) link_report("%P%X: --hash-size needs a numeric argument\n");
        break;
      }
      case OPTION_help:
        print_linker_help(stdout);
        xexit(0);
      case OPTION_target_help:
        list_emulation_options(stdout);
        xexit(0);
      case OPTION_Map: config.map_file_name = optarg; break;
      case OPTION_no_define_common: command_line.no_define_common = true; break;
      case OPTION_no_demangle: demangle_names = false; break;
      case OPTION_no_keep_memory: link_info.keep_memory = 0; break;
      // Takes the level in force now. --warn-unresolved-symbols also converts a level already
      // stored, so the two options together give a warning in either order.
      case OPTION_no_undefined: link_info.unresolved_in_objects = report_level; break;
      case OPTION_allow_shlib_undefined: link_info.unresolved_in_shared = zel_report_ignore; break;
      case OPTION_no_allow_shlib_undefined: link_info.unresolved_in_shared = report_level; break;
      case OPTION_allow_multiple_definition: link_info.allow_multiple_definition = 1; break;
      case OPTION_no_undefined_version: link_info.allow_undefined_version = 0; break;
      case OPTION_default_symver: link_info.create_default_version = 1; break;
      case OPTION_default_imported_symver: link_info.default_imported_version = 1; break;
      case OPTION_no_warn_mismatch: command_line.warn_mismatch = false; break;
      case OPTION_no_warn_search_mismatch: command_line.warn_search_mismatch = false; break;
      case OPTION_whole_archive: whole_archive = true; break;
      case OPTION_no_whole_archive: whole_archive = false; break;
      case OPTION_noinhibit_exec: force_output = true; break;
      case OPTION_nostdlib: config.only_command_line_dirs = true; break;
      case OPTION_oformat: lang_set_output_format(optarg, nullptr, nullptr, false); break;
      case OPTION_reduce_memory_overheads:
        link_info.reduce_memory_overheads = 1;
        // Fills in a size just when none is set: an earlier --hash-size is kept, and a later one
        // still replaces 1021.
        if (config.hash_size == 0) config.hash_size = 1021;
        break;
      case OPTION_relax: command_line.relax = true; break;
      case OPTION_retain_symbols_file: add_keep_symbols_file(optarg); break;
      case OPTION_rpath: add_rpath(optarg); break;
      case OPTION_rpath_link: add_rpath_link(optarg); break;
      case OPTION_shared: case OPTION_Bshareable:
        if (!config.shared_supported) link_report("%P%F: -shared not supported\n");
        link_info.shared = 1;
        // A shared library may leave symbols to be found at load time, so unresolved ones are
        // ignored by default. Testing for zel_report_not_set keeps an explicit choice made
        // earlier, and a later one overwrites this default.
        if (link_info.unresolved_in_objects == zel_report_not_set)
          link_info.unresolved_in_objects = zel_report_ignore;
        if (link_info.unresolved_in_shared == zel_report_not_set)
          link_info.unresolved_in_shared = zel_report_ignore;
        break;
      case OPTION_pie: case OPTION_pic_executable:
        if (!config.shared_supported) link_report("%P%F: -pie not supported\n");
        // Built as a shared object with pie set. Unlike -shared this does not relax the
        // unresolved-symbol reports, so unset ones get report_level after the loop.
        link_info.shared = 1;
        link_info.pie = 1;
        break;
      case OPTION_sort_common: config.sort_common = true; break;
      case OPTION_sort_section:
        if (strcmp(optarg, "name") == 0) command_line.section_sort = sort_by_name;
        else if (strcmp(optarg, "alignment") == 0) command_line.section_sort = sort_by_alignment;
        else link_report("%P%F: invalid section sorting option: %s\n", optarg);
        break;
      case OPTION_spare_dynamic_tags:
        link_info.spare_dynamic_tags = static_cast<unsigned>(strtoul(optarg, nullptr, 0));
        break;
      case OPTION_split_by_file:
        config.split_by_file = optarg ? zel_scan_vma(optarg, nullptr, 0) : 1;
        break;
      case OPTION_split_by_reloc:
        config.split_by_reloc = optarg ? static_cast<unsigned>(strtoul(optarg, nullptr, 0)) : 32768;
        break;
      case OPTION_stats: config.print_stats = true; break;
      case OPTION_task_link:
        link_info.task_link = 1;
        set_relocatable(true);
        break;
      case OPTION_traditional_format: link_info.traditional_format = 1; break;
      case OPTION_section_start: {
        const char* eq = strchr(optarg, '=');
        if (!eq) link_report("%P%F: invalid argument to option \"--section-start\"\n");
        // Both sides of the '=' are needed: =1000 and .foo= are refused.
        if (eq == optarg || eq[1] == '\0')
          link_report("%P%F: missing argument(s) to option \"--section-start\"\n");
        // Cutting at the '=' must not alter argv, so it is done on a copy: .foo=1000 gives the
        // name .foo and the hex text 1000.
        char* name = xstrdup(optarg);
        name[eq - optarg] = '\0';
        set_section_start_option(name, eq + 1);
        break;
      }
      case OPTION_Tbss: set_section_start_option(".bss", optarg); break;
      case OPTION_Tdata: set_section_start_option(".data", optarg); break;
      case OPTION_Ttext: set_section_start_option(".text", optarg); break;
      case OPTION_unresolved_symbols:
        if (strcmp(optarg, "ignore-all") == 0)
          set_unresolved(zel_report_ignore, zel_report_ignore);
        else if (strcmp(optarg, "report-all") == 0)
          set_unresolved(report_level, report_level);
        else if (strcmp(optarg, "ignore-in-object-files") == 0)
          set_unresolved(zel_report_ignore, report_level);
        else if (strcmp(optarg, "ignore-in-shared-libs") == 0)
          set_unresolved(report_level, zel_report_ignore);
        else
          link_report("%P%F: bad --unresolved-symbols option: %s\n", optarg);
        break;
      case OPTION_verbose: case OPTION_dll_verbose:
        print_linker_version(1);
        verbose = true;
        version_printed = true;
        overflow_report_limit = -2;
        break;
      case OPTION_version_script: read_script_file(optarg, input_version_script); break;
      case OPTION_version_exports_section: command_line.version_exports_section = optarg; break;
      case OPTION_dynamic_list_data:
        // Replaces a list chosen earlier, and the list options test for this value before setting
        // theirs, so it wins in either order.
        command_line.dynamic_list = dynamic_list_data;
        if (command_line.symbolic == symbolic) command_line.symbolic = symbolic_unset;
        break;
      case OPTION_dynamic_list_cpp_new:
      case OPTION_dynamic_list_cpp_typeinfo:
        if (optc == OPTION_dynamic_list_cpp_new) dynlist_add_cpp_new();
        else dynlist_add_cpp_typeinfo();
        if (command_line.dynamic_list != dynamic_list_data) command_line.dynamic_list = dynamic_list;
        if (command_line.symbolic == symbolic) command_line.symbolic = symbolic_unset;
        break;
      case OPTION_dynamic_list: read_dynamic_list(optarg); break;
      case OPTION_warn_common: config.warn_common = true; break;
      case OPTION_warn_constructors: config.warn_constructors = true; break;
      case OPTION_warn_multiple_gp: config.warn_multiple_gp = true; break;
      case OPTION_warn_once: config.warn_once = true; break;
      case OPTION_warn_section_align: config.warn_section_align = true; break;
      case OPTION_warn_shared_textrel: link_info.warn_shared_textrel = 1; break;
      case OPTION_warn_unresolved_symbols:
        // Sets the level for later options and converts reports already set to error. Ignored ones
        // stay ignored, and unset ones pick up the new level after the loop.
        report_level = zel_report_warning;
        if (link_info.unresolved_in_objects == zel_report_error)
          link_info.unresolved_in_objects = zel_report_warning;
        if (link_info.unresolved_in_shared == zel_report_error)
          link_info.unresolved_in_shared = zel_report_warning;
        break;
      case OPTION_error_unresolved_symbols:
        report_level = zel_report_error;
        if (link_info.unresolved_in_objects == zel_report_warning)
          link_info.unresolved_in_objects = zel_report_error;
        if (link_info.unresolved_in_shared == zel_report_warning)
          link_info.unresolved_in_shared = zel_report_error;
        break;
      case OPTION_wrap: add_wrap_symbol(optarg); break;
      case OPTION_no_poison_system_directories: break;
      default:
        link_report("%P%F: use the --help option for usage information\n");
    }
  }
  // A group still open when the arguments run out is closed rather than refused.
  if (lang_group_open()) lang_close_group();
  if (saved_y_path) {
    // strtok writes into its string, so a copy is split and saved_y_path stays whole. Running
    // after the loop puts these directories behind those of -L: -Y /a:/b -L /c adds /c, /a, /b.
    char* path = xstrdup(saved_y_path);
    for (char* p = strtok(path, ":"); p; p = strtok(nullptr, ":"))
      if (*p) add_search_dir(p, true);
    free(path);
  }
  // Resolved last, so that -shared, --unresolved-symbols and the warn and error options can come
  // in any order before it.
  if (link_info.unresolved_in_objects == zel_report_not_set)
    link_info.unresolved_in_objects = report_level;
  if (link_info.unresolved_in_shared == zel_report_not_set)
    link_info.unresolved_in_shared = report_level;
  free(t.shortopts);
  free(t.longopts);
  free(t.really_longopts);
}

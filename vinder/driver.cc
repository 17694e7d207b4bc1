// The linker's start-up and run, step by step. Every exit between the creation of the
// output and its final close runs delete_partial_output, so a failed link leaves no
// half-written file behind.
#include "vinder/driver.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/concat.h"
#include "support/argv.h"
#include "support/paths.h"
#include "support/run_time.h"
#include "support/xexit.h"
#include "support/xmalloc.h"
#include "support/xstring.h"
#include "vinder/callbacks.h"
#include "vinder/config.h"
#include "vinder/emul/emulation.h"
#include "vinder/link_pass.h"
#include "vinder/messages.h"
#include "vinder/options.h"
#include "vinder/output.h"
#include "vinder/script/lexer.h"
#include "vinder/script/parser.h"
#include "vinder/script/tree.h"
#include "vinder/search.h"
#include "vinder/versions.h"
#include "zel/elf/elf_link.h"
#include "zel/zel.h"

// Runs a whole link, from the raw argument list to the exit status. The sysroot and the emulation
// are picked by early scans of the arguments, because the full option parse already depends on the
// chosen emulation's set-up. After parsing, conflicting options are rejected or reconciled, the
// linker script is read, and the link pass and the writer produce the output. State passes between
// the steps through the global settings records, so their order matters. The exit handler decides
// from output_zel, output_opened and output_file_name what to remove.
extern char** environ;

namespace {

long start_time;
char* start_break;

// Returns a heap string that the caller keeps, or null if no path results or the path is not an
// existing directory.
char* find_relocated_sysroot(const char* bindir) {
  char* dir = make_relative_prefix(program_name, bindir, vinder::default_sysroot);
  if (!dir) return nullptr;
  struct stat st;
  if (stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) return dir;
  free(dir);
  return nullptr;
}

void choose_sysroot(int argc, char** argv) {
  const char* chosen = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (strncmp(argv[i], "--sysroot=", 10) == 0) {
      // The first --sysroot= wins, and even an empty value counts as a choice, which stops the
      // search for a relocated directory.
      chosen = argv[i] + 10;
      break;
    }
  }
  if (!chosen) chosen = find_relocated_sysroot(vinder::bin_dir);
  if (!chosen) chosen = find_relocated_sysroot(vinder::tool_bin_dir);
  if (!chosen) chosen = vinder::default_sysroot;
  sysroot = chosen;
  // An empty sysroot has no canonical form; the length of -1 tells this apart from a real path.
  if (*sysroot) {
    canonical_sysroot = lrealpath(sysroot);
    canonical_sysroot_len = static_cast<int>(strlen(canonical_sysroot));
  } else {
    canonical_sysroot_len = -1;
  }
}

// Must run before the command line is parsed, or it would overwrite what the options set. Fields
// left out here keep their static zero.
void set_defaults() {
  config.output_valid = true;
  config.demand_paged = true;
  config.text_readonly = true;
  config.build_constructors = true;
  // The largest unsigned value, which no count can exceed, stands as the limit until something
  // lowers it.
  config.split_by_reloc = ~0u;
  config.split_by_file = ~0u;
  config.path_separator = ':';
  command_line.warn_mismatch = true;
  command_line.warn_search_mismatch = true;
  command_line.check_sections = true;
  // The variable's mere presence turns demangling off, whatever its value.
  demangle_names = getenv("COLLECT_NO_DEMANGLE") == nullptr;
  link_info.allow_undefined_version = 1;
  link_info.keep_memory = 1;
  link_info.combine_relocs = 1;
  link_info.strip_discarded = 1;
  link_info.emit_hash = 1;
  link_info.callbacks = &link_callbacks;
  link_info.input_files = nullptr;
  // The tail points at the head pointer while the list is empty, so the first file can be appended
  // like any other.
  link_info.input_files_tail = &link_info.input_files;
  link_info.init_function = "_init";
  link_info.fini_function = "_fini";
  link_info.relax_pass = 1;
  link_info.auto_import = -1;
  link_info.spare_dynamic_tags = 5;
  link_info.path_separator = ':';
}

// The built-in default gives way to the environment, and that to the last -m option. Both
// spellings work: "-m elf_i386" takes the next argument, "-melf_i386" the text after the first two
// characters.
void choose_emulation(int argc, char** argv) {
  const char* name = getenv("VINDEREMULATION");
  if (!name) name = vinder::default_emulation;
  static const char* const ignored[] = {"-mips1",  "-mips2",    "-mips3",  "-mips4",
                                        "-mips5",  "-mips32",   "-mips32r2", "-mips64",
                                        "-mips64r2", "-m486"};
  for (int i = 1; i < argc; ++i) {
    if (strncmp(argv[i], "-m", 2) != 0) continue;
    if (argv[i][2] == '\0') {
      if (i + 1 == argc) link_report("%P%F: missing argument to -m\n");
      name = argv[++i];
      continue;
    }
    // Without this list, "-mips1" would select an emulation called "ips1".
    bool skip = false;
    for (const char* x : ignored) skip |= strcmp(argv[i], x) == 0;
    if (!skip) name = argv[i] + 2;
  }
  choose_emulation_mode(name);
}

// Accepts null, so a failed prefix computation can be passed straight in. The test looks for the
// vinderscripts subdirectory, but its parent is what joins the search path.
bool try_scripts_directory(const char* dir) {
  if (!dir) return false;
  char* path = concat(dir, "/vinderscripts", nullptr);
  struct stat st;
  bool found = stat(path, &st) == 0 && S_ISDIR(st.st_mode);
  free(path);
  if (found) add_search_dir(dir, false);
  return found;
}

// Tries the candidates in order and stops at the first hit: two places relative to the program,
// the configured directory, then the program's own directory and its sibling lib. A program
// started as /x/bin/vinder ends with /x/bin and /x/bin/../lib. A name without a slash gives no
// directory to try.
void find_script_directory() {
  char* rel = make_relative_prefix(program_name, vinder::bin_dir, vinder::script_dir);
  bool found = try_scripts_directory(rel);
  free(rel);
  if (found) return;
  rel = make_relative_prefix(program_name, vinder::tool_bin_dir, vinder::script_dir);
  found = try_scripts_directory(rel);
  free(rel);
  if (found || try_scripts_directory(vinder::script_dir)) return;
  const char* slash = strrchr(program_name, '/');
  if (!slash) return;
  char* dir = xstrdup(program_name);
  dir[slash - program_name] = '\0';
  if (!try_scripts_directory(dir)) {
    char* up = concat(dir, "/../lib", nullptr);
    try_scripts_directory(up);
    free(up);
  }
  free(dir);
}

void read_default_script() {
  if (!script_file_stream && command_line.default_script)
    read_script_file(command_line.default_script, input_script);
  // An open script stream means that an external script takes the place of the emulation's own.
  if (script_file_stream) return;
  bool is_file = false;
  const char* script = emulation_get_script(&is_file);
  if (is_file) {
    read_script_file(script, input_script);
    return;
  }
  // Set only while the built-in text is scanned, so that messages can refer to it, and cleared
  // once the parse is done.
  string_input_text = script;
  lex_from_string(script);
  parser_input_kind = input_script;
  script_parse();
  string_input_text = nullptr;
}

void print_verbose_script() {
  if (!verbose) return;
  const char* separator = "\n==================================================\n";
  if (script_file_stream) {
    printf("using external linker script:%s", separator);
    // Parsing has moved the stream's position, so the listing starts again from the beginning.
    rewind(script_file_stream);
    char chunk[8192];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, script_file_stream)) > 0) fwrite(chunk, 1, n, stdout);
    rewind(script_file_stream);
  } else {
    bool is_file;
    printf("using internal linker script:%s", separator);
    fputs(emulation_get_script(&is_file), stdout);
  }
  printf("%s", separator);
}

void open_map_file() {
  if (!config.map_file_name) return;
  if (strcmp(config.map_file_name, "-") == 0) {
    config.map_stream = stdout;
    return;
  }
  config.map_stream = fopen(config.map_file_name, "w");
  if (!config.map_stream) {
    // Makes %E describe the failed fopen instead of an earlier library error.
    zel_set_error(zel_error_system_call);
    link_report("%P%F: cannot open map file %s: %E\n", config.map_file_name);
  }
}

bool ends_in_exe(const char* name) {
  size_t len = strlen(name);
  // The length test keeps name + len - 4 inside the string. Case is ignored, so FOO.DLL passes,
  // while a.out does not and is copied to a.out.exe.
  return len >= 4 && (strcasecmp(name + len - 4, ".exe") == 0 || strcasecmp(name + len - 4, ".dll") == 0);
}

// Copies the output to NAME.exe; a copy that could not be completed is removed.
void force_exe_suffix() {
  if (!command_line.force_exe_suffix || link_info.relocatable || ends_in_exe(output_file_name))
    return;
  char* dst_name = concat(output_file_name, ".exe", nullptr);
  FILE* src = fopen(output_file_name, "rb");
  if (!src) link_report("%X%P: unable to open for source of copy `%s'\n", output_file_name);
  FILE* dst = fopen(dst_name, "wb");
  if (!dst) link_report("%X%P: unable to open for destination of copy `%s'\n", dst_name);
  // Either open may have failed alone, so only the stream that exists is closed.
  if (!src || !dst) {
    if (src) fclose(src);
    if (dst) fclose(dst);
    free(dst_name);
    return;
  }
  bool failed = false;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, src)) > 0) {
    if (fwrite(buf, 1, n, dst) != n) {
      link_report("%P: Error writing file `%s'\n", dst_name);
      failed = true;
    }
  }
  fclose(src);
  // Buffered bytes may reach the disk only now, so a full disk can first show up here.
  if (fclose(dst) != 0) {
    link_report("%P: Error closing file `%s'\n", dst_name);
    failed = true;
  }
  if (failed) {
    unlink_if_ordinary(dst_name);
    // Makes vinder_main exit with status 1 unless output is forced; the original output stays in
    // place.
    config.output_valid = false;
  }
  free(dst_name);
}

void print_statistics() {
  if (!config.print_stats) return;
  long run = get_run_time() - start_time;
  // The time is split as microseconds: 2000500 prints as 2.000500.
  fprintf(stderr, "%s: total time in link: %ld.%06ld\n", program_name, run / 1000000,
          run % 1000000);
  fprintf(stderr, "%s: data size %ld\n", program_name,
          static_cast<long>(static_cast<char*>(sbrk(0)) - start_break));
}

}  // namespace

// Registered as the exit handler, so it runs on success too; vinder_main clears output_file_name
// beforehand to keep a good output. A file the link has not opened is left alone, even if it bears
// the output's name.
void delete_partial_output() {
  if (!output_file_name) return;
  if (output_zel) zel_cache_close(output_zel);
  if (output_opened) unlink_if_ordinary(output_file_name);
}

int vinder_main(int argc, char** argv) {
  start_time = get_run_time();
  start_break = static_cast<char*>(sbrk(0));
  program_name = argv[0];
  set_alloc_program_name(program_name);
  // Expanded before the early scans, so that they also see options taken from argument files.
  expandargv(&argc, &argv);
  zel_init();
  zel_set_error_program_name(program_name);
  register_exit_cleanup(delete_partial_output);
  choose_sysroot(argc, argv);
  if (!zel_set_default_target(vinder::target_triplet)) {
    link_report("%X%P: can't set ZEL default target to `%s': %E\n", vinder::target_triplet);
    xexit(1);
  }
  set_defaults();
  add_search_arch("");
  // Comes before every emulation_ call below, as they work through the emulation chosen here.
  choose_emulation(argc, argv);
  default_target_name = emulation_choose_target(argc, argv);
  lang_setup();
  emulation_before_parse();
  have_input_file = false;
  parse_command_line(argc, argv);
  if (config.hash_size) zel_hash_set_default_size(config.hash_size);
  emulation_set_symbols();

  if (link_info.relocatable) {
    if (link_info.gc_sections) link_report("%P%F: --gc-sections and -r may not be used together\n");
    else if (command_line.relax) link_report("%P%F: --relax and -r may not be used together\n");
    if (link_info.shared) link_report("%P%F: -r and -shared may not be used together\n");
  }
  // Settles the symbolic choice before the dynamic list is turned into flags. Full symbolic
  // binding drops the list, so neither dynamic flag gets set below; symbolic_functions replaces it
  // with the data list, which sets both.
  if (link_info.shared) {
    if (command_line.symbolic == symbolic) {
      link_info.symbolic = 1;
      link_info.dynamic_list = nullptr;
      command_line.dynamic_list = dynamic_list_unset;
    } else if (command_line.symbolic == symbolic_functions) {
      command_line.dynamic_list = dynamic_list_data;
    }
  }
  if (command_line.dynamic_list == dynamic_list_data) {
    link_info.dynamic_data = 1;
    link_info.dynamic = 1;
  } else if (command_line.dynamic_list == dynamic_list) {
    link_info.dynamic = 1;
  }
  if (!link_info.shared) {
    if (command_line.filter) link_report("%P%F: -F may not be used without -shared\n");
    if (command_line.auxiliary_filters) link_report("%P%F: -f may not be used without -shared\n");
  }
  // A shared link counts as executable only with pie set; without shared the result is true, for
  // relocatable output as well.
  link_info.executable = !link_info.shared || link_info.pie;
  // Relocatable output still needs the symbols its relocations refer to, so strip-all is reduced
  // to dropping debugging data.
  if (link_info.relocatable && link_info.strip == zel_strip_all) {
    link_info.strip = zel_strip_debugger;
    if (link_info.discard == zel_discard_merged_locals) link_info.discard = zel_discard_all;
  }

  find_script_directory();
  read_default_script();
  print_verbose_script();
  lang_append_output_statement(output_file_name);

  if (!have_input_file) {
    // Asking for the version alone is a successful run, not a missing input.
    if (version_printed) xexit(0);
    link_report("%P%F: no input files\n");
  }
  if (trace_file_opens) info_printf("%P: mode %s\n", vinder_emulation->emulation_name);
  emulation_after_parse();
  open_map_file();

  lang_link_pass();
  // output_zel exists only after the link pass, and the flag must be settled before the file is
  // written.
  if (link_info.relocatable) output_zel->flags &= ~EXEC_P;
  else output_zel->flags |= EXEC_P;
  write_output();
  print_listings();
  lang_finish();

  // Exiting here lets the handler delete the output; with force_output the run goes on and keeps
  // it.
  if (!config.output_valid && !force_output) {
    if (trace_file_opens) link_report("%P: link errors found, deleting executable `%s'\n",
                                      output_file_name);
    xexit(1);
  }
  zel_elf_link_free_merge_info(&link_info);
  if (!zel_close(output_zel)) {
    // A failed close may have freed the record already: the message names the file by a
    // stand-in.
    zel named{};
    named.filename = output_file_name;
    link_report("%F%B: final close failed: %E\n", &named);
  }
  // The record is gone after the close, so the exit handler must not reach it.
  output_zel = nullptr;
  lang_free_link_table();
  // Copies by name, so it has to wait until the close has completed the file.
  force_exe_suffix();
  print_statistics();
  // Invalid output without force_output has already exited above, so a true value here means that
  // something failed since, such as the copy.
  bool copy_failed = !config.output_valid && !force_output;
  // With no name, the exit handler returns at once and the finished output survives.
  output_file_name = nullptr;
  xexit(copy_failed ? 1 : 0);
}

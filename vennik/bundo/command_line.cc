// The command lines of both deliverables: the start-up they share, the index generator's
// arguments, and the archiver's key of one operation letter and its modifiers.
#include <cstdlib>
#include <cstring>
#include <fcntl.h>

#include "support/argv.h"
#include "support/xexit.h"
#include "support/xmalloc.h"
#include "vennik/bundo/bundo.h"
#include "vennik/common/common.h"

namespace {

const char kBugAddress[] = "<https://ixo.invalid/bugs>";

// Chooses the usage text. main sets it before its first possible call of archiver_usage.
bool index_generator_mode = false;

// The index generator when the name after the last '/' is longer than five characters
// and ends in "sorvel".
bool name_says_index_generator(const char* invocation) {
  const char* slash = strrchr(invocation, '/');
  const char* base = slash != nullptr ? slash + 1 : invocation;
  size_t len = strlen(base);
  // The length test comes first so that base + len - 6 cannot point before the name. For
  // "/usr/bin/i386-sorvel" the base has 11 characters and the comparison starts at the sixth,
  // giving a match; "sorvel2" does not match.
  return len > 5 && strcmp(base + len - 6, "sorvel") == 0;
}

// The letters are listed by hand, apart from the switch in read_key_letter, so a letter added
// there needs its line here too.
void print_archiver_usage(FILE* s) {
  fprintf(s, "Usage: %s [emulation options] [-]{dmpqrstx}[abcfilNoPsSuvV] [member-name] [count] archive-file file...\n", program_name);
  fprintf(s, "       %s -M [<mri-script]\n", program_name);
  fprintf(s, " commands:\n");
  fprintf(s, "  d            - delete file(s) from the archive\n");
  fprintf(s, "  m[ab]        - move file(s) in the archive\n");
  fprintf(s, "  p            - print file(s) found in the archive\n");
  fprintf(s, "  q[f]         - quick append file(s) to the archive\n");
  fprintf(s, "  r[ab][f][u]  - replace existing or insert new file(s) into the archive\n");
  fprintf(s, "  t            - display contents of archive\n");
  fprintf(s, "  x[o]         - extract file(s) from the archive\n");
  fprintf(s, " command specific modifiers:\n");
  fprintf(s, "  [a]          - put file(s) after [member-name]\n");
  fprintf(s, "  [b]          - put file(s) before [member-name] (same as [i])\n");
  fprintf(s, "  [N]          - use instance [count] of name\n");
  fprintf(s, "  [f]          - truncate inserted file names\n");
  fprintf(s, "  [P]          - use full path names when matching\n");
  fprintf(s, "  [o]          - preserve original dates\n");
  fprintf(s, "  [u]          - only replace files that are newer than current archive contents\n");
  fprintf(s, " generic modifiers:\n");
  fprintf(s, "  [c]          - do not warn if the library had to be created\n");
  fprintf(s, "  [s]          - create an archive index (cf. sorvel)\n");
  fprintf(s, "  [S]          - do not build a symbol table\n");
  fprintf(s, "  [v]          - be verbose\n");
  fprintf(s, "  [V]          - display the version number\n");
  fprintf(s, "  @<file>      - read options from <file>\n");
  emul_usage(s);
}

void print_index_generator_usage(FILE* s) {
  fprintf(s, "Usage: %s [options] archive\n", program_name);
  fprintf(s, " Generate an index to speed access to archives\n");
  fprintf(s, " The options are:\n");
  fprintf(s, "  @<file>                      Read options from <file>\n");
  fprintf(s, "  -h --help                    Print this help message\n");
  fprintf(s, "  -V --version                 Print version information\n");
}

// sorvel -t: touches the time stamp of an archive's index in place.
int update_index_time_stamp(const char* name) {
  // Answering 1 instead of exiting lets the caller go on to the remaining archives; the failures
  // below end the run.
  if (regular_file_size(name) < 1) return 1;
  // Opened for writing as well, because the stamp is changed inside the existing file and no
  // replacement is made.
  int fd = open(name, O_RDWR);
  if (fd < 0) {
    // A failed open does not tell the library anything, so the error is set here for the message
    // that follows.
    zel_set_error(zel_error_system_call);
    fatal_library_error(name);
  }
  zel* archive = zel_fdopenr(name, nullptr, fd);
  if (archive == nullptr) fatal_library_error(name);
  char** matching = nullptr;
  if (!zel_check_format_matches(archive, zel_archive, &matching)) {
    report_unrecognised_file(name, matching);
    xexit(1);
  }
  if (!archive->has_armap) fatal_message("%s: no archive map to update", name);
  archive->target->_zel_update_armap_timestamp(archive);
  // Only the time stamp is written; the members stay as they lie in the file.
  if (!zel_close_all_done(archive)) fatal_library_error(name);
  return 0;
}

// Options are recognised only as the first argument; what follows is taken as archive names. The
// results are combined with OR, so one archive answering 1 makes the exit status 1 even when later
// ones succeed.
[[noreturn]] void run_index_generator(int argc, char** argv) {
  // The count is tested first, since argv[1] is null without arguments. Asking for help this way
  // prints to standard error and exits with 1, unlike --help, which main handles.
  if (argc < 2 || strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "-H") == 0)
    archiver_usage(false);
  if (strcmp(argv[1], "-V") == 0 || strcmp(argv[1], "-v") == 0 || strncmp(argv[1], "--v", 3) == 0)
    print_program_version("sorvel");
  bool time_stamp_mode = strcmp(argv[1], "-t") == 0;
  int status = 0;
  for (int i = time_stamp_mode ? 2 : 1; i < argc; ++i)
    status |= time_stamp_mode ? update_index_time_stamp(argv[i]) : update_index_only(argv[i]);
  xexit(status);
}

// Only whether an operation is already set is tested, so a repeated letter such as `rr` is refused
// as well. The four operations that change an archive also allow open_archive_file to create a
// missing one; with `p`, `t` or `x` a missing archive ends the run with status 9.
void set_operation(archive_operation* operation, archive_operation letter) {
  if (*operation != op_none) fatal_message("two different operation options specified");
  *operation = letter;
  if (letter == op_delete || letter == op_move || letter == op_quick_append || letter == op_replace)
    settings.may_create = true;
}

// Reads one key letter into the settings.
void read_key_letter(char letter, archive_operation* operation, bool* show_version) {
  switch (letter) {
    case 'd': set_operation(operation, op_delete); break;
    case 'm': set_operation(operation, op_move); break;
    case 'p': set_operation(operation, op_print); break;
    case 'q': set_operation(operation, op_quick_append); break;
    case 'r': set_operation(operation, op_replace); break;
    case 't': set_operation(operation, op_table); break;
    case 'x': set_operation(operation, op_extract); break;
    // The position letters overwrite one another, so the last one counts: `rab` means before. The
    // member name they refer to is taken later, by run_archiver.
    case 'a': settings.position_kind = pos_after; break;
    case 'b':
    case 'i': settings.position_kind = pos_before; break;
    case 'c': settings.quiet_create = true; break;
    case 'f': settings.truncate_names = true; break;
    // Accepted without any effect.
    case 'l': break;
    case 'M': settings.script_mode = true; break;
    case 'N': settings.instance_mode = true; break;
    case 'o': settings.keep_dates = true; break;
    case 'P': settings.full_paths = true; break;
    case 's': settings.index_choice = 1; break;
    // Shares its setting with `s`, so the later of the two letters holds.
    case 'S': settings.index_choice = -1; break;
    case 'u': settings.newer_only = true; break;
    case 'v': settings.verbose = true; break;
    // Only noted here: the version is printed once the whole key is read, so an illegal letter
    // still ends the run first.
    case 'V': *show_version = true; break;
    default:
      warn_message("illegal option -- %c", letter);
      archiver_usage(false);
  }
}

// After the key, `next` walks the arguments in a fixed order: the position member if a position
// letter was given, the count if `N` was, the archive, then the files. For `xN 2 lib.a f.o` the
// count is 2, the archive lib.a and the only file f.o.
[[noreturn]] void run_archiver(int argc, char** argv) {
  // A lone -M needs its own test, because the general path below demands at least one argument
  // after the key.
  if (argc == 2 && strcmp(argv[1], "-M") == 0) {
    xexit(run_mri_script());
  }
  if (argc < 2) archiver_usage(false);

  archive_operation operation = op_none;
  bool show_version = false;
  int next = 2;
  const char* key = argv[1];
  // With a leading dash, the key goes on in following arguments that begin with one.
  bool dashed = key[0] == '-';
  if (dashed) ++key;
  for (;;) {
    for (; *key != '\0'; ++key) read_key_letter(*key, &operation, &show_version);
    // With `-r -v lib.a` both letters are read and lib.a ends the key. With `r -v lib.a` the key
    // ends after `r`, and -v would be taken as the archive name.
    if (!dashed || next >= argc || argv[next][0] != '-') break;
    key = argv[next++] + 1;
  }

  // Comes before the argument check, so that `V` works without an archive name.
  if (show_version) print_program_version("bundo");
  if (next >= argc) archiver_usage(false);
  if (settings.script_mode) {
    xexit(run_mri_script());
  }
  // Either index letter, `s` or `S`, turns a quick append into a replace. This has to precede the
  // check of `u`, which looks at the final operation.
  if (operation == op_quick_append && settings.index_choice != 0) operation = op_replace;
  // `s lib.a` and `ts lib.a` only rebuild the index, and no table is printed. The test must come
  // before the next one, or `s` alone would be refused for having no operation.
  if ((operation == op_none || operation == op_table) && settings.index_choice == 1)
    xexit(update_index_only(argv[next]));
  if (operation == op_none) fatal_message("no operation specified");
  if (settings.newer_only && operation != op_replace)
    fatal_message("`u' is only meaningful with the `r' option.");
  if (settings.position_kind != pos_default) {
    if (next >= argc) archiver_usage(false);
    settings.position_member = argv[next++];
  }
  if (settings.instance_mode) {
    if (operation != op_extract && operation != op_delete)
      fatal_message("`N' is only meaningful with the `x' and `d' options.");
    if (next >= argc) archiver_usage(false);
    // strtol gives 0 for text without leading digits, so a word in place of the count fails the
    // test below.
    settings.instance_count = static_cast<int>(strtol(argv[next++], nullptr, 10));
    if (settings.instance_count < 1) fatal_message("Value for `N' must be positive.");
  }
  // Checked again because the member name and the count may have used up the remaining arguments.
  if (next >= argc) archiver_usage(false);

  const char* archive_name = argv[next++];
  char** files = argv + next;
  int count = argc - next;
  // A null answer is possible only in interactive mode, which no key letter sets, so the
  // operations below get an open archive.
  zel* archive = open_archive_file(archive_name, count > 0 ? files[0] : nullptr);
  switch (operation) {
    case op_print: for_each_named_member(archive, print_member_contents, files, count); break;
    case op_table: for_each_named_member(archive, print_member_line, files, count); break;
    case op_extract: for_each_named_member(archive, extract_member, files, count); break;
    case op_delete: delete_members(archive, files); break;
    case op_move: move_members(archive, files); break;
    case op_quick_append: replace_members(archive, files, true); break;
    case op_replace: replace_members(archive, files, false); break;
    default: fatal_message("internal error -- this option not implemented");
  }
  xexit(0);
}

}  // namespace

// Usage that was asked for goes to standard output with the address for reports and status 0;
// usage after a mistake goes to standard error with status 1. Either way the call does not return,
// and callers rely on that.
void archiver_usage(bool to_stdout) {
  FILE* stream = to_stdout ? stdout : stderr;
  if (index_generator_mode)
    print_index_generator_usage(stream);
  else
    print_archiver_usage(stream);
  list_known_targets(program_name, stream);
  if (to_stdout) fprintf(stream, "Report bugs to %s\n", kBugAddress);
  xexit(to_stdout ? 0 : 1);
}

int main(int argc, char** argv) {
  program_name = argv[0];
  set_alloc_program_name(program_name);
  // Replaces both argc and argv, so arguments read from an @file are in place before anything
  // looks at them.
  expandargv(&argc, &argv);
  index_generator_mode =
      archiver_mode_flag > 0 || (archiver_mode_flag < 0 && name_says_index_generator(argv[0]));

  if (argc > 1 && argv[1][0] == '-') {
    if (strcmp(argv[1], "--help") == 0) archiver_usage(true);
    if (strcmp(argv[1], "--version") == 0)
      print_program_version(index_generator_mode ? "sorvel" : "bundo");
  }
  zel_init();
  set_default_target_or_die();
  // Registered before any archive is opened, so that an early exit during the work can still
  // remove unfinished output.
  register_exit_cleanup(cleanup_archive_output);
  // Leading emulation options are dropped one at a time. Each step leaves the used option in
  // argv[0] and the next argument in argv[1], where both run functions start reading; the program
  // name was saved above.
  while (argc > 1 && emul_parse_arg(argv[1])) {
    --argc;
    ++argv;
  }
  // Does not return, so the archiver below runs only in the other mode.
  if (index_generator_mode) run_index_generator(argc, argv);
  run_archiver(argc, argv);
}

// The option tables of `strip` and `trasko`, the checks of their arguments, and the two
// usage texts.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "support/long_options.h"
#include "support/xexit.h"
#include "vennik/common/common.h"
#include "vennik/trasko/copier.h"
#include "vennik/trasko/options.h"

namespace {

// Turns the command line of either program into the global settings, the section and symbol lists,
// and the returned copier_options. Each parser joins the shared option table with its own, offers
// every option to common_option first and handles the rest in its own switch. Arguments are split
// and checked as they are met, so a bad one ends the run before any file is copied; the --info and
// --version requests are only noted and answered by finish_options after the loop. Options act in
// command-line order, so for single-valued settings the last one wins. The usage functions end the
// process and the parsers depend on that.
const char kBugAddress[] = "<https://ixo.invalid/bugs>";

// These are the values getopt_long returns for options with no short letter. Starting at 150 keeps
// them clear of the ASCII letters, which end at 122 ('z'), so one switch can handle both kinds.
// Add new ones without giving a value in the letters' range.
enum : int {
  OPTION_ADD_SECTION = 150,
  OPTION_CHANGE_ADDRESSES,
  OPTION_CHANGE_LEADING_CHAR,
  OPTION_CHANGE_START,
  OPTION_CHANGE_SECTION_ADDRESS,
  OPTION_CHANGE_SECTION_LMA,
  OPTION_CHANGE_SECTION_VMA,
  OPTION_CHANGE_WARNINGS,
  OPTION_DEBUGGING,
  OPTION_GAP_FILL,
  OPTION_NO_CHANGE_WARNINGS,
  OPTION_PAD_TO,
  OPTION_REMOVE_LEADING_CHAR,
  OPTION_SET_SECTION_FLAGS,
  OPTION_SET_START,
  OPTION_STRIP_UNNEEDED,
  OPTION_WEAKEN,
  OPTION_REDEFINE_SYM,
  OPTION_REDEFINE_SYMS,
  OPTION_SREC_LEN,
  OPTION_SREC_FORCES3,
  OPTION_STRIP_SYMBOLS,
  OPTION_STRIP_UNNEEDED_SYMBOL,
  OPTION_STRIP_UNNEEDED_SYMBOLS,
  OPTION_KEEP_SYMBOLS,
  OPTION_LOCALIZE_HIDDEN,
  OPTION_LOCALIZE_SYMBOLS,
  OPTION_GLOBALIZE_SYMBOL,
  OPTION_GLOBALIZE_SYMBOLS,
  OPTION_KEEPGLOBAL_SYMBOLS,
  OPTION_WEAKEN_SYMBOLS,
  OPTION_RENAME_SECTION,
  OPTION_ALT_MACH_CODE,
  OPTION_PREFIX_SYMBOLS,
  OPTION_PREFIX_SECTIONS,
  OPTION_PREFIX_ALLOC_SECTIONS,
  OPTION_FORMATS_INFO,
  OPTION_ADD_REZ_DEBUGLINK,
  OPTION_ONLY_KEEP_DEBUG,
  OPTION_KEEP_FILE_SYMBOLS,
  OPTION_READONLY_TEXT,
  OPTION_WRITABLE_TEXT,
  OPTION_PURE,
  OPTION_IMPURE,
  OPTION_EXTRACT_SYMBOL,
  OPTION_REVERSE_BYTES,
};

// The options both modes read alike (common_option handles them).
const struct option shared_long_options[] = {
    {"discard-all", no_argument, nullptr, 'x'},
    {"discard-locals", no_argument, nullptr, 'X'},
    {"format", required_argument, nullptr, 'F'},
    {"help", no_argument, nullptr, 'h'},
    {"info", no_argument, nullptr, OPTION_FORMATS_INFO},
    {"input-format", required_argument, nullptr, 'I'},
    {"input-target", required_argument, nullptr, 'I'},
    {"keep-file-symbols", no_argument, nullptr, OPTION_KEEP_FILE_SYMBOLS},
    {"keep-symbol", required_argument, nullptr, 'K'},
    {"only-keep-debug", no_argument, nullptr, OPTION_ONLY_KEEP_DEBUG},
    {"output-format", required_argument, nullptr, 'O'},
    {"output-target", required_argument, nullptr, 'O'},
    {"preserve-dates", no_argument, nullptr, 'p'},
    {"remove-section", required_argument, nullptr, 'R'},
    {"strip-unneeded", no_argument, nullptr, OPTION_STRIP_UNNEEDED},
    {"strip-symbol", required_argument, nullptr, 'N'},
    {"target", required_argument, nullptr, 'F'},
    {"verbose", no_argument, nullptr, 'v'},
    {"version", no_argument, nullptr, 'V'},
    {"wildcard", no_argument, nullptr, 'w'},
    {nullptr, 0, nullptr, 0},
};

// Here 's' is strip-all and 'S' is strip-debug. The copier's table uses 'S' for strip-all and 'g'
// for strip-debug, which is why these rows cannot move to the shared table.
const struct option strip_only_long_options[] = {
    {"output-file", required_argument, nullptr, 'o'},
    {"strip-all", no_argument, nullptr, 's'},
    {"strip-debug", no_argument, nullptr, 'S'},
    {nullptr, 0, nullptr, 0},
};

// The adjust- names are aliases: they return the same code as their change- partners and need no
// case of their own. A row added here also needs a case in parse_copy_options, or the option ends
// in the usage text.
const struct option copy_only_long_options[] = {
    {"add-rez-debuglink", required_argument, nullptr, OPTION_ADD_REZ_DEBUGLINK},
    {"add-section", required_argument, nullptr, OPTION_ADD_SECTION},
    {"adjust-start", required_argument, nullptr, OPTION_CHANGE_START},
    {"adjust-vma", required_argument, nullptr, OPTION_CHANGE_ADDRESSES},
    {"adjust-section-vma", required_argument, nullptr, OPTION_CHANGE_SECTION_ADDRESS},
    {"adjust-warnings", no_argument, nullptr, OPTION_CHANGE_WARNINGS},
    {"alt-machine-code", required_argument, nullptr, OPTION_ALT_MACH_CODE},
    {"binary-architecture", required_argument, nullptr, 'B'},
    {"byte", required_argument, nullptr, 'b'},
    {"change-addresses", required_argument, nullptr, OPTION_CHANGE_ADDRESSES},
    {"change-leading-char", no_argument, nullptr, OPTION_CHANGE_LEADING_CHAR},
    {"change-section-address", required_argument, nullptr, OPTION_CHANGE_SECTION_ADDRESS},
    {"change-section-lma", required_argument, nullptr, OPTION_CHANGE_SECTION_LMA},
    {"change-section-vma", required_argument, nullptr, OPTION_CHANGE_SECTION_VMA},
    {"change-start", required_argument, nullptr, OPTION_CHANGE_START},
    {"change-warnings", no_argument, nullptr, OPTION_CHANGE_WARNINGS},
    {"debugging", no_argument, nullptr, OPTION_DEBUGGING},
    {"extract-symbol", no_argument, nullptr, OPTION_EXTRACT_SYMBOL},
    {"gap-fill", required_argument, nullptr, OPTION_GAP_FILL},
    {"globalize-symbol", required_argument, nullptr, OPTION_GLOBALIZE_SYMBOL},
    {"globalize-symbols", required_argument, nullptr, OPTION_GLOBALIZE_SYMBOLS},
    {"impure", no_argument, nullptr, OPTION_IMPURE},
    {"interleave", required_argument, nullptr, 'i'},
    {"keep-global-symbol", required_argument, nullptr, 'G'},
    {"keep-global-symbols", required_argument, nullptr, OPTION_KEEPGLOBAL_SYMBOLS},
    {"keep-symbols", required_argument, nullptr, OPTION_KEEP_SYMBOLS},
    {"localize-hidden", no_argument, nullptr, OPTION_LOCALIZE_HIDDEN},
    {"localize-symbol", required_argument, nullptr, 'L'},
    {"localize-symbols", required_argument, nullptr, OPTION_LOCALIZE_SYMBOLS},
    {"no-adjust-warnings", no_argument, nullptr, OPTION_NO_CHANGE_WARNINGS},
    {"no-change-warnings", no_argument, nullptr, OPTION_NO_CHANGE_WARNINGS},
    {"only-section", required_argument, nullptr, 'j'},
    {"pad-to", required_argument, nullptr, OPTION_PAD_TO},
    {"prefix-alloc-sections", required_argument, nullptr, OPTION_PREFIX_ALLOC_SECTIONS},
    {"prefix-sections", required_argument, nullptr, OPTION_PREFIX_SECTIONS},
    {"prefix-symbols", required_argument, nullptr, OPTION_PREFIX_SYMBOLS},
    {"pure", no_argument, nullptr, OPTION_PURE},
    {"readonly-text", no_argument, nullptr, OPTION_READONLY_TEXT},
    {"redefine-sym", required_argument, nullptr, OPTION_REDEFINE_SYM},
    {"redefine-syms", required_argument, nullptr, OPTION_REDEFINE_SYMS},
    {"remove-leading-char", no_argument, nullptr, OPTION_REMOVE_LEADING_CHAR},
    {"rename-section", required_argument, nullptr, OPTION_RENAME_SECTION},
    {"reverse-bytes", required_argument, nullptr, OPTION_REVERSE_BYTES},
    {"set-section-flags", required_argument, nullptr, OPTION_SET_SECTION_FLAGS},
    {"set-start", required_argument, nullptr, OPTION_SET_START},
    {"srec-len", required_argument, nullptr, OPTION_SREC_LEN},
    {"srec-forceS3", no_argument, nullptr, OPTION_SREC_FORCES3},
    {"strip-all", no_argument, nullptr, 'S'},
    {"strip-debug", no_argument, nullptr, 'g'},
    {"strip-symbols", required_argument, nullptr, OPTION_STRIP_SYMBOLS},
    {"strip-unneeded-symbol", required_argument, nullptr, OPTION_STRIP_UNNEEDED_SYMBOL},
    {"strip-unneeded-symbols", required_argument, nullptr, OPTION_STRIP_UNNEEDED_SYMBOLS},
    {"weaken", no_argument, nullptr, OPTION_WEAKEN},
    {"weaken-symbol", required_argument, nullptr, 'W'},
    {"weaken-symbols", required_argument, nullptr, OPTION_WEAKEN_SYMBOLS},
    {"writable-text", no_argument, nullptr, OPTION_WRITABLE_TEXT},
    {nullptr, 0, nullptr, 0},
};

// getopt_long reads rows until one of zeros, so the joined tables must end with such a row and
// hold none before it. They are built once at start-up and must not change while parsing runs.
const std::vector<option> strip_long_options = join_long_options({shared_long_options, strip_only_long_options});
const std::vector<option> copy_long_options = join_long_options({shared_long_options, copy_only_long_options});

// The options both modes share; true when `c` was one of them.
bool common_option(int c, copier_options* options, bool* show_version, bool* formats_info) {
  switch (c) {
    case 'I': options->input_target = optarg; return true;
    case 'O': options->output_target = optarg; return true;
    // Sets both formats at once. A later -I or -O replaces just its half: "-F a -O b" reads a and
    // writes b.
    case 'F': options->input_target = options->output_target = optarg; return true;
    case 'K': add_name_to_list(optarg, &settings.keep_specific); return true;
    case 'N': add_name_to_list(optarg, &settings.strip_specific); return true;
    case 'p': settings.preserve_dates = true; return true;
    // The flag is looked at when a symbol is matched, not when a name is stored, so -w may stand
    // before or after the names and applies to every symbol list.
    case 'w': settings.wildcard = true; return true;
    // -x and -X share one setting; the later of the two wins.
    case 'x': settings.discard_locals = LOCALS_ALL; return true;
    case 'X': settings.discard_locals = LOCALS_START_L; return true;
    case 'v': settings.verbose = true; return true;
    case 'V': *show_version = true; return true;
    // The strip modes also share one setting, here and in both parsers. "--strip-unneeded
    // --only-keep-debug" leaves STRIP_NONDEBUG.
    case OPTION_STRIP_UNNEEDED: settings.strip = STRIP_UNNEEDED; return true;
    case OPTION_ONLY_KEEP_DEBUG: settings.strip = STRIP_NONDEBUG; return true;
    case OPTION_KEEP_FILE_SYMBOLS: settings.keep_file_symbols = true; return true;
    case OPTION_FORMATS_INFO: *formats_info = true; return true;
    case 'R': {
      section_request* r = find_section_request(optarg, true);
      // The -j case makes the opposite check, so the conflict is found whichever option comes
      // first.
      if (r->copy) fatal_message("%s both copied and removed", optarg);
      r->remove = true;
      settings.sections_removed = true;
      return true;
    }
    // Not a shared option: the caller's own switch must deal with it.
    default: return false;
  }
}

// Runs after the whole command line is read, so an unknown option gets the usage text even when
// --version or --info came earlier. With both requests --info wins, because xexit does not return.
// Its exit status is copier_status, which is 1 if, say, a symbol list file was empty.
void finish_options(bool show_version, bool formats_info, const char* program_word) {
  if (formats_info) {
    show_target_matrix();
    xexit(copier_status);
  }
  if (show_version) print_program_version(program_word);
}

// "name{=,+,-}value": the section request and the change it asks for.
void parse_section_change(const char* option, const char* arg, bool vma, bool lma) {
  // '=' is looked for in the whole argument first, then '+', then '-', so a name may hold the
  // later signs: "a-b=0x10" names section "a-b". With '-' alone the first one splits the argument.
  const char* sep = strchr(arg, '=');
  if (sep == nullptr) sep = strchr(arg, '+');
  if (sep == nullptr) sep = strchr(arg, '-');
  if (sep == nullptr) fatal_message("bad format for %s", option);
  std::string name(arg, static_cast<size_t>(sep - arg));
  // Creates the request if there is none, and adds to it if an earlier option named the same
  // section. Whether such a section exists is not known yet.
  section_request* r = find_section_request(name.c_str(), true);
  zel_vma value = parse_address_arg(sep + 1, option);
  change_kind kind = *sep == '=' ? CHANGE_SET : CHANGE_MODIFY;
  // A decrease is stored as the wrapped negative, so CHANGE_MODIFY needs just an addition: adding
  // 0 - 0x10 moves an address down by 0x10.
  if (*sep == '-') value = 0u - value;
  // The two flags say which addresses the option touches; the other one keeps what an earlier
  // option asked for. Giving the same address twice keeps the later value.
  if (vma) {
    r->change_vma = kind;
    r->vma_val = value;
  }
  if (lma) {
    r->change_lma = kind;
    r->lma_val = value;
  }
}

void parse_add_section(const char* arg) {
  // The first '=' splits the argument, so the file name may contain further ones but the section
  // name may not.
  const char* eq = strchr(arg, '=');
  if (eq == nullptr) fatal_message("bad format for %s", "--add-section");
  const char* filename = eq + 1;
  off_t size = regular_file_size(filename);
  // An empty or missing file adds no section and sets the status to 1; parsing goes on, so later
  // options are still checked.
  if (size < 1) {
    copier_status = 1;
    return;
  }
  section_addition add;
  add.name.assign(arg, static_cast<size_t>(eq - arg));
  add.filename = filename;
  FILE* f = fopen(filename, "r");
  if (f == nullptr) fatal_message("cannot open: %s: %s", filename, strerror(errno));
  add.contents.resize(static_cast<size_t>(size));
  size_t got = fread(add.contents.data(), 1, add.contents.size(), f);
  if (got == 0 || ferror(f)) fatal_message("%s: fread failed", filename);
  // Keeps just the bytes read. The length of this buffer later becomes the size of the new
  // section.
  add.contents.resize(got);
  fclose(f);
  // The newest goes first, and add_sections walks from the front: "--add-section a=f --add-section
  // b=g" creates b before a.
  section_additions.insert(section_additions.begin(), std::move(add));
}

void parse_rename_section(const char* arg) {
  const char* eq = strchr(arg, '=');
  // Both names must have at least one character. "=.new", ".old=" and ".old=,code" are all
  // refused.
  if (eq == nullptr || eq == arg || eq[1] == '\0' || eq[1] == ',')
    fatal_message("bad format for %s", "--rename-section");
  std::string old_name(arg, static_cast<size_t>(eq - arg));
  const char* comma = strchr(eq + 1, ',');
  // The new name ends at the first comma and the flag words follow it. ".text=.init,alloc,code"
  // renames .text to .init and asks for SEC_ALLOC and SEC_CODE.
  std::string new_name = comma != nullptr ? std::string(eq + 1, static_cast<size_t>(comma - eq - 1)) : eq + 1;
  // -1 records that no flags were given, which differs from any set of flags parsed here.
  long flags = comma != nullptr ? static_cast<long>(parse_section_flag_names(comma + 1)) : -1;
  for (const section_rename& r : section_renames) {
    if (r.old_name != old_name) continue;
    // Repeating the same rename is harmless and adds no second entry. The same old name with
    // another target or other flags is ambiguous and ends the run.
    if (r.new_name == new_name && r.flags == flags) return;
    fatal_message("Multiple renames of section %s", old_name.c_str());
  }
  section_renames.insert(section_renames.begin(), {old_name, new_name, flags});
}

// One line of a usage text: the option's forms and what it does.
struct usage_line {
  const char* forms;
  const char* effect;
};

// The effects line up in one column: two blanks, 34 for the forms and one more put them after 37
// characters. Forms of 34 characters or longer get a line to themselves, with the effect below in
// the same column.
void print_usage_lines(FILE* stream, const usage_line* lines, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (strlen(lines[i].forms) < 34)
      fprintf(stream, "  %-34s %s\n", lines[i].forms, lines[i].effect);
    else
      fprintf(stream, "  %s\n  %-34s %s\n", lines[i].forms, "", lines[i].effect);
  }
}

// Printed in this order. Nothing ties these rows to the option tables, so a new option for the
// stripper needs a row here as well as its table entry and case.
const usage_line kStripLines[] = {
    {"-I --input-target=<name>", "Read the input in format <name>"},
    {"-O --output-target=<name>", "Write the output in format <name>"},
    {"-F --target=<name>", "Read and write format <name>"},
    {"-p --preserve-dates", "Give the output the input's access and modification times"},
    {"-R --remove-section=<name>", "Leave section <name> out of the output"},
    {"-s --strip-all", "Remove every symbol and all relocation information"},
    {"-g -S -d --strip-debug", "Remove the debugging symbols and sections"},
    {"   --strip-unneeded", "Remove the symbols that no relocation needs"},
    {"   --only-keep-debug", "Keep only the debugging information"},
    {"-N --strip-symbol=<name>", "Leave symbol <name> out"},
    {"-K --keep-symbol=<name>", "Keep symbol <name> whatever else is stripped"},
    {"   --keep-file-symbols", "Keep the file symbols"},
    {"-w --wildcard", "Treat the symbol names given as shell patterns"},
    {"-x --discard-all", "Remove every local symbol"},
    {"-X --discard-locals", "Remove the local symbols the compiler made"},
    {"-v --verbose", "Name each file and member as it is processed"},
    {"-V --version", "Print the version of this program"},
    {"-h --help", "Print this text"},
    {"   --info", "List the formats and architectures known"},
    {"-o <file>", "Write the stripped result to <file>"},
};

// The copier's counterpart, with the same duty to keep it in step. The list-file options are
// described through the option they repeat for each name, so a change to that option's meaning
// changes theirs too.
const usage_line kCopyLines[] = {
    {"-I --input-target <name>", "Read the input in format <name>"},
    {"-O --output-target <name>", "Write the output in format <name>"},
    {"-B --binary-architecture <arch>", "Architecture of a raw binary input"},
    {"-F --target <name>", "Read and write format <name>"},
    {"   --debugging", "Convert the debugging information"},
    {"-p --preserve-dates", "Give the output the input's access and modification times"},
    {"-j --only-section <name>", "Copy only the sections named <name>"},
    {"   --add-rez-debuglink=<file>", "Add a debug-link section naming <file>"},
    {"-R --remove-section <name>", "Leave section <name> out of the output"},
    {"-S --strip-all", "Remove every symbol and all relocation information"},
    {"-g --strip-debug", "Remove the debugging symbols and sections"},
    {"   --strip-unneeded", "Remove the symbols that no relocation needs"},
    {"-N --strip-symbol <name>", "Leave symbol <name> out"},
    {"   --strip-unneeded-symbol <name>", "Leave symbol <name> out unless a relocation needs it"},
    {"   --only-keep-debug", "Keep only the debugging information"},
    {"   --extract-symbol", "Keep the symbols, drop the section contents"},
    {"-K --keep-symbol <name>", "Keep symbol <name> whatever else is stripped"},
    {"   --keep-file-symbols", "Keep the file symbols"},
    {"   --localize-hidden", "Make hidden and internal ELF symbols local"},
    {"-L --localize-symbol <name>", "Make symbol <name> local"},
    {"   --globalize-symbol <name>", "Make symbol <name> global"},
    {"-G --keep-global-symbol <name>", "Make every global symbol but <name> local"},
    {"-W --weaken-symbol <name>", "Make symbol <name> weak"},
    {"   --weaken", "Make every global symbol weak"},
    {"-w --wildcard", "Treat the symbol names given as shell patterns"},
    {"-x --discard-all", "Remove every local symbol"},
    {"-X --discard-locals", "Remove the local symbols the compiler made"},
    {"-i --interleave <number>", "Copy one byte group out of every <number>"},
    {"-b --byte <num>", "Keep byte <num> of every interleave group"},
    {"   --gap-fill <val>", "Fill the gaps between loaded sections with byte <val>"},
    {"   --pad-to <addr>", "Pad the last loaded section up to <addr>"},
    {"   --set-start <addr>", "Make <addr> the start address"},
    {"   --change-start <incr>, --adjust-start <incr>", "Add <incr> to the start address"},
    {"   --change-addresses <incr>, --adjust-vma <incr>", "Add <incr> to every address and the start"},
    {"   --change-section-address <name>{=|+|-}<val>", "Set or move both addresses of section <name>"},
    {"   --change-section-lma <name>{=|+|-}<val>", "Set or move the load address of section <name>"},
    {"   --change-section-vma <name>{=|+|-}<val>", "Set or move the address of section <name>"},
    {"   --[no-]change-warnings, --[no-]adjust-warnings", "Warn (or not) about changes no section used"},
    {"   --set-section-flags <name>=<flags>", "Give section <name> the flags <flags>"},
    {"   --add-section <name>=<file>", "Add section <name> holding the bytes of <file>"},
    {"   --rename-section <old>=<new>[,<flags>]", "Rename section <old>, optionally with new flags"},
    {"   --change-leading-char", "Give symbols the output format's leading character"},
    {"   --remove-leading-char", "Drop the leading character of global symbols"},
    {"   --reverse-bytes=<num>", "Reverse each group of <num> bytes of section contents"},
    {"   --redefine-sym <old>=<new>", "Rename symbol <old> to <new>"},
    {"   --redefine-syms <file>", "Rename the symbols by the pairs in <file>"},
    {"   --srec-len <number>", "Length of the S-records written"},
    {"   --srec-forceS3", "Write only S3 records"},
    {"   --strip-symbols <file>", "-N for every name in <file>"},
    {"   --strip-unneeded-symbols <file>", "--strip-unneeded-symbol for every name in <file>"},
    {"   --keep-symbols <file>", "-K for every name in <file>"},
    {"   --localize-symbols <file>", "-L for every name in <file>"},
    {"   --globalize-symbols <file>", "--globalize-symbol for every name in <file>"},
    {"   --keep-global-symbols <file>", "-G for every name in <file>"},
    {"   --weaken-symbols <file>", "-W for every name in <file>"},
    {"   --alt-machine-code <index>", "Use the target's alternative machine code <index>"},
    {"   --writable-text", "Clear the output's write-protected-text flag"},
    {"   --readonly-text", "Set the output's write-protected-text flag"},
    {"   --pure", "Set the output's demand-paged flag"},
    {"   --impure", "Clear the output's demand-paged flag"},
    {"   --prefix-symbols <prefix>", "Put <prefix> before every symbol name"},
    {"   --prefix-sections <prefix>", "Put <prefix> before every section name"},
    {"   --prefix-alloc-sections <prefix>", "Put <prefix> before every allocated section's name"},
    {"-v --verbose", "Name each file and member as it is processed"},
    {"@<file>", "Read options from <file>"},
    {"-V --version", "Print the version of this program"},
    {"-h --help", "Print this text"},
    {"   --info", "List the formats and architectures known"},
};

}  // namespace

// Does not return. Status 0 is a request for help and adds the line on reporting bugs; an error
// leaves it out and exits with 1.
void strip_usage(FILE* stream, int status) {
  fprintf(stream, "Usage: %s <option(s)> in-file(s)\n", program_name);
  fprintf(stream, " Removes symbols and sections from files\n");
  fprintf(stream, " The options are:\n");
  print_usage_lines(stream, kStripLines, std::size(kStripLines));
  list_known_targets(program_name, stream);
  if (status == 0) fprintf(stream, "Report bugs to %s\n", kBugAddress);
  xexit(status);
}

// Ends the process like strip_usage; the parser's 'h' case has no break and would run on into the
// error case if this returned.
void copy_usage(FILE* stream, int status) {
  fprintf(stream, "Usage: %s [option(s)] in-file [out-file]\n", program_name);
  fprintf(stream, " Copies a binary file, possibly transforming it in the process\n");
  fprintf(stream, " The options are:\n");
  print_usage_lines(stream, kCopyLines, std::size(kCopyLines));
  list_known_targets(program_name, stream);
  if (status == 0) fprintf(stream, "Report bugs to %s\n", kBugAddress);
  xexit(status);
}

// Reads the options and returns the formats and output file; other choices go straight into
// `settings`. After the loop getopt's optind marks the first file name.
copier_options parse_strip_options(int argc, char** argv) {
  copier_options options;
  bool show_version = false, formats_info = false;
  // Must be an int: the long-only codes start at 150, and the end of the options is reported as
  // -1.
  int c;
  while ((c = getopt_long(argc, argv, "I:O:F:K:N:R:o:sSpdgxXHhVvw", strip_long_options.data(), nullptr)) != EOF) {
    // Shared options are taken before the switch, so a case below for one of their letters would
    // not be reached.
    if (common_option(c, &options, &show_version, &formats_info)) continue;
    switch (c) {
      case 's': settings.strip = STRIP_ALL; break;
      // Three letters for the same mode; --strip-debug arrives here as 'S'.
      case 'S':
      case 'g':
      case 'd': settings.strip = STRIP_DEBUG; break;
      case 'o': options.output_file = optarg; break;
      case 'H':
      // strip_usage does not return, so control does not pass on to the error case.
      case 'h': strip_usage(stdout, 0);
      default: strip_usage(stderr, 1);
    }
  }
  finish_options(show_version, formats_info, "strip");
  return options;
}

// Works like parse_strip_options with the larger table. Most options just record a choice; those
// with structured arguments go through the parse_ helpers above or are split here at '='.
copier_options parse_copy_options(int argc, char** argv) {
  copier_options options;
  bool show_version = false, formats_info = false;
  int c;
  // Letters differ from the stripper's: 's' and 'd' take an argument here and name the input and
  // output formats, while 'S' strips everything.
  while ((c = getopt_long(argc, argv, "b:B:i:I:j:K:N:s:O:d:F:L:G:R:SpgxXHhVvW:w", copy_long_options.data(),
                          nullptr)) != EOF) {
    if (common_option(c, &options, &show_version, &formats_info)) continue;
    switch (c) {
      case 'b':
        settings.copy_byte = static_cast<int>(strtol(optarg, nullptr, 10));
        // Only the sign is checked here, since an -i that bounds the byte number may still follow.
        if (settings.copy_byte < 0) fatal_message("byte number must be non-negative");
        break;
      case 'B': settings.binary_architecture = optarg; break;
      case 'i':
        settings.interleave = static_cast<int>(strtol(optarg, nullptr, 10));
        // Text with no digits reads as 0 and is refused here as well.
        if (settings.interleave < 1) fatal_message("interleave must be positive");
        break;
      case 's': options.input_target = optarg; break;
      case 'd': options.output_target = optarg; break;
      case 'j': {
        section_request* r = find_section_request(optarg, true);
        // A section may not be both kept and removed; the -R case catches the other order.
        if (r->remove) fatal_message("%s both copied and removed", optarg);
        r->copy = true;
        // Records that some section was picked by name, so later code can tell "copy just these"
        // from "copy everything" without searching the requests.
        settings.sections_copied = true;
        break;
      }
      case 'S': settings.strip = STRIP_ALL; break;
      case 'g': settings.strip = STRIP_DEBUG; break;
      case 'L': add_name_to_list(optarg, &settings.localize_specific); break;
      case 'G': add_name_to_list(optarg, &settings.keepglobal_specific); break;
      case 'W': add_name_to_list(optarg, &settings.weaken_specific); break;
      case OPTION_GLOBALIZE_SYMBOL: add_name_to_list(optarg, &settings.globalize_specific); break;
      case OPTION_STRIP_UNNEEDED_SYMBOL: add_name_to_list(optarg, &settings.strip_unneeded); break;
      // The file forms add to the same lists as the single-name options, so both may be mixed and
      // repeated: "-N a" with a file holding b and c strips a, b and c.
      case OPTION_STRIP_SYMBOLS: read_symbol_list_file(optarg, &settings.strip_specific); break;
      case OPTION_STRIP_UNNEEDED_SYMBOLS: read_symbol_list_file(optarg, &settings.strip_unneeded); break;
      case OPTION_KEEP_SYMBOLS: read_symbol_list_file(optarg, &settings.keep_specific); break;
      case OPTION_LOCALIZE_SYMBOLS: read_symbol_list_file(optarg, &settings.localize_specific); break;
      case OPTION_GLOBALIZE_SYMBOLS: read_symbol_list_file(optarg, &settings.globalize_specific); break;
      case OPTION_KEEPGLOBAL_SYMBOLS: read_symbol_list_file(optarg, &settings.keepglobal_specific); break;
      case OPTION_WEAKEN_SYMBOLS: read_symbol_list_file(optarg, &settings.weaken_specific); break;
      case OPTION_LOCALIZE_HIDDEN: settings.localize_hidden = true; break;
      case OPTION_WEAKEN: settings.weaken = true; break;
      case OPTION_ADD_SECTION: parse_add_section(optarg); break;
      case OPTION_CHANGE_START: settings.change_start = parse_address_arg(optarg, "--change-start"); break;
      case OPTION_CHANGE_ADDRESSES:
        settings.change_section_address = parse_address_arg(optarg, "--change-addresses");
        // Moving every address also moves the start. Since this writes change_start, a
        // --change-start given later replaces that part, and one given earlier is lost.
        settings.change_start = settings.change_section_address;
        break;
      case OPTION_CHANGE_SECTION_ADDRESS:
        // The two booleans choose VMA and LMA: this option changes both, the two below one each.
        parse_section_change("--change-section-address", optarg, true, true);
        break;
      case OPTION_CHANGE_SECTION_LMA: parse_section_change("--change-section-lma", optarg, false, true); break;
      case OPTION_CHANGE_SECTION_VMA: parse_section_change("--change-section-vma", optarg, true, false); break;
      case OPTION_CHANGE_WARNINGS: settings.change_warn = true; break;
      case OPTION_NO_CHANGE_WARNINGS: settings.change_warn = false; break;
      case OPTION_CHANGE_LEADING_CHAR: settings.change_leading_char = true; break;
      case OPTION_REMOVE_LEADING_CHAR: settings.remove_leading_char = true; break;
      case OPTION_DEBUGGING: settings.convert_debugging = true; break;
      case OPTION_EXTRACT_SYMBOL: settings.extract_symbol = true; break;
      case OPTION_GAP_FILL: {
        zel_vma value = parse_address_arg(optarg, "--gap-fill");
        settings.gap_fill = static_cast<uint8_t>(value);
        settings.gap_fill_set = true;
        // The comparison sees bits lost in the cast to one byte. 0x1ff becomes 0xff and is warned
        // about, while 0xff passes silently.
        if (settings.gap_fill != value)
          warn_message("Warning: truncating gap-fill from 0x%08lx to 0x%x", static_cast<unsigned long>(value),
                       settings.gap_fill);
        break;
      }
      case OPTION_PAD_TO:
        settings.pad_to = parse_address_arg(optarg, "--pad-to");
        // A separate flag is needed because 0 is a valid address and cannot stand for "not given";
        // --gap-fill and --set-start keep one for the same reason.
        settings.pad_to_set = true;
        break;
      case OPTION_SET_START:
        settings.set_start = parse_address_arg(optarg, "--set-start");
        settings.set_start_set = true;
        break;
      case OPTION_SET_SECTION_FLAGS: {
        const char* eq = strchr(optarg, '=');
        if (eq == nullptr) fatal_message("bad format for %s", "--set-section-flags");
        std::string name(optarg, static_cast<size_t>(eq - optarg));
        // Shares the request with the address, copy and remove options for that section. A second
        // --set-section-flags for it replaces the flags instead of adding to them.
        section_request* r = find_section_request(name.c_str(), true);
        r->set_flags = true;
        r->flags = parse_section_flag_names(eq + 1);
        break;
      }
      case OPTION_RENAME_SECTION: parse_rename_section(optarg); break;
      case OPTION_REDEFINE_SYM: {
        const char* eq = strchr(optarg, '=');
        if (eq == nullptr) fatal_message("bad format for %s", "--redefine-sym");
        std::string old_name(optarg, static_cast<size_t>(eq - optarg));
        // The first '=' splits the pair, so "a=b=c" renames a to "b=c". A clash with an earlier
        // pair, even one read from a file, ends the run.
        add_symbol_redefinition("--redefine-sym", old_name.c_str(), eq + 1);
        break;
      }
      case OPTION_REDEFINE_SYMS: read_redefinition_file(optarg); break;
      // Chunk and S3Forced are variables outside `settings`; this option and the next set them
      // directly.
      case OPTION_SREC_LEN: Chunk = parse_address_arg(optarg, "--srec-len"); break;
      case OPTION_SREC_FORCES3: S3Forced = true; break;
      case OPTION_ALT_MACH_CODE:
        // Base 0 takes decimal, 0x-prefixed hexadecimal and 0-prefixed octal: "0x10" is 16.
        // Unreadable text gives 0, so refusing 0 catches it and leaves 0 free to mean "not asked
        // for" in copy_one_object.
        settings.use_alt_mach_code = strtoul(optarg, nullptr, 0);
        if (settings.use_alt_mach_code == 0) fatal_message("unable to parse alternative machine code");
        break;
      case OPTION_READONLY_TEXT:
        settings.flags_to_set |= WP_TEXT;
        // Each of these four options takes its bit out of the opposite mask. copy_one_object
        // clears after it sets, so without this "--writable-text --readonly-text" would leave the
        // bit clear; now the later option wins.
        settings.flags_to_clear &= ~WP_TEXT;
        break;
      case OPTION_WRITABLE_TEXT:
        settings.flags_to_clear |= WP_TEXT;
        settings.flags_to_set &= ~WP_TEXT;
        break;
      case OPTION_PURE:
        // D_PAGED follows the same rule: the bit is in at most one mask, and the last of --pure
        // and --impure decides.
        settings.flags_to_set |= D_PAGED;
        settings.flags_to_clear &= ~D_PAGED;
        break;
      case OPTION_IMPURE:
        settings.flags_to_clear |= D_PAGED;
        settings.flags_to_set &= ~D_PAGED;
        break;
      case OPTION_PREFIX_SYMBOLS:
        settings.prefix_symbols = optarg;
        // The flag records that a prefix was given, apart from its text. The two section prefixes
        // below are independent settings and may both be present.
        settings.has_prefix_symbols = true;
        break;
      case OPTION_PREFIX_SECTIONS:
        settings.prefix_sections = optarg;
        settings.has_prefix_sections = true;
        break;
      case OPTION_PREFIX_ALLOC_SECTIONS:
        settings.prefix_alloc_sections = optarg;
        settings.has_prefix_alloc_sections = true;
        break;
      case OPTION_ADD_REZ_DEBUGLINK: settings.debuglink_filename = optarg; break;
      case OPTION_REVERSE_BYTES: {
        // Kept for the warning below. It is 0 the first time, and repeating the same number is
        // silent; a different one is reported and the new value stays in force.
        int previous = settings.reverse_bytes;
        settings.reverse_bytes = static_cast<int>(strtol(optarg, nullptr, 10));
        // 2 and 4 pass; 0, negative numbers, 3 and text with no digits are refused.
        if (settings.reverse_bytes <= 0 || settings.reverse_bytes % 2 != 0)
          fatal_message("number of bytes to reverse must be positive and even");
        if (previous != 0 && previous != settings.reverse_bytes)
          warn_message("Warning: ignoring previous --reverse-bytes value of %d", previous);
        break;
      }
      case 'H':
      case 'h': copy_usage(stdout, 0);
      // Reached for unknown options and missing arguments, which getopt_long reports with a
      // character that has no case here.
      default: copy_usage(stderr, 1);
    }
  }
  // Answers --info or --version once the options have been read; without either, the settings are
  // complete and the caller gets the result.
  finish_options(show_version, formats_info, "trasko");
  return options;
}

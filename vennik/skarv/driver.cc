// skarv's entry point: the command line, the walk over files and archive members, and the
// fixed sequence of displays run for every ELF object.
#include <getopt.h>
#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "support/byte_reader.h"
#include "vennik/skarv/displays.h"
#include "vennik/skarv/elf_defs.h"
#include "support/argv.h"
#include "support/xmalloc.h"
#include "support/xstring.h"

namespace skarv {

// Turns the options into global flags and dump requests, which the display functions read, then
// hands each file name to process_file. That one sends an archive to process_archive and other
// files straight to process_one_elf_object. Whichever way an object is reached,
// archive_member_offset, archive_member_size and current_file_size have to be set for it first,
// since its reads are bounded by them. Failures are ORed into one exit status, so a bad file or
// member does not hide the others. The flags, the request tables and getopt's position outlive a
// run, so a second run in the same process needs reset_displayer_options before it.
bool want_file_header, want_segments, want_sections, want_section_details,
    want_section_groups, want_symbols, want_relocs, want_unwind, want_dynamic,
    want_version_info, want_arch, want_histogram, want_notes, want_dumps, want_all_debug,
    use_dynamic;
dwarf_selection debug_selection;
dump_request_bits dump_request_table;
named_dump_request* named_dump_requests;

namespace {

// Snapshot of the numeric -x requests, taken once after parsing. Each object's dump_request_table
// is refilled from it.
dump_request_bits command_line_dump_table;
// Turned on by two or more file arguments or by the first archive met, and then left on until
// reset_displayer_options.
bool show_file_names;

// Does not return: it exits with 0 when the help was asked for (stdout) and with 1 when it answers
// a usage error (stderr). parse_args relies on this and has no return after its calls.
void displayer_usage(FILE* stream) {
  fputs(
      "Usage: skarv <option(s)> elf-file(s)\n"
      " Display information about the contents of ELF format files\n"
      " Options are:\n"
      "  -a --all               Equivalent to: -h -l -S -s -r -d -V -A -I\n"
      "  -h --file-header       Display the ELF file header\n"
      "  -l --program-headers   Display the program headers\n"
      "     --segments          An alias for --program-headers\n"
      "  -S --section-headers   Display the sections' header\n"
      "     --sections          An alias for --section-headers\n"
      "  -g --section-groups    Display the section groups\n"
      "  -t --section-details   Display the section details\n"
      "  -e --headers           Equivalent to: -h -l -S\n"
      "  -s --syms              Display the symbol table\n"
      "      --symbols          An alias for --syms\n"
      "  -n --notes             Display the core notes (if present)\n"
      "  -r --relocs            Display the relocations (if present)\n"
      "  -u --unwind            Display the unwind info (if present)\n"
      "  -d --dynamic           Display the dynamic section (if present)\n"
      "  -V --version-info      Display the version sections (if present)\n"
      "  -A --arch-specific     Display architecture specific information (if any).\n"
      "  -D --use-dynamic       Use the dynamic section info when displaying symbols\n"
      "  -x --hex-dump=<number> Dump the contents of section <number>\n"
      "  -w[liaprmfFsoR] or\n"
      "  --debug-dump[=line,=info,=abbrev,=pubnames,=aranges,=macro,=frames,=str,=loc,=Ranges]\n"
      "                         Display the contents of DWARF2 debug sections\n"
      "  -I --histogram         Display histogram of bucket list lengths\n"
      "  -W --wide              Allow output width to exceed 80 characters\n"
      "  @<file>                Read options from <file>\n"
      "  -H --help              Display this information\n"
      "  -v --version           Display the version number of skarv\n",
      stream);
  if (stream == stdout) fputs("Report bugs to <https://ixo.invalid/bugs>\n", stream);
  exit(stream == stdout ? 0 : 1);
}

void print_version() {
  printf("Ixo skarv (Ixo Vennik) %s\n", IXO_PACKAGE_VERSION);
  printf("This program is free software; you may redistribute it under the terms of\n"
         "its licence.  This program has absolutely no warranty.\n");
  exit(0);
}

// Lies above the range of a character, so it cannot clash with a one-letter option in the switch
// of parse_args.
enum { OPTION_DEBUG_DUMP = 512 };

// Long options return the letter of their short form, so one switch serves both. --debug-dump has
// a code of its own because its argument is a list of names, while that of -w is a string of
// letters. The all-null entry ends the table for getopt_long.
const option long_options[] = {
    {"all", no_argument, nullptr, 'a'},
    {"file-header", no_argument, nullptr, 'h'},
    {"program-headers", no_argument, nullptr, 'l'},
    {"headers", no_argument, nullptr, 'e'},
    {"histogram", no_argument, nullptr, 'I'},
    {"segments", no_argument, nullptr, 'l'},
    {"sections", no_argument, nullptr, 'S'},
    {"section-headers", no_argument, nullptr, 'S'},
    {"section-groups", no_argument, nullptr, 'g'},
    {"section-details", no_argument, nullptr, 't'},
    {"full-section-name", no_argument, nullptr, 'N'},
    {"symbols", no_argument, nullptr, 's'},
    {"syms", no_argument, nullptr, 's'},
    {"relocs", no_argument, nullptr, 'r'},
    {"notes", no_argument, nullptr, 'n'},
    {"dynamic", no_argument, nullptr, 'd'},
    {"arch-specific", no_argument, nullptr, 'A'},
    {"version-info", no_argument, nullptr, 'V'},
    {"use-dynamic", no_argument, nullptr, 'D'},
    {"hex-dump", required_argument, nullptr, 'x'},
    {"debug-dump", optional_argument, nullptr, OPTION_DEBUG_DUMP},
    {"unwind", no_argument, nullptr, 'u'},
    {"version", no_argument, nullptr, 'v'},
    {"wide", no_argument, nullptr, 'W'},
    {"help", no_argument, nullptr, 'H'},
    {nullptr, 0, nullptr, 0},
};

// Each letter adds to the selection, so "li" picks line and info. Case matters for two pairs: 'r'
// is aranges but 'R' is ranges, and 'F' picks frames_interp together with the frames that 'f'
// picks alone. An unknown letter is warned about with the whole argument, and the letters after it
// still count.
void parse_debug_letters(const char* arg) {
  dwarf_selection& d = debug_selection;
  for (const char* p = arg; *p; ++p) {
    switch (*p) {
      case 'A': case 'a': d.abbrev = true; break;
      case 'F': d.frames_interp = true; d.frames = true; break;
      case 'f': d.frames = true; break;
      case 'I': case 'i': d.info = true; break;
      case 'L': case 'l': d.line = true; break;
      case 'M': case 'm': d.macro = true; break;
      case 'O': case 'o': d.loc = true; break;
      case 'P': case 'p': d.pubnames = true; break;
      case 'R': d.ranges = true; break;
      case 'r': d.aranges = true; break;
      case 'S': case 's': d.str = true; break;
      default: warn("Unrecognized debug option '%s'\n", arg); break;
    }
  }
}

// Walks a comma-separated list and sets the flag of each name through a member pointer. For
// "info,line" the first match moves p by 4 and over the comma, the second ends at the terminator.
// As with the letters, case matters: "Ranges" sets ranges, while "ranges" and "aranges" both set
// aranges.
void parse_debug_names(const char* arg) {
  struct Name {
    const char* text;
    bool dwarf_selection::*flag;
  };
  static const Name names[] = {
      {"Ranges", &dwarf_selection::ranges},   {"abbrev", &dwarf_selection::abbrev},
      {"aranges", &dwarf_selection::aranges}, {"frames", &dwarf_selection::frames},
      {"frames-interp", &dwarf_selection::frames_interp},
      {"info", &dwarf_selection::info},       {"line", &dwarf_selection::line},
      {"loc", &dwarf_selection::loc},         {"macro", &dwarf_selection::macro},
      {"pubnames", &dwarf_selection::pubnames},
      {"ranges", &dwarf_selection::aranges},  {"str", &dwarf_selection::str},
  };
  const char* p = arg;
  while (*p) {
    const Name* found = nullptr;
    size_t len = 0;
    for (const Name& n : names) {
      len = strlen(n.text);
      // The name has to be followed by a comma or the end. Without that test "frames-interp" would
      // match "frames" first, as that entry stands earlier in the table.
      if (strncmp(p, n.text, len) == 0 && (p[len] == ',' || p[len] == 0)) {
        found = &n;
        break;
      }
    }
    if (found) {
      debug_selection.*(found->flag) = true;
      // Keeps the rule that frames_interp implies frames, as the letter 'F' does.
      if (debug_selection.frames_interp) debug_selection.frames = true;
      p += len;
      if (*p == ',') ++p;
      continue;
    }
    // Prints the rest of the list from the unknown name on, then resumes behind the next comma:
    // "foo,info" warns once and still selects info.
    warn("Unrecognized debug option '%s'\n", p);
    const char* comma = strchr(p, ',');
    if (!comma) break;
    p = comma + 1;
  }
}

// -w and --debug-dump: without an argument every debug section, else those the argument
// names in the option's own way.
void request_debug_dumps(const char* arg, void (*parse)(const char*)) {
  want_dumps = true;
  if (!arg) {
    want_all_debug = true;
  } else {
    // A later option with an argument overrides an earlier bare one: "-w -wi" ends with info
    // alone, while "-wi -w" ends with everything wanted.
    want_all_debug = false;
    parse(arg);
  }
}

void parse_args(int argc, char** argv) {
  if (argc < 2) displayer_usage(stderr);
  int c;
  // The double colon makes the argument of -w optional, and getopt then takes it only when
  // attached: "-wi" selects info, but in "-w i" the i is a file name. When the loop ends, optind
  // is the index of the first file name.
  while ((c = getopt_long(argc, argv, "ersuahnldSDAINtgw::x:i:vVWH", long_options, nullptr)) !=
         EOF) {
    switch (c) {
      case 'H': displayer_usage(stdout); break;
      // Takes in section groups, unwind and notes too. Section details, hex dumps and debug dumps
      // still have to be asked for on their own.
      case 'a':
        want_file_header = want_segments = want_sections = want_section_groups = true;
        want_symbols = want_relocs = want_unwind = want_dynamic = want_version_info = true;
        want_arch = want_histogram = want_notes = true;
        break;
      case 'e': want_file_header = want_segments = want_sections = true; break;
      case 'A': want_arch = true; break;
      case 'D': use_dynamic = true; break;
      case 'r': want_relocs = true; break;
      case 'u': want_unwind = true; break;
      case 'h': want_file_header = true; break;
      case 'l': want_segments = true; break;
      case 'g': want_section_groups = true; break;
      case 'N':
      case 't': want_sections = want_section_details = true; break;
      case 'S': want_sections = true; break;
      case 's': want_symbols = true; break;
      case 'I': want_histogram = true; break;
      case 'n': want_notes = true; break;
      case 'd': want_dynamic = true; break;
      case 'V': want_version_info = true; break;
      case 'W': wide_output = true; break;
      case 'v': print_version(); break;
      // Base 0 lets the number be decimal, hexadecimal or octal: "5" is section 5 and "0x10" is
      // section 16. Whatever does not parse to its end, such as ".text", is kept as a section
      // name. So is "-1", which strtoul wraps to all ones and the cast turns negative.
      case 'x': {
        want_dumps = true;
        char* end;
        unsigned long n = strtoul(optarg, &end, 0);
        if (*end == 0 && static_cast<int32_t>(n) >= 0) {
          request_section_dump(n, dump_hex);
        } else {
          auto* r = static_cast<named_dump_request*>(xmalloc(sizeof(named_dump_request)));
          r->name = xstrdup(optarg);
          r->bits = dump_hex;
          // Pushed at the front, so the list runs from the newest request to the oldest. Node and
          // name belong to the list until reset_displayer_options frees them.
          r->next = named_dump_requests;
          named_dump_requests = r;
        }
        break;
      }
      case 'w': request_debug_dumps(optarg, parse_debug_letters); break;
      case OPTION_DEBUG_DUMP: request_debug_dumps(optarg, parse_debug_names); break;
      case '?': displayer_usage(stderr); break;
      default:
        error("Invalid option '-%c'\n", c);
        displayer_usage(stderr);
    }
  }
  // At least one display has to be chosen. -D and -W only modify other displays, so they do not
  // count; -t needs no test here because it also sets want_sections.
  if (!want_dynamic && !want_symbols && !want_relocs && !want_unwind && !want_sections &&
      !want_segments && !want_file_header && !want_dumps && !want_version_info &&
      !want_histogram && !want_all_debug && !want_arch && !want_notes && !want_section_groups)
    displayer_usage(stderr);
  // A display was chosen but it is the only argument, as in "skarv -h", so there can be no file
  // name.
  if (argc < 3) {
    warn("Nothing to do.\n");
    displayer_usage(stderr);
  }
}

// Reads n bytes at the stream's position, never past the object's end.
bool read_here(FILE* file, void* buf, size_t n, uint64_t object_offset) {
  // object_offset is where the stream already stands, counted from the object's start; nothing is
  // sought here. In a 40-byte object the 16 identification bytes pass, but the next 36 would end
  // at 52 and are refused, even if another archive member follows in the stream.
  if (!ixo::range_inside(object_offset, n, current_file_size)) return false;
  return fread(buf, 1, n, file) == n;
}

// The per-object sequence of displays.
int process_one_elf_object(const char* name, FILE* file) {
  // Large enough for the 64-bit header: 16 identification bytes and 48 more. The 32-bit header
  // takes 16 + 36 = 52.
  uint8_t head[64];
  if (!read_here(file, head, EI_NIDENT, 0)) {
    error("%s: Failed to read file header\n", name);
    return 1;
  }
  memcpy(elf_header.e_ident, head, EI_NIDENT);
  // Has to come before the first read_target_value, which decodes by the byte order chosen here.
  select_byte_order(head[EI_DATA] == ELFDATA2MSB);
  // A class byte other than ELFCLASS64, valid or not, is read with the 32-bit layout.
  file_is_32bit = head[EI_CLASS] != ELFCLASS64;
  size_t rest = file_is_32bit ? 36 : 48;
  if (!read_here(file, head + EI_NIDENT, rest, EI_NIDENT)) {
    error("%s: Failed to read file header\n", name);
    return 1;
  }
  const uint8_t* h = head + EI_NIDENT;
  elf_header.e_type = read_target_value(h, 2);
  elf_header.e_machine = read_target_value(h + 2, 2);
  elf_header.e_version = read_target_value(h + 4, 4);
  // Entry point and table offsets are 4 or 8 bytes wide, so h moves by 8 + 3*4 = 20 or 8 + 3*8 =
  // 32. From there the remaining 16 bytes have the same layout in both classes.
  if (file_is_32bit) {
    elf_header.e_entry = read_target_value(h + 8, 4);
    elf_header.e_phoff = read_target_value(h + 12, 4);
    elf_header.e_shoff = read_target_value(h + 16, 4);
    h += 20;
  } else {
    elf_header.e_entry = read_target_value(h + 8, 8);
    elf_header.e_phoff = read_target_value(h + 16, 8);
    elf_header.e_shoff = read_target_value(h + 24, 8);
    h += 32;
  }
  elf_header.e_flags = read_target_value(h, 4);
  elf_header.e_ehsize = read_target_value(h + 4, 2);
  elf_header.e_phentsize = read_target_value(h + 6, 2);
  elf_header.e_phnum = read_target_value(h + 8, 2);
  elf_header.e_shentsize = read_target_value(h + 10, 2);
  elf_header.e_shnum = read_target_value(h + 12, 2);
  elf_header.e_shstrndx = read_target_value(h + 14, 2);

  // The fields above were filled in without looking at the magic. It is tested here so that
  // e_shoff of a file that is not ELF is not followed as a table offset.
  bool elf_magic = memcmp(elf_header.e_ident, "\177ELF", 4) == 0;
  if (elf_header.e_shoff != 0 && elf_magic) read_section_headers(file, 1);

  set_debug_display_object();
  // Both arrays are global and would otherwise carry the tag values of the previous object into
  // this one.
  memset(dynamic_tag_values, 0, sizeof dynamic_tag_values);
  memset(version_tag_values, 0, sizeof version_tag_values);

  if (show_file_names) printf("\nFile: %s\n", name);

  // The requests of the command line, without those a previous file's names added.
  if (dump_request_table.size() > command_line_dump_table.size()) dump_request_table.zero();
  // If the sizes are equal, this loop overwrites every entry, which is why only a larger table was
  // zeroed before it. If the snapshot could not be allocated it is empty, and the numeric requests
  // are dropped.
  for (size_t i = 0; i < command_line_dump_table.size(); ++i)
    dump_request_table[i] = command_line_dump_table[i];

  if (!process_elf_file_header()) {
    free_object_tables();
    return 1;
  }
  if (!process_section_table(file)) {
    want_arch = want_dumps = want_version_info = want_unwind = false;
    if (!use_dynamic) want_relocs = want_symbols = false;
  }
  if (!process_group_sections(file)) want_unwind = false;
  // The dynamic section is displayed only when the segment table step succeeds; the displays after
  // it run in either case.
  if (process_segment_table(file)) process_dynamic_section(file);
  process_relocation_sections(file);
  process_unwind(file);
  process_symbol_tables(file);
  process_syminfo_section();
  process_version_sections(file);
  dump_requested_sections(file);
  process_notes(file);
  process_liblist_section(file);
  process_arch_specific(file);

  // Everything gathered for this object is released here, so the next file or archive member
  // starts from empty tables.
  free_object_tables();
  free_dynamic_info();
  free_section_groups();
  free_debug_display();
  // The results of the later displays do not reach the status: once the file header is accepted,
  // the object counts as a success.
  return 0;
}

// Parses a decimal size field of an archive member header: digits, then blanks.
bool parse_member_size(const char* field, uint64_t& size) {
  // The field is ten bytes wide with no terminator, so both loops stop at index 10. Ten digits
  // give at most 9999999999, which cannot overflow 64 bits. "1234      " yields 1234, while a
  // blank field or "12x" is refused, and size may then hold a partial value.
  size = 0;
  int i = 0;
  for (; i < 10 && field[i] >= '0' && field[i] <= '9'; ++i) size = size * 10 + (field[i] - '0');
  if (i == 0) return false;
  for (; i < 10; ++i)
    if (field[i] != ' ') return false;
  return true;
}

// Expects the stream just behind the 8-byte archive magic. It steps over an optional symbol table,
// loads an optional table of long names, and then displays member after member until no further
// header can be read. Damage to the archive structure ends the walk with 1, whereas a member that
// fails only marks the status.
int process_archive(const char* file_name, FILE* file, uint64_t file_size) {
  show_file_names = true;
  char hdr[60];
  // Gives 1 for a full header, 0 when nothing is left and -1 for a cut-off one, which also sets
  // status. Callers can therefore return status for either of the last two; an archive without
  // members ends with 0.
  auto read_header = [&](int& status) {
    size_t got = fread(hdr, 1, sizeof hdr, file);
    if (got == sizeof hdr) return 1;
    if (got == 0) return 0;
    error("%s: failed to read archive header\n", file_name);
    status = 1;
    return -1;
  };
  int status = 0;
  int r = read_header(status);
  if (r <= 0) return status;
  uint64_t size;
  // The whole blank-padded 16-byte name is compared, because a "/" followed by digits is a
  // reference to a long name and not the symbol table.
  if (memcmp(hdr, "/               ", 16) == 0 || memcmp(hdr, "/SYM64/         ", 16) == 0) {
    if (!parse_member_size(hdr + 48, size) ||
        fseeko(file, static_cast<off_t>(size + (size & 1)), SEEK_CUR) != 0) {
      error("%s: failed to skip archive symbol table\n", file_name);
      return 1;
    }
    r = read_header(status);
    if (r <= 0) return status;
  }
  std::string longnames;
  if (memcmp(hdr, "//              ", 16) == 0) {
    // The stated size is held against the bytes left in the file before anything is allocated.
    // With a file of 100 bytes and the stream at 68, 32 are left and a size of 40 is refused. The
    // min keeps the subtraction from wrapping if the position lies beyond file_size.
    off_t here = ftello(file);
    if (!parse_member_size(hdr + 48, size) || here < 0 ||
        size > file_size - std::min<uint64_t>(file_size, static_cast<uint64_t>(here))) {
      error("%s: failed to read string table\n", file_name);
      return 1;
    }
    longnames.resize(size);
    if (fread(longnames.data(), 1, size, file) != size) {
      error("%s: failed to read string table\n", file_name);
      return 1;
    }
    if (size & 1) fgetc(file);
    r = read_header(status);
    if (r <= 0) return status;
  }
  for (;;) {
    std::string member;
    // "/0" means the name starts at offset 0 of the long-name table and runs to the next slash:
    // "a_long_object_name.o/" gives the 20 characters before it. The digits are copied to numbuf
    // because the header field has no terminator for strtoul. When the archive had no such table,
    // longnames is empty and every offset is refused.
    if (hdr[0] == '/') {
      char numbuf[16];
      memcpy(numbuf, hdr + 1, 15);
      numbuf[15] = 0;
      unsigned long off = strtoul(numbuf, nullptr, 10);
      if (off >= longnames.size()) {
        error("%s: invalid archive string table offset %lu\n", file_name, off);
        return 1;
      }
      size_t slash = longnames.find('/', off);
      if (slash == std::string::npos) {
        error("%s: bad archive file name\n", file_name);
        return 1;
      }
      member = longnames.substr(off, slash - off);
    } else {
      // A short name sits in the field itself and ends at its slash, so "foo.o/" gives foo.o.
      const void* slash = memchr(hdr, '/', 16);
      if (!slash) {
        error("%s: bad archive file name\n", file_name);
        return 1;
      }
      member.assign(hdr, static_cast<const char*>(slash) - hdr);
    }
    if (!parse_member_size(hdr + 48, size)) {
      error("%s: bad archive member size\n", file_name);
      return 1;
    }
    std::string display = std::string(file_name) + "(" + member + ")";
    // Right after the header the stream stands at the member's first byte, which becomes the
    // origin of the object's offsets.
    off_t here = ftello(file);
    archive_member_offset = here < 0 ? 0 : static_cast<uint64_t>(here);
    archive_member_size = size;
    uint64_t left = file_size - std::min(file_size, archive_member_offset);
    // archive_member_size keeps the size the header states, but the bound for reads is cut to what
    // the file still holds, so a truncated last member cannot claim bytes beyond the end.
    current_file_size = std::min(size, left);
    int result = process_one_elf_object(display.c_str(), file);
    // The displays may leave the stream anywhere, so the next header is found from the member's
    // own offset: data at 68 with size 5 puts it at 68 + 5 + 1 = 74.
    uint64_t next = archive_member_offset + size + (size & 1);
    if (next > INT64_MAX || fseeko(file, static_cast<off_t>(next), SEEK_SET) != 0) {
      error("%s: failed to seek to next archive header\n", file_name);
      return 1;
    }
    status |= result;
    r = read_header(status);
    if (r <= 0) return status;
  }
}

int process_file(const char* file_name) {
  struct stat st;
  if (stat(file_name, &st) < 0) {
    if (errno == ENOENT)
      error("'%s': No such file\n", file_name);
    else
      error("Could not locate '%s'.  System error message: %s\n", file_name, strerror(errno));
    return 1;
  }
  // Tested before fopen, since opening a pipe, for example, could block.
  if (!S_ISREG(st.st_mode)) {
    error("'%s' is not an ordinary file\n", file_name);
    return 1;
  }
  FILE* file = fopen(file_name, "rb");
  if (!file) {
    error("Input file '%s' is not readable.\n", file_name);
    return 1;
  }
  char armag[8];
  int result;
  if (fread(armag, 1, 8, file) != 8) {
    error("%s: Failed to read file header\n", file_name);
    fclose(file);
    return 1;
  }
  uint64_t file_size = static_cast<uint64_t>(st.st_size);
  // The archive branch goes on from behind the magic just read. A single object needs the rewind,
  // because its header is read from the current position.
  if (memcmp(armag, "!<arch>\n", 8) == 0) {
    result = process_archive(file_name, file, file_size);
  } else {
    rewind(file);
    // An archive named earlier on the command line leaves its last member's offset and size in
    // these globals.
    archive_member_offset = 0;
    archive_member_size = 0;
    current_file_size = file_size;
    result = process_one_elf_object(file_name, file);
  }
  fclose(file);
  return result;
}

}  // namespace

// Never shrinks. When realloc fails, the old block and count_ are still valid, so the table stays
// usable. Only the added part is cleared, which keeps earlier requests: growing from 3 to 6
// entries zeroes entries 3 to 5.
bool dump_request_bits::grow(uint64_t count) {
  if (count <= count_) return true;
  if (count > SIZE_MAX) return false;
  auto* bits = static_cast<uint8_t*>(realloc(bits_, static_cast<size_t>(count)));
  if (bits == nullptr) return false;
  memset(bits + count_, 0, static_cast<size_t>(count) - count_);
  bits_ = bits;
  count_ = static_cast<size_t>(count);
  return true;
}

bool dump_request_bits::copy_from(const dump_request_bits& other) {
  // The new block is filled before the old one is freed, so a failed allocation changes nothing.
  // Each table ends up owning its own block, and reset_displayer_options can clear both. Copying
  // an empty table gives an empty one.
  uint8_t* bits = nullptr;
  if (other.count_ != 0) {
    bits = static_cast<uint8_t*>(malloc(other.count_));
    if (bits == nullptr) return false;
    memcpy(bits, other.bits_, other.count_);
  }
  free(bits_);
  bits_ = bits;
  count_ = other.count_;
  return true;
}

// Clears the requests but keeps the size. The test keeps the null pointer of an empty table away
// from memset.
void dump_request_bits::zero() {
  if (count_ != 0) memset(bits_, 0, count_);
}

void dump_request_bits::clear() {
  free(bits_);
  bits_ = nullptr;
  count_ = 0;
}

// A request for section 5 needs 6 entries, hence the + 1. The bits are ORed in, so hex (1) and
// DWARF (4) requests for one section add up to 5.
void request_section_dump(uint64_t section, uint8_t bits) {
  if (!dump_request_table.grow(section + 1)) {
    error("Out of memory allocating dump request table.\n");
    return;
  }
  dump_request_table[section] |= bits;
}

// Looks at the individual selections alone. A bare -w sets want_all_debug and none of these, so
// callers have to test that flag separately.
bool any_debug_selection() {
  const dwarf_selection& d = debug_selection;
  return d.info || d.abbrev || d.line || d.pubnames || d.aranges || d.ranges || d.frames ||
         d.frames_interp || d.macro || d.str || d.loc;
}

void reset_displayer_options() {
  want_file_header = want_segments = want_sections = want_section_details = false;
  want_section_groups = want_symbols = want_relocs = want_unwind = want_dynamic = false;
  want_version_info = want_arch = want_histogram = want_notes = want_dumps = false;
  want_all_debug = use_dynamic = wide_output = false;
  debug_selection = {};
  dump_request_table.clear();
  command_line_dump_table.clear();
  while (named_dump_requests) {
    // The link is read before its node is freed.
    named_dump_request* next = named_dump_requests->next;
    free(named_dump_requests->name);
    free(named_dump_requests);
    named_dump_requests = next;
  }
  show_file_names = false;
  // Makes getopt_long start again at the first argument in the next run.
  optind = 1;
}

int displayer_main(int argc, char** argv) {
  set_alloc_program_name(program_name);
  dwarf_program_name = program_name;
  // Replaces each @file argument by the options in that file, so it has to run before argc and
  // argv are parsed.
  expandargv(&argc, &argv);
  parse_args(argc, argv);
  // Has to happen before the first file, because dump_request_table is rewritten for each object
  // and this copy is what it is restored from.
  if (!command_line_dump_table.copy_from(dump_request_table))
    error("Out of memory allocating dump request table.\n");
  // True when at least two file names remain: with argc 4 and optind 2 the files are arguments 2
  // and 3.
  if (optind < argc - 1) show_file_names = true;
  int status = 0;
  while (optind < argc) status |= process_file(argv[optind++]);
  // Zero only if no file reported a failure, as the ORed status keeps an earlier 1 through later
  // successes.
  return status;
}

}  // namespace skarv

#ifndef SKARV_NO_MAIN
int main(int argc, char** argv) { return skarv::displayer_main(argc, argv); }
#endif

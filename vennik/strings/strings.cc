// strings: prints the runs of printable characters in files or standard input. Object
// files are searched only in their loaded sections unless asked otherwise; characters
// may be 7-bit, 8-bit, 16-bit or 32-bit in either byte order.
#include <getopt.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/argv.h"
#include "support/xmalloc.h"
#include "vennik/common/common.h"

namespace {

const char kBugAddress[] = "<https://ixo.invalid/bugs>";

long string_min = -1;
bool datasection_only = true;
bool print_filenames = false;
int address_radix = 0;  // 0: no addresses; else 8, 10 or 16
const char* target = nullptr;
char encoding = 's';
int encoding_bytes = 1;

const struct option long_options[] = {
    {"all", no_argument, nullptr, 'a'},
    {"print-file-name", no_argument, nullptr, 'f'},
    {"bytes", required_argument, nullptr, 'n'},
    {"radix", required_argument, nullptr, 't'},
    {"encoding", required_argument, nullptr, 'e'},
    {"target", required_argument, nullptr, 'T'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'v'},
    {nullptr, 0, nullptr, 0},
};

[[noreturn]] void strings_usage(FILE* stream, int status) {
  fprintf(stream, "Usage: %s [option(s)] [file(s)]\n", program_name);
  fprintf(stream, " Display printable strings in [file(s)] (stdin by default)\n");
  fprintf(stream,
          " The options are:\n"
          "  -a - --all                Scan the entire file, not just the data section\n"
          "  -f --print-file-name      Print the name of the file before each string\n"
          "  -n --bytes=[number]       Locate & print any NUL-terminated sequence of at\n"
          "  -<number>                 least [number] characters (default 4).\n"
          "  -t --radix={o,d,x}        Print the location of the string in base 8, 10 or 16\n"
          "  -o                        An alias for --radix=o\n"
          "  -T --target=<ZELNAME>     Specify the binary file format\n"
          "  -e --encoding={s,S,b,l,B,L} Select character size and endianness:\n"
          "                            s = 7-bit, S = 8-bit, {b,l} = 16-bit, {B,L} = 32-bit\n"
          "  @<file>                   Read options from <file>\n"
          "  -h --help                 Display this information\n"
          "  -v --version              Print the program's version number\n");
  list_known_targets(program_name, stream);
  if (status == 0) fprintf(stream, "Report bugs to %s\n", kBugAddress);
  exit(status);
}

// The argument of -n: 0x hexadecimal, a leading 0 octal, else decimal; a final b
// multiplies by 512 and B by 1024.
long parse_minimum(const char* text) {
  const char* p = text;
  int base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  } else if (p[0] == '0') {
    base = 8;
  }
  unsigned long long value = 0;
  bool overflow = false;
  for (; *p != '\0'; ++p) {
    int digit;
    if (*p >= '0' && *p <= '9') digit = *p - '0';
    else if (base == 16 && *p >= 'a' && *p <= 'f') digit = *p - 'a' + 10;
    else if (base == 16 && *p >= 'A' && *p <= 'F') digit = *p - 'A' + 10;
    else break;
    if (digit >= base) break;
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    if (value > 0x7fffffffULL) overflow = true;
  }
  if (*p == 'b' || *p == 'B') {
    value *= *p == 'b' ? 512 : 1024;
    if (value > 0x7fffffffULL) overflow = true;
    ++p;
  }
  if (*p != '\0' || overflow) fatal_message("invalid integer argument %s", text);
  if (value < 1) fatal_message("invalid number %s", text);
  return static_cast<long>(value);
}

// Where characters come from: a buffer (a section's contents) and then a stream.
struct char_source {
  FILE* stream = nullptr;
  const uint8_t* buffer = nullptr;
  size_t remaining = 0;
  uint64_t address = 0;
};

// The next character, or -1 at the end of the input.
long read_encoded_char(char_source& in) {
  uint8_t bytes[4];
  for (int i = 0; i < encoding_bytes; ++i) {
    if (in.remaining > 0) {
      bytes[i] = *in.buffer++;
      --in.remaining;
    } else {
      int c = in.stream != nullptr ? getc_unlocked(in.stream) : EOF;
      if (c == EOF) return -1;
      bytes[i] = static_cast<uint8_t>(c);
    }
    ++in.address;
  }
  uint32_t value;
  switch (encoding) {
    case 'b': value = (bytes[0] << 8) | bytes[1]; break;
    case 'l': value = (bytes[1] << 8) | bytes[0]; break;
    case 'B':
      value = (uint32_t{bytes[0]} << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
      break;
    case 'L':
      value = (uint32_t{bytes[3]} << 24) | (bytes[2] << 16) | (bytes[1] << 8) | bytes[0];
      break;
    default: value = bytes[0]; break;
  }
  if (value == 0xffffffffu) return 0;
  return static_cast<long>(value);
}

bool printable(long c) {
  if (c < 0 || c > 255) return false;
  return c == '\t' || (c >= ' ' && c <= '~') || (encoding == 'S' && c > 127);
}

void print_stream_strings(const char* filename, char_source& in) {
  std::string run;
  for (;;) {
    uint64_t start = in.address;
    run.clear();
    bool at_end = false;
    while (static_cast<long>(run.size()) < string_min) {
      long c = read_encoded_char(in);
      if (c < 0) {
        at_end = true;
        break;
      }
      if (!printable(c)) {
        start = in.address;
        run.clear();
        continue;
      }
      run.push_back(static_cast<char>(c));
    }
    if (at_end) return;
    if (print_filenames) printf("%s: ", filename);
    switch (address_radix) {
      case 8: printf("%7llo ", static_cast<unsigned long long>(start)); break;
      case 10: printf("%7lld ", static_cast<long long>(start)); break;
      case 16: printf("%7llx ", static_cast<unsigned long long>(start)); break;
    }
    fwrite_unlocked(run.data(), 1, run.size(), stdout);
    for (;;) {
      long c = read_encoded_char(in);
      if (c < 0 || !printable(c)) break;
      putchar_unlocked(static_cast<int>(c));
    }
    putchar_unlocked('\n');
  }
}

struct section_scan {
  const char* filename;
  off_t file_size;
  bool scanned;
};

void scan_section_strings(zel* file, zel_section* sec, void* data) {
  auto* scan = static_cast<section_scan*>(data);
  const uint32_t wanted = SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS;
  if ((sec->flags & wanted) != wanted || sec->size == 0) return;
  if (scan->file_size < 0) {
    struct stat st;
    scan->file_size = zel_stat(file, &st) == 0 ? st.st_size : 0;
  }
  if (static_cast<off_t>(sec->size) >= scan->file_size) return;
  auto* contents = static_cast<uint8_t*>(xmalloc(sec->size));
  if (zel_get_section_contents(file, sec, contents, 0, sec->size)) {
    scan->scanned = true;
    char_source in;
    in.buffer = contents;
    in.remaining = sec->size;
    in.address = static_cast<uint64_t>(sec->contents_position);
    print_stream_strings(scan->filename, in);
  }
  free(contents);
}

// Scans the loaded sections of an object; true when the file is done that way.
bool strings_in_objects(const char* filename) {
  zel* file = zel_openr(filename, target);
  if (file == nullptr) return false;
  section_scan scan{filename, -1, false};
  if (zel_check_format(file, zel_object)) zel_map_over_sections(file, scan_section_strings, &scan);
  if (!zel_close(file)) {
    report_library_error(filename);
    return false;
  }
  return scan.scanned;
}

// True when the file was scanned.
bool strings_file(const char* file) {
  struct stat st;
  if (stat(file, &st) < 0) {
    if (errno == ENOENT)
      warn_message("'%s': No such file", file);
    else
      warn_message("Warning: could not locate '%s'.  reason: %s", file, strerror(errno));
    return false;
  }
  if (datasection_only && strings_in_objects(file)) return true;
  FILE* stream = fopen(file, "rb");
  if (stream == nullptr) {
    fprintf(stderr, "%s: ", program_name);
    perror(file);
    return false;
  }
  char_source in;
  in.stream = stream;
  print_stream_strings(file, in);
  // A read error (such as a directory opened as a file) is a failure, not an end.
  bool read_failed = ferror(stream) != 0;
  int read_errno = errno;
  if (fclose(stream) == EOF || read_failed) {
    if (read_failed) errno = read_errno;
    fprintf(stderr, "%s: ", program_name);
    perror(file);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  start_utility(&argc, &argv);

  long digits_min = -1;
  int c;
  while ((c = getopt_long(argc, argv, "afhHn:ot:e:T:Vv0123456789", long_options, nullptr)) !=
         -1) {
    switch (c) {
      case 'a': datasection_only = false; break;
      case 'f': print_filenames = true; break;
      case 'H':
      case 'h': strings_usage(stdout, 0);
      case 'n': string_min = parse_minimum(optarg); break;
      case 'o': address_radix = 8; break;
      case 't':
        if (optarg[1] != '\0') strings_usage(stderr, 1);
        switch (optarg[0]) {
          case 'o': address_radix = 8; break;
          case 'd': address_radix = 10; break;
          case 'x': address_radix = 16; break;
          default: strings_usage(stderr, 1);
        }
        break;
      case 'T': target = optarg; break;
      case 'e':
        if (optarg[0] == '\0' || optarg[1] != '\0') strings_usage(stderr, 1);
        encoding = optarg[0];
        break;
      case 'V':
      case 'v': print_program_version("strings");
      default:
        if (c >= '0' && c <= '9') {
          if (digits_min < 0) digits_min = 0;
          if (digits_min > 0x7fffffff / 10) fatal_message("invalid number %d", c - '0');
          digits_min = digits_min * 10 + (c - '0');
          string_min = digits_min;
          break;
        }
        strings_usage(stderr, 1);
    }
  }
  // A minimum of 0 would never end a scan: the digit options give at least 1.
  if (string_min == 0) string_min = 1;
  if (string_min < 0) string_min = 4;
  switch (encoding) {
    case 's': case 'S': encoding_bytes = 1; break;
    case 'b': case 'l': encoding_bytes = 2; break;
    case 'B': case 'L': encoding_bytes = 4; break;
    default: strings_usage(stderr, 1);
  }

  if (optind >= argc) {
    char_source in;
    in.stream = stdin;
    print_stream_strings("{standard input}", in);
  } else {
    bool any_file = false;
    bool failed = false;
    for (; optind < argc; ++optind) {
      if (strcmp(argv[optind], "-") == 0) {
        datasection_only = false;
        continue;
      }
      any_file = true;
      if (!strings_file(argv[optind])) failed = true;
    }
    if (!any_file) strings_usage(stderr, 1);
    if (failed) {
      fflush(stdout);
      return 1;
    }
  }
  if (fflush(stdout) != 0 || ferror(stdout)) fatal_message("error writing standard output");
  return 0;
}

// morvel: turns mangled symbol names into readable ones. Names given as arguments are
// demangled one per line; without any, standard input is copied to standard output with
// every symbol-like word demangled in place.
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/argv.h"
#include "support/demangle.h"
#include "support/xexit.h"
#include "support/xmalloc.h"
#include "vennik/common/common.h"

namespace {

const char kBugAddress[] = "<https://ixo.invalid/bugs>";

int flags = DEMANGLE_PARAMS | DEMANGLE_ANSI | DEMANGLE_VERBOSE;
bool strip_underscore = false;

// The longest word handed to the demangler; longer runs are split.
constexpr size_t kWordMax = 32766;

const struct option long_options[] = {
    {"strip-underscore", no_argument, nullptr, '_'},
    {"no-strip-underscores", no_argument, nullptr, 'n'},
    {"format", required_argument, nullptr, 's'},
    {"help", no_argument, nullptr, 'h'},
    {"no-params", no_argument, nullptr, 'p'},
    {"no-verbose", no_argument, nullptr, 'i'},
    {"types", no_argument, nullptr, 't'},
    {"version", no_argument, nullptr, 'v'},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

void demangle_and_print(const char* name) {
  const char* p = name;
  if (*p == '.' || *p == '$') ++p;
  if (strip_underscore && *p == '_') ++p;
  char* result = cplus_demangle(p, flags);
  if (result != nullptr) {
    if (name[0] == '.') putchar_unlocked('.');
    fputs_unlocked(result, stdout);
    free(result);
  } else {
    fputs_unlocked(name, stdout);
  }
}

[[noreturn]] void demangler_filter_usage(FILE* stream, int status) {
  fprintf(stream, "Usage: %s [options] [mangled names]\n", program_name);
  fprintf(stream,
          "Options are:\n"
          "  [-_|--strip-underscore]     Ignore first leading underscore%s\n",
          "");
  fprintf(stream, "  [-n|--no-strip-underscore]  Do not ignore a leading underscore%s\n",
          " (default)");
  fputs("  [-p|--no-params]            Do not display function arguments\n"
        "  [-i|--no-verbose]           Do not show implementation details (if any)\n"
        "  [-t|--types]                Also attempt to demangle type encodings\n",
        stream);
  fputs("  [-s|--format {", stream);
  for (const demangle_style_info* s = cplus_demangle_styles; s->name != nullptr; ++s)
    fprintf(stream, "%s%s", s == cplus_demangle_styles ? "" : ",", s->name);
  fputs("}]\n", stream);
  fputs("  [@<file>]                   Read extra options from <file>\n"
        "  [-h|--help]                 Display this information\n"
        "  [-v|--version]              Show the version information\n"
        "Demangled names are displayed to stdout.\n"
        "If a name cannot be demangled it is just echoed to stdout.\n"
        "If no names are provided on the command line, stdin is read.\n",
        stream);
  if (status == 0) fprintf(stream, "Report bugs to %s.\n", kBugAddress);
  xexit(status);
}

namespace {

// The characters that, besides letters and digits, make up a symbol in this style.
const char* symbol_alphabet() {
  switch (current_demangling_style) {
    case java_demangling:
    case auto_demangling:
    case ixo_demangling:
    case lucid_demangling:
    case arm_demangling:
    case edg_demangling:
    case ixo_v3_demangling:
    case kemb_demangling:
      return "_$.";
    case hp_demangling:
      return "_$.<>#,*&[]:(){}";
    default:
      fatal_message("Internal error: no symbol alphabet for current style");
  }
}

// Standard input in large reads. Output is flushed before every read, so a line is out
// before the filter waits for more input, without one write per line.
class Input {
 public:
  // The unread bytes, refilled when empty; false at the end of input.
  bool available(const unsigned char** begin, const unsigned char** end) {
    if (pos_ == len_ && !fill()) return false;
    *begin = buf_ + pos_;
    *end = buf_ + len_;
    return true;
  }
  void consume(size_t n) { pos_ += n; }

 private:
  bool fill() {
    fflush(stdout);
    for (;;) {
      ssize_t n = read(STDIN_FILENO, buf_, sizeof buf_);
      if (n > 0) {
        pos_ = 0;
        len_ = static_cast<size_t>(n);
        return true;
      }
      if (n < 0 && errno == EINTR) continue;
      return false;
    }
  }
  unsigned char buf_[65536];
  size_t pos_ = 0;
  size_t len_ = 0;
};

// A word is a run of letters, digits and the style's symbol characters; each is
// demangled in place and everything else is copied as it is.
void filter_stdin() {
  bool in_alphabet[256] = {};
  for (int c = 0; c < 256; ++c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
      in_alphabet[c] = true;
  }
  for (const char* p = symbol_alphabet(); *p != '\0'; ++p)
    in_alphabet[static_cast<unsigned char>(*p)] = true;

  static Input input;
  static char word[kWordMax + 1];
  size_t wlen = 0;
  auto end_word = [&] {
    word[wlen] = '\0';
    demangle_and_print(word);
    wlen = 0;
  };
  const unsigned char* p;
  const unsigned char* e;
  while (input.available(&p, &e)) {
    const unsigned char* q = p;
    if (in_alphabet[*p]) {
      size_t room = kWordMax - wlen;
      while (q < e && in_alphabet[*q] && static_cast<size_t>(q - p) < room) ++q;
      std::memcpy(word + wlen, p, static_cast<size_t>(q - p));
      wlen += static_cast<size_t>(q - p);
      if (q < e && in_alphabet[*q]) {
        // The word is as long as it may be: it ends here and this character is text.
        end_word();
        putchar_unlocked(*q++);
      } else if (q < e) {
        end_word();
      }
    } else {
      if (wlen > 0) end_word();
      while (q < e && !in_alphabet[*q]) ++q;
      fwrite_unlocked(p, 1, static_cast<size_t>(q - p), stdout);
    }
    input.consume(static_cast<size_t>(q - p));
  }
  if (wlen > 0) end_word();
  fflush(stdout);
}

// Output that could not be written is a failure, not a quiet success.
[[noreturn]] void finish() {
  if (fflush(stdout) != 0 || ferror(stdout))
    fatal_message("error writing standard output: %s", strerror(errno != 0 ? errno : EIO));
  xexit(0);
}

}  // namespace

int main(int argc, char** argv) {
  program_name = argv[0];
  set_alloc_program_name(program_name);
  expandargv(&argc, &argv);

  int c;
  while ((c = getopt_long(argc, argv, "_hinps:tv", long_options, nullptr)) != -1) {
    switch (c) {
      case '_': strip_underscore = true; break;
      case 'n': strip_underscore = false; break;
      case 'p': flags &= ~DEMANGLE_PARAMS; break;
      case 'i': flags &= ~DEMANGLE_VERBOSE; break;
      case 't': flags |= DEMANGLE_TYPES; break;
      case 'h': demangler_filter_usage(stdout, 0);
      case 'v': print_program_version("morvel");
      case 's': {
        demangling_style style = cplus_demangle_name_to_style(optarg);
        if (style == unknown_demangling) {
          fprintf(stderr, "%s: unknown demangling style `%s'\n", program_name, optarg);
          xexit(1);
        }
        cplus_demangle_set_style(style);
        break;
      }
      default: demangler_filter_usage(stderr, 1);
    }
  }

  if (optind < argc) {
    for (; optind < argc; ++optind) {
      demangle_and_print(argv[optind]);
      putchar('\n');
    }
    finish();
  }
  filter_stdin();
  finish();
}

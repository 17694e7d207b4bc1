// Paging and line wrapping of the debugger's output to dorv_stdout.
#include "dorv/output/pager.h"

#include <readline/readline.h>
#include <unistd.h>

#include <alloca.h>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/shell/event_top.h"
#include "dorv/shell/top.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

// Filtered text bound for dorv_stdout funnels into fputs_maybe_filtered, which counts columns and
// lines and stops at a prompt when a page is full. wrap_here marks a place where the line may be
// broken; text after it is held in a buffer until the next wrap point, a newline or an overflow
// settles where it goes. The unfiltered calls skip both steps. Callers share one set of counters
// and one wrap state, and set_width must allocate the buffer before the first wrap_here;
// initialize_utils sees to that through init_page_info.
extern "C" int tgetnum(const char*);

// UINT_MAX here or in chars_per_line means no limit.
unsigned int lines_per_page;
unsigned int chars_per_line;
unsigned int lines_printed;
// The current column, which also counts text still held in wrap_buffer.
unsigned int chars_printed;
int pagination_enabled = 1;
int sevenbit_strings = 0;
int demangle = 1;
int asm_demangle = 0;

namespace {

char* wrap_buffer;
// Next free byte of wrap_buffer; equal to wrap_buffer when nothing is held.
char* wrap_pointer;
// Borrowed from the caller of wrap_here, not copied, so it must stay valid while the wrap point is
// pending.
const char* wrap_indent;
// Column of the pending wrap point. Zero means there is none, and characters then go straight to
// the stream.
unsigned int wrap_column;

// Resets the counters before the prompt and again after the answer, so the next page starts from
// line zero. A null answer counts as going on; a quit is requested if the first character after
// leading blanks is q.
void prompt_for_continue() {
  // The prompt takes 54 bytes and the marker 23, so 78 are used with the NUL; longer wording has
  // to stay within the array.
  char cont_prompt[120];
  if (annotation_level > 1) printf_unfiltered("\n\032\032pre-prompt-for-continue\n");
  strcpy(cont_prompt, "---Type <return> to continue, or q <return> to quit---");
  if (annotation_level > 1) strcat(cont_prompt, "\n\032\032prompt-for-continue\n");

  // Reading the answer must not page by itself.
  reinitialize_more_filter();
  immediate_quit++;
  char* ignore = dorv_readline_wrapper(cont_prompt);
  if (annotation_level > 1) printf_unfiltered("\n\032\032post-prompt-for-continue\n");
  if (ignore != nullptr) {
    char* p = ignore;
    while (*p == ' ' || *p == '\t') ++p;
    // Decided before the line is freed, because p points into it.
    bool want_quit = p[0] == 'q';
    xfree(ignore);
    if (want_quit) async_request_quit(nullptr);
  }
  immediate_quit--;
  reinitialize_more_filter();
  dont_repeat();
}

// The bypass for other streams, disabled pagination or a fully unlimited screen also skips the
// counters, so chars_printed does not move for such output.
void fputs_maybe_filtered(const char* linebuffer, ui_file* stream) {
  if (linebuffer == nullptr) return;
  if (stream != dorv_stdout || !pagination_enabled ||
      (lines_per_page == UINT_MAX && chars_per_line == UINT_MAX)) {
    fputs_unfiltered(linebuffer, stream);
    return;
  }

  const char* lineptr = linebuffer;
  while (*lineptr != '\0') {
    // Keeps one row for the prompt itself: with 24 lines per page it appears once 23 have been
    // printed.
    if (lines_printed >= lines_per_page - 1) prompt_for_continue();
    while (*lineptr != '\0' && *lineptr != '\n') {
      if (*lineptr == '\t') {
        // With a wrap point pending the character is only stored, since it may yet move to the
        // next line, but its column is counted at once.
        if (wrap_column != 0)
          *wrap_pointer++ = '\t';
        else
          fputc_unfiltered('\t', stream);
        // Goes to the next multiple of 8: column 5 becomes 8, and column 8 becomes 16.
        chars_printed = ((chars_printed >> 3) + 1) << 3;
      } else {
        if (wrap_column != 0)
          *wrap_pointer++ = *lineptr;
        else
          fputc_unfiltered(*lineptr, stream);
        chars_printed++;
      }
      lineptr++;

      // A full row counts as a printed line even when no newline is written, because a long line
      // occupies several rows of the screen.
      if (chars_printed >= chars_per_line) {
        // The prompt below resets chars_printed, so the old column is saved for measuring the held
        // text.
        unsigned int save_chars = chars_printed;
        chars_printed = 0;
        lines_printed++;
        if (wrap_column != 0) fputc_unfiltered('\n', stream);
        if (lines_printed >= lines_per_page - 1) prompt_for_continue();
        if (wrap_column != 0) {
          fputs_unfiltered(wrap_indent, stream);
          *wrap_pointer = '\0';
          fputs_unfiltered(wrap_buffer, stream);
          // The held text is as wide as the columns counted since the wrap point. With width 20, a
          // wrap point at 10 and an indent of 4, the new column is 4 + (20 - 10) = 14.
          chars_printed = strlen(wrap_indent) + (save_chars - wrap_column);
          wrap_pointer = wrap_buffer;
          wrap_buffer[0] = '\0';
          // A wrap point serves for one break; until the next wrap_here, characters go straight
          // out.
          wrap_column = 0;
        }
      }
    }
    if (*lineptr == '\n') {
      // Zeroed before wrap_here, so that the call flushes the held text and leaves no wrap point
      // behind. With the old column it could record a new point or break the line once more.
      chars_printed = 0;
      wrap_here(nullptr);
      lines_printed++;
      fputc_unfiltered('\n', stream);
      lineptr++;
    }
  }
}

// One character of a string, escaped as the C-like languages print it.
void printchar(int c, void (*do_fputs)(const char*, ui_file*),
               void (*do_fprintf)(ui_file*, const char*, ...), ui_file* stream, int quoter) {
  // Where char is signed, bytes from 0x80 up arrive negative; the mask turns -23 into 0xE9 for the
  // range tests below.
  c &= 0xFF;
  if (c < 0x20 || (c >= 0x7F && c < 0xA0) || (sevenbit_strings && c >= 0x80)) {
    switch (c) {
      case '\n': do_fputs("\\n", stream); break;
      case '\b': do_fputs("\\b", stream); break;
      case '\t': do_fputs("\\t", stream); break;
      case '\f': do_fputs("\\f", stream); break;
      case '\r': do_fputs("\\r", stream); break;
      case '\033': do_fputs("\\e", stream); break;
      case '\007': do_fputs("\\a", stream); break;
      // Three digits even for small values, so that a digit following in the string cannot be read
      // as part of the escape.
      default: do_fprintf(stream, "\\%.3o", static_cast<unsigned int>(c)); break;
    }
  } else {
    // A quoter of 0 adds no escapes here, since NUL has already taken the branch above.
    if (c == '\\' || c == quoter) do_fputs("\\", stream);
    do_fprintf(stream, "%c", c);
  }
}

void show_chars_per_line(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Number of characters dorv thinks are in a line is %s.\n"), value);
}
void show_lines_per_page(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Number of lines dorv thinks are in a page is %s.\n"), value);
}
void show_demangle(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Demangling of encoded C++/ObjC names when displaying symbols is %s.\n"),
                   value);
}
void show_pagination_enabled(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("State of pagination is %s.\n"), value);
}
void show_sevenbit_strings(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Printing of 8-bit characters in strings as \\nnn is %s.\n"), value);
}
void show_asm_demangle(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Demangling of C++/ObjC names in disassembly listings is %s.\n"), value);
}
// The wrap buffer is sized by the width, so it has to follow each change. A width of 0 makes
// set_width measure the terminal again, height included.
void set_width_command(char*, int, cmd_list_element*) {
  set_screen_size();
  set_width();
}
void set_height_command(char*, int, cmd_list_element*) { set_screen_size(); }
// Writes the same flag as the pagination setting, so either way takes effect at the next output
// call.
void pagination_on_command(char*, int) { pagination_enabled = 1; }
void pagination_off_command(char*, int) { pagination_enabled = 0; }

}  // namespace

void fputs_filtered(const char* linebuffer, ui_file* stream) { fputs_maybe_filtered(linebuffer, stream); }
void puts_filtered(const char* string) { fputs_filtered(string, dorv_stdout); }
void puts_unfiltered(const char* string) { fputs_unfiltered(string, dorv_stdout); }

// Writes by length, so a NUL byte reaches the stream; fputc_filtered passes a string and prints
// nothing for NUL.
int fputc_unfiltered(int c, ui_file* stream) {
  char buf = static_cast<char>(c);
  ui_file_write(stream, &buf, 1);
  return c;
}
int putchar_unfiltered(int c) { return fputc_unfiltered(c, dorv_stdout); }
int fputc_filtered(int c, ui_file* stream) {
  char buf[2] = {static_cast<char>(c), '\0'};
  fputs_filtered(buf, stream);
  return c;
}
int putchar_filtered(int c) { return fputc_filtered(c, dorv_stdout); }

// Expands the whole text first, because the pager counts the finished characters.
void vfprintf_filtered(ui_file* stream, const char* format, va_list args) {
  char* linebuffer = xstrvprintf(format, args);
  // Registered before printing, since printing may stop at the page prompt and request a quit.
  cleanup* old = make_cleanup(xfree, linebuffer);
  fputs_filtered(linebuffer, stream);
  do_cleanups(old);
}

void vfprintf_unfiltered(ui_file* stream, const char* format, va_list args) {
  char* linebuffer = xstrvprintf(format, args);
  cleanup* old = make_cleanup(xfree, linebuffer);
  fputs_unfiltered(linebuffer, stream);
  do_cleanups(old);
}

void vprintf_filtered(const char* format, va_list args) { vfprintf_filtered(dorv_stdout, format, args); }
void vprintf_unfiltered(const char* format, va_list args) { vfprintf_unfiltered(dorv_stdout, format, args); }

void fprintf_filtered(ui_file* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf_filtered(stream, format, args);
  va_end(args);
}
void fprintf_unfiltered(ui_file* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf_unfiltered(stream, format, args);
  va_end(args);
}
void printf_filtered(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf_filtered(dorv_stdout, format, args);
  va_end(args);
}
void printf_unfiltered(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf_unfiltered(dorv_stdout, format, args);
  va_end(args);
}
// The indentation takes the filtered path too, so its columns count toward the line width.
void fprintfi_filtered(int spaces, ui_file* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  print_spaces_filtered(spaces, stream);
  vfprintf_filtered(stream, format, args);
  va_end(args);
}
void printfi_filtered(int spaces, const char* format, ...) {
  va_list args;
  va_start(args, format);
  print_spaces_filtered(spaces, dorv_stdout);
  vfprintf_filtered(dorv_stdout, format, args);
  va_end(args);
}

// Returns a pointer into one shared buffer that grows on demand. Callers must not free or change
// it, and a later call with a larger n invalidates it. Negative n counts as 0.
char* n_spaces(int n) {
  static char* spaces = nullptr;
  static int max_spaces = -1;
  if (n < 0) n = 0;
  if (n > max_spaces) {
    xfree(spaces);
    spaces = static_cast<char*>(xmalloc(n + 1));
    memset(spaces, ' ', n);
    spaces[n] = '\0';
    max_spaces = n;
  }
  // Points at the last n blanks before the NUL: with 10 allocated and n = 3, at offset 7.
  return spaces + max_spaces - n;
}

void print_spaces(int n, ui_file* stream) { fputs_unfiltered(n_spaces(n), stream); }
void print_spaces_filtered(int n, ui_file* stream) { fputs_filtered(n_spaces(n), stream); }

void dorv_print_host_address(const void* addr, ui_file* stream) {
  fprintf_filtered(stream, "0x%lx", reinterpret_cast<unsigned long>(addr));
}

void fprintf_symbol_filtered(ui_file* stream, const char* name, int, int) {
  // Demangling joins here with the language module; until then names print as they are.
  if (name != nullptr) fputs_filtered(name, stream);
}

// Each character goes through the pager separately, so a long string can wrap or prompt in its
// middle.
void fputstr_filtered(const char* str, int quoter, ui_file* stream) {
  while (*str != '\0') printchar(*str++, fputs_filtered, fprintf_filtered, stream, quoter);
}
void fputstr_unfiltered(const char* str, int quoter, ui_file* stream) {
  while (*str != '\0') printchar(*str++, fputs_unfiltered, fprintf_unfiltered, stream, quoter);
}
// The length decides, not a NUL: embedded NUL bytes print as \000, and n of 0 or less prints
// nothing.
void fputstrn_filtered(const char* str, int n, int quoter, ui_file* stream) {
  for (int i = 0; i < n; i++) printchar(str[i], fputs_filtered, fprintf_filtered, stream, quoter);
}
void fputstrn_unfiltered(const char* str, int n, int quoter, ui_file* stream) {
  for (int i = 0; i < n; i++) printchar(str[i], fputs_unfiltered, fprintf_unfiltered, stream, quoter);
}

// Writes out the text held since the previous wrap point, then makes the current column the new
// one. At column 0 the recorded value is 0, which means no wrap point, so text from the start of a
// line is not held.
void wrap_here(const char* indent) {
  if (wrap_buffer == nullptr) internal_error(__FILE__, __LINE__, _("failed internal consistency check"));
  if (wrap_pointer != wrap_buffer) {
    *wrap_pointer = '\0';
    fputs_unfiltered(wrap_buffer, dorv_stdout);
  }
  wrap_pointer = wrap_buffer;
  wrap_buffer[0] = '\0';
  if (chars_per_line == UINT_MAX) {
    wrap_column = 0;
  } else if (chars_printed >= chars_per_line) {
    // The line is already full, for instance after a long indent, so it is broken at once. The
    // newline may re-enter wrap_here through the pager, but with column 0, which does not come
    // back to this branch.
    puts_filtered("\n");
    if (indent != nullptr) puts_filtered(indent);
    wrap_column = 0;
  } else {
    wrap_column = chars_printed;
    wrap_indent = indent != nullptr ? indent : "";
  }
}

// The null test allows a call before set_width has run, where wrap_here would raise an internal
// error.
void flush_wrapped_output() {
  if (wrap_buffer != nullptr && wrap_pointer != wrap_buffer) wrap_here(nullptr);
}

void begin_line() {
  if (chars_printed > 0) puts_filtered("\n");
}

// Changes the counts alone; held text and the pending wrap point stay.
void reinitialize_more_filter() {
  lines_printed = 0;
  chars_printed = 0;
}

// Places cells at multiples of width, padding from wherever the previous cell ended. It relies on
// chars_printed being the true column.
void puts_filtered_tabular(char* string, int width, int right) {
  int spaces = 0;
  dorv_assert(chars_per_line > 0);
  dorv_assert(width > 0);
  // Without a right edge there are no rows to fill, so each string gets its own line.
  if (chars_per_line == UINT_MAX) {
    fputs_filtered(string, dorv_stdout);
    fputs_filtered("\n", dorv_stdout);
    return;
  }
  // Breaks when the cell after the current one would reach the right edge. With 30 columns and
  // cells of 10, column 13 gives (12 / 10 + 2) * 10 = 30 and breaks, while column 2 gives 20 and
  // does not. At column 0 the unsigned subtraction wraps around, hence the second test.
  if (((chars_printed - 1) / width + 2) * width >= chars_per_line && chars_printed > 0)
    fputs_filtered("\n", dorv_stdout);
  if (static_cast<unsigned>(width) >= chars_per_line) width = chars_per_line - 1;
  int stringlen = strlen(string);
  // Gap up to the next cell boundary: at column 2 with width 10 it is 10 - 1 - 1 = 8, at column 10
  // it is 0.
  if (chars_printed > 0) spaces = width - (chars_printed - 1) % width - 1;
  if (right) spaces += width - stringlen;
  char* spacebuf = static_cast<char*>(alloca(spaces + 1));
  spacebuf[spaces] = '\0';
  while (spaces--) spacebuf[spaces] = ' ';
  fputs_filtered(spacebuf, dorv_stdout);
  fputs_filtered(string, dorv_stdout);
}

// Takes the size from readline, then lifts the page limit where paging cannot work, and passes the
// result on to readline and the wrap buffer.
void init_page_info() {
  // The text windows, once built, give the command window's size here.
  rl_reset_terminal(nullptr);
  int rows, cols;
  rl_get_screen_size(&rows, &cols);
  lines_per_page = rows;
  chars_per_line = cols;
  // tgetnum is negative when the terminal description has no line count.
  if (rows <= 0 || tgetnum("li") < 0 || getenv("RUVIT") != nullptr) lines_per_page = UINT_MAX;
  // Only the height is lifted for output that is not a terminal; the width still applies.
  if (!ui_file_isatty(dorv_stdout)) lines_per_page = UINT_MAX;
  set_screen_size();
  set_width();
}

void set_screen_size() {
  int rows = lines_per_page;
  int cols = chars_per_line;
  // The line editor multiplies the two; "unlimited" is its square root of the largest int.
  const int unlimited = 46340;
  // UINT_MAX becomes -1 as an int and so lands here too. 46340 squared is 2147395600, which fits a
  // 32-bit int; 46341 squared does not. The settings themselves keep their values.
  if (rows <= 0 || rows > unlimited) rows = unlimited;
  if (cols <= 0 || cols > unlimited) cols = unlimited;
  rl_set_screen_size(rows, cols);
}

void set_width() {
  if (chars_per_line == 0) init_page_info();
  // An unlimited width never buffers a wrapped line; the buffer then only holds its NUL.
  size_t size = chars_per_line == UINT_MAX ? 2 : static_cast<size_t>(chars_per_line) + 2;
  if (wrap_buffer == nullptr) {
    wrap_buffer = static_cast<char*>(xmalloc(size));
    wrap_buffer[0] = '\0';
  } else {
    wrap_buffer = static_cast<char*>(xrealloc(wrap_buffer, size));
  }
  // xrealloc may have moved the block, so the old write position cannot be kept.
  wrap_pointer = wrap_buffer;
}

void initialize_utils() {
  add_setshow_uinteger_cmd("width", class_support, &chars_per_line,
                           _("Set number of characters dorv thinks are in a line."),
                           _("Show number of characters dorv thinks are in a line."), nullptr,
                           set_width_command, show_chars_per_line, &setlist, &showlist);
  add_setshow_uinteger_cmd("height", class_support, &lines_per_page,
                           _("Set number of lines dorv thinks are in a page."),
                           _("Show number of lines dorv thinks are in a page."), nullptr,
                           set_height_command, show_lines_per_page, &setlist, &showlist);
  // Fills the two variables just bound to settings and allocates the wrap buffer.
  init_page_info();
  add_setshow_boolean_cmd("demangle", class_support, &demangle,
                          _("Set demangling of encoded C++/ObjC names when displaying symbols."),
                          _("Show demangling of encoded C++/ObjC names when displaying symbols."),
                          nullptr, nullptr, show_demangle, &setprintlist, &showprintlist);
  // Needs no set function, as fputs_maybe_filtered reads the flag on each call.
  add_setshow_boolean_cmd("pagination", class_support, &pagination_enabled,
                          _("Set state of pagination."), _("Show state of pagination."), nullptr,
                          nullptr, show_pagination_enabled, &setlist, &showlist);
  if (xdb_commands) {
    add_com("am", class_support, pagination_on_command, _("Enable pagination"));
    add_com("sm", class_support, pagination_off_command, _("Disable pagination"));
  }
  add_setshow_boolean_cmd("sevenbit-strings", class_support, &sevenbit_strings,
                          _("Set printing of 8-bit characters in strings as \\nnn."),
                          _("Show printing of 8-bit characters in strings as \\nnn."), nullptr,
                          nullptr, show_sevenbit_strings, &setprintlist, &showprintlist);
  add_setshow_boolean_cmd("asm-demangle", class_support, &asm_demangle,
                          _("Set demangling of C++/ObjC names in disassembly listings."),
                          _("Show demangling of C++/ObjC names in disassembly listings."), nullptr,
                          nullptr, show_asm_demangle, &setprintlist, &showprintlist);
}

// Builds one trace line out of several calls, with the statics remembering whether a line is still
// open. It is closed by a newline in the text, or by the next call if the prefix changes or the
// last text ended in a carriage return.
void puts_debug(const char* prefix, const char* string, const char* suffix) {
  static int new_line = 1;
  static int return_p = 0;
  static const char* prev_prefix = "";
  static const char* prev_suffix = "";

  // A newline directly after a carriage return belongs to the same line end, so the pair stays on
  // one trace line.
  if (*string == '\n') return_p = 0;
  // A new prefix, or a carriage return last time, starts a new output line.
  if ((return_p || strcmp(prev_prefix, prefix) != 0) && !new_line) {
    // Closes the open line with the suffix of the call that left it open.
    fputs_unfiltered(prev_suffix, dorv_stdlog);
    fputs_unfiltered("\n", dorv_stdlog);
    fputs_unfiltered(prefix, dorv_stdlog);
  }
  if (new_line) {
    new_line = 0;
    fputs_unfiltered(prefix, dorv_stdlog);
  }
  // Only the pointers are kept, so both strings must outlive the next call.
  prev_prefix = prefix;
  prev_suffix = suffix;

  while (*string != '\0') {
    // isprint is undefined for negative values other than EOF, hence the unsigned char.
    int ch = static_cast<unsigned char>(*string++);
    switch (ch) {
      default:
        if (isprint(ch))
          fputc_unfiltered(ch, dorv_stdlog);
        else
          fprintf_unfiltered(dorv_stdlog, "\\x%02x", ch & 0xff);
        break;
      case '\\': fputs_unfiltered("\\\\", dorv_stdlog); break;
      case '\b': fputs_unfiltered("\\b", dorv_stdlog); break;
      case '\f': fputs_unfiltered("\\f", dorv_stdlog); break;
      // Marks the end only; suffix and line break follow once the whole string is out, so text
      // after an embedded newline stays on this line.
      case '\n': new_line = 1; fputs_unfiltered("\\n", dorv_stdlog); break;
      case '\r': fputs_unfiltered("\\r", dorv_stdlog); break;
      case '\t': fputs_unfiltered("\\t", dorv_stdlog); break;
      case '\v': fputs_unfiltered("\\v", dorv_stdlog); break;
    }
    return_p = ch == '\r';
  }
  if (new_line) {
    fputs_unfiltered(suffix, dorv_stdlog);
    fputs_unfiltered("\n", dorv_stdlog);
  }
}
